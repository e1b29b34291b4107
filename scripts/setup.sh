#!/usr/bin/env bash
# Installs everything the build, the tests, the fuzzer and the benchmarks need on a fresh Debian
# machine. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build make             # host build
  libgtest-dev libgmock-dev              # unit tests
  libbenchmark-dev time                  # benchmarks (/usr/bin/time -v for peak RSS)
  clang libclang-rt-14-dev               # libFuzzer and sanitizer runtimes
  gcc-arm-none-eabi binutils-arm-none-eabi   # the applets' cross toolchain
  libunicorn-dev pkg-config             # ARM CPU emulator behind the phone simulator
  libfreetype-dev fonts-terminus-otb     # the simulated screen's fonts (bitmap font through FreeType)
  libpng-dev                             # screenshots and pictures as PNG files
  libsdl2-dev xvfb xauth                 # the simulator's window, and a display for testing it
  libsndfile1-dev                        # the window's sound, decoded as it plays (mp3, ogg, wav, flac)
  gdb-multiarch                          # the real GDB client, against the simulator's GDB stub
  dpkg-dev                               # cpack -G DEB: dpkg-shlibdeps names the libraries the package needs
  nlohmann-json3-dev                     # JSON in bcfg, the settings editor
)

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
