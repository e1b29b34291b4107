#!/usr/bin/env bash
# add_applet's link: an applet that divides links (libgcc), and an applet that calls an
# undefined routine fails with that routine named first, without the link script's layout
# hints (PLT, GOT, constructors) that an unresolved symbol sets off under -pie. A PNG named in
# PICTURES lands in the image as its 0x88 data under picture_<name>. Initialised data an applet
# did not declare fails the link naming each variable and the INITIALISED_DATA option.
#   link_messages.sh SOURCE_DIR PIC88
set -euo pipefail
source=$1
pic88=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'link_messages: %s\n' "$*" >&2; exit 1; }

# A 5 x 3 picture (two bytes a row, the last pixel's bits padding-free) made from its 0x88
# bytes, which the build must give back.
printf '\x1b\x40\xe4\x80\x55\x00' >"$work/dots.bin"
"$pic88" decode 5 3 "$work/dots.bin" "$work/dots.png"
cmake -S "$source/tests/kit/link_fixture" -B "$work/build" -DKIT_SOURCE="$source" -DKIT_PIC88="$pic88" \
  -DPICTURE_PNG="$work/dots.png" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/arm-none-eabi.cmake" >/dev/null
cmake --build "$work/build" --target divides || die "an applet that divides does not link"

if cmake --build "$work/build" --target undefined >"$work/out.log" 2>&1; then
  die "an applet with an undefined routine linked"
fi
cat "$work/out.log"
# The first line from the link (the "in function" line that places a reference aside).
first=$(grep -v ': in function ' "$work/out.log" |
        grep -m1 -E '(ld|collect2|applet link):|undefined reference' || true)
grep -q "undefined reference to \`missing_routine'" <<<"$first" ||
  die "the first linker line is not the undefined routine: $first"
if grep -E "PLT|GOT entries|constructors" "$work/out.log"; then
  die "layout hints shown for a link that failed on an undefined symbol"
fi

cmake --build "$work/build" --target pictured || die "an applet with a picture does not build"
image="$work/build/pictured.elf"
read -r address size _ < <(arm-none-eabi-nm -S "$image" | grep ' picture_dots$')
[ "$((16#$size))" -eq 6 ] || die "picture_dots holds $((16#$size)) bytes, not 6"
# The image links at 0 and its first segment starts the file's loaded part.
offset=$(arm-none-eabi-readelf -W -l "$image" | awk '$1 == "LOAD" { print $2; exit }')
dd if="$image" of="$work/embedded.bin" bs=1 skip=$((offset + 16#$address)) count=6 status=none
cmp "$work/dots.bin" "$work/embedded.bin" || die "picture_dots is not the picture's 0x88 data"

if cmake --build "$work/build" --target initialised >"$work/data.log" 2>&1; then
  die "an applet with undeclared initialised data linked"
fi
for said in "counter holds initialised data (in initialised.cpp.obj)" "table holds initialised data" \
            "add_applet(... INITIALISED_DATA)"; do
  grep -qF -- "$said" "$work/data.log" || { cat "$work/data.log"; die "the failed link does not say: $said"; }
done
if grep -F settings_block "$work/data.log"; then die "the declared settings block is named as initialised data"; fi
