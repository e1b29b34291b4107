// phonesim: runs an applet image in the simulated phone. See `phonesim --help`.
// Built twice: as phonesim, without the window, and as phonesim-window, with it
// (PHONESIM_WINDOW_PROGRAM); phonesim hands a run with --window to phonesim-window.
#include <algorithm>
#include <exception>
#include <iostream>

#include "runner.h"
#include "window_program.h"

namespace {

int run_program(int argc, char** argv) {
  using namespace phonesim;
  std::vector<std::string> args(argv + 1, argv + argc);
#ifndef PHONESIM_WINDOW_PROGRAM
  if (std::find(args.begin(), args.end(), "--window") != args.end()) return cli::become_window_program(argv, std::cerr);
#endif
  Result<cli::Invocation> inv = cli::parse_command_line(args, cli::read_script_file);
  if (!inv) {
    std::cerr << "phonesim: " << inv.error() << "\n";
    if (args.empty()) std::cerr << "\n" << cli::usage_text();
    return cli::kBadInput;
  }
  return cli::run(*inv, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  // Errors are returned, not thrown; what the standard library still throws (out of host
  // memory above all) ends the run with a message and a status instead of an abort.
  try {
    return run_program(argc, argv);
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "\nphonesim: the run could not go on: " << e.what() << "\n";
  } catch (...) {
    std::cout.flush();
    std::cerr << "\nphonesim: the run could not go on\n";
  }
  return phonesim::cli::kBadInput;
}
