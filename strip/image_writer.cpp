// write_image: header, segment data back to back, program header table last.
#include <cstdint>
#include <cstdio>

#include "output_file.h"
#include "strip_codes.h"
#include "strip_image.h"

namespace {

// When the output is the input itself under another name (a hard or symbolic link), writing it
// replaces the bytes that the views still point at, so they are read into buffers of their
// own first, as the whole image once was. Returns the first
// segment that could not be detached (its write then fails in its turn, so that the codes of
// earlier steps still come first), or count when all could.
int detach_views_from(const char* path, StripImage& img)
{
    for (int k = 0; k < img.count; ++k) {
        SegmentData& d = img.data[k];
        if (d.is_view() && d.input()->is_file_at(path) && !d.detach(img.phdrs[k].p_filesz))
            return k;
    }
    return img.count;
}

}  // namespace

int write_image(const char* path, StripImage& img)
{
    const int undetached = detach_views_from(path, img);
    OutputFile output;
    if (!output.open(path))
        return strip_code::kOpenOutput;
    std::FILE* const file = output.stream();

    // The header goes out in its final form, so the table position is known before any data.
    std::uint32_t data_bytes = 0;
    for (int k = 0; k < img.count; ++k)
        data_bytes += img.phdrs[k].p_filesz;
    img.header.e_phnum = static_cast<std::uint16_t>(img.count);
    img.header.e_phoff = sizeof(Elf32_Ehdr) + data_bytes;
    if (std::fwrite(&img.header, 1, sizeof img.header, file) != sizeof img.header)
        return strip_code::kWriteHeader;

    // No alignment padding: a segment without file data takes the offset where the next
    // segment's data begins.
    std::uint32_t offset = sizeof(Elf32_Ehdr);
    for (int k = 0; k < img.count; ++k) {
        Elf32_Phdr& ph = img.phdrs[k];
        if (k == undetached || !img.data[k].write_to(file, ph.p_filesz))
            return strip_code::short_segment_write(k);
        ph.p_offset = offset;
        offset += ph.p_filesz;
        img.data[k].reset();
    }

    const std::size_t table_bytes = sizeof(Elf32_Phdr) * img.count;
    if (table_bytes != 0 && std::fwrite(img.phdrs, 1, table_bytes, file) != table_bytes)
        return strip_code::kWritePhdrs;

    // The position at the end, counted rather than asked for, so that an output that cannot
    // tell its position (a pipe) still reports its size; the reader kept it below 2^31.
    img.output_size = static_cast<std::int32_t>(offset + table_bytes);
    // Finishing writes out what is still buffered, so a full disk may only show here.
    return output.finish(offset + table_bytes) ? 0 : strip_code::kOpenOutput;
}
