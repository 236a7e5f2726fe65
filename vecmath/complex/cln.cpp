// Complex natural logarithm kernels: the real part ln|z| = ln(E)/2 from the squared modulus E = re^2 + im^2 formed
// in double precision (it can neither overflow nor underflow for float parts), the imaginary part the angle of z.
// Four algorithms: LA-EX (a 257-row double table logarithm, the angle by one division and a degree-17 odd
// polynomial), LA-E (a 65-row single-precision table logarithm), HA (that table logarithm with a double
// polynomial near |z| = 1 and an angle over five intervals of the ratio with head-and-tail centres) and A11 (a
// logarithm without table, the angle from a refined reciprocal). Near |z| = 1 the logarithm is taken from
// (max(re^2, im^2) - 1) + min(re^2, im^2). Elements with extreme or special parts go through the double-complex
// logarithm. Every kernel masks all exceptions for the call when the caller left some unmasked and then puts the
// caller's MXCSR back exactly; no element has a status.
#include "vecmath/code.h"

#include <utility>

#include "vecmath/complex/element.h"
#include "vecmath/tables.inc"
#include "vecmath/vocab.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_EX || QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_E9
namespace {

using vm::D;
using vm::F;

constexpr uint64_t kTable257[257][4] = {QUILLON_CLN_TABLE257};  // {r, r, hi, lo}
alignas(16) constexpr uint32_t kTable65[65][4] = {QUILLON_LN_RECIP_TABLE32};  // {a, b, c, 0}

inline uint32_t FBits(float v) { return As<uint32_t>(v); }
inline uint64_t DBits(double v) { return As<uint64_t>(v); }
inline const float* F4(const uint32_t* row) { return reinterpret_cast<const float*>(row); }

constexpr double kNearOne = 0.03;  // 0x3F9EB851EB851EB8
constexpr float kPiHalf = F(0x3FC90FDB), kPi = F(0x40490FDB);

// The squares, E and the near-one form v = (max - 1) + min.
struct Modulus {
  double E, v;
};
inline Modulus Squares(float re, float im) {
  const double a = static_cast<double>(re) * re, b = static_cast<double>(im) * im;
  const double big = a > b ? a : b, small = a > b ? b : a;
  return {a + b, (big - 1.0) + small};
}

// ---- logarithms of E -----------------------------------------------------------------------------------------------
inline double NearOneDouble(double v) {
  return v * (0.99999997965278753 + v * (-0.49999996269082791 + v * (0.33351380185535268 - 0.25018048664119646 * v)));
}

inline double LogTable257(double E) {
  if (E == 0.0) return -HUGE_VAL;
  const uint64_t b = DBits(E);
  const double e = static_cast<double>(static_cast<int>((b >> 52) & 0x7FF) - 1023);
  const double m = As<double>((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const uint32_t hw = static_cast<uint32_t>(b >> 32);
  const int j = static_cast<int>((((hw & 0x000FF800u) + 0x800u) & 0x001FF000u) >> 12);
  const double r = D(kTable257[j][0]), hi = D(kTable257[j][2]), lo = D(kTable257[j][3]);
  const double mhi = As<double>(DBits(m) & ~((1ull << 21) - 1)), mlo = m - mhi;
  const double uhi = mhi * r - 1.0, ulo = mlo * r;
  const double u = uhi + ulo;
  const double H = e * 0.6931471805598903 + hi;
  double S, L;
  if (H == 0.0) {
    S = uhi + ulo;
    L = 0.0;
  } else {
    S = H + uhi;
    L = ulo;
  }
  const double u2 = u * u, u4 = u2 * u2;
  const double P = ((-0.5 - 0.24999999999753694 * u2) - 0.16666771052812432 * u4) +
                   u * (0.33333333333142651 + 0.20000104385246442 * u2);
  return S + (L + (u2 * P + (lo + e * 5.4979230187083712e-14)));
}

// ---- angles ----------------------------------------------------------------------------------------------------------
// LA-EX: a true division, a degree-17 odd polynomial, the quadrant by multiplications by +-1.
inline float AngleLAEX(float re, float im) {
  const float x = std::fabs(re), y = std::fabs(im);
  const bool swap = x < y;
  float t = (swap ? x : y) / (swap ? y : x);
  if (swap) t = -t;
  const float s = t * t, w = s * s;
  const float ev = 1.0f + w * (0.199925512f + w * (0.106383674f + w * (0.0426156372f + 0.00283650635f * w)));
  const float od = -0.333330691f + w * (-0.142030478f + w * (-0.0749834552f - 0.0160185099f * w));
  const float A = t * (ev + s * od) + (swap ? kPiHalf : 0.0f);
  const float sr = std::signbit(re) ? -1.0f : 1.0f, si = std::signbit(im) ? -1.0f : 1.0f;
  return si * (sr * A + (re < 0.0f ? kPi : 0.0f));
}

enum class Algo { kLAEX, kLAE, kHA, kA11 };

// ---- HA on four lanes ------------------------------------------------------------------------------------------------
// The HA computation of four elements at once: the squares and logarithm forms in two double halves, the angle in
// single precision. A logarithm form is computed only when some lane takes it.

inline VF4 Join(VD2 lo, VD2 hi) {  // two double halves narrowed into one float vector
  return As<VF4>(_mm_movelh_ps(_mm_cvtpd_ps(As<__m128d>(lo)), _mm_cvtpd_ps(As<__m128d>(hi))));
}
inline VD2 Low(VF4 v) { return As<VD2>(_mm_cvtps_pd(As<__m128>(v))); }
inline VD2 High(VF4 v) { return As<VD2>(_mm_cvtps_pd(_mm_movehl_ps(As<__m128>(v), As<__m128>(v)))); }
// The products that a constant minus them takes are held opaque: the compiler, assuming rounding to nearest, would
// otherwise negate the constant factor instead, which rounds the product the other way under directed rounding.
using vm::Opaque;
inline VD2 NearOneDouble(VD2 v) {
  return v * (0.99999997965278753 +
              v * (-0.49999996269082791 + v * (0.33351380185535268 - Opaque(0.25018048664119646 * v))));
}

inline VF4 LogTable65(VD2 E0, VD2 E1) {
  // the high words of the four E
  const VI4 h = As<VI4>(_mm_unpacklo_epi64(_mm_shuffle_epi32(As<__m128i>(E0), _MM_SHUFFLE(3, 1, 3, 1)),
                                           _mm_shuffle_epi32(As<__m128i>(E1), _MM_SHUFFLE(3, 1, 3, 1))));
  const VF4 e = As<VF4>(_mm_cvtepi32_ps(As<__m128i>(((h >> 20) & 0x7FF) - 1023)));
  const __m128i j = As<__m128i>(((h & 0x000FE000) + 0x2000) >> 14);
  __m128 r0 = _mm_load_ps(F4(kTable65[_mm_extract_epi16(j, 0)])), r1 = _mm_load_ps(F4(kTable65[_mm_extract_epi16(j, 2)]));
  __m128 r2 = _mm_load_ps(F4(kTable65[_mm_extract_epi16(j, 4)])), r3 = _mm_load_ps(F4(kTable65[_mm_extract_epi16(j, 6)]));
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  const VF4 a = As<VF4>(r0), bj = As<VF4>(r1), c = As<VF4>(r2);
  auto split = [](VD2 E, VD2& mhiD, VD2& mlo) {
    const VD2 m = As<VD2>((As<VU2>(E) & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    mhiD = As<VD2>(As<VU2>(m) & 0xFFFFF00000000000ull);
    mlo = m - mhiD;
  };
  VD2 h0, l0, h1, l1;
  split(E0, h0, l0);
  split(E1, h1, l1);
  const VF4 mhi = Join(h0, h1), mlo = Join(l0, l1);
  const VF4 uhi = mhi * c - 1.0f, ulo = mlo * c;
  const VF4 u = uhi + ulo;
  const VF4 poly = u * u * (-0.5f + u * (0.333333343f - Opaque(0.25f * u)));
  return ((poly + (e * 0.000764368044f + bj)) + ulo) + (e * 0.6923828125f + (a + uhi));
}

inline VF4 Select(VI4 m, VF4 a, VF4 b) { return As<VF4>((As<VI4>(a) & m) | (As<VI4>(b) & ~m)); }
inline VF4 OrSign(VF4 v, VF4 signOf) { return As<VF4>(As<VI4>(v) | (As<VI4>(signOf) & INT32_MIN)); }

inline VF4 AngleHA(VF4 re, VF4 im) {
  const VF4 x = As<VF4>(As<VI4>(re) & INT32_MAX), y = As<VF4>(As<VI4>(im) & INT32_MAX);
  const VI4 c0 = As<VI4>(_mm_cmplt_ps(As<__m128>(y), As<__m128>(0.375f * x)));
  const VI4 c1 = As<VI4>(_mm_cmplt_ps(As<__m128>(y), As<__m128>(0.72f * x)));
  const VI4 c2 = As<VI4>(_mm_cmplt_ps(As<__m128>(y), As<__m128>(1.75f * x)));
  const VI4 c3 = As<VI4>(_mm_cmpngt_ps(As<__m128>(y), As<__m128>(2.6875f * x)));
  const VF4 negx = As<VF4>(As<VI4>(x) ^ INT32_MIN);
  VF4 n = Select(c3, y - Opaque(2.0f * x), negx), d = Select(c3, x + 2.0f * y, y);
  VF4 ch = Select(c3, VF4{} + F(0x3F8DB710), VF4{} + F(0x3FC90FD8));
  VF4 ct = Select(c3, VF4{} + F(0xB4DA2880), VF4{} + F(0x34A88858));
  n = Select(c2, y - x, n), d = Select(c2, x + y, d);
  ch = Select(c2, VF4{} + F(0x3F490FD8), ch), ct = Select(c2, VF4{} + F(0x34288858), ct);
  n = Select(c1, y - Opaque(0.5f * x), n), d = Select(c1, x + 0.5f * y, d);
  ch = Select(c1, VF4{} + F(0x3EED6338), ch), ct = Select(c1, VF4{} + F(0x31AC3768), ct);
  n = Select(c0, y, n), d = Select(c0, x, d);
  ch = As<VF4>(As<VI4>(ch) & ~c0), ct = As<VF4>(As<VI4>(ct) & ~c0);
  const VF4 r0 = As<VF4>(_mm_rcp_ps(As<__m128>(d)));
  auto quotient = [](VD2 dd, VD2 nd, VD2 r) {
    const VD2 delta = dd * r;
    const VD2 one = 1.0 - delta;
    const VD2 q = ((nd * r) * (2.0 - delta)) * (1.0 + one * one);
    const VD2 qhiD = As<VD2>(As<VU2>(q) & ~((1ull << 29) - 1));
    return std::pair<VD2, VD2>{qhiD, q - qhiD};
  };
  const auto q0 = quotient(Low(d), Low(n), Low(r0)), q1 = quotient(High(d), High(n), High(r0));
  const VF4 qhi = Join(q0.first, q1.first), qlo = Join(q0.second, q1.second);
  const VF4 s = qhi * qhi, s2 = s * s;
  const VF4 P = s * (-0.333331466f - Opaque(0.139947146f * s2)) + s2 * (0.199868128f + 0.0849974826f * s2);
  const VI4 neg = As<VI4>(_mm_cmplt_ps(As<__m128>(re), _mm_setzero_ps()));
  VF4 T = As<VF4>(As<VI4>(VF4{} - F(0xB5ABBBD3)) & neg);
  T = T + (ct + qlo);
  T = T + qhi * P;
  T = T + qhi;
  T = T + ch;
  T = OrSign(T, re);
  T = Select(neg, T + F(0x40490FE0), T);
  return OrSign(T, im);
}

// Whether each lane is special (an extreme part), as a lane mask.
inline VI4 ExtremeLanes(VF4 v) {
  return As<VI4>((As<VU4>(v) & 0x7FFFFFFFu) - 0x81000000u) > static_cast<int32_t>(0xFBFFFFFFu);
}

// Four elements in doubles, two per half: the squared moduli E = re^2 + im^2, v = (max - 1) + min of the two
// squares (E - 1 without cancellation near the unit circle), and the lanes with |E - 1| <= the near-one bound.
struct Moduli {
  VD2 E0, v0, E1, v1;
  VI4 near;
  int nearMask;
};
inline Moduli ModuliOf(VF4 re, VF4 im) {
  const VD2 r0 = Low(re), r1 = High(re), i0 = Low(im), i1 = High(im);
  auto squares = [](VD2 r, VD2 i, VD2& E, VD2& v, VI4& near) {
    const VD2 a = r * r, b = i * i;
    const VD2 big = As<VD2>(_mm_max_pd(As<__m128d>(a), As<__m128d>(b)));
    const VD2 small = As<VD2>(_mm_min_pd(As<__m128d>(b), As<__m128d>(a)));
    E = a + b;
    v = (big - 1.0) + small;
    const VD2 dist = As<VD2>(As<VU2>(E - 1.0) & 0x7FFFFFFFFFFFFFFFull);
    near = As<VI4>(_mm_cmple_pd(As<__m128d>(dist), _mm_set1_pd(kNearOne)));
  };
  Moduli q;
  VI4 n0, n1;
  squares(r0, i0, q.E0, q.v0, n0);
  squares(r1, i1, q.E1, q.v1, n1);
  q.near = As<VI4>(_mm_shuffle_ps(As<__m128>(n0), As<__m128>(n1), _MM_SHUFFLE(2, 0, 2, 0)));
  q.nearMask = _mm_movemask_ps(As<__m128>(q.near));
  return q;
}

// Four elements: the real and imaginary parts of the results.
inline void LanesHA(VF4 re, VF4 im, VF4& outRe, VF4& outIm) {
  const auto [E0, v0, E1, v1, near, nearMask] = ModuliOf(re, im);
  VF4 lnE{};
  if (nearMask != 0) lnE = Join(NearOneDouble(v0), NearOneDouble(v1));
  if (nearMask != 15) lnE = Select(near, lnE, LogTable65(E0, E1));
  outRe = 0.5f * lnE;
  outIm = AngleHA(re, im);
}

// LA-E and A11 on four lanes.
inline VF4 AngleLAE(VF4 re, VF4 im) {
  const VF4 x = As<VF4>(As<VI4>(re) & INT32_MAX), y = As<VF4>(As<VI4>(im) & INT32_MAX);
  const VI4 le = As<VI4>(_mm_cmple_ps(As<__m128>(y), As<__m128>(x)));
  const VI4 gt = As<VI4>(_mm_cmpgt_ps(As<__m128>(y), As<__m128>(x)));
  const VF4 t = As<VF4>(_mm_div_ps(As<__m128>(Select(le, y, As<VF4>(As<VI4>(x) ^ INT32_MIN))), As<__m128>(Select(le, x, y))));
  const VF4 t2 = t * t, w = t2 * t2;
  const VF4 Q = (1.0f + w * (0.199919209f + w * (0.10614863f + w * (0.0419345051f + 0.00271873176f * w)))) +
                t2 * (-0.333330423f + w * (-0.141975284f + w * (-0.0744441226f - Opaque(0.0155730704f * w))));
  VF4 A = t * Q + As<VF4>(As<VI4>(VF4{} + kPiHalf) & gt);
  A = OrSign(A, re);
  A = Select(As<VI4>(_mm_cmple_ps(As<__m128>(re), _mm_setzero_ps())), A + kPi, A);
  return OrSign(A, im);
}

inline VF4 LogA11(VD2 E0, VD2 E1) {
  const VU4 h = As<VU4>(_mm_unpacklo_epi64(_mm_shuffle_epi32(As<__m128i>(E0), _MM_SHUFFLE(3, 1, 3, 1)),
                                           _mm_shuffle_epi32(As<__m128i>(E1), _MM_SHUFFLE(3, 1, 3, 1))));
  const VU4 f20 = h & 0x000FFFFFu;
  const VU4 c = (f20 + 0x00095F61u) & 0x00100000u;
  const VF4 mp = As<VF4>((f20 | (0x07F00000u ^ c)) << 3);
  const VF4 k = As<VF4>(0x4B000000u | (((h & 0xFFF00000u) + c) >> 20)) - (8388608.0f + 1023.0f);
  const VF4 f = mp - 1.0f;
  return k * 0.693147182f +
         f * (0.999962032f + f * (-0.499366522f + f * (0.336541474f + f * (-0.272591919f + 0.17787075f * f))));
}

inline VF4 AngleA11(VF4 re, VF4 im) {
  const VF4 x = As<VF4>(As<VI4>(re) & INT32_MAX), y = As<VF4>(As<VI4>(im) & INT32_MAX);
  const VI4 M = As<VI4>(_mm_cmple_ps(As<__m128>(y), As<__m128>(x)));
  const VF4 num = Select(M, y, As<VF4>(As<VI4>(x) ^ INT32_MIN)), den = Select(M, x, y);
  const VF4 r0 = As<VF4>(_mm_rcp_ps(As<__m128>(den)));
  const VF4 r1 = r0 * (2.0f - den * r0);
  const VF4 t = num * r1;
  const VF4 t2 = t * t, t4 = t2 * t2;
  VF4 A = t * ((0.999775231f + 0.154571936f * t4) + t2 * (-0.325505346f - Opaque(0.043525815f * t4))) +
          As<VF4>(As<VI4>(VF4{} + kPiHalf) & ~M);
  A = OrSign(A, re);
  A = Select(As<VI4>(_mm_cmple_ps(As<__m128>(re), _mm_setzero_ps())), A + kPi, A);
  return OrSign(A, im);
}

// Four elements of LA-E, HA or A11: the real and imaginary parts of the results.
template <Algo A>
inline void Lanes(VF4 re, VF4 im, VF4& outRe, VF4& outIm) {
  if constexpr (A == Algo::kHA) {
    LanesHA(re, im, outRe, outIm);
  } else {
    const auto [E0, v0, E1, v1, near, nearMask] = ModuliOf(re, im);
    VF4 lnE{};
    if (nearMask != 0) {
      const VF4 v = Join(v0, v1);
      if constexpr (A == Algo::kLAE) {
        lnE = v * (1.0f + v * (-0.49999997f + v * (0.333513796f - Opaque(0.250180483f * v))));
      } else {
        lnE = v * (1.00015032f - Opaque(0.500150383f * v));
      }
    }
    if (nearMask != 15) {
      if constexpr (A == Algo::kLAE) {
        lnE = Select(near, lnE, LogTable65(E0, E1));
      } else {
        lnE = Select(near, lnE, LogA11(E0, E1));
      }
    }
    outRe = 0.5f * lnE;
    outIm = A == Algo::kLAE ? AngleLAE(re, im) : AngleA11(re, im);
  }
}

// ---- elements ------------------------------------------------------------------------------------------------------
inline Complex32f Special(Complex32f z) { return cplx::Step(vecmath::ownsCLn_64fc, z); }

// The zero test of LA-EX: a part that compares equal to zero becomes a zero of its own sign (a subnormal under
// denormals-are-zero included); the element uses these values throughout, the element step too.
inline Complex32f ZeroTested(Complex32f z) {
  if (z.re == 0.0f) z.re = std::signbit(z.re) ? -0.0f : 0.0f;
  if (z.im == 0.0f) z.im = std::signbit(z.im) ? -0.0f : 0.0f;
  return z;
}

// LA-EX: an element with a zero, infinite or NaN part goes to the element step.
inline bool IsSpecialLAEX(Complex32f z) {
  return z.re == 0.0f || z.im == 0.0f || (FBits(z.re) & 0x7FFFFFFFu) > 0x7F7FFFFFu ||
         (FBits(z.im) & 0x7FFFFFFFu) > 0x7F7FFFFFu;
}

// The LA-EX computation of one lane (its result is discarded for a special element).
inline Complex32f LaneLAEX(Complex32f z) {
  float re = z.re, im = z.im;
  if ((FBits(re) & 0x7FFFFFFFu) > 0x7F7FFFFFu) re = 0.0f;  // infinite and NaN parts enter E as zeros
  if ((FBits(im) & 0x7FFFFFFFu) > 0x7F7FFFFFu) im = 0.0f;
  const Modulus q = Squares(re, im);
  const double lnE = std::fabs(q.E - 1.0) < kNearOne ? NearOneDouble(q.v) : LogTable257(q.E);
  return {static_cast<float>(0.5 * lnE), AngleLAEX(z.re, z.im)};
}

// An LA-EX block of four elements: read all, the computation for every lane with the special lanes collected as a
// mask, the element step for the flagged ones, then the store (so a block is read completely before it is written).
inline void BlockLAEX(const Complex32f* src, Complex32f* dst) {
  Complex32f in[4], out[4];
  uint32_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    in[k] = ZeroTested(src[k]);
    mask |= static_cast<uint32_t>(IsSpecialLAEX(in[k])) << k;
  }
  for (int k = 0; k < 4; ++k) out[k] = LaneLAEX(in[k]);
  if (mask != 0) {
    for (int k = 0; k < 4; ++k) {
      if (mask >> k & 1) out[k] = Special(in[k]);
    }
  }
  for (int k = 0; k < 4; ++k) dst[k] = out[k];
}

// LA-E, HA or A11 on n (1 to 4) elements read whole before any is written: the four-lane computation (the lanes beyond n hold
// copies of the first element), the element step for the special elements, then the store.
template <Algo A>
inline void BlockV(const Complex32f* src, Complex32f* dst, int n) {
  alignas(16) Complex32f in[4];
  if (n == 4) {
    _mm_store_ps(&in[0].re, _mm_loadu_ps(&src[0].re));
    _mm_store_ps(&in[2].re, _mm_loadu_ps(&src[2].re));
  } else {
    for (int k = 0; k < 4; ++k) in[k] = src[k < n ? k : 0];
  }
  const __m128 z0 = _mm_load_ps(&in[0].re), z1 = _mm_load_ps(&in[2].re);
  const VF4 re = As<VF4>(_mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0)));
  const VF4 im = As<VF4>(_mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1)));
  const int special = _mm_movemask_ps(As<__m128>(ExtremeLanes(re) | ExtremeLanes(im))) & ((1 << n) - 1);
  VF4 ore, oim;
  Lanes<A>(re, im, ore, oim);
  alignas(16) Complex32f out[4];
  _mm_store_ps(&out[0].re, _mm_unpacklo_ps(As<__m128>(ore), As<__m128>(oim)));
  _mm_store_ps(&out[2].re, _mm_unpackhi_ps(As<__m128>(ore), As<__m128>(oim)));
  if (special != 0) {
    for (int k = 0; k < n; ++k) {
      if (special >> k & 1) out[k] = Special(in[k]);
    }
  }
  if (n == 4) {
    _mm_storeu_ps(&dst[0].re, _mm_load_ps(&out[0].re));
    _mm_storeu_ps(&dst[2].re, _mm_load_ps(&out[2].re));
  } else {
    for (int k = 0; k < n; ++k) dst[k] = out[k];
  }
}

