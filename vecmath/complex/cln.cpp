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

#include "vecmath/complex/element.h"
#include "vecmath/tables.inc"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == 0 || QUILLON_CODE == 1 || QUILLON_CODE == 4
namespace {

using vm::As;
using vm::D;
using vm::F;

constexpr uint64_t kTable257[257][4] = {QUILLON_CLN_TABLE257};  // {r, r, hi, lo}
constexpr uint32_t kTable65[65][4] = {QUILLON_LN_RECIP_TABLE32};  // {a, b, c, 0}

inline uint32_t FBits(float v) { return As<uint32_t>(v); }
inline uint64_t DBits(double v) { return As<uint64_t>(v); }
inline float OrSign(float v, float signOf) { return As<float>(FBits(v) | (FBits(signOf) & 0x80000000u)); }
inline float Rcp(float d) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(d))); }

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

inline float LogTable65(double E) {
  const uint64_t b = DBits(E);
  const float e = static_cast<float>(static_cast<int>((b >> 52) & 0x7FF) - 1023);
  const uint32_t hw = static_cast<uint32_t>(b >> 32);
  const int j = static_cast<int>(((hw & 0x000FE000u) + 0x2000u) >> 14);
  const double m = As<double>((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  const double mhiD = As<double>(DBits(m) & 0xFFFFF00000000000ull);
  const float mhi = static_cast<float>(mhiD), mlo = static_cast<float>(m - mhiD);
  const float a = F(kTable65[j][0]), bj = F(kTable65[j][1]), c = F(kTable65[j][2]);
  const float uhi = mhi * c - 1.0f, ulo = mlo * c;
  const float u = uhi + ulo;
  const float poly = u * u * (-0.5f + u * (0.333333343f - 0.25f * u));
  return ((poly + (e * 0.000764368044f + bj)) + ulo) + (e * 0.6923828125f + (a + uhi));
}

inline float LogA11(double E) {
  const uint32_t h = static_cast<uint32_t>(DBits(E) >> 32);
  const uint32_t f20 = h & 0x000FFFFFu;
  const uint32_t c = (f20 + 0x00095F61u) & 0x00100000u;
  const float mp = As<float>((f20 | (0x07F00000u ^ c)) << 3);
  const float k = As<float>(0x4B000000u | (((h & 0xFFF00000u) + c) >> 20)) - (8388608.0f + 1023.0f);
  const float f = mp - 1.0f;
  return k * 0.693147182f +
         f * (0.999962032f + f * (-0.499366522f + f * (0.336541474f + f * (-0.272591919f + 0.17787075f * f))));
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

inline float AngleLAE(float re, float im) {
  const float x = std::fabs(re), y = std::fabs(im);
  const bool le = y <= x;
  const float t = (le ? y : -x) / (le ? x : y);
  const float t2 = t * t, w = t2 * t2;
  const float Q = (1.0f + w * (0.199919209f + w * (0.10614863f + w * (0.0419345051f + 0.00271873176f * w)))) +
                  t2 * (-0.333330423f + w * (-0.141975284f + w * (-0.0744441226f - 0.0155730704f * w)));
  float A = t * Q + (y > x ? kPiHalf : 0.0f);
  A = OrSign(A, re);
  if (re <= 0.0f) A = A + kPi;
  return OrSign(A, im);
}

inline float AngleHA(float re, float im) {
  const float x = std::fabs(re), y = std::fabs(im);
  float n, d, ch, ct;
  if (y < 0.375f * x) {
    n = y, d = x, ch = 0.0f, ct = 0.0f;
  } else if (y < 0.72f * x) {
    n = y - 0.5f * x, d = x + 0.5f * y, ch = F(0x3EED6338), ct = F(0x31AC3768);
  } else if (y < 1.75f * x) {
    n = y - x, d = x + y, ch = F(0x3F490FD8), ct = F(0x34288858);
  } else if (!(y > 2.6875f * x)) {
    n = y - 2.0f * x, d = x + 2.0f * y, ch = F(0x3F8DB710), ct = F(0xB4DA2880);
  } else {
    n = -x, d = y, ch = F(0x3FC90FD8), ct = F(0x34A88858);
  }
  const double r0 = Rcp(d);
  const double delta = static_cast<double>(d) * r0;
  const double one = 1.0 - delta;
  const double q = ((static_cast<double>(n) * r0) * (2.0 - delta)) * (1.0 + one * one);
  const double qhiD = As<double>(DBits(q) & ~((1ull << 29) - 1));
  const float qhi = static_cast<float>(qhiD), qlo = static_cast<float>(q - qhiD);
  const float s = qhi * qhi, s2 = s * s;
  const float P = s * (-0.333331466f - 0.139947146f * s2) + s2 * (0.199868128f + 0.0849974826f * s2);
  const bool neg = re < 0.0f;
  float T = neg ? -F(0xB5ABBBD3) : 0.0f;
  T = T + (ct + qlo);
  T = T + qhi * P;
  T = T + qhi;
  T = T + ch;
  T = OrSign(T, re);
  if (neg) T = T + F(0x40490FE0);
  return OrSign(T, im);
}

inline float AngleA11(float re, float im) {
  const float x = std::fabs(re), y = std::fabs(im);
  const bool M = y <= x;
  const float num = M ? y : -x, den = M ? x : y;
  const float r0 = Rcp(den);
  const float r1 = r0 * (2.0f - den * r0);
  const float t = num * r1;
  const float t2 = t * t, t4 = t2 * t2;
  float A = t * ((0.999775231f + 0.154571936f * t4) + t2 * (-0.325505346f - 0.043525815f * t4)) + (M ? 0.0f : kPiHalf);
  A = OrSign(A, re);
  if (re <= 0.0f) A = A + kPi;
  return OrSign(A, im);
}

// ---- elements ------------------------------------------------------------------------------------------------------
enum class Algo { kLAEX, kLAE, kHA, kA11 };

inline Complex32f Special(Complex32f z) { return cplx::Step(vecmath::ownsCLn_64fc, z); }

// Extreme or special parts (zeros, subnormals, the smallest normals, the largest finite values, infinities, NaNs).
inline bool Extreme(float v) {
  return static_cast<int32_t>((FBits(v) & 0x7FFFFFFFu) - 0x81000000u) >= static_cast<int32_t>(0xFC000000u);
}

// The zero test of LA-EX: a part that compares equal to zero becomes a zero of its own sign (a subnormal under
// denormals-are-zero included); the element uses these values throughout, the element step too.
inline Complex32f ZeroTested(Complex32f z) {
  if (z.re == 0.0f) z.re = std::signbit(z.re) ? -0.0f : 0.0f;
  if (z.im == 0.0f) z.im = std::signbit(z.im) ? -0.0f : 0.0f;
  return z;
}

// Whether the element goes to the element step: LA-EX takes zero, infinite and NaN parts there, the others
// extreme parts.
template <Algo A>
inline bool IsSpecial(Complex32f z) {
  if constexpr (A == Algo::kLAEX) {
    return z.re == 0.0f || z.im == 0.0f || (FBits(z.re) & 0x7FFFFFFFu) > 0x7F7FFFFFu ||
           (FBits(z.im) & 0x7FFFFFFFu) > 0x7F7FFFFFu;
  } else {
    return Extreme(z.re) || Extreme(z.im);
  }
}

// The vector computation of one lane (its result is discarded for a special element; every exception is masked).
template <Algo A>
inline Complex32f Lane(Complex32f z) {
  if constexpr (A == Algo::kLAEX) {
    float re = z.re, im = z.im;
    if ((FBits(re) & 0x7FFFFFFFu) > 0x7F7FFFFFu) re = 0.0f;  // infinite and NaN parts enter E as zeros
    if ((FBits(im) & 0x7FFFFFFFu) > 0x7F7FFFFFu) im = 0.0f;
    const Modulus q = Squares(re, im);
    const double lnE = std::fabs(q.E - 1.0) < kNearOne ? NearOneDouble(q.v) : LogTable257(q.E);
    return {static_cast<float>(0.5 * lnE), AngleLAEX(z.re, z.im)};
  } else {
    const Modulus q = Squares(z.re, z.im);
    const bool near = std::fabs(q.E - 1.0) <= kNearOne;
    float lnE;
    if constexpr (A == Algo::kLAE) {
      const float v = static_cast<float>(q.v);
      lnE = near ? v * (1.0f + v * (-0.49999997f + v * (0.333513796f - 0.250180483f * v))) : LogTable65(q.E);
      return {0.5f * lnE, AngleLAE(z.re, z.im)};
    } else if constexpr (A == Algo::kHA) {
      lnE = near ? static_cast<float>(NearOneDouble(q.v)) : LogTable65(q.E);
      return {0.5f * lnE, AngleHA(z.re, z.im)};
    } else {
      const float v = static_cast<float>(q.v);
      lnE = near ? v * (1.00015032f - 0.500150383f * v) : LogA11(q.E);
      return {0.5f * lnE, AngleA11(z.re, z.im)};
    }
  }
}

// A block of N elements: read all, the vector computation for every lane with the special lanes collected as a
// mask, the element step for the flagged ones, then the store (so a block is read completely before it is written).
template <Algo A, int N>
inline void Block(const Complex32f* src, Complex32f* dst) {
  Complex32f in[N], out[N];
  uint32_t mask = 0;
  for (int k = 0; k < N; ++k) {
    in[k] = A == Algo::kLAEX ? ZeroTested(src[k]) : src[k];
    mask |= static_cast<uint32_t>(IsSpecial<A>(in[k])) << k;
  }
  for (int k = 0; k < N; ++k) out[k] = Lane<A>(in[k]);
  if (mask != 0) {
    for (int k = 0; k < N; ++k) {
      if (mask >> k & 1) out[k] = Special(in[k]);
    }
  }
  for (int k = 0; k < N; ++k) dst[k] = out[k];
}

// The element loops: LA-EX in blocks of 8 (two blocks of four) with a tail of 1 to 7 through an 8-element scratch
// filled with copies of the first tail element; the others in blocks of 2 (baseline) or 8, then one at a time.
template <Algo A>
inline void Loop(const Complex32f* src, Complex32f* dst, int len) {
  int i = 0;
  if constexpr (A == Algo::kLAEX) {
    for (; len - i >= 8; i += 8) {
      Block<A, 4>(src + i, dst + i);
      Block<A, 4>(src + i + 4, dst + i + 4);
    }
    if (i < len) {
      alignas(16) Complex32f in[8], out[8];
      for (int k = 0; k < 8; ++k) in[k] = src[i + (k < len - i ? k : 0)];
      Block<A, 4>(in, out);
      Block<A, 4>(in + 4, out + 4);
      for (int k = 0; k < len - i; ++k) dst[i + k] = out[k];
    }
  } else {
    constexpr int kN = QUILLON_CODE == 0 ? 2 : 8;
    for (; len - i >= kN; i += kN) Block<A, kN>(src + i, dst + i);
    for (; i < len; ++i) Block<A, 1>(src + i, dst + i);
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

}  // namespace

#if QUILLON_CODE == 0
StatusCode QUILLON_CODE_KERNEL(cLn, LA)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel<Algo::kLAEX>(pSrc, pDst, len);
}
#else
StatusCode QUILLON_CODE_KERNEL(cLn, LA)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel<Algo::kLAE>(pSrc, pDst, len);
}
#endif
StatusCode QUILLON_CODE_KERNEL(cLn, HA)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel<Algo::kHA>(pSrc, pDst, len);
}
StatusCode QUILLON_CODE_KERNEL(cLn, A11)(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return Kernel<Algo::kA11>(pSrc, pDst, len);
}

#endif
}  // namespace quillon::QUILLON_CODE_NS
