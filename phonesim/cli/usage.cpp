// phonesim --help: the steps from their rows, the options as written here.
#include "step_table.h"
#include "steps.h"

namespace phonesim::cli {

std::string usage_text() {
  return R"(usage: phonesim IMAGE [STEP...] [--script FILE] [--trace] [--heap BYTES] [--drive N=DIR[:ro]]... [--gdb PORT]
                [--screen WxH] [--drive-quota BYTES] [--strict] [--update-goldens]
       phonesim --window [--zoom N] [--speed N] [--paused] [--mute] [--watch] [--window-script FILE] IMAGE [STEP...] ...
       phonesim --help

Loads an applet image (an ARM ELF file, full or reduced by elfslim) into a simulated
phone, runs its `main`, then runs the steps in order.

steps:
)" + help_list(Section::Action) + R"(
expectations: each says 'holds' and the run goes on, or says what it expected and what
it found and the run ends with exit status 3. In a script the TEXT is the rest of the
line (in double quotes to keep blanks at its ends or a '#'); on the command line it is
one argument.
)" + help_list(Section::Expectation) + R"(
options:
  --script FILE         read steps from FILE (a regular file of at most 1 MiB), one a
                        line; '#' starts a comment
  --trace               print the service calls of each step as it runs
  --strict              a warning (a block left allocated, a file left open, a playback
                        or the vibration left on when an image unloads) fails the run
                        with exit status 3, as do blocks still allocated at the end once
                        every image is unloaded
  --update-goldens      `expect screen` writes the screen to its FILE.png instead of
                        comparing, and says so (look at each picture before keeping it)
  --heap BYTES          size of the simulated heap (default 2 MiB)
  --drive-quota BYTES   bytes the applets may add to the drives' files in the run
                        (default 64 MiB); a write past it fails with error 12 (disk full)
  --drive N=DIR[:ro]    host folder DIR is the phone's drive N ("N:\"), read-only with
                        :ro; a drive not given does not exist. Paths are found
                        case-insensitively and never lead out of DIR
  --gdb PORT            wait on 127.0.0.1:PORT for a GDB client before `main` runs (0: any
                        free port, shown on stderr); `target remote :PORT` in gdb-multiarch
  --screen WxH          the screen's size in pixels (default 132x176)
  --window              after the steps, show the phone in a window until it is closed:
                        the screen zoomed beside a keypad, status lines under both
                        (date and time, lights, vibration, profile, what is playing).
                        The screen and keypad are as bright as the display and keyboard
                        lights; a frame around the screen shows the vibration.
                        Needs a display (DISPLAY, WAYLAND_DISPLAY) or SDL_VIDEODRIVER;
                        SIGINT and SIGTERM close it as the close button does.
                        Time runs as the wall clock's; a click on the keypad or a key
                        presses the phone's key, as the step `key` does:
                          F1 / F2           left / right soft key
                          F3 / F4, Escape   green (call) / red (end)
                          Enter             enter (26)     arrows   up, down, left, right
                          0-9 * #           the digit keys, star, hash (keypad too)
                          Space or P        pause / resume time    F5  redraw
                          Ctrl+Q            close the window
  --zoom N              the screen's pixels N x N in the window (1..8, default 2)
  --speed N             time runs N times as fast as the wall clock (1..10000)
  --paused              the window starts with time paused
  --watch               when the image file changes (a rebuild), end its processes, let
                        it unload, load the new one and run the steps again, in the
                        same window; a broken image waits for the next change
  --mute                no sound in the window (by default what fw_play_file plays is
                        heard, looped until it is stopped; SDL_AUDIODRIVER picks the driver)
  --window-script FILE  commands the window carries out one a frame: any step, and these
                        of its own (while they run, time moves only through their steps):
)" + help_list(Section::Window, 4) + R"(  --help                show this text

The run stops at the first fault (memory fault, unknown service, use of a released image,
scheduler-lock misuse, heap misuse, a handler that never returns) with a report.
In a window a fault stops the phone, not the window: the report is shown beside the
screen (and printed) until the window is closed.
Exit status: 0 run completed, 1 the applet faulted, 2 bad arguments or image, or no
window could be opened, 3 an expectation failed (or, with --strict, a warning).
)";
}

}  // namespace phonesim::cli

