// The single-precision FFT kernels against references written step by step: the radix-4 and radix-8 passes of the
// SIMD copies (the eighth turns of the radix-8 butterfly products first), the generic passes (eighth turns with two
// multiplications, the odd orders' radix-2 pass on the finished first pass), the generic block path (radix-2 merge
// passes), the scale factor of the large orders applied to each leaf, the l9 scaled real codelet of order 4 and the
// 8-point split-format transform. Worked rows with their bits, then the references on data of mixed magnitudes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "fft_testing.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using fft::f32::SpecHeader;

struct Z {
  float re, im;
};
Z Plus(Z a, Z b) { return {a.re + b.re, a.im + b.im}; }
Z Minus(Z a, Z b) { return {a.re - b.re, a.im - b.im}; }
// -i z forward, +i z inverse.
Z Turn(Z z, bool inv) { return inv ? Z{-z.im, z.re} : Z{z.im, -z.re}; }
// z times the stored factor (wr, wi), its conjugate for the inverse: four rounded products, or with fused the
// product of w.re rounded first and the other added by one fused multiply-add.
Z Times(Z z, float wr, float wi, bool inv, bool fused) {
  if (fused) {
    return inv ? Z{std::fma(wi, z.im, wr * z.re), std::fma(-wi, z.re, wr * z.im)}
               : Z{std::fma(-wi, z.im, wr * z.re), std::fma(wi, z.re, wr * z.im)};
  }
  return inv ? Z{z.re * wr + z.im * wi, z.im * wr - z.re * wi} : Z{z.re * wr - z.im * wi, z.re * wi + z.im * wr};
}
uint32_t Rev(uint32_t x, int bits) { return fft::ReverseBits(x, bits); }

// Values from 2^-20 to 2^20 side by side, so that a change of what is added to what shows in the bits.
std::vector<float> Mixed(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> mant(1, 2);
  std::uniform_int_distribution<int> expo(-20, 20), sign(0, 1);
  std::vector<float> v(n);
  for (float& x : v) x = std::ldexp(mant(rng), expo(rng)) * (sign(rng) ? -1.0f : 1.0f);
  return v;
}

// ---- SIMD copies: first radix-4 pass with the bit reversal, then radix-4 and radix-8 passes ----

// The radices of the passes after the first, by plan (the m7 rule, the rule of u8, y8 and the second slot-2 copy,
// the l9 plan) and order 4..12.
const std::vector<int>& PassPlan(fft::Copy copy, int k) {
  static const std::vector<int> kM7[13] = {{}, {}, {}, {}, {4}, {8}, {4, 4}, {8, 4}, {4, 4, 4}, {4, 8, 4}, {8, 8, 4},
                                           {8, 8, 8}, {4, 8, 8, 4}};
  static const std::vector<int> kU8[13] = {{}, {}, {}, {}, {4}, {8}, {4, 4}, {4, 8}, {8, 8}, {4, 4, 8}, {4, 8, 8},
                                           {8, 8, 8}, {4, 4, 8, 8}};
  static const std::vector<int> kL9[13] = {{}, {}, {}, {}, {4}, {8}, {4, 4}, {4, 8}, {4, 4, 4}, {4, 8, 4}, {4, 8, 8},
                                           {4, 8, 4, 4}, {4, 4, 4, 4, 4}};
  return copy == fft::kCopyM7 ? kM7[k] : copy == fft::kCopyL9 ? kL9[k] : kU8[k];
}

