// Internal division kernels for types without an exported division: double and double-complex vectors, scaled
// 16-bit complex division (by vectors and by a constant), reverse division of a constant by 16u elements, and 32s
// dividends over 16s divisors. (The float reverse division lives with the float division kernels.)
//
// Double division shares one true division among several elements through the reciprocal of a product of divisors:
// the u8 form groups four consecutive divisors, the other levels pair elements 0/2/4/6 and 1/3/5/7 of a block of 8
// and round each quotient's last two bits to nearest (ties away from zero). A group whose divisors lie outside
// [2^-255, 2^255] (where the products or their partial reciprocals would overflow or underflow) is divided element
// by element. Complex division takes a squared magnitude per element, shared in pairs; only a divisor of (0, 0) is
// a zero divisor, and an element whose magnitude or numerators leave the double range is computed in long double.
#include <cmath>

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr uint64_t kDNaN = 0x7FF8000000000000ull;
constexpr uint64_t kDNaNNeg = 0xFFF8000000000000ull;
constexpr bool kU8N8 = kLevel == kU8 || kLevel == kN8;

inline double Db(uint64_t b) { return FromBits(b); }

inline bool Moderate(double d) {
  const double a = __builtin_fabs(d);
  return a >= 0x1p-255 && a <= 0x1p255;
}
inline bool NormalDouble(double p) {
  const uint32_t hi = static_cast<uint32_t>(Bits(p) >> 32) & 0x7fffffffu;
  return hi >= 0x00100000u && hi <= 0x7FEFFFFFu;
}
inline double RoundLastTwoBits(double q) { return FromBits((Bits(q) + 2) & ~uint64_t{3}); }

// Element rule of the head and tail (m7 family).
inline double ElementDiv(double d, double n, int& flag) {
  if (d == 0.0) {
    flag |= 1;
    if (n == 0.0 || n != n) return Db(kDNaN);
    return n > 0 ? __builtin_inf() : -__builtin_inf();
  }
  return n / d;
}
// Element rule of the u8 form.
inline double ElementDivU8(double d, double n, int& flag) {
  if (d != d) return Db(kDNaN);
  return ElementDiv(d, n, flag);
}
// Pair rule of a block the products cannot serve (m7 family).
inline double PairDiv(double d, double n, int lane, int& flag) {
  if (d == 0.0) {
    flag |= 1 << lane;
    if (n != n) return n;
    if (n == 0.0) return Db(kDNaN | (Bits(n) & 0x8000000000000000ull));
    return n > 0 ? __builtin_inf() : -__builtin_inf();
  }
  return n / d;
}

int Div64fM7(const double* d, const double* n, double* dst, int len) {
  int flag = 0;
  int i = 0;
  if ((reinterpret_cast<uintptr_t>(dst) & 8) != 0) {
    dst[0] = ElementDiv(d[0], n[0], flag);
    i = 1;
  }
  for (; len - i >= 8; i += 8) {
    const double* dd = d + i;
    const double* nn = n + i;
    bool ok = true;
    double P02[2], P13[2];
    for (int l = 0; l < 2; ++l) {
      P02[l] = dd[l] * dd[l + 4];
      P13[l] = dd[l + 2] * dd[l + 6];
      ok = ok && NormalDouble(P02[l] * P13[l]);
    }
    for (int k = 0; k < 8; ++k) ok = ok && Moderate(dd[k]);
    double q[8];
    if (ok) {
      for (int l = 0; l < 2; ++l) {
        // Lane l holds elements l, l + 2, l + 4, l + 6 as d0, d1, d2, d3.
        const double R = 1.0 / (P02[l] * P13[l]);
        const double S13 = P13[l] * R, S02 = P02[l] * R;
        q[l] = RoundLastTwoBits((dd[l + 4] * S13) * nn[l]);
        q[l + 4] = RoundLastTwoBits((dd[l] * S13) * nn[l + 4]);
        q[l + 2] = RoundLastTwoBits((dd[l + 6] * S02) * nn[l + 2]);
        q[l + 6] = RoundLastTwoBits((dd[l + 2] * S02) * nn[l + 6]);
      }
    } else {
      for (int k = 0; k < 8; ++k) q[k] = PairDiv(dd[k], nn[k], k & 1, flag);
    }
    for (int k = 0; k < 8; ++k) dst[i + k] = q[k];
  }
  for (; i < len; ++i) dst[i] = ElementDiv(d[i], n[i], flag);
  return flag;
}

