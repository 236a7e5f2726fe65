// Radix-2 combine passes over interleaved complex doubles with the level's vectors (one point per 16-byte register,
// two per 32-byte register): blocks of L transformed points merged pairwise, pass by pass, into one transform of N
// points in natural order. The twiddles are w_N^j (j < N/4) of a quarter-turn table (cos, -sin per point); the second
// half of a block takes -i w as the product with (d, -c). Every product is rounded on its own (no fused operation at
// any level), so the results do not depend on the level, the group width or the order of the loops. The blocked
// path of mx and u8 merges its leaf blocks with them; at y8, e9 and l9 they are internal entries only.
// Include after frame/level.h and frame/simd.h.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "frame/simd.h"
#include "fft/fft_namespaces.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f64::combine {

using V = simd::Vec<double>;
inline constexpr int kPoints = simd::kLanes<V> / 2;  // complex points per register

// (v1, v0, v3, v2): real and imaginary parts of each point exchanged.
template <class W>
inline W Swap(W v) {
  using I = typename simd::VecOf<int64_t, sizeof(W)>::type;
  if constexpr (sizeof(W) == 32) return __builtin_shuffle(v, I{1, 0, 3, 2});
  else return __builtin_shuffle(v, I{1, 0});
}
// Real lanes of a, imaginary lanes of b.
template <class W>
inline W Blend(W a, W b) {
  using I = typename simd::VecOf<int64_t, sizeof(W)>::type;
  if constexpr (sizeof(W) == 32) return __builtin_shuffle(a, b, I{0, 5, 2, 7});
  else return __builtin_shuffle(a, b, I{0, 3});
}

// Points z = (a, b) times (c, d), each of c and d repeated over both lanes of its point: (a c - b d, b c + a d)
// forward, (a c + b d, b c - a d) with the conjugate for the inverse.
template <bool Inv>
inline V Mul(V z, V c, V d) {
  const V p = z * c, q = Swap(z) * d;
  return Inv ? Blend(p + q, p - q) : Blend(p - q, p + q);
}

// One butterfly per point at points `at` .. of the block pair (A, B): v = B w, (A, B) = (A + v, A - v).
template <bool Inv>
inline void Butterfly(double* A, double* B, int64_t at, V c, V d) {
  const V a = simd::LoadV<V>(A + 2 * at), v = Mul<Inv>(simd::LoadV<V>(B + 2 * at), c, d);
  simd::StoreV(A + 2 * at, a + v);
  simd::StoreV(B + 2 * at, a - v);
}

// Points e .. e + kPoints - 1 of the block pair with w_N^(e stride) .., and the same points of the second halves
// with -i w, the product with (d, 0 - c).
template <bool Inv>
inline void Butterflies(double* A, double* B, int64_t e, int64_t half, const double* tw, int64_t stride) {
  V c{}, d{};
  for (int l = 0; l < kPoints; ++l) {
    const double* w = tw + 2 * (e + l) * stride;
    c[2 * l] = c[2 * l + 1] = w[0];
    d[2 * l] = d[2 * l + 1] = w[1];
  }
  Butterfly<Inv>(A, B, e, c, d);
  Butterfly<Inv>(A, B, e + half, d, V{} - c);
}

// data: N points, N/L blocks of L (L >= 2G, G >= 2, N/L a power of two), each a finished transform; tw: the
// table of w_N^j, j < N/4. Groups of G positions outside, block pairs inside, two positions per inner step.
template <bool Inv>
void Combine(double* data, int64_t N, int64_t L, const double* tw, int64_t G) {
  assert(G >= 2 && L >= 2 * G);
  for (int64_t count = N / L; count >= 2; count /= 2, L *= 2) {
    const int64_t stride = count / 2, half = L / 2;
    for (int64_t g = 0; g < half; g += G) {
      const int64_t end = std::min(g + G, half);
      for (int64_t p = 0; p < count / 2; ++p) {
        double* A = data + 4 * p * L;
        double* B = A + 2 * L;
        for (int64_t j = g; j < end; j += 2)
          for (int64_t e = j; e < j + 2; e += kPoints) Butterflies<Inv>(A, B, e, half, tw, stride);
      }
    }
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f64::combine
