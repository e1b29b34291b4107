// Fault reports at source level on the real faultprobe applet: each fault names its function,
// file and line, the author's call of a service, and the backtrace, from the full image and from
// the reduced image given the full one with --symbols. The lines are found by the markers in
// faultprobe.cpp, so that editing the applet moves the expectations with it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "cobertura_check.h"

namespace source_report_test {

const std::string kApplets = KIT_APPLET_DIR;

// "faultprobe.cpp:N" for the line holding `marker`.
std::string line_of(const std::string& marker) {
  std::ifstream in(std::string(KIT_APPLET_SOURCES) + "/faultprobe/faultprobe.cpp");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line.find("// " + marker) != std::string::npos) return "faultprobe.cpp:" + std::to_string(n);
  ADD_FAILURE() << "no marker " << marker;
  return "?";
}

struct Fault {
  const char* name;
  const char* param;
  std::vector<std::string> at;     // what the "at" line holds, in order
  std::string called_from;         // "": none
  std::vector<std::string> frames;  // the backtrace's functions and lines, from #0
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

std::vector<Fault> faults() {
  return {
      {"own_code", "1", {"maincsm_onmessage (" + line_of("FAULT own") + ")"}, "",
       {"maincsm_onmessage (" + line_of("FAULT own") + ")"}},
      {"inside_a_service", "2", {"fw_wsprintf"},
       "called from (anonymous namespace)::null_text() (" + line_of("FAULT service") + ")",
       {"fw_wsprintf", "null_text() (" + line_of("FAULT service") + ")",
        "maincsm_onmessage (" + line_of("CALL null_text") + ")"}},
      {"three_calls_deep", "3", {"innermost(int)", "(" + line_of("FAULT deep") + ")"}, "",
       {"innermost(int)", "middle(int)", "(" + line_of("CALL middle") + ")", "outer(int)",
        "(" + line_of("CALL outer") + ")", "maincsm_onmessage (" + line_of("CALL onmessage") + ")"}},
  };
}

class SourceReport : public CliRunTest, public ::testing::WithParamInterface<std::tuple<Fault, bool>> {};

TEST_P(SourceReport, NamesFunctionFileAndLine) {
  const auto& [f, reduced] = GetParam();
  std::vector<std::string> args;
  if (reduced)
    args = {kApplets + "/faultprobe_new.elf", "--symbols", kApplets + "/faultprobe.elf"};
  else
    args = {kApplets + "/faultprobe.elf"};
  for (const char* a : {"msg", "1", "1100", f.param}) args.push_back(a);
  EXPECT_EQ(run(args), 1) << err;
  // The lines under the pc line, in order.
  const size_t pc = err.find("\n  pc:");
  ASSERT_NE(pc, std::string::npos) << err;
  const std::string report = err.substr(pc);
  const size_t at = report.find("\n  at ");
  ASSERT_NE(at, std::string::npos) << report;
  const std::string at_line = report.substr(at + 3, report.find('\n', at + 1) - at - 3);
  size_t in_line = 0;
  for (const std::string& part : f.at) {
    in_line = at_line.find(part, in_line);
    EXPECT_NE(in_line, std::string::npos) << part << " in " << at_line;
  }
  if (!f.called_from.empty()) EXPECT_NE(report.find("\n  " + f.called_from), std::string::npos) << report;
  else EXPECT_EQ(report.find("called from"), std::string::npos) << report;
  size_t from = report.find("\n  backtrace:");
  ASSERT_NE(from, std::string::npos) << report;
  for (const std::string& frame : f.frames) {
    const size_t next = report.find(frame, from);
    EXPECT_NE(next, std::string::npos) << "frame " << frame << " in order:\n" << report;
    if (next != std::string::npos) from = next;
  }
  // The last service call, the one that faulted or the name written in main, has its site.
  EXPECT_NE(report.find("  [at "), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Faults, SourceReport, ::testing::Combine(::testing::ValuesIn(faults()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_reduced" : "_full");
                         });

class SourceLevel : public CliRunTest {};

TEST_F(SourceLevel, WithoutSymbolsTheReportStaysAsItWas) {
  EXPECT_EQ(run({kApplets + "/faultprobe_new.elf", "msg", "1", "1100", "3"}), 1);
  EXPECT_NE(err.find("pc:   0x"), std::string::npos) << err;
  for (const char* absent : {"\n  at ", "backtrace", "called from", "[at "})
    EXPECT_EQ(err.find(absent), std::string::npos) << absent << " in\n" << err;
}

TEST_F(SourceLevel, AnotherImagesSymbolsAreRefused) {
  EXPECT_EQ(run({kApplets + "/faultprobe_new.elf", "--symbols", kApplets + "/nimbrel_clock.elf"}), 2);
  EXPECT_NE(err.find("--symbols: " + kApplets + "/nimbrel_clock.elf is not the full image of faultprobe_new.elf"),
            std::string::npos)
      << err;
  EXPECT_EQ(out.find("loaded"), std::string::npos) << "the run starts after the check:\n" << out;
}

// The bytes of one section of a 32-bit ELF file, found by name.
std::pair<size_t, size_t> section(const std::vector<char>& elf, const std::string& wanted) {
  auto u32 = [&](size_t at) { uint32_t v; std::memcpy(&v, &elf[at], 4); return size_t(v); };
  auto u16 = [&](size_t at) { uint16_t v; std::memcpy(&v, &elf[at], 2); return size_t(v); };
  const size_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
  const size_t names = u32(shoff + shstrndx * shentsize + 16);
  for (size_t i = 0; i < shnum; ++i) {
    const size_t h = shoff + i * shentsize;
    if (std::strcmp(&elf[names + u32(h)], wanted.c_str()) == 0) return {u32(h + 16), u32(h + 20)};
  }
  return {0, 0};
}

TEST_F(SourceLevel, DamagedDwarfWarnsOnceAndRunsWithoutLines) {
  std::ifstream in(kApplets + "/faultprobe.elf", std::ios::binary);
  std::vector<char> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {".debug_info", ".debug_line"}) {
    const auto [offset, size] = section(elf, name);
    ASSERT_GT(size, 16u) << name;
    std::fill(elf.begin() + long(offset) + 4, elf.begin() + long(offset + size), '\xFF');
  }
  const std::string damaged = (dir / "faultprobe.elf").string();
  std::ofstream(damaged, std::ios::binary).write(elf.data(), long(elf.size()));
  EXPECT_EQ(run({damaged, "msg", "1", "1100", "3"}), 1);
  size_t warnings = 0;
  for (size_t at = err.find("warning"); at != std::string::npos; at = err.find("warning", at + 1)) ++warnings;
  EXPECT_EQ(warnings, 1u) << err;
  EXPECT_NE(err.find("DWARF"), std::string::npos) << err;
  EXPECT_EQ(err.find("faultprobe.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("run stopped: memory fault"), std::string::npos) << err;
}

}  // namespace source_report_test

namespace source_report_test {

// A file left open names the line that opened it: in `expect clean`'s leftovers, and in the
// warning --strict fails on when the image unloads with it.
class AllocationSite : public CliRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AllocationSite, ALeftOpenFileNamesTheLineThatOpenedIt) {
  const bool reduced = GetParam();
  std::filesystem::create_directories(dir / "drive0");
  std::vector<std::string> args = {reduced ? kApplets + "/faultprobe_new.elf" : kApplets + "/faultprobe.elf"};
  if (reduced) args.insert(args.end(), {"--symbols", kApplets + "/faultprobe.elf"});
  args.insert(args.end(), {"--drive", "0=" + (dir / "drive0").string(), "msg", "1", "1100", "4", "expect", "clean"});
  EXPECT_EQ(run(args), 3) << out << err;
  const std::string site = "allocated at " + line_of("OPEN left") + " in (anonymous namespace)::leave_file_open()";
  EXPECT_NE((out + err).find("handle 1 0:\\left_open.txt (faultprobe"), std::string::npos) << out << err;
  EXPECT_NE((out + err).find(site), std::string::npos) << out << err;

  // The image unloads with the file open: the warning that fails --strict names the line too.
  args.resize(args.size() - 2);
  args.insert(args.end(), {"--strict", "end", "1"});
  EXPECT_EQ(run(args), 3) << out << err;
  EXPECT_NE((out + err).find("left file handle 1 (0:\\left_open.txt) open, " + site), std::string::npos) << out << err;
}

INSTANTIATE_TEST_SUITE_P(Images, AllocationSite, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "reduced" : "full"); });

}  // namespace source_report_test

