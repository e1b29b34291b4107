// reduce_segment: turns the segments as read into what the phone's loader needs. Load segments
// go out as they are; a dynamic segment is rebuilt to carry nothing but the relocation table.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "strip_codes.h"
#include "strip_image.h"

namespace {

constexpr std::uint32_t kRebuiltHead = 24;  // DT_RELSZ, DT_REL and DT_NULL entries

// Takes collected segment k out of the image, moving the later ones up.
void remove_segment(StripImage& img, int k)
{
    for (int j = k; j + 1 < img.count; ++j) {
        img.phdrs[j] = img.phdrs[j + 1];
        img.data[j] = std::move(img.data[j + 1]);
        img.relocations[j] = img.relocations[j + 1];
    }
    --img.count;
    img.data[img.count].reset();
}

// The relocation-only dynamic segment: DT_RELSZ, DT_REL 24, DT_NULL, then the table, which is
// looked for only inside the segment's own data.
int rebuild_dynamic(StripImage& img, int k)
{
    const Elf32_Phdr& ph = img.phdrs[k];
    const RelocationRange range = img.relocations[k];
    const std::uint8_t* data = img.data[k].bytes();
    const std::uint32_t rel_start = range.rel - ph.p_vaddr;
    if (!data || rel_start > ph.p_filesz || range.size > ph.p_filesz - rel_start)
        return strip_code::kRelocOutside;
    if (written_size(img, k) + kRebuiltHead + range.size + sizeof(Elf32_Phdr) > INT32_MAX)
        return strip_code::kSizeTooLarge;
    const std::uint32_t size = kRebuiltHead + range.size;  // below 2^31 after the check above
    std::unique_ptr<std::uint8_t[]> rebuilt(new (std::nothrow) std::uint8_t[size]);
    if (!rebuilt)
        return strip_code::kNoMemory;
    const std::uint32_t head[6] = {DT_RELSZ, range.size, DT_REL, kRebuiltHead, DT_NULL, 0};
    static_assert(sizeof head == kRebuiltHead);
    std::memcpy(rebuilt.get(), head, sizeof head);
    std::memcpy(rebuilt.get() + kRebuiltHead, data + rel_start, range.size);

    img.phdrs[k] = Elf32_Phdr{};
    img.phdrs[k].p_type = PT_DYNAMIC;
    img.phdrs[k].p_filesz = size;
    img.data[k] = SegmentData::owned(std::move(rebuilt));  // releases the segment as read
    // What a reader of the rebuilt segment would find, so reducing it again changes nothing.
    img.relocations[k] = RelocationRange{kRebuiltHead, range.size};
    return 0;
}

}  // namespace

int reduce_segment(StripImage& img, int k)
{
    if (img.phdrs[k].p_type != PT_DYNAMIC)
        return 0;
    const int rc = img.relocations[k].size == 0 ? 0 : rebuild_dynamic(img, k);
    if (rc != 0 || img.relocations[k].size == 0)
        remove_segment(img, k);
    return rc;
}

int reduce_image(StripImage& img)
{
    for (int k = 0; k < img.count;) {
        const int before = img.count;
        if (const int rc = reduce_segment(img, k); rc != 0)
            return rc;
        if (img.count == before)
            ++k;
    }
    return 0;
}
