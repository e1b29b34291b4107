#!/usr/bin/env bash
# add_applet's link: an applet that divides links (libgcc), and an applet that calls an
# undefined routine fails with that routine named first, without the link script's layout
# hints (PLT, GOT, constructors) that an unresolved symbol sets off under -pie. A PNG named in
# PICTURES lands in the image as its 0x88 data under picture_<name>. Initialised data an applet
# did not declare fails the link naming each variable and the INITIALISED_DATA option. The
# full image carries -g's DWARF unless APPLETKIT_DEBUG_INFO is OFF, and the reduced image is
# the same byte for byte either way.
#   link_messages.sh SOURCE_DIR PIC88 ELFSLIM
set -euo pipefail
source=$1
pic88=$2
elfslim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'link_messages: %s\n' "$*" >&2; exit 1; }

# A 5 x 3 picture (two bytes a row, the last pixel's bits padding-free) made from its 0x88
# bytes, which the build must give back.
printf '\x1b\x40\xe4\x80\x55\x00' >"$work/dots.bin"
"$pic88" decode 5 3 "$work/dots.bin" "$work/dots.png"
cmake -S "$source/tests/kit/link_fixture" -B "$work/build" -DKIT_SOURCE="$source" -DKIT_PIC88="$pic88" \
  -DPICTURE_PNG="$work/dots.png" -DKIT_ELFSLIM="$elfslim" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/arm-none-eabi.cmake" >/dev/null
cmake --build "$work/build" --target divides_reduced || die "an applet that divides does not link"

# The same applet without debugging information.
cmake -S "$source/tests/kit/link_fixture" -B "$work/nodebug" -DKIT_SOURCE="$source" -DKIT_PIC88="$pic88" \
  -DPICTURE_PNG="$work/dots.png" -DKIT_ELFSLIM="$elfslim" -DAPPLETKIT_DEBUG_INFO=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/arm-none-eabi.cmake" >/dev/null
cmake --build "$work/nodebug" --target divides_reduced >/dev/null || die "APPLETKIT_DEBUG_INFO=OFF: divides does not link"
# The objects tell (libgcc's helpers bring DWARF of their own into any image that uses them):
# the applet's and the runtime's carry line tables with -g, none without.
for build in build nodebug; do
  for name in divides.cpp.obj csm.cpp.obj; do
    object=$(find "$work/$build/CMakeFiles" -name "$name" | head -1)
    [ -n "$object" ] || die "$build: no $name"
    if arm-none-eabi-readelf -S "$object" | grep -q '\.debug_line'; then with=yes; else with=no; fi
    [ "$build/$with" = build/yes ] || [ "$build/$with" = nodebug/no ] ||
      die "$name in the $build build: DWARF lines $with"
  done
done
cmp "$work/build/divides_new.elf" "$work/nodebug/divides_new.elf" || die "-g changes the reduced image"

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
