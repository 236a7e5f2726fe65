// The plain median loops again, compiled for AVX2 + FMA without AVX-512 (-march=haswell, set in
// bench/CMakeLists.txt): the instruction set of the library's top level.
#define MedianNthElement_8u MedianNthElementAvx2_8u
#define MedianNthElement_16s MedianNthElementAvx2_16s
#define MedianNthElement_32f MedianNthElementAvx2_32f
#define MedianNetwork_8u MedianNetworkAvx2_8u
#define MedianNetwork_16s MedianNetworkAvx2_16s
#define MedianNetwork_32f MedianNetworkAvx2_32f
#include "peers/median_peers.cpp"
