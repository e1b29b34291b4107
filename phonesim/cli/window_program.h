// The window front end lives in a program of its own, phonesim-window, beside phonesim: SDL
// and the video and audio libraries it pulls in are loaded only by runs that show a window.
#pragma once

#include <ostream>

namespace phonesim::cli {

inline constexpr const char* kWindowProgram = "phonesim-window";

// Replaces this process with the window program beside it, handing over the same arguments.
// Returns only when that fails, with the exit status for bad input and the reason on `err`.
int become_window_program(char** argv, std::ostream& err);

}  // namespace phonesim::cli
