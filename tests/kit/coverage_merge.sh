#!/usr/bin/env bash
# The kit's coverage merge (the target `coverage` of APPLET_COVERAGE) on tracefiles made by
# hand: a line's counts add up over the scenarios, files and lines come out in order with LF
# and LH counted anew, a scenario without its file is named as missing, none at all fails, and
# the HTML report is written by genhtml or its absence said.
#   coverage_merge.sh SOURCE_DIR
set -euo pipefail
script=$1/cmake/AppletKit/coverage_report.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'coverage_merge: %s\n' "$*" >&2; exit 1; }
cd "$work"
printf 'int a;\n' > x.cpp
printf '@\n' > y.S
printf 'TN:\nSF:%s/x.cpp\nDA:10,1\nDA:2,0\nDA:3,0\nLF:3\nLH:1\nend_of_record\nTN:\nSF:%s/y.S\nDA:1,0\nLF:1\nLH:0\nend_of_record\n' \
  "$work" "$work" > a.info
printf 'TN:\nSF:%s/y.S\nDA:1,2\nLF:1\nLH:1\nend_of_record\nTN:\nSF:%s/x.cpp\nDA:2,5\nDA:4,0\nDA:10,3\nLF:3\nLH:2\nend_of_record\n' \
  "$work" "$work" > b.info
printf '%s\n' "$work/a.info" "$work/b.info" "$work/not_run.info" > list.txt

cmake -DLIST=list.txt -DOUTPUT=out -DGENHTML= -P "$script" > log.txt 2>&1 || { cat log.txt; fail "the merge failed"; }
expected=$(printf 'TN:\nSF:%s/x.cpp\nDA:2,5\nDA:3,0\nDA:4,0\nDA:10,4\nLF:4\nLH:2\nend_of_record\nTN:\nSF:%s/y.S\nDA:1,2\nLF:1\nLH:1\nend_of_record' \
  "$work" "$work")
[ "$(cat out/coverage.info)" = "$expected" ] || { diff <(echo "$expected") out/coverage.info; fail "the merged file is not the sum"; }
for said in "1 of the 3 scenarios wrote no coverage" "coverage: 3 of 5 lines (60.0%) run by 2 scenarios" \
            "no HTML report: genhtml is not installed"; do
  tr '\n' ' ' < log.txt | tr -s ' ' | grep -qF "$said" || { cat log.txt; fail "it does not say: $said"; }
done
if command -v lcov > /dev/null; then
  lcov --summary out/coverage.info 2>&1 | grep -qF "(3 of 5 lines)" || fail "lcov --summary reads other totals"
fi
if command -v genhtml > /dev/null; then
  cmake -DLIST=list.txt -DOUTPUT=out -P "$script" > log.txt 2>&1 || { cat log.txt; fail "genhtml's report failed"; }
  [ -f out/html/index.html ] || fail "no out/html/index.html"
fi

printf '%s\n' "$work/none.info" > none.txt
if cmake -DLIST=none.txt -DOUTPUT=out2 -DGENHTML= -P "$script" > log.txt 2>&1; then fail "no tracefile at all passed"; fi
tr '\n' ' ' < log.txt | tr -s ' ' | grep -qF "run the tests first" || { cat log.txt; fail "no tracefile: not said so"; }
echo "coverage_merge: all checks passed"
