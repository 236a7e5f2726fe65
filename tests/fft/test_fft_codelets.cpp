// The straight-line codelets of the single-precision FFT, slot by slot: exact values of small transforms, the
// bit identities between levels, forms and placements, and every slot against a double-precision DFT.
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "fft_testing.h"
#include "perm_reference.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using CallFn = void (*)(int, int, const float*, float*, float);
using SlotsFn = int (*)();

struct Codelets {
  CallFn call;
  int slots;  // complex slots per kind: 6, or 7 at e9 and l9
  int blocks;  // 4 at u8 and n8 (the second slot-2 copy), else 2
};

Codelets CodeletsOfLevel(int level) {
  switch (level) {
    case 0: return {mx::ownsFFTCodelet_32f, mx::ownsFFTCodeletComplexSlots_32f(), 2};
    case 1: return {m7::ownsFFTCodelet_32f, m7::ownsFFTCodeletComplexSlots_32f(), 2};
    case 2: return {u8::ownsFFTCodelet_32f, u8::ownsFFTCodeletComplexSlots_32f(), 4};
    case 3: return {n8::ownsFFTCodelet_32f, n8::ownsFFTCodeletComplexSlots_32f(), 4};
    case 4: return {y8::ownsFFTCodelet_32f, y8::ownsFFTCodeletComplexSlots_32f(), 2};
    case 5: return {e9::ownsFFTCodelet_32f, e9::ownsFFTCodeletComplexSlots_32f(), 2};
    default: return {l9::ownsFFTCodelet_32f, l9::ownsFFTCodeletComplexSlots_32f(), 2};
  }
}

enum Kind { kReal, kRealScaled, kComplex, kComplexScaled };
int Slot(const Codelets& c, Kind kind, int order) {
  switch (kind) {
    case kReal: return order;
    case kRealScaled: return 6 + order;
    case kComplex: return 12 + order;
    default: return 12 + c.slots + order;
  }
}

// Runs one slot on `in` (floats) and returns the output; dst at the given float offset of a 64-byte aligned area.
std::vector<float> RunSlot(const Codelets& c, int block, Kind kind, int order, const std::vector<float>& in,
                       float factor = 1.0f, int srcOffset = 0, int dstOffset = 0, bool inPlace = false) {
  alignas(64) static float src[512], dst[512];
  const size_t n = in.size();
  std::memcpy(src + srcOffset, in.data(), n * sizeof(float));
  float* out = inPlace ? src + srcOffset : dst + dstOffset;
  c.call(block, Slot(c, kind, order), src + srcOffset, out, factor);
  return std::vector<float>(out, out + n);
}

std::vector<float> RandomFloats(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(g);
  return v;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class FftCodelets : public LevelTest {};

// The worked values of the real codelets, the same at every level and in both copies.
TEST_P(FftCodelets, RealWorkedValues) {
  const Codelets c = CodeletsOfLevel(level());
  const float h = 0.70710677f, r2 = 1.4142135f;
  struct Case {
    int block;  // 0 forward, 1 inverse
    Kind kind;
    int order;
    float factor;
    std::vector<float> in, out;
  };
  const Case cases[] = {
      {0, kReal, 1, 1, {3, 5}, {8, -2}},
      {0, kRealScaled, 1, 0.5f, {3, 5}, {4, -1}},
      {1, kReal, 1, 1, {8, -2}, {6, 10}},
      {0, kReal, 2, 1, {1, 2, 3, 4}, {10, -2, -2, 2}},
      {0, kReal, 3, 1, {0, 1, 0, 0, 0, 0, 0, 0}, {1, -1, h, -h, 0, -1, -h, -h}},
      {0, kReal, 3, 1, {0, 1, 2, 3, 4, 5, 6, 7}, {28, -4, -4, 9.656855f, -4, 4, -4, 1.6568542f}},
      {0, kRealScaled, 3, 0.125f, {0, 1, 2, 3, 4, 5, 6, 7}, {3.5f, -0.5f, -0.5f, 1.2071068f, -0.5f, 0.5f, -0.5f, 0.20710677f}},
      {1, kReal, 2, 1, {10, -2, -2, 2}, {4, 8, 12, 16}},
      {1, kRealScaled, 2, 0.25f, {10, -2, -2, 2}, {1, 2, 3, 4}},
      {1, kReal, 3, 1, {28, -4, -4, 9.656855f, -4, 4, -4, 1.6568542f}, {0, 8, 16, 24, 32, 40, 48, 56}},
      {1, kRealScaled, 3, 0.125f, {28, -4, -4, 9.656855f, -4, 4, -4, 1.6568542f}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {1, kReal, 3, 1, {0, 0, 1, 0, 0, 0, 0, 0}, {2, r2, 0, -r2, -2, -r2, 0, r2}},
      {1, kReal, 3, 1, {0, 0, 0, 1, 0, 0, 0, 0}, {0, -r2, -2, -r2, 0, r2, 2, r2}},
  };
  for (int block = 0; block < c.blocks; block += 2)
    for (const Case& k : cases) {
      const std::vector<float> got = RunSlot(c, block + k.block, k.kind, k.order, k.in, k.factor);
      for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], k.out[i]) << "block " << block + k.block << " order " << k.order << " kind " << k.kind
                                    << " at " << i;
    }
}

