#!/usr/bin/env bash
# What the memory checker costs: the alarm's whole life (bench/alarm_life, with and without the
# checker) and every scenario the kit ships (ctest -L scenario, whose runs are --strict and so
# checked, once as they are and once with PHONESIM_NO_MEMCHECK=1), one run after the other.
# Target: at most twice the time with the checker.
#
#   bench/memcheck_cost.sh [BUILD_DIR]   (builds alarm_life, phonesim_program and the applets)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
ninja -C "$build" -j2 alarm_life phonesim_program applet_images > /dev/null

echo "alarm's whole life (medians of 5 repetitions):"
"$build/bench/alarm_life" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { printf "  %-32s %8s %s wall %8s %s CPU\n", $1, $2, $3, $4, $5 }'

# "name seconds" for each scenario ctest runs ("Test #n: name ....   Passed    0.12 sec").
scenarios() {
  ctest --test-dir "$build" -L scenario -j1 |
    awk '/Test +#/ { for (i = 1; i <= NF; i++) if ($i == "sec") print $4, $(i - 1) }'
}
scenarios > "$build/memcheck_on.txt"
PHONESIM_NO_MEMCHECK=1 scenarios > "$build/memcheck_off.txt"
echo "every scenario the kit ships (seconds of each add_applet_test run, the cmake wrapper included):"
join <(sort "$build/memcheck_on.txt") <(sort "$build/memcheck_off.txt") |
  awk '{ r = $3 > 0 ? $2 / $3 : 0; if (r > max) max = r; on += $2; off += $3
         printf "  %-40s %6.2f s checked %6.2f s unchecked  x%.2f\n", $1, $2, $3, r }
       END { printf "  all: %.2f s checked, %.2f s unchecked (x%.2f); largest ratio x%.2f\n", on, off, on / off, max }'
