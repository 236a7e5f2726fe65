// Infinity, L1 and L2 norms of real and complex single-precision vectors and of their differences (first source
// minus second). The mx level accumulates in double precision; the vector levels accumulate in single-precision
// lanes with a fixed lane layout (the same at every vector level), the complex L1 and L2 sums being combined in
// double precision at the end.
#include "frame/level.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "frame/simd.h"
#include "vector/stats/stats.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using stats::Addr;
using stats::Lanes;
using F4 = Lanes<float, 4>;

// Picks the term and the accumulation at compile time: kInf keeps the largest, kL1 adds
// magnitudes, and kL2 adds squares and needs a square root at the end.
enum class Kind { kInf, kL1, kL2 };

// ------------------------------------------------------------------------------------------------ real, mx
// P double partial sums over whole groups of B, even and odd sums folded apart, then the rest one by one.
template <int P, int B, class Term>
double SumEvenOdd(std::ptrdiff_t n, Term term) {
  double total = 0;
  std::ptrdiff_t i = 0;
  // Rounds n down to a multiple of B: n = 21 with B = 8 gives 16, and the last 5 terms take the
  // loop at the bottom. B must be a multiple of P so that each partial sum gets the same number of
  // terms.
  const std::ptrdiff_t body = n / B * B;
  if (body > 0) {
    double s[P] = {};
    for (; i < body; ++i) s[i % P] += term(i);
    double e[P / 2], o[P / 2];
    for (int k = 0; k < P / 2; ++k) {
      e[k] = s[2 * k];
      o[k] = s[2 * k + 1];
    }
    // Folds neighbours in place, halving the width each pass. For P = 8, e goes from s0, s2, s4,
    // s6 to s0+s2, s4+s6 and then to one value. Writing e[k] is harmless because later steps read
    // only higher indices. For P = 2 the loop does not run.
    for (int w = P / 2; w > 1; w /= 2)
      for (int k = 0; k < w / 2; ++k) {
        e[k] = e[2 * k] + e[2 * k + 1];
        o[k] = o[2 * k] + o[2 * k + 1];
      }
    total = e[0] + o[0];
  }
  for (; i < n; ++i) total += term(i);
  return total;
}

template <Kind K>
float RealMx(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  if constexpr (K == Kind::kInf) {
    // A null b means the plain norm. The comparison is false for NaN, so NaN elements are passed
    // over here, and m stays 0 if nothing exceeds it.
    if (b.get() == nullptr) {
      float m = 0;
      for (std::ptrdiff_t i = 0; i < n; ++i) {
        const float x = std::fabs(a[i]);
        if (x > m) m = x;
      }
      return m;
    }
    double m = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      // Subtracting after widening lets the largest difference be chosen before the one rounding
      // to float on return.
      const double x = std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
      if (x > m) m = x;
    }
    return static_cast<float>(m);
  } else if constexpr (K == Kind::kL1) {
    if (b.get() == nullptr) return static_cast<float>(SumEvenOdd<16, 16>(n, [a](std::ptrdiff_t i) { return std::fabs(double{a[i]}); }));
    return static_cast<float>(SumEvenOdd<8, 8>(n, [a, b](std::ptrdiff_t i) { return std::fabs(double{a[i]} - double{b[i]}); }));
  } else {
    double t;
    if (b.get() == nullptr) {
      t = SumEvenOdd<8, 8>(n, [a](std::ptrdiff_t i) { return double{a[i]} * double{a[i]}; });
    } else {
      // Four partial sums but groups of eight: for n = 13, eight terms go through the partial sums
      // and five are added singly. Changing P or B changes the order of the additions and so can
      // change the last bits of the result.
      t = SumEvenOdd<4, 8>(n, [a, b](std::ptrdiff_t i) {
        const double d = double{a[i]} - double{b[i]};
        return d * d;
      });
    }
    return static_cast<float>(std::sqrt(t));
  }
}