// Exact spectra at every real order and level: impulses, constants, alternating signs, single bins.
TEST_P(FftCodelets, RealExactShapes) {
  const Codelets c = CodeletsOfLevel(level());
  for (int order = 2; order <= 5; ++order) {
    const int n = 1 << order;
    std::vector<float> x(n, 0.0f);
    x[0] = 1;
    std::vector<float> y = RunSlot(c, 0, kReal, order, x);
    for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], i == 0 || i == 1 || i % 2 == 0 ? 1.0f : 0.0f) << order << " " << i;
    for (int i = 0; i < n; ++i) x[i] = i % 2 ? -1.0f : 1.0f;
    y = RunSlot(c, 0, kReal, order, x);
    for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], i == 1 ? static_cast<float>(n) : 0.0f) << order << " " << i;
    // Inverse: R0 = a gives a everywhere; R(N/2) = a alternates; R(N/4) = a: 2a, 0, -2a, 0; I(N/4) = a: 0, -2a, 0, 2a.
    const float a = 3.0f;
    const int q = n / 4;
    const int at[4] = {0, 1, 2 * q, 2 * q + 1};
    for (int w = 0; w < 4; ++w) {
      std::vector<float> s(n, 0.0f);
      s[at[w]] = a;
      for (Kind kind : {kReal, kRealScaled}) {
        const std::vector<float> out = RunSlot(c, 1, kind, order, s, 1.0f);
        for (int i = 0; i < n; ++i) {
          const float want = w == 0   ? a
                             : w == 1 ? (i % 2 ? -a : a)
                             : w == 2 ? (i % 4 == 0 ? 2 * a : i % 4 == 2 ? -2 * a : 0.0f)
                                      : (i % 4 == 1 ? -2 * a : i % 4 == 3 ? 2 * a : 0.0f);
          EXPECT_EQ(out[i], want) << "inverse order " << order << " bin " << at[w] << " at " << i;
        }
      }
    }
    const std::vector<float> zero = RunSlot(c, 1, kRealScaled, order, std::vector<float>(n, 0.0f), 0.5f);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(zero[i] == 0.0f && !std::signbit(zero[i])) << order << " " << i;
  }
}

