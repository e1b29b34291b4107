#!/bin/sh
# Link launcher for the applet images.
#
# Their dynamic sections are allocated (ld needs them so for -pie) but deliberately in no
# PT_LOAD segment: the loader reads the relocation table from the file and never maps it. ld
# warns about each such section on every link; this drops exactly those warnings.
#
# A symbol the link cannot resolve becomes, under -pie, an import with PLT and GOT entries, so
# the layout checks of the link script fire too (PLT, GOT, "constructors ...") and ld prints
# them before the undefined reference. The undefined references are what to fix, so they come
# first, and the layout lines that only follow from them are left out.
# Everything else, and the exit status, pass through.
#
# The objects carry -g's DWARF, which stays in IMAGE.elf for phonesim and gdb. A second link of
# the same objects with -S (no debugging sections) writes nodebug/IMAGE.elf, byte for byte the
# image a build without -g makes: the one that elfslim reduces, so that the reduced image does
# not depend on the debugging information (its header would otherwise count its sections).
out=$("$@" 2>&1)
rc=$?
if [ $rc -eq 0 ]; then
  prev=
  for a do
    shift
    if [ "$prev" = -o ]; then
      mkdir -p "$(dirname "$a")/nodebug"
      set -- "$@" "$(dirname "$a")/nodebug/$(basename "$a")"
    else
      set -- "$@" "$a"
    fi
    prev=$a
  done
  out2=$("$@" -Wl,-S 2>&1)
  rc=$?
  out=$(printf '%s\n%s\n' "$out" "$out2")
fi
out=$(printf '%s\n' "$out" |
  grep -v -E "warning: allocated section \`\.(dynamic|hash|dynsym|dynstr|got|rel\.dyn)' not in segment" |
  grep -v '^$')
if printf '%s\n' "$out" | grep -q 'undefined reference to'; then
  printf '%s\n' "$out" | grep -E "undefined reference to|: in function " >&2
  printf '%s\n' "$out" |
    grep -v -E "undefined reference to|: in function " |
    grep -v -E "(constructors, unwind tables, PLT|GOT entries in an applet image|PLT relocations in an applet image)" >&2
  echo "applet link: resolve the undefined symbols above; an applet links nothing but its own" \
       "sources, the applet runtime and libgcc" >&2
else
  [ -n "$out" ] && printf '%s\n' "$out" >&2
fi
exit $rc
