// Small helpers every applet may use, built only from the firmware's services of firmware.h:
// nothing here needs a service of its own. Each declaration below with a `///` line is listed
// in docs/firmware.md ("Runtime helpers").
#pragma once

#include <stdint.h>

#include "csm.h"
#include "firmware.h"

// --- random numbers ----------------------------------------------------------------------------

// A xorshift32 generator: fast and small, good for games and jitter, not for secrets. Its
// state is the caller's, so two generators never disturb each other.
struct FwRandom {
  uint32_t state;
};
static_assert(sizeof(FwRandom) == 4);

/// A generator started from `seed` (the tick counter, a date, a number the user typed); the seed 0 is taken as another fixed value, since xorshift would stay at 0.
FwRandom fw_random_seeded(uint32_t seed);
/// The next number, all 32 bits random.
uint32_t fw_random_next(FwRandom* random);
/// A number from 0 to bound - 1 (0 when bound is 0), without the bias of a plain remainder.
uint32_t fw_random_below(FwRandom* random, uint32_t bound);

// --- wide strings ------------------------------------------------------------------------------
// A wide string's body holds its length in unit 0 and the text after it; appending stops at the
// string's maximum length (WideString::max_length) and says how much it took.

/// Empties the string.
void fw_ws_clear(WideString* dest);
/// Appends an 8-bit Windows-1251 text; returns the characters appended (fewer when the string is full).
int fw_ws_append_text(WideString* dest, const char* text);
/// Appends a signed decimal number, padded with zeros to at least `min_digits` digits (0 or 1: no padding).
int fw_ws_append_number(WideString* dest, int32_t value, int min_digits);
/// Appends another wide string's text.
int fw_ws_append(WideString* dest, const WideString* src);

// --- text files, line by line ------------------------------------------------------------------

// Reads a text file a chunk at a time into the caller's buffer, so that a file of any length
// needs no more memory than the caller gives.
struct FwLineReader {
  int handle;
  char* chunk;
  uint32_t chunk_size;
  uint32_t at;      // next byte of the chunk to look at
  uint32_t filled;  // bytes of the chunk read from the file
  uint32_t ended;   // 1 once the file has no more bytes (or a read failed)
};
static_assert(sizeof(FwLineReader) == 24);

/// Opens a file for reading line by line through `chunk` (chunk_size bytes, at least 1); 0, or -1 when the file does not open.
int fw_lines_open(FwLineReader* reader, const char* path, char* chunk, uint32_t chunk_size);
/// The next line into `line` without its "\n" or "\r\n", zero-terminated; a longer line is cut at capacity - 1 bytes and its rest skipped. Returns the bytes stored, or -1 after the last line.
int fw_lines_next(FwLineReader* reader, char* line, uint32_t capacity);
/// Closes the file.
void fw_lines_close(FwLineReader* reader);