// Every slot against the double-precision DFT; scaled with 1 gives the plain bits, with 0.5 exactly half where the
// factor enters before any rounding it could change; in place gives the out-of-place bits.
TEST_P(FftCodelets, EverySlotAgainstReference) {
  const Codelets c = CodeletsOfLevel(level());
  for (int block = 0; block < c.blocks; ++block) {
    const bool inv = block % 2 == 1;
    for (Kind kind : {kReal, kComplex}) {
      const int top = kind == kReal ? 5 : c.slots - 1;
      for (int order = 0; order <= top; ++order) {
        const int n = 1 << order, floats = kind == kReal ? n : 2 * n;
        const std::vector<float> x = RandomFloats(floats, 100 + order);
        const Kind scaled = kind == kReal ? kRealScaled : kComplexScaled;
        const std::vector<float> plain = RunSlot(c, block, kind, order, x);
        // Reference.
        std::vector<std::complex<double>> z(n), want;
        if (kind == kComplex) {
          for (int i = 0; i < n; ++i) z[i] = {x[2 * i], x[2 * i + 1]};
          want = ReferenceDft(z, inv ? 1 : -1);
          EXPECT_LE(RelativeRms(plain.data(), want, 1.0), Tolerance(order)) << block << " complex " << order;
        } else if (!inv || order < 2) {
          for (int i = 0; i < n; ++i) z[i] = {x[i], 0.0};
          want = ReferenceDft(z, -1);
          want.resize(n / 2 + 1);
          const std::vector<float> asComplex = order == 0 ? std::vector<float>{plain[0], 0}
                                               : order == 1 ? std::vector<float>{plain[0], 0, plain[1], 0}
                                                            : PermAsComplex(plain, order);
          EXPECT_LE(RelativeRms(asComplex.data(), want, 1.0), Tolerance(order)) << block << " real " << order;
        } else {
          // Inverse of a forward spectrum returns N times the signal.
          const std::vector<float> spectrum = RunSlot(c, block - 1, kReal, order, x);
          const std::vector<float> back = RunSlot(c, block, kReal, order, spectrum);
          for (int i = 0; i < n; ++i) EXPECT_NEAR(back[i], n * x[i], 1e-5 * n) << block << " real inv " << order;
        }
        EXPECT_TRUE(SameBits(RunSlot(c, block, scaled, order, x, 1.0f), plain)) << block << " " << kind << " " << order;
        EXPECT_TRUE(SameBits(RunSlot(c, block, kind, order, x, 1.0f, 0, 0, true), plain)) << "in place " << order;
        EXPECT_TRUE(SameBits(RunSlot(c, block, scaled, order, x, 0.3f, 0, 0, true), RunSlot(c, block, scaled, order, x, 0.3f)))
            << "scaled in place " << block << " " << kind << " " << order;
        // Only 4-byte aligned pointers: the same transform as on aligned ones.
        EXPECT_TRUE(SameBits(RunSlot(c, block, kind, order, x, 1.0f, 1, 3), plain)) << "unaligned " << order;
        EXPECT_TRUE(SameBits(RunSlot(c, block, scaled, order, x, 0.3f, 2, 1), RunSlot(c, block, scaled, order, x, 0.3f)))
            << "unaligned scaled " << block << " " << kind << " " << order;
        const std::vector<float> half = RunSlot(c, block, scaled, order, x, 0.5f);
        for (int i = 0; i < floats; ++i) EXPECT_EQ(half[i], plain[i] * 0.5f) << block << " " << kind << " " << order;
      }
    }
  }
}

// Orders 0 and 1 fill the forward and the inverse block alike, and the copies of one level share their members'
// results; every level but l9 gives the generic level's bits for the real codelets, l9 below order 4.
TEST_P(FftCodelets, SharedResults) {
  const Codelets c = CodeletsOfLevel(level()), g = CodeletsOfLevel(0);
  for (int order = 0; order <= 1; ++order)
    for (Kind kind : {kReal, kRealScaled, kComplex, kComplexScaled}) {
      const std::vector<float> x = RandomFloats(kind >= kComplex ? 2 << order : 1 << order, 7 + order);
      EXPECT_TRUE(SameBits(RunSlot(c, 0, kind, order, x, 0.3f), RunSlot(c, 1, kind, order, x, 0.3f))) << kind << " " << order;
      EXPECT_TRUE(SameBits(RunSlot(c, 0, kind, order, x, 0.3f), RunSlot(g, 0, kind, order, x, 0.3f))) << kind << " " << order;
    }
  std::vector<float> nan(2, std::bit_cast<float>(0x7fc01234u));
  nan[1] = -0.0f;
  EXPECT_TRUE(SameBits(RunSlot(c, 0, kComplex, 0, nan), nan));
  EXPECT_TRUE(SameBits(RunSlot(c, 1, kReal, 0, {nan[0]}), std::vector<float>{nan[0]}));
  for (int block = 0; block < 2; ++block)
    for (int order = 2; order <= 5; ++order) {
      if (level() == 6 && order >= 4) continue;
      const std::vector<float> x = RandomFloats(1 << order, 31 + order);
      for (Kind kind : {kReal, kRealScaled})
        EXPECT_TRUE(SameBits(RunSlot(c, block, kind, order, x, 0.3f), RunSlot(g, block, kind, order, x, 0.3f)))
            << block << " " << kind << " " << order;
    }
  if (c.blocks == 4 || level() == 4) {
    // The SSE complex members of m7, u8, y8 and the second slot-2 copy give the same bits.
    const Codelets m7 = CodeletsOfLevel(1);
    for (int block = 0; block < c.blocks; ++block)
      for (int order = 2; order <= 5; ++order)
        for (Kind kind : {kComplex, kComplexScaled}) {
          const std::vector<float> x = RandomFloats(2 << order, 51 + order);
          EXPECT_TRUE(SameBits(RunSlot(c, block, kind, order, x, 0.3f), RunSlot(m7, block % 2, kind, order, x, 0.3f)))
              << block << " " << kind << " " << order;
        }
  }
  if (level() == 6) {
    // l9 and e9 agree for complex orders 0-3 and may differ in rounding above.
    const Codelets e9 = CodeletsOfLevel(5);
    for (int block = 0; block < 2; ++block)
      for (int order = 0; order <= 6; ++order)
        for (Kind kind : {kComplex, kComplexScaled}) {
          const std::vector<float> x = RandomFloats(2 << order, 71 + order);
          const std::vector<float> a = RunSlot(c, block, kind, order, x, 0.3f), b = RunSlot(e9, block, kind, order, x, 0.3f);
          if (order <= 3) EXPECT_TRUE(SameBits(a, b)) << block << " " << kind << " " << order;
          else EXPECT_FALSE(SameBits(a, b)) << "no fused operation seen " << block << " " << kind << " " << order;
        }
  }
}

