// Hann, Hamming and Blackman windows. mx computes cos(k theta) by a rotation and every weight and product in
// double; the vector levels run a three-term recurrence on A cos(k theta) in double, round each weight to single
// and multiply in single (one algorithm for m7 to l9, bit-identical results).
#include "frame/level.h"

#include <cmath>
#include <cstddef>

#include "vector/win/win.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using win::Elems;

// Picks the constants of B - A cos(k theta) at compile time: Hann has A = B = 0.5, so its ends get
// weight 0; Hamming has A = 0.46 and B = 0.54, so its ends keep 0.08.
enum class Raised { kHann, kHamming };

// Needs non-null pointers and len >= 3, which RaisedOut and RaisedIn check first. With theta = 2
// pi / (N-1), element k and its mirror N-1-k share one weight. For N = 5, theta is pi/2 and the
// Hann weights are 0, 0.5, 1, 0.5, 0.
template <Raised kW, int kParts>
void RaisedCosine(const float* src, float* dst, int len) {
  const Elems<kParts> v{src, dst};
  const std::size_t n = static_cast<std::size_t>(len);
  const std::size_t pairs = n / 2;
  const double c1 = std::cos(win::kTwoPi / static_cast<double>(len - 1));
  // Hann weights for three elements are exactly 0, 1, 0. Hamming must not take this exit, because
  // its end samples are still scaled by 0.08.
  if (kW == Raised::kHann && len == 3) {
    v.Three();
    return;
  }
  if constexpr (kLevel == kMX) {
    // For len >= 3 theta lies in (0, pi], where the sine is not negative, so the positive root is
    // the right one.
    const double sn1 = std::sqrt(1.0 - c1 * c1);
    double c = 1.0, s = 0.0;
    for (std::size_t k = 0; k < pairs; ++k) {
      const double w = kW == Raised::kHann ? (1.0 - c) * 0.5 : 0.54 - c * 0.46;
      v.MulD(k, w);
      v.MulD(n - 1 - k, w);
      // The new cosine waits in cn because the sine update on the next line still needs the old c.
      const double cn = c1 * c - sn1 * s;
      s = c1 * s + sn1 * c;
      c = cn;
    }
  } else {
    constexpr double kA = kW == Raised::kHann ? 0.5 : 0.46;
    constexpr double kB = kW == Raised::kHann ? 0.5 : 0.54;
    // p is A cos(-theta), the term before index 0, and d2 is 2 cos(theta). Together they seed
    // h(k+1) = d2 * h(k) - h(k-1).
    const double d2 = c1 + c1, p = kA * c1;
    if constexpr (kParts == 1) {
      // Two interleaved sequences (even and odd indices) at the step 2 theta; two pairs per step.
      const double e = std::cos(win::kFourPi / static_cast<double>(len - 1)) * 2.0;
      // h0 to h3 are A cos(k theta) for k = 0 to 3, built with the single step; from there e = 2
      // cos(2 theta) advances the even and odd sequences separately. For Hann with N = 9 they are
      // 0.5, 0.354, 0, -0.354, giving weights 0, 0.146, 0.5, 0.854.
      double h0 = kA, h1 = kA * d2 - p;
      double h2 = h1 * d2 - h0, h3 = h2 * d2 - h1;
      std::size_t k = 0;
      for (; k + 2 <= pairs; k += 2) {
        const float w0 = static_cast<float>(kB - h0), w1 = static_cast<float>(kB - h1);
        // All four samples are read before the first store, which in-place calls rely on. As k + 2
        // <= pairs, the four indices are distinct; b1 mirrors a0 and takes w0, b0 mirrors a1 and
        // takes w1.
        const float a0 = src[k], a1 = src[k + 1], b0 = src[n - 2 - k], b1 = src[n - 1 - k];
        dst[k] = a0 * w0;
        dst[k + 1] = a1 * w1;
        dst[n - 2 - k] = b0 * w1;
        dst[n - 1 - k] = b1 * w0;
        const double h4 = h2 * e - h0, h5 = h3 * e - h1;
        h0 = h2;
        h1 = h3;
        h2 = h4;
        h3 = h5;
      }
      // An odd number of pairs leaves one over, and the shift at the loop's end has already put
      // its term in h0. For N = 7 the loop handles elements 0, 1, 5 and 6, this step 2 and 4, and
      // the copy below element 3.
      if (k < pairs) {
        const float w = static_cast<float>(kB - h0);
        v.MulF(k, w);
        v.MulF(n - 1 - k, w);
      }
    } else {
      double hPrev = p, h = kA;
      for (std::size_t k = 0; k < pairs; ++k) {
        const float w = static_cast<float>(kB - h);
        v.MulF(k, w);
        v.MulF(n - 1 - k, w);
        const double next = h * d2 - hPrev;
        hPrev = h;
        h = next;
      }
    }
  }
  // At the middle the cosine is -1, so both windows have weight A + B = 1 and the sample can be
  // copied without a multiplication.
  if (n & 1) v.Copy(pairs);
}

