#!/bin/sh
# Builds the two shims (old build's core archive, new build's core archive), the comparison drivers and speed (for
# speed.sh), then runs the comparisons (the engine and its users; the l9 two-level split pass on its own).
# Usage: tools/fft_identity/run.sh <old build dir> <new build dir> [max order [min order]]
# Both builds must be of the same surface (the headers of the new build are used for both shims).
set -e
here=$(cd "$(dirname "$0")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
out=$new/fft_identity
"$here/../common/build.sh" "$new" "fft_identity/shims=$old" fft_identity/compare fft_identity/split_pass \
  fft_identity/speed
status=0
nice "$out/compare" "$out/shim_old.so" "$out/shim_new.so" ${3:-22} ${4:-0} || status=1
nice "$out/split_pass" "$out/shim_old.so" "$out/shim_new.so" || status=1
exit $status
