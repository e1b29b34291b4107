// The instruction profile on the real profprobe applet, whose routines cost known numbers of
// instructions (straight6: 6, spin(n): 3n + 2): exact exclusive costs by calling context,
// call counts and services in the callgrind file, a longjmp-like jump and a fault that leave
// the shadow stack sound, the inclusive cost of main and the handlers against the CPU's own
// count (read back by callgrind_annotate when it is installed), an image without symbols, and
// output files that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace profile_test {

const std::string kApplets = KIT_APPLET_DIR;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

// "stack count" lines of a folded file.
std::map<std::string, uint64_t> folded(const std::string& text) {
  std::map<std::string, uint64_t> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) {
      ADD_FAILURE() << "not a folded line: " << line;
      continue;
    }
    out[line.substr(0, space)] += std::stoull(line.substr(space + 1));
  }
  return out;
}

// What a callgrind file says, read as its format has it: the exclusive cost of each function
// and, per caller and callee, the calls and their inclusive cost.
struct Callgrind {
  std::map<std::string, uint64_t> exclusive;
  struct Edge {
    uint64_t calls = 0, inclusive = 0;
  };
  std::map<std::pair<std::string, std::string>, Edge> edges;
  uint64_t totals = 0;
};

Callgrind read_callgrind(const std::string& text) {
  Callgrind c;
  std::map<std::string, std::string> names;  // "(3)" -> name
  auto name = [&](const std::string& value) {
    const size_t close = value.find(')');
    if (value.empty() || value[0] != '(' || close == std::string::npos) return value;
    const std::string id = value.substr(0, close + 1);
    if (close + 1 < value.size()) names[id] = value.substr(close + 2);
    return names[id];
  };
  std::string fn, cfn;
  uint64_t pending_calls = 0;
  bool call_next = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("fn=", 0) == 0) {
      fn = name(line.substr(3));
    } else if (line.rfind("cfn=", 0) == 0) {
      cfn = name(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0) {
      pending_calls = std::stoull(line.substr(6));
      call_next = true;
    } else if (line.rfind("totals: ", 0) == 0) {
      c.totals = std::stoull(line.substr(8));
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
      const uint64_t cost = std::stoull(line.substr(line.find(' ') + 1));
      if (call_next) {
        Callgrind::Edge& e = c.edges[{fn, cfn}];
        e.calls += pending_calls;
        e.inclusive += cost;
        call_next = false;
      } else {
        c.exclusive[fn] += cost;
      }
    }
  }
  return c;
}

class Profile : public CliRunTest {
 protected:
  // Runs profprobe (or the image given) with both files and the steps; returns the status.
  int profile(const std::vector<std::string>& steps, const std::string& image = kApplets + "/profprobe.elf") {
    std::vector<std::string> args = {image, "--profile", (dir / "run.callgrind").string(), "--profile-folded",
                                     (dir / "run.folded").string()};
    args.insert(args.end(), steps.begin(), steps.end());
    return run(args);
  }
  // The CPU's count and the inclusive cost of the calls from the firmware, from the table.
  std::pair<uint64_t, uint64_t> counts() const {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(profile: (\d+) guest instructions run, (\d+) in)"))) {
      ADD_FAILURE() << "no profile line in\n" << out;
      return {0, 1};
    }
    return {std::stoull(m[1]), std::stoull(m[2])};
  }
  std::string callgrind() const { return slurp(dir / "run.callgrind"); }
  std::map<std::string, uint64_t> stacks() const { return folded(slurp(dir / "run.folded")); }
};

const std::vector<std::string> kLife = {"msg", "1", "1200", "5",   "msg", "1",   "1200", "0",
                                        "advance", "20", "msg", "1", "1200", "101"};

