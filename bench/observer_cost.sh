#!/usr/bin/env bash
# What --coverage and --profile cost a run, and what reading an image's DWARF adds to its load
# (bench/observer_cost.cpp), as medians of interleaved repetitions in CPU time, so that other
# work on a shared machine shows as little as it can:
#
#   alarm life      the alarm applet's whole life: coverage at most 1.5x, profile at most 3x
#   plugin messages 10000 messages 1009/1 to the clock plugin: the same targets
#   symbols         loading the full image against the reduced one: at most 20 ms more
#
#   bench/observer_cost.sh [BUILD_DIR]   (REPS=9 by default; APPLETS=folder of images built
#                                         with -g, default the build's own)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reps=${REPS:-9}
ninja -C "$build" -j2 observer_cost > /dev/null
if [[ -n "${APPLETS:-}" ]]; then export KIT_APPLET_DIR=$APPLETS; fi
images=${KIT_APPLET_DIR:-$build/applets}
if ! readelf -S "$images/wakebell.elf" | grep -q debug_line; then
  echo "note: $images/wakebell.elf has no line table: coverage costs next to nothing there" >&2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/observer_cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/bench/observer_cost" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json > "$work/cost.json" 2> /dev/null
# Median CPU time in milliseconds of one benchmark.
cpu_of() {
  awk -v name="$1_median" '
    /"name":/ { hit = index($0, "\"" name "\"") > 0 }
    hit && /"cpu_time":/ { gsub(/[^0-9.e+-]/, "", $2); print $2; exit }' FS=': ' "$work/cost.json"
}
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

printf '%-34s %10s %10s %8s %8s\n' measure with without ratio target
for pair in "alarm_life coverage 1.5" "alarm_life profile 3" \
            "plugin_messages coverage 1.5" "plugin_messages profile 3"; do
  read -r bench what target <<< "$pair"
  arg=""; [[ $bench == plugin_messages ]] && arg="/10000"
  with=$(cpu_of "$bench/$what$arg"); without=$(cpu_of "$bench/plain$arg")
  printf '%-34s %7.2f ms %7.2f ms %8s %8s\n' "$bench, $what" "$with" "$without" "$(ratio "$with" "$without")" "<= $target"
done
full=$(cpu_of load/full); reduced=$(cpu_of load/reduced)
printf '%-34s %7.2f ms %7.2f ms %8s %8s\n' "load, full image (symbols, DWARF)" "$full" "$reduced" \
  "+$(awk "BEGIN { printf \"%.2f\", $full - $reduced }") ms" "<= +20 ms"
echo "(CPU time, medians of $reps interleaved repetitions; images from $images)"
