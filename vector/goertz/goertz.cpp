// Goertzel evaluation of the DFT of a block at one or two relative frequencies, by the backward first-order complex
// recurrence z <- z e^(-j w) + x[n]. mx runs it in double. The vector levels run it in single precision as four
// (two frequencies: two) interleaved partial sums advanced by e^(-j 4w) (e^(-j 2w)) and combined by the length mod 4
// (mod 2); for real samples every partial-sum input carries a small imaginary bias, a deliberate trait of these
// levels. l9 fuses its multiply-adds.
#include "frame/level.h"
#include "frame/simd.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr bool kFused = kLevel == kL9;

// The single nearest to 1e-7 (bits 0x33D6BF95), the imaginary input of every biased real sample.
inline float Bias() {
  const uint32_t bits = 0x33D6BF95u;
  float b;
  std::memcpy(&b, &bits, 4);
  return b;
}

// 0 <= f < 1, false for a NaN.
inline bool ValidFreq(float f) { return f >= 0.0f && f < 1.0f; }

struct Cx {
  float r, i;
};
inline Cx operator+(Cx a, Cx b) { return {a.r + b.r, a.i + b.i}; }

template <class T>
inline T Fma(T a, T b, T c) {
  if constexpr (sizeof(T) == 4) return __builtin_fmaf(a, b, c);
  else return __builtin_fma(a, b, c);
}

// Multiplication by e^(-j k w) given cos and sin of k w.
inline Cx Rot(Cx p, float c, float s) {
  if constexpr (kFused) return {Fma(p.r, c, p.i * s), Fma(p.i, c, -(p.r * s))};
  else return {p.r * c + p.i * s, p.i * c - p.r * s};
}
// p e^(-j m w) + u for the block rotation (c, s) = (cos m w, sin m w).
inline Cx Step(Cx p, Cx u, float c, float s) {
  if constexpr (kFused) return {Fma(p.i, s, Fma(p.r, c, u.r)), Fma(p.r, -s, Fma(p.i, c, u.i))};
  else return {((p.r * c) + u.r) + (p.i * s), ((p.i * c) + u.i) - (p.r * s)};
}

// Fused accumulation of a sine product (AddS) or a cosine product (AddC) of q into a.
inline void AddS(Cx& a, Cx q, float s) { a = {Fma(q.i, s, a.r), Fma(q.r, -s, a.i)}; }
inline void AddC(Cx& a, Cx q, float c) { a = {Fma(q.r, c, a.r), Fma(q.i, c, a.i)}; }

// Vectors of partial sums: lanes (re, im) of consecutive sums, four sums in kSumVecs vectors.
constexpr int kSumVecs = 8 / simd::kLanes<VF>;

typedef float V4 __attribute__((vector_size(16)));

// a * b + c with one rounding per lane; only the fused level calls them.
template <class W>
inline W FmaV(W a, W b, W c) {
#if QUILLON_SIMD_AVX2
  return simd::Fma(a, b, c);
#else
  return a * b + c;
#endif
}

