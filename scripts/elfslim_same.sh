#!/usr/bin/env bash
# Runs two builds of elfslim on the same images and says where they differ: the console text,
# the exit status, or the bytes of the reduced image (or whether one was written at all).
# Meant for changes inside the tool that must leave every run as it was, for example:
#   git worktree add /tmp/before main && ./scripts/build.sh /tmp/before/build
#   ./scripts/elfslim_same.sh /tmp/before/build/strip/elfslim build/strip/elfslim build/applets/*.elf corpus/*
# Exits 0 when every image gives the same run under both, 1 otherwise.
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 ELFSLIM_BEFORE ELFSLIM_AFTER IMAGE..." >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run in a folder of its own, as input.elf, so both see the same path and write the same
# output name. Prints the status, then the console text, then the output's bytes in hex.
run() {
  local tool=$1 image=$2 dir=$3
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$image" "$dir/input.elf"
  (cd "$dir" && "$tool" input.elf >stdout 2>stderr; echo "status $?" >status)
  {
    cat "$dir/status"
    echo "-- stdout"
    cat "$dir/stdout"
    echo "-- stderr"
    cat "$dir/stderr"
    echo "-- output"
    if [ -e "$dir/input_new.elf" ]; then od -An -tx1 -v "$dir/input_new.elf"; else echo "(none)"; fi
  } >"$dir.run"
}

same=0
differ=0
for image in "$@"; do
  [ -f "$image" ] || continue
  run "$before" "$image" "$work/before"
  run "$after" "$image" "$work/after"
  if cmp -s "$work/before.run" "$work/after.run"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "differs: $image"
    diff "$work/before.run" "$work/after.run" | head -20
  fi
done
echo "$same images run the same, $differ differ"
[ "$differ" -eq 0 ]
