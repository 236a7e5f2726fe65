// The l9 real-transform pieces declared in fft_real_l9.h and the l9 conjugate Pack product. Level source: empty
// below l9.
#include "frame/level.h"
#include "frame/simd.h"

#include <immintrin.h>

#include <array>
#include <cstring>

#include "fft/f32/fft_kernels.h"
#include "fft/f32/fft_codelets.h"
#include "fft/common/fft_perm.h"
#include "fft/f32/fft_real_l9.h"
#include "fft/fft.h"

namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets {

#if QUILLON_LEVEL >= QUILLON_L9
using simd::Fma;

void RealFwd16L9(const float* src, float* dst) {
  const __m128 s0 = _mm_loadu_ps(src), s1 = _mm_loadu_ps(src + 4);
  const __m128 s2 = _mm_loadu_ps(src + 8), s3 = _mm_loadu_ps(src + 12);
  // First stage: a[m] = y[m + 8] + y[m], u[j] = y[j] - y[j + 8], v[j] = y[j + 12] - y[j + 4].
  const __m128 u = s0 - s2, v = s3 - s1;
  const __m128 aLo = s2 + s0, aHi = s3 + s1;

  // Odd bins: the rotated pairs z1, z2, z3 (z0 = (u0, v0)), then the 4-point transform of z.
  const float u0 = u[0], u1 = u[1], u2 = u[2], u3 = u[3];
  const float v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
  const float z1re = Fma(u1, kC8, v1 * kS8);
  const float z1im = Fma(u1, -kS8, v1 * kC8);
  const float z2re = (u2 + v2) * kH, z2im = (v2 - u2) * kH;
  const float z3re = Fma(v3, kC8, u3 * kS8);
  const float z3im = Fma(v3, kS8, -(u3 * kC8));
  const float chain = Fma(v3, kC8, Fma(u3, kS8, -z1re));  // Re z3 - Re z1 in one chain
  const float e0re = u0 + z2re, e1re = u0 - z2re;
  const float e0im = z2im + v0, e1im = v0 - z2im;
  const float o0re = z3re + z1re, o0im = z3im + z1im, o1im = z1im - z3im;
  const float x1re = e0re + o0re, x7re = e0re - o0re;
  const float x1im = e0im + o0im, x7im = -(e0im - o0im);
  const float x3re = e1re - o1im, x3im = chain - e1im;
  const float x5re = e1re + o1im, x5im = chain + e1im;

  // Even bins: the 8-point real transform of a.
  const __m128 b = aHi + aLo;  // b[m] = a[m + 4] + a[m]
  const float a0 = aLo[0], a1 = aLo[1], a2 = aLo[2], a3 = aLo[3];
  const float a4 = aHi[0], a5 = aHi[1], a6 = aHi[2], a7 = aHi[3];
  const float up = a0 - a4, vp = a6 - a2;
  const float t = Fma(a7, kH, a3 * -kH);
  const float zre = Fma(a5, -kH, Fma(a1, kH, t));
  const float zim = Fma(a5 - a1, kH, t);
  const float x2re = zre + up, x6re = up - zre;
  const float x2im = zim + vp, x6im = -(vp - zim);
  const float b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  const float c0 = b2 + b0, c1 = b3 + b1;
  const float x4re = b0 - b2, x4im = b3 - b1;
  const float x0 = c0 + c1, x8 = c0 - c1;

  // x in the low lane of a vector whose other lanes are left as they are (no zeroing: only the low lanes are used).
  const auto lane = [](float x) {
    __m128 r;
    asm("" : "=x"(r) : "0"(x));
    return r;
  };
  const auto pair = [&](float lo, float hi) { return _mm_unpacklo_ps(lane(lo), lane(hi)); };
  _mm_storeu_ps(dst, _mm_movelh_ps(pair(x0, x8), pair(x1re, x1im)));
  _mm_storeu_ps(dst + 4, _mm_movelh_ps(pair(x2re, x2im), pair(x3re, x3im)));
  _mm_storeu_ps(dst + 8, _mm_movelh_ps(pair(x4re, x4im), pair(x5re, x5im)));
  _mm_storeu_ps(dst + 12, _mm_movelh_ps(pair(x6re, x6im), pair(x7re, x7im)));
}

// The inverse real codelet of 16 points (Perm in), plain form: the operations of RealInv<4, true, false> of
// fft_codelets.h on the same operands, gathered into vector instructions lane by lane (a subtract-add
// where a step subtracts in one lane and adds in the next). A lane that holds no result repeats one of the step's
// own operations or multiplies a result by 1, so that no exception flag is raised that the scalar steps would not
// raise. Every value is read before the first store: src may equal dst.
void RealInv16L9(const float* src, float* dst) {
  // Pairs k and 8 - k of the Perm bins (k = 1, 2, 3, then k = 1 again): f = R[2 .. 7, 2, 3],
  // g = R[14, 15, 12, 13, 10, 11, 14, 15].
  const __m256 f = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src), _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 2, 3));
  const __m256 g = _mm256_permutevar8x32_ps(_mm256_loadu_ps(src + 8), _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 6, 7));
  const __m256 sum = f + g;  // ar1 ai1 ar2 ai2 ar3 ai3 ar1 ai1
  const __m256 dif = f - g;  // br1 bi1 br2 bi2 br3 bi3 br1 bi1
  const __m128 sd = _mm_addsub_ps(_mm_broadcast_ss(src), _mm_broadcast_ss(src + 1));  // d0 s0 d0 s0
  const __m128 nq = _mm_permute_ps(_mm_loadu_ps(src + 8), 0x05);  // R9 R9 R8 R8
  const __m128 qq = nq + nq;                                       // dq dq sq sq

  // t = (A0, B0, t1, t0): d0 -+ dq, s0 -+ sq.
  const __m128 t = _mm_addsub_ps(_mm_permute_ps(sd, 0x50), qq);
  // uv = (u, u', v, v'): br1 -+ ai3, ai1 -+ br3; pq = (qr, pr, qi, pi): ar1 -+ ar3, bi1 -+ bi3.
  const __m256 p = _mm256_unpacklo_ps(sum, dif);  // ar1 br1 ai1 bi1 | ar3 br3 ai3 bi3
  const __m256 x = _mm256_permutevar8x32_ps(p, _mm256_setr_epi32(1, 1, 2, 2, 0, 0, 3, 3));
  const __m256 y = _mm256_permutevar8x32_ps(p, _mm256_setr_epi32(6, 6, 5, 5, 4, 4, 7, 7));
  const __m256 uvpq = _mm256_addsub_ps(x, y);
  const __m128 uv = _mm256_castps256_ps128(uvpq), pq = _mm256_extractf128_ps(uvpq, 1);
  // k = 2: x1 = br2 - ai2 with tq = ar2 + ar2, tr = bi2 + bi2; m1 = ai2 * -sqrt2.
  const __m128 q2 = _mm_unpackhi_ps(_mm256_castps256_ps128(sum), _mm256_castps256_ps128(dif));  // ar2 br2 ai2 bi2
  const __m128 xt = _mm_addsub_ps(_mm_permute_ps(q2, 0xD1), _mm_permute_ps(q2, 0xE2));  // x1 tq x1 tr
  const __m128 m1 = _mm_permute_ps(q2, 0xAA) * _mm_set1_ps(-kSqrt2);

  // The odd-output spectra A (x[4m+1]) and B (x[4m+3]): A1 = x1 * sqrt2, B1 = br2 * -sqrt2 + m1, and the rotated
  // pairs (A2, B2, A3, B3) = (u C8 - v S8, u' S8 - v' C8, v C8 + u S8, v' S8 + u' C8), the products negated
  // after rounding.
  const __m128 a1 = xt * _mm_setr_ps(kSqrt2, 1.0f, kSqrt2, 1.0f);
  const __m128 b1 = Fma(_mm_permute_ps(q2, 0x55), _mm_set1_ps(-kSqrt2), m1);
  const __m128 ab1 = _mm_shuffle_ps(a1, b1, 0x00);  // A1 A1 B1 B1
  const __m128 rot = _mm_xor_ps(_mm_permute_ps(uv, 0x4E) * _mm_setr_ps(kS8, kC8, kS8, kC8),
                                _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f));
  const __m128 ab23 = Fma(uv, _mm_setr_ps(kC8, kS8, kC8, kS8), rot);  // A2 B2 A3 B3
  const __m128 dsab = _mm_addsub_ps(_mm_permute_ps(t, 0x50), ab1);     // dA sA dB sB
  const __m128 vOdd = _mm_permute_ps(dsab, 0x8D);                      // sA sB dA dB
  const __m128 wOdd = ab23 + ab23;                                     // qA qB rA rB

  // The even outputs: e0, e1 = t0 +- tq; a0, b0 = t1 -+ tr; e2 = pr + pr, e3 = qi + qi; a1, b1 = (qr -+ pi) * +-sqrt2.
  const __m128 e = _mm_addsub_ps(_mm_permute_ps(t, 0xAF), _mm_permute_ps(xt, 0xF5));  // e1 e0 a0 b0
  const __m128 vEven = _mm_permute_ps(e, 0xC9);                                       // e0 a0 e1 b0
  const __m128 y12 = _mm_addsub_ps(_mm_permute_ps(pq, 0x00), _mm_permute_ps(pq, 0xFF));
  const __m128 ab = y12 * _mm_setr_ps(kSqrt2, -kSqrt2, kSqrt2, -kSqrt2);  // a1 b1 a1 b1
  const __m128 e23 = _mm_permute_ps(pq, 0x99);
  const __m128 wEven = _mm_unpacklo_ps(e23 + e23, ab);  // e2 a1 e3 b1

  // The last step: even sums (x0 x2 x12 x6) and differences (x8 x10 x4 x14), odd ones (x1 x3 x13 x15) and
  // (x9 x11 x5 x7).
  const __m128 evA = vEven + wEven, evS = vEven - wEven;
  const __m128 odA = vOdd + wOdd, odS = vOdd - wOdd;
  const __m128 hiA = _mm_unpackhi_ps(evA, odA), hiS = _mm_unpackhi_ps(evS, odS);
  // Whole 256-bit rows, so that a following transform of the same array reads each of them from one store.
  _mm256_storeu_ps(dst, _mm256_set_m128(_mm_blend_ps(hiS, hiA, 0x4), _mm_unpacklo_ps(evA, odA)));
  _mm256_storeu_ps(dst + 8, _mm256_set_m128(_mm_blend_ps(hiA, hiS, 0x4), _mm_unpacklo_ps(evS, odS)));
  simd::EndWide();
}

