// Dot products: real, complex (no operand conjugated) and real-by-complex single-precision sources with single- or
// double-precision results, and 32-bit integer sources with a scaled, rounded and saturated result. Single-precision
// forms round every product before adding it; the other forms widen every element to double.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using stats::Addr;
using stats::FloatsToBoundary;
using stats::Lanes;
using stats::LoadF;
using stats::LoadWide;

template <class T, int N>
T SumLanes(const Lanes<T, N>& v) {
  if constexpr (N == 1) {
    return v[0];
  } else {
    Lanes<T, N / 2> lo, hi;
    for (int i = 0; i < N / 2; ++i) {
      lo[i] = v[i];
      hi[i] = v[N / 2 + i];
    }
    return SumLanes<T, N / 2>(lo + hi);
  }
}

// The elements i .. n-1 of a complex product added one by one: the real part takes ar*br, then loses ai*bi; the
// imaginary part takes ar*bi, then ai*br (Acc is the precision of the sums, T the part type of the sources).
template <class Acc, class T>
void ComplexTail(stats::In<T> a, stats::In<T> b, std::ptrdiff_t i, std::ptrdiff_t n, Acc& re, Acc& im) {
  for (; i < n; ++i) {
    const Acc ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    re += ar * br;
    re -= ai * bi;
    im += ar * bi;
    im += ai * br;
  }
}

// ------------------------------------------------------------------------------------------------ 32f result
// mx: a head of products to the second source's 16-byte boundary, eight partial sums, then the rest.
float Dot32fMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  const int h = FloatsToBoundary(b, 16);
  if (n < 8 || Addr(b) % 4 != 0 || n < h + 8) {
    float s = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
  }
  float t[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (std::ptrdiff_t i = 0; i < h; ++i) t[0] += a[i] * b[i];
  const std::ptrdiff_t e = n - (n - h) % 8;
  std::ptrdiff_t i = h;
  for (; i < e; i += 8)
    for (int j = 0; j < 8; ++j) t[j] += a[i + j] * b[i + j];
  float s = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

// m7 to l9: 32 single-precision partial sums of rounded products, folded pairwise; the rest one by one.
float Dot32fVec(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  std::ptrdiff_t i = 0;
  float s = 0;
  if (n >= 32) {
    using W = stats::Wide<float, 32>;
    W t = W::Zero();
    for (; i + 32 <= n; i += 32) t += W::Load(a + i) * W::Load(b + i);
    // Halving, as SumLanes on the 32 lanes: the first half plus the second, until one vector is left.
    constexpr int kW = W::kW;
    typename W::V acc[32 / kW];
    for (int k = 0; k < 32 / kW; ++k) acc[k] = t.v[k];
    for (int c = 32 / kW; c > 1; c /= 2)
      for (int k = 0; k < c / 2; ++k) acc[k] = acc[k] + acc[k + c / 2];
    s = SumLanes<float, kW>(acc[0]);
  }
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

// mx complex: four partial sums per part over whole groups of four elements; terms formed whole, then added.
void Dot32fcMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  float re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 4) {
    float lr[4] = {0, 0, 0, 0}, li[4] = {0, 0, 0, 0};
    for (; i + 4 <= n; i += 4)
      for (int k = 0; k < 4; ++k) {
        const float ar = a[2 * (i + k)], ai = a[2 * (i + k) + 1], br = b[2 * (i + k)], bi = b[2 * (i + k) + 1];
        lr[k] += ar * br - ai * bi;
        li[k] += ar * bi + ai * br;
      }
    re = (lr[0] + lr[2]) + (lr[1] + lr[3]);
    im = (li[0] + li[2]) + (li[1] + li[3]);
  }
  ComplexTail(a, b, i, n, re, im);
  out[0] = re;
  out[1] = im;
}

// m7 to l9 complex: lanes of (ar*br, ai*bi) and (ar*bi, ai*br) over eight elements per step.
void Dot32fcVec(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  float re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    using V = Lanes<float, 8>;
    V p0{}, p1{}, q0{}, q1{};
    for (; i + 8 <= n; i += 8) {
      const V x0 = simd::Load<V>(a.get() + 2 * i), x1 = simd::Load<V>(a.get() + 2 * i + 8);
      const V y0 = simd::Load<V>(b.get() + 2 * i), y1 = simd::Load<V>(b.get() + 2 * i + 8);
      p0 += x0 * y0;
      p1 += x1 * y1;
      q0 += x0 * simd::SwapPairs(y0);
      q1 += x1 * simd::SwapPairs(y1);
    }
    Lanes<float, 16> p, q;
    for (int k = 0; k < 8; ++k) {
      p[k] = p0[k];
      p[8 + k] = p1[k];
      q[k] = q0[k];
      q[8 + k] = q1[k];
    }
    Lanes<float, 8> pe, po;
    for (int k = 0; k < 8; ++k) {
      pe[k] = p[2 * k];
      po[k] = p[2 * k + 1];
    }
    re = SumLanes<float, 8>(pe) - SumLanes<float, 8>(po);
    im = SumLanes<float, 16>(q);
  }
  ComplexTail(a, b, i, n, re, im);
  out[0] = re;
  out[1] = im;
}