// ------------------------------------------------------------------------------------------------ real, lanes
template <Kind K>
struct RealLane {
  static F4 Abs(F4 v) {
    // Clears only the sign bit, so -0 becomes +0 and a NaN stays a NaN.
    return reinterpret_cast<F4>(reinterpret_cast<Lanes<int32_t, 4>>(v) & 0x7fffffff);
  }
  static F4 Term(F4 v) {
    if constexpr (K == Kind::kL2) return v * v;
    else return Abs(v);
  }
  // Feeding: a sum, or max(p, q) = p when p > q, else q.
  static F4 Feed(F4 acc, F4 t) {
    // The argument order matters for NaN: the comparison is then false and t is taken. A NaN term
    // therefore replaces acc, and the next term in that lane replaces the NaN.
    if constexpr (K == Kind::kInf) return acc > t ? acc : t;
    else return acc + t;
  }
  static float Feed(float acc, float t) { return K == Kind::kInf ? (acc > t ? acc : t) : acc + t; }
};

// Eight lanes in two accumulators A and B; a head to the (first) source's 16-byte boundary feeds A first.
template <Kind K>
float RealLanes(stats::In<float> a, stats::In<float> b, std::ptrdiff_t n) {
  using L = RealLane<K>;
  // Reads w elements into the low lanes and leaves the others zero. A zero term leaves a sum or a
  // non-negative maximum as it was, so partial groups can go through the same Feed.
  auto load = [a, b](int i, int w) {
    F4 v{};
    for (int k = 0; k < w; ++k) v[k] = b.get() == nullptr ? a[i + k] : a[i + k] - b[i + k];
    return v;
  };
  F4 A{}, B{};
  std::ptrdiff_t i = 0;
  const uintptr_t ad = Addr(a);
  // An address that is not a multiple of 4 can never reach a 16-byte boundary in float steps, so
  // it gets no head.
  if (ad % 4 == 0 && ad % 16 != 0) {
    const int h = static_cast<int>((16 - ad % 16) / 4);
    // The head is h = 3, 2 or 1 elements for an address 4, 8 or 12 past a boundary: a pair and a
    // single, a pair, or a single. When n <= h it is skipped and the tail takes everything. Where
    // the head ends decides which lane each element lands in, so the rounding of a sum can depend
    // on the address.
    if (n > h) {
      if (h >= 2) {
        A = L::Feed(A, L::Term(load(0, 2)));
        i = 2;
      }
      if (h != 2) A = L::Feed(A, L::Term(load(i++, 1)));
    }
  }
  if (b.get() == nullptr) {
    for (; n - i >= 8; i += 8) {
      A = L::Feed(A, L::Term(simd::Load<F4>(a.get() + i)));
      B = L::Feed(B, L::Term(simd::Load<F4>(a.get() + i + 4)));
    }
  } else {
    for (; n - i >= 8; i += 8) {
      A = L::Feed(A, L::Term(simd::Load<F4>(a.get() + i) - simd::Load<F4>(b.get() + i)));
      B = L::Feed(B, L::Term(simd::Load<F4>(a.get() + i + 4) - simd::Load<F4>(b.get() + i + 4)));
    }
  }
  // At most seven elements remain, taken as 4, 2 and 1 as needed, all into A from lane 0 up.
  for (int w = 4; w >= 1; w /= 2)
    if (n - i >= w) {
      A = L::Feed(A, L::Term(load(i, w)));
      i += w;
    }
  const F4 C = L::Feed(A, B);
  // Lanes fold as 0 with 2 and 1 with 3, then d1 with d0. Keep this order, since float addition is
  // not associative and the maximum is not symmetric for NaN.
  const float d0 = L::Feed(C[0], C[2]), d1 = L::Feed(C[1], C[3]);
  return L::Feed(d1, d0);
}

