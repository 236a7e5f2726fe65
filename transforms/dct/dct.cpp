// Orthonormal single-precision DCT-II (forward) and DCT-III (inverse), with their transform records.
//
// A record takes one of four roads, chosen by its length N when it is built:
//   codelet       N = 1, 2, 4, 8: straight-line code, no work buffer;
//   power of two  N = 16 .. 2^27: one real FFT of length N between a reordering pass and a twiddle pass;
//   direct        N not a power of two below the level's threshold T (86 at mx, 46 at m7, 36 above): O(N^2)
//                 sums over a cosine table;
//   chirp         N not a power of two from T on: an M-point complex DFT (M = N odd, N/2 even) as a convolution
//                 with a chirp (Bluestein) through complex FFTs of length B = 2^n >= 2M - 1.
// Every level computes the same operations in the same order, except: l9 fuses the two-product terms of the
// codelets, of the chirp road and of the first twiddle pair of the power-of-two road; y8, e9 and l9 sum the middle
// output of the odd-length inverse direct road in their own orders. The FFT drivers of the levels round
// differently, so the FFT roads agree between levels to within rounding.
//
// Sizes and table offsets are formed in 64 bits: a length whose record, init buffer or work buffer would not fit
// a 32-bit byte count is refused with a size error by the size step and by Init alike.
#include "frame/level.h"

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fft/fft.h"
#include "fft/common/fft_plan.h"
#include "frame/simd.h"
#include "level_entries/complex.h"
#include "level_entries/init.h"
#include "level_entries/mul.h"
#include "level_entries/mulc.h"
#include "transforms/dct/dct_record.h"
#include "vector/complex/cplx_simd.h"

