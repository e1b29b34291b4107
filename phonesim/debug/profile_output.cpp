#include "profile_output.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace phonesim::debug {

namespace {

using Function = Profile::Function;
using Node = Profile::Node;

// The line table of one image as source positions: per row start, the file's path and line.
class Lines {
 public:
  struct Position {
    std::string file;
    unsigned line = 0;
  };
  explicit Lines(const symbols::ImageSymbols* symbols) {
    if (!symbols) return;
    symbols->for_each_line([&](uint32_t address, uint32_t end, const std::string& path, unsigned line) {
      // Rows of no length (several views of one address) hold no code.
      if (end > address) rows_.push_back({address, end, path, line});
    });
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
  }
  // The position of the code at `offset` in the image; nothing outside the table.
  std::optional<Position> at(uint32_t offset) const {
    auto it = std::upper_bound(rows_.begin(), rows_.end(), offset, [](uint32_t a, const Row& r) { return a < r.address; });
    if (it == rows_.begin()) return std::nullopt;
    --it;
    if (offset >= it->end) return std::nullopt;
    return Position{it->path, it->line};
  }

 private:
  struct Row {
    uint32_t address, end;
    std::string path;
    unsigned line;
  };
  std::vector<Row> rows_;
};

// Names written once with their number and by the number alone after that, as the format's
// name compression has it (one space per kind of name: objects, files, functions).
class Names {
 public:
  std::string operator()(const std::string& name) {
    auto [it, added] = ids_.try_emplace(name, ids_.size() + 1);
    std::string s = "(" + std::to_string(it->second) + ")";
    return added ? s + " " + name : s;
  }

 private:
  std::map<std::string, size_t> ids_;
};

// A name on one line of the file, or of a folded stack: no line breaks in it.
std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

struct FunctionFacts {
  std::string file;  // where its entry lies, "???" without a line table
  unsigned line = 0;
};

}  // namespace

void write_callgrind(const Profile& profile, std::ostream& out, const std::string& command) {
  const std::vector<Function>& functions = profile.functions();
  const std::vector<Node>& nodes = profile.nodes();

  std::map<const symbols::ImageSymbols*, Lines> tables;
  auto lines_of = [&](const Function& f) -> const Lines& {
    auto it = tables.find(f.symbols.get());
    if (it == tables.end()) it = tables.emplace(f.symbols.get(), Lines(f.symbols.get())).first;
    return it->second;
  };
  auto position = [&](const Function& f, uint32_t address) -> std::optional<Lines::Position> {
    if (!f.symbols || address < f.base) return std::nullopt;
    return lines_of(f).at(address - f.base);
  };
  std::vector<FunctionFacts> facts(functions.size());
  for (size_t i = 0; i < functions.size(); ++i) {
    const Function& f = functions[i];
    facts[i].file = "???";  // valgrind's name for a file not known
    if (std::optional<Lines::Position> p = position(f, f.start)) facts[i].file = p->file, facts[i].line = p->line;
  }

  // Each function's own instructions by source position: its blocks, instruction by
  // instruction; what no line of its own holds (code between symbols that ran in its frames,
  // or an image without a line table) stays at its file's line 0.
  std::vector<std::map<std::pair<std::string, unsigned>, uint64_t>> own(functions.size());
  std::vector<uint64_t> exclusive(functions.size(), 0);
  for (const Node& n : nodes) exclusive[n.function] += n.exclusive;
  std::vector<uint64_t> placed(functions.size(), 0);
  for (const Profile::BlockRuns& b : profile.block_runs()) {
    const Function& f = functions[b.function];
    const uint64_t insns = Cpu::instructions_in(b.size);
    for (uint64_t k = 0; k < insns; ++k) {
      const std::optional<Lines::Position> p = position(f, uint32_t(b.address + 4 * k));
      if (!p) continue;
      own[b.function][{p->file, p->line}] += b.runs;
      placed[b.function] += b.runs;
    }
  }
  for (size_t i = 0; i < functions.size(); ++i)
    if (exclusive[i] > placed[i]) own[i][{facts[i].file, 0}] += exclusive[i] - placed[i];

  // The call graph: per caller, per call site and callee, the calls and their inclusive cost.
  struct Edge {
    uint64_t calls = 0, inclusive = 0;
  };
  std::vector<std::map<std::tuple<uint32_t, uint32_t>, Edge>> calls(functions.size());
  for (const Node& n : nodes) {
    if (n.parent == Profile::kNone) continue;
    Edge& e = calls[nodes[n.parent].function][{n.site, n.function}];
    e.calls += n.calls;
    e.inclusive += n.inclusive;
  }

  out << "# callgrind format\nversion: 1\ncreator: phonesim\npid: 1\ncmd: " << one_line(command)
      << "\npart: 1\npositions: line\nevents: Ir\nsummary: " << profile.total() << "\n\n";
  Names objects, files, names;
  for (size_t i = 0; i < functions.size(); ++i) {
    if (own[i].empty() && calls[i].empty()) continue;
    const Function& f = functions[i];
    out << "ob=" << objects(one_line(f.object)) << "\nfl=" << files(one_line(facts[i].file))
        << "\nfn=" << names(one_line(f.name)) << "\n";
    std::string current = facts[i].file;
    auto at_file = [&](const std::string& file) {
      if (file == current) return;
      out << "fi=" << files(one_line(file)) << "\n";
      current = file;
    };
    for (const auto& [where, cost] : own[i]) {
      at_file(where.first);
      out << where.second << " " << cost << "\n";
    }
    for (const auto& [key, e] : calls[i]) {
      const auto [site, callee] = key;
      const std::optional<Lines::Position> p = site ? position(f, site) : std::nullopt;
      at_file(p ? p->file : facts[i].file);
      const Function& g = functions[callee];
      out << "cob=" << objects(one_line(g.object)) << "\ncfi=" << files(one_line(facts[callee].file))
          << "\ncfn=" << names(one_line(g.name)) << "\ncalls=" << e.calls << " " << facts[callee].line << "\n"
          << (p ? p->line : 0) << " " << e.inclusive << "\n";
    }
    out << "\n";
  }
  out << "totals: " << profile.total() << "\n";
}

