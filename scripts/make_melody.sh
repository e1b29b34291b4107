#!/usr/bin/env bash
# Makes the demo phone's alarm melody, demo/drive0/Sounds/alarm.mp3: a bell-like tone sequence
# (two rising arpeggios and a pause, about 3 seconds, so that it loops as an alarm does)
# synthesised here as raw 16-bit samples and encoded to MP3 with Debian's lame. Installs lame
# when it is missing. Usage: scripts/make_melody.sh [OUTPUT.mp3]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/demo/drive0/Sounds/alarm.mp3"}

if ! command -v lame >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends lame
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 22050 samples a second, mono, signed 16-bit little-endian. Each note: a sine with a quieter
# octave above it, a 5 ms attack and an exponential decay, as a small bell sounds.
perl -e '
  use strict; use warnings;
  my $rate = 22050;
  my @notes = (523.25, 659.26, 783.99, 1046.50, 0, 523.25, 659.26, 783.99, 1046.50, 783.99, 1046.50, 0, 0, 0);
  my $note = 0.2;
  binmode STDOUT;
  for my $f (@notes) {
    for my $i (0 .. int($rate * $note) - 1) {
      my $t = $i / $rate;
      my $v = 0;
      if ($f > 0) {
        my $env = ($t < 0.005 ? $t / 0.005 : 1) * exp(-$t * 9);
        $v = $env * (0.8 * sin(2 * 3.14159265358979 * $f * $t) + 0.2 * sin(4 * 3.14159265358979 * $f * $t));
      }
      print pack("s<", int($v * 20000));
    }
  }
' > "$work/melody.raw"

lame --quiet -r -s 22.05 --bitwidth 16 --signed --little-endian -m m -b 48 -t "$work/melody.raw" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