// Real by complex, single precision. mx: the alignment rule of the real source, eight real and four imaginary
// partial sums; other levels: eight partial sums per part.
void Dot32f32fc(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n, float out[2]) {
  float re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if constexpr (kLevel == 0) {
    const int h = FloatsToBoundary(a, 16);
    if (n >= 8 && Addr(a) % 4 == 0 && n >= h + 8) {
      float t[8] = {0, 0, 0, 0, 0, 0, 0, 0}, l[4] = {0, 0, 0, 0};
      for (; i < h; ++i) {
        t[0] += a[i] * b[2 * i];
        l[0] += a[i] * b[2 * i + 1];
      }
      const std::ptrdiff_t e = n - (n - h) % 8;
      for (; i < e; i += 8)
        for (int j = 0; j < 8; ++j) {
          t[j] += a[i + j] * b[2 * (i + j)];
          l[j & 3] += a[i + j] * b[2 * (i + j) + 1];
        }
      re = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
      im = (l[0] + l[2]) + (l[1] + l[3]);
    }
  } else {
    if (n >= 8) {
      Lanes<float, 16> p{};
      for (; i + 8 <= n; i += 8) {
        Lanes<float, 16> xx;
        for (int k = 0; k < 8; ++k) xx[2 * k] = xx[2 * k + 1] = a[i + k];
        p += xx * simd::Load<Lanes<float, 16>>(b.get() + 2 * i);
      }
      Lanes<float, 8> pr, pi;
      for (int k = 0; k < 8; ++k) {
        pr[k] = p[2 * k];
        pi[k] = p[2 * k + 1];
      }
      re = SumLanes<float, 8>(pr);
      im = SumLanes<float, 8>(pi);
    }
  }
  for (; i < n; ++i) {
    re += a[i] * b[2 * i];
    im += a[i] * b[2 * i + 1];
  }
  out[0] = re;
  out[1] = im;
}

// ------------------------------------------------------------------------------------------------ double sums
// The double-precision sums of the real, complex and real-by-complex forms (float or 32-bit integer sources):
// mx keeps the documented partial sums; other levels vector partial sums of their own.
template <class T>
double DotRealWide(const T* pa, const T* pb, std::ptrdiff_t n) {
  const stats::In<T> a(pa), b(pb);
  double sum = 0;
  std::ptrdiff_t i = 0;
  if constexpr (kLevel == 0) {
    if (n >= 8) {
      double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j) s[j] += static_cast<double>(a[i + j]) * static_cast<double>(b[i + j]);
      sum = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
    }
  } else {
    if (n >= 16) {
      Lanes<double, 16> s{};
      for (; i + 16 <= n; i += 16) {
        Lanes<double, 16> x, y;
        for (int j = 0; j < 16; ++j) {
          x[j] = static_cast<double>(a[i + j]);
          y[j] = static_cast<double>(b[i + j]);
        }
        s += x * y;
      }
      sum = SumLanes<double, 16>(s);
    }
  }
  for (; i < n; ++i) sum += static_cast<double>(a[i]) * static_cast<double>(b[i]);
  return sum;
}

// Complex by complex (T is the part type; a and b point at interleaved parts).
template <class T>
void DotComplexWide(const T* pa, const T* pb, std::ptrdiff_t n, double out[2]) {
  const stats::In<T> a(pa), b(pb);
  double re = 0, im = 0;
  std::ptrdiff_t i = 0;
  const int group = kLevel == 0 ? 2 : 4;
  if (n >= group) {
    double sr[4] = {0, 0, 0, 0}, si[4] = {0, 0, 0, 0};
    for (; i + group <= n; i += group)
      for (int k = 0; k < group; ++k) {
        const double ar = a[2 * (i + k)], ai = a[2 * (i + k) + 1], br = b[2 * (i + k)], bi = b[2 * (i + k) + 1];
        sr[k] += ar * br - ai * bi;
        si[k] += ar * bi + ai * br;
      }
    re = (sr[0] + sr[2]) + (sr[1] + sr[3]);
    im = (si[0] + si[2]) + (si[1] + si[3]);
  }
  ComplexTail(a, b, i, n, re, im);
  out[0] = re;
  out[1] = im;
}

