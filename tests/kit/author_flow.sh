#!/usr/bin/env bash
# The applet author's whole flow against the installed kit, as the README tells it:
# install into a temporary prefix, move it (the tree must not depend on where it was put), make
# a project from every template, configure, build and test each with only the prefix, then
# break one line of each applet and see its tests fail.
#   author_flow.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() { printf '\n== %s\n' "$*"; }
die() { printf 'author_flow: %s\n' "$*" >&2; exit 1; }

step "install into a temporary prefix, then move it"
cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/kit"
prefix="$work/kit"
# Text files of the kit name nothing of the source or build tree.
if grep -rIl -e "$source" -e "$build" "$prefix"; then
  die "the installed kit refers to the source or build tree (files above)"
fi

step "the programs are installed stripped, and whole with --component debug"
has_symbols() { readelf -S "$1" | grep -q '\.symtab'; }
programs=(elfslim phonesim phonesim-window pic88 bcfg)
for p in "${programs[@]}"; do
  [ -f "$prefix/bin/$p" ] || die "bin/$p is not installed"
  if has_symbols "$prefix/bin/$p"; then die "bin/$p is installed with its symbols"; fi
done
bytes=$(du -sb "$prefix/bin" | cut -f1)
echo "bin/: $bytes bytes"
# The sanitizers' instrumentation makes their programs larger; the limit is the shipped build's.
if ! grep -q '^KIT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" && [ "$bytes" -gt $((15 * 1024 * 1024)) ]; then
  die "bin/ holds $bytes bytes, more than 15 MiB"
fi
cmake --install "$build" --prefix "$work/whole" --component debug >/dev/null
for p in "${programs[@]}"; do
  has_symbols "$work/whole/bin/$p" || die "--component debug installs bin/$p without its symbols"
done

step "applet-kit new refuses what it cannot make"
kit_new() { "$prefix/bin/applet-kit" new "$@" --dir "$work/refusals" 2>&1; }
mkdir -p "$work/refusals/full" "$work/refusals/empty"
touch "$work/refusals/full/keep" "$work/refusals/afile"
for bad in 9lives my-app "my app" "" "x;rm" \
           test clock_reduced full afile "a$(printf '%065d' 0)"; do
  if out=$(kit_new "$bad"); then die "applet-kit new accepted '$bad'"; fi
  printf '  %-12s %s\n' "'${bad:0:10}'" "$out"
done
if out=$(kit_new nosuch --template nosuch); then die "applet-kit new accepted template nosuch"; fi
kit_new empty >/dev/null || die "applet-kit new refused an existing empty folder"
[ -f "$work/refusals/empty/CMakeLists.txt" ] || die "nothing made in the empty folder"
[ -f "$work/refusals/full/keep" ] && [ ! -e "$work/refusals/full/CMakeLists.txt" ] ||
  die "a refused folder was changed"

# What each template's applet does wrong after one changed line, and the change.
declare -A broken=(
  [page]='s/^  fw_free_ws(text);$/  \/\/ leaks the wide string/'
  [plugin]='s|csm_close(unload);|fw_stop_timer(\&mytmr); /* never unloads */|'
  [settings]='s|^  settings_path = cfg_load_or_create(cfg, kSettingsPaths);$|  /* never loads its settings */|'
  [service]='s|^  fw_rename(kNewNote, kNote, \&error);$|  /* never puts the new note in place */|'
)

