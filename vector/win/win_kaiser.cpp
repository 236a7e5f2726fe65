// Kaiser window. Every level forms the normaliser 1/I0(beta) in double; mx computes every weight in double, the
// vector levels compute blocks of weights in single precision (reciprocal estimates refined by one Newton step)
// and leave at most one pair, done in double, and the middle element to the entry. l9 fuses its products.
#include "frame/level.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vector/div/unary_kernels.h"
#include "vector/win/win.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/win/kaiser_kernels.inc"

namespace {

using win::Elems;

// Selects fused arithmetic in I0, in EightLanes and in ownsWinKaiserLanes_32f. FourLanes always
// asks for the unfused form, so complex data at l9 uses unfused single-precision weights.
constexpr bool kFused = kLevel == kL9;
// Upper limit for (N-1)/2 * |alpha|, the largest argument I0 meets in a window. At 38 the exponent
// in Lane reaches about 55, well within the range of a single.
constexpr double kHugeArgument = 38.0;

// Coefficients of the polynomial approximations of I0 below and above 3.75 (Abramowitz and Stegun 9.8.1, 9.8.2).
constexpr double kSmall[7] = {1.0, 3.5156229, 3.0899424, 1.2067492, 0.2659732, 0.0360768, 0.0045813};
constexpr double kLarge[9] = {0.39894228,  0.01328592, 0.00225319, -0.00157565, 0.00916281,
                              -0.02057706, 0.02635537, -0.01647633, 0.00392377};

// a * b + c, fused (one rounding) when kF is set.
template <bool kF, class T>
inline T M(T a, T b, T c) {
  if constexpr (!kF) return a * b + c;
  else if constexpr (sizeof(T) == 4) return __builtin_fmaf(a, b, c);
  else return __builtin_fma(a, b, c);
}

// Expects x >= 0; the callers take the absolute value first. I0(0) comes out as exactly 1.
double I0(double x) {
  if (x < 3.75) {
    const double t = x * 0.26666666666666666, y = t * t;
    if constexpr (kFused) {
      // Evaluates the same polynomial as the loop below, but pairs neighbouring coefficients and
      // joins the pairs with y^2. The two orders can round differently, so they are not
      // interchangeable bit for bit.
      const double y2 = y * y;
      const double a3 = M<kFused>(kSmall[6], y2, M<kFused>(kSmall[5], y, kSmall[4]));
      const double a2 = M<kFused>(y2, a3, M<kFused>(kSmall[3], y, kSmall[2]));
      return M<kFused>(y2, a2, M<kFused>(kSmall[1], y, 1.0));
    } else {
      double p = kSmall[6];
      for (int i = 5; i >= 0; --i) p = p * y + kSmall[i];
      return p;
    }
  }
  const double u = 3.75 / x;
  double q;
  if constexpr (kFused) {
    const double u2 = u * u;
    const double b4 = M<kFused>(kLarge[8], u2, M<kFused>(kLarge[7], u, kLarge[6]));
    const double b3 = M<kFused>(u2, b4, M<kFused>(kLarge[5], u, kLarge[4]));
    const double b2 = M<kFused>(u2, b3, M<kFused>(kLarge[3], u, kLarge[2]));
    q = M<kFused>(u2, b2, M<kFused>(kLarge[1], u, kLarge[0]));
  } else {
    q = kLarge[8];
    for (int i = 7; i >= 0; --i) q = q * u + kLarge[i];
  }
  // The polynomial in 3.75/x only corrects the leading growth e^x / sqrt(x); x is at least 3.75
  // here, so neither division meets zero.
  return (std::exp(x) / std::sqrt(x)) * q;
}

inline double Sqrt64(double a) {
  if constexpr (kLevel == kMX) {
    return std::sqrt(a);
  } else {
    double r;
    ownsSqrt_64f(&a, &r, 1);
    return r;
  }
}

// Weight of index j in double: I0(|sqrt(j (N-1-j)) alpha|) / I0(beta).
inline double PairWeight(std::size_t j, std::size_t n, float alpha, double r) {
  // Both factors are widened before the product, which could exceed 32 bits. For N = 5 and alpha =
  // 1, beta is 2: j = 0 gives I0(0) * r = r, j = 1 gives I0(1.732) * r, and the middle j = 2 would
  // give 1, which is why middle elements can be copied.
  const double a = static_cast<double>(j) * static_cast<double>(n - 1 - j);
  return I0(std::fabs(Sqrt64(a) * static_cast<double>(alpha))) * r;
}

// The hardware estimates carry only about 12 good bits, so Lane follows each with a Newton step.
inline float Rcp(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
inline float Rsqrt(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

// One lane of a block kernel: the weight of index i in single precision, fused at l9's real kernel.
template <bool kF>
float Lane(float i, float nm1, float alpha, float r) {
  // Needs 0 <= i <= nm1, otherwise the root is taken of a negative number.
  const float m = std::fabs(std::sqrt((nm1 - i) * i) * alpha);
  const float t = m * 0.26666668f, y = t * t;
  float p = 0.0045813f;
  for (float c : {0.0360768f, 0.2659732f, 1.2067492f, 3.0899424f, 3.5156229f}) p = M<kF>(p, y, c);
  p = M<kF>(p, y, 1.0f);
  // The small-argument polynomial is evaluated for every m, but its value counts only below 3.75.
  if (m < 3.75f) return p * r;
  const float c0 = Rcp(m);
  // One Newton step, c0 * (2 - m * c0), refines 1/m before it is scaled to 3.75/m.
  const float v = (M<kF>(-m, c0, 2.0f) * c0) * 3.75f;
  float q = 0.00392377f;
  for (float c : {-0.01647633f, 0.02635537f, -0.02057706f, 0.00916281f, -0.00157565f, 0.00225319f, 0.01328592f,
                  0.39894228f})
    q = M<kF>(q, v, c);
  // Splits e^m into 2^n * e^rr. Adding 12582912 = 1.5 * 2^23 rounds m / ln 2 to a whole number and
  // leaves it in the low mantissa bits. For m = 10, 14.427 becomes n = 14.
  const float big = M<kF>(m, 1.442695f, 12582912.0f);
  uint32_t bits;
  std::memcpy(&bits, &big, 4);
  const int32_t n = static_cast<int16_t>(bits & 0xFFFFu);
  const float k = big - 12582912.0f;
  // Subtracts k * ln 2 in two parts. The larger constant has few significant bits, so its product
  // with k is exact and little accuracy is lost. For m = 10, rr is about 0.2959.
  const float rr = M<kF>(k, 0.00021219444f, M<kF>(k, -0.693359375f, m));
  // e^rr is approximated by num / den, with num = 120 + 60 rr + 12 rr^2 + rr^3 and den the same
  // with rr negated. For rr = 0.2959 that is about 138.83 / 103.27 = 1.3444, and 2^14 times this
  // gives 22026, close to e^10.
  const float s = M<kF>(rr, rr, 10.0f);
  const float b = s * 12.0f, s50 = s + 50.0f;
  float num, den;
  if constexpr (kF) {
    num = __builtin_fmaf(s50, rr, b);
    den = __builtin_fmaf(-s50, rr, b);
  } else {
    const float a = s50 * rr;
    num = a + b;
    den = b - a;
  }
  const float f0 = Rcp(den);
  // Builds 2^n directly from its exponent bits, which holds only while n + 127 stays between 1 and
  // 254. The limit checked in Kaiser keeps n near 55 at most.
  const uint32_t scaleBits = static_cast<uint32_t>(n + 127) << 23;
  float scale;
  std::memcpy(&scale, &scaleBits, 4);
  const float e = (((M<kF>(-den, f0, 2.0f)) * f0) * num) * scale;
  const float g0 = Rsqrt(m);
  // The Newton step for 1/sqrt(m): g0 * (3 - m * g0^2) / 2.
  const float g = (M<kF>(-(g0 * g0), m, 3.0f) * g0) * 0.5f;
  return ((g * e) * q) * r;
}

// Weights of `count` (at most 8) consecutive indices from `first`, from the integer index counter.
template <bool kF>
void Weights(float nm1, float alpha, float r, std::size_t first, int count, float* w) {
  for (int j = 0; j < count; ++j) w[j] = Lane<kF>(static_cast<float>(first + j), nm1, alpha, r);
}

// Front elements first .. first+count-1 and their mirrors at the back, both read before either is written.
template <int kParts>
void ApplyBlock(const float* s, float* d, std::size_t n, std::size_t first, int count, const float* w) {
  // The buffers hold eight elements, so count must not exceed 8.
  float front[8 * kParts], back[8 * kParts];
  for (int j = 0; j < count; ++j)
    for (int q = 0; q < kParts; ++q) {
      front[j * kParts + q] = s[(first + j) * kParts + q];
      back[j * kParts + q] = s[(n - 1 - first - j) * kParts + q];
    }
  for (int j = 0; j < count; ++j)
    for (int q = 0; q < kParts; ++q) d[(first + j) * kParts + q] = front[j * kParts + q] * w[j];
  // If the block crosses the middle, these stores overwrite some front results. Nothing is
  // weighted twice, because both sides come from the buffered input. For N = 6 and count = 4,
  // elements 2 and 3 are stored twice.
  for (int j = 0; j < count; ++j)
    for (int q = 0; q < kParts; ++q) d[(n - 1 - first - j) * kParts + q] = back[j * kParts + q] * w[j];
}

// Four-lane kernel (real: 4 indices per step; complex: 2 elements per step), N >= 4; leaves the rest to the entry.
template <int kParts>
void FourLanes(const float* s, float* d, int len, float alpha, float r) {
  constexpr int kPer = 4 / kParts;
  const std::size_t n = static_cast<std::size_t>(len);
  const float nm1 = static_cast<float>(len) - 1.0f;
  // Rounds up when the number of whole vectors is odd, so the last step overlaps itself around the
  // middle. Real N = 12 takes two steps, the second covering 4 to 7 from both sides; N = 10 takes
  // one and leaves elements 4 and 5.
  const std::size_t steps = (n / kPer + 1) / 2;
  float w[4];
  for (std::size_t k = 0; k < steps; ++k) {
    Weights<false>(nm1, alpha, r, k * kPer, kPer, w);
    ApplyBlock<kParts>(s, d, n, k * kPer, kPer, w);
  }
}

// Eight-lane real kernel of e9 and l9: the whole vector, N >= 2.
void EightLanes(const float* s, float* d, int len, float alpha, float r) {
  const std::size_t n = static_cast<std::size_t>(len);
  const float nm1 = static_cast<float>(len - 1);
  float w[8];
  std::size_t first = 0;
  // Runs while at least 16 elements remain between the two ends, so the front and back blocks
  // never meet. For N = 35 it stops at first = 16, leaving the pair 16 and 18 and the middle 17.
  for (; first + 16 <= n - first; first += 8) {
    Weights<kFused>(nm1, alpha, r, first, 8, w);
    ApplyBlock<1>(s, d, n, first, 8, w);
  }
  const int e = static_cast<int>(n / 2 - first);
  if (e > 0) {
    Weights<kFused>(nm1, alpha, r, first, e, w);
    ApplyBlock<1>(s, d, n, first, e, w);
  }
  if (n & 1) Elems<1>{s, d}.Copy(n / 2);
}

template <int kParts, bool kInPlace>
StatusCode Kaiser(const float* src, float* dst, int len, float alpha) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Tested before any sample is written, so a refused call leaves dst unchanged.
  if (static_cast<double>(len - 1) * 0.5 * std::fabs(static_cast<double>(alpha)) > kHugeArgument)
    return tulStsHugeWinErr;
  const Elems<kParts> v{src, dst};
  // A single element has weight 1 and is copied, sparing the general path a window of zero width.
  if (len == 1) {
    v.Copy(0);
    return tulStsNoErr;
  }
  const std::size_t n = static_cast<std::size_t>(len);
  // Beta is the argument at the centre of the window, so multiplying by r = 1 / I0(beta) scales
  // the peak to 1.
  const double beta = std::fabs(static_cast<double>(static_cast<float>(len - 1) * alpha) * 0.5);
  const double r = 1.0 / I0(beta);
  auto pair = [&](std::size_t j) {
    const double w = PairWeight(j, n, alpha, r);
    v.MulD(j, w);
    v.MulD(n - 1 - j, w);
  };
  if constexpr (kLevel == kMX) {
    for (std::size_t j = 0; j < n / 2; ++j) pair(j);
    if (n & 1) v.Copy(n / 2);
    return tulStsNoErr;
  }
  const float rf = static_cast<float>(r);
  if constexpr (kParts == 1) {
    if constexpr (kLevel >= kE9) {
      EightLanes(src, dst, len, alpha, rf);
    } else {
      if (n >= 4) FourLanes<1>(src, dst, len, alpha, rf);
      const std::size_t rem = n % 8;
      // With a remainder of 0 to 3, FourLanes took an even number of vectors and never touched
      // these elements, so this also works in place. With 4 to 7 its overlapping last step has
      // already covered the middle.
      if (rem == 2 || rem == 3) pair(4 * (n / 8));
      if (rem == 1 || rem == 3) v.Copy(n / 2);
    }
  } else {
    if (n >= 4) FourLanes<2>(src, dst, len, alpha, rf);
    if constexpr (!kInPlace) {
      // Out of place this may recompute a pair FourLanes has already stored: for N = 7, elements 2
      // and 4 are redone from src in double and element 3 is copied.
      if (n % 4 >= 2) pair(2 * (n / 4));
      if (n & 1) v.Copy(n / 2);
    } else {
      // In place that second pass would weight samples twice, so the pair is done here only when
      // FourLanes did not run. For N = 7 the middle keeps its computed single-precision weight.
      if (n < 4) pair(0);
    }
  }
  return tulStsNoErr;
}

using win::Parts;

}  // namespace

void ownsWinKaiserLanes_32f(float nm1, float alpha, float r, uint32_t first, int count, float* pWeights) {
  // Works in chunks of at most eight, the limit of Weights; a count of zero or less writes
  // nothing.
  for (int done = 0; done < count; done += 8) {
    const int c = count - done < 8 ? count - done : 8;
    Weights<kFused>(nm1, alpha, r, static_cast<std::size_t>(first) + done, c, pWeights + done);
  }
}

// Equal pointers are fine without a redirect, since the real path never consults kInPlace.
StatusCode tulsWinKaiser_32f(const float* pSrc, float* pDst, int len, float alpha) {
  return Kaiser<1, false>(pSrc, pDst, len, alpha);
}
StatusCode tulsWinKaiser_32f_I(float* pSrcDst, int len, float alpha) {
  return Kaiser<1, true>(pSrcDst, pSrcDst, len, alpha);
}
StatusCode tulsWinKaiser_32fc_I(Complex32f* pSrcDst, int len, float alpha) {
  return Kaiser<2, true>(Parts(pSrcDst), Parts(pSrcDst), len, alpha);
}
StatusCode tulsWinKaiser_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float alpha) {
  // The redirect is essential here: the out-of-place complex path may read src again after storing
  // to dst.
  if (pSrc == pDst) return tulsWinKaiser_32fc_I(pDst, len, alpha);
  return Kaiser<2, false>(Parts(pSrc), Parts(pDst), len, alpha);
}

}  // namespace quillon::QUILLON_LEVEL_NS