namespace {
struct Parts {
  __m256 re, im;
};
// Eight interleaved points from p as (real parts, imaginary parts), in order or reversed.
Parts LoadEight(const float* p, bool reversed) {
  const __m256 lo = _mm256_loadu_ps(p), hi = _mm256_loadu_ps(p + 8);
  __m256 re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8));
  __m256 im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8));
  if (reversed) {
    const __m256i rev = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    re = _mm256_permutevar8x32_ps(re, rev);
    im = _mm256_permutevar8x32_ps(im, rev);
  }
  return Parts{re, im};
}
void StoreEight(float* p, __m256 re, __m256 im, bool reversed) {
  if (reversed) {
    const __m256i rev = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    re = _mm256_permutevar8x32_ps(re, rev);
    im = _mm256_permutevar8x32_ps(im, rev);
  }
  const __m256 lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
  _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}
// Fine factors of t = k .. k + 7 (k odd, the group inside one coarse block), stored as pairs, entry t + 1 before
// entry t, as (real parts, imaginary parts); the coarse factor's parts broadcast.
struct Factors {
  __m256 fr, fi, cr, ci;
};
// Eight table entries t .. t + 7 (t odd) stored from f = table + 2 (t - 1) as pairs, entry t + 1 before entry t, as
// (real parts, imaginary parts) in the order of t.
Parts LoadPairs(const float* f) {
  const __m256 f0 = _mm256_permute_ps(_mm256_loadu_ps(f), 0x4E), f1 = _mm256_permute_ps(_mm256_loadu_ps(f + 8), 0x4E);
  const __m256 re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(f0, f1, 0x88)), 0xD8));
  const __m256 im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(f0, f1, 0xDD)), 0xD8));
  return Parts{re, im};
}
Factors LoadFactors(const float* table, int64_t k) {
  const int64_t coarse = (k - 1) / 1024, t = k - 1024 * coarse;
  const auto [fr, fi] = LoadPairs(table + 2 * (t - 1));
  return Factors{fr, fi, _mm256_broadcast_ss(table + 2 * (1024 + coarse)),
                 _mm256_broadcast_ss(table + 2 * (1024 + coarse) + 1)};
}
}  // namespace

