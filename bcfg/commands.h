// The bcfg command line: show, get, set, export, import and extract over settings files and
// the settings blocks of applet images.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bcfg {

// Exit statuses.
constexpr int kDone = 0;
constexpr int kRefused = 1;  // a value or a file refused; nothing written
constexpr int kUsage = 2;

// Runs one command; `args` excludes the program name. `in` serves `import FILE -`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

// The table of `bcfg show`, for a chain over `bytes`.
struct Chain;
void print_table(const Chain& chain, const std::vector<unsigned char>& bytes, std::ostream& out);

}  // namespace bcfg
