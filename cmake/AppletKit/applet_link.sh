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
# The link script refuses initialised data in an applet that did not declare it, but cannot say
# whose: the objects' symbols in data sections name the variables.
# Everything else, and the exit status, pass through.
out=$("$@" 2>&1)
rc=$?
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
if [ $rc -ne 0 ] && printf '%s\n' "$out" | grep -q 'initialised data in an applet that declared none'; then
  # arm-none-eabi-g++ -> arm-none-eabi-nm, beside the compiler.
  nm="${1%g++}"; nm="${nm%gcc}"; nm="${nm%c++}nm"
  command -v "$nm" >/dev/null 2>&1 || nm=nm
  for arg in "$@"; do
    case $arg in
      *.o | *.obj)
        [ -f "$arg" ] || continue
        # Symbols in .data sections, which the link script gathers as initialised data (a
        # settings block in .config is data too, but declared by SETTINGS).
        "$nm" -C --defined-only -f sysv "$arg" 2>/dev/null | awk -F'|' -v file="$arg" '
          { section = $NF; gsub(/ /, "", section); name = $1; sub(/ +$/, "", name) }
          section ~ /^\.data(\.|$)/ { n = split(file, p, "/");
                                        printf "applet link: %s holds initialised data (in %s)\n", name, p[n] }' >&2
        ;;
    esac
  done
  echo "applet link: an applet's variables start as zero unless it says otherwise: make the variable" \
       "const (or constexpr), give it no initial value, or declare the data with add_applet(... INITIALISED_DATA)" >&2
fi
exit $rc