int Div64fU8(const double* d, const double* n, double* dst, int len) {
  int flag = 0;
  int i = 0;
  for (; len - i >= 8; i += 8) {
    const double* a = d + i;
    const double* b = n + i;
    double p01[2], p23[2];
    bool ok = true;
    for (int gr = 0; gr < 2; ++gr) {
      p01[gr] = a[4 * gr] * a[4 * gr + 1];
      p23[gr] = a[4 * gr + 2] * a[4 * gr + 3];
      ok = ok && NormalDouble(p01[gr] * p23[gr]);
    }
    for (int k = 0; k < 8; ++k) ok = ok && Moderate(a[k]);
    double q[8];
    if (ok) {
      for (int gr = 0; gr < 2; ++gr) {
        const double* ag = a + 4 * gr;
        const double* bg = b + 4 * gr;
        const double R = 1.0 / (p01[gr] * p23[gr]);
        const double I01 = p23[gr] * R, I23 = p01[gr] * R;
        q[4 * gr] = (I01 * ag[1]) * bg[0];
        q[4 * gr + 1] = (I01 * ag[0]) * bg[1];
        q[4 * gr + 2] = (I23 * ag[3]) * bg[2];
        q[4 * gr + 3] = (I23 * ag[2]) * bg[3];
      }
    } else {
      for (int k = 0; k < 8; ++k) q[k] = ElementDivU8(a[k], b[k], flag);
    }
    for (int k = 0; k < 8; ++k) dst[i + k] = q[k];
  }
  for (; i < len; ++i) dst[i] = ElementDivU8(d[i], n[i], flag);
  return flag;
}

// ---- double complex ------------------------------------------------------------------------------------------
// Each product rounded on its own before the sum or difference that takes it (the vectoriser would otherwise fuse
// the pairs of products into multiply-adds at l9).
inline double Mul(double a, double b) { return simd::Rounded(a * b); }

inline Complex64f WideComplexQuotient(Complex64f a, Complex64f b) {
  const long double ar = a.re, ai = a.im, br = b.re, bi = b.im;
  const long double m = ar * ar + ai * ai;
  return Complex64f{static_cast<double>((ar * br + bi * ai) / m), static_cast<double>((ar * bi - ai * br) / m)};
}

// Whether double precision keeps m and the numerators in range for this element.
inline bool DoubleSafe(Complex64f a, Complex64f b, double m) {
  auto ok = [](double v) { const double x = __builtin_fabs(v); return x == 0.0 || (x >= 0x1p-1022 && x < __builtin_inf()); };
  const double x = Mul(a.re, b.re) + Mul(b.im, a.im), y = Mul(a.re, b.im) - Mul(a.im, b.re);
  return m >= 0x1p-511 && m <= 0x1p511 && ok(x) && ok(y);
}
inline bool AllFinite(Complex64f a, Complex64f b) {
  return std::isfinite(a.re) && std::isfinite(a.im) && std::isfinite(b.re) && std::isfinite(b.im);
}

inline Complex64f Parts(Complex64f a, Complex64f b, double w) {
  return Complex64f{(Mul(a.re, b.re) + Mul(b.im, a.im)) * w, (Mul(a.re, b.im) - Mul(a.im, b.re)) * w};
}

// One element with its own reciprocal; a zero divisor gives `nan` in both parts.
inline Complex64f OwnReciprocal(Complex64f a, Complex64f b, uint64_t nan, int lane, int& flag) {
  if (a.re == 0.0 && a.im == 0.0) {
    flag |= 1 << lane;
    return Complex64f{Db(nan), Db(nan)};
  }
  const double m = Mul(a.re, a.re) + Mul(a.im, a.im);
  if (!DoubleSafe(a, b, m) && AllFinite(a, b)) return WideComplexQuotient(a, b);
  if (m != m) return kU8N8 ? Complex64f{Db(nan), Db(nan)} : Parts(a, b, m);
  return Parts(a, b, 1.0 / m);
}

int Div64fc(const Complex64f* d, const Complex64f* n, Complex64f* dst, int len) {
  int flag = 0;
  const int group = kU8N8 ? 4 : 2;
  const uint64_t nan = kU8N8 ? kDNaNNeg : kDNaN;
  int i = 0;
  for (; len - i >= group; i += group) {
    Complex64f q[4];
    int gflag = 0;
    for (int p = 0; p < group; p += 2) {
      const Complex64f a0 = d[i + p], a1 = d[i + p + 1], b0 = n[i + p], b1 = n[i + p + 1];
      const double m0 = Mul(a0.re, a0.re) + Mul(a0.im, a0.im), m1 = Mul(a1.re, a1.re) + Mul(a1.im, a1.im);
      if (DoubleSafe(a0, b0, m0) && DoubleSafe(a1, b1, m1)) {
        const double R = 1.0 / (m0 * m1);
        q[p] = Parts(a0, b0, m1 * R);
        q[p + 1] = Parts(a1, b1, m0 * R);
      } else {
        q[p] = OwnReciprocal(a0, b0, nan, p, gflag);
        q[p + 1] = OwnReciprocal(a1, b1, nan, p + 1, gflag);
      }
    }
    flag |= kU8N8 ? (gflag ? 1 : 0) : gflag;
    for (int k = 0; k < group; ++k) dst[i + k] = q[k];
  }
  int tflag = 0;
  for (; i < len; ++i) dst[i] = OwnReciprocal(d[i], n[i], nan, 0, tflag);
  return flag | tflag;
}

