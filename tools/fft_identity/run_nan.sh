#!/bin/sh
# The dense-NaN comparison (nan_mix.cpp) of two builds at every level, on the shims that run.sh builds (written
# to <new build dir>/fft_identity).
# Usage: tools/fft_identity/run_nan.sh <old build dir> <new build dir> [min order [max order [seeds]]]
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
g++ -std=c++20 -O2 -o "$out/nan_mix" "$here/nan_mix.cpp" -ldl
exec nice "$out/nan_mix" "$out/shim_old.so" "$out/shim_new.so" ${3:-4} ${4:-14} ${5:-16}
