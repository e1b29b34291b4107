#!/usr/bin/env bash
# Runs each hostile applet and command line of the simulator's tests (tests/phonesim/cli/
# hostile_test.cpp: routines that queue themselves, texts and paths of 65535 characters drawn
# and played in loops, writes past the drive quota, a read of a released image, escapes in a
# path, oversized scripts, pictures and images) alone, each in a process of its own, and prints
# its wall time and peak resident memory (/usr/bin/time -v). Each row runs phonesim's command
# line in-process, as the program does, and checks its outcome and exit status.
#
# Targets: every row within 20 s and under 256 MiB resident; the script ends with status 1 if
# a row misses either or fails its test.
#
#   bench/hostile_runs.sh [BUILD_DIR]        (build phonesim_cli_tests first)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tests=$build/tests/phonesim/phonesim_cli_tests
[ -x "$tests" ] || { echo "no $tests: ninja -C $build phonesim_cli_tests" >&2; exit 2; }

rows=$("$tests" --gtest_list_tests --gtest_filter='Rows/HostileApplet.*' |
       sed -n 's/^  EndsAsDocumented\/\([^ ]*\).*/\1/p')
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
missed=0
printf '%-36s %8s %10s  %s\n' row "wall s" "peak MiB" outcome
for row in $rows; do
  outcome=ok
  /usr/bin/time -v -o "$log" "$tests" --gtest_filter="Rows/HostileApplet.EndsAsDocumented/$row" >"$out" 2>&1 ||
    outcome="TEST FAILED"
  grep -q '^\[  PASSED  \] 1 test' "$out" || outcome="TEST FAILED"
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  if awk -v w="$wall" -v k="$kib" 'BEGIN { exit !(w > 20 || k > 256 * 1024) }'; then
    outcome="$outcome, OVER 20 s OR 256 MiB"
  fi
  [ "$outcome" = ok ] || missed=1
  printf '%-36s %8.2f %10s  %s\n' "$row" "$wall" "$mib" "$outcome"
done
exit $missed
