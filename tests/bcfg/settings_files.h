// Settings files for the bcfg tests: the alarm's default 600 bytes, small chains built item by
// item, and bcfg's command line run in-process or as the real program.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "settings_bytes.h"

namespace bcfg_test {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Header offsets of the alarm's six items.
constexpr size_t kUse = 0, kMelody = 176, kShortcut = 348, kVibra = 456, kVolume = 504, kProfile = 552;

using settings_bytes::put_u32;
inline uint32_t get_u32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

using settings_bytes::append_item;

inline Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void write_file(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                             std::streamsize(b.size()));
}
inline void write_text(const fs::path& p, const std::string& s) { write_file(p, Bytes(s.begin(), s.end())); }

struct Outcome {
  int status;
  std::string out, err;
};

// The command line's code, in this process.
inline Outcome bcfg(const std::vector<std::string>& args, const std::string& input = "") {
  std::ostringstream out, err;
  std::istringstream in(input);
  const int status = bcfg::run(args, out, err, in);
  return {status, out.str(), err.str()};
}

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A real program run through the shell: its exit status and its standard output, with
// standard error after it.
inline Outcome program(const std::string& path, const std::vector<std::string>& args) {
  std::string cmd = quoted(path);
  for (const std::string& a : args) cmd += " " + quoted(a);
  cmd += " 2>&1";
  Outcome r{-1, {}, {}};
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

}  // namespace bcfg_test
