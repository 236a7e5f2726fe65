#!/bin/sh
# Runs tools/fft_identity/speed both ways round (OLD NEW and NEW OLD) a number of times on one core and prints per
# row the geometric mean of new/old over all runs, with the lowest and highest single figure. Which library is
# loaded first moves a row by itself; taking both orders equally often cancels that.
# Usage: tools/fft_identity/speed.sh <build dir with fft_identity/> [runs [core [kind [min order [max order]]]]]
# The build dir is the new build that run.sh built the shims and speed in.
# Keep the machine otherwise idle while it runs.
set -e
out=$(cd "$1/fft_identity" && pwd)
runs=${2:-3}
core=${3:-0}
shift $(($# < 3 ? $# : 3))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
while [ $i -lt "$runs" ]; do
  taskset -c "$core" "$out/speed" "$out/shim_old.so" "$out/shim_new.so" "$@" | awk 'NR>1 {print $1, $2, $5}' >>"$tmp/rows"
  taskset -c "$core" "$out/speed" "$out/shim_new.so" "$out/shim_old.so" "$@" | awk 'NR>1 {print $1, $2, 1 / $5}' >>"$tmp/rows"
  i=$((i + 1))
done
awk '
  !(($1, $2) in n) { order[++rows] = $1 SUBSEP $2; lo[$1, $2] = $3; hi[$1, $2] = $3 }
  { n[$1, $2]++; s[$1, $2] += log($3); if ($3 < lo[$1, $2]) lo[$1, $2] = $3; if ($3 > hi[$1, $2]) hi[$1, $2] = $3 }
  END {
    printf "%-22s %5s %9s %9s %9s\n", "row", "order", "new/old", "lowest", "highest"
    for (r = 1; r <= rows; ++r) {
      k = order[r]; split(k, f, SUBSEP)
      printf "%-22s %5d %9.3f %9.3f %9.3f\n", f[1], f[2], exp(s[k] / n[k]), lo[k], hi[k]
    }
  }' "$tmp/rows"
