// Plain loops that benchmarks compare with, compiled at -O3 -march=native (see bench/CMakeLists.txt).
// Each group of peers lives in its own file in this folder and declares its functions in a header beside it.
