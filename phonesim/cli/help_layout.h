// How --help and the README lay out the rows of the step and option tables: a row's usage with
// its help text wrapped beside or under it, and a row as a Markdown table line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace phonesim::cli {

// Words of `text` in lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& text, size_t width);

// One entry of --help: `usage`, `indent` characters in, then `help` wrapped from a fixed column,
// beside the usage when it fits there, under it otherwise.
std::string help_entry(const std::string& usage, const std::string& help, size_t indent);

// The column the help texts start at; lines under an entry are indented to it.
constexpr size_t kHelpColumn = 24;

// "| `usage` | help |" with each '|' escaped, since it would end the cell.
std::string table_line(const std::string& usage, const std::string& help);

}  // namespace phonesim::cli