int64_t SplitSingleFwdL9(const float* src, float* dst, int64_t m, const float* table) {
  const int64_t last = m / 2;
  int64_t k = 1;
  for (; k + 7 <= last; k += 8) {
    const auto [tr, ti] = LoadPairs(table + 2 * (k - 1));
    const auto [ar, ai] = LoadEight(src + 2 * k, false);
    const auto [br, bi] = LoadEight(src + 2 * (m - k - 7), true);
    const __m256 v = ar - br, u = ai + bi;
    const __m256 g = Fma(tr, u, v * ti), f = Fma(ti, u, -(v * tr));  // tr u + ti v, ti u - tr v
    StoreEight(dst + 2 * k, g + br, f - bi, false);
    StoreEight(dst + 2 * (m - k - 7), ar - g, f - ai, true);
  }
  simd::EndWide();
  return k;
}

int64_t SplitSingleInvL9(const float* src, float* dst, int64_t m, const float* table) {
  const int64_t last = m / 2;
  int64_t k = 1;
  for (; k + 7 <= last; k += 8) {
    const auto [c, s] = LoadPairs(table + 2 * (k - 1));
    const auto [ar, ai] = LoadEight(src + 2 * k, false);
    const auto [br, bi] = LoadEight(src + 2 * (m - k - 7), true);
    const __m256 p = ar - br, q = ai + bi;
    const __m256 g = p * s - q * c, f = p * c + q * s;
    const __m256 sum = ar + br, dif = ai - bi;
    StoreEight(dst + 2 * k, g + sum, f + dif, false);
    StoreEight(dst + 2 * (m - k - 7), sum - g, f - dif, true);
  }
  simd::EndWide();
  return k;
}

