#!/usr/bin/env bash
# Installs what is missing, then builds the kit twice and runs every test in each:
#   build/        gcc: the kit as it ships, every test (applets, installed kit, package)
#   build-clang/  clang with AddressSanitizer and UndefinedBehaviorSanitizer, and the libFuzzer
#                 targets: every test again under the sanitizers, and the fuzzers' short runs
# KIT_QUICK=1 stops after the gcc build's tests. A build folder configured before keeps its own
# settings. Ends with the time each phase took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
phases=()
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  phases+=("$(printf '%-22s %4d s' "$name" $((SECONDS - start)))")
}
report() { printf '\n== time by phase\n'; printf '  %s\n' "${phases[@]}"; }
trap report EXIT

# A configured folder keeps its settings (a developer's ccache, say); a new one gets ccache where
# the machine has it, and line tables for debug information: enough for a failing test's
# backtrace, and a third less compile time than full debug information.
configure() {
  local dir=$1
  shift
  [ -f "$dir/CMakeCache.txt" ] && return 0
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
}
build() { cmake --build "$1" -j "$jobs"; }
run_tests() { ctest --test-dir "$1" --output-on-failure -j "$jobs"; }

phase "setup" "$root/scripts/setup.sh" test

phase "gcc: configure" configure "$root/build" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
phase "gcc: build" build "$root/build"
phase "gcc: tests" run_tests "$root/build"

if [ "${KIT_QUICK:-0}" != 1 ]; then
  phase "clang: configure" configure "$root/build-clang" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKIT_SANITIZE=ON -DKIT_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
  phase "clang: build" build "$root/build-clang"
  phase "clang: tests" run_tests "$root/build-clang"
fi