// The complex codelets of the vector levels: impulses and constants exactly; inverse = conjugate of the forward
// transform of the conjugate (AVX); the full products of the SSE levels meet infinities as specified.
TEST_P(FftCodelets, ComplexExactShapes) {
  const Codelets c = CodeletsOfLevel(level());
  for (int order = 2; order < c.slots; ++order) {
    const int n = 1 << order;
    std::vector<float> x(2 * n, 0.0f);
    x[0] = 1;
    for (int block = 0; block < 2; ++block) {
      const std::vector<float> y = RunSlot(c, block, kComplex, order, x);
      for (int k = 0; k < n; ++k) EXPECT_TRUE(y[2 * k] == 1 && y[2 * k + 1] == 0) << order << " " << k;
      std::vector<float> ones(2 * n, 0.0f);
      for (int i = 0; i < n; ++i) ones[2 * i] = 1.5f;
      const std::vector<float> s = RunSlot(c, block, kComplex, order, ones);
      for (int k = 0; k < 2 * n; ++k) EXPECT_EQ(s[k], k == 0 ? 1.5f * n : 0.0f) << order << " " << k;
    }
    if (level() >= 5) {
      const std::vector<float> v = RandomFloats(2 * n, 91 + order);
      std::vector<float> conj = v;
      for (int i = 1; i < 2 * n; i += 2) conj[i] = -conj[i];
      for (Kind kind : {kComplex, kComplexScaled}) {
        std::vector<float> f = RunSlot(c, 0, kind, order, conj, 0.3f);
        for (int i = 1; i < 2 * n; i += 2) f[i] = -f[i];
        const std::vector<float> b = RunSlot(c, 1, kind, order, v, 0.3f);
        for (int i = 0; i < 2 * n; ++i) EXPECT_EQ(f[i], b[i]) << order << " " << i;
      }
    }
  }
  if (level() >= 1 && level() <= 4) {
    const float inf = INFINITY;
    std::vector<float> x(32, 0.0f);
    x[2] = inf;  // x[1] = (+inf, 0)
    const std::vector<float> y = RunSlot(c, 0, kComplex, 4, x);
    EXPECT_TRUE(y[0] == inf && std::isnan(y[1]));
    EXPECT_TRUE(std::isnan(y[8]) && y[9] == -inf);
    EXPECT_TRUE(y[16] == -inf && std::isnan(y[17]));
    EXPECT_TRUE(std::isnan(y[24]) && y[25] == inf);
    std::vector<float> x2(32, 0.0f);
    x2[4] = inf;  // x[2] = (+inf, 0): the quarter-turn product
    const std::vector<float> y2 = RunSlot(c, 0, kComplex, 4, x2);
    for (int k : {2, 6, 10, 14}) EXPECT_TRUE(std::isnan(y2[2 * k])) << k;
  }
}

