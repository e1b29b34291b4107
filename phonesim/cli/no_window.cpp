// What the headless phonesim links in the window's place. A run that asks for the window never
// gets here: main() hands it to the window program first (window_program.h).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "window.h"
#include "window_program.h"
#include "window_script.h"

namespace phonesim::window {

// A window script is read only for a run with --window, which the window program carries out.
bool is_keypad_button(uint32_t) { return false; }
int scancode_of(const std::string&) { return kNoScancode; }

Status run_window(Simulator&, const WindowOptions&, const WindowHooks&) {
  return Error{std::string("this phonesim has no window; ") + cli::kWindowProgram + " has"};
}

}  // namespace phonesim::window

namespace phonesim::cli {

int become_window_program(char** argv, std::ostream& err) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    err << "phonesim: --window: cannot find this program's folder: " << ec.message() << "\n";
    return 2;
  }
  const std::string program = (self.parent_path() / kWindowProgram).string();
  execv(program.c_str(), argv);
  err << "phonesim: --window: cannot start " << program << ": " << std::strerror(errno) << "\n";
  return 2;
}

}  // namespace phonesim::cli