// Real by complex.
template <class T>
void DotMixedWide(const T* pa, const T* pb, std::ptrdiff_t n, double out[2]) {
  const stats::In<T> a(pa), b(pb);
  double re = 0, im = 0;
  std::ptrdiff_t i = 0;
  if (n >= 8) {
    double sr[4] = {0, 0, 0, 0}, si[2] = {0, 0};
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) {
        const double x = a[i + k];
        sr[k & 3] += x * static_cast<double>(b[2 * (i + k)]);
        si[k & 1] += x * static_cast<double>(b[2 * (i + k) + 1]);
      }
    re = (sr[0] + sr[2]) + (sr[1] + sr[3]);
    im = si[0] + si[1];
  }
  for (; i < n; ++i) {
    re += static_cast<double>(a[i]) * static_cast<double>(b[2 * i]);
    im += static_cast<double>(a[i]) * static_cast<double>(b[2 * i + 1]);
  }
  out[0] = re;
  out[1] = im;
}

// ------------------------------------------------------------------------------------------------ integer result
// 2^-s with s clamped to -31 .. 93.
double ScaleFactor(int s) {
  if (s < -31) s = -31;
  if (s > 93) s = 93;
  return std::ldexp(1.0, -s);
}

// v * f saturated to the 32-bit range, otherwise rounded to nearest with ties to even whatever the caller's
// rounding mode (floor and the difference are exact below 2^52).
int32_t ToInt32(double v, double f) {
  const double x = v * f;
  if (x > 2147483647.0) return INT32_MAX;
  if (x < -2147483648.0) return INT32_MIN;
  if (std::isnan(x)) return 0;
  const double fl = std::floor(x);
  const double diff = x - fl;
  double r = fl;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(fl, 2.0) != 0)) r = fl + 1;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

}  // namespace

StatusCode tulsDotProd_32f(const float* pSrc1, const float* pSrc2, int len, float* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *pDp = kLevel == 0 ? Dot32fMx(pSrc1, pSrc2, len) : Dot32fVec(pSrc1, pSrc2, len);
  return tulStsNoErr;
}

StatusCode tulsDotProd_32fc(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, Complex32f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  float r[2];
  const float* a = reinterpret_cast<const float*>(pSrc1);
  const float* b = reinterpret_cast<const float*>(pSrc2);
  if constexpr (kLevel == 0) Dot32fcMx(a, b, len, r);
  else Dot32fcVec(a, b, len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f32fc(const float* pSrc1, const Complex32f* pSrc2, int len, Complex32f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  float r[2];
  Dot32f32fc(pSrc1, reinterpret_cast<const float*>(pSrc2), len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f64f(const float* pSrc1, const float* pSrc2, int len, double* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *pDp = DotRealWide(pSrc1, pSrc2, len);
  return tulStsNoErr;
}

StatusCode tulsDotProd_32fc64fc(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, Complex64f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  DotComplexWide(reinterpret_cast<const float*>(pSrc1), reinterpret_cast<const float*>(pSrc2), len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32f32fc64fc(const float* pSrc1, const Complex32f* pSrc2, int len, Complex64f* pDp) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  DotMixedWide(pSrc1, reinterpret_cast<const float*>(pSrc2), len, r);
  pDp->re = r[0];
  pDp->im = r[1];
  return tulStsNoErr;
}

StatusCode tulsDotProd_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int len, int32_t* pDp, int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  *pDp = ToInt32(DotRealWide(pSrc1, pSrc2, len), ScaleFactor(scaleFactor));
  return tulStsNoErr;
}

StatusCode tulsDotProd_32sc_Sfs(const Complex32s* pSrc1, const Complex32s* pSrc2, int len, Complex32s* pDp,
                                int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  DotComplexWide(reinterpret_cast<const int32_t*>(pSrc1), reinterpret_cast<const int32_t*>(pSrc2), len, r);
  const double f = ScaleFactor(scaleFactor);
  pDp->re = ToInt32(r[0], f);
  pDp->im = ToInt32(r[1], f);
  return tulStsNoErr;
}

StatusCode tulsDotProd_32s32sc_Sfs(const int32_t* pSrc1, const Complex32s* pSrc2, int len, Complex32s* pDp,
                                   int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDp == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  double r[2];
  DotMixedWide(pSrc1, reinterpret_cast<const int32_t*>(pSrc2), len, r);
  const double f = ScaleFactor(scaleFactor);
  pDp->re = ToInt32(r[0], f);
  pDp->im = ToInt32(r[1], f);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