int64_t SplitTwoLevelInvL9(const float* src, float* dst, int64_t m, const float* table) {
  const int64_t last = m / 2;
  int64_t k = 1;
  for (; k + 7 <= last; k += 8) {
    const auto [fr, fi, cr, ci] = LoadFactors(table, k);
    const __m256 c = cr * fr - ci * fi, s = cr * fi + ci * fr;
    const auto [ar, ai] = LoadEight(src + 2 * k, false);
    const auto [br, bi] = LoadEight(src + 2 * (m - k - 7), true);
    const __m256 p = ar - br, q = ai + bi;
    const __m256 g = s * p - c * q, f = c * p + s * q;
    const __m256 sum = ar + br, dif = ai - bi;
    StoreEight(dst + 2 * k, sum + g, dif + f, false);
    StoreEight(dst + 2 * (m - k - 7), sum - g, f - dif, true);
  }
  simd::EndWide();
  return k;
}

int64_t SplitTwoLevelFwdL9(const float* src, float* dst, int64_t m, const float* table) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const int64_t last = m / 2;
  int64_t k = 1;
  for (; k + 7 <= last; k += 8) {
    const auto [fr, fi, cr, ci] = LoadFactors(table, k);
    const __m256 wr = fr * cr - fi * ci, wi = fi * cr + fr * ci;
    const auto [ar, ai] = LoadEight(src + 2 * k, false);
    const auto [br, bi] = LoadEight(src + 2 * (m - k - 7), true);
    const __m256 sr = (ar + br) * half, si = (ai - bi) * half;
    const __m256 dr = (ar - br) * half, di = (bi + ai) * half;
    const __m256 gr = dr * wi + di * wr, gi = di * wi - dr * wr;
    StoreEight(dst + 2 * k, sr + gr, si + gi, false);
    StoreEight(dst + 2 * (m - k - 7), sr - gr, gi - si, true);
  }
  simd::EndWide();
  return k;
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS::fft::f32::codelets

