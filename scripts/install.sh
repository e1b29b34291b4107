#!/usr/bin/env bash
# Installs the kit for writing applets into PREFIX (default ~/applet-kit): the packages it needs
# (scripts/setup.sh kit), a build without the tests and the kit's own applets in build-kit/,
# then `cmake --install` (the programs stripped; docs/authors-guide.md tells how to get them
# with their debug information).
#   scripts/install.sh [PREFIX]        KIT_BUILD=DIR builds in DIR instead (any build will do)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-"$HOME/applet-kit"}
build=${KIT_BUILD:-"$root/build-kit"}
"$root/scripts/setup.sh" kit
# -O2 rather than Release's -O3, at which GCC 12 warns falsely (-Wrestrict) about adding strings.
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DBUILD_TESTING=OFF -DKIT_APPLETS=OFF \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null
echo "The kit is in $prefix: put $prefix/bin on your PATH."
