#!/usr/bin/env bash
# phonesim's speed beside the CPU engine's floors, measured in one run on this machine:
#
#   start-up   a headless run of the clock plugin (IMAGE end 1), start to exit, against a bare
#              process that opens unicorn, maps memory and runs one instruction
#              (median wall time and peak RSS; target: at most 1.5 x the floor)
#   messages   message 1009/1 a second to the clock and RAM plugins (bench/plugin_messages,
#              trace on as in a real run), against a bare unicorn loop calling a handler that
#              makes three SVCs answered by an interrupt hook
#              (targets: RAM plugin at least 0.5 x, clock plugin at least 0.35 x the floor; medians of
#              several runs, see below); beside
#              them the clock plugin with the trace off, and a message it ignores, which calls
#              no service: what delivery alone costs
#   reset      Simulator::reset() after a run of the clock plugin, against Simulator::create()
#              (bench/simulator_reset; target: well under a millisecond)
#   fuzzer     executions a second of the service fuzzer, when FUZZ_BUILD names the clang build
#              (KIT_FUZZ=ON) that holds fuzz/service_args_fuzz (target: 1000 or more)
#
#   bench/phonesim_speed.sh [BUILD_DIR]     (RUNS=21 start-ups by default; builds what it needs)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${RUNS:-21}
ninja -C "$build" -j2 phonesim_program unicorn_floor_start unicorn_floor_svc plugin_messages simulator_reset applet_images > /dev/null

phonesim="$build/phonesim/phonesim"
floor_start="$build/bench/unicorn_floor_start"
floor_svc="$build/bench/unicorn_floor_svc"
image="$build/applets/nimbrel_clock_new.elf"
work=$(mktemp -d "${TMPDIR:-/tmp}/phonesim_speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

# Prints "wall_seconds peak_rss_kib" of one run.
run_once() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -v -o "$work/time.txt" "$@" > /dev/null 2>&1
  local t1=$EPOCHREALTIME
  echo "$(calc "$t1 - $t0") $(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
}

# The two take turns in every round, so that a slow spell of the machine hits both.
: > "$work/floor"; : > "$work/sim"
for _ in $(seq "$runs"); do
  run_once "$floor_start" >> "$work/floor"
  run_once "$phonesim" "$image" end 1 >> "$work/sim"
done
floor_wall=$(cut -d' ' -f1 "$work/floor" | median)
sim_wall=$(cut -d' ' -f1 "$work/sim" | median)
floor_rss=$(cut -d' ' -f2 "$work/floor" | median)
sim_rss=$(cut -d' ' -f2 "$work/sim" | median)
libs=$(LD_TRACE_LOADED_OBJECTS=1 "$phonesim" | wc -l)

# Rates per second of CPU time (Google Benchmark's rate counters count CPU time, and so does the
# floor), so that other work on the machine does not show. A process's rate varies from run to
# run by up to a third on a shared machine (where its code and buffers land): the floor is the
# median of five runs, three before phonesim's benchmark and two after, and each of phonesim's
# rates the median of five repetitions.
: > "$work/floor_svc"
for _ in 1 2 3; do "$floor_svc" >> "$work/floor_svc"; done
"$build/bench/plugin_messages" --benchmark_filter='deliver/(clock|ram)_reduced(_ignored|_no_trace)?/' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
  > "$work/messages.json" 2> /dev/null
for _ in 1 2; do "$floor_svc" >> "$work/floor_svc"; done
floor_rate=$(median < "$work/floor_svc")
rate_of() {
  awk -v name="$1" '
    /"name":/ { hit = index($0, "\"deliver/" name "/100000_median\"") > 0 }
    hit && /"messages\/s":/ { gsub(/[^0-9.e+]/, "", $2); print $2; exit }' FS=': ' "$work/messages.json"
}
clock_rate=$(rate_of clock_reduced)
ram_rate=$(rate_of ram_reduced)
ignored_rate=$(rate_of clock_reduced_ignored)
untraced_rate=$(rate_of clock_reduced_no_trace)

printf '%-34s %14s %14s %8s %8s\n' measure phonesim floor ratio target
printf '%-34s %11.1f ms %11.1f ms %8.2f %8s\n' "headless run (IMAGE end 1), wall" \
  "$(calc "$sim_wall * 1000")" "$(calc "$floor_wall * 1000")" "$(calc "$sim_wall / $floor_wall")" "<= 1.5"
printf '%-34s %10.1f MiB %10.1f MiB %8.2f\n' "  peak RSS" "$(calc "$sim_rss / 1024")" "$(calc "$floor_rss / 1024")" \
  "$(calc "$sim_rss / $floor_rss")"
printf '%-34s %14s\n' "  shared objects loaded" "$libs"
printf '%-34s %12.0fk %12.0fk %8.2f %8s\n' "messages/s to the RAM plugin" "$(calc "$ram_rate / 1000")" \
  "$(calc "$floor_rate / 1000")" "$(calc "$ram_rate / $floor_rate")" ">= 0.5"
printf '%-34s %12.0fk %12.0fk %8.2f %8s\n' "messages/s to the clock plugin" "$(calc "$clock_rate / 1000")" \
  "$(calc "$floor_rate / 1000")" "$(calc "$clock_rate / $floor_rate")" ">= 0.35"
printf '%-34s %12.0fk %12.0fk %8.2f\n' "  the same with the trace off" "$(calc "$untraced_rate / 1000")" \
  "$(calc "$floor_rate / 1000")" "$(calc "$untraced_rate / $floor_rate")"
printf '%-34s %12.0fk %12.0fk %8.2f\n' "  a message it ignores (no service)" "$(calc "$ignored_rate / 1000")" \
  "$(calc "$floor_rate / 1000")" "$(calc "$ignored_rate / $floor_rate")"

"$build/bench/simulator_reset" --benchmark_format=json > "$work/reset.json" 2> /dev/null
time_of() {
  awk -v name="$1" '
    /"name":/ { hit = index($0, "\"" name "\"") > 0 }
    hit && /"real_time":/ { gsub(/[^0-9.e+-]/, "", $2); print $2; exit }' FS=': ' "$work/reset.json"
}
printf '%-34s %11.1f us %11.1f us %8.2f %8s\n' "reset after a run / new phone" "$(time_of reset_after_a_run)" \
  "$(time_of create)" "$(calc "$(time_of reset_after_a_run) / $(time_of create)")" "< 1000 us"

if [ -n "${FUZZ_BUILD:-}" ]; then
  fuzzer="$FUZZ_BUILD/fuzz/service_args_fuzz"
  mkdir "$work/corpus"
  # Per-input leak checks off, as fuzz/service_fuzz.cmake explains: the reused phone keeps its
  # caches across inputs, so those checks would scan all memory again and again; the leak check
  # at exit still runs.
  "$fuzzer" -seed=1 -max_len=512 -detect_leaks=0 -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 "$work/corpus" \
    > /dev/null 2> "$work/fuzz.txt" || { tail -20 "$work/fuzz.txt" >&2; exit 1; }
  execs=$(awk '/stat::number_of_executed_units/ {n = $2} END {print n}' "$work/fuzz.txt")
  secs=$(awk '/stat::average_exec_per_sec/ {print $2}' "$work/fuzz.txt")
  printf '%-34s %14s %14s %8s %8s\n' "service fuzzer, executions/s" "$secs" "-" "-" ">= 1000"
  printf '%-34s %14s\n' "  executions" "$execs"
fi
