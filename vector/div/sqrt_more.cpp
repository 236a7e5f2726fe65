// Internal square and square-root kernels for types without an exported operation: scaled integer squares, the
// double-complex root, scaled integer roots (16s, 16u, 32s and 64s to 16s), the 16-bit complex roots and a byte
// lookup.
//
// Scaled results are the exact value times 2^-scaleFactor, rounded to nearest with ties to even and saturated,
// at every scale factor. The integer roots are found exactly (an integer root corrected against the exact operand),
// never from an estimate that could land one off.
#include <cmath>

#include "frame/level.h"
#include "frame/simd.h"
#include "vector/div/div_simd.h"
#include "vector/div/unary_kernels.h"
#include "vector/scale.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// Picks between two schemes in ownsSqrt_64fc, which differ in how they share divisions, treat a
// zero t and read the signs of a and b.
constexpr bool kU8N8 = kLevel == kU8 || kLevel == kN8;
using u128 = unsigned __int128;

// floor(sqrt(y)) for y < 2^126.
inline uint64_t ISqrt(u128 y) {
  // Below 2^52 the operand converts to double exactly; above that long double supplies the
  // estimate. Either cast may land off the true floor, so the two loops step r until r*r <= y < (r
  // + 1)*(r + 1). The limit on y keeps those squares inside 128 bits.
  uint64_t r = y < (u128{1} << 52) ? static_cast<uint64_t>(dv::SqrtScalar(static_cast<double>(static_cast<uint64_t>(y))))
                                   : static_cast<uint64_t>(sqrtl(static_cast<long double>(y)));
  while (static_cast<u128>(r) * r > y) --r;
  while (static_cast<u128>(r + 1) * (r + 1) <= y) ++r;
  return r;
}

// sqrt(x) * 2^-sf rounded to nearest with ties to even, at most `max` (x <= 2^63).
inline uint64_t RootScaled(uint64_t x, int sf, uint64_t max) {
  // Zero has to leave before the k >= 31 shortcut, which would saturate it to max.
  if (x == 0) return 0;
  if (sf <= 0) {
    const int k = -sf;
    if (k >= 31) return max;  // sqrt(x) * 2^31 exceeds every destination's range
    // With x <= 2^63 and k <= 30, y stays at or below 2^123, within the range ISqrt accepts.
    const u128 y = static_cast<u128>(x) << (2 * k);
    const uint64_t r = ISqrt(y);
    // (r + 0.5)^2 is r*r + r + 0.25, so the integer comparison decides the rounding exactly: for x
    // = 7, sf = 0, r is 2 and 7 > 6 gives 3.
    const uint64_t q = y > static_cast<u128>(r) * r + r ? r + 1 : r;  // no root of an integer lies on a half
    return q > max ? max : q;
  }
  // The root is below 2^32, so from 2^40 on the quotient is under a half. Leaving here also keeps
  // the shifts below the operand width.
  if (sf >= 40) return 0;
  const uint64_t q = ISqrt(x) >> sf;
  // Compare x with the square of the midpoint (2q + 1) * 2^(sf - 1).
  const u128 mid = static_cast<u128>(2 * q + 1) << (sf - 1);
  const u128 m2 = mid * mid;
  uint64_t r = q;
  // A tie goes to the even neighbour. For x = 36, sf = 2 the value is 1.5: q = 1, mid = 6, m2 =
  // 36, and odd q moves up to 2. For x = 4, sf = 2 the value is 0.5 and q = 0 stays.
  if (x > m2 || (x == m2 && (q & 1) != 0)) r = q + 1;
  return r > max ? max : r;
}

inline double Pow2(int e) {
  if (e < -1074) return 0.0;
  if (e > 1023) return __builtin_inf();
  return __builtin_ldexp(1.0, e);
}

inline int16_t Sat16(double v) {
  // Clamping happens while the value is still a double, so a huge or infinite one does not reach
  // the integer conversion.
  v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
  return static_cast<int16_t>(dv::CvtRoundScalar(v));
}