# The projects lie in a folder whose name holds a space, quotes and a command, all of which
# CMake takes; the commands applet-kit prints are pasted as an author would paste them.
projects="$work/my projects 'q' \$(touch pwned)"
for template in $(ls "$prefix/share/applet-kit/templates"); do
  name="my_$template"
  app="$projects/$name"
  step "$template: applet-kit new, then its printed commands: configure, build, test"
  "$prefix/bin/applet-kit" new "$name" --template "$template" --dir "$projects" | tee "$work/$name.new.log"
  printed() { sed -n "$1p" "$work/$name.new.log"; }
  # Nothing from the environment but the prefix: no toolchain file, no compiler variables.
  (unset CC CXX CMAKE_TOOLCHAIN_FILE; eval "$(printed 2)") >"$work/$name.configure.log" ||
    { cat "$work/$name.configure.log"; die "$template: configure failed"; }
  eval "$(printed 3)" || die "$template: build failed"
  eval "$(printed 4) --output-on-failure" || die "$template: the generated tests fail"
  [ -z "$(find "$work" -name pwned)" ] || die "$template: a command in the folder's name ran"
  # A second configure of the same folder, as after any edit of CMakeLists.txt.
  cmake "$app/build" >/dev/null || die "$template: the second configure fails"
  [ -f "$app/build/$name.elf" ] && [ -f "$app/build/${name}_new.elf" ] || die "$template: no images"
  if [ "$template" = page ]; then
    step "page: APPLET_COVERAGE=ON, the tests, then the target coverage merges both scenarios' lines"
    cmake -DAPPLET_COVERAGE=ON "$app/build" >/dev/null || die "page: configure with APPLET_COVERAGE fails"
    ctest --test-dir "$app/build" >/dev/null || die "page: the tests fail with APPLET_COVERAGE"
    cmake --build "$app/build" --target coverage 2>&1 | tee "$work/coverage.log" || die "page: the target coverage fails"
    merged="$app/build/coverage/coverage.info"
    # The scenario presses enter twice; the full and the reduced image's runs add up.
    presses=$(grep -n -F '++presses' "$app/$name.cpp" | cut -d: -f1)
    awk -v line="$presses" '/^SF:/ { own = $0 ~ /\/'"$name"'\.cpp$/ } own && $0 == "DA:" line ",4" { found = 1 }
                            END { exit !found }' "$merged" || { cat "$merged"; die "page: line $presses is not counted 4 times"; }
    grep -q '^SF:.*/share/applet-kit/runtime/page\.cpp$' "$merged" || die "page: the runtime's lines are missing"
    said=$(sed -n 's/^coverage: \([0-9]* of [0-9]* lines\).*merged into.*/\1/p' "$work/coverage.log")
    [ -n "$said" ] || die "page: the target coverage named no totals"
    if command -v lcov >/dev/null; then
      lcov --summary "$merged" 2>&1 | grep -qF "($said)" || die "page: lcov --summary does not give $said"
    fi
    if command -v genhtml >/dev/null; then
      [ -f "$app/build/coverage/html/index.html" ] || die "page: genhtml wrote no report"
    fi
  fi
  if [ "$template" = service ]; then
    step "service: the plugin's five services are listed; without the plugin the run faults naming the number"
    listed=$("$prefix/bin/phonesim" --plugin "$app/build/${name}_plugin.so" --list-services)
    [ "$(grep -c "(plugin ${name}_plugin)" <<<"$listed")" -eq 5 ] || { echo "$listed"; die "service: not five plugin services"; }
    mkdir -p "$work/bare4" && cp -r "$app/tests/drive4/." "$work/bare4/"
    if "$prefix/bin/phonesim" --drive "4=$work/bare4" "$app/build/${name}_new.elf" >"$work/bare.log" 2>&1; then
      die "service: the run without the plugin did not fault"
    fi
    for said in "unknown service 0x1F0" "SERVICES table" "--plugin LIB.so"; do
      grep -qF -- "$said" "$work/bare.log" || { cat "$work/bare.log"; die "service: the fault does not say: $said"; }
    done
  fi

  step "$template: one line broken, the tests must fail"
  [ -n "${broken[$template]:-}" ] || die "$template: no breaking change known for this template"
  before=$(cksum <"$app/$name.cpp")
  sed -i "${broken[$template]}" "$app/$name.cpp"
  [ "$before" != "$(cksum <"$app/$name.cpp")" ] || die "$template: the breaking change did not apply"
  cmake --build "$app/build" || die "$template: the broken applet does not build"
  if ctest --test-dir "$app/build" --output-on-failure; then
    die "$template: the tests pass with the broken applet"
  fi
  # Both images' tests, not just one of them.
  failed=$(ctest --test-dir "$app/build" 2>/dev/null | grep -c '(Failed)' || true)
  [ "$failed" -eq 2 ] || die "$template: $failed of 2 tests failed with the broken applet"
done
step "done"