void write_folded(const Profile& profile, std::ostream& out) {
  const std::vector<Function>& functions = profile.functions();
  const std::vector<Node>& nodes = profile.nodes();
  // The folded format parts frames at ';' and the count at the last space.
  auto frame = [&](uint32_t f) {
    std::string s = one_line(functions[f].name);
    std::replace(s.begin(), s.end(), ';', ',');
    return s;
  };
  std::vector<std::string> stacks(nodes.size());
  std::map<std::string, uint64_t> folded;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    stacks[i] = n.parent == Profile::kNone ? frame(n.function) : stacks[n.parent] + ";" + frame(n.function);
    if (n.exclusive) folded[stacks[i]] += n.exclusive;
  }
  for (const auto& [stack, count] : folded) out << stack << " " << count << "\n";
}

std::string cost_table(const Profile& profile) {
  const uint64_t counted = profile.counted();
  const std::vector<Function>& functions = profile.functions();
  const std::vector<Node>& nodes = profile.nodes();
  struct Sum {
    uint64_t inclusive = 0, exclusive = 0, calls = 0;
  };
  std::vector<Sum> sums(functions.size());
  // A function's inclusive cost counts each of its outermost contexts once: what a recursive
  // call runs is in the cost of the call that holds it already.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    Sum& s = sums[n.function];
    s.exclusive += n.exclusive;
    s.calls += n.calls;
    bool nested = false;
    for (uint32_t up = n.parent; up != Profile::kNone && !nested; up = nodes[up].parent)
      nested = nodes[up].function == n.function;
    if (!nested) s.inclusive += n.inclusive;
  }
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < functions.size(); ++i)
    if (sums[i].exclusive || sums[i].inclusive) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::tie(sums[b].exclusive, sums[b].inclusive, functions[a].name) <
           std::tie(sums[a].exclusive, sums[a].inclusive, functions[b].name);
  });
  if (order.size() > 10) order.resize(10);

  uint64_t from_firmware = 0, roots = 0;
  for (const Node& n : nodes)
    if (n.parent == Profile::kNone) from_firmware += n.inclusive, roots += n.calls;
  std::string s = "profile: " + std::to_string(counted) + " guest instructions run, " + std::to_string(from_firmware) +
                  " in " + std::to_string(roots) + " calls from the firmware (main and handlers)\n";
  char line[200];
  std::snprintf(line, sizeof line, "  %12s %12s %9s  %s\n", "exclusive", "inclusive", "calls", "function");
  s += line;
  for (uint32_t i : order) {
    std::snprintf(line, sizeof line, "  %12llu %12llu %9llu  ", (unsigned long long)sums[i].exclusive,
                  (unsigned long long)sums[i].inclusive, (unsigned long long)sums[i].calls);
    s += line + one_line(functions[i].name) + "\n";
  }
  const std::pair<GuestCallKind, const char*> kinds[] = {{GuestCallKind::Message, "message handled"},
                                                          {GuestCallKind::Redraw, "redraw"},
                                                          {GuestCallKind::Timer, "timer callback"}};
  for (const auto& [kind, what] : kinds) {
    const Profile::KindTotals& k = profile.kind(kind);
    if (k.calls == 0) {
      s += std::string("  per ") + what + ": none in this run\n";
      continue;
    }
    std::snprintf(line, sizeof line, "  per %s: %llu instructions (%llu %s)\n", what,
                  (unsigned long long)((k.instructions + k.calls / 2) / k.calls), (unsigned long long)k.calls,
                  k.calls == 1 ? "call" : "calls");
    s += line;
  }
  return s;
}

}  // namespace phonesim::debug