// A NaN in the 16-point forward member of l9 reaches the bins whose sums take it, and only those: two NaNs A and B,
// every other point zero; the table gives each Perm output, N (a NaN: which of two is not fixed) or 0 (a zero of
// either sign).
TEST_P(FftCodelets, SixteenPointNaNsReachTheirBins) {
  if (level() != 6) GTEST_SKIP() << "the order of the fused member";
  const Codelets c = CodeletsOfLevel(level());
  const uint32_t a = 0x7fc0000au, b = 0xffc0000bu;
  struct Case {
    int at, bt;  // points holding A and B
    const char* out;
  };
  const Case cases[] = {
      {0, 8, "NNN0N0N0N0N0N0N0"},  // a0 = y8 + y0, u0 = y0 - y8
      {4, 12, "NN0NN00NN00NN00N"},  // v0 = y12 - y4, a4 = y12 + y4
      {0, 4, "NNNNN0NNN0NNN0NN"},  // b0 = a4 + a0, u'0 = a0 - a4
      {0, 2, "NNNNNNNNN0NNNNNN"},  // c0 = b2 + b0, u0 + Re z2
      {11, 13, "NNNNNNNN0NNNNNNN"},  // u3 = y3 - y11 into z3, v1 = y13 - y5 into z1
  };
  for (const Case& k : cases)
    for (bool inPlace : {false, true}) {
      std::vector<float> x(16, 0.0f);
      x[k.at] = std::bit_cast<float>(a);
      x[k.bt] = std::bit_cast<float>(b);
      const std::vector<float> y = RunSlot(c, 0, kReal, 4, x, 1.0f, 0, 0, inPlace);
      for (int i = 0; i < 16; ++i) {
        if (k.out[i] == '0') EXPECT_EQ(y[i], 0.0f) << k.at << " " << k.bt << " at " << i;
        else EXPECT_TRUE(std::isnan(y[i])) << k.at << " " << k.bt << " at " << i;
      }
    }
}

// The 16-point inverse member of l9 (Perm in) step by step: the operations of the inverse real transform one at a
// time, the products (br - ai) sqrt2, -(v sin), u sin, -(v' cos), u' cos and ai (-sqrt2) rounded, and
// br (-sqrt2) + ai (-sqrt2), u cos - v sin, v cos + u sin, u' sin - v' cos, v' sin + u' cos each fused. Which of two
// NaNs comes out is not fixed: where the steps give a NaN, only its being NaN is compared.
struct InverseSixteenSteps {
  static constexpr float kSqrt2 = 0x1.6a09e6p+0f, kC = 0x1.d906bcp-1f, kS = 0x1.87de2ap-2f;  // sqrt 2, cos, sin pi/8
  // Each operation is carried out, so that it raises its flags.
  static float Op(float x, float y, char op) {
    volatile float r = op == '*' ? x * y : op == '+' ? x + y : x - y;
    return r;
  }
  static float Fused(float a, float c, float b) {  // a c + b, rounded once
    volatile float r = std::fma(a, c, b);
    return r;
  }
  std::vector<float> Run(const std::vector<float>& R) {
    const float s0 = Op(R[0], R[1], '+'), d0 = Op(R[0], R[1], '-'), sq = Op(R[8], R[8], '+'), dq = Op(R[9], R[9], '+');
    float ar[4], br[4], ai[4], bi[4];
    for (int k = 1; k < 4; ++k) {
      ar[k] = Op(R[2 * k], R[16 - 2 * k], '+');
      br[k] = Op(R[2 * k], R[16 - 2 * k], '-');
      ai[k] = Op(R[2 * k + 1], R[17 - 2 * k], '+');
      bi[k] = Op(R[2 * k + 1], R[17 - 2 * k], '-');
    }
    float A[4], B[4];
    A[0] = Op(d0, dq, '-');
    B[0] = Op(d0, dq, '+');
    A[1] = Op(Op(br[2], ai[2], '-'), kSqrt2, '*');
    B[1] = Fused(br[2], -kSqrt2, Op(ai[2], -kSqrt2, '*'));
    const float u = Op(br[1], ai[3], '-'), v = Op(ai[1], br[3], '-');
    A[2] = Fused(u, kC, -Op(v, kS, '*'));
    A[3] = Fused(v, kC, Op(u, kS, '*'));
    const float u2 = Op(br[1], ai[3], '+'), v2 = Op(ai[1], br[3], '+');
    B[2] = Fused(u2, kS, -Op(v2, kC, '*'));
    B[3] = Fused(v2, kS, Op(u2, kC, '*'));
    std::vector<float> x(16);
    const float t0 = Op(s0, sq, '+'), t1 = Op(s0, sq, '-'), tq = Op(ar[2], ar[2], '+'), tr = Op(bi[2], bi[2], '+');
    const float pr = Op(ar[1], ar[3], '+'), qr = Op(ar[1], ar[3], '-'), pi = Op(bi[1], bi[3], '+');
    const float qi = Op(bi[1], bi[3], '-');
    const float e0 = Op(t0, tq, '+'), e1 = Op(t0, tq, '-'), e2 = Op(pr, pr, '+'), e3 = Op(qi, qi, '+');
    const float a0 = Op(t1, tr, '-'), b0 = Op(t1, tr, '+');
    const float a1 = Op(Op(qr, pi, '-'), kSqrt2, '*'), b1 = Op(Op(qr, pi, '+'), -kSqrt2, '*');
    x[0] = Op(e0, e2, '+');
    x[8] = Op(e0, e2, '-');
    x[4] = Op(e1, e3, '-');
    x[12] = Op(e1, e3, '+');
    x[2] = Op(a0, a1, '+');
    x[10] = Op(a0, a1, '-');
    x[6] = Op(b0, b1, '+');
    x[14] = Op(b0, b1, '-');
    for (int m = 0; m < 2; ++m) {  // x[4j + 1] from A, x[4j + 3] from B
      const float* z = m == 0 ? A : B;
      const float sum = Op(z[0], z[1], '+'), dif = Op(z[0], z[1], '-'), q = Op(z[2], z[2], '+'), r = Op(z[3], z[3], '+');
      x[1 + 2 * m] = Op(sum, q, '+');
      x[9 + 2 * m] = Op(sum, q, '-');
      x[5 + 2 * m] = Op(dif, r, '-');
      x[13 + 2 * m] = Op(dif, r, '+');
    }
    return x;
  }
};