// The transform of x (natural order) with the radix table tw: the first pass reads the groups rev(4m) + q N/4, the
// later passes multiply phase t by the table's w^(t k) (groups of g positions: the real parts, then the imaginary
// parts of each multiplier; g is 8 at l9 from span 8 on, else 4) and combine in the fixed order of additions.
std::vector<Z> RadixReference(fft::Copy copy, int k, bool inv, const std::vector<Z>& x, const float* tw) {
  const bool fused = copy == fft::kCopyL9;
  const int64_t n = int64_t{1} << k;
  std::vector<Z> y(n);
  for (int64_t m = 0; m < n / 4; ++m) {
    const int64_t j = Rev(static_cast<uint32_t>(4 * m), k);
    const Z a = x[j], b = x[j + n / 2], c = x[j + n / 4], d = x[j + 3 * n / 4];
    const Z s = Plus(a, b), t = Plus(c, d), e = Minus(a, b), f = Turn(Minus(c, d), inv);
    y[4 * m] = Plus(s, t);
    y[4 * m + 1] = Plus(e, f);
    y[4 * m + 2] = Minus(s, t);
    y[4 * m + 3] = Minus(e, f);
  }
  const float c = FromBits(0x3f3504f4), nc = FromBits(0xbf3504f4);
  int64_t span = 4, off = 0;
  for (int r : PassPlan(copy, k)) {
    const int g = fused && span >= 8 ? 8 : 4;
    auto w = [&](int t, int64_t p) {  // w^(t p) of this pass
      const float* q = tw + off + (p / g) * 2 * g * (r - 1) + (t - 1) * 2 * g + p % g;
      return std::pair<float, float>{q[0], q[g]};
    };
    for (int64_t base = 0; base < n; base += r * span)
      for (int64_t p = 0; p < span; ++p) {
        Z T[8];
        for (int t = 0; t < r; ++t) {  // phase t sits at offset rev(t) of the span
          const Z in = y[base + p + static_cast<int64_t>(Rev(t, r == 4 ? 2 : 3)) * span];
          if (t == 0) {
            T[0] = in;
          } else {
            const auto [wr, wi] = w(t, p);
            T[t] = Times(in, wr, wi, inv, fused);
          }
        }
        Z* o = &y[base + p];
        if (r == 4) {
          const Z s = Plus(T[0], T[2]), d = Minus(T[0], T[2]), u = Plus(T[1], T[3]), v = Turn(Minus(T[1], T[3]), inv);
          o[0] = Plus(s, u), o[2 * span] = Minus(s, u), o[span] = Plus(d, v), o[3 * span] = Minus(d, v);
          continue;
        }
        const Z E0 = Plus(T[0], T[4]), E1 = Minus(T[0], T[4]), E2 = Plus(T[2], T[6]), E3 = Minus(T[2], T[6]);
        const Z O0 = Plus(T[1], T[5]), O1 = Minus(T[1], T[5]), O2 = Plus(T[3], T[7]), O3 = Minus(T[3], T[7]);
        const Z P = Plus(E1, Turn(E3, inv)), Q = Minus(E1, Turn(E3, inv));
        const Z U = Plus(O1, Turn(O3, inv)), V = Minus(O1, Turn(O3, inv));
        // Both parts times c (-c for V) first, then their sum and difference.
        const float pu = c * U.re, qu = c * U.im, pv = nc * V.re, qv = nc * V.im;
        const Z u = inv ? Z{pu - qu, qu + pu} : Z{pu + qu, qu - pu};
        const Z v = inv ? Z{pv + qv, qv - pv} : Z{pv - qv, qv + pv};
        const Z s0 = Plus(E0, E2), s1 = Plus(O0, O2), d0 = Minus(E0, E2), d1 = Turn(Minus(O0, O2), inv);
        o[0] = Plus(s0, s1), o[4 * span] = Minus(s0, s1), o[2 * span] = Plus(d0, d1), o[6 * span] = Minus(d0, d1);
        o[span] = Plus(P, u), o[5 * span] = Minus(P, u), o[3 * span] = Plus(Q, v), o[7 * span] = Minus(Q, v);
      }
    off += 2 * (r - 1) * span;
    span *= r;
  }
  return y;
}

// ---- Generic copy: the radix-4 passes over bit-reversed data and the block path ----