namespace source_report_test {

// The lcov tracefile of a run: a line that one scenario runs and the other does not is counted
// so, the totals of the run's summary are the file's, and lcov and genhtml read it. The
// Cobertura report of the same run holds the same lines and totals.
class CoverageFile : public CliRunTest {
 protected:
  // DA count of faultprobe.cpp's line `line` ("faultprobe.cpp:N"), -1 when it is not listed.
  static long count_of(const std::string& info, const std::string& line) {
    const std::string number = line.substr(line.find(':') + 1);
    const size_t file = info.find("/faultprobe.cpp\n");
    if (file == std::string::npos) return -1;
    const size_t at = info.find("\nDA:" + number + ",", file);
    if (at == std::string::npos || at > info.find("end_of_record", file)) return -1;
    return std::stol(info.substr(at + 5 + number.size()));
  }
  std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(CoverageFile, CountsTheLinesEachScenarioRan) {
  std::filesystem::create_directories(dir / "drive0");
  struct Scenario {
    const char* param;
    bool opens;  // runs the line that opens the file
  };
  for (const Scenario& s : {Scenario{"4", true}, Scenario{"5", false}}) {
    const auto info = dir / (std::string("run") + s.param + ".info");
    const auto xml = dir / (std::string("run") + s.param + ".xml");
    EXPECT_EQ(run({kApplets + "/faultprobe_new.elf", "--symbols", kApplets + "/faultprobe.elf", "--coverage",
                   info.string(), "--coverage-xml", xml.string(), "--drive", "0=" + (dir / "drive0").string(), "msg",
                   "1", "1100", s.param}),
              0)
        << err;
    const std::string text = slurp(info);
    const long opened = count_of(text, line_of("OPEN left"));
    EXPECT_EQ(opened > 0, s.opens) << s.param << ": " << opened << "\n" << text;
    EXPECT_GT(count_of(text, line_of("CALL onmessage")), 0) << text;  // tested on every message
    // The summary's totals are the file's.
    size_t lines = 0, hit = 0;
    for (size_t at = text.find("\nLF:"); at != std::string::npos; at = text.find("\nLF:", at + 1))
      lines += std::stoul(text.substr(at + 4));
    for (size_t at = text.find("\nLH:"); at != std::string::npos; at = text.find("\nLH:", at + 1))
      hit += std::stoul(text.substr(at + 4));
    EXPECT_NE(out.find("coverage: " + std::to_string(hit) + " of " + std::to_string(lines) + " lines"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("written to " + info.string() + " and " + xml.string() + "\n"), std::string::npos) << out;
    if (const std::optional<std::string> outline = cobertura_check::outline(xml.string())) {
      const std::string totals = std::to_string(lines) + " " + std::to_string(hit);
      EXPECT_EQ(outline->rfind("coverage " + totals + " ", 0), 0u) << *outline;
      EXPECT_NE(outline->find("\ncounted " + totals + "\n"), std::string::npos) << *outline;
      // faultprobe.cpp's lines, with the hits of the lcov file.
      const size_t cls = outline->find("\nclass 'faultprobe.cpp' ");
      ASSERT_NE(cls, std::string::npos) << *outline;
      for (const char* marker : {"OPEN left", "CALL onmessage"}) {
        const std::string line = line_of(marker);
        const std::string row = "\nline " + line.substr(line.find(':') + 1) + " " +
                                std::to_string(count_of(text, line)) + "\n";
        EXPECT_NE(outline->find(row, cls), std::string::npos) << marker << row << *outline;
      }
    }
    if (const std::optional<std::string> errors = cobertura_check::dtd_errors(xml.string())) {
      EXPECT_EQ(*errors, "");
    }
    if (std::system("command -v lcov > /dev/null 2>&1") == 0) {
      const std::string summary = (dir / "summary.txt").string();
      ASSERT_EQ(std::system(("lcov --summary " + info.string() + " > " + summary + " 2>&1").c_str()), 0);
      EXPECT_NE(slurp(summary).find("(" + std::to_string(hit) + " of " + std::to_string(lines) + " lines)"),
                std::string::npos)
          << slurp(summary);
    }
    if (std::system("command -v genhtml > /dev/null 2>&1") == 0) {
      const std::string log = (dir / "genhtml.txt").string();
      EXPECT_EQ(std::system(("genhtml -q -o " + (dir / "html").string() + " " + info.string() + " > " + log +
                             " 2>&1").c_str()),
                0);
      EXPECT_EQ(slurp(log), "") << "genhtml warns";
    }
  }
}

TEST_F(CoverageFile, AFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const std::string nowhere = (dir / "no" / "such" / "folder").string();
  const std::string fine = (dir / "fine").string();
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  for (const Case& c : {Case{{"--coverage", nowhere + ".info"}, "--coverage: cannot write"},
                        Case{{"--coverage-xml", nowhere + ".xml"}, "--coverage-xml: cannot write"},
                        Case{{"--coverage", fine + ".info", "--coverage-xml", nowhere + ".xml"},
                             "--coverage-xml: cannot write"}}) {
    std::vector<std::string> args{kApplets + "/faultprobe.elf"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(run(args), 2) << c.said;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(out.find("loaded"), std::string::npos) << out;
  }
}

}  // namespace source_report_test