// The member against its steps, in place and out of place, under round to nearest, round up, flush to zero and
// flush to zero with denormal inputs as zero: the same bits and the same exception flags raised. The data are
// ordinary values with zeros of both signs, denormals, the largest values and infinities, and one or two NaNs of
// either sign and of several payloads.
TEST_P(FftCodelets, SixteenPointInverseGivesTheBitsOfItsSteps) {
  if (level() != 6) GTEST_SKIP() << "the order of the fused member";
  const Codelets c = CodeletsOfLevel(level());
  std::mt19937_64 rng(2024);
  const float special[] = {0.0f, -0.0f, 0x1p-140f, -0x1p-130f, 0x1.fffffep127f, -0x1.8p127f, INFINITY, -INFINITY};
  const unsigned modes[] = {0x1f80, 0x1f80 | 0x4000, 0x1f80 | 0x8000, 0x1f80 | 0x8040};
  const unsigned saved = _mm_getcsr();
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<float> x(16);
    for (float& e : x)
      e = rng() % 8 ? std::ldexp(static_cast<float>(static_cast<int32_t>(rng())) * 0x1p-31f, static_cast<int>(rng() % 40) - 20)
                    : special[rng() % 8];
    for (int k = 0; k < trial % 3; ++k)
      x[rng() % 16] = std::bit_cast<float>(static_cast<uint32_t>(0x7f800001u | (rng() & 0x807fffffu)));
    for (unsigned mode : modes) {
      InverseSixteenSteps steps;
      _mm_setcsr(mode);
      const std::vector<float> want = steps.Run(x);
      const unsigned wantFlags = _mm_getcsr() & 0x3f;
      _mm_setcsr(mode);
      const std::vector<float> out = RunSlot(c, 1, kReal, 4, x);
      const unsigned outFlags = _mm_getcsr() & 0x3f;
      _mm_setcsr(mode);
      const std::vector<float> in = RunSlot(c, 1, kReal, 4, x, 1.0f, 0, 0, true);
      const unsigned inFlags = _mm_getcsr() & 0x3f;
      _mm_setcsr(saved);
      for (int i = 0; i < 16; ++i) {
        for (float got : {out[i], in[i]})
          if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got)) << trial << " " << mode << " at " << i;
          else EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want[i])) << trial << " " << mode << " at " << i;
      }
      EXPECT_EQ(outFlags, wantFlags) << trial << " " << mode;
      EXPECT_EQ(inFlags, wantFlags) << trial << " " << mode;
      if (HasFailure()) return;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FftCodelets);

}  // namespace
}  // namespace quillon::test
