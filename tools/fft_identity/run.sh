#!/bin/sh
# Builds the two shims (old build's core archive, new build's core archive) and the comparison drivers, then runs
# the comparisons (the engine and its users; the l9 two-level split pass on its own).
# Usage: tools/fft_identity/run.sh <old build dir> <new build dir> [max order [min order]]
# Both builds must be of the same surface (the headers of the new build are used for both shims).
set -e
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
out=$new/fft_identity
mkdir -p "$out"
flags="-std=c++20 -O2 -fPIC -fvisibility=hidden -I$src -I$src/include -I$new/generated/include"
g++ $flags -c "$here/shim.cpp" -o "$out/shim.o"
for side in old new; do
  eval dir=\$$side
  g++ -shared -o "$out/shim_$side.so" "$out/shim.o" "$dir/libquillon_waveprim_core.a" \
    -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -lpthread -lm
done
g++ -std=c++20 -O2 -o "$out/compare" "$here/compare.cpp" -ldl
g++ -std=c++20 -O2 -o "$out/split_pass" "$here/split_pass.cpp" -ldl
status=0
nice "$out/compare" "$out/shim_old.so" "$out/shim_new.so" ${3:-22} ${4:-0} || status=1
nice "$out/split_pass" "$out/shim_old.so" "$out/shim_new.so" || status=1
exit $status
