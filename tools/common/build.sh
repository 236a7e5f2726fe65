#!/bin/sh
# Builds the old-against-new comparison programs of tools/ (they share tools/common/loader.h) against a build tree.
# Usage: tools/common/build.sh <build dir> <target>...
#   compare_fft_users, compare_iir_biquad, compare_iir_designs, compare_init_filters, compare_fir_states,
#   compare_threshold_scaled, compare_threshold_complex, compare_vecmath_complex, compare_vecmath_kernels,
#   compare_cmul, erf_accuracy, compare_crosscorr,
#   time_sincos                          -> <build dir>/<target>
#   fft_identity/compare, fft_identity/split_pass, fft_identity/nan_mix, fft_identity/speed
#                                        -> <build dir>/fft_identity/
#   fft_identity/shims=<old build dir>   the FFT engine shims (fft_identity/shim.cpp) linked against the old build's
#                                        core archive and this build's -> <build dir>/fft_identity/shim_old.so, shim_new.so
#                                        (both compiled with this build's headers: the two must be of one surface)
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
shift
cxx="g++ -std=c++20 -O2 -I$src -I$src/include -I$build/generated/include"
mkdir -p "$build/fft_identity"
for target in "$@"; do
  case $target in
    compare_fft_users | compare_iir_biquad | compare_init_filters | compare_fir_states)
      $cxx -o "$build/$target" "$src/tools/$target.cpp" -ldl ;;
    compare_iir_designs)
      $cxx -o "$build/$target" "$src/tools/$target.cpp" -lmpfr -lgmp -ldl ;;
    compare_threshold_scaled | compare_threshold_complex | compare_cmul)
      $cxx -ffp-contract=off -o "$build/$target" "$src/tools/$target.cpp" -ldl ;;
    compare_vecmath_complex)
      $cxx -ffp-contract=off -pthread -I"$src/tests/vecmath" -o "$build/$target" "$src/tools/$target.cpp" \
        -lmpfr -lgmp -ldl ;;
    compare_vecmath_kernels)
      $cxx -ffp-contract=off -mfma -pthread -I"$src/tests/vecmath" -o "$build/$target" "$src/tools/$target.cpp" \
        -lmpfr -lgmp -ldl ;;
    compare_crosscorr)  # with the benchmarks' AVX2 direct loop, compiled as bench/CMakeLists.txt compiles it
      g++ -std=c++20 -O3 -march=haswell -mavx2 -mfma -I"$src/bench" -c -o "$build/conv_avx2_peers.o" \
        "$src/bench/peers/conv_avx2_peers.cpp"
      $cxx -o "$build/$target" "$src/tools/$target.cpp" "$build/conv_avx2_peers.o" -ldl ;;
    time_sincos)  # SLEEF's AVX2 kernel beside the two builds
      $cxx -mavx2 -mfma -o "$build/$target" "$src/tools/$target.cpp" -lsleef -ldl ;;
    erf_accuracy)
      $cxx -ffp-contract=off -pthread -o "$build/$target" "$src/tools/$target.cpp" -lmpfr -lgmp -ldl ;;
    fft_identity/compare | fft_identity/split_pass | fft_identity/nan_mix | fft_identity/speed)
      $cxx -o "$build/$target" "$src/tools/$target.cpp" -ldl ;;
    fft_identity/shims=*)
      old=$(cd "${target#fft_identity/shims=}" && pwd)
      out=$build/fft_identity
      $cxx -fPIC -fvisibility=hidden -c "$src/tools/fft_identity/shim.cpp" -o "$out/shim.o"
      for side in old new; do
        if [ $side = old ]; then dir=$old; else dir=$build; fi
        g++ -shared -o "$out/shim_$side.so" "$out/shim.o" "$dir/libquillon_waveprim_core.a" \
          -Wl,--exclude-libs,ALL -Wl,-Bsymbolic -lpthread -lm
      done ;;
    *)
      echo "unknown target $target" >&2
      exit 2 ;;
  esac
done
