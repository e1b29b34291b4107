// The command line as main() reads it, every --script file reading as the given text but
// missing.txt, which cannot be opened (with no text given, no script can be read), and what a
// parsed step's arguments were read as.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "steps.h"

namespace cli_test {

inline phonesim::Result<phonesim::cli::Invocation> parse(std::vector<std::string> args,
                                                         std::optional<std::string> script = std::nullopt) {
  return phonesim::cli::parse_command_line(args, [&](const std::string& path) -> phonesim::Result<std::string> {
    if (!script) return phonesim::Error{"no scripts here"};
    if (path == "missing.txt") return phonesim::Error{"cannot open the script " + path};
    return *script;
  });
}

// The number or text an argument of the step was read as; a failed expectation (and 0, or an
// empty text) when it was left out.
inline uint64_t number(const phonesim::cli::Step& s, std::string_view arg) {
  const phonesim::cli::ArgValue* v = s.value(arg);
  EXPECT_TRUE(v) << arg << " was not read";
  return v ? v->number : 0;
}
inline std::string text(const phonesim::cli::Step& s, std::string_view arg) {
  const phonesim::cli::ArgValue* v = s.value(arg);
  EXPECT_TRUE(v) << arg << " was not read";
  return v ? v->text : "";
}
// The number of an optional argument; none when it was left out.
inline std::optional<uint64_t> maybe_number(const phonesim::cli::Step& s, std::string_view arg) {
  const phonesim::cli::ArgValue* v = s.value(arg);
  return v ? std::optional<uint64_t>(v->number) : std::nullopt;
}

}  // namespace cli_test
