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

echo "alarm's whole life (mean of the benchmark's iterations):"
"$build/bench/alarm_life" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { printf "  %-32s %10s %s\n", $1, $2, $3 }'

# Sums the per-test times ctest prints ("Test #n: name ... Passed  0.12 sec").
scenarios() {
  ctest --test-dir "$build" -L scenario -j1 "$@" | awk '/Test +#/ { for (i = 1; i <= NF; i++) if ($i == "sec") t += $(i - 1); n++ }
                                                         / tests failed/ { print } END { printf "%d scenarios, %.2f s\n", n, t }'
}
echo "every scenario the kit ships (sum of the runs):"
printf '  with the checker:    '; scenarios | tail -1
printf '  without the checker: '; PHONESIM_NO_MEMCHECK=1 scenarios | tail -1
