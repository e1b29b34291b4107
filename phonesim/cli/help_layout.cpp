/*
 * Lays out help rows: wrapped packs whitespace-separated words greedily into lines, help_entry
 * places a usage at an indent and its wrapped help from kHelpColumn, and table_line makes a
 * Markdown row.
 */
#include "help_layout.h"

#include <sstream>

namespace phonesim::cli {

namespace {

constexpr size_t kHelpWidth = 90;

std::string cell(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

std::vector<std::string> wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string line;
  for (std::string w; words >> w;) {
    // A word longer than width still gets a line of its own and is never split.
    if (!line.empty() && line.size() + 1 + w.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string help_entry(const std::string& usage, const std::string& help, size_t indent) {
  const std::string head = std::string(indent, ' ') + usage;
  const std::vector<std::string> lines = wrapped(help, kHelpWidth - kHelpColumn);
  // The head needs at least one space before the column: a head of 22 characters fits beside the
  // help, but indent 2 with a 21-character usage (head 23) puts the help on the next line.
  std::string out = head.size() + 1 < kHelpColumn ? head + std::string(kHelpColumn - head.size(), ' ')
                                                  : head + "\n" + std::string(kHelpColumn, ' ');
  for (size_t l = 0; l < lines.size(); ++l) out += (l ? std::string(kHelpColumn, ' ') : "") + lines[l] + "\n";
  // Empty help still ends the entry with its newline.
  if (lines.empty()) out += "\n";
  return out;
}

std::string table_line(const std::string& usage, const std::string& help) {
  return "| `" + cell(usage) + "` | " + cell(help) + " |\n";
}

}  // namespace phonesim::cli