// Equal pointers need no detour here, unlike Blackman: RaisedCosine visits each pair once and
// reads it before writing, so the result matches RaisedIn.
template <Raised kW, int kParts>
StatusCode RaisedOut(const float* src, float* dst, int len) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  RaisedCosine<kW, kParts>(src, dst, len);
  return tulStsNoErr;
}
template <Raised kW, int kParts>
StatusCode RaisedIn(float* v, int len) {
  if (v == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  RaisedCosine<kW, kParts>(v, v, len);
  return tulStsNoErr;
}

// Blackman window after the checks, N >= 3. Out of place (src != dst) the vector levels walk the whole vector
// from both ends; the later store of an element stands.
template <int kParts>
void Blackman(const float* src, float* dst, int len, float alpha) {
  const Elems<kParts> v{src, dst};
  const std::size_t n = static_cast<std::size_t>(len);
  const std::size_t pairs = n / 2;
  const double c1 = std::cos(win::kTwoPi / static_cast<double>(len - 1));
  // For N = 3 the weights are 0, 1, 0 whatever alpha is, since the alpha terms cancel at the ends
  // and in the middle.
  if (len == 3) {
    v.Three();
    return;
  }
  if constexpr (kLevel == kMX) {
    const double sn1 = std::sqrt(1.0 - c1 * c1);
    const double a = alpha;
    // The weight is (1 + a)/2 - cos(x)/2 - (a/2) cos(2x), where u holds cos(2x) and starts at 1
    // for x = 0.
    const double f = (1.0 + a) * 0.5, g = a * 0.5;
    double c = 1.0, s = 0.0, u = 1.0;
    for (std::size_t k = 0; k < pairs; ++k) {
      const double w = (f - c * 0.5) - u * g;
      v.MulD(k, w);
      v.MulD(n - 1 - k, w);
      const double cn = c1 * c - sn1 * s;
      s = c1 * s + sn1 * c;
      c = cn;
      // The double-angle formula needs the cosine of the next index, so this must follow the
      // update of c.
      u = (c + c) * c - 1.0;
    }
    if (n & 1) v.Copy(pairs);
  } else {
    const double p = 0.5 * c1, d2 = c1 + c1;
    // With t = cos(x)/2, cos(2x) is 8t^2 - 1 and the weight becomes (0.5 + alpha) - t - 4 alpha
    // t^2. For alpha = -0.16, q is 0.34 and r is 0.64: t = 0.5 gives 0 at the ends and t = -0.5
    // gives 1 in the middle.
    const float q = 0.5f + alpha, r = alpha * -4.0f;
    // In place only the front half may be walked, or each sample would be weighted twice; an odd
    // middle element is then left untouched. Out of place the walk covers all N indices, and every
    // store is computed afresh from src.
    const std::size_t count = src == dst ? pairs : n;
    double hPrev = p, h = 0.5;
    // Returns the term of the current index and advances by one, so it must be called exactly once
    // per index, in order. Only the returned copy is rounded to single; the recurrence itself
    // stays in double.
    auto next = [&] {
      const float t = static_cast<float>(h);
      const double hn = h * d2 - hPrev;
      hPrev = h;
      h = hn;
      return t;
    };
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      float w[4];
      for (float& x : w) {
        const float t = next();
        // The tail loop groups this product as (r * t) * t, which can round differently, so
        // regrouping either one may change the last bit of a result.
        x = (q - t) + (t * t) * r;
      }
      // Both blocks are computed before anything is stored. Near the middle of an out-of-place
      // walk they can overlap, and the down stores come last and stand. For N = 8 the second step
      // rewrites all eight elements, now with the weights of indices 4 to 7.
      float up[4 * kParts], down[4 * kParts];
      for (int j = 0; j < 4; ++j)
        for (int q2 = 0; q2 < kParts; ++q2) {
          up[j * kParts + q2] = src[(k + j) * kParts + q2] * w[j];
          down[j * kParts + q2] = src[(n - 1 - k - j) * kParts + q2] * w[j];
        }
      for (int j = 0; j < 4; ++j)
        for (int q2 = 0; q2 < kParts; ++q2) dst[(k + j) * kParts + q2] = up[j * kParts + q2];
      for (int j = 0; j < 4; ++j)
        for (int q2 = 0; q2 < kParts; ++q2) dst[(n - 1 - k - j) * kParts + q2] = down[j * kParts + q2];
    }
    for (; k < count; ++k) {
      const float t = next();
      const float w = (q - t) + (r * t) * t;
      v.MulF(k, w);
      v.MulF(n - 1 - k, w);
    }
  }
}

template <int kParts>
StatusCode BlackmanIn(float* v, int len, float alpha) {
  if (v == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Blackman<kParts>(v, v, len, alpha);
  return tulStsNoErr;
}
template <int kParts>
StatusCode BlackmanOut(const float* src, float* dst, int len, float alpha) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 3) return tulStsSizeErr;
  Blackman<kParts>(src, dst, len, alpha);
  return tulStsNoErr;
}

