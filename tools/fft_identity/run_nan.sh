#!/bin/sh
# The dense-NaN comparison (nan_mix.cpp) of two builds at every level, on the shims that run.sh builds (written
# to <new build dir>/fft_identity).
# Usage: tools/fft_identity/run_nan.sh <old build dir> <new build dir> [min order [max order [seeds]]]
set -e
here=$(cd "$(dirname "$0")" && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
out=$new/fft_identity
"$here/../common/build.sh" "$new" "fft_identity/shims=$old" fft_identity/nan_mix
exec nice "$out/nan_mix" "$out/shim_old.so" "$out/shim_new.so" ${3:-4} ${4:-14} ${5:-16}