// The in-place transform of bit-reversed z (2^k points) with the generic radix table (entry e: w^e, w^2e, w^3e).
void GenericReference(std::vector<Z>& z, int64_t at, int k, bool inv, const float* tw) {
  const int64_t n = int64_t{1} << k;
  Z* x = z.data() + at;
  auto butterfly = [inv](Z a, Z t1, Z t2, Z t3, Z* o, int64_t s) {  // a, t1 = quarter 1, t2 = quarter 2, t3
    const Z p = Plus(a, t1), m = Minus(a, t1), q = Plus(t2, t3), d = Turn(Minus(t2, t3), inv);
    o[0] = Plus(p, q), o[2 * s] = Minus(p, q), o[s] = Plus(m, d), o[3 * s] = Minus(m, d);
  };
  for (int64_t g = 0; g < n; g += 4) butterfly(x[g], x[g + 1], x[g + 2], x[g + 3], x + g, 1);
  // x times w8 from the real part r of the stored w8, times w8^3 from its imaginary part s: sums, then one product.
  auto eighth = [inv](Z v, float r) { return inv ? Z{(v.re - v.im) * r, (v.re + v.im) * r} : Z{(v.re + v.im) * r, (v.im - v.re) * r}; };
  auto eighth3 = [inv](Z v, float s) { return inv ? Z{(v.re + v.im) * s, (v.im - v.re) * s} : Z{(v.re - v.im) * s, (v.re + v.im) * s}; };
  auto times = [inv](Z v, const float* w) { return Times(v, w[0], w[1], inv, false); };
  int64_t s = 4;
  if (k & 1) {
    const float r = tw[6 * (n / 8)], si = tw[6 * (n / 8) + 1];
    for (int64_t g = 0; g < n; g += 8) {
      const Z t[4] = {x[g + 4], eighth(x[g + 5], r), Turn(x[g + 6], inv), eighth3(x[g + 7], si)};
      for (int m = 0; m < 4; ++m) {
        const Z u = x[g + m];
        x[g + m] = Plus(u, t[m]);
        x[g + m + 4] = Minus(u, t[m]);
      }
    }
    s = 8;
  } else if (n >= 16) {
    const float* e = tw + 6 * (n / 16);
    const float w9[2] = {e[5], e[4]};
    for (int64_t g = 0; g < n; g += 16) {
      butterfly(x[g], x[g + 4], x[g + 8], x[g + 12], x + g, 4);
      butterfly(x[g + 1], times(x[g + 5], e + 2), times(x[g + 9], e), times(x[g + 13], e + 4), x + g + 1, 4);
      butterfly(x[g + 2], Turn(x[g + 6], inv), eighth(x[g + 10], e[2]), eighth3(x[g + 14], e[3]), x + g + 2, 4);
      butterfly(x[g + 3], eighth3(x[g + 7], e[3]), times(x[g + 11], e + 4), times(x[g + 15], w9), x + g + 3, 4);
    }
    s = 16;
  }
  for (; 4 * s <= n; s *= 4)
    for (int64_t g = 0; g < n; g += 4 * s) {
      butterfly(x[g], x[g + s], x[g + 2 * s], x[g + 3 * s], x + g, s);
      for (int64_t b = 1; b < s; ++b) {
        const float* e = tw + 6 * (b * n / (4 * s));
        butterfly(x[g + b], times(x[g + b + s], e + 2), times(x[g + b + 2 * s], e), times(x[g + b + 3 * s], e + 4),
                  x + g + b, s);
      }
    }
}

// The generic block path of order b (11 or 12) on bit-reversed z: 1024-point transforms, each scaled by f unless
// it is 1, then radix-2 merge passes with the quarter-period table (the second half of a pass takes -i times it,
// +i times its conjugate in the inverse).
void BlockReference(std::vector<Z>& z, int b, bool inv, const float* tw10, const float* table, float f) {
  const int64_t total = int64_t{1} << b;
  for (int64_t at = 0; at < total; at += 1024) {
    GenericReference(z, at, 10, inv, tw10);
    if (f != 1.0f)
      for (int64_t i = at; i < at + 1024; ++i) z[i] = {z[i].re * f, z[i].im * f};
  }
  for (int64_t F = 1024; F < total; F *= 2) {
    const int64_t half = total / F / 2;
    for (int64_t base = 0; base < total; base += 2 * F)
      for (int64_t j = 0; j < F; ++j) {
        const bool second = j >= F / 2;
        const float* e = table + 2 * ((second ? j - F / 2 : j) * half);
        float wr = e[0], wi = inv ? -e[1] : e[1];  // the factor, conjugated for the inverse
        if (second) {
          const float t = wr;
          wr = inv ? -wi : wi;  // times +i (inverse) or -i
          wi = inv ? t : -t;
        }
        const Z y = z[base + F + j], x = z[base + j];
        const Z t = Times(y, wr, wi, false, false);
        z[base + j] = Plus(x, t);
        z[base + F + j] = Minus(x, t);
      }
  }
}

