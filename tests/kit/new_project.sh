#!/usr/bin/env bash
# `applet-kit new` against careless and hostile names and folders, each row in miniature on a
# kit laid out as installed (bin/, share/applet-kit/templates): a refusal says why, exits 2 and
# makes nothing; a project that is made prints next commands that, pasted into a shell, hand
# cmake and ctest exactly the project's paths and run nothing else.
#   new_project.sh SOURCE_DIR [ROW]     ROW: run only that row; --list: the rows' names
set -euo pipefail
source=$1
only=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
die() { printf 'new_project: %s: %s\n' "$row" "$*" >&2; exit 1; }

mkdir -p "$work/kit/bin" "$work/kit/share/applet-kit"
cp "$source/kit/applet-kit" "$work/kit/bin/"
cp -r "$source/kit/templates" "$work/kit/share/applet-kit/"
kit=$work/kit/bin/applet-kit

# Runs applet-kit new ARGS... in a fresh folder $here; its output in $out, its status in $status.
new() {
  here=$work/rows/$row
  mkdir -p "$here"
  set +e
  out=$(cd "$here" && "$kit" new "$@" 2>&1)
  status=$?
  set -e
}
refused() {  # MESSAGE: exit status 2, the message said, nothing made
  [ "$status" -eq 2 ] || die "exit status $status, not 2: $out"
  [[ $out == *"$1"* ]] || die "no '$1' in: $out"
  [ -z "$(ls -A "$here")" ] || die "a refusal made $(ls -A "$here")"
}
# The printed commands run by a shell with cmake and ctest standing in: each prints its
# arguments one to a line. Compared with what they must be, then the project must be there.
pasted() {  # DEST: the project's folder as given
  [ "$status" -eq 0 ] || die "exit status $status: $out"
  local got want prefix
  prefix=$(cd "$work/kit" && pwd)
  got=$(cd "$here" && bash -c 'cmake() { printf "cmake"; printf " <%s>" "$@"; echo; }
                             ctest() { printf "ctest"; printf " <%s>" "$@"; echo; }
                             eval "$1"' - "$(sed 1d <<<"$out")")
  want=$(printf 'cmake <-S> <%s> <-B> <%s> <-DCMAKE_PREFIX_PATH=%s>\ncmake <--build> <%s>\nctest <--test-dir> <%s>' \
         "$1" "$1/build" "$prefix" "$1/build" "$1/build")
  [ "$got" = "$want" ] || die "the printed commands give
$got
instead of
$want"
  [ -f "$here/$1/CMakeLists.txt" ] || die "no project in $1"
  [ -z "$(find "$work" -name pwned)" ] || die "a command in a folder's name ran"
}

row_names_of_link_libraries() {
  for name in gcc c m nosys; do
    new "$name"
    refused "'$name' is the name of a library the toolchain links (lib$name.a)"
  done
}
row_names_of_cmake_targets() {
  for name in all ALL_BUILD test clock_reduced applet_runtime; do
    new "$name"
    refused "'$name' is a name that CMake or the kit's build uses"
  done
}
row_folders_cmake_cannot_take() {
  for folder in 'a"b' 'a;b' $'a\nb' 'a\b' 'a#b' 'a[b' 'a|b' 'a:b' $'a\eb'; do
    new clock --dir "$folder"
    refused "which CMake cannot configure or build in"
    [[ $out != *$'\e'* ]] || die "an escape reached the terminal: $out"
  done
}
row_a_folder_with_a_space_quote_and_command() {
  new clock --dir "my apps \$(touch pwned) 'x' \`touch pwned\`"
  pasted "my apps \$(touch pwned) 'x' \`touch pwned\`/clock"
}
row_a_folder_named_like_an_option() {
  new clock --dir -p
  pasted ./-p/clock
}
row_options_end_before_the_name() {
  new --dir apps -- clock
  pasted apps/clock
}
row_controls_in_a_name() {
  new $'x\e[31m'
  refused "'x?[31m' is not a C identifier"
}
row_a_template_outside_the_templates() {
  new clock --template ../templates/page
  refused "no template '../templates/page'"
}

rows=$(declare -F | sed -n 's/^declare -f row_//p')
if [ "$only" = --list ]; then
  printf '%s\n' $rows
  exit 0
fi
for row in $rows; do
  [ -z "$only" ] || [ "$only" = "$row" ] || continue
  "row_$row"
  printf 'ok  %s\n' "$row"
done
