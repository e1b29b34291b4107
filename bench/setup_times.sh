#!/usr/bin/env bash
# The README's two commands timed on a fresh Debian 12 machine: a debootstrap'd root, copied
# anew for each command, holding the committed tree (git archive HEAD, or KIT_REV: an older
# revision gives the figures from before a change). Each command runs
# twice there: first with nothing installed (the packages' download and install included), then
# again from fresh build folders with the packages already there. Prints each run's wall time,
# the CPU time of its processes and the machine's load beside it; the test command's own
# report splits its runs into phases.
#   bench/setup_times.sh DIR [demo|test|both]     (as root; DIR must not be inside the tree)
# DIR keeps the pristine root (DIR/pristine, made once: about 300 MB) for later runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: setup_times.sh DIR [demo|test|both]}
which=${2:-both}
[ "$(id -u)" -eq 0 ] || { echo "setup_times.sh: debootstrap and chroot need root" >&2; exit 2; }
"$root/scripts/setup.sh" times
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

if [ ! -x "$dir/pristine/bin/bash" ]; then
  rm -rf "$dir/pristine"
  debootstrap bookworm "$dir/pristine" http://deb.debian.org/debian
fi

mounted=()
cleanup() {
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
}
trap cleanup EXIT

timed() {
  local box=$1 label=$2 command=$3 start
  echo "== $label: $command   (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  start=$(date +%s)
  chroot "$box" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    bash -c "cd /kit && $command > /kit.log 2>&1; status=\$?; times; exit \$status" \
    >"$dir/$label.times" 2>&1 || { tail -30 "$box/kit.log"; echo "$label failed" >&2; return 1; }
  printf '   %s: %d s wall; CPU of its processes (user, system): %s\n' "$label" \
    $(($(date +%s) - start)) "$(tail -1 "$dir/$label.times")"
  cp "$box/kit.log" "$dir/$label.log"
  grep -A12 '^== time by phase' "$box/kit.log" || true
}

run() {
  local name=$1 command=$2 box="$dir/$1"
  rm -rf "$box"
  cp -a "$dir/pristine" "$box"
  mount -t proc proc "$box/proc" && mounted+=("$box/proc")
  mount --bind /dev "$box/dev" && mounted+=("$box/dev")
  cp /etc/resolv.conf "$box/etc/resolv.conf"
  mkdir "$box/kit"
  git -C "$root" archive "${KIT_REV:-HEAD}" | tar -x -C "$box/kit"
  timed "$box" "$name-fresh" "$command"
  rm -rf "$box"/kit/build*
  timed "$box" "$name-installed" "$command"
}

case $which in
  demo) run demo ./scripts/demo.sh ;;
  test) run test ./scripts/test.sh ;;
  both) run demo ./scripts/demo.sh && run test ./scripts/test.sh ;;
  *) echo "setup_times.sh: demo, test or both, not '$which'" >&2; exit 2 ;;
esac
