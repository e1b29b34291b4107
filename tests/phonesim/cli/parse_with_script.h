// The command line as main() reads it, every --script file reading as the given text.
#pragma once

#include <string>
#include <vector>

#include "steps.h"

namespace cli_test {

inline phonesim::Result<phonesim::cli::Invocation> parse(std::vector<std::string> args, std::string script = "") {
  return phonesim::cli::parse_command_line(
      args, [&](const std::string&) -> phonesim::Result<std::string> { return script; });
}

}  // namespace cli_test