template <Kind K>
StatusCode RealOp(const float* a, const float* b, bool diff, int len, float* out) {
  // diff tells a missing second source, which is an error, from the plain norm, where b is null on
  // purpose. On either error return *out is left unwritten.
  if (a == nullptr || (diff && b == nullptr) || out == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if constexpr (kLevel == kMX) {
    *out = RealMx<K>(a, b, len);
  } else {
    // For kL2 this is still the sum of squares; the root is taken below in single precision.
    const float r = RealLanes<K>(a, b, len);
    *out = K == Kind::kL2 ? std::sqrt(r) : r;
  }
  return tulStsNoErr;
}

// ------------------------------------------------------------------------------------------------ complex
// Parts of element i, or of the difference (single precision).
struct CPart {
  // Interleaved parts: element i has its real part at 2i and its imaginary part at 2i + 1.
  stats::In<float> a;
  stats::In<float> b;
  // The subtraction is rounded to float even when the mx code calls it, unlike RealMx, which
  // widens first.
  float re(std::ptrdiff_t i) const { return b.get() == nullptr ? a[2 * i] : a[2 * i] - b[2 * i]; }
  float im(std::ptrdiff_t i) const { return b.get() == nullptr ? a[2 * i + 1] : a[2 * i + 1] - b[2 * i + 1]; }
};

template <Kind K>
double ComplexMx(CPart z, std::ptrdiff_t n) {
  const bool diff = z.b.get() != nullptr;
  auto p = [z](std::ptrdiff_t i) {
    const double re = z.re(i), im = z.im(i);
    return re * re + im * im;
  };
  if constexpr (K == Kind::kInf) {
    float m = 0;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      const float q = static_cast<float>(p(i));
      if (q > m) m = q;
    }
    return std::sqrt(m);
  } else if constexpr (K == Kind::kL1) {
    // The plain norm rounds each modulus to float before adding it in double; the difference form
    // below adds the double roots unrounded.
    if (!diff) return SumEvenOdd<4, 8>(n, [p](std::ptrdiff_t i) { return double{static_cast<float>(std::sqrt(p(i)))}; });
    return SumEvenOdd<2, 2>(n, [p](std::ptrdiff_t i) { return std::sqrt(p(i)); });
  } else {
    // Whole groups take p; the remaining elements add re*re, then im*im.
    const int group = diff ? 2 : 8;
    const std::ptrdiff_t body = n / group * group;
    // body is already a whole number of groups, so the one-by-one loop inside SumEvenOdd does not
    // run and the tail below can add its two squares separately.
    double t = diff ? SumEvenOdd<2, 2>(body, p) : SumEvenOdd<4, 8>(body, p);
    for (std::ptrdiff_t i = body; i < n; ++i) {
      const double re = z.re(i), im = z.im(i);
      t += re * re;
      t += im * im;
    }
    return std::sqrt(t);
  }
}

// Modulus from the reciprocal-square-root estimate with one Newton step. The estimate serves positive normal squares
// only (a zero or subnormal one gives inf, an infinite one 0, and the step then -inf or NaN), so a group holding any
// other square takes exact roots.
F4 Moduli(F4 p) {
  const auto normal = [](float m) { return m >= FLT_MIN && m <= FLT_MAX; };  // false for NaN
  // One unsuitable lane sends all four through the exact root.
  if (!(normal(p[0]) && normal(p[1]) && normal(p[2]) && normal(p[3]))) {
    return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(p)));
  }
  const F4 r = reinterpret_cast<F4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(p)));
  const F4 t = p * r;
  // t is about sqrt(p), and the step corrects it by (3 - r*t) / 2. With p = 4 and an estimate r =
  // 0.4999, t = 1.9996 and the result is about 1.9999999.
  return ((simd::Splat<F4>(3.0f) - r * t) * simd::Splat<F4>(0.5f)) * t;
}

template <Kind K>
double ComplexLanes(CPart z, std::ptrdiff_t n) {
  std::ptrdiff_t i = 0;
  if constexpr (K == Kind::kL2) {
    F4 X{}, Y{};
    for (; n - i >= 4; i += 4) {
      F4 u, v;
      for (int k = 0; k < 2; ++k) {
        u[2 * k] = z.re(i + k);
        u[2 * k + 1] = z.im(i + k);
        v[2 * k] = z.re(i + 2 + k);
        v[2 * k + 1] = z.im(i + 2 + k);
      }
      // X takes the first two elements of each group and Y the last two, with real squares in even
      // lanes and imaginary squares in odd ones.
      X += u * u;
      Y += v * v;
    }
    for (; i < n; ++i) {
      X[0] += z.re(i) * z.re(i);
      Y[0] += z.im(i) * z.im(i);
    }
    const F4 S = Y + X;
    return std::sqrt((double{S[1]} + double{S[3]}) + (double{S[0]} + double{S[2]}));
  } else {
    F4 M{};
    for (; n - i >= 4; i += 4) {
      F4 p;
      for (int k = 0; k < 4; ++k) p[k] = z.re(i + k) * z.re(i + k) + z.im(i + k) * z.im(i + k);
      // Squares are compared instead of moduli, which have the same order, so one root at the end
      // is enough.
      if constexpr (K == Kind::kInf) M = M > p ? M : p;
      else M += Moduli(p);
    }
    // Up to three leftovers all go to lane 0, and for kL1 they use the exact root, not the
    // estimate.
    for (; i < n; ++i) {
      const float p = z.re(i) * z.re(i) + z.im(i) * z.im(i);
      if constexpr (K == Kind::kInf) M[0] = M[0] > p ? M[0] : p;
      else M[0] += std::sqrt(p);
    }
    if constexpr (K == Kind::kInf) {
      const float n0 = M[2] > M[0] ? M[2] : M[0], n1 = M[3] > M[1] ? M[3] : M[1];
      return std::sqrt(n1 > n0 ? n1 : n0);
    } else {
      return (double{M[1]} + double{M[3]}) + (double{M[0]} + double{M[2]});
    }
  }
}

