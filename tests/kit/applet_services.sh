#!/usr/bin/env bash
# add_applet's SERVICES: a table of the applet's own services binds them as the kit's own are
# bound (an inline SWI with the declared number), and a table that clashes with the kit's or
# cannot be read fails at configure time naming both sides.
#   applet_services.sh SOURCE_DIR
set -euo pipefail
source=$1
fixture="$source/tests/kit/services_fixture"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'applet_services: %s\n' "$*" >&2; exit 1; }

configure() {  # configure SERVICES_FILE BUILD_DIR
  cmake -S "$fixture" -B "$2" -DKIT_SOURCE="$source" -DSERVICES_FILE="$1" \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/arm-none-eabi.cmake"
}

configure "$fixture/services.inc" "$work/good" >/dev/null
cmake --build "$work/good" >/dev/null || die "the applet with its own services does not build"
dis=$(arm-none-eabi-objdump -d "$work/good/ticker.elf")
for n in 0x1f0 0x1f2 0x1f3 0x81f0; do
  grep -qE "svc[[:space:]]+$n\b|swi[[:space:]]+$n\b|svc[[:space:]]+0x0*${n#0x}\b" <<<"$dis" ||
    die "no SWI $n in the image"
done

# Broken tables: each must fail the configure with its message.
check() {  # check NAME "ROWS" "MESSAGE"
  printf '%s\n' "$2" >"$work/$1.inc"
  if configure "$work/$1.inc" "$work/$1" >"$work/$1.log" 2>&1; then
    die "$1: the configure succeeded"
  fi
  grep -qF -- "$3" <(tr -s ' \n' ' ' <"$work/$1.log") || { cat "$work/$1.log"; die "$1: no '$3'"; }
}
check number_clash 'FW_SERVICE(fw_my_alloc, 0x14)' \
  "fw_my_alloc (0x14) clashes with the kit's service fw_alloc (0x14)"
check value_form_clash 'FW_SERVICE(fw_my_free, 0x8015)' \
  "fw_my_free (0x8015) clashes with the kit's service fw_free (0x15)"
check name_clash 'FW_SERVICE(fw_open, 0x1F7)' \
  "fw_open (0x1F7) clashes with the kit's service fw_open (0xA)"
check twice $'FW_SERVICE(fw_a, 0x1F0)\nFW_SERVICE(fw_b, 0x1F0)' "fw_b (0x1F0) has the number of fw_a too"
check no_number 'FW_CALL(int, fw_c, ())' "fw_c has an FW_CALL row but no FW_SERVICE row"
check five_args $'FW_SERVICE(fw_d, 0x1F0)\nFW_CALL(int, fw_d, (int a, int b, int c, int d, int e))' \
  "fw_d takes 5 arguments; the binding passes at most four"
check unreadable 'FW_SERVICE(fw_e 0x1F0)' "cannot read the row 'FW_SERVICE(fw_e 0x1F0)'"
check too_large 'FW_SERVICE(fw_f, 0x10000)' "a service number lies between 0x1 and 0xFFFF"
echo "applet_services: ok"