// Sample access: the biased input u(n) and the plain first sample h0.
struct RealSrc {
  const float* x;
  // u(b) .. u(b + 3) as (re, im) lanes over kSumVecs vectors.
  template <int kVecs = kSumVecs>
  void Block(std::size_t b, VF* u) const {
    const V4 s = simd::LoadV<V4>(x + b), beta = simd::Splat<V4>(Bias());
    if constexpr (kVecs == 1) {
      u[0] = __builtin_shufflevector(s, beta, 0, 4, 1, 4, 2, 4, 3, 4);
    } else {
      u[0] = __builtin_shufflevector(s, beta, 0, 4, 1, 4);
      u[1] = __builtin_shufflevector(s, beta, 2, 4, 3, 4);
    }
  }
  // u(b), u(b + 1) as (re, im) lanes.
  V4 Pair(std::size_t b) const {
    typedef float V2 __attribute__((vector_size(8)));
    const V2 s = simd::LoadV<V2>(x + b), beta = simd::Splat<V2>(Bias());
    return __builtin_shufflevector(s, beta, 0, 2, 1, 2);
  }
  Cx U(std::size_t n) const { return {x[n], Bias()}; }
  Cx H(std::size_t n) const { return {x[n], 0.0f}; }
  double Re(std::size_t n) const { return x[n]; }
  double Im(std::size_t) const { return 0.0; }
  static constexpr bool kComplex = false;
};
struct ComplexSrc {
  const Complex32f* x;
  void Block(std::size_t b, VF* u) const {
    const float* p = reinterpret_cast<const float*>(x + b);
    for (int v = 0; v < kSumVecs; ++v) u[v] = simd::LoadV<VF>(p + v * simd::kLanes<VF>);
  }
  V4 Pair(std::size_t b) const { return simd::LoadV<V4>(reinterpret_cast<const float*>(x + b)); }
  Cx U(std::size_t n) const { return {x[n].re, x[n].im}; }
  Cx H(std::size_t n) const { return U(n); }
  double Re(std::size_t n) const { return x[n].re; }
  double Im(std::size_t n) const { return x[n].im; }
  static constexpr bool kComplex = true;
};

// The double-precision recurrence of mx for one frequency, advanced by one sample.
struct Horner {
  double c, s, zr = 0.0, zi = 0.0;
  explicit Horner(float f) {
    const double w = static_cast<double>(f) * kTwoPi;
    s = std::sin(w);
    c = std::cos(w);
  }
  template <class Src>
  void Add(const Src& src, std::size_t n) {
    double ni = (c * zi) - (s * zr);
    if constexpr (Src::kComplex) ni = ni + src.Im(n);
    zr = ((zr * c) + (zi * s)) + src.Re(n);
    zi = ni;
  }
  Complex32f Result() const { return {static_cast<float>(zr), static_cast<float>(zi)}; }
};

struct Twiddles {
  float c[5], s[5];  // cos and sin of k w, k = 0 .. 4
  explicit Twiddles(float f) {
    const double w = static_cast<double>(f) * kTwoPi;
    const double s1 = std::sin(w), c1 = std::cos(w);
    double c2, c3, s3, c4;
    const double s2 = (c1 + c1) * s1;
    if constexpr (kFused) {
      c2 = Fma(c1 + c1, c1, -1.0);
      c3 = Fma(c1, 4.0 * c1, -3.0) * c1;
      s3 = Fma(-s1, 4.0 * s1, 3.0) * s1;
      c4 = Fma(c2 + c2, c2, -1.0);
    } else {
      c2 = c1 * (c1 + c1) - 1.0;
      c3 = ((4.0 * c1) * c1 - 3.0) * c1;
      s3 = (3.0 - (4.0 * s1) * s1) * s1;
      c4 = ((c2 + c2) * c2) - 1.0;
    }
    const double s4 = (c2 + c2) * s2;
    const double cd[5] = {1.0, c1, c2, c3, c4}, sd[5] = {0.0, s1, s2, s3, s4};
    for (int k = 0; k < 5; ++k) {
      c[k] = static_cast<float>(cd[k]);
      s[k] = static_cast<float>(sd[k]);
    }
  }
  Cx R(int k, Cx p) const { return k == 0 ? p : Rot(p, c[k], s[k]); }
};