// ---- 16sc scaled ---------------------------------------------------------------------------------------------
inline double ScaleFactor(int sf) {
  // 2^-sf for -1023 <= sf <= 1023; 2^-1023 is below the normal range and the exponent field gives 0 for it.
  if (sf >= 1023) return 0.0;
  if (sf <= -1023) return 0x1p1023;
  return __builtin_ldexp(1.0, -sf);
}
inline int16_t To16(double v) {
  v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
  return static_cast<int16_t>(dv::CvtRoundScalar(v));
}

}  // namespace

int ownsDiv_64f(const double* pSrc1, const double* pSrc2, double* pDst, int len) {
  return kU8N8 ? Div64fU8(pSrc1, pSrc2, pDst, len) : Div64fM7(pSrc1, pSrc2, pDst, len);
}

int ownsDiv_64fc(const Complex64f* pSrc1, const Complex64f* pSrc2, Complex64f* pDst, int len) {
  return Div64fc(pSrc1, pSrc2, pDst, len);
}

int ownsDiv_16sc_Sfs(const Complex16s* pSrc1, const Complex16s* pSrc2, Complex16s* pDst, int len, int scaleFactor) {
  const double s = ScaleFactor(scaleFactor);
  int flag = 0;
  for (int i = 0; i < len; ++i) {
    const Complex16s a = pSrc1[i], b = pSrc2[i];
    if (a.re == 0 && a.im == 0) {
      flag = 1;
      pDst[i] = Complex16s{0, 0};
      continue;
    }
    const int64_t m = int64_t{a.re} * a.re + int64_t{a.im} * a.im;
    const int64_t rn = int64_t{b.re} * a.re + int64_t{b.im} * a.im;
    const int64_t in = int64_t{a.re} * b.im - int64_t{b.re} * a.im;
    const double k = s / static_cast<double>(m);
    pDst[i] = Complex16s{To16(static_cast<double>(rn) * k), To16(static_cast<double>(in) * k)};
  }
  return flag;
}

void ownsDivC_16sc_Sfs(const Complex16s* pSrc, Complex16s val, Complex16s* pDst, int len, int scaleFactor) {
  const double s = ScaleFactor(scaleFactor);
  const int64_t cr = val.re, ci = val.im;
  if (cr == -32768 && ci == -32768) {
    const double sp = s / -65536.0;
    for (int i = 0; i < len; ++i) {
      const double br = pSrc[i].re, bi = pSrc[i].im;
      pDst[i] = Complex16s{To16((br + bi) * sp), To16((bi - br) * sp)};
    }
    return;
  }
  const double sp = s / static_cast<double>(cr * cr + ci * ci);
  for (int i = 0; i < len; ++i) {
    const int64_t br = pSrc[i].re, bi = pSrc[i].im;
    pDst[i] = Complex16s{To16(static_cast<double>(br * cr + bi * ci) * sp),
                         To16(static_cast<double>(bi * cr - br * ci) * sp)};
  }
}

int ownsDivCRev_16u(const uint16_t* pSrc, uint16_t val, uint16_t* pDst, int len) {
  int flag = 0;
  const float v = val;
  auto one = [&](uint16_t x) -> uint16_t {
    if (x == 0) {
      flag |= 1;
      return 0xFFFF;
    }
    const int32_t k = dv::CvtRoundScalar(v / static_cast<float>(x));
    return static_cast<uint16_t>(k > 65535 ? 65535 : k);
  };
  int i = 0;
  while (i < len && (reinterpret_cast<uintptr_t>(pDst + i) & 14) != 0) {
    pDst[i] = one(pSrc[i]);
    ++i;
  }
  const VF4 vv = simd::Splat<VF4>(v), onev = simd::Splat<VF4>(1.0f);
  for (; len - i >= 8; i += 8) {
    uint16_t out[8];
    int zero = 0;
    for (int h = 0; h < 2; ++h) {
      VF4 x;
      for (int l = 0; l < 4; ++l) {
        const uint16_t s = pSrc[i + 4 * h + l];
        if (s == 0) zero |= 1 << (4 * h + l);
        x[l] = s == 0 ? 1.0f : static_cast<float>(s);
      }
      const VF4 r = dv::Rcp(x);
      const VF4 e = onev - x * r;
      const VF4 q0 = vv * r;
      const VF4 q1 = q0 + e * q0;
      const VF4 q = q1 + (e * e) * q1;
      const auto k = dv::CvtRound(q);
      for (int l = 0; l < 4; ++l) out[4 * h + l] = static_cast<uint16_t>(k[l] > 65535 ? 65535 : (k[l] < 0 ? 0 : k[l]));
    }
    for (int l = 0; l < 8; ++l)
      if ((zero >> l) & 1) out[l] = 0xFFFF;
    flag |= zero;
    for (int l = 0; l < 8; ++l) pDst[i + l] = out[l];
  }
  for (; i < len; ++i) pDst[i] = one(pSrc[i]);
  return flag;
}