template <Kind K, class R>
StatusCode ComplexOp(const Complex32f* a, const Complex32f* b, bool diff, int len, R* out) {
  if (a == nullptr || (diff && b == nullptr) || out == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  // Views each Complex32f as two consecutive floats. b is passed on only when diff is set, because
  // CPart takes a non-null b as a request for the difference.
  const CPart z{reinterpret_cast<const float*>(a), diff ? reinterpret_cast<const float*>(b) : nullptr};
  const double r = kLevel == kMX ? ComplexMx<K>(z, len) : ComplexLanes<K>(z, len);
  *out = static_cast<R>(r);
  return tulStsNoErr;
}

}  // namespace

// The null second source together with diff = false selects the plain norm; the NormDiff entries
// pass true, so a null pSrc2 is rejected.
StatusCode tulsNorm_Inf_32f(const float* pSrc, int len, float* pNorm) {
  return RealOp<Kind::kInf>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNorm_L1_32f(const float* pSrc, int len, float* pNorm) {
  return RealOp<Kind::kL1>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNorm_L2_32f(const float* pSrc, int len, float* pNorm) {
  return RealOp<Kind::kL2>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNormDiff_Inf_32f(const float* pSrc1, const float* pSrc2, int len, float* pNorm) {
  return RealOp<Kind::kInf>(pSrc1, pSrc2, true, len, pNorm);
}
StatusCode tulsNormDiff_L1_32f(const float* pSrc1, const float* pSrc2, int len, float* pNorm) {
  return RealOp<Kind::kL1>(pSrc1, pSrc2, true, len, pNorm);
}
StatusCode tulsNormDiff_L2_32f(const float* pSrc1, const float* pSrc2, int len, float* pNorm) {
  return RealOp<Kind::kL2>(pSrc1, pSrc2, true, len, pNorm);
}

// R is deduced from pNorm: float here, so the double result is narrowed, while the complex L1 and
// L2 entries store the double as it is.
StatusCode tulsNorm_Inf_32fc32f(const Complex32f* pSrc, int len, float* pNorm) {
  return ComplexOp<Kind::kInf>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNorm_L1_32fc64f(const Complex32f* pSrc, int len, double* pNorm) {
  return ComplexOp<Kind::kL1>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNorm_L2_32fc64f(const Complex32f* pSrc, int len, double* pNorm) {
  return ComplexOp<Kind::kL2>(pSrc, nullptr, false, len, pNorm);
}
StatusCode tulsNormDiff_Inf_32fc32f(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, float* pNorm) {
  return ComplexOp<Kind::kInf>(pSrc1, pSrc2, true, len, pNorm);
}
StatusCode tulsNormDiff_L1_32fc64f(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, double* pNorm) {
  return ComplexOp<Kind::kL1>(pSrc1, pSrc2, true, len, pNorm);
}
StatusCode tulsNormDiff_L2_32fc64f(const Complex32f* pSrc1, const Complex32f* pSrc2, int len, double* pNorm) {
  return ComplexOp<Kind::kL2>(pSrc1, pSrc2, true, len, pNorm);
}

}  // namespace quillon::QUILLON_LEVEL_NS