std::vector<Z> AsZ(const std::vector<float>& v) {
  std::vector<Z> z(v.size() / 2);
  std::memcpy(z.data(), v.data(), 4 * v.size());
  return z;
}
std::vector<Z> BitReversed(const std::vector<Z>& x, int k) {
  std::vector<Z> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[Rev(static_cast<uint32_t>(i), k)] = x[i];
  return y;
}

// Runs a complex transform of one copy out of place with a work buffer.
std::vector<float> RunComplex(const FftCopy& c, const Spec& spec, bool inv, const std::vector<float>& x) {
  std::vector<float> out(x.size());
  std::vector<uint8_t> work(spec.work + 64);
  EXPECT_EQ((inv ? c.invC : c.fwdC)(reinterpret_cast<const Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(out.data()),
                                    spec.p, spec.work ? work.data() : nullptr),
            tulStsNoErr);
  return out;
}

size_t FirstDifference(const float* a, const Z* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Bits(a[2 * i]) != Bits(b[i].re) || Bits(a[2 * i + 1]) != Bits(b[i].im)) return i;
  return n;
}

// ---- The l9 scaled real codelet of order 4 and the 8-point split-format transform ----

using CallFn = void (*)(int, int, const float*, float*, float);
CallFn CodeletCall(int level) {
  switch (level) {
    case 0: return mx::ownsFFTCodelet_32f;
    case 1: return m7::ownsFFTCodelet_32f;
    case 2: return u8::ownsFFTCodelet_32f;
    case 3: return n8::ownsFFTCodelet_32f;
    case 4: return y8::ownsFFTCodelet_32f;
    case 5: return e9::ownsFFTCodelet_32f;
    default: return l9::ownsFFTCodelet_32f;
  }
}
constexpr int kRealScaledSlot4 = 6 + 4;

// X_2 and X_6 of the l9 scaled 16-point real codelet (Perm floats 4, 5, 12, 13): the even half's rotation by
// e^(-i pi/4) from the scaled first-stage sums a_m, its product h a_1 formed from round(h f) and y_1 + y_9.
std::array<float, 4> EvenHalfRotation(const float* y, float f) {
  const float h = FromBits(0x3f3504f3);
  float a[8];
  for (int m = 0; m < 8; ++m) a[m] = (y[m] + y[m + 8]) * f;
  const float t = std::fma(h, a[7], (-h) * a[3]);
  const float re = std::fma(-h, a[5], std::fma(h * f, y[1] + y[9], t));
  const float im = std::fma(h, a[5] - a[1], t);
  const float u0 = a[0] - a[4], v0 = a[6] - a[2];
  return {u0 + re, v0 + im, u0 - re, -(v0 - im)};
}

// The 8-point split transform: 4-point transforms of the even and the odd points, then A_f +- W8^f B_f with the
// constant W8^f (c = 0.70710683) by four rounded products.
std::vector<Z> Split8Reference(const std::vector<Z>& x, bool inv) {
  auto four = [inv](Z a, Z b, Z c, Z d, Z* o) {
    const Z s = Plus(a, c), t = Plus(b, d), e = Minus(a, c), f = Turn(Minus(b, d), inv);
    o[0] = Plus(s, t), o[1] = Plus(e, f), o[2] = Minus(s, t), o[3] = Minus(e, f);
  };
  Z A[4], B[4];
  four(x[0], x[2], x[4], x[6], A);
  four(x[1], x[3], x[5], x[7], B);
  const float c = FromBits(0x3f3504f4);
  const float wr[4] = {1.0f, c, 0.0f, -c}, wi[4] = {0.0f, -c, -1.0f, -c};
  std::vector<Z> X(8);
  for (int f = 0; f < 4; ++f) {
    const Z t = Times(B[f], wr[f], wi[f], inv, false);
    X[f] = Plus(A[f], t);
    X[f + 4] = Minus(A[f], t);
  }
  return X;
}

