// Writes the fuzzer's extra seeds: applet-shaped images whose empty segments point past the end
// of the file, as far as a seek reaches and one step beyond, so that mutations start from the
// edge between accepted and refused offsets.
#include <cstdio>
#include <cstring>
#include <string>

#include "elf_fixture.h"

using namespace elf_fixture;

namespace {

// Sets p_offset of program header i in a built image.
Bytes with_offset(Bytes image, int i, std::uint32_t offset)
{
    Elf32_Ehdr h;
    std::memcpy(&h, image.data(), sizeof h);
    std::memcpy(image.data() + h.e_phoff + i * h.e_phentsize + 4, &offset, sizeof offset);
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Bytes alarm = build(alarm_image().desc);
    const auto end = static_cast<std::uint32_t>(alarm.size());

    ImageDesc small;
    small.header = arm_header(0x100, 52, 3, 0, 0);
    small.phdrs = {phdr(PT_LOAD, 512, 0, 16, 16, PF_R), phdr(PT_DYNAMIC, 0x7FFFFFFFu, 0, 0, 0, PF_R),
                   phdr(PT_LOAD, 0x7FFFFFFFu, 16, 0, 64, PF_R | PF_W)};
    small.blobs = {{512, pattern(16, 1)}};

    const struct {
        const char* name;
        Bytes image;
    } seeds[] = {
        {"empty_at_seek_limit.elf", with_offset(alarm, 1, 0x7FFFFFFFu)},
        {"empty_past_end.elf", with_offset(with_offset(alarm, 2, end + 4096), 1, end)},
        {"empty_at_2gib.elf", with_offset(alarm, 2, 0x80000000u)},
        {"empty_dynamic_past_end.elf", build(small)},
    };
    for (const auto& s : seeds) {
        if (!write_file(dir + "/" + s.name, s.image)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
