// The applet image records and the one in-memory image that elfslim reads and writes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "segment_data.h"

// Records are read and written as raw bytes, so the host must share the images' byte order.
static_assert(std::endian::native == std::endian::little, "elfslim assumes a little-endian host");

struct Elf32_Ehdr {
    std::uint8_t e_ident[16];
    std::uint16_t e_type;
    std::uint16_t e_machine;
    std::uint32_t e_version;
    std::uint32_t e_entry;
    std::uint32_t e_phoff;
    std::uint32_t e_shoff;
    std::uint32_t e_flags;
    std::uint16_t e_ehsize;
    std::uint16_t e_phentsize;
    std::uint16_t e_phnum;
    std::uint16_t e_shentsize;
    std::uint16_t e_shnum;
    std::uint16_t e_shstrndx;
};
static_assert(sizeof(Elf32_Ehdr) == 52);
static_assert(offsetof(Elf32_Ehdr, e_entry) == 24);
static_assert(offsetof(Elf32_Ehdr, e_phoff) == 28);
static_assert(offsetof(Elf32_Ehdr, e_shoff) == 32);
static_assert(offsetof(Elf32_Ehdr, e_phentsize) == 42);
static_assert(offsetof(Elf32_Ehdr, e_phnum) == 44);
static_assert(offsetof(Elf32_Ehdr, e_shstrndx) == 50);

struct Elf32_Phdr {
    std::uint32_t p_type;
    std::uint32_t p_offset;
    std::uint32_t p_vaddr;
    std::uint32_t p_paddr;
    std::uint32_t p_filesz;
    std::uint32_t p_memsz;
    std::uint32_t p_flags;
    std::uint32_t p_align;
};
static_assert(sizeof(Elf32_Phdr) == 32);
static_assert(offsetof(Elf32_Phdr, p_offset) == 4);
static_assert(offsetof(Elf32_Phdr, p_filesz) == 16);
static_assert(offsetof(Elf32_Phdr, p_align) == 28);

struct Elf32_Dyn {
    std::int32_t d_tag;
    std::uint32_t d_val;
};
static_assert(sizeof(Elf32_Dyn) == 8);
static_assert(offsetof(Elf32_Dyn, d_val) == 4);

struct Elf32_Rel {
    std::uint32_t r_offset;
    std::uint32_t r_info;
};
static_assert(sizeof(Elf32_Rel) == 8);
static_assert(offsetof(Elf32_Rel, r_info) == 4);

inline constexpr std::uint32_t PT_NULL = 0;
inline constexpr std::uint32_t PT_LOAD = 1;
inline constexpr std::uint32_t PT_DYNAMIC = 2;
inline constexpr std::uint32_t PT_NOTE = 4;

inline constexpr std::int32_t DT_NULL = 0;
inline constexpr std::int32_t DT_RELA = 7;
inline constexpr std::int32_t DT_RELASZ = 8;
inline constexpr std::int32_t DT_REL = 17;
inline constexpr std::int32_t DT_RELSZ = 18;
inline constexpr std::int32_t DT_BIND_NOW = 24;  // the highest tag the reader records

// Largest e_phnum accepted; every input program header yields at most one collected segment.
inline constexpr int MAX_PHDRS = 10;

// Where a dynamic segment's relocation table lies: DT_REL and DT_RELSZ as the dump shows them
// after the segment's entries were scanned. The values carry over from one dynamic segment to
// the next, so they are the reader's to record, not something the segment's data alone tells.
struct RelocationRange {
    std::uint32_t rel;   // a virtual address; the table starts rel - p_vaddr into the segment
    std::uint32_t size;  // in bytes; 0 when the segment carries no relocations
};

// The one in-memory image, passed from step to step: the reader fills it with the segments as
// the input holds them, the reducer turns each into what the phone's loader needs, and the
// writer writes it out. Segment data is owned here, as a buffer or as a view of the input; the
// writer releases each one as soon as it is on disk.
struct StripImage {
    Elf32_Ehdr header;
    Elf32_Phdr phdrs[MAX_PHDRS];
    std::int32_t count;
    SegmentData data[MAX_PHDRS];  // data[k] holds phdrs[k].p_filesz bytes
    RelocationRange relocations[MAX_PHDRS];  // for PT_DYNAMIC entries
    std::int32_t input_size;
    std::int32_t output_size;
};

// The size of the reduced file holding the header and the first n collected segments with their
// program header entries. The sizes of the output and of the report are 32-bit signed, so every
// step that adds to the image keeps this below 2^31.
inline std::uint64_t written_size(const StripImage& img, int n)
{
    std::uint64_t size = sizeof(Elf32_Ehdr);
    for (int k = 0; k < n; ++k)
        size += std::uint64_t{img.phdrs[k].p_filesz} + sizeof(Elf32_Phdr);
    return size;
}

// Load segments of this many bytes or more are kept as views of the input file where the
// platform can map it; smaller ones are read into buffers, which costs less for them.
inline constexpr std::uint32_t kViewFromBytes = std::uint32_t{256} << 10;

// A step run on the image after each segment the reader collects; non-zero ends the read.
using SegmentStep = int (*)(StripImage& img);

// Reads, checks and dumps the image at path into img as the input holds it: the header, then
// every PT_LOAD and PT_DYNAMIC segment with its file data, in input order (a dynamic segment
// with its relocation range). The dump goes to dump, flushed per line. after_each, if given,
// runs as soon as a segment is in img, and a non-zero code from it ends the read there.
// Returns 0 or a negative code from strip_codes.h. view_from moves the size from which load
// segments become views (tests and the fuzz target lower it to reach views with small images).
int read_input(const char* path, StripImage& img, std::ostream& dump,
               std::uint32_t view_from = kViewFromBytes, SegmentStep after_each = nullptr);

// Turns collected segment k into its reduced form: a load segment stays as it is; a dynamic
// segment becomes the relocation-only dynamic segment, or leaves the image when it carries no
// relocations. On failure the segment leaves the image too. Returns 0 or a negative code.
int reduce_segment(StripImage& img, int k);

// Reduces every collected segment in order.
int reduce_image(StripImage& img);

// The reader with each segment reduced right after it is read, so that a segment that cannot be
// reduced ends the read, its dump and its code where it stands: what elfslim runs before writing.
int read_image(const char* path, StripImage& img, std::ostream& dump,
               std::uint32_t view_from = kViewFromBytes);

// Writes the reduced image held in img to path; sets the new offsets and output_size.
// Returns 0 or a negative code from strip_codes.h.
int write_image(const char* path, StripImage& img);

void zero_fill(void* p, std::size_t n);