#if QUILLON_LEVEL >= QUILLON_L9
namespace quillon::QUILLON_LEVEL_NS {
// The conjugate Pack product of l9 (the other levels build it in fft_32f.cpp), bin by bin (a, b) of src and (c, d)
// of srcDst: re = a c + b d, im = b c - a d, b d and a d rounded, a c and b c fused with them. Runs of eight and
// four bins gather the bins' parts into vectors; each run loads all its bins before it stores them.
namespace {

using simd::Fma;

inline void Bin1(const float* s, float* d) {
  const float a = s[0], b = s[1], c = d[0], e = d[1];
  d[0] = Fma(a, c, b * e);
  d[1] = Fma(b, c, -(a * e));
}
// Four bins: their real parts (a, c) and imaginary parts (b, d) gathered, computed, interleaved again.
inline void Bins4(const float* s, float* d) {
  const __m128 s0 = _mm_loadu_ps(s), s1 = _mm_loadu_ps(s + 4), d0 = _mm_loadu_ps(d), d1 = _mm_loadu_ps(d + 4);
  const __m128 a = _mm_shuffle_ps(s0, s1, 0x88), b = _mm_shuffle_ps(s0, s1, 0xDD);
  const __m128 c = _mm_shuffle_ps(d0, d1, 0x88), e = _mm_shuffle_ps(d0, d1, 0xDD);
  const __m128 re = Fma(a, c, b * e), im = Fma(b, c, -(a * e));
  _mm_storeu_ps(d, _mm_unpacklo_ps(re, im));
  _mm_storeu_ps(d + 4, _mm_unpackhi_ps(re, im));
}
// Eight bins the same way within each 128-bit half: the parts come out in the order of bins 0, 1, 4, 5 (low half)
// and 2, 3, 6, 7 (high half), which the interleave undoes.
inline void Bins8(const float* s, float* d) {
  const __m256 s0 = _mm256_loadu_ps(s), s1 = _mm256_loadu_ps(s + 8);
  const __m256 d0 = _mm256_loadu_ps(d), d1 = _mm256_loadu_ps(d + 8);
  const __m256 a = _mm256_shuffle_ps(s0, s1, 0x88), b = _mm256_shuffle_ps(s0, s1, 0xDD);
  const __m256 c = _mm256_shuffle_ps(d0, d1, 0x88), e = _mm256_shuffle_ps(d0, d1, 0xDD);
  const __m256 re = Fma(a, c, b * e), im = Fma(b, c, -(a * e));
  _mm256_storeu_ps(d, _mm256_unpacklo_ps(re, im));
  _mm256_storeu_ps(d + 8, _mm256_unpackhi_ps(re, im));
}

// The bins 1 .. pairs: runs of eight, then one of four, then the last bins one by one. Only single bins, in order,
// when srcDst starts 4 to 60 bytes after src: a run would then read src values that an earlier bin of the same run
// has already written over, where the bin-by-bin product reads them.
inline void Bins(const float* src, float* sd, int pairs) {
  const float* s = src + 1;
  float* d = sd + 1;
  const uintptr_t gap = reinterpret_cast<uintptr_t>(sd) - reinterpret_cast<uintptr_t>(src);
  int k = 0;
  if (gap - 4 > 56) {
    for (; k + 8 <= pairs; k += 8) Bins8(s + 2 * k, d + 2 * k);
    if (k + 4 <= pairs) {
      Bins4(s + 2 * k, d + 2 * k);
      k += 4;
    }
  }
  for (; k < pairs; ++k) Bin1(s + 2 * k, d + 2 * k);
}

}  // namespace

StatusCode ownsMulPackConj_32f_I(const float* src, float* sd, int len) {
  if (!src || !sd) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  sd[0] = src[0] * sd[0];
  int pairs = (len - 1) / 2;
  if (len % 2 == 0) {
    sd[len - 1] = sd[len - 1] * src[len - 1];
    pairs = (len - 2) / 2;
  }
  Bins(src, sd, pairs);
  simd::EndWide();
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
#endif
