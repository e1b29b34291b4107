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
#
# The objects carry -g's DWARF, which stays in IMAGE.elf for phonesim and gdb. A second link of
# the same objects with -S (no debugging sections) writes nodebug/IMAGE.elf, byte for byte the
# image a build without -g makes: the one that elfslim reduces, so that the reduced image does
# not depend on the debugging information (its header would otherwise count its sections).
out=$("$@" 2>&1)
rc=$?
# The word of FILE at OFFSET: SIZE bytes (1, 2 or 4), little-endian.
word() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }

# The sections of the dynamic segment are allocated for ld's sake, but no PT_LOAD holds them,
# and gdb warns about each ("Loadable section outside of ELF segments"). In the full image,
# which gdb reads, their headers lose SHF_ALLOC; nothing else changes, and the loader, phonesim
# and elfslim read the program headers only.
drop_dynamic_alloc() {
  phoff=$(word "$1" 28 4) phnum=$(word "$1" 44 2) shoff=$(word "$1" 32 4) shnum=$(word "$1" 48 2)
  i=0
  while [ "$i" -lt "$phnum" ]; do
    ph=$((phoff + 32 * i))
    if [ "$(word "$1" "$ph" 4)" -eq 2 ]; then
      dyn_from=$(word "$1" $((ph + 4)) 4)
      dyn_to=$((dyn_from + $(word "$1" $((ph + 16)) 4)))
    fi
    i=$((i + 1))
  done
  [ -n "${dyn_from:-}" ] || return 0
  i=1
  while [ "$i" -lt "$shnum" ]; do
    sh=$((shoff + 40 * i))
    type=$(word "$1" $((sh + 4)) 4)
    flags=$(word "$1" $((sh + 8)) 1)
    offset=$(word "$1" $((sh + 16)) 4)
    # .bss holds no bytes of the file; its offset may be the dynamic segment's all the same.
    if [ "$type" -ne 8 ] && [ $((flags & 2)) -ne 0 ] && [ "$offset" -ge "$dyn_from" ] && [ "$offset" -lt "$dyn_to" ]; then
      printf "\\$(printf %03o $((flags & ~2)))" | dd of="$1" bs=1 seek=$((sh + 8)) conv=notrunc 2>/dev/null
    fi
    i=$((i + 1))
  done
}

if [ $rc -eq 0 ]; then
  prev=
  for a do
    [ "$prev" = -o ] && full=$a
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
  [ $rc -eq 0 ] && drop_dynamic_alloc "$full"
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
