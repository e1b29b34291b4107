// Load segments kept as views of the input file: they give the same dump and output as
// buffers, and stay sound when the input is cut short under them or is the output itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "reduce.h"
#include "small_image.h"

using elf_fixture::Bytes;
using elf_fixture::pattern;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kBig = 3 * 4096 + 100;  // a view over several pages

// A small segment, then a big one over several pages, then relocations.
Bytes two_segments()
{
    using Entries = std::vector<Elf32_Dyn>;
    const Bytes dyn = elf_fixture::concat({elf_fixture::bytes_of(Entries{{DT_RELSZ, 16}, {DT_NULL, 0}}), pattern(16, 3)});
    return small_image({load(kDataAt, 16), load(kDataAt + 16, kBig), dynamic(kDataAt + 16 + kBig, 32)},
                       {{kDataAt, pattern(16 + kBig, 1)}, {kDataAt + 16 + kBig, dyn}});
}


// The big segment starts at the file's start, so writing the output over the input would
// overwrite its first bytes before they are copied.
Bytes segment_over_the_header()
{
    return small_image({load(kDataAt, 16), load(0, kBig)}, {{kDataAt, pattern(kBig, 5)}});
}

// Writes img into a pipe (where the kernel cannot copy from file to file, so the writer goes
// through the mapping) and returns the code and the bytes that came out of the pipe.
std::pair<int, Bytes> write_through_pipe(const TempDir& dir, StripImage& img)
{
    const std::string fifo = dir.file("pipe");
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        return {1, {}};
    auto drained = std::async(std::launch::async, [&] {
        std::ifstream in(fifo, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const int rc = write_image(fifo.c_str(), img);
    return {rc, drained.get()};
}

void read_views(const std::string& path, StripImage& img)
{
    std::ostringstream dump;
    ASSERT_EQ(read_image(path.c_str(), img, dump, 1), 0);
    ASSERT_TRUE(img.data[0].is_view());
}

TEST(SegmentViews, SameDumpAndOutputAsBuffers)
{
    struct Case {
        const char* name;
        Bytes input;
    };
    const Case cases[] = {
        {"alarm applet", elf_fixture::build(elf_fixture::alarm_image().desc)},
        {"clock plugin", elf_fixture::build(elf_fixture::clock_plugin_image().desc)},
        {"segments over the same bytes and over the header",
         small_image({load(0, 600), load(kDataAt, 88), load(kDataAt + 8, 80)}, {{kDataAt, pattern(88, 4)}})},
        {"a big segment between a small one and relocations", two_segments()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reduced buffered = reduce(c.input);
        const Reduced viewed = reduce(c.input, 1);
        ASSERT_EQ(buffered.write_rc, 0);
        EXPECT_EQ(viewed.read_rc, 0);
        EXPECT_EQ(viewed.write_rc, 0);
        EXPECT_EQ(viewed.dump, buffered.dump);
        EXPECT_EQ(viewed.output, buffered.output);
        EXPECT_EQ(viewed.image.output_size, buffered.image.output_size);
    }
}

// Written from the mapping into a pipe, the bytes are the same as from a file.
TEST(SegmentViews, ThroughAPipeFromTheMapping)
{
    const TempDir dir;
    const std::string in = dir.file("in.elf");
    elf_fixture::write_file(in, two_segments());
    StripImage img{};
    read_views(in, img);
    const auto [rc, bytes] = write_through_pipe(dir, img);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(bytes, reduce(two_segments()).output);
}

// Another program truncates the input between reading and writing. The bytes a view still
// needs are gone: the write of that segment fails with its code, and nothing crashes, whether
// the kernel copies from file to file or the writer goes through the mapping (into a pipe).
TEST(SegmentViews, InputCutShortBeforeWriting)
{
    struct Case {
        const char* name;
        off_t size;
        int code;
    };
    const Case cases[] = {
        {"emptied", 0, -300},
        {"cut inside the big segment's second page", kDataAt + 16 + 5000, -301},
        {"one byte short of the big segment's end", kDataAt + 16 + kBig - 1, -301},
    };
    for (const Case& c : cases) {
        for (const bool pipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pipe ? ", into a pipe" : ""));
            const TempDir dir;
            const std::string in = dir.file("in.elf");
            elf_fixture::write_file(in, two_segments());
            StripImage img{};
            read_views(in, img);
            ASSERT_EQ(::truncate(in.c_str(), c.size), 0);
            const int rc = pipe ? write_through_pipe(dir, img).first : write_image(dir.file("in_new.elf").c_str(), img);
            EXPECT_EQ(rc, c.code);
        }
    }
}

// The output name is a link to the input: opening and writing the output must not take away
// the bytes the views still need, so the link ends up with the reduced image.
TEST(SegmentViews, OutputThatIsTheInputUnderAnotherName)
{
    const Bytes expected = reduce(segment_over_the_header()).output;
    ASSERT_FALSE(expected.empty());
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const TempDir dir;
        const std::string in = dir.file("in.elf");
        const std::string out = dir.file("in_new.elf");
        elf_fixture::write_file(in, segment_over_the_header());
        StripImage img{};
        read_views(in, img);
        if (hard)
            fs::create_hard_link(in, out);
        else
            fs::create_symlink(in, out);
        ASSERT_EQ(write_image(out.c_str(), img), 0);
        EXPECT_EQ(elf_fixture::read_file(out), expected);
        EXPECT_EQ(elf_fixture::read_file(in), expected);  // the same file
    }
}

// The same, with the input also cut short: the copy cannot be made, and the segment that
// needed it fails instead of being written from the output's own new bytes.
TEST(SegmentViews, OutputIsTheInputAndTheInputIsCutShort)
{
    const TempDir dir;
    const std::string in = dir.file("in.elf");
    const std::string out = dir.file("in_new.elf");
    elf_fixture::write_file(in, two_segments());
    StripImage img{};
    read_views(in, img);
    fs::create_hard_link(in, out);
    ASSERT_EQ(::truncate(in.c_str(), kDataAt + 16 + 100), 0);
    EXPECT_EQ(write_image(out.c_str(), img), -301);
}

}  // namespace
