#!/usr/bin/env bash
# Runs each hostile case of the tests alone, each in a process of its own, and prints its wall
# time and peak resident memory (/usr/bin/time -v, which counts the programs a test starts):
#   - the simulator's hostile applets and command lines (tests/phonesim/cli/hostile_test.cpp:
#     routines that queue themselves, texts and paths of 65535 characters drawn and played in
#     loops, writes past the drive quota, a read of a released image, escapes in a path,
#     oversized scripts, pictures, images and goldens, timers past their bound and re-armed
#     every tick, a timer that spins past the phone's CPU, processes past the table, files
#     created in a loop, images and scripts of /proc that read past their size, FIFOs), run
#     in-process as phonesim runs them;
#   - phonesim itself on files of /proc that state 0 bytes and read without end;
#   - the window's sound files (tests/phonesim/window/hostile_sound_test.cpp: a FLAC of silence
#     frames, a 16 MiB MP3, one WAV played 32 times at once, ...), with the longest frame;
#   - bcfg on hostile files and input (tests/bcfg/hostile_test.cpp), as the real program;
#   - pic88 on a 33 KB PNG declaring 16384x16384 pixels, as the real program;
#   - an applet filling a 64 MiB heap with one-byte blocks, as the real program;
#   - scripts that name paths out of their folder or through links, and goldens that are no
#     picture (tests/phonesim/cli/confined_paths_test.cpp);
#   - reloads in one phone (tests/phonesim/firmware/reload_test.cpp): a 400 KiB applet loaded
#     and unloaded 20 times in a 2 MiB heap, one of 1200 KiB 5 times, a small one 500 times;
#   - applet-kit new on hostile names and folders (tests/kit/new_project.sh);
#   - the heap's books under floods (bench/heap_floods): one-byte blocks filling a 64 MiB heap,
#     and 20,000 and 2,000,000 requests that no hole holds over 131,072 holes.
# Each row checks its outcome and exit status.
#
# Targets: every row within 20 s and under 256 MiB resident (768 MiB for the window's sound);
# the script ends with status 1 if a row misses either or fails its test.
#
#   bench/hostile_runs.sh [BUILD_DIR]   (build phonesim_cli_tests, phonesim_window_tests,
#                                        phonesim_firmware_tests, bcfg_tests, pic88 and
#                                        heap_floods first)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
for program in tests/phonesim/phonesim_cli_tests tests/phonesim/phonesim_window_tests tests/bcfg/bcfg_tests \
               tests/phonesim/phonesim_firmware_tests phonesim/pic88 bench/heap_floods; do
  [ -x "$build/$program" ] || { echo "no $build/$program: ninja -C $build ${program##*/}" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/time.log
out=$work/out.txt
missed=0
printf '%-52s %8s %10s  %s\n' row "wall s" "peak MiB" outcome

# measure ROW BOUND_MIB CHECK COMMAND...: runs COMMAND under /usr/bin/time; CHECK is a command
# that reads its output from $out and its status from $status and fails when the row failed.
measure() {
  local row=$1 bound=$2 check=$3
  shift 3
  set +e
  /usr/bin/time -v -o "$log" "$@" >"$out" 2>&1
  status=$?
  set -e
  local outcome=ok
  "$check" || outcome="TEST FAILED"
  local wall kib mib frame
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$log" |
         awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  if awk -v w="$wall" -v k="$kib" -v b="$bound" 'BEGIN { exit !(w > 20 || k > b * 1024) }'; then
    outcome="$outcome, OVER 20 s OR $bound MiB"
  fi
  frame=$(sed -n 's/^longest frame: //p' "$out")
  [ -z "$frame" ] || outcome="$outcome (longest frame $frame)"
  [ "${outcome%% (*}" = ok ] || missed=1
  printf '%-52s %8.2f %10s  %s\n' "$row" "$wall" "$mib" "$outcome"
}
gtest_passed() { grep -q '^\[  PASSED  \] 1 test' "$out"; }
status_zero() { [ "$status" -eq 0 ]; }

# gtest_rows PROGRAM SUITE BOUND_MIB: every row of a parameterised suite (Rows/SUITE.TEST/row).
gtest_rows() {
  local program=$build/$1 suite=$2 bound=$3 test row
  while read -r test row; do
    measure "$row" "$bound" gtest_passed "$program" --gtest_filter="Rows/$suite.$test/$row"
  done < <("$program" --gtest_list_tests --gtest_filter="Rows/$suite.*" |
           awk '/^Rows\// { sub(/\.$/, "", $1); split($1, s, "."); next } /^  / { split($1, t, "/"); print t[1], t[2] }')
}

gtest_rows tests/phonesim/phonesim_cli_tests HostileApplet 256
gtest_rows tests/phonesim/phonesim_window_tests HostileSound 768
gtest_rows tests/bcfg/bcfg_tests HostileBcfg 256

# 16384x16384 one-bit grey pixels, all zero: 33 KB of PNG, a gigabyte as RGBA.
python3 - "$work/bomb.png" <<'PY'
import struct, sys, zlib
w = h = 16384
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = (b'\0' * (1 + w // 8)) * h
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
PY
pic88_refused() { [ "$status" -eq 1 ] && grep -q 'is 16384x16384 pixels, more than a 0x88 picture can be' "$out"; }
measure pic88_png_of_16384x16384 256 pic88_refused "$build/phonesim/pic88" encode "$work/bomb.png" "$work/bomb.bin"

measure heap_one_byte_blocks_in_64_MiB 256 status_zero "$build/bench/heap_floods" blocks
measure heap_20000_failing_requests_over_131072_holes 256 status_zero "$build/bench/heap_floods" failing 20000
measure heap_2000000_failing_requests_over_131072_holes 256 status_zero "$build/bench/heap_floods" failing 2000000
# phonesim on /proc/self/pagemap as image and as script: a status and a message, no abort.
[ ! -x "$build/phonesim/phonesim" ] ||
  measure phonesim_on_proc_files 256 gtest_passed "$build/tests/phonesim/phonesim_cli_tests" \
    --gtest_filter=HostileProgram.FilesReadingPastTheirSizeEndWithAMessage

# An applet filling a 64 MiB heap with 8.4 million one-byte blocks, as the real program.
[ ! -x "$build/phonesim/phonesim" ] ||
  measure phonesim_heap_of_8.4_million_one_byte_blocks 256 gtest_passed "$build/tests/phonesim/phonesim_cli_tests" \
    --gtest_filter=HostileProgram.AHeapFullOfOneByteBlocksStaysWithinItsMemory
# Scripts naming paths out of their folder, links in the way, goldens that are no picture: 13
# runs, each refused or kept within its folders, with nothing outside them changed.
measure scripts_write_only_inside_their_folder 256 gtest_passed "$build/tests/phonesim/phonesim_cli_tests" \
  --gtest_filter=ConfinedPaths.ScriptsCannotWriteOutsideTheirFolderNorThroughLinks

measure reloads_400_KiB_x20_1200_KiB_x5_small_x500 256 gtest_passed \
  "$build/tests/phonesim/phonesim_firmware_tests" --gtest_filter=ReloadTest.UnloadedBlocksAreReusedByTheNextLoad

for row in $("$root/tests/kit/new_project.sh" "$root" --list); do
  measure "applet_kit_$row" 256 status_zero "$root/tests/kit/new_project.sh" "$root" "$row"
done
exit $missed