class FftSteps : public LevelTest {};

// ---- Worked rows ----

struct Row {
  const char* what;
  std::vector<fft::Copy> copies;  // the copies the row's bits hold for
  int order;
  std::vector<std::pair<int, uint32_t>> in;  // float index, bits; every other input 0
  int at;
  uint32_t want;
};

TEST_P(FftSteps, WorkedRows) {
  using fft::kCopyL9, fft::kCopyM7, fft::kCopyMX, fft::kCopyU8, fft::kCopyU8B, fft::kCopyY8;
  // x = 0.37 - 1.23 i: c (0.37) + c (-1.23) is 0xbf1bad39 with c = 0.70710683; (0.37 - 1.23) c is 0xbf1bad38.
  const Row rows[] = {
      {"radix-8 pass from span 16, eighth turn products first", {kCopyU8, kCopyU8B, kCopyY8, kCopyL9}, 7,
       {{2, 0x3ebd70a4}, {3, 0xbf9d70a4}}, 32, 0xbf1bad39},
      {"radix-8 pass from span 4, eighth turn products first", {kCopyM7}, 7, {{8, 0x3ebd70a4}, {9, 0xbf9d70a4}}, 8,
       0xbf1bad39},
      {"generic span-4 pass, w16^2 by two multiplications", {kCopyMX}, 6, {{8, 0x3ebd70a4}, {9, 0xbf9d70a4}}, 4,
       0xbf1bad38},
      {"generic radix-2 pass, w8 on the finished first pass", {kCopyMX}, 7,
       {{32, 0x3f000000}, {33, 0x3e800000}, {96, 0xbf400000}, {97, 0x3fc00000}}, 6, 0x3eb504f3},
      {"generic block path, two radix-2 merge passes", {kCopyMX}, 12, {{6, 0x3ebd70a4}, {7, 0xbf9d70a4}}, 6,
       0x3eb4ba55},
  };
  for (const FftCopy& c : CopiesOfLevel(level()))
    for (const Row& r : rows) {
      if (std::find(r.copies.begin(), r.copies.end(), c.copy) == r.copies.end()) continue;
      std::vector<float> x(size_t{2} << r.order, 0.0f);
      for (auto [i, b] : r.in) x[i] = FromBits(b);
      Spec spec(c, false, r.order, 8);
      EXPECT_EQ(Bits(RunComplex(c, spec, false, x)[r.at]), r.want) << c.name << ": " << r.what;
    }
  // The same rotation in the 32-point split-format transform (one radix-8 pass from span 4), with tables of that
  // order built here (a complex spec of order 5 runs a codelet and holds none): index word i = 2 rev_3(i), and
  // for j = 1..7 the cosines of 2 pi j k / 32, k = 0..3, then the negated sines.
  alignas(16) float tw[56];
  for (int j = 1; j < 8; ++j)
    for (int k = 0; k < 4; ++k) {
      tw[8 * (j - 1) + k] = static_cast<float>(std::cos(2 * M_PI * j * k / 32));
      tw[8 * (j - 1) + 4 + k] = static_cast<float>(-std::sin(2 * M_PI * j * k / 32));
    }
  int32_t idx[9] = {};
  for (uint32_t i = 0; i < 8; ++i) idx[i] = static_cast<int32_t>(2 * Rev(i, 3));
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (!c.splitBitRevFwd || c.copy == fft::kCopyE9 || c.copy == fft::kCopyL9) continue;
    alignas(16) float work[64];
    std::vector<float> re(32, 0.0f), im(32, 0.0f), outRe(32), outIm(32);
    re[1] = FromBits(0x3ebd70a4), im[1] = FromBits(0xbf9d70a4);
    c.splitBitRevFwd(re.data(), im.data(), outRe.data(), outIm.data(), 32, tw, idx, work);
    EXPECT_EQ(Bits(outRe[4]), 0xbf1bad39u) << c.name << ": split-format radix-8 pass";
  }
  // The l9 scaled real codelet of order 4, factor 0.1: the even half's h a_1 from round(0.1 h) and y_1 + y_9.
  if (level() >= 6) {
    std::vector<float> y(16, 0.0f), out(16);
    y[0] = 1.0f, y[1] = 0.5f, y[5] = 0.75f, y[9] = 1.25f;
    CodeletCall(level())(0, kRealScaledSlot4, y.data(), out.data(), 0.1f);
    EXPECT_EQ(Bits(out[12]), 0x3ceff028u);
  }
}