// The element loops: LA-EX in blocks of 8 (two blocks of four) with a tail of 1 to 7 through an 8-element scratch
// filled with copies of the first tail element; the others four elements at a time (two blocks of 2, or half a
// block of 8: every element's result is the same), the last 1 to 3 together.
template <Algo A>
inline void Loop(const Complex32f* src, Complex32f* dst, int len) {
  int i = 0;
  if constexpr (A == Algo::kLAEX) {
    for (; len - i >= 8; i += 8) {
      BlockLAEX(src + i, dst + i);
      BlockLAEX(src + i + 4, dst + i + 4);
    }
    if (i < len) {
      alignas(16) Complex32f in[8], out[8];
      for (int k = 0; k < 8; ++k) in[k] = src[i + (k < len - i ? k : 0)];
      BlockLAEX(in, out);
      BlockLAEX(in + 4, out + 4);
      for (int k = 0; k < len - i; ++k) dst[i + k] = out[k];
    }
  } else {
    for (; len - i >= 4; i += 4) BlockV<A>(src + i, dst + i, 4);
    if (i < len) BlockV<A>(src + i, dst + i, len - i);
  }
}

// Checks, the masking frame with the x87 frame inside it, the element loop.
template <Algo A>
StatusCode Kernel(const Complex32f* src, Complex32f* dst, int len) {
  if (len < 1) return tulStsSizeErr;
  if (!src || !dst) return tulStsNullPtrErr;
  vecmath::FpGuard guard;
  vecmath::X87Frame x87;
  Loop<A>(src, dst, len);
  return tulStsNoErr;
}

// The formula of each slot of tulsLn_32fc.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cLnKernel(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if constexpr (F == vm::Accuracy::kLA) return Kernel<kCode == kEX ? Algo::kLAEX : Algo::kLAE>(pSrc, pDst, len);
  else if constexpr (F == vm::Accuracy::kHA) return Kernel<Algo::kHA>(pSrc, pDst, len);
  else if constexpr (F == vm::Accuracy::kA11) return Kernel<Algo::kA11>(pSrc, pDst, len);
  else return vm::NoKernel<F>();
}

}  // namespace

#endif
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/cLn.h"
