// bcfg against hostile files and a careless user, each case run as the real program: it must
// end with its exit status and a message, within 256 MiB (its own peak, from wait4) and without
// waiting, crashing, changing the settings file or sending control characters to the terminal.
// bench/hostile_runs.sh runs each row alone and shows its time and peak memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "chain.h"
#include "measured_run.h"
#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

constexpr uint64_t kMemoryBound = 256u << 20;

// The value of `use` nested `depth` arrays deep.
std::string nested_json(size_t depth) {
  return R"([{"name": "use", "value": )" + std::string(depth, '[') + std::string(depth, ']') + "}]";
}

// A settings file whose names and values hold terminal controls.
Bytes file_with_controls() {
  Bytes b;
  append_item(b, bcfg::kText, "title\x1b[2J", 0, 31, 32);
  const std::string text = "\x07ring\x1b]0;owned\x07";
  std::copy(text.begin(), text.end(), b.begin() + kCfgHeaderBytes);
  append_item(b, bcfg::kChoice, "mode", 0, 2, 4 + 2 * kCfgChoiceBytes);
  for (const auto& [choice, at] : {std::pair<std::string, size_t>{"loud", 2 * kCfgChoiceBytes}, {"quiet\x1b[5m", kCfgChoiceBytes}})
    std::copy(choice.begin(), choice.end(), b.end() - long(at));
  return b;
}

struct Row {
  const char* name;
  std::vector<std::string> args;  // {file} the alarm's settings file, {fifo} a FIFO, {dir} the folder
  const char* input;              // standard input: a path, or "" for /dev/null
  int status;
  std::vector<std::string> said;  // in what bcfg printed
};

const Row kRows[] = {
    {"json_nested_100000_deep", {"import", "{file}", "{dir}/deep.json"}, "", 1,
     {"the JSON nests arrays and objects deeper than 64 levels; nothing written"}},
    {"json_nested_60_deep_is_named_not_printed", {"import", "{file}", "{dir}/sixty.json"}, "", 1,
     {"JSON item 0: 'use' is a choice and cannot take an array"}},
    {"json_of_600000_items_is_read_as_it_comes", {"import", "{file}", "{dir}/many.json"}, "", 0, {}},
    {"show_of_a_fifo", {"show", "{fifo}"}, "", 1, {"fifo: not a regular file"}},
    {"import_of_a_fifo", {"import", "{file}", "{fifo}"}, "", 1, {"fifo: not a regular file"}},
    {"set_of_a_fifo", {"set", "{fifo}", "use=1"}, "", 1, {"fifo: not a regular file"}},
    {"endless_standard_input", {"import", "{file}", "-"}, "/dev/zero", 1, {"standard input: larger than 64 MiB"}},
    {"controls_in_show", {"show", "{dir}/controls.bcfg"}, "", 0,
     {"title\\x1b[2J", "\\x07ring\\x1b]0;owned\\x07", "quiet\\x1b[5m"}},
    {"controls_in_get", {"get", "{dir}/controls.bcfg", "title\x1b[2J"}, "", 0, {"\\x07ring\\x1b]0;owned\\x07\n"}},
    {"controls_in_a_set_error", {"set", "{dir}/controls.bcfg", "mode=\x1b[31m"}, "", 1,
     {"'mode': '\\x1b[31m' is none of the choices: loud|quiet\\x1b[5m"}},
    {"controls_in_an_unknown_name", {"get", "{file}", "\x1b]0;x\x07"}, "", 1, {"no item '\\x1b]0;x\\x07'"}},
    {"controls_in_json_names", {"import", "{file}", "{dir}/names.json"}, "", 1, {"no item '\\x1b[2J\\x07'"}},
    {"controls_in_a_path", {"show", "{dir}/no\x1b[31mfile"}, "", 1, {"no\\x1b[31mfile: No such file"}},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HostileBcfg : public ::testing::TestWithParam<Row> {};

TEST_P(HostileBcfg, EndsAsDocumented) {
  const Row& row = GetParam();
  TempDir dir;
  const std::string file = dir.file("alarm_melody.bcfg"), fifo = dir.file("fifo");
  write_file(file, default_settings_bytes());
  write_file(dir.path() / "controls.bcfg", file_with_controls());
  write_text(dir.path() / "deep.json", nested_json(100000));
  write_text(dir.path() / "sixty.json", nested_json(60));
  if (std::string_view(row.name).find("600000") != std::string_view::npos) {
    std::string many = "[";
    for (int i = 0; i < 600'000; ++i) many += R"({"name": "use", "value": "standard", "kind": 5},)";
    many.back() = ']';
    write_text(dir.path() / "many.json", many);
  }
  write_text(dir.path() / "names.json", "[{\"name\": \"\\u001b[2J\\u0007\", \"value\": 1}]");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto before = fs::directory_iterator(dir.path());
  std::vector<std::string> listed_before;
  for (const auto& e : before) listed_before.push_back(e.path().filename().string());

  std::vector<std::string> argv{BCFG_PATH};
  for (std::string a : row.args) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{file}", file}, {"{fifo}", fifo},
                                     {"{dir}", dir.path().string()}})
      if (size_t at = a.find(key); at != std::string::npos) a.replace(at, key.size(), value);
    argv.push_back(a);
  }
  const MeasuredRun r = run_measured(argv, row.input, {}, 20);

  EXPECT_FALSE(r.timed_out) << "still running at the deadline (a hang)";
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.status, row.status) << r.output;
  for (const std::string& s : row.said) EXPECT_NE(r.output.find(s), std::string::npos) << "no '" << s << "' in\n" << r.output;
  for (char control : {'\x1b', '\x07', '\0'})
    EXPECT_EQ(r.output.find(control), std::string::npos) << "a control character reached the terminal:\n" << r.output;
  EXPECT_LT(r.peak_rss, kMemoryBound);
  // Nothing written: the files are as they were and no other file came.
  EXPECT_EQ(read_file(file), default_settings_bytes());
  EXPECT_EQ(read_file(dir.path() / "controls.bcfg"), file_with_controls());
  std::vector<std::string> listed_after;
  for (const auto& e : fs::directory_iterator(dir.path())) listed_after.push_back(e.path().filename().string());
  std::sort(listed_before.begin(), listed_before.end());
  std::sort(listed_after.begin(), listed_after.end());
  EXPECT_EQ(listed_after, listed_before);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileBcfg, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bcfg_test
