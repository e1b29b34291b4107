// Reading and reducing as separate steps over one StripImage: what the reader alone collects,
// what the reducer makes of each segment, and why elfslim reduces each segment as soon as it is
// read rather than after the whole input.
#include <gtest/gtest.h>

#include <sstream>

#include "reduce.h"
#include "small_image.h"

using elf_fixture::Bytes;
using elf_fixture::bytes_of;
using elf_fixture::concat;
using elf_fixture::pattern;

namespace {

using Entries = std::vector<Elf32_Dyn>;

// A 48-byte dynamic segment naming relocations at `rel` of `relsz` bytes.
Bytes dynamic_data(std::uint32_t rel, std::uint32_t relsz)
{
    // The three Elf32_Dyn entries take 24 bytes and the 24 pattern bytes follow them, making 48.
    // In the cases below, relocations at 24 of up to 24 bytes lie inside the segment, while 40
    // with 16 bytes would end at 56, past its data.
    return concat({bytes_of(Entries{{DT_REL, rel}, {DT_RELSZ, relsz}, {DT_NULL, 0}}), pattern(24, 2)});
}

struct Read {
    int rc;
    std::string dump;
};

// read_input only reads the headers and segments into img, without reducing them. reduce() instead
// goes through read_image, which reduces each segment as it is read.
Read read_only(const Bytes& input, StripImage& img, const TempDir& dir)
{
    const std::string path = dir.file("in.elf");
    elf_fixture::write_file(path, input);
    std::ostringstream dump;
    const int rc = read_input(path.c_str(), img, dump);
    return {rc, dump.str()};
}

Bytes written(StripImage& img, const TempDir& dir, const char* name)
{
    const std::string path = dir.file(name);
    // A failed write gives empty bytes, so a comparison with expected output fails visibly instead
    // of reading a stale file.
    if (write_image(path.c_str(), img) != 0)
        return {};
    return elf_fixture::read_file(path);
}

Bytes segment_bytes(const StripImage& img, int k)
{
    const std::uint8_t* p = img.data[k].bytes();
    // A segment without data has a null bytes() pointer and gives an empty result; otherwise
    // p_filesz bytes are copied.
    return p ? Bytes(p, p + img.phdrs[k].p_filesz) : Bytes{};
}

struct NamedImage {
    const char* name;
    Bytes bytes;
};

// PrintTo lets gtest name each parameter by its case name instead of dumping its bytes.
void PrintTo(const NamedImage& c, std::ostream* os) { *os << c.name; }

// The three applet layouts plus three hand-built layouts place dynamic segments first, twice, or
// between loads without relocations.
std::vector<NamedImage> images()
{
    std::vector<NamedImage> out;
    for (const auto& a : elf_fixture::applet_images())
        out.push_back({"applet layout", elf_fixture::build(a.desc)});
    out.push_back({"dynamic before load",
                   small_image({dynamic(kDataAt, 48), load(kDataAt + 48, 16)},
                               {{kDataAt, dynamic_data(24, 16)}, {kDataAt + 48, pattern(16, 1)}})});
    out.push_back({"two dynamic segments, the second without relocations of its own",
                   small_image({dynamic(kDataAt, 48), load(kDataAt, 8), dynamic(kDataAt + 48, 48)},
                               {{kDataAt, dynamic_data(24, 8)},
                                {kDataAt + 48, concat({bytes_of(Entries{{DT_NULL, 0}}), pattern(40, 5)})}})});
    out.push_back({"dynamic without relocations between loads",
                   small_image({load(kDataAt, 8), dynamic(kDataAt + 8, 48), load(kDataAt, 4)},
                               {{kDataAt, pattern(8, 3)}, {kDataAt + 8, dynamic_data(24, 0)}})});
    return out;
}

class EveryImage : public ::testing::TestWithParam<NamedImage> {};

// Reading the whole input and then reducing it gives what elfslim gives, dump and bytes.
TEST_P(EveryImage, ReadingThenReducingEqualsTheReadThatReducesAsItGoes)
{
    const TempDir dir;
    const Reduced direct = reduce(GetParam().bytes);
    ASSERT_EQ(direct.read_rc, 0);
    ASSERT_EQ(direct.write_rc, 0);

    StripImage img{};
    const Read read = read_only(GetParam().bytes, img, dir);
    ASSERT_EQ(read.rc, 0);
    EXPECT_EQ(read.dump, direct.dump);
    ASSERT_EQ(reduce_image(img), 0);
    EXPECT_EQ(written(img, dir, "stepwise.elf"), direct.output);
}

// The reader alone keeps every dynamic segment as the file holds it, with the relocation range
// its entries named; the reducer replaces it or takes it out.
TEST_P(EveryImage, ReaderKeepsDynamicSegmentsAsRead)
{
    const TempDir dir;
    const Bytes& input = GetParam().bytes;
    StripImage img{};
    ASSERT_EQ(read_only(input, img, dir).rc, 0);
    const auto header = record_at<Elf32_Ehdr>(input, 0);
    // Before reduction, the count equals e_phnum and every program header is copied unchanged.
    // Dynamic segments also keep the file's bytes at p_offset.
    ASSERT_EQ(img.count, header.e_phnum);
    for (int k = 0; k < img.count; ++k) {
        const auto ph = record_at<Elf32_Phdr>(input, header.e_phoff + 32u * k);
        EXPECT_EQ(std::memcmp(&img.phdrs[k], &ph, sizeof ph), 0) << "entry " << k;
        if (ph.p_type == PT_DYNAMIC) {
            EXPECT_EQ(segment_bytes(img, k),
                      Bytes(input.begin() + ph.p_offset, input.begin() + ph.p_offset + ph.p_filesz))
                << "entry " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Images, EveryImage, ::testing::ValuesIn(images()));

TEST(ReduceSteps, AlarmRelocationRangeIsTheDumpsValues)
{
    const TempDir dir;
    StripImage img{};
    ASSERT_EQ(read_only(elf_fixture::build(elf_fixture::alarm_image().desc), img, dir).rc, 0);
    ASSERT_EQ(img.count, 5);
    EXPECT_EQ(img.phdrs[4].p_type, PT_DYNAMIC);
    EXPECT_EQ(img.phdrs[4].p_filesz, 532u);
    // Entry 4's relocation range is recorded by the reader from the dynamic entries, before any
    // reduction.
    EXPECT_EQ(img.relocations[4].rel, 0x74u);
    EXPECT_EQ(img.relocations[4].size, 0x190u);
}

struct SegmentCase {
    const char* name;
    Bytes input;
    int code;
    std::vector<std::uint32_t> types_after;  // the collected entries' p_type after reducing entry 0
    std::vector<std::uint32_t> sizes_after;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class ReduceFirstSegment : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ReduceFirstSegment, LeavesTheseEntries)
{
    const SegmentCase& c = GetParam();
    const TempDir dir;
    StripImage img{};
    ASSERT_EQ(read_only(c.input, img, dir).rc, 0);
    // Only entry 0 is reduced; the later entries stay as read, so the cases show how removing
    // entry 0 shifts the others.
    EXPECT_EQ(reduce_segment(img, 0), c.code);
    std::vector<std::uint32_t> types, sizes;
    for (int k = 0; k < img.count; ++k) {
        types.push_back(img.phdrs[k].p_type);
        sizes.push_back(img.phdrs[k].p_filesz);
        // Every entry left must still have data of exactly p_filesz bytes. Removing entry 0 must
        // therefore move each later entry's data along with its header.
        EXPECT_EQ(segment_bytes(img, k).size(), img.phdrs[k].p_filesz) << "entry " << k << " lost its data";
    }
    EXPECT_EQ(types, c.types_after);
    EXPECT_EQ(sizes, c.sizes_after);
}

// In the rebuilt case the new size is the 24 bytes of entries plus the 16 relocation bytes. In the
// refused case, relocations at 40 with 16 bytes end at 56, past the 48 bytes, which gives -11 and
// removes the segment anyway.
INSTANTIATE_TEST_SUITE_P(
    Table, ReduceFirstSegment,
    ::testing::Values(
        SegmentCase{"a load segment stays", small_image({load(kDataAt, 8), dynamic(kDataAt, 48)},
                                                        {{kDataAt, dynamic_data(24, 8)}}),
                    0, {PT_LOAD, PT_DYNAMIC}, {8, 48}},
        SegmentCase{"relocations become the rebuilt segment",
                    small_image({dynamic(kDataAt, 48), load(kDataAt, 4)}, {{kDataAt, dynamic_data(24, 16)}}), 0,
                    {PT_DYNAMIC, PT_LOAD}, {24 + 16, 4}},
        SegmentCase{"no relocations: the segment leaves, the next moves up",
                    small_image({dynamic(kDataAt, 48), load(kDataAt, 4)}, {{kDataAt, dynamic_data(24, 0)}}), 0,
                    {PT_LOAD}, {4}},
        SegmentCase{"relocations outside the data: refused, and the segment leaves",
                    small_image({dynamic(kDataAt, 48), load(kDataAt, 4)}, {{kDataAt, dynamic_data(40, 16)}}), -11,
                    {PT_LOAD}, {4}}));

TEST(ReduceSteps, ReducingTheRebuiltSegmentAgainChangesNothing)
{
    const TempDir dir;
    StripImage img{};
    // With the segment at address 0x100, relocations at 0x118 begin 24 bytes into its data, right
    // after the three entries.
    ASSERT_EQ(read_only(small_image({dynamic(kDataAt, 48, 0x100)}, {{kDataAt, dynamic_data(0x118, 16)}}), img, dir).rc,
              0);
    ASSERT_EQ(reduce_image(img), 0);
    const Bytes once = segment_bytes(img, 0);
    ASSERT_EQ(reduce_image(img), 0);
    ASSERT_EQ(img.count, 1);
    // A second reduction keeps one entry with the same bytes, and the rebuilt segment's address is
    // 0.
    EXPECT_EQ(segment_bytes(img, 0), once);
    EXPECT_EQ(img.phdrs[0].p_vaddr, 0u);
}

// A segment that cannot be reduced ends elfslim's read where it stands: no later header is read
// and nothing more is dumped, so its code is the one shown. The reader alone reads on.
TEST(ReduceSteps, ReductionFailureEndsTheReadAndItsDump)
{
    // The first dynamic segment names 16 bytes at 40, which end past its 48 bytes, so its
    // reduction fails with -11. The PT_NOTE entry is never reached on that path.
    const Bytes input = small_image({load(kDataAt, 8), dynamic(kDataAt, 48), dynamic(kDataAt, 48),
                                     elf_fixture::phdr(PT_NOTE, kDataAt, 0, 8, 0, 0)},
                                    {{kDataAt, dynamic_data(40, 16)}});
    const Reduced r = reduce(input);
    EXPECT_EQ(r.read_rc, -11);
    const auto lines = lines_of(r.dump);
    ASSERT_FALSE(lines.empty());
    // The last dump line is the first dynamic segment's, showing the 16-byte relocation size as
    // 10, so the size is printed in hex.
    EXPECT_EQ(lines.back(), "dyn[DT_RELSZ]=10, dyn[DT_RELASZ]=0") << "the first dynamic block is the last";

    const TempDir dir;
    StripImage img{};
    const Read alone = read_only(input, img, dir);
    // Read alone, the bad dynamic segments pass and the PT_NOTE entry is reached. Its -1004 is
    // -(1000 + p_type) with PT_NOTE being 4, and its dump runs longer.
    EXPECT_EQ(alone.rc, -1004);
    EXPECT_GT(lines_of(alone.dump).size(), lines.size());
}

}  // namespace
