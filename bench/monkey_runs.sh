#!/usr/bin/env bash
# phonesim's monkey on the real monkeyprobe and monkeysafe images: wall time and peak resident
# memory (/usr/bin/time -v) of 20,000 actions on the page without the bug, and of finding and
# shrinking the planted bug (up, up, enter) for seeds 1 to 5, with the action it was found at
# and the length of the scenario it was shrunk to.
#
# Targets: the page without the bug survives 20,000 actions in under 10 s; every seed finds the
# bug within 20,000 actions and shrinks it to at most 5 actions. The script ends with status 1
# if a row misses.
#
#   bench/monkey_runs.sh [BUILD_DIR]   (build phonesim_program and applet_images first)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
phonesim=$build/phonesim/phonesim
for f in "$phonesim" "$build/applets/monkeyprobe_new.elf" "$build/applets/monkeysafe_new.elf"; do
  [ -e "$f" ] || { echo "no $f: ninja -C $build phonesim_program applet_images" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missed=0

measure() {  # LABEL EXPECTED_STATUS ARGS...
  local label=$1 expected=$2 status=0
  shift 2
  /usr/bin/time -v -o "$work/time" "$phonesim" "$@" >"$work/out" 2>&1 || status=$?
  local wall rss
  wall=$(awk -F': ' '/Elapsed/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time")
  rss=$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }' "$work/time")
  local found shrunk
  found=$(grep -o 'action [0-9]* of [0-9]*' "$work/out" | head -1 || true)
  shrunk=$(grep -o 'shrunk to [0-9]* actions\? in [0-9]* plays\?' "$work/out" | head -1 || true)
  printf '%-28s status %s  %6.2f s  %7s MiB  %s %s\n' "$label" "$status" "$wall" "$rss" "$found" "$shrunk"
  [ "$status" = "$expected" ] || { echo "  expected status $expected" >&2; missed=1; }
  echo "$wall" >"$work/wall"
}

measure "monkeysafe 20000" 0 "$build/applets/monkeysafe_new.elf" --monkey 20000
awk '{ exit !($1 < 10) }' "$work/wall" || { echo "  more than 10 s" >&2; missed=1; }
for seed in 1 2 3 4 5; do
  measure "monkeyprobe 20000 seed $seed" 1 "$build/applets/monkeyprobe_new.elf" --monkey 20000 --seed "$seed" \
    --actual-dir "$work/seed$seed"
  steps=$(grep -vc '^#' "$work/seed$seed/monkey-$seed.phonesim" || true)
  [ "$steps" -le 5 ] || { echo "  shrunk to $steps actions, more than 5" >&2; missed=1; }
done
exit $missed