// ---- double complex root -------------------------------------------------------------------------------------
inline Complex64f WideRoot64(Complex64f z) {
  // Relies on long double having a wider exponent range than double, so that the squares neither
  // overflow nor vanish. Callers pass only finite nonzero input, hence t > 0. For 3 + 4i: a = 1.5,
  // b = 2, t = sqrt(2.5 + 1.5) = 2, q = 1, root 2 + i.
  const long double a = 0.5L * z.re, b = 0.5L * z.im;
  const long double t = sqrtl(sqrtl(a * a + b * b) + fabsl(a));
  const long double q = fabsl(b) / t;
  long double re = a >= 0 ? t : q, im = a >= 0 ? q : t;
  if (b < 0) im = -im;
  return Complex64f{static_cast<double>(re), static_cast<double>(im)};
}

inline bool NeedsWide64(Complex64f z) {
  const double a = 0.5 * z.re, b = 0.5 * z.im;
  const double n = a * a + b * b;
  // Zeros, infinities and NaNs return false and stay on the ordinary path; 1e200 + 0i returns true
  // because its n overflows.
  return std::isfinite(z.re) && std::isfinite(z.im) && !(z.re == 0.0 && z.im == 0.0) &&
         !(n >= 0x1p-1022 && n < __builtin_inf());
}

}  // namespace

void ownsSqr_8u_Sfs(const uint8_t* pSrc, uint8_t* pDst, int len, int scaleFactor) {
  for (int i = 0; i < len; ++i) pDst[i] = scale::Scale<uint8_t>(int64_t{pSrc[i]} * pSrc[i], scaleFactor);
}
void ownsSqr_16s_Sfs(const int16_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  for (int i = 0; i < len; ++i) pDst[i] = scale::Scale<int16_t>(int64_t{pSrc[i]} * pSrc[i], scaleFactor);
}
void ownsSqr_16u_Sfs(const uint16_t* pSrc, uint16_t* pDst, int len, int scaleFactor) {
  // One operand is widened before multiplying because 65535 * 65535 = 4294836225 does not fit the
  // int that both would promote to.
  for (int i = 0; i < len; ++i) pDst[i] = scale::Scale<uint16_t>(int64_t{pSrc[i]} * pSrc[i], scaleFactor);
}
void ownsSqr_16sc_Sfs(const Complex16s* pSrc, Complex16s* pDst, int len, int scaleFactor) {
  for (int i = 0; i < len; ++i) {
    // 64 bits are needed: for (-32768, -32768), 2 * re * im is 2^31, one more than int32_t holds.
    const int64_t re = pSrc[i].re, im = pSrc[i].im;
    pDst[i] = Complex16s{scale::Scale<int16_t>(re * re - im * im, scaleFactor),
                         scale::Scale<int16_t>(2 * re * im, scaleFactor)};
  }
}

