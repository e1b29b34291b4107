#!/usr/bin/env bash
# add_applet's link: an applet that divides links (libgcc), and an applet that calls an
# undefined routine fails with that routine named first, without the link script's layout
# hints (PLT, GOT, constructors) that an unresolved symbol sets off under -pie.
#   link_messages.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'link_messages: %s\n' "$*" >&2; exit 1; }

cmake -S "$source/tests/kit/link_fixture" -B "$work" -DKIT_SOURCE="$source" \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/arm-none-eabi.cmake" >/dev/null
cmake --build "$work" --target divides || die "an applet that divides does not link"

if cmake --build "$work" --target undefined >"$work/out.log" 2>&1; then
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
