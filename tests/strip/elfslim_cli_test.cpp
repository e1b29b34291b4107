// The elfslim program itself: its texts, exit status and output file, run in a fresh folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "reduce.h"
#include "small_image.h"

using elf_fixture::Bytes;
namespace fs = std::filesystem;

namespace {

// status holds the program's exit code, or -1 when popen fails or the program did not exit
// normally.
struct ProgramRun {
    std::string out;  // standard output and standard error together
    int status;
};

// Each embedded single quote becomes '\'' (close the quote, an escaped quote, reopen it), so it's
// becomes 'it'\''s' and reaches the program unchanged.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The command runs through the shell so that cd changes only the child's folder. 2>&1 sends both
// streams into the one pipe, in the order the program wrote them.
ProgramRun elfslim(const fs::path& cwd, const std::vector<std::string>& args)
{
    std::string cmd = "cd " + quoted(cwd.string()) + " && " + quoted(ELFSLIM_PATH);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    cmd += " 2>&1";
    ProgramRun r{{}, -1};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int status = ::pclose(p);
    // WEXITSTATUS keeps only the low 8 bits of the exit code, which is why failures are compared
    // with 255.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Names are relative to dir, include subfolders, and are sorted, so an empty result means the run
// created nothing at all.
std::vector<std::string> files_in(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The reader is run in-process to produce the dump text the program is expected to print before
// its own lines. Its return code is ignored.
std::string dump_of(const std::string& path)
{
    StripImage img{};
    std::ostringstream dump;
    read_image(path.c_str(), img, dump);
    return dump.str();
}

// The usage text must be printed exactly, with no trailing newline.
const char kUsage[] =
    "Kavel stripper\n  Using: elfslim victim.elf  this program removes from phone .elf executable all "
    "rubbish like symbol tables";

TEST(ElfslimCli, WrongArgumentCountPrintsUsage)
{
    const TempDir dir;
    // Both zero arguments and two arguments get the usage text with status 0, and neither run may
    // create a file.
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a.elf", "b.elf"}}) {
        const ProgramRun r = elfslim(dir.path(), args);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(ElfslimCli, ReducesTheAppletImages)
{
    const struct {
        elf_fixture::AppletImage image;
        const char* report;
        std::size_t output_size;
    } cases[] = {
        {elf_fixture::alarm_image(), "-24.25", 6448},
        {elf_fixture::clock_plugin_image(), "-50.56", 708},
        {elf_fixture::ram_plugin_image(), "-53.55", 628},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.name);
        const TempDir dir;
        const std::string input = dir.file("victim.elf");
        elf_fixture::write_file(input, elf_fixture::build(c.image.desc));

        const ProgramRun first = elfslim(dir.path(), {"victim.elf"});
        EXPECT_EQ(first.status, 0);
        // The program prints the reader's dump, then Done. and the size reduction with two
        // decimals, with no final newline.
        EXPECT_EQ(first.out, dump_of(input) + "Done.\nSize reduction " + c.report);
        const Bytes output = elf_fixture::read_file(dir.file("victim_new.elf"));
        EXPECT_EQ(output.size(), c.output_size);

        // A second run on the output reports 0.00 and must reproduce the output byte for byte, so
        // reducing is stable on its own result.
        const ProgramRun second = elfslim(dir.path(), {"victim_new.elf"});
        EXPECT_EQ(second.status, 0);
        EXPECT_TRUE(second.out.ends_with("Done.\nSize reduction 0.00")) << second.out;
        EXPECT_EQ(elf_fixture::read_file(dir.file("victim_new_new.elf")), output);
    }
}

// The cases pin down how the output name is derived. They cover a suffix other than .elf, a name
// with no dot, a one-letter suffix, subfolders, and a path longer than 251 characters. Each run
// must leave the 628-byte reduced ram plugin under the expected name.
TEST(ElfslimCli, OutputName)
{
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    const struct {
        std::string input;
        std::string output;
    } cases[] = {
        {"victim.elf", "victim_new.elf"},
        {"alarm.bin", "alarm_new.elf"},
        {"alarm", "a_new.elf"},
        {"a.e", "a.e_new.elf"},
        {"sub/dir/x.elf", "sub/dir/x_new.elf"},
        {deep + std::string(40, 'f') + ".elf", deep + std::string(40, 'f') + "_new.elf"},  // past 251 characters
    };
    const Bytes image = elf_fixture::build(elf_fixture::ram_plugin_image().desc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const TempDir dir;
        // The sub/dir and deep cases need their folders to exist before the input can be written.
        fs::create_directories((dir.path() / c.input).parent_path());
        elf_fixture::write_file(dir.file(c.input), image);
        const ProgramRun r = elfslim(dir.path(), {c.input});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(elf_fixture::read_file(dir.file(c.output)).size(), 628u);
    }
}

// Each case must print exactly the given text, exit with 255 and leave no victim_new.elf behind.
// The header lines before the read error show how far the reader got.
TEST(ElfslimCli, FailuresEndWithStatus255AndNoOutput)
{
    const Bytes alarm = elf_fixture::build(elf_fixture::alarm_image().desc);
    const struct {
        const char* name;
        Bytes input;  // empty: no input file at all
        std::string out;
    } cases[] = {
        {"missing input", {}, "Read error -1!\n\n"},
        {"eleven program headers", patched<std::uint16_t>(alarm, 44, 11),
         "Elf header\nehdr.e_entry:4708\nehdr.e_phoff:8032\nRead error -9!\n\n"},
        // -(1000 + p_type) is 0 here in 32 bits; the run must still fail, not divide by a size of 0.
        {"program header type whose code wraps to 0",
         small_image({elf_fixture::phdr(0xFFFFFC18u, 0, 0, 0, 0, 0)}, {}),
         "Elf header\nehdr.e_entry:256\nehdr.e_phoff:52\nRead error -12!\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        // The missing-input case writes nothing, so the program's open fails with -1.
        if (!c.input.empty())
            elf_fixture::write_file(dir.file("victim.elf"), c.input);
        const ProgramRun r = elfslim(dir.path(), {"victim.elf"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 255);
        EXPECT_FALSE(fs::exists(dir.file("victim_new.elf")));
    }
}

// An image with a segment big enough to be written from a view of the input, reduced into a
// name that is a link to the input itself: the link gets the same image and report as a
// separate output would.
TEST(ElfslimCli, OutputLinkedToTheInput)
{
    // Being larger than kViewFromBytes makes the second load segment a view of the input rather
    // than a buffered copy.
    const std::uint32_t big = kViewFromBytes + 4096;
    // Starting at the file's start, the segment's first bytes would be overwritten by the
    // output's header before they are copied.
    const Bytes image = small_image({load(kDataAt, 16), load(0, big)}, {{kDataAt, elf_fixture::pattern(big, 6)}});
    const TempDir plain_dir;
    elf_fixture::write_file(plain_dir.file("victim.elf"), image);
    const ProgramRun plain = elfslim(plain_dir.path(), {"victim.elf"});
    ASSERT_EQ(plain.status, 0);
    const Bytes expected = elf_fixture::read_file(plain_dir.file("victim_new.elf"));

    // With a hard link, both names share one file; with a symbolic link, the output name resolves
    // to the input. Either way the run must match the plain run's report and bytes.
    for (const bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        const TempDir dir;
        elf_fixture::write_file(dir.file("victim.elf"), image);
        if (hard)
            fs::create_hard_link(dir.file("victim.elf"), dir.file("victim_new.elf"));
        else
            fs::create_symlink("victim.elf", dir.file("victim_new.elf"));
        const ProgramRun r = elfslim(dir.path(), {"victim.elf"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain.out);
        EXPECT_EQ(elf_fixture::read_file(dir.file("victim_new.elf")), expected);
    }
}

TEST(ElfslimCli, WriteErrorLeavesStatus255)
{
    const TempDir dir;
    const std::string input = dir.file("victim.elf");
    elf_fixture::write_file(input, elf_fixture::build(elf_fixture::clock_plugin_image().desc));
    // A folder named like the output makes the write fail after a successful read, so the dump is
    // followed by Write error -1!.
    fs::create_directory(dir.file("victim_new.elf"));
    const ProgramRun r = elfslim(dir.path(), {"victim.elf"});
    EXPECT_EQ(r.out, dump_of(input) + "Write error -1!\n\n");
    EXPECT_EQ(r.status, 255);
}

}  // namespace
