// phonesim: runs an applet image in the simulated phone. See `phonesim --help`.
#include <iostream>

#include "runner.h"

int main(int argc, char** argv) {
  using namespace phonesim;
  std::vector<std::string> args(argv + 1, argv + argc);
  Result<cli::Invocation> inv = cli::parse_command_line(args, cli::read_script_file);
  if (!inv) {
    std::cerr << "phonesim: " << inv.error() << "\n";
    if (args.empty()) std::cerr << "\n" << cli::usage_text();
    return cli::kBadInput;
  }
  return cli::run(*inv, std::cout, std::cerr);
}