namespace quillon::QUILLON_LEVEL_NS {

#include "transforms/dct/dct_entries.inc"

namespace {

using dct::Record;

// Length from which a length that is not a power of two takes the chirp road.
constexpr int kChirpFrom = kLevel == kMX ? 86 : kLevel == kM7 ? 46 : 36;
constexpr bool kFused = kLevel == kL9;
constexpr int64_t kMaxPow2 = 268435455;        // powers of two above: refused
constexpr int64_t kMaxChirpSize = 33554431;    // chirp lengths above: refused by the size step
constexpr int64_t kMaxChirpInit = 67108863;    // chirp lengths above: refused by Init
constexpr int kRecordSlack = 192;              // header rounded to 128 bytes and 64 for aligning the record

// ---- The level's FFT (the u8 level runs the second slot-2 copy)

#define QUILLON_DCT_FFT(WRAP, NAME, PARAMS, ARGS)          \
  StatusCode WRAP PARAMS {                                 \
    if constexpr (kLevel == kU8) return NAME##_U8B ARGS;   \
    else return NAME ARGS;                                 \
  }
QUILLON_DCT_FFT(FftSizeR, ownsFFTGetSize_R_32f, (int order, int* s, int* i, int* w), (order, 8, 0, s, i, w))
QUILLON_DCT_FFT(FftSizeC, ownsFFTGetSize_C_32fc, (int order, int* s, int* i, int* w), (order, 8, 0, s, i, w))
QUILLON_DCT_FFT(FftInitR, ownsFFTInit_R_32f, (FFTSpecR_32f** pp, int order, uint8_t* block, uint8_t* init),
                (pp, order, 8, 0, block, init))
QUILLON_DCT_FFT(FftInitC, ownsFFTInit_C_32fc, (FFTSpecC_32fc** pp, int order, uint8_t* block, uint8_t* init),
                (pp, order, 8, 0, block, init))
QUILLON_DCT_FFT(FftFwdC, ownsFFTFwd_CToC_32fc, (Complex32f* z, const void* spec, uint8_t* work),
                (z, z, static_cast<const FFTSpecC_32fc*>(spec), work))
QUILLON_DCT_FFT(FftInvC, ownsFFTInv_CToC_32fc, (Complex32f* z, const void* spec, uint8_t* work),
                (z, z, static_cast<const FFTSpecC_32fc*>(spec), work))
QUILLON_DCT_FFT(FftFwdR, ownsFFTFwd_RToPerm_32f, (float* z, const void* spec, uint8_t* work),
                (z, z, static_cast<const FFTSpecR_32f*>(spec), work))
QUILLON_DCT_FFT(FftInvR, ownsFFTInv_PermToR_32f, (float* z, const void* spec, uint8_t* work),
                (z, z, static_cast<const FFTSpecR_32f*>(spec), work))
#undef QUILLON_DCT_FFT

// ---- Length classes and sizes

bool IsCodeletLen(int n) { return n == 1 || n == 2 || n == 4 || n == 8; }
bool IsPow2(int64_t n) { return (n & (n - 1)) == 0; }
int Log2Ceil(int64_t n) {
  int k = 0;
  while ((int64_t{1} << k) < n) ++k;
  return k;
}

struct Chirp {
  int64_t m, k, b;
  int order;
};
Chirp ChirpOf(int64_t n) {
  Chirp c;
  c.m = (n & 1) ? n : n / 2;
  c.k = 2 * c.m;
  c.order = Log2Ceil(2 * c.m - 1);
  c.b = int64_t{1} << c.order;
  return c;
}

struct Sizes {
  int64_t spec = 0, init = 0, work = 0;
};

// The three sizes of length n in 64 bits; maxChirp is the longest chirp length accepted.
StatusCode SizesOf(int n, int64_t maxChirp, Sizes* out) {
  Sizes s;
  if (IsCodeletLen(n)) {
    *out = {160, 0, 0};
    return tulStsNoErr;
  }
  int fs = 0, fi = 0, fw = 0;
  if (IsPow2(n)) {
    if (n > kMaxPow2) return tulStsSizeErr;
    if (const StatusCode st = FftSizeR(Log2Ceil(n), &fs, &fi, &fw)) return st;
    s = {int64_t{fs} + 4 * int64_t{n}, fi, int64_t{fw} + 4 * int64_t{n}};
  } else if (n < kChirpFrom) {
    s = {16 * int64_t{n}, 0, 4 * int64_t{n}};
  } else {
    if (n > maxChirp) return tulStsSizeErr;
    const Chirp c = ChirpOf(n);
    if (const StatusCode st = FftSizeC(c.order, &fs, &fi, &fw)) return st;
    s = {int64_t{fs} + 8 * (c.b + 3 * c.m), fi > fw ? fi : fw, int64_t{fw} + 8 * c.b};
  }
  s.spec += kRecordSlack;
  if (s.init > 0) s.init += 64;
  s.work += 64;
  // A record whose blocks do not fit a 32-bit byte count cannot be allocated or described: too long.
  if (s.spec > INT32_MAX || s.init > INT32_MAX || s.work > INT32_MAX) return tulStsSizeErr;
  *out = s;
  return tulStsNoErr;
}

// ---- Init

float InvSqrt(int n) {
  const float x = static_cast<float>(n);
  const float y0 = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return (y0 * -0.5f) * ((x * y0) * y0 - 3.0f);
}

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Twiddles of length n: entry 0 = (1 / sqrt(N), 0), entry j = s (cos, sin) of pi j / 2N with the cosine negated
// on the power-of-two road, s = sqrt(2 / N) forward and half of it inverse.
void Twiddles(Complex32f* tw, int64_t n, int64_t count, bool negateCos, bool inverse) {
  const double step = kPi / (2.0 * static_cast<double>(n));
  const double s = (inverse ? 0.5 * std::sqrt(2.0) : std::sqrt(2.0)) / std::sqrt(static_cast<double>(n));
  tw[0] = {static_cast<float>(1.0 / std::sqrt(static_cast<double>(n))), 0.0f};
  for (int64_t j = 1; j < count; ++j) {
    const double t = j * step;
    const double c = std::cos(t);
    const double sn = std::sin(t);
    tw[j] = {static_cast<float>(negateCos ? -(c * s) : c * s), static_cast<float>(sn * s)};
  }
}

StatusCode BuildPow2(Record* r, uint8_t* area, uint8_t* init, bool inverse) {
  const int64_t n = r->len;
  const int order = Log2Ceil(n);
  int fs, fi, fw;
  if (const StatusCode st = FftSizeR(order, &fs, &fi, &fw)) return st;
  r->workSize = static_cast<int32_t>(4 * n + fw);
  r->twiddleTable = reinterpret_cast<Complex32f*>(area);
  Twiddles(r->twiddleTable, n, n / 2, true, inverse);
  FFTSpecR_32f* spec = nullptr;
  const StatusCode st = FftInitR(&spec, order, area + 4 * n, init);
  r->fftSpec = spec;
  return st;
}

void InitCosTable(int n, float* table) {
  const double a = kTwoPi / (4.0 * n);
  for (int i = 0; i < 4 * n; ++i) table[i] = static_cast<float>(std::cos(i * a));
}

StatusCode BuildChirp(Record* r, uint8_t* area, uint8_t* init, bool inverse) {
  const int64_t n = r->len;
  const Chirp ch = ChirpOf(n);
  const int64_t m = ch.m, k = ch.k, b = ch.b;
  r->chirpFftLen = static_cast<int32_t>(b);
  int fs, fi, fw;
  if (const StatusCode st = FftSizeC(ch.order, &fs, &fi, &fw)) return st;
  auto* base = reinterpret_cast<Complex32f*>(area);
  r->chirpTable = base;
  r->chirpSpectrum = base + m;
  r->splitTable = base + m + b;
  r->twiddleTable = base + 2 * m + b;
  uint8_t* fftBlock = reinterpret_cast<uint8_t*>(base + 3 * m + b);
  r->workSize = static_cast<int32_t>(fw + 8 * b);

  // W[j] = exp(-i pi j / M) for j < K, from an eighth (M even) or a quarter (M odd) by exact symmetric copies.
  const double c = kTwoPi / static_cast<double>(k);
  Complex32f* w = r->chirpSpectrum;
  auto direct = [&](int64_t j) {
    w[j] = {static_cast<float>(std::cos(j * c)), static_cast<float>(-std::sin(j * c))};
  };
  if (m & 1) {
    for (int64_t j = 0; j <= k / 4; ++j) direct(j);
  } else {
    for (int64_t j = 0; j <= k / 8; ++j) direct(j);
    for (int64_t j = k / 8 + 1; j <= k / 4; ++j) w[j] = {-w[k / 4 - j].im, -w[k / 4 - j].re};
  }
  for (int64_t j = k / 4 + 1; j <= k / 2; ++j) w[j] = {-w[k / 2 - j].re, w[k / 2 - j].im};
  for (int64_t j = k / 2 + 1; j < k; ++j) w[j] = {w[k - j].re, -w[k - j].im};
  // The chirp: W at m^2 mod K, the index carried by adding 2m + 1.
  Complex32f* chirp = r->chirpTable;
  int64_t g = 0;
  for (int64_t j = 0; j < m; ++j) {
    chirp[j] = w[g];
    g += 2 * j + 1;
    if (g >= k) g -= k;
  }
  // The circular chirp filter conj(W[j^2]), |j| < M, its forward FFT scaled by 1 / B.
  Complex32f* h = r->chirpSpectrum;
  tulsConj_32fc(chirp, h, static_cast<int>(m));
  tulsZero_32fc(h + m, static_cast<int>(b - m));
  for (int64_t j = 1; j < m; ++j) h[b - j] = h[j];
  FFTSpecC_32fc* spec = nullptr;
  if (const StatusCode st = FftInitC(&spec, ch.order, fftBlock, init)) return st;
  r->fftSpec = spec;
  if (const StatusCode st = FftFwdC(h, spec, init)) return st;
  tulsMulC_32f_I(1.0f / static_cast<float>(b), reinterpret_cast<float*>(h), static_cast<int>(2 * b));

  Complex32f* split = r->splitTable;
  for (int64_t j = 0; j < m; ++j) {
    const double cs = std::cos(j * c), sn = std::sin(j * c);
    split[j] = inverse ? Complex32f{static_cast<float>(cs), static_cast<float>(-sn)}
                       : Complex32f{static_cast<float>(cs * 0.5), static_cast<float>(0.5 - sn * 0.5)};
  }
  Twiddles(r->twiddleTable, n, m, false, inverse);
  return tulStsNoErr;
}

StatusCode Init(DCTSpec_32f** pp, int n, ComputeHint hint, uint8_t* specBlock, uint8_t* init, bool inverse) {
  if (n < 1) return tulStsSizeErr;
  if (pp == nullptr || specBlock == nullptr) return tulStsNullPtrErr;
  auto* r = reinterpret_cast<Record*>(fft::Align64(specBlock));
  tulsZero_8u(reinterpret_cast<uint8_t*>(r), dct::kHeaderBytes);
  r->len = n;
  r->hint = static_cast<int32_t>(hint);
  r->isOwned = 0;
  if (IsCodeletLen(n)) {
    r->isCodelet = 1;
    r->workSize = 0;
  } else {
    r->invSqrtLen = InvSqrt(n);
    r->sqrtTwoOverLen = static_cast<float>(1.4142135623730951 / std::sqrt(static_cast<double>(n)));
    Sizes sizes;
    if (const StatusCode st = SizesOf(n, kMaxChirpInit, &sizes)) return st;
    uint8_t* area = reinterpret_cast<uint8_t*>(r) + dct::kTableOffset;
    if (IsPow2(n)) {
      if (const StatusCode st = BuildPow2(r, area, init, inverse)) return st;
      r->isPow2 = 1;
    } else if (n < kChirpFrom) {
      r->cosTable = reinterpret_cast<float*>(area);
      InitCosTable(n, r->cosTable);
      r->workSize = 4 * n;
    } else {
      if (const StatusCode st = BuildChirp(r, area, init, inverse)) return st;
      r->isChirp = 1;
    }
  }
  r->id = inverse ? dct::kIdInverse : dct::kIdForward;
  *pp = reinterpret_cast<DCTSpec_32f*>(r);
  return tulStsNoErr;
}

StatusCode InitAlloc(DCTSpec_32f** pp, int n, ComputeHint hint, bool inverse) {
  if (pp == nullptr) return tulStsNullPtrErr;
  int specBytes, initBytes, workBytes;
  if (const StatusCode st = ownsDCTGetSize_32f(n, hint, &specBytes, &initBytes, &workBytes)) return st;
  uint8_t* block = fft::Malloc(specBytes);
  if (block == nullptr) return tulStsMemAllocErr;
  uint8_t* init = nullptr;
  if (initBytes > 0 && (init = fft::Malloc(initBytes)) == nullptr) {
    fft::Release(block);
    return tulStsMemAllocErr;
  }
  DCTSpec_32f* spec = nullptr;
  const StatusCode st = Init(&spec, n, hint, block, init, inverse);
  fft::Release(init);
  if (st != tulStsNoErr) {
    fft::Release(block);
    return st;
  }
  reinterpret_cast<Record*>(spec)->isOwned = 1;
  *pp = spec;
  return tulStsNoErr;
}

[[maybe_unused]] StatusCode Free(DCTSpec_32f* spec, int32_t id) {
  if (spec == nullptr) return tulStsNullPtrErr;
  auto* r = reinterpret_cast<Record*>(spec);
  if (r->id != id) return tulStsContextMatchErr;
  r->id = 0;
  if (r->isOwned == 1) fft::Release(r);
  return tulStsNoErr;
}

// ---- Shared pieces of the transforms

// a * b + c with the first product unrounded at l9, both products rounded elsewhere (c is rounded already).
inline float MulAdd(float a, float b, float c) {
  if constexpr (kFused) return __builtin_fmaf(a, b, c);
  else return a * b + c;
}

inline void CopyBits(const float* src, float* dst) { std::memcpy(dst, src, sizeof(float)); }

constexpr int kL = simd::kLanes<VF>;

// The lanes in reverse order.
inline VF Reverse(VF v) {
  simd::IntLanes<VF> m{};
  for (int i = 0; i < kL; ++i) m[i] = kL - 1 - i;
  return __builtin_shuffle(v, m);
}

// Lanes (p[0], p[1], p[0], p[1], ...).
inline VF PairLanes(const float* p) {
  VF v;
  for (int j = 0; j < kL; ++j) v[j] = p[j & 1];
  return v;
}

// v reduced below n4 by subtraction (v is a small multiple of n4 at most: lanes past the last output).
inline int Below(int v, int n4) {
  while (v >= n4) v -= n4;
  return v;
}

using IV = simd::IntLanes<VF>;

// Lane j: cs[idx[j]], then idx[j] advanced by step[j] (below 4N) and brought back below 4N by one subtraction.
inline VF CosLanes(const float* cs, IV& idx, IV step, IV n4) {
  VF c;
#if QUILLON_LEVEL == QUILLON_L9
  c = reinterpret_cast<VF>(_mm256_i32gather_ps(cs, reinterpret_cast<__m256i>(idx), 4));
#else
  for (int j = 0; j < kL; ++j) c[j] = cs[idx[j]];
#endif
  idx += step;
  idx -= (idx >= n4) & n4;
  return c;
}

// The first `count` lanes of v at p (all of them when count >= kL).
inline void StoreFirst(float* p, VF v, int count) {
  if (count >= kL) {
    simd::Store(p, v);
  } else {
    for (int j = 0; j < count; ++j) p[j] = v[j];
  }
}

// buf[m] = x[2m] and buf[n - 1 - m] = x[2m + 1] for m < n/2 (n even).
void EvenOddReorder(const float* x, float* buf, int n) {
  const int h = n / 2;
  int m = 0;
  for (; m + kL <= h; m += kL) {
    VF even, odd;
    cx::LoadParts(x + 2 * m, even, odd);
    simd::Store(buf + m, even);
    simd::Store(buf + n - m - kL, Reverse(odd));
  }
  for (; m < h; ++m) {
    buf[m] = x[2 * m];
    buf[n - 1 - m] = x[2 * m + 1];
  }
}

// The inverse of EvenOddReorder, as 32-bit patterns: y[2m] = v[m], y[2m + 1] = v[n - 1 - m].
void EvenOddRestore(const float* v, float* y, int n) {
  const int h = n / 2;
  int m = 0;
  for (; m + kL <= h; m += kL) cx::StorePairs(y + 2 * m, simd::Load<VF>(v + m), Reverse(simd::Load<VF>(v + n - m - kL)));
  for (; m < h; ++m) {
    CopyBits(v + m, y + 2 * m);
    CopyBits(v + n - 1 - m, y + 2 * m + 1);
  }
}

constexpr float kR = FromBits(0x3F3504F3u);   // 1/sqrt(2)
constexpr float kC1 = FromBits(0x3F273D75u);  // cos(pi/8)/sqrt(2)
constexpr float kC3 = FromBits(0x3E8A8BD4u);  // sin(pi/8)/sqrt(2)
constexpr float kK1 = FromBits(0x3EB18A86u);  // cos(j pi/16)/(2 sqrt(2)), j = 1, 3, 5, 7
constexpr float kK3 = FromBits(0x3E968317u);
constexpr float kK5 = FromBits(0x3E49234Eu);
constexpr float kK7 = FromBits(0x3D8D42AFu);
constexpr float kG1 = FromBits(0x3EEC835Eu);  // cos(pi/8)/2
constexpr float kG2 = FromBits(0x3E43EF15u);  // sin(pi/8)/2
constexpr float kS = FromBits(0x3FB504F3u);   // sqrt(2)
constexpr float kH = FromBits(0x3EB504F3u);   // 1/sqrt(8)

// The record's work buffer: the caller's from its first 64-byte boundary, or a block of its own (owned = true).
uint8_t* WorkBuffer(const Record* r, uint8_t* buffer, bool* owned) {
  *owned = buffer == nullptr;
  return buffer != nullptr ? fft::Align64(buffer) : fft::Malloc(r->workSize);
}

// ---- Forward

void FwdCodelet(int n, const float* x, float* y) {
  if (n == 1) {
    CopyBits(x, y);
  } else if (n == 2) {
    const float a = x[0] * kR, b = x[1] * kR;
    y[0] = a + b;
    y[1] = a - b;
  } else if (n == 4) {
    const float s = x[0] + x[3], d = x[0] - x[3], t = x[1] + x[2], e = x[1] - x[2];
    y[0] = (s + t) * 0.5f;
    y[2] = (s - t) * 0.5f;
    y[1] = MulAdd(kC1, d, kC3 * e);
    y[3] = MulAdd(kC3, d, -(kC1 * e));
  } else {
    const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    const float s07 = x0 + x7, s16 = x1 + x6, s25 = x2 + x5, s34 = x3 + x4;
    const float d07 = x0 - x7, d16 = x1 - x6, d25 = x2 - x5, d34 = x3 - x4;
    const float a = s16 + s25, b = s16 - s25, c = s07 - s34, d = s07 + s34;
    y[0] = (d + a) * kH;
    y[4] = (d - a) * kH;
    y[2] = MulAdd(kG1, c, kG2 * b);
    y[6] = MulAdd(kG2, c, -(kG1 * b));
    const float l = d25 + d16, u = d16 - d25, p = kS * d34, q = kS * d07;
    const float e = q + l, f = u + p, g = q - l, j = p - u;
    y[1] = MulAdd(kK1, e, kK7 * f);
    y[7] = MulAdd(kK7, e, -(kK1 * f));
    y[5] = MulAdd(kK5, g, kK3 * j);
    y[3] = MulAdd(kK3, g, -(kK5 * j));
  }
}

// Unscaled sums of the direct road; buf holds the folded pairs (u, w).
void FwdDirect(const float* x, float* y, int n, const float* cs, float* buf) {
  const int h = n / 2;
  const int n4 = 4 * n;
  const float mid = (n & 1) ? x[h] : 0.0f;
  for (int i = 0; i < h; ++i) {
    const float a = x[i], b = x[n - 1 - i];
    buf[2 * i] = a + b;
    buf[2 * i + 1] = a - b;
  }
  float x0;
  if (!(n & 1)) {
    x0 = 0.0f;
    for (int i = 0; i < h; ++i) x0 += buf[2 * i];
  } else if (h >= 2) {
    float a = mid, b = 0.0f;
    for (int i = 0; i + 1 < h; i += 2) {
      a += buf[2 * i];
      b += buf[2 * i + 2];
    }
    x0 = a + b;
    if (h & 1) x0 += buf[2 * (h - 1)];
  } else {
    x0 = mid + buf[0];
  }
  // X[k] = (starting term) + sum over n of f(n) C[k (2n + 1) mod 4N], f = w for odd k, u for even k. Lane j of a
  // group is output k + j, with the same additions in the same order; lanes past N - 1 (and lane 0, X[0]) are
  // computed with indices reduced below 4N and not stored.
  auto start = [&](int k) { return (k & 1) || !(n & 1) ? 0.0f : ((k / 2) & 1) ? 0.0f - mid : mid; };
  const IV top = simd::Splat<IV>(n4);
  // Up to two groups per pass (two independent chains of additions).
  auto pass = [&]<int G>(int k) {
    IV idx[G], step[G];
    VF acc[G];
    for (int g = 0; g < G; ++g) {
      for (int j = 0; j < kL; ++j) {
        const int kk = k + g * kL + j;
        idx[g][j] = Below(kk, n4);
        step[g][j] = Below(2 * kk, n4);
        acc[g][j] = start(kk);
      }
    }
    for (int i = 0; i < h; ++i) {
      const VF f = PairLanes(buf + 2 * i);
      for (int g = 0; g < G; ++g) acc[g] += f * CosLanes(cs, idx[g], step[g], top);
    }
    for (int g = 0; g < G; ++g) StoreFirst(y + k + g * kL, acc[g], n - k - g * kL);
  };
  for (int k = 0; k < n; k += 2 * kL) {
    if (n - k > kL) pass.template operator()<2>(k);
    else pass.template operator()<1>(k);
  }
  y[0] = x0;
}

StatusCode FwdPow2(const Record* r, const float* x, float* y, float* buf) {
  const int n = r->len;
  EvenOddReorder(x, buf, n);
  if (const StatusCode st = FftFwdR(buf, r->fftSpec, reinterpret_cast<uint8_t*>(buf + n))) return st;
  const Complex32f* t = r->twiddleTable;
  const float* p = buf;
  y[0] = p[0] * t[0].re;
  y[n / 2] = p[1] * t[0].re;
  // The first pair is fused at l9, the others round both products at every level.
  y[1] = MulAdd(p[3], t[1].im, -(p[2] * t[1].re));
  y[n - 1] = MulAdd(p[3], t[1].re, p[2] * t[1].im);
  int k = 2;
  for (; k + kL <= n / 2; k += kL) {
    VF re, im, tr, ti;
    cx::LoadParts(p + 2 * k, re, im);
    cx::LoadParts(&t[k].re, tr, ti);
    simd::Store(y + k, ti * im - re * tr);
    simd::Store(y + n - k - kL + 1, Reverse(tr * im + re * ti));
  }
  for (; k < n / 2; ++k) {
    const float re = p[2 * k], im = p[2 * k + 1];
    y[k] = t[k].im * im - re * t[k].re;
    y[n - k] = t[k].re * im + re * t[k].im;
  }
  return tulStsNoErr;
}

// The chirp convolution of the M values in z (zero-padded to B): z[k] = sum_j z[j] exp(-2 pi i jk / M).
StatusCode ChirpDft(const Record* r, Complex32f* z, int m) {
  const int b = r->chirpFftLen;
  auto* work = reinterpret_cast<uint8_t*>(z + b);
  if (const StatusCode st = FftFwdC(z, r->fftSpec, work)) return st;
  tulsMul_32fc_I(r->chirpSpectrum, z, b);
  if (const StatusCode st = FftInvC(z, r->fftSpec, work)) return st;
  tulsMul_32fc_I(r->chirpTable, z, m);
  return tulStsNoErr;
}

StatusCode FwdChirp(const Record* r, const float* x, float* y, float* buf) {
  const int n = r->len;
  const int b = r->chirpFftLen;
  const int m = (n & 1) ? n : n / 2;
  auto* z = reinterpret_cast<Complex32f*>(buf);
  const Complex32f* w = r->chirpTable;
  if (!(n & 1)) {
    EvenOddReorder(x, buf, n);
    tulsMul_32fc_I(w, z, m);
    tulsZero_32f(buf + n, 2 * b - n);
  } else {
    const int h = (n - 1) / 2;
    tulsMul_32fc(reinterpret_cast<const Complex32f*>(x), w, z, h);
    z[h] = {x[n - 1] * w[h].re, x[n - 1] * w[h].im};
    tulsZero_32f(buf + n + 1, 2 * b - n - 1);
  }
  if (const StatusCode st = ChirpDft(r, z, m)) return st;
  // Split: the M-point DFT of the paired samples into the spectrum of the real sequence of length 2M.
  const Complex32f* s = r->splitTable;
  z[0] = {z[0].re + z[0].im, z[0].re - z[0].im};
  for (int k = 1; 2 * k < m; ++k) {
    const Complex32f a = z[k], c = z[m - k];
    const float asum = a.im + c.im, ddif = a.re - c.re;
    const float t1 = MulAdd(asum, s[k].re, ddif * s[k].im);
    const float t2 = MulAdd(asum, s[k].im, -(ddif * s[k].re));
    z[k] = {c.re + t1, t2 - c.im};
    z[m - k] = {a.re - t1, t2 - a.im};
  }
  if (!(m & 1)) z[m / 2].im = 0.0f - z[m / 2].im;
  const Complex32f* t = r->twiddleTable;
  const float* q = buf;
  if (!(n & 1)) {
    y[0] = q[0] * t[0].re;
    y[m] = q[1] * t[0].re;
    for (int k = 1; k < m; ++k) {
      const float re = q[2 * k], im = q[2 * k + 1];
      y[k] = MulAdd(re, t[k].re, im * t[k].im);
      y[n - k] = MulAdd(re, t[k].im, -(im * t[k].re));
    }
  } else {
    for (int k = 0; k < n; ++k) y[k] = MulAdd(q[2 * k], t[k].re, q[2 * k + 1] * t[k].im);
  }
  return tulStsNoErr;
}

// ---- Inverse

void InvCodelet(int n, const float* x, float* y) {
  if (n == 1) {
    CopyBits(x, y);
  } else if (n == 2) {
    const float a = x[0] * kR, b = x[1] * kR;
    y[0] = a + b;
    y[1] = a - b;
  } else if (n == 4) {
    const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const float s = (x0 + x2) * 0.5f, d = (x0 - x2) * 0.5f;
    const float e = MulAdd(x1, kC1, x3 * kC3), f = MulAdd(x1, kC3, -(kC1 * x3));
    y[0] = e + s;
    y[1] = f + d;
    y[2] = d - f;
    y[3] = s - e;
  } else {
    const float x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    const float a = MulAdd(x1, kK1, x7 * kK7), bq = MulAdd(x1, kK7, -(kK1 * x7));
    const float cq = MulAdd(x5, kK5, x3 * kK3), d = MulAdd(x5, kK3, -(kK5 * x3));
    const float p = (a + cq) * kS, q = (bq + d) * kS;
    const float u = (a - cq) + (bq - d), v = (a - cq) - (bq - d);
    const float e = (x0 + x4) * kH, f = (x0 - x4) * kH;
    const float g = MulAdd(x2, kG1, x6 * kG2), j = MulAdd(x2, kG2, -(kG1 * x6));
    y[0] = (e + g) + p;
    y[7] = (e + g) - p;
    y[3] = (e - g) + q;
    y[4] = (e - g) - q;
    y[1] = u + (f + j);
    y[6] = (f + j) - u;
    y[2] = v + (f - j);
    y[5] = (f - j) - v;
  }
}

// The middle output of an odd length: the sum of p[k], k = 0 mod 4, less the sum of p[k], k = 2 mod 4.
float InvMiddle(const float* p, int n) {
  const int pairs = (n + 1) / 4;
  float sp = 0.0f, sm = 0.0f;
  int j = 0;
  if constexpr (kLevel <= kN8) {
    float sp0 = 0.0f, sm0 = 0.0f, sp1 = 0.0f, sm1 = 0.0f;
    for (; j + 1 < pairs; j += 2) {
      sp0 += p[4 * j];
      sm0 += p[4 * j + 2];
      sp1 += p[4 * j + 4];
      sm1 += p[4 * j + 6];
    }
    sp = sp0 + sp1;
    sm = sm0 + sm1;
  } else if constexpr (kLevel == kY8) {
    if (pairs >= 8) {
      float sa[4] = {}, sb[4] = {}, sc[4] = {};
      for (; j + 8 <= pairs; j += 8) {
        for (int l = 0; l < 4; ++l) {
          sa[l] += p[4 * j + 4 * l];
          sc[l] += p[4 * j + 4 * l + 2];
          sb[l] += p[4 * j + 16 + 4 * l];
          sc[l] += p[4 * j + 16 + 4 * l + 2];
        }
      }
      for (int l = 0; l < 4; ++l) sa[l] += sb[l];
      sp = (sa[0] + sa[2]) + (sa[1] + sa[3]);
      sm = (sc[0] + sc[2]) + (sc[1] + sc[3]);
    }
  } else if constexpr (kLevel == kL9) {
    if (pairs >= 4) {
      float lp[4] = {}, lm[4] = {};
      for (; j + 4 <= pairs; j += 4) {
        for (int l = 0; l < 4; ++l) {
          lp[l] += p[4 * (j + l)];
          lm[l] += p[4 * (j + l) + 2];
        }
      }
      sp = (lp[0] + lp[2]) + (lp[1] + lp[3]);
      sm = (lm[0] + lm[2]) + (lm[1] + lm[3]);
    }
  }
  for (; j < pairs; ++j) {
    sp += p[4 * j];
    sm += p[4 * j + 2];
  }
  if (4 * pairs < n) sp += p[4 * pairs];
  return sp - sm;
}

// The direct sums over the scaled copy p, two mirrored outputs per cosine index.
void InvDirect(const float* p, float* y, int n, const float* cs) {
  const int n4 = 4 * n;
  const int h = n / 2;
  // Outputs i and N-1-i from the sums D (even k) and E (odd k) with the cosine index k (2i + 1) mod 4N; lane j of
  // a group is the pair i + j, lanes from h on are computed with indices reduced below 4N and not stored.
  const IV top = simd::Splat<IV>(n4);
  for (int i = 0; i < h; i += kL) {
    IV ie, io, step;
    for (int j = 0; j < kL; ++j) {
      const int c = 2 * (i + j) + 1;
      ie[j] = Below(2 * c, n4);
      io[j] = Below(c, n4);
      step[j] = ie[j];
    }
    VF e = simd::Splat<VF>(p[1]) * CosLanes(cs, io, step, top);
    if (n & 1) e = VF{} + e;
    VF d = simd::Splat<VF>(p[0]);
    for (int k = 2; k < n; k += 2) {
      d += simd::Splat<VF>(p[k]) * CosLanes(cs, ie, step, top);
      if (k + 1 < n) e += simd::Splat<VF>(p[k + 1]) * CosLanes(cs, io, step, top);
    }
    const int valid = h - i < kL ? h - i : kL;
    StoreFirst(y + i, d + e, valid);
    const VF lo = d - e;
    for (int j = 0; j < valid; ++j) y[n - 1 - i - j] = lo[j];
  }
  if (n & 1) y[h] = InvMiddle(p, n);
}

StatusCode InvPow2(const Record* r, const float* x, float* y, float* z) {
  const int n = r->len;
  const Complex32f* t = r->twiddleTable;
  z[0] = x[0] * t[0].re;
  z[1] = x[n / 2] * t[0].re;
  z[2] = MulAdd(x[n - 1], t[1].im, -(x[1] * t[1].re));
  z[3] = MulAdd(x[n - 1], t[1].re, x[1] * t[1].im);
  int k = 2;
  for (; k + kL <= n / 2; k += kL) {
    const VF a = simd::Load<VF>(x + k), b = Reverse(simd::Load<VF>(x + n - k - kL + 1));
    VF tr, ti;
    cx::LoadParts(&t[k].re, tr, ti);
    cx::StorePairs(z + 2 * k, ti * b - a * tr, a * ti + tr * b);
  }
  for (; k < n / 2; ++k) {
    const float a = x[k], b = x[n - k];
    z[2 * k] = t[k].im * b - a * t[k].re;
    z[2 * k + 1] = a * t[k].im + t[k].re * b;
  }
  if (const StatusCode st = FftInvR(z, r->fftSpec, reinterpret_cast<uint8_t*>(z + n))) return st;
  EvenOddRestore(z, y, n);
  return tulStsNoErr;
}

StatusCode InvChirp(const Record* r, const float* x, float* y, float* buf) {
  const int n = r->len;
  const int b = r->chirpFftLen;
  const int m = (n & 1) ? n : n / 2;
  auto* z = reinterpret_cast<Complex32f*>(buf);
  const Complex32f* t = r->twiddleTable;
  if (n & 1) {
    for (int k = 0; k < n; ++k) z[k] = {x[k] * t[k].re, x[k] * t[k].im};
  } else {
    z[0] = {x[0] * t[0].re, x[m] * t[0].re};
    for (int k = 1; k < m; ++k) {
      const float a = x[k], c = x[n - k];
      z[k] = {MulAdd(a, t[k].re, c * t[k].im), MulAdd(a, t[k].im, -(c * t[k].re))};
    }
  }
  // Merge the half spectrum of the real sequence of length 2M into M values whose inverse DFT interleaves it.
  const Complex32f* s = r->splitTable;
  z[0] = {z[0].im + z[0].re, z[0].re - z[0].im};
  for (int k = 1; 2 * k < m; ++k) {
    const Complex32f lo = z[k], hi = z[m - k];
    const float dr = lo.re - hi.re, si = lo.im + hi.im;
    const float hh = MulAdd(dr, s[k].im, -(si * s[k].re));
    const float uu = MulAdd(dr, s[k].re, si * s[k].im);
    const float sr = lo.re + hi.re, di = lo.im - hi.im;
    z[m - k] = {sr + hh, di + uu};
    z[k] = {sr - hh, uu - di};
  }
  if (!(m & 1)) z[m / 2] = {2.0f * z[m / 2].re, -2.0f * z[m / 2].im};
  tulsMul_32fc_I(r->chirpTable, z, m);
  tulsZero_32f(buf + 2 * m, 2 * b - 2 * m);
  if (const StatusCode st = ChirpDft(r, z, m)) return st;
  if (n & 1) tulsCopy_32f(buf, y, n);
  else EvenOddRestore(buf, y, n);
  return tulStsNoErr;
}

// ---- Entries

// The three roads with a work buffer (kept out of line: the codelet path stays a short call).
[[gnu::noinline]] StatusCode Roads(const Record* r, const float* x, float* y, uint8_t* buffer, bool inverse) {
  const int n = r->len;
  bool owned;
  uint8_t* work = WorkBuffer(r, buffer, &owned);
  if (work == nullptr) return tulStsMemAllocErr;
  auto* buf = reinterpret_cast<float*>(work);
  StatusCode st = tulStsNoErr;
  if (r->isPow2) {
    st = inverse ? InvPow2(r, x, y, buf) : FwdPow2(r, x, y, buf);
  } else if (r->isChirp) {
    st = inverse ? InvChirp(r, x, y, buf) : FwdChirp(r, x, y, buf);
  } else if (inverse) {
    tulsCopy_32f(x, buf, n);
    buf[0] = buf[0] * r->invSqrtLen;
    tulsMulC_32f_I(r->sqrtTwoOverLen, buf + 1, n - 1);
    InvDirect(buf, y, n, r->cosTable);
  } else {
    FwdDirect(x, y, n, r->cosTable, buf);
    y[0] = y[0] * r->invSqrtLen;
    tulsMulC_32f_I(r->sqrtTwoOverLen, y + 1, n - 1);
  }
  if (owned) fft::Release(work);
  return st;
}

StatusCode Transform(const float* x, float* y, const DCTSpec_32f* spec, uint8_t* buffer, bool inverse) {
  if (spec == nullptr || x == nullptr || y == nullptr) return tulStsNullPtrErr;
  const auto* r = reinterpret_cast<const Record*>(spec);
  if (r->id != (inverse ? dct::kIdInverse : dct::kIdForward)) return tulStsContextMatchErr;
  if (!r->isCodelet) return Roads(r, x, y, buffer, inverse);
  if (inverse) InvCodelet(r->len, x, y);
  else FwdCodelet(r->len, x, y);
  return tulStsNoErr;
}

}  // namespace

StatusCode ownsDCTGetSize_32f(int len, int, int* specBytes, int* initBytes, int* workBytes) {
  if (len < 1) return tulStsSizeErr;
  if (specBytes == nullptr || initBytes == nullptr || workBytes == nullptr) return tulStsNullPtrErr;
  Sizes s;
  if (const StatusCode st = SizesOf(len, kMaxChirpSize, &s)) return st;
  *specBytes = static_cast<int>(s.spec);
  *initBytes = static_cast<int>(s.init);
  *workBytes = static_cast<int>(s.work);
  return tulStsNoErr;
}
StatusCode ownsDCTInvGetSize_32f(int len, int hint, int* specBytes, int* initBytes, int* workBytes) {
  return ownsDCTGetSize_32f(len, hint, specBytes, initBytes, workBytes);
}

StatusCode tulsDCTFwdInit_32f(DCTSpec_32f** ppDCTSpec, int len, ComputeHint hint, uint8_t* pSpec, uint8_t* pBuffer) {
  return Init(ppDCTSpec, len, hint, pSpec, pBuffer, false);
}
StatusCode tulsDCTInvInit_32f(DCTSpec_32f** ppDCTSpec, int len, ComputeHint hint, uint8_t* pSpec, uint8_t* pBuffer) {
  return Init(ppDCTSpec, len, hint, pSpec, pBuffer, true);
}
StatusCode tulsDCTFwdInitAlloc_32f(DCTSpec_32f** ppDCTSpec, int len, ComputeHint hint) {
  return InitAlloc(ppDCTSpec, len, hint, false);
}
StatusCode tulsDCTInvInitAlloc_32f(DCTSpec_32f** ppDCTSpec, int len, ComputeHint hint) {
  return InitAlloc(ppDCTSpec, len, hint, true);
}
#if QUILLON_LEVEL == QUILLON_MX || QUILLON_LEVEL == QUILLON_N8 || QUILLON_LEVEL == QUILLON_E9
StatusCode tulsDCTFwdFree_32f(DCTSpec_32f* pDCTSpec) { return Free(pDCTSpec, dct::kIdForward); }
StatusCode tulsDCTInvFree_32f(DCTSpec_32f* pDCTSpec) { return Free(pDCTSpec, dct::kIdInverse); }
#endif

StatusCode tulsDCTFwd_32f(const float* pSrc, float* pDst, const DCTSpec_32f* pDCTSpec, uint8_t* pBuffer) {
  return Transform(pSrc, pDst, pDCTSpec, pBuffer, false);
}
StatusCode tulsDCTFwd_32f_I(float* pSrcDst, const DCTSpec_32f* pDCTSpec, uint8_t* pBuffer) {
  return tulsDCTFwd_32f(pSrcDst, pSrcDst, pDCTSpec, pBuffer);
}
StatusCode tulsDCTInv_32f(const float* pSrc, float* pDst, const DCTSpec_32f* pDCTSpec, uint8_t* pBuffer) {
  return Transform(pSrc, pDst, pDCTSpec, pBuffer, true);
}
StatusCode tulsDCTInv_32f_I(float* pSrcDst, const DCTSpec_32f* pDCTSpec, uint8_t* pBuffer) {
  return tulsDCTInv_32f(pSrcDst, pSrcDst, pDCTSpec, pBuffer);
}

}  // namespace quillon::QUILLON_LEVEL_NS