void ownsSqrt_64fc(const Complex64f* pSrc, Complex64f* pDst, int len) {
  int i = 0;
  auto parts = [](Complex64f z, double& a, double& b, double& t) {
    a = 0.5 * z.re;
    b = 0.5 * z.im;
    const double n = a * a + b * b;
    t = dv::SqrtScalar(__builtin_fabs(a) + dv::SqrtScalar(n));
  };
  auto select = [](double a, double b, double t, double q) {
    // Here q arrives with the sign of b, hence the fabs, and sign bits decide: an imaginary part
    // of -0.0 keeps its minus. The other branch receives q from |b| and compares, so -0.0 counts
    // as positive.
    if constexpr (kU8N8) {
      const double aq = __builtin_fabs(q);
      Complex64f r = std::signbit(a) ? Complex64f{aq, t} : Complex64f{t, aq};
      r.im = std::copysign(r.im, b);
      return r;
    } else {
      Complex64f r = a < 0 ? Complex64f{q, t} : Complex64f{t, q};
      if (b < 0) r.im = -r.im;
      return r;
    }
  };
  for (; len - i >= 4; i += 4) {
    double a[4], b[4], t[4], q[4];
    bool wide[4];
    for (int k = 0; k < 4; ++k) {
      wide[k] = NeedsWide64(pSrc[i + k]);
      parts(pSrc[i + k], a[k], b[k], t[k]);
    }
    // Reciprocals shared by elements k and k + 2 (u8: by the four), only where the product stays normal.
    auto moderate = [](double d) { return d >= 0x1p-250 && d <= 0x1p250; };
    double d[4];
    // Outside the wide elements t is zero only for z = 0, where a divisor of 1 gives q = 0 instead
    // of the NaN of 0 * (1 / 0).
    for (int k = 0; k < 4; ++k) d[k] = t[k] == 0.0 ? 1.0 : t[k];
    if constexpr (kU8N8) {
      // Four factors within 2^-250 to 2^250 keep the product and its reciprocal within 2^-1000 to
      // 2^1000. A single zero, infinite or NaN t makes all four elements divide separately.
      const bool share = moderate(t[0]) && moderate(t[1]) && moderate(t[2]) && moderate(t[3]);
      if (share) {
        const double t01 = t[0] * t[1], t23 = t[2] * t[3];
        const double g = 1.0 / (t01 * t23);
        // The other three factors cancel out of g, leaving b[0] / t[0]. With t = 2, 4, 5, 10: g =
        // 1/400, t23 * g = 0.125, times 4 is 0.5 = 1 / 2.
        q[0] = b[0] * (t[1] * (t23 * g));
        q[1] = b[1] * (t[0] * (t23 * g));
        q[2] = b[2] * (t[3] * (t01 * g));
        q[3] = b[3] * (t[2] * (t01 * g));
      } else {
        for (int k = 0; k < 4; ++k) q[k] = (t[k] == 0.0 || t[k] != t[k]) ? t[k] : b[k] / t[k];
      }
    } else {
      for (int k = 0; k < 2; ++k) {
        if (moderate(d[k]) && moderate(d[k + 2])) {
          const double r = 1.0 / (d[k] * d[k + 2]);
          q[k] = __builtin_fabs(b[k]) * (d[k + 2] * r);
          q[k + 2] = __builtin_fabs(b[k + 2]) * (d[k] * r);
        } else {
          q[k] = __builtin_fabs(b[k]) * (1.0 / d[k]);
          q[k + 2] = __builtin_fabs(b[k + 2]) * (1.0 / d[k + 2]);
        }
      }
    }
    // Wide elements discard the t and q computed above and read the source again; this works in
    // place because element i + k is not overwritten before its own turn.
    for (int k = 0; k < 4; ++k) pDst[i + k] = wide[k] ? WideRoot64(pSrc[i + k]) : select(a[k], b[k], t[k], q[k]);
  }
  for (; i < len; ++i) {
    const Complex64f z = pSrc[i];
    if (NeedsWide64(z)) {
      pDst[i] = WideRoot64(z);
      continue;
    }
    double a, b, t;
    parts(z, a, b, t);
    double q;
    // The tail divides per element, so its last bit can differ from what a shared reciprocal in a
    // block gives for the same input.
    if constexpr (kU8N8) q = (t == 0.0 || t != t) ? t : b / t;
    else q = __builtin_fabs(b) * (1.0 / (t == 0.0 ? 1.0 : t));
    pDst[i] = select(a, b, t, q);
  }
}

namespace {
// Roots of signed integers into 16 bits: a negative element gives 0 and raises the returned flag.
template <class F, class T>
F SignedRoots(const T* pSrc, int16_t* pDst, int len, int scaleFactor) {
  F flag = 0;
  for (int i = 0; i < len; ++i) {
    const T x = pSrc[i];
    if (x < 0) flag = 1;
    // The sign test comes before the cast, which would turn a negative x into a huge unsigned
    // value. The limit 32767 makes the narrowing lossless.
    pDst[i] = static_cast<int16_t>(RootScaled(x > 0 ? static_cast<uint64_t>(x) : 0, scaleFactor, 32767));
  }
  return flag;
}
}  // namespace

int ownsSqrt_16s_Sfs(const int16_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  return SignedRoots<int>(pSrc, pDst, len, scaleFactor);
}

void ownsSqrt_16u_Sfs(const uint16_t* pSrc, uint16_t* pDst, int len, int scaleFactor) {
  for (int i = 0; i < len; ++i) pDst[i] = static_cast<uint16_t>(RootScaled(pSrc[i], scaleFactor, 65535));
}

int ownsSqrt_32s16s_Sfs(const int32_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  return SignedRoots<int>(pSrc, pDst, len, scaleFactor);
}