// Four partial sums over blocks of four samples from the end, combined by len mod 4.
template <class Src>
Complex32f Four(const Src& src, std::size_t len, float f) {
  const Twiddles t(f);
  // The four sums side by side in vectors: a step is the product with cos 4w plus the input, then the swapped
  // parts times (sin 4w, -sin 4w) added; lane by lane the same operations, in the same order, as Step.
  VF acc[kSumVecs] = {};
  const VF c4 = simd::Splat<VF>(t.c[4]);
  VF s4 = simd::Splat<VF>(t.s[4]);
  for (int k = 1; k < simd::kLanes<VF>; k += 2) s4[k] = -t.s[4];
  std::size_t i = len;
  while (i >= 4) {
    const std::size_t b = i - 4;
    VF u[kSumVecs];
    src.Block(b, u);
    for (int v = 0; v < kSumVecs; ++v) {
      if constexpr (kFused) {
        acc[v] = FmaV(simd::SwapPairs(acc[v]), s4, FmaV(acc[v], c4, u[v]));
      } else {
        const VF cross = simd::SwapPairs(acc[v]) * s4;
        acc[v] = (acc[v] * c4 + u[v]) + cross;
      }
    }
    i = b;
  }
  Cx p[4];
  for (int k = 0; k < 4; ++k) {
    const int v = 2 * k / simd::kLanes<VF>, l = 2 * k % simd::kLanes<VF>;
    p[k] = {acc[v][l], acc[v][l + 1]};
  }
  Cx out;
  switch (len % 4) {
    case 0:
      out = (p[0] + t.R(2, p[2])) + (t.R(1, p[1]) + t.R(3, p[3]));
      break;
    case 1:
      out = ((t.R(1, p[0]) + t.R(3, p[2])) + (t.R(2, p[1]) + t.R(4, p[3]))) + src.H(0);
      break;
    case 2:
      p[2] = Step(p[2], src.U(0), t.c[4], t.s[4]);
      p[3] = Step(p[3], src.U(1), t.c[4], t.s[4]);
      if constexpr (kFused) {
        // Each half of the sum in one fused chain.
        Cx t0{0.0f, 0.0f};
        AddS(t0, p[0], t.s[2]);
        AddC(t0, p[0], t.c[2]);
        AddC(t0, p[2], 1.0f);
        Cx t1{p[3].i * t.s[1], -(p[3].r * t.s[1])};
        AddS(t1, p[1], t.s[3]);
        AddC(t1, p[1], t.c[3]);
        AddC(t1, p[3], t.c[1]);
        out = t0 + t1;
      } else {
        out = (p[2] + t.R(2, p[0])) + (t.R(1, p[3]) + t.R(3, p[1]));
      }
      break;
    default:
      p[2] = Step(p[2], src.U(1), t.c[4], t.s[4]);
      p[3] = Step(p[3], src.U(2), t.c[4], t.s[4]);
      if constexpr (kFused) {
        Cx t0{p[2].i * t.s[1], -(p[2].r * t.s[1])};
        AddS(t0, p[0], t.s[3]);
        AddC(t0, p[0], t.c[3]);
        AddC(t0, p[2], t.c[1]);
        const Cx h0 = src.H(0);
        Cx t1{Fma(p[3].i, t.s[2], h0.r), Fma(p[3].r, -t.s[2], h0.i)};
        AddS(t1, p[1], t.s[4]);
        AddC(t1, p[1], t.c[4]);
        AddC(t1, p[3], t.c[2]);
        out = t0 + t1;
      } else {
        p[1] = Step(p[1], src.H(0), t.c[4], t.s[4]);
        out = (t.R(1, p[2]) + t.R(3, p[0])) + (t.R(2, p[3]) + p[1]);
      }
      break;
  }
  return {out.r, out.i};
}

// Twiddles of the two-frequency form: cos and sin of w and 2w.
struct Twiddles2 {
  float c1, s1, c2, s2;
  explicit Twiddles2(float f) {
    const double w = static_cast<double>(f) * kTwoPi;
    const double s = std::sin(w), c = std::cos(w);
    const double cc2 = kFused ? Fma(c + c, c, -1.0) : (c + c) * c - 1.0;
    c1 = static_cast<float>(c);
    s1 = static_cast<float>(s);
    c2 = static_cast<float>(cc2);
    s2 = static_cast<float>(s * (c + c));
  }
};

