#!/usr/bin/env bash
# Rewrites the golden PNG files of the screen and drawing tests, the window's shots, the
# timeline plots and the scenario files from what the code draws now, then lists the ones that
# changed. Look at every changed picture before committing it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target phonesim_screen_tests phonesim_firmware_tests phonesim_cli_tests phonesim_window_tests
for program in phonesim_screen_tests phonesim_firmware_tests; do
  PHONESIM_REGENERATE_GOLDENS=1 "$build/tests/phonesim/$program" --gtest_brief=1 >/dev/null
done
PHONESIM_REGENERATE_GOLDENS=1 "$build/tests/phonesim/phonesim_cli_tests" --gtest_brief=1 --gtest_filter='PlotStep.*' >/dev/null
# The window's shots on SDL's offscreen driver, silent.
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PHONESIM_REGENERATE_GOLDENS=1 \
  "$build/tests/phonesim/phonesim_window_tests" --gtest_brief=1 --gtest_filter='WindowRun.TheScreenAndKeypadShine*' >/dev/null
cmake --build "$build" --target wakebell_tests
PHONESIM_REGENERATE_GOLDENS=1 "$build/tests/applets/alarm/wakebell_tests" --gtest_brief=1 \
  --gtest_filter='*Golden*' >/dev/null
# The scenario files' `expect screen` goldens, written by phonesim --update-goldens.
cmake --build "$build" --target phonesim_program applet_images
PHONESIM_REGENERATE_GOLDENS=1 ctest --test-dir "$build" -L scenario --output-on-failure >/dev/null
git -C "$root" status --short -- 'tests/phonesim/*/data/*.png' 'tests/applets/*/data/*.png' 'tests/applets/*/scenarios/*.png'
