// phonesim: runs an applet image in the simulated phone. See `phonesim --help`.
// Built twice: as phonesim, without the window, and as phonesim-window, with it
// (PHONESIM_WINDOW_PROGRAM); phonesim hands a run with --window to phonesim-window.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "runner.h"
#include "window_program.h"

int main(int argc, char** argv) {
  using namespace phonesim;
  std::vector<std::string> args(argv + 1, argv + argc);
#ifndef PHONESIM_WINDOW_PROGRAM
  if (std::find(args.begin(), args.end(), "--window") != args.end()) return cli::become_window_program(argv, std::cerr);
#endif
  auto read_file = [](const std::string& path) -> Result<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{"cannot open the script " + path};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  Result<cli::Invocation> inv = cli::parse_command_line(args, read_file);
  if (!inv) {
    std::cerr << "phonesim: " << inv.error() << "\n";
    if (args.empty()) std::cerr << "\n" << cli::usage_text();
    return cli::kBadInput;
  }
  return cli::run(*inv, std::cout, std::cerr);
}