namespace {
inline int16_t ZeroRule16(int32_t b) { return b > 0 ? 32767 : (b < 0 ? -32768 : 0); }
inline int16_t Sat16Clamped(double v, bool clamp) {
  if (clamp) v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
  const int32_t k = dv::CvtRoundScalar(v);
  return static_cast<int16_t>(k > 32767 ? 32767 : (k < -32768 ? -32768 : k));
}
inline int16_t Element32s16s(int16_t a, int32_t b, double s, bool clamp, int& flag) {
  if (a == 0) {
    flag |= 1;
    return ZeroRule16(b);
  }
  return Sat16Clamped((static_cast<double>(b) / static_cast<double>(a)) * s, clamp);
}
// Elements i and j of a block with one shared reciprocal; zero divisors were replaced by 1.
inline void PairShared(const int16_t* a, const int32_t* b, int i, int j, double s, double* v) {
  const double ai = a[i] == 0 ? 1.0 : a[i], aj = a[j] == 0 ? 1.0 : a[j];
  const double R = s / (ai * aj);
  v[i] = static_cast<double>(b[i]) * (aj * R);
  v[j] = static_cast<double>(b[j]) * (ai * R);
}
}  // namespace

int ownsDiv_32s16s_Sfs(const int16_t* pSrc1, const int32_t* pSrc2, int16_t* pDst, int len, int scaleFactor) {
  const double s = ScaleFactor(scaleFactor);
  const bool clamp = scaleFactor <= 0;
  int flag = 0;
  int i = 0;
  if constexpr (kU8N8) {
    if ((reinterpret_cast<uintptr_t>(pDst) & 2) != 0) {
      pDst[0] = scaleFactor == 0 && pSrc1[0] == -1 ? (pSrc2[0] == INT32_MIN ? int16_t{32767} : Sat16Clamped(-static_cast<double>(pSrc2[0]), true))
                                                   : Element32s16s(pSrc1[0], pSrc2[0], s, clamp, flag);
      i = 1;
    }
    for (; len - i >= 8; i += 8) {
      const int16_t* a = pSrc1 + i;
      const int32_t* b = pSrc2 + i;
      bool single = false;
      for (int k = 0; k < 8; ++k) single = single || a[k] == 0 || (scaleFactor == 0 && a[k] == -1);
      int16_t out[8];
      if (single) {
        for (int k = 0; k < 8; ++k) {
          if (scaleFactor == 0 && a[k] == -1) out[k] = Sat16Clamped(-static_cast<double>(b[k]), true);
          else out[k] = Element32s16s(a[k], b[k], s, clamp, flag);
        }
      } else {
        double v[8];
        PairShared(a, b, 0, 2, s, v);
        PairShared(a, b, 1, 3, s, v);
        PairShared(a, b, 4, 6, s, v);
        PairShared(a, b, 5, 7, s, v);
        for (int k = 0; k < 8; ++k) out[k] = Sat16Clamped(v[k], clamp);
      }
      for (int k = 0; k < 8; ++k) pDst[i + k] = out[k];
    }
    for (; i < len; ++i) {
      if (scaleFactor == 0 && pSrc1[i] == -1) pDst[i] = Sat16Clamped(-static_cast<double>(pSrc2[i]), true);
      else pDst[i] = Element32s16s(pSrc1[i], pSrc2[i], s, clamp, flag);
    }
    return flag;
  } else {
    while (i < len && (reinterpret_cast<uintptr_t>(pDst + i) & 6) != 0) {
      pDst[i] = Element32s16s(pSrc1[i], pSrc2[i], s, clamp, flag);
      ++i;
    }
    for (; len - i >= 4; i += 4) {
      const int16_t* a = pSrc1 + i;
      const int32_t* b = pSrc2 + i;
      double v[4];
      PairShared(a, b, 0, 2, s, v);
      PairShared(a, b, 1, 3, s, v);
      int16_t out[4];
      for (int k = 0; k < 4; ++k) {
        if (a[k] == 0) {
          flag |= 1;
          out[k] = ZeroRule16(b[k]);
        } else {
          out[k] = Sat16Clamped(v[k], clamp);
        }
      }
      for (int k = 0; k < 4; ++k) pDst[i + k] = out[k];
    }
    for (; i < len; ++i) pDst[i] = Element32s16s(pSrc1[i], pSrc2[i], s, clamp, flag);
    return flag;
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