template <class Src>
void Two(const Src& src, std::size_t len, const float* freq, Complex32f* dst) {
  const Twiddles2 t[2] = {Twiddles2(freq[0]), Twiddles2(freq[1])};
  // The two sums of each frequency side by side in a 16-byte vector: as in Four, lane by lane the operations of
  // Step.
  V4 acc[2] = {}, c2[2], s2[2];
  for (int f = 0; f < 2; ++f) {
    c2[f] = simd::Splat<V4>(t[f].c2);
    s2[f] = V4{t[f].s2, -t[f].s2, t[f].s2, -t[f].s2};
  }
  std::size_t i = len;
  while (i >= 2) {
    const std::size_t b = i - 2;
    const V4 u = src.Pair(b);
    for (int f = 0; f < 2; ++f) {
      if constexpr (kFused) {
        acc[f] = FmaV(simd::SwapPairs(acc[f]), s2[f], FmaV(acc[f], c2[f], u));
      } else {
        const V4 cross = simd::SwapPairs(acc[f]) * s2[f];
        acc[f] = (acc[f] * c2[f] + u) + cross;
      }
    }
    i = b;
  }
  Cx q[2][2];
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 2; ++k) q[f][k] = {acc[f][2 * k], acc[f][2 * k + 1]};
  Cx out[2];
  for (int f = 0; f < 2; ++f) {
    if (len % 2 == 0)
      out[f] = q[f][0] + Rot(q[f][1], t[f].c1, t[f].s1);
    else
      out[f] = (Rot(q[f][0], t[f].c1, t[f].s1) + Rot(q[f][1], t[f].c2, t[f].s2)) + src.H(0);
  }
  dst[0] = {out[0].r, out[0].i};
  dst[1] = {out[1].r, out[1].i};
}

template <class Src, class Elem>
StatusCode One(const Elem* pSrc, int len, Complex32f* pVal, float relFreq) {
  if (pSrc == nullptr || pVal == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (!ValidFreq(relFreq)) return tulStsRelFreqErr;
  const Src src{pSrc};
  const std::size_t n = static_cast<std::size_t>(len);
  if constexpr (kLevel == kMX) {
    Horner h(relFreq);
    for (std::size_t k = n; k-- > 0;) h.Add(src, k);
    *pVal = h.Result();
  } else {
    *pVal = Four(src, n, relFreq);
  }
  return tulStsNoErr;
}

template <class Src, class Elem>
StatusCode Pair(const Elem* pSrc, int len, Complex32f* pVal, const float* pRelFreq) {
  if (pSrc == nullptr || pVal == nullptr || pRelFreq == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (!ValidFreq(pRelFreq[0]) || !ValidFreq(pRelFreq[1])) return tulStsRelFreqErr;
  const Src src{pSrc};
  const std::size_t n = static_cast<std::size_t>(len);
  if constexpr (kLevel == kMX) {
    Horner h[2] = {Horner(pRelFreq[0]), Horner(pRelFreq[1])};
    for (std::size_t k = n; k-- > 0;) {
      h[0].Add(src, k);
      h[1].Add(src, k);
    }
    pVal[0] = h[0].Result();
    pVal[1] = h[1].Result();
  } else {
    Two(src, n, pRelFreq, pVal);
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsGoertz_32f(const float* pSrc, int len, Complex32f* pVal, float relFreq) {
  return One<RealSrc>(pSrc, len, pVal, relFreq);
}
StatusCode tulsGoertz_32fc(const Complex32f* pSrc, int len, Complex32f* pVal, float relFreq) {
  return One<ComplexSrc>(pSrc, len, pVal, relFreq);
}
StatusCode tulsGoertzTwo_32f(const float* pSrc, int len, Complex32f* pVal, const float* pRelFreq) {
  return Pair<RealSrc>(pSrc, len, pVal, pRelFreq);
}
StatusCode tulsGoertzTwo_32fc(const Complex32f* pSrc, int len, Complex32f* pVal, const float* pRelFreq) {
  return Pair<ComplexSrc>(pSrc, len, pVal, pRelFreq);
}

}  // namespace quillon::QUILLON_LEVEL_NS
