#!/usr/bin/env bash
# The kit's main job: installs what is missing, builds what the demo runs (elfslim, the
# simulator and the ARM applets, no tests) into build-demo/, reduces the clock plugin's image
# with elfslim, printing the header dump and the size report, then runs the reduced image in
# the phone simulator and shows the task list before and after a minute passes.
# KIT_DEMO_BUILD=DIR builds into DIR instead (a build with the tests is fine too).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KIT_DEMO_BUILD:-"$root/build-demo"}
"$root/scripts/setup.sh" demo
# Its own folder, so that the test build's configuration stays as it is; no tests, no
# benchmarks, no window (SDL's packages would double the install), no debug information, and
# only the targets the demo runs. -O2 rather than Release's -O3, at which GCC 12 warns
# falsely (-Wrestrict) about adding strings.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DBUILD_TESTING=OFF -DKIT_WINDOW=OFF "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target elfslim phonesim_program applet_images

images="$build/applets"
# The image the build reduces: nimbrel_clock.elf without -g's sections (applets/nodebug/),
# whose reduction is the build's nimbrel_clock_new.elf byte for byte. Reducing the full image
# itself would write a reduced image whose header counts the debugging sections, over the
# build's own.
echo
echo "== elfslim $images/nodebug/nimbrel_clock.elf"
"$build/strip/elfslim" "$images/nodebug/nimbrel_clock.elf"
echo
echo
echo "== applet images, full (without -g's sections) and reduced"
for name in nimbrel_clock nimbrel_ram wakebell; do
  printf '  %-14s %5d bytes -> %4d bytes\n' "$name" \
    "$(stat -c %s "$images/nodebug/$name.elf")" "$(stat -c %s "$images/${name}_new.elf")"
done
echo
echo "== phonesim $images/nimbrel_clock_new.elf tasklist advance 60s tasklist end 1"
"$build/phonesim/phonesim" "$images/nimbrel_clock_new.elf" tasklist advance 60s tasklist end 1

echo
echo
# The alarm on a copy of the demo phone's drive 0 (a melody and the firmware's profile
# settings), so that the settings file it creates does not land in the repository. The clock
# plugin is loaded first, as a phone would already run it, so that lights, profile and the
# firmware's request to wait can be set before the alarm starts.
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
cp -r "$root/demo/drive0/." "$drive/"
rm -f "$drive/VIze/alarm/.keep"
shot="$build/wakebell_page.png"
echo "== phonesim: wakebell_new.elf on the demo drive 0 (a copy in $drive)"
"$build/phonesim/phonesim" "$images/nimbrel_clock_new.elf" --drive "0=$drive" \
  lights 60 30 profile 2 postpone on \
  load "$images/wakebell_new.elf" \
  status advance 5m postpone off tasklist advance 2s timeline \
  redraw screenshot "$shot" 2 \
  key right_soft status
echo
echo "== the settings file the alarm wrote: $drive/VIze/alarm/alarm_melody.bcfg"
ls -l "$drive/VIze/alarm/"
od -A d -t x1 -N 64 "$drive/VIze/alarm/alarm_melody.bcfg"
echo
echo "== the alarm page: $shot"
