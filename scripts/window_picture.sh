#!/bin/sh
# Takes docs/window.png: phonesim's window on the alarm page, under Xvfb, read back from the
# window's renderer. Run after a build; look at the picture before committing it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/demo/drive0" "$work/drive0"
printf 'frames 1\nwindow-shot %s\nclose\n' "$root/docs/window.png" > "$work/window.txt"
xvfb-run -a "$build/phonesim/phonesim" --window --mute --zoom 2 --window-script "$work/window.txt" \
  "$build/applets/wakebell_new.elf" --drive "0=$work/drive0" > /dev/null
echo "wrote $root/docs/window.png"
