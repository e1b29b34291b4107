#!/usr/bin/env bash
# Installs the Debian packages that one purpose needs, on a fresh Debian 12 machine:
#
#   scripts/setup.sh demo    build the tools and the applets, run the demo (scripts/demo.sh)
#   scripts/setup.sh kit     the demo's, and the window, the debugger and make: the installed kit
#   scripts/setup.sh test    everything: the tests, sanitizers, fuzzers, benchmarks, packaging
#   scripts/setup.sh times   debootstrap, for bench/setup_times.sh's fresh machine
#   scripts/setup.sh --list PURPOSE   print the packages, install nothing
#
# No purpose means test. Safe to run again: only what is missing is installed (after one
# apt-get update).
set -euo pipefail

# Every package the project uses, named once, in groups; a purpose is a list of groups.
#   group       packages                                      what for
read -r -d '' groups <<'EOF' || true
host        g++ cmake ninja-build pkg-config                 # the host build
applets     gcc-arm-none-eabi binutils-arm-none-eabi         # the applets' cross toolchain
simulator   libunicorn-dev libfreetype-dev fonts-terminus-otb libpng-dev libdw-dev  # the CPU engine, the screen's font, PNG files, the DWARF reader
bcfg        nlohmann-json3-dev                               # JSON in bcfg, the settings editor
window      libsdl2-dev libsndfile1-dev                      # phonesim's window and its sound
debugger    gdb-multiarch                                    # the GDB client against phonesim --gdb
author      make                                             # an author's project with CMake's default generator
tests       libgtest-dev libgmock-dev xvfb xauth python3-junitparser libxml2-utils  # unit tests; a display for the window's tests; JUnit files read and checked
package     dpkg-dev                                         # cpack -G DEB: dpkg-shlibdeps names the libraries
checks      clang libclang-rt-14-dev                         # the clang build: ASan+UBSan and libFuzzer
bench       libbenchmark-dev time                            # benchmarks (/usr/bin/time -v for peak RSS)
dwarf       lcov valgrind                                    # what genhtml and callgrind_annotate read
times       debootstrap                                      # a fresh Debian for bench/setup_times.sh
EOF

purpose_groups() {
  case "$1" in
    demo) echo host applets simulator bcfg ;;
    kit) echo "$(purpose_groups demo) window debugger author" ;;
    test) echo "$(purpose_groups kit) tests package checks bench dwarf" ;;
    times) echo times ;;
    *) echo "setup.sh: unknown purpose '$1' (demo, kit, test or times)" >&2; return 2 ;;
  esac
}

packages_of() {
  local wanted
  wanted=" $(purpose_groups "$1") " || return 2
  while read -r group rest; do
    [[ -n $group && $wanted == *" $group "* ]] || continue
    for p in ${rest%%#*}; do echo "$p"; done
  done <<<"$groups"
}

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
purpose=${1:-test}
mapfile -t packages < <(packages_of "$purpose")
((${#packages[@]})) || exit 2
if ((list)); then printf '%s\n' "${packages[@]}"; exit 0; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
