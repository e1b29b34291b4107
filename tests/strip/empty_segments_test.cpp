// Segments without file data, wherever their offset points: reading nothing succeeds wherever
// the seek went, so only the seek's own limit can refuse them. Their neighbours with one byte
// of data still fail as short reads. Each case runs with buffered segments and with views.
#include <gtest/gtest.h>

#include "reduce.h"
#include "small_image.h"

using elf_fixture::Bytes;
using elf_fixture::pattern;

namespace {

using Entries = std::vector<Elf32_Dyn>;

constexpr std::uint32_t kEnd = kDataAt + 24;  // the images below end with 24 bytes of data

Bytes image(const std::vector<Elf32_Phdr>& phdrs)
{
    return small_image(phdrs, {{kDataAt, pattern(24, 1)}});
}

// A dynamic segment with 8 bytes of relocations, inside the 24 bytes of data.
Bytes image_with_relocations(const std::vector<Elf32_Phdr>& more)
{
    const Bytes dyn = elf_fixture::concat({elf_fixture::bytes_of(Entries{{DT_RELSZ, 8}, {DT_NULL, 0}}), pattern(8, 2)});
    std::vector<Elf32_Phdr> phdrs{dynamic(kDataAt, 24)};
    phdrs.insert(phdrs.end(), more.begin(), more.end());
    return small_image(phdrs, {{kDataAt, dyn}});
}

std::vector<std::uint32_t> output_offsets(const Reduced& r)
{
    const auto h = record_at<Elf32_Ehdr>(r.output, 0);
    std::vector<std::uint32_t> offsets;
    for (int k = 0; k < h.e_phnum; ++k)
        offsets.push_back(record_at<Elf32_Phdr>(r.output, h.e_phoff + 32 * k).p_offset);
    return offsets;
}

struct Case {
    const char* name;
    Bytes input;
    int code;
    std::vector<std::uint32_t> offsets = {};  // of the output's entries, when the code is 0
};

std::vector<Case> cases()
{
    const auto between = [](std::uint32_t at) {
        return image({load(kDataAt, 16), load(at, 0), load(kDataAt + 16, 8)});
    };
    return {
        {"empty load at the end of the file", between(kEnd), 0, {52, 68, 68}},
        {"empty load one byte past the end", between(kEnd + 1), 0, {52, 68, 68}},
        {"empty load kilobytes past the end", between(kEnd + 5000), 0, {52, 68, 68}},
        {"empty load at the last position a seek reaches", between(0x7FFFFFFFu), 0, {52, 68, 68}},
        {"empty load last, past the end, takes the end of the data",
         image({load(kDataAt, 16), load(0x7FFFFFFFu, 0)}), 0, {52, 68}},
        {"empty load at 2 GiB fails the seek", between(0x80000000u), -6},
        {"empty load at 4 GiB - 1 fails the seek", between(0xFFFFFFFFu), -6},
        {"one byte at the end of the file", image({load(kDataAt, 16), load(kEnd, 1)}), -101},
        {"one byte at the last position a seek reaches", image({load(0x7FFFFFFFu, 1)}), -100},
        {"an empty entry past the end does not take the code of a later short one",
         image({load(0x7FFFFFFFu, 0), load(kEnd - 4, 8)}), -101},
        {"empty dynamic past the end adds nothing", image({load(kDataAt, 16), dynamic(kEnd + 5000, 0)}), 0, {52}},
        {"empty dynamic at the last position a seek reaches", image({dynamic(0x7FFFFFFFu, 0)}), 0, {}},
        {"empty dynamic at 2 GiB fails the seek", image({dynamic(0x80000000u, 0)}), -6},
        {"one byte of dynamic data past the end", image({dynamic(kEnd, 1)}), -8},
        // The relocation size carries over from the first dynamic segment, and an empty one
        // cannot hold the table.
        {"empty dynamic after one with relocations", image_with_relocations({dynamic(kEnd + 64, 0)}), -11},
        {"empty load after a dynamic segment", image_with_relocations({load(kEnd + 64, 0)}), 0, {52, 84}},
    };
}

TEST(EmptySegments, AcceptedWhereverTheSeekSucceeds)
{
    for (const Case& c : cases()) {
        for (const std::uint32_t view_from : {kViewFromBytes, 1u}) {
            SCOPED_TRACE(std::string(c.name) + (view_from == 1 ? " (views)" : ""));
            const Reduced r = reduce(c.input, view_from);
            EXPECT_EQ(r.read_rc, c.code);
            if (c.code != 0)
                continue;
            ASSERT_EQ(r.write_rc, 0);
            EXPECT_EQ(output_offsets(r), c.offsets);
            EXPECT_EQ(r.image.input_size, std::int32_t(c.input.size()));
        }
    }
}

}  // namespace
