#!/usr/bin/env bash
# What a CI service and ctest see of a scenario run on the real pageprobe image: the JUnit
# report validates against the schema and reads in python3-junitparser with its cases, failures,
# errors and attachments; the add_applet_test wrapper tells the status and its cause on lines of
# their own and keeps the actuals in the build tree.
#   report_check.sh PHONESIM IMAGE SCHEMA RUN_APPLET_TEST WORKDIR
set -euo pipefail
phonesim=$1 image=$2 schema=$3 wrapper=$4 work=$5
rm -rf "$work"
mkdir -p "$work/project"
fail() { echo "report_check: $*" >&2; exit 1; }

# A holding check, a failing one, a screen against a missing golden (which keeps the screen as
# an attachment), and a name with a control byte and markup that must reach the XML escaped.
cat > "$work/project/mixed.phonesim" <<'SCRIPT'
key enter
expect text keys 1
expect text <keys & 9>
SCRIPT
cat > "$work/project/screen.phonesim" <<'SCRIPT'
expect screen none.png
SCRIPT
status=0
"$phonesim" "$image" --junit "$work/mixed.xml" --script "$work/project/mixed.phonesim" >/dev/null 2>&1 || status=$?
[ "$status" = 3 ] || fail "mixed.phonesim ended with $status, not 3"
status=0
"$phonesim" "$image" --junit "$work/screen.xml" --actual-dir "$work/actual" \
  --script "$work/project/screen.phonesim" >/dev/null 2>&1 || status=$?
[ "$status" = 3 ] || fail "screen.phonesim ended with $status, not 3"
status=0
"$phonesim" "$image" --junit "$work/fault.xml" jump >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "a bad step ended with $status, not 2"
"$phonesim" "$image" --junit "$work/pass.xml" key right_soft expect clean >/dev/null 2>&1 || fail "a passing run failed"

for xml in mixed screen pass; do
  xmllint --noout --schema "$schema" "$work/$xml.xml" 2>"$work/xmllint.txt" || { cat "$work/xmllint.txt"; fail "$xml.xml does not validate"; }
done
[ -f "$work/fault.xml" ] && fail "a command line that cannot be read makes no report, as it makes no run"
[ -f "$work/actual/none.actual.png" ] || fail "the screen was not kept in --actual-dir"
[ -f "$work/project/none.actual.png" ] && fail "the screen was kept beside the golden despite --actual-dir"

# Debian's python3, which python3-junitparser belongs to, whatever else is first on PATH.
/usr/bin/python3 - "$work" <<'PY'
import sys
from junitparser import JUnitXml, Failure, Error
work = sys.argv[1]
def cases(name):
    xml = JUnitXml.fromfile(f"{work}/{name}.xml")
    return [c for suite in xml for c in suite]
mixed = cases("mixed")
assert [c.name.split(": ", 1)[1] for c in mixed] == ["expect text keys 1", "expect text <keys & 9>"], [c.name for c in mixed]
assert mixed[0].is_passed, "a holding check passes"
assert isinstance(mixed[1].result[0], Failure), mixed[1].result
assert 'expected a drawn text containing "<keys & 9>"' in mixed[1].result[0].message, mixed[1].result[0].message
assert 'found the texts drawn since GUI page 1001 was last drawn: "keys 1"' in mixed[1].result[0].text
screen = cases("screen")
assert f"[[ATTACHMENT|{work}/actual/none.actual.png]]" in (screen[0].system_out or ""), screen[0].system_out
suite = next(iter(JUnitXml.fromfile(f"{work}/pass.xml")))
assert suite.tests == 1 and suite.failures == 0 and suite.errors == 0, (suite.tests, suite.failures, suite.errors)
out = suite._elem.find("system-out").text  # junitparser 2.8 reads a suite's output only as XML
assert "phonesim ended with status 0: the run completed" in out, out
PY

# The wrapper of add_applet_test: the run's report whole, then status and cause on their own lines.
out=$(cmake "-DPHONESIM=$phonesim" "-DIMAGE=$image" "-DSCRIPT=$work/project/mixed.phonesim" -DDRIVES= \
        "-DSCRATCH=$work/scratch" -P "$wrapper" 2>&1) && fail "the wrapper passed a failing scenario"
grep -qx 'phonesim ended with status 3: an expectation failed, or --strict met a warning' <<<"$out" || fail "no status line in: $out"
grep -qx "cause: $work/project/mixed.phonesim:3: 'expect text <keys & 9>' does not hold" <<<"$out" || fail "no cause line in: $out"
grep -qx "report: $work/scratch/junit.xml" <<<"$out" || fail "no report line in: $out"
[ -f "$work/scratch/junit.xml" ] || fail "the wrapper wrote no JUnit report"
# Every line of phonesim's report stays whole: no error text in the middle of a line.
grep -q '^  found the texts drawn since GUI page 1001 was last drawn: "keys 1"$' <<<"$out" || fail "a report line was broken: $out"
echo "report_check: all held"