int64_t ownsSqrt_64s16s_Sfs(const int64_t* pSrc, int16_t* pDst, int len, int scaleFactor) {
  return SignedRoots<int64_t>(pSrc, pDst, len, scaleFactor);
}

void ownsSqrt_16sc(const Complex16s* pSrc, Complex16s* pDst, int len) {
  for (int i = 0; i < len; ++i) {
    const int64_t re = pSrc[i].re, im = pSrc[i].im;
    int64_t n = re * re + im * im;
    // The clamp does not alter the result: 2^31 and 2^31 - 1 both give r = 46340 and m = 46341.
    if (n > INT32_MAX) n = INT32_MAX;  // (-32768, -32768)
    const uint64_t r = ISqrt(static_cast<u128>(n));
    const int64_t m = static_cast<int64_t>(n > static_cast<int64_t>(r * r + r) ? r + 1 : r);
    const int64_t vp = re + m, vq = m - re;
    // m is |z| rounded to nearest and never below |re|, so vp and vq are not negative and these
    // are their halves rounded up. For (1, 2): n = 5, m = 2, vp = 3, vq = 1, so p = 2, q = 1 and
    // the result is (1, 1).
    const int64_t p = (vp >> 1) + (vp & 1), q = (vq >> 1) + (vq & 1);
    const int32_t sr = dv::CvtRoundScalar(dv::SqrtScalar(static_cast<double>(p)));
    int32_t si = dv::CvtRoundScalar(dv::SqrtScalar(static_cast<double>(q)));
    if (im < 0) si = -si;
    pDst[i] = Complex16s{static_cast<int16_t>(sr), static_cast<int16_t>(si)};
  }
}

void ownsSqrt_16sc_Sfs(const Complex16s* pSrc, Complex16s* pDst, int len, int scaleFactor) {
  // k sits under the root, so it carries the half of (|z| + re) / 2 and the square of the scale:
  // scaleFactor -1 gives k = 2, and 3 + 4i becomes (sqrt(16), sqrt(4)) = (4, 2). Limiting
  // scaleFactor first keeps the doubling from overflowing int.
  const double k = Pow2(-1 - 2 * (scaleFactor < -600 ? -600 : (scaleFactor > 600 ? 600 : scaleFactor)));
  for (int i = 0; i < len; ++i) {
    const double re = pSrc[i].re, im = pSrc[i].im;
    const double z = dv::SqrtScalar(re * re + im * im);
    const double a = dv::SqrtScalar((z + re) * k);
    // The sum of squares is exact in double, so z is at least |re| and neither root gets a
    // negative operand.
    double b = dv::SqrtScalar((z - re) * k);
    if (im < 0) b = -b;
    pDst[i] = Complex16s{Sat16(a), Sat16(b)};
  }
}

void ownsSqrtClamp_16sc_Sfs(const Complex16s* pSrc, Complex16s* pDst, int len, int scaleFactor) {
  const double k = Pow2(-1 - 2 * (scaleFactor < -600 ? -600 : (scaleFactor > 600 ? 600 : scaleFactor)));
  for (int i = 0; i < len; ++i) {
    const double re = pSrc[i].re, im = pSrc[i].im;
    const double z = dv::SqrtScalar(re * re + im * im);
    const double t = dv::SqrtScalar((z + __builtin_fabs(re)) * k);
    const double d = t == 0.0 ? k : t;
    // The two parts multiply to |im| * k, so the second follows by division, without the
    // cancellation of z - |re|. For -3 + 4i at scale 0: t = 2, q = 4 * 0.5 / 2 = 1, and negative
    // re swaps them to 1 + 2i.
    const double q = (__builtin_fabs(im) * k) / d;
    double a = re >= 0 ? t : q;
    double b = re >= 0 ? q : t;
    if (im < 0) b = -b;
    pDst[i] = Complex16s{Sat16(a), Sat16(b)};
  }
}

// pTable needs an entry for each byte value that occurs in pSrc, 256 for arbitrary data.
void ownsLookup_8u(const uint8_t* pSrc, uint8_t* pDst, int len, const uint8_t* pTable) {
  for (int i = 0; i < len; ++i) pDst[i] = pTable[pSrc[i]];
}

}  // namespace quillon::QUILLON_LEVEL_NS
