// The named input distributions of the complex accuracy figures: tools/measure_complex_accuracy.cpp measures the
// guide's figures with them, and the complex accuracy test draws a fresh sample of each. Each draw gives the two
// parts of one complex input:
//   uniform   each part a uniform bit pattern of a finite float
//   polar     modulus 2^u with u uniform in [-140, 128), angle uniform in [-pi, pi) (a point whose parts pass the
//             float range is drawn again)
//   box       each part uniform in [-64, 64]
//   moderate  each part +-[2^-10, 2^10): sign, exponent (one of 20) and significand bits uniform
//   axes      one part (either, at random) a uniform bit pattern, the other `Small`
//   cut       along the function's branch cuts, the other part `Small`: the negative real axis (a third of magnitude
//             2^-140 to 1, exponent uniform; the rest uniform bit patterns) for Ln, Log10, Sqrt, Pow, Powx and for the
//             functions with no cut (Exp, Sin, Cos, Tan, Sinh, Cosh, Tanh); the real axis beyond +-1 for Asin and
//             Acos and the imaginary axis beyond +-1 for Asinh and Atan (a third within 2^-8 of 1, relative, the
//             rest uniform bit patterns of at least 1); the real axis below 1 for Acosh (a third within 2^-8 below
//             1, a third uniform in [-1, 1), a third negative uniform bit patterns)
//   circle    near the unit circle, where the real part of a logarithm nearly cancels: modulus 1 +- [1, 2) x 2^-k
//             with k uniform in 4 .. 29; angle uniform in [-pi, pi) for half the points, +-[0.7, 0.8] for the other
//             half (where the low-accuracy logarithms' arguments are least accurate)
//   top       each part +-[2^120, 2^128), bits as in `moderate`
// `Small` beside a part b: +-0 (half), a denormal or a normal float below 2^-100 (a quarter), or |b| times
// [1, 2) x 2^-12 ... 2^-80 (a quarter).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace quillon::cdist {

enum class Cut { kNegReal, kRealBeyond1, kRealBelow1, kImagBeyond1 };

inline constexpr const char* kNames[8] = {"uniform", "polar", "box", "moderate", "axes", "cut", "circle", "top"};
inline constexpr int kCount = 8;
inline constexpr int kMeasured = 7;  // the figures are measured over the first seven; `top` only when named

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return s;
  }
  uint32_t U32() { return static_cast<uint32_t>(Next() >> 16); }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
  float Finite() {
    for (;;) {
      const uint32_t b = U32();
      if ((b & 0x7F800000u) != 0x7F800000u) return std::bit_cast<float>(b);
    }
  }
  float Sign(float v) { return (U32() & 1) ? -v : v; }
};

// A part near an axis beside a part of value `big` (see `Small` above).
inline float Small(Rng& g, float big) {
  const uint32_t pick = g.U32() & 3;
  if (pick < 2) return g.Sign(0.0f);
  if (pick == 2) {
    const uint32_t b = g.U32();
    return (b & 0x40000000u) ? std::bit_cast<float>(b & 0x807FFFFFu) : std::bit_cast<float>((b & 0x807FFFFFu) | ((1 + b % 26) << 23));
  }
  const double v = std::ldexp(std::fabs(static_cast<double>(big)) * (1 + g.Unit()), -12 - static_cast<int>(g.U32() % 69));
  return g.Sign(static_cast<float>(v));
}

// A magnitude of at least 1 along a cut: a third within 2^-8 (relative) of 1, the rest uniform bit patterns >= 1.
inline float Beyond1(Rng& g) {
  if (g.U32() % 3 == 0) return static_cast<float>(1 + std::ldexp(g.Unit(), -8 - static_cast<int>(g.U32() % 16)));
  for (;;) {
    const float v = std::fabs(g.Finite());
    if (v >= 1) return v;
  }
}

inline void Draw(Cut cut, int dist, Rng& g, float& re, float& im) {
  switch (dist) {
    case 0:
      re = g.Finite(), im = g.Finite();
      return;
    case 1:
      for (;;) {
        const double m = std::exp2(-140 + 268 * g.Unit()), a = M_PI * (2 * g.Unit() - 1);
        re = static_cast<float>(m * std::cos(a)), im = static_cast<float>(m * std::sin(a));
        if (std::isfinite(re) && std::isfinite(im)) return;
      }
    case 2:
      re = static_cast<float>(128 * g.Unit() - 64), im = static_cast<float>(128 * g.Unit() - 64);
      return;
    case 3:
      re = std::bit_cast<float>((g.U32() & 0x807FFFFFu) | ((117 + g.U32() % 20) << 23));
      im = std::bit_cast<float>((g.U32() & 0x807FFFFFu) | ((117 + g.U32() % 20) << 23));
      return;
    case 4: {
      const float big = g.Finite();
      const float small = Small(g, big);
      if (g.U32() & 1) re = big, im = small;
      else re = small, im = big;
      return;
    }
    case 6: {
      const double d = std::ldexp(1 + g.Unit(), -4 - static_cast<int>(g.U32() % 26));
      const double m = (g.U32() & 1) ? 1 + d : 1 - d;
      const double a = (g.U32() & 1) ? M_PI * (2 * g.Unit() - 1) : g.Sign(static_cast<float>(0.7 + 0.1 * g.Unit()));
      re = static_cast<float>(m * std::cos(a)), im = static_cast<float>(m * std::sin(a));
      return;
    }
    case 7:
      re = std::bit_cast<float>((g.U32() & 0x807FFFFFu) | ((247 + g.U32() % 8) << 23));
      im = std::bit_cast<float>((g.U32() & 0x807FFFFFu) | ((247 + g.U32() % 8) << 23));
      return;
    default: {
      float along;
      switch (cut) {
        case Cut::kNegReal:
          along = g.U32() % 3 == 0 ? -std::ldexp(1.0f + static_cast<float>(g.Unit()), -1 - static_cast<int>(g.U32() % 140))
                                    : -std::fabs(g.Finite());
          break;
        case Cut::kRealBeyond1:
        case Cut::kImagBeyond1:
          along = g.Sign(Beyond1(g));
          break;
        default: {  // x < 1: near 1, or below it
          const uint32_t pick = g.U32() % 3;
          along = pick == 0 ? static_cast<float>(1 - std::ldexp(g.Unit(), -8 - static_cast<int>(g.U32() % 16)))
                  : pick == 1 ? static_cast<float>(2 * g.Unit() - 1)
                              : -std::fabs(g.Finite());
        }
      }
      const float across = Small(g, along);
      if (cut == Cut::kImagBeyond1) re = across, im = along;
      else re = along, im = across;
    }
  }
}

}  // namespace quillon::cdist
