#!/usr/bin/env bash
# The Debian package: cpack -G DEB makes applet-kit_<version>_amd64.deb, whose dependencies
# name what the kit needs at run time; unpacked into a temporary root, a project made from it
# builds and passes its tests against it.
#   deb_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'deb_package: %s\n' "$*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; die "cpack failed"; }
deb="$work/out/applet-kit_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/out"; die "no $(basename "$deb")"; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for need in gcc-arm-none-eabi binutils-arm-none-eabi cmake fonts-terminus-otb \
            libunicorn2 libfreetype6 libpng16-16 libsdl2-2.0-0 libstdc++6; do
  [[ ", $depends," == *", $need"[\ ,]* ]] || die "Depends lacks $need"
done

dpkg-deb -x "$deb" "$work/root"
prefix="$work/root/usr"
for f in bin/elfslim bin/phonesim bin/pic88 bin/applet-kit lib/cmake/AppletKit/AppletKitConfig.cmake \
         lib/cmake/AppletKit/AppletKitConfigVersion.cmake share/applet-kit/arm-none-eabi.cmake \
         share/applet-kit/runtime/firmware.h share/doc/applet-kit/firmware.md; do
  [ -e "$prefix/$f" ] || die "the package lacks /usr/$f"
done

"$prefix/bin/applet-kit" new from_deb --dir "$work/projects"
app="$work/projects/from_deb"
cmake -S "$app" -B "$app/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$app/build"
ctest --test-dir "$app/build" --output-on-failure
