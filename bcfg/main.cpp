// bcfg: reads and edits applets' settings files and the settings blocks of applet images.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return bcfg::run(args, std::cout, std::cerr, std::cin);
}