// ---- The references on data of mixed magnitudes ----

TEST_P(FftSteps, RadixPassesGiveTheBitsOfTheirSteps) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (c.copy == fft::kCopyMX || c.copy == fft::kCopyE9) continue;  // e9 orders its operations its own way
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (int k = plan.codeletMax + 1; k <= std::min(plan.mediumMax, 12); ++k) {
      Spec spec(c, false, k, 8);
      const auto* h = static_cast<const SpecHeader*>(spec.p);
      const std::vector<float> x = Mixed(size_t{2} << k, 100 + k);
      for (bool inv : {false, true}) {
        const std::vector<Z> want = RadixReference(c.copy, k, inv, AsZ(x), h->radixTwiddles);
        const std::vector<float> got = RunComplex(c, spec, inv, x);
        const size_t n = size_t{1} << k;
        EXPECT_EQ(FirstDifference(got.data(), want.data(), n), n) << c.name << " order " << k << (inv ? " inverse" : "");
        if (!c.splitBitRevFwd) continue;
        std::vector<float> re(n), im(n), outRe(n), outIm(n), work(2 * n), split(2 * n);
        for (size_t i = 0; i < n; ++i) re[i] = x[2 * i], im[i] = x[2 * i + 1];
        (inv ? c.splitBitRevInv : c.splitBitRevFwd)(re.data(), im.data(), outRe.data(), outIm.data(), static_cast<int>(n),
                                                  h->radixTwiddles, h->bitRev, work.data());
        for (size_t i = 0; i < n; ++i) split[2 * i] = outRe[i], split[2 * i + 1] = outIm[i];
        EXPECT_EQ(FirstDifference(split.data(), want.data(), n), n) << c.name << " split order " << k;
      }
    }
  }
}

TEST_P(FftSteps, GenericPassesAndBlockPathGiveTheBitsOfTheirSteps) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (c.copy != fft::kCopyMX) continue;
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    for (int k = plan.codeletMax + 1; k <= 12; ++k)
      for (int flag : {8, 4}) {
        if (k <= plan.mediumMax && flag == 4) continue;
        Spec spec(c, false, k, flag);
        const auto* h = static_cast<const SpecHeader*>(spec.p);
        const std::vector<float> x = Mixed(size_t{2} << k, 200 + k);
        for (bool inv : {false, true}) {
          std::vector<Z> want = BitReversed(AsZ(x), k);
          if (k <= plan.mediumMax) GenericReference(want, 0, k, inv, h->radixTwiddles);
          else BlockReference(want, k, inv, h->radixTwiddles, h->blockTwiddles, flag == 4 ? h->factor : 1.0f);
          const std::vector<float> got = RunComplex(c, spec, inv, x);
          const size_t n = size_t{1} << k;
          EXPECT_EQ(FirstDifference(got.data(), want.data(), n), n)
              << "order " << k << " flag " << flag << (inv ? " inverse" : "");
        }
      }
  }
}