TEST_F(Profile, FoldedStacksHoldTheKnownCostsOfEachContext) {
  ASSERT_EQ(profile(kLife), 0) << err;
  const std::map<std::string, uint64_t> s = stacks();
  const struct {
    std::string stack;
    uint64_t instructions;
  } known[] = {
      {"maincsm_onmessage;straight6", 5 * 6},  // a straight-line function, called five times
      {"maincsm_onmessage;spin", 3 * 5 + 2},   // a loop of three instructions, five rounds
      {"(anonymous namespace)::tick(FwTimer*);straight6", 6},  // under a timer callback
      // jump_deep drops its frame and jump_inner's and jumps back into jump_outer, whose call
      // afterwards is its own
      {"maincsm_onmessage;jump_outer;straight6", 6},
  };
  for (const auto& k : known) {
    auto it = s.find(k.stack);
    ASSERT_NE(it, s.end()) << k.stack << " missing from\n" << slurp(dir / "run.folded");
    EXPECT_EQ(it->second, k.instructions) << k.stack;
  }
  for (const auto& [stack, count] : s) {
    EXPECT_EQ(stack.find("jump_deep;"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("jump_inner;straight6"), std::string::npos) << stack;
    EXPECT_GT(count, 0u) << stack;
  }
  // A handler the firmware calls from inside a service stands under the service.
  EXPECT_TRUE(s.count("main;fw_create_process [service];maincsm_oncreate")) << slurp(dir / "run.folded");
  const auto [counted, from_firmware] = counts();
  uint64_t sum = 0;
  for (const auto& [stack, count] : s) sum += count;
  EXPECT_EQ(sum, counted);
  EXPECT_EQ(from_firmware, counted);
}

TEST_F(Profile, CallgrindFileCountsCallsAndServicesAsEntries) {
  ASSERT_EQ(profile(kLife), 0) << err;
  const Callgrind c = read_callgrind(callgrind());
  const struct {
    std::string caller, callee;
    uint64_t calls, inclusive;  // inclusive: 0 when not checked
  } edges[] = {
      {"maincsm_onmessage", "straight6", 5, 30},
      {"maincsm_onmessage", "spin", 1, 17},
      {"maincsm_onmessage", "fw_free_ram [service]", 1, 0},  // once, with no instructions of its own
      {"maincsm_onmessage", "fw_start_timer [service]", 1, 0},
      {"jump_outer", "straight6", 1, 6},
      {"jump_outer", "jump_inner", 1, 6},
      {"(anonymous namespace)::tick(FwTimer*)", "straight6", 1, 6},
      {"main", "fw_create_process [service]", 1, 0},
      {"fw_create_process [service]", "maincsm_oncreate", 1, 0},
  };
  for (const auto& e : edges) {
    auto it = c.edges.find({e.caller, e.callee});
    ASSERT_NE(it, c.edges.end()) << e.caller << " -> " << e.callee << "\n" << callgrind();
    EXPECT_EQ(it->second.calls, e.calls) << e.caller << " -> " << e.callee;
    if (e.inclusive) {
      EXPECT_EQ(it->second.inclusive, e.inclusive) << e.caller << " -> " << e.callee;
    }
  }
  EXPECT_EQ(c.exclusive.at("straight6"), 7u * 6);
  EXPECT_EQ(c.exclusive.count("fw_free_ram [service]"), 0u) << "a service is charged no instructions";
  uint64_t sum = 0;
  for (const auto& [fn, cost] : c.exclusive) sum += cost;
  EXPECT_EQ(sum, counts().first);
  EXPECT_EQ(c.totals, counts().first);
  // With a line table the costs stand at source lines of the applet's file.
  EXPECT_NE(callgrind().find("profprobe/profprobe.cpp"), std::string::npos);
}

// callgrind_annotate lists each function's inclusive cost per source file it has lines in: the
// calls from the firmware (main, the message handler, the timer callback) add up to the run.
TEST_F(Profile, CallgrindAnnotateReadsMainAndTheHandlersAsTheWholeRun) {
  if (std::system("command -v callgrind_annotate > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "callgrind_annotate is not installed (Debian: valgrind; scripts/setup.sh installs it)";
  ASSERT_EQ(profile(kLife), 0) << err;
  const std::string annotated = (dir / "annotated.txt").string();
  ASSERT_EQ(std::system(("callgrind_annotate --inclusive=yes --threshold=100 " + (dir / "run.callgrind").string() +
                         " > " + annotated + " 2>&1")
                            .c_str()),
            0)
      << slurp(annotated);
  const std::string text = slurp(annotated);
  std::istringstream in(text);
  const std::regex row(R"(^\s*([\d,]+) \([ \d.]+%\)\s+(\S+):(.*?)( \[\S+\])?$)");
  const std::vector<std::string> handlers = {"main", "maincsm_onmessage", "(anonymous namespace)::tick(FwTimer*)"};
  uint64_t sum = 0;
  size_t seen = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    if (std::find(handlers.begin(), handlers.end(), m[3].str()) == handlers.end()) continue;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    sum += std::stoull(digits);
    ++seen;
  }
  EXPECT_GE(seen, handlers.size()) << text;
  EXPECT_EQ(sum, counts().first) << text;
}

// The table at the run's end: the costliest functions by their own instructions, and the
// averages per kind of call from the firmware.
TEST_F(Profile, TheRunEndsWithTheCostTable) {
  ASSERT_EQ(profile(kLife), 0) << err;
  const std::map<std::string, uint64_t> s = stacks();
  uint64_t onmessage = 0;  // the three messages' instructions, their calls included
  for (const auto& [stack, count] : s)
    if (stack.rfind("maincsm_onmessage", 0) == 0) onmessage += count;
  const struct {
    std::string line;
  } expected[] = {
      {"  per message handled: " + std::to_string((onmessage + 1) / 3) + " instructions (3 calls)\n"},
      {"  per timer callback: 12 instructions (1 call)\n"},  // tick and its straight6
      {"  per redraw: none in this run\n"},
  };
  for (const auto& e : expected) EXPECT_NE(out.find(e.line), std::string::npos) << e.line << "\n" << out;
  // straight6: 7 calls of 6 instructions, nothing called from it.
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\n +42 +42 +7  straight6\n)"))) << out;
  const size_t table = out.find("profile: ");
  ASSERT_NE(table, std::string::npos);
  const std::string rows = out.substr(out.find('\n', out.find("function", table)) + 1);
  EXPECT_EQ(std::count(rows.begin(), rows.begin() + rows.find("  per "), '\n'), 10) << out;

  // A page's redraws, the one as it opens and those the steps ask for, are redraws.
  ASSERT_EQ(run({kApplets + "/pageprobe.elf", "--profile-folded", (dir / "page.folded").string(), "redraw", "redraw"}), 0)
      << err;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(per redraw: [1-9]\d* instructions \(3 calls\))"))) << out;
}

TEST_F(Profile, AFaultDeepInACallLeavesAnExactProfile) {
  EXPECT_NE(profile({"msg", "1", "1200", "3", "msg", "1", "1200", "102"}), 0);
  const std::map<std::string, uint64_t> s = stacks();
  EXPECT_TRUE(s.count("maincsm_onmessage;(anonymous namespace)::fault_outer();(anonymous namespace)::fault_inner()"))
      << slurp(dir / "run.folded");
  const auto [counted, from_firmware] = counts();
  EXPECT_EQ(from_firmware, counted);
  EXPECT_EQ(read_callgrind(callgrind()).totals, counted);
}

// A guest that calls itself until its stack runs out: the stacks stay bounded, the sums exact.
TEST_F(Profile, RunawayRecursionKeepsTheProfileBounded) {
  EXPECT_NE(profile({"msg", "1", "1200", "103"}), 0);
  size_t deepest = 0;
  for (const auto& [stack, count] : stacks())
    deepest = std::max<size_t>(deepest, std::count(stack.begin(), stack.end(), ';') + 1);
  EXPECT_GT(deepest, 100u);
  EXPECT_LE(deepest, 1024u);
  const auto [counted, from_firmware] = counts();
  EXPECT_EQ(from_firmware, counted);
  EXPECT_EQ(read_callgrind(callgrind()).totals, counted);
}

TEST_F(Profile, AnImageWithoutSymbolsNamesFunctionsByTheirOffsets) {
  ASSERT_EQ(profile(kLife, kApplets + "/profprobe_new.elf"), 0) << err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(block 0x([0-9A-F]+),.* main at 0x([0-9A-F]+))"))) << out;
  char main_name[64];
  std::snprintf(main_name, sizeof main_name, "profprobe_new.elf+0x%lX",
                std::stoul(m[2], nullptr, 16) - std::stoul(m[1], nullptr, 16));
  const std::map<std::string, uint64_t> s = stacks();
  bool main_seen = false;
  for (const auto& [stack, count] : s) {
    main_seen |= stack.rfind(main_name, 0) == 0;
    std::istringstream frames(stack);
    for (std::string f; std::getline(frames, f, ';');)
      EXPECT_TRUE(f.rfind("profprobe_new.elf+0x", 0) == 0 || f.ends_with(" [service]")) << f;
  }
  EXPECT_TRUE(main_seen) << main_name << "\n" << slurp(dir / "run.folded");
  const auto [counted, from_firmware] = counts();
  EXPECT_EQ(from_firmware, counted);
  EXPECT_EQ(read_callgrind(callgrind()).totals, counted);
}

// The reduced image given its full image's symbols is profiled as the full image is.
TEST_F(Profile, AReducedImageWithItsSymbolsIsProfiledAsTheFullImage) {
  ASSERT_EQ(profile(kLife), 0) << err;
  const std::map<std::string, uint64_t> full = stacks();
  std::filesystem::remove(dir / "run.folded");
  ASSERT_EQ(profile({"--symbols", kApplets + "/profprobe.elf", "msg", "1", "1200", "5", "msg", "1", "1200", "0",
                     "advance", "20", "msg", "1", "1200", "101"},
                    kApplets + "/profprobe_new.elf"),
            0)
      << err;
  EXPECT_EQ(stacks(), full);
}

TEST_F(Profile, AFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const std::string nowhere = (dir / "no" / "such" / "folder.out").string();
  const std::string fine = (dir / "fine.out").string();
  for (const auto& [option, other] : {std::pair{"--profile", "--profile-folded"}, {"--profile-folded", "--profile"}}) {
    EXPECT_EQ(run({kApplets + "/profprobe.elf", other, fine, option, nowhere}), 2) << option;
    EXPECT_NE(err.find(std::string(option) + ": cannot write " + nowhere), std::string::npos) << err;
    EXPECT_EQ(out.find("loaded"), std::string::npos) << out;
  }
}

}  // namespace profile_test
