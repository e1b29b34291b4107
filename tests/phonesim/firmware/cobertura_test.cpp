// The Cobertura writer on counts made by hand: packages by folder under the files' shared
// folder, rates and totals, and paths with bytes that XML cannot carry as they are. Each report
// is read back with python3's XML parser and checked against the format's document type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "cobertura.h"
#include "cobertura_check.h"

namespace {

using phonesim::Coverage;

struct Case {
  const char* name;
  Coverage::LineCounts files;
  size_t lines, hit;
  const char* outline;  // what cobertura_outline.py prints
};

class CoberturaReport : public ::testing::TestWithParam<Case> {};

TEST_P(CoberturaReport, ReadsBackAsWritten) {
  const Case& c = GetParam();
  const std::string path = ::testing::TempDir() + "cobertura_" + std::to_string(::getpid()) + "_" + c.name + ".xml";
  Coverage::Totals t;
  {
    std::ofstream out(path, std::ios::binary);
    t = phonesim::write_cobertura(out, c.files, 1700000000);
  }
  EXPECT_EQ(t.lines, c.lines);
  EXPECT_EQ(t.hit, c.hit);
  const std::optional<std::string> outline = cobertura_check::outline(path);
  if (!outline) GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(*outline, c.outline);
  if (const std::optional<std::string> errors = cobertura_check::dtd_errors(path)) {
    EXPECT_EQ(*errors, "");
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoberturaReport,
    ::testing::Values(
        Case{"folders",
             {{"/src/app/a.cpp", {{1, 2}, {2, 0}, {7, 1}}},
              {"/src/app/ui/b.cpp", {{5, 1}}},
              {"/src/runtime/firmware.S", {{3, 0}}}},
             5, 3,
             "coverage 5 3 0.6000 /src\n"
             "counted 5 3\n"
             "package 'app' 0.6667\n"
             "class 'a.cpp' 'app/a.cpp' 0.6667\n"
             "line 1 2\nline 2 0\nline 7 1\n"
             "package 'app.ui' 1.0000\n"
             "class 'b.cpp' 'app/ui/b.cpp' 1.0000\n"
             "line 5 1\n"
             "package 'runtime' 0.0000\n"
             "class 'firmware.S' 'runtime/firmware.S' 0.0000\n"
             "line 3 0\n"},
        // One file: its folder is the source; a file without a folder lies in the current one.
        Case{"one_file", {{"/home/me/stopwatch/stopwatch.cpp", {{10, 4}}}}, 1, 1,
             "coverage 1 1 1.0000 /home/me/stopwatch\ncounted 1 1\npackage '' 1.0000\n"
             "class 'stopwatch.cpp' 'stopwatch.cpp' 1.0000\nline 10 4\n"},
        Case{"no_folder", {{"x.cpp", {{1, 0}}}}, 1, 0,
             "coverage 1 0 0.0000 .\ncounted 1 0\npackage '' 0.0000\nclass 'x.cpp' 'x.cpp' 0.0000\nline 1 0\n"},
        Case{"nothing_ran", {}, 0, 0, "coverage 0 0 0.0000 .\ncounted 0 0\n"},
        Case{"root", {{"/a.cpp", {{1, 1}}}, {"/b/c.cpp", {{1, 1}}}}, 2, 2,
             "coverage 2 2 1.0000 /\ncounted 2 2\npackage '' 1.0000\nclass 'a.cpp' 'a.cpp' 1.0000\nline 1 1\n"
             "package 'b' 1.0000\nclass 'c.cpp' 'b/c.cpp' 1.0000\nline 1 1\n"},
        // Names from a hostile image's DWARF: markup, quotes, control bytes, broken UTF-8.
        Case{"hostile_path",
             {{"/s/a&b<c>\"d'e\x01\t\xff\xc3(\xe2\x82\xac.cpp", {{1, 1}}}, {"/s/\xd0\x96/</x.cpp", {{2, 0}}}},
             2, 1,
             "coverage 2 1 0.5000 /s\ncounted 2 1\n"
             "package '' 1.0000\n"
             "class 'a&b<c>\"d\\'e?\\t?\?(€.cpp' 'a&b<c>\"d\\'e?\\t?\?(€.cpp' 1.0000\nline 1 1\n"
             "package 'Ж.<' 0.0000\nclass 'x.cpp' 'Ж/</x.cpp' 0.0000\nline 2 0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lcov tracefile of the same counts: a path from a hostile image cannot add records of its
// own by carrying line ends.
TEST(LcovTracefile, APathStaysOnItsLine) {
  const Coverage::LineCounts files{{"/s/a.cpp\nDA:9,999\rend_of_record", {{1, 0}}}, {"/s/b.cpp", {{2, 3}}}};
  std::ostringstream out;
  const Coverage::Totals t = Coverage::write_lcov(out, files);
  EXPECT_EQ(t.lines, 2u);
  EXPECT_EQ(t.hit, 1u);
  EXPECT_EQ(out.str(),
            "TN:\nSF:/s/a.cpp DA:9,999 end_of_record\nDA:1,0\nLF:1\nLH:0\nend_of_record\n"
            "TN:\nSF:/s/b.cpp\nDA:2,3\nLF:1\nLH:1\nend_of_record\n");
}

}  // namespace