// A large order with one value at the start of each leaf (the points t below the number of leaves, 0 elsewhere):
// every leaf's transform repeats its value exactly, so scaling each leaf right after its transform gives bit for
// bit the unscaled transform of the input scaled beforehand. A factor that is not a power of two (flag 4 at odd
// orders) rounds the leaves' values, which the columns then combine.
TEST_P(FftSteps, LargeOrdersScaleEachLeaf) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    const fft::f32::CopyPlan& plan = fft::f32::Plan(c.copy);
    const int first = (plan.mediumMax + 1) | 1;  // odd: 1/sqrt(N) is not a power of two
    std::vector<int> orders = {first};
    if (c.copy == fft::kCopyMX) orders = {11, 13};
    if (!LightSweep()) orders.push_back(orders.back() + 2);
    for (int k : orders) {
      if (k > plan.maxComplex) continue;
      const int split = plan.split[k];
      const size_t leaves = size_t{1} << (split ? split : k - 10), n = size_t{1} << k;
      Spec scaled(c, false, k, 4), plain(c, false, k, 8);
      const float f = static_cast<const SpecHeader*>(scaled.p)->factor;
      const std::vector<float> v = Mixed(2 * leaves, 300 + k);
      std::vector<float> x(2 * n, 0.0f), pre(2 * n, 0.0f);
      for (size_t i = 0; i < 2 * leaves; ++i) x[i] = v[i], pre[i] = v[i] * f;
      for (bool inv : {false, true}) {
        const std::vector<float> got = RunComplex(c, scaled, inv, x), want = RunComplex(c, plain, inv, pre);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), 8 * n), 0) << c.name << " order " << k << (inv ? " inverse" : "");
      }
    }
  }
}

TEST_P(FftSteps, ScaledRealCodeletOfOrder4AtL9) {
  if (level() < 6) GTEST_SKIP() << "the l9 codelet";
  std::mt19937 rng(4);
  for (float f : {0.1f, 1.0f / 3.0f, 0.7f, 0.0625f}) {
    for (int trial = 0; trial < 50; ++trial) {
      const std::vector<float> y = Mixed(16, rng());
      std::vector<float> out(16);
      CodeletCall(level())(0, kRealScaledSlot4, y.data(), out.data(), f);
      const std::array<float, 4> want = EvenHalfRotation(y.data(), f);
      const float got[4] = {out[4], out[5], out[12], out[13]};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(got[i]), Bits(want[i])) << "factor " << f << " output " << i;
    }
  }
}

// The 8-point split-format transform reads neither table nor the work buffer: both full of NaNs, the result is the
// straight-line transform's, out of place and with the destination the source.
TEST_P(FftSteps, EightPointSplitTransform) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    if (!c.splitBitRevFwd) continue;
    std::vector<float> nan(64, std::numeric_limits<float>::quiet_NaN());
    std::vector<int32_t> idx(3, 0x40000000);
    for (bool inv : {false, true})
      for (unsigned seed = 0; seed < 8; ++seed) {
        std::vector<float> re = Mixed(8, seed), im = Mixed(8, seed + 50), outRe(8), outIm(8);
        std::vector<Z> x(8);
        for (int i = 0; i < 8; ++i) x[i] = {re[i], im[i]};
        const std::vector<Z> want = Split8Reference(x, inv);
        const auto fn = inv ? c.splitBitRevInv : c.splitBitRevFwd;
        fn(re.data(), im.data(), outRe.data(), outIm.data(), 8, nan.data(), idx.data(), nan.data());
        for (int i = 0; i < 8; ++i) {
          EXPECT_EQ(Bits(outRe[i]), Bits(want[i].re)) << c.name << " " << i << (inv ? " inverse" : "");
          EXPECT_EQ(Bits(outIm[i]), Bits(want[i].im)) << c.name << " " << i << (inv ? " inverse" : "");
        }
        fn(re.data(), im.data(), re.data(), im.data(), 8, nan.data(), idx.data(), nan.data());
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(Bits(re[i]) == Bits(outRe[i]) && Bits(im[i]) == Bits(outIm[i])) << c.name;
      }
  }
}

QUILLON_AT_EVERY_LEVEL(FftSteps);

}  // namespace
}  // namespace quillon::test
