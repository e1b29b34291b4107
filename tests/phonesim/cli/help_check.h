// What the tests of the step and option tables look for in docs/phonesim.md and in --help.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace help_check {

inline std::string readme() {
  std::ifstream in(KIT_PHONESIM_DOC);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page's table that starts with the header line of `table`, up to its last row.
inline std::string readme_block(const std::string& readme, const std::string& table) {
  const std::string header = table.substr(0, table.find('\n') + 1);
  const size_t at = readme.find("\n" + header);
  if (at == std::string::npos) return "";
  std::string block;
  std::istringstream lines(readme.substr(at + 1));
  for (std::string line; std::getline(lines, line) && !line.empty() && line[0] == '|';) block += line + "\n";
  return block;
}

// Whether a line of the help starts with this usage, the help text beside it or under it.
inline bool help_lists(const std::string& help, const std::string& usage) {
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, usage.size(), usage) == 0 &&
        (line.size() == at + usage.size() || line.compare(at + usage.size(), 2, "  ") == 0))
      return true;
  }
  return false;
}

}  // namespace help_check
