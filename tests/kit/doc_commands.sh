#!/usr/bin/env bash
# Runs every shell command that the given documents show (their ```sh blocks), in order, as a
# reader would type them: one shell for all of them, so that `export` and what a document made
# carry on to the next, each document starting in the source folder (as a reader who opens it
# there), with HOME a scratch folder (so ~/applet-kit and ~/stopwatch land there). A command fails the test with its document and line. What differs from a reader's run:
#   - KIT_BUILD and KIT_DEMO_BUILD point scripts/install.sh and scripts/demo.sh at this build,
#     so that the kit is not built a second time;
#   - a run with --window gets SDL's offscreen video driver and no sound device, runs for a few
#     seconds and is then closed with SIGTERM, as its close button would close it (exit 0);
#   - gdb-multiarch runs with -batch (it quits after its -ex commands) once the simulator's
#     GDB port listens; the port 1234 of the documents becomes a free one. It must say nothing
#     on its error stream (no warning loading the image, no command refused), a `break` that is
#     followed by `continue` must stop there, and every `print` must print a value;
#   - ./scripts/test.sh is not run: it is the command that runs this test (.ci/run runs it).
#   doc_commands.sh BUILD_DIR SOURCE_DIR DOCUMENT...
set -euo pipefail
build=$1
source=$2
shift 2
work=$(mktemp -d)
cleanup() {
  # Background commands of the documents (phonesim --gdb ... &) that are still running.
  local pids
  pids=$(jobs -p)
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"

# The commands of one document: "FILE:LINE<TAB>command", lines ending in a backslash joined.
commands_of() {
  awk -v file="$1" '
    /^```sh[[:space:]]*$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    inside {
      if (text == "") start = FNR
      line = $0
      if (line ~ /\\$/) { text = text substr(line, 1, length(line) - 1); next }
      text = text line
      if (text !~ /^[[:space:]]*(#.*)?$/) printf "%s:%d\t%s\n", file, start, text
      text = ""
    }' "$source/$1"
}

# A TCP port nobody listens on, and whether one is listened on (from /proc, without connecting:
# the simulator's stub takes one client).
listening() { awk -v p="$(printf '%04X' "$1")" '$4 == "0A" && $2 ~ ":" p "$" { found = 1 } END { exit !found }' /proc/net/tcp; }
port=$((20000 + RANDOM % 20000))
while listening "$port"; do port=$((port + 1)); done

export HOME="$work/home" KIT_BUILD="$build" KIT_DEMO_BUILD="$build"
count=0
fail() { printf '\ndoc_commands: %s: %s\n' "$1" "$2" >&2; exit 1; }
for doc in "$@"; do
  [ -f "$source/$doc" ] || fail "$doc" "no such document"
  cd "$source"
  while IFS=$'\t' read -r where command; do
    command=${command//1234/$port}
    case $command in
      ./scripts/test.sh*) printf '\n== %s (not run here: it runs this test) %s\n' "$where" "$command"; continue ;;
    esac
    printf '\n== %s\n$ %s\n' "$where" "$command"
    count=$((count + 1))
    started=$SECONDS
    if [[ $command == *--window* ]]; then
      SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy eval "$command &"
      pid=$!
      sleep 3
      kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; fail "$where" "the window ended before it was closed"; }
      kill -TERM "$pid"
      wait "$pid" || fail "$where" "exit status $? after the window was closed"
    elif [[ $command == gdb-multiarch* ]]; then
      for _ in $(seq 100); do listening "$port" && break; sleep 0.1; done
      eval "gdb-multiarch -batch -nx ${command#gdb-multiarch}" </dev/null >"$work/gdb.out" 2>"$work/gdb.err" ||
        { rc=$?; cat "$work/gdb.out" "$work/gdb.err"; fail "$where" "exit status $rc"; }
      cat "$work/gdb.out"
      [ ! -s "$work/gdb.err" ] || { cat "$work/gdb.err"; fail "$where" "gdb-multiarch complained (above)"; }
      if [[ $command == *'-ex "break '* && $command == *'-ex continue'* ]]; then
        grep -q '^Breakpoint 1, ' "$work/gdb.out" || fail "$where" "gdb did not stop at the breakpoint"
      fi
      prints=$(grep -o -- '-ex "print ' <<<"$command" | wc -l)
      for k in $(seq "$prints"); do
        grep -q "^\\\$$k = " "$work/gdb.out" || fail "$where" "print number $k printed no value"
      done
    else
      eval "$command" </dev/null || fail "$where" "exit status $?"
    fi
    printf '(%d s)\n' $((SECONDS - started))
  done < <(commands_of "$doc")
done
printf '\n%d commands run from %s\n' "$count" "$*"
[ "$count" -gt 0 ] || fail "$*" "no commands found"
