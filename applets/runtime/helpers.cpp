// The runtime's small helpers (helpers.h). No state of their own: everything lives in the
// caller's records.
#include "helpers.h"

FwRandom fw_random_seeded(uint32_t seed) { return FwRandom{seed ? seed : 0x9E3779B9u}; }

uint32_t fw_random_next(FwRandom* random) {
  // A zeroed state, such as a FwRandom that was zero-initialised instead of made by
  // fw_random_seeded, is replaced by the same fixed value. A state of zero would make every later
  // number zero.
  uint32_t x = random->state ? random->state : 0x9E3779B9u;
  // Each xor-shift step can be undone, so a nonzero state never turns into zero.
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random->state = x;
  return x;
}

uint32_t fw_random_below(FwRandom* random, uint32_t bound) {
  if (bound == 0) return 0;
  // Numbers at or above the largest multiple of bound are drawn again: each result then has
  // the same chance.
  const uint32_t limit = uint32_t(0) - (uint32_t(0) - bound) % bound;
  for (;;) {
    const uint32_t x = fw_random_next(random);
    // limit comes out 0 when bound divides 2^32, as with 1, 2 or 4. Then every draw is kept, since
    // the remainder carries no bias.
    if (limit == 0 || x < limit) return x % bound;
  }
}

namespace {

// Windows-1251 bytes from 0x80 on, as Unicode.
constexpr uint16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0-0xFF: А..я in order
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Appends one unit when there is room; false when the string is full.
bool put_unit(WideString* dest, uint16_t unit) {
  // The length lives in body[0] and the text in body[1..]. The reference makes ++length update the
  // stored count.
  uint16_t& length = dest->body[0];
  if (length >= dest->max_length) return false;
  dest->body[1 + length] = unit;
  ++length;
  return true;
}

}  // namespace

void fw_ws_clear(WideString* dest) { dest->body[0] = 0; }

int fw_ws_append_text(WideString* dest, const char* text) {
  int n = 0;
  for (; text[n]; ++n) {
    const uint8_t b = uint8_t(text[n]);
    // Bytes below 0x80 are stored as they are and the others through the table. The loop stops at
    // the first unit that does not fit, so n counts only the characters appended.
    if (!put_unit(dest, b < 0x80 ? b : kHighHalf[b - 0x80])) break;
  }
  return n;
}

int fw_ws_append_number(WideString* dest, int32_t value, int min_digits) {
  char digits[12];
  int count = 0;
  // Counted as unsigned, so that the most negative number has its digits too.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  // Capping at 10 keeps count within the 12-byte buffer, because an int32 has at most 10 digits.
  if (min_digits > 10) min_digits = 10;
  while (count < min_digits) digits[count++] = '0';
  int n = 0;
  if (value < 0) {
    // When even the sign does not fit, nothing is appended and 0 is returned.
    if (!put_unit(dest, '-')) return 0;
    ++n;
  }
  while (count > 0 && put_unit(dest, uint16_t(digits[count - 1]))) --count, ++n;
  return n;
}

int fw_ws_append(WideString* dest, const WideString* src) {
  uint16_t length = src->body[0];
  // A stored length above the source's max_length is clamped, so no unit past the body is read.
  if (length > src->max_length) length = src->max_length;
  int n = 0;
  while (n < length && put_unit(dest, src->body[1 + n])) ++n;
  return n;
}

int fw_lines_open(FwLineReader* reader, const char* path, char* chunk, uint32_t chunk_size) {
  uint32_t error;
  reader->chunk = chunk;
  reader->chunk_size = chunk_size;
  reader->at = reader->filled = 0;
  reader->ended = 0;
  // A chunk_size of 0 never opens the file and makes the call return -1. ended stays 1, so
  // next_byte reports the end at once.
  reader->handle = chunk_size ? fw_open(path, kFwOpenRead | kFwOpenBinary, kFwModeNone, &error) : -1;
  if (reader->handle == -1) reader->ended = 1;
  return reader->handle == -1 ? -1 : 0;
}

namespace {

// The next byte of the file, or -1 at its end.
int next_byte(FwLineReader* r) {
  if (r->at == r->filled) {
    if (r->ended) return -1;
    uint32_t error;
    const int got = fw_read(r->handle, r->chunk, int(r->chunk_size), &error);
    r->at = 0;
    // A failed read or a read of 0 bytes leaves filled at 0, so at == filled holds on the next
    // call too, and ended returns -1 without reading again.
    r->filled = got > 0 ? uint32_t(got) : 0;
    if (got <= 0) {
      r->ended = 1;
      return -1;
    }
  }
  return uint8_t(r->chunk[r->at++]);
}

}  // namespace

int fw_lines_next(FwLineReader* reader, char* line, uint32_t capacity) {
  uint32_t n = 0;
  int c = next_byte(reader);
  // -1 means no byte is left at all. A last line without "\n" is still returned, and an empty line
  // returns 0.
  if (c < 0) return -1;
  for (; c >= 0 && c != '\n'; c = next_byte(reader))
    if (n + 1 < capacity) line[n++] = char(c);
  // Only the final stored byte is checked, so "\r\n" endings lose their '\r'.
  if (n > 0 && line[n - 1] == '\r') --n;
  // With capacity 0 nothing is stored, not even the terminator, but the line's bytes are still
  // consumed.
  if (capacity) line[n] = 0;
  return int(n);
}

void fw_lines_close(FwLineReader* reader) {
  uint32_t error;
  if (reader->handle != -1) fw_close(reader->handle, &error);
  // Setting handle to -1 makes a second call skip fw_close.
  reader->handle = -1;
  reader->ended = 1;
}