// Gives the weights 0.42 - 0.5 cos(x) + 0.08 cos(2x).
constexpr float kStdAlpha = -0.16f;

// alpha = -0.25 / cos^2(pi / (N - 1)), which makes the weights of elements 1 and N - 2 vanish.
float OptAlpha(int len) {
  // Callers ensure len >= 4; at 3 the cosine would be practically zero and the quotient huge. For
  // len = 4, c is 0.5 and alpha is -1.
  const double c = std::cos(win::kPi / static_cast<double>(len - 1));
  const double v = 0.5 / c;
  return static_cast<float>(0.0 - v * v);
}

using win::Parts;

}  // namespace

StatusCode tulsWinHann_32f(const float* pSrc, float* pDst, int len) {
  return RaisedOut<Raised::kHann, 1>(pSrc, pDst, len);
}
StatusCode tulsWinHann_32f_I(float* pSrcDst, int len) { return RaisedIn<Raised::kHann, 1>(pSrcDst, len); }
StatusCode tulsWinHann_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return RaisedOut<Raised::kHann, 2>(Parts(pSrc), Parts(pDst), len);
}
StatusCode tulsWinHann_32fc_I(Complex32f* pSrcDst, int len) {
  return RaisedIn<Raised::kHann, 2>(Parts(pSrcDst), len);
}
StatusCode tulsWinHamming_32f(const float* pSrc, float* pDst, int len) {
  return RaisedOut<Raised::kHamming, 1>(pSrc, pDst, len);
}
StatusCode tulsWinHamming_32f_I(float* pSrcDst, int len) { return RaisedIn<Raised::kHamming, 1>(pSrcDst, len); }
StatusCode tulsWinHamming_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return RaisedOut<Raised::kHamming, 2>(Parts(pSrc), Parts(pDst), len);
}
StatusCode tulsWinHamming_32fc_I(Complex32f* pSrcDst, int len) {
  return RaisedIn<Raised::kHamming, 2>(Parts(pSrcDst), len);
}

StatusCode tulsWinBlackman_32f_I(float* pSrcDst, int len, float alpha) {
  return BlackmanIn<1>(pSrcDst, len, alpha);
}
StatusCode tulsWinBlackman_32f(const float* pSrc, float* pDst, int len, float alpha) {
  // Equal pointers go to the in-place entry, which also reports the null error when both are null.
  if (pSrc == pDst) return tulsWinBlackman_32f_I(pDst, len, alpha);
  return BlackmanOut<1>(pSrc, pDst, len, alpha);
}
StatusCode tulsWinBlackman_32fc_I(Complex32f* pSrcDst, int len, float alpha) {
  return BlackmanIn<2>(Parts(pSrcDst), len, alpha);
}
StatusCode tulsWinBlackman_32fc(const Complex32f* pSrc, Complex32f* pDst, int len, float alpha) {
  if (pSrc == pDst) return tulsWinBlackman_32fc_I(pDst, len, alpha);
  return BlackmanOut<2>(Parts(pSrc), Parts(pDst), len, alpha);
}

StatusCode tulsWinBlackmanStd_32f(const float* pSrc, float* pDst, int len) {
  return tulsWinBlackman_32f(pSrc, pDst, len, kStdAlpha);
}
StatusCode tulsWinBlackmanStd_32f_I(float* pSrcDst, int len) {
  return tulsWinBlackman_32f_I(pSrcDst, len, kStdAlpha);
}
StatusCode tulsWinBlackmanStd_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  return tulsWinBlackman_32fc(pSrc, pDst, len, kStdAlpha);
}
StatusCode tulsWinBlackmanStd_32fc_I(Complex32f* pSrcDst, int len) {
  return tulsWinBlackman_32fc_I(pSrcDst, len, kStdAlpha);
}

StatusCode tulsWinBlackmanOpt_32f(const float* pSrc, float* pDst, int len) {
  // The length is tested before OptAlpha uses it, so a short length is reported even when a
  // pointer is null.
  if (len < 4) return tulStsSizeErr;
  return tulsWinBlackman_32f(pSrc, pDst, len, OptAlpha(len));
}
StatusCode tulsWinBlackmanOpt_32f_I(float* pSrcDst, int len) {
  if (len < 4) return tulStsSizeErr;
  return tulsWinBlackman_32f_I(pSrcDst, len, OptAlpha(len));
}
StatusCode tulsWinBlackmanOpt_32fc(const Complex32f* pSrc, Complex32f* pDst, int len) {
  if (len < 4) return tulStsSizeErr;
  return tulsWinBlackman_32fc(pSrc, pDst, len, OptAlpha(len));
}
StatusCode tulsWinBlackmanOpt_32fc_I(Complex32f* pSrcDst, int len) {
  if (len < 4) return tulStsSizeErr;
  return tulsWinBlackman_32fc_I(pSrcDst, len, OptAlpha(len));
}

}  // namespace quillon::QUILLON_LEVEL_NS
