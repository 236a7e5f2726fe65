// What an element-wise result may depend on besides its own element, as the guide's reproducibility list and the
// division, root and complex pages state it, held at every level for every float element-wise form of those pages
// and a sample of the additions and products: the sources' addresses never matter; the destination's address only
// for the forms and levels the pages name; the other elements only for the forms and levels they name, and then
// only near an element of the kinds they name (for the real root zero, negative, subnormal, infinite, NaN; for the
// real divisor one of magnitude 2^-126 or less, a zero one at m7 and y8; for the complex divisor a squared magnitude
// below 2^-126; ...); every such change within 2^-21 relative to the result (and a unit of 2^-149 for a subnormal
// one). Each form runs on data without such elements and on data with them, the sources and the destination at
// every 4-byte offset within 64 bytes, and each element once among the others and once among plain neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

constexpr int kMx = 0, kM7 = 1, kU8 = 2, kN8 = 3, kY8 = 4, kE9 = 5, kL9 = 6;
constexpr unsigned Lv(std::initializer_list<int> ls) {
  unsigned m = 0;
  for (int l : ls) m |= 1u << l;
  return m;
}
constexpr unsigned kNone = 0, kAbove = 0x7E;  // kAbove: m7 to l9

// Two sources and two destinations of up to 2n floats each, `so` and `dof` bytes past 64-byte boundaries.
struct Arrays {
  alignas(64) unsigned char s1[4096], s2[4096], d1[4096], d2[4096];
};
using Call = std::function<void(const float* a, const float* b, float* d, float* d2, int n)>;

struct Row {
  std::string name;
  int srcFloats;     // floats per element in the sources
  int dstFloats;     // floats per element written to each destination
  bool two;          // a second destination
  unsigned dst;      // levels at which the destination's address may change results
  unsigned nbr;      // levels at which other elements may change results
  std::function<bool(const float* a, const float* b)> special;  // an element (a, b: its source floats) of the named kinds
  Call call;
  // Elements whose results the destination's address may change beyond the last bits (a NaN or infinity for a
  // finite value, a zero's sign), where the page names that.
  std::function<bool(const float* a)> wild = [](const float*) { return false; };
};

float SumOfSquares(const float* z) { return z[0] * z[0] + z[1] * z[1]; }

template <class F>
Call R1(F f) {  // f(src, dst, n)
  return [f](const float* a, const float*, float* d, float*, int n) { f(a, d, n); };
}
template <class F>
Call R2(F f) {  // f(src1, src2, dst, n)
  return [f](const float* a, const float* b, float* d, float*, int n) { f(a, b, d, n); };
}
const Complex32f* Cx(const float* p) { return reinterpret_cast<const Complex32f*>(p); }
Complex32f* Cx(float* p) { return reinterpret_cast<Complex32f*>(p); }

std::vector<Row> Rows(int level) {
  // The kinds of element each page names, as the element's source floats show them.
  auto none = [](const float*, const float*) { return false; };
  // Real divisor: of magnitude 2^-126 or less (zero, subnormal, +-2^-126; m7 and y8: zero).
  auto divisor = [level](const float* a, const float*) {
    if (level == kM7 || level == kY8) return a[0] == 0.0f;
    return std::fabs(a[0]) <= FLT_MIN;
  };
  // Complex divisor: a squared magnitude (in float) below 2^-126.
  auto cdiv = [](const float* a, const float*) { return SumOfSquares(a) < FLT_MIN; };
  // Real root: zero, negative, subnormal, infinite or NaN.
  auto root = [](const float* a, const float*) { return !(a[0] >= FLT_MIN && a[0] <= FLT_MAX); };
  // Complex root: (re/2)^2 + (im/2)^2 below 2^-126 in float (zero and magnitudes below about 2^-62).
  auto croot = [](const float* a, const float*) {
    const float h[2] = {0.5f * a[0], 0.5f * a[1]};
    return SumOfSquares(h) < FLT_MIN;
  };
  // Magnitude: a sum of squares in float not above 2^-126, infinite or NaN.
  auto modulus = [](const float* a, const float*) {
    const float m = SumOfSquares(a);
    return !(m > FLT_MIN) || std::isinf(m);
  };
  // Phase: a real part that is infinite, NaN or 1e36 or more in magnitude (two arrays: the first holds it).
  auto phase = [](const float* a, const float*) { return !(std::fabs(a[0]) < 1e36f); };
  auto polar = [=](const float* a, const float* b) { return modulus(a, b) || phase(a, b); };
  return {
      {"Add_32f", 1, 1, false, kNone, kNone, none, R2(tulsAdd_32f)},
      {"Sub_32fc", 2, 2, false, kNone, kNone, none,
       R2([](const float* a, const float* b, float* d, int n) { tulsSub_32fc(Cx(a), Cx(b), Cx(d), n); })},
      {"Mul_32f", 1, 1, false, kNone, kNone, none, R2(tulsMul_32f)},
      {"Mul_32fc", 2, 2, false, kNone, kNone, none,
       R2([](const float* a, const float* b, float* d, int n) { tulsMul_32fc(Cx(a), Cx(b), Cx(d), n); })},
      {"MulC_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsMulC_32fc(Cx(a), Complex32f{0.75f, -1.25f}, Cx(d), n); })},
      {"Div_32f", 1, 1, false, Lv({kM7, kU8, kN8, kY8}), Lv({kM7, kU8, kN8, kY8}), divisor, R2(tulsDiv_32f)},
      {"Div_32fc", 2, 2, false, Lv({kU8, kN8}), Lv({kU8, kN8}), cdiv,
       R2([](const float* a, const float* b, float* d, int n) { tulsDiv_32fc(Cx(a), Cx(b), Cx(d), n); })},
      {"DivC_32f", 1, 1, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsDivC_32f(a, 3.0f, d, n); })},
      {"DivC_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsDivC_32fc(Cx(a), Complex32f{3.0f, 1.5f}, Cx(d), n); })},
      {"Abs_32f", 1, 1, false, kNone, kNone, none, R1(tulsAbs_32f)},
      {"Sqr_32f", 1, 1, false, kNone, kNone, none, R1(tulsSqr_32f)},
      {"Sqr_32fc", 2, 2, false, Lv({kU8, kN8}), kNone, none,
       R1([](const float* a, float* d, int n) { tulsSqr_32fc(Cx(a), Cx(d), n); }),
       [](const float* a) { return !(std::fabs(a[1]) < 0x1p127f); }},  // 2 im overflows in the blocks
      {"Sqrt_32f", 1, 1, false, kAbove, kAbove, root, R1(tulsSqrt_32f)},
      {"Sqrt_32fc", 2, 2, false, Lv({kM7, kU8, kN8}), Lv({kM7, kU8, kN8}), croot,
       R1([](const float* a, float* d, int n) { tulsSqrt_32fc(Cx(a), Cx(d), n); }),
       [](const float* a) { return std::isinf(a[0]) || std::isinf(a[1]) || a[1] == 0.0f; }},
      {"Normalize_32f", 1, 1, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsNormalize_32f(a, d, n, 0.25f, 3.0f); })},
      {"Normalize_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsNormalize_32fc(Cx(a), Cx(d), n, Complex32f{0.25f, 0.5f}, 3.0f); })},
      {"Conj_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsConj_32fc(Cx(a), Cx(d), n); })},
      {"PowerSpectr_32f", 1, 1, false, kNone, kNone, none, R2(tulsPowerSpectr_32f)},
      {"PowerSpectr_32fc", 2, 1, false, Lv({kL9}), kNone, none,
       R1([](const float* a, float* d, int n) { tulsPowerSpectr_32fc(Cx(a), d, n); })},
      {"Magnitude_32f", 1, 1, false, kNone, kNone, none, R2(tulsMagnitude_32f)},
      {"Magnitude_32fc", 2, 1, false, kAbove, kAbove, modulus,
       R1([](const float* a, float* d, int n) { tulsMagnitude_32fc(Cx(a), d, n); })},
      {"Phase_32f", 1, 1, false, kNone, kAbove, phase, R2(tulsPhase_32f)},
      {"Phase_32fc", 2, 1, false, kNone, kAbove, phase,
       R1([](const float* a, float* d, int n) { tulsPhase_32fc(Cx(a), d, n); })},
      {"CartToPolar_32f", 1, 1, true, kNone, kAbove, phase,
       [](const float* a, const float* b, float* d, float* d2, int n) { tulsCartToPolar_32f(a, b, d, d2, n); }},
      {"CartToPolar_32fc", 2, 1, true, kAbove, kAbove, polar,
       [](const float* a, const float*, float* d, float* d2, int n) { tulsCartToPolar_32fc(Cx(a), d, d2, n); }},
      {"PolarToCart_32f", 1, 1, true, kNone, kNone, none,
       [](const float* a, const float* b, float* d, float* d2, int n) { tulsPolarToCart_32f(a, b, d, d2, n); }},
      {"PolarToCart_32fc", 1, 2, false, kNone, kNone, none,
       R2([](const float* a, const float* b, float* d, int n) { tulsPolarToCart_32fc(a, b, Cx(d), n); })},
      {"Threshold_LT_32f", 1, 1, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_LT_32f(a, d, n, 0.3f); })},
      {"Threshold_LTAbs_32f", 1, 1, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_LTAbs_32f(a, d, n, 0.3f); })},
      {"Threshold_LT_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_LT_32fc(Cx(a), Cx(d), n, 0.8f); })},
      {"Threshold_GT_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_GT_32fc(Cx(a), Cx(d), n, 0.8f); })},
      {"Threshold_LTVal_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_LTVal_32fc(Cx(a), Cx(d), n, 0.8f, Complex32f{9, 9}); })},
      {"Threshold_LTInv_32fc", 2, 2, false, kNone, kNone, none,
       R1([](const float* a, float* d, int n) { tulsThreshold_LTInv_32fc(Cx(a), Cx(d), n, 0.01f); })},
  };
}

// Plain data: magnitudes in [1/4, 4] (positive first sources for the real root); with specials: some elements of
// the named kinds (and others) among them.
void Fill(const Row& r, bool specials, std::mt19937& rng, std::vector<float>& a, std::vector<float>& b) {
  std::uniform_real_distribution<float> u(0.25f, 4.0f);
  const float odd[] = {0.0f,   -0.0f,  NAN,   INFINITY, -INFINITY, 1e-40f,    -3e-42f,   3e38f,
                       0x1p127f, 1e-30f, 1e25f, -2.5f,    FLT_MIN,   -FLT_MIN, 0x1p126f};
  constexpr unsigned kOdd = sizeof odd / sizeof odd[0];
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = u(rng) * (rng() % 2 || r.name == "Sqrt_32f" ? 1.0f : -1.0f);
    b[i] = u(rng) * (rng() % 2 ? 1.0f : -1.0f);
    if (specials && rng() % 10 == 0) a[i] = odd[rng() % kOdd];
    if (specials && rng() % 10 == 0) b[i] = odd[rng() % kOdd];
  }
}

// Runs a row on n elements of a and b with the sources `so` and the destination `dof` bytes on; the results (both
// destinations) as bit patterns.
std::vector<uint32_t> RunRow(const Row& r, const std::vector<float>& a, const std::vector<float>& b, int n, int so,
                          int dof) {
  static Arrays m;
  std::memset(m.d1, 0, sizeof m.d1);
  std::memset(m.d2, 0, sizeof m.d2);
  const size_t in = sizeof(float) * static_cast<size_t>(n * r.srcFloats);
  std::memcpy(m.s1 + so, a.data(), in);
  std::memcpy(m.s2 + so, b.data(), in);
  r.call(reinterpret_cast<const float*>(m.s1 + so), reinterpret_cast<const float*>(m.s2 + so),
         reinterpret_cast<float*>(m.d1 + dof), reinterpret_cast<float*>(m.d2 + dof), n);
  const int w = n * r.dstFloats;
  std::vector<uint32_t> out(2 * static_cast<size_t>(w));
  std::memcpy(out.data(), m.d1 + dof, 4 * static_cast<size_t>(w));
  if (r.two) std::memcpy(out.data() + w, m.d2 + dof, 4 * static_cast<size_t>(w));
  return out;
}

bool NaN(uint32_t x) { return (x & 0x7FFFFFFFu) > 0x7F800000u; }

// Two results of one element: the same bits (or both NaN), or, where `allowed`, finite values within 2^-21
// relative of each other (subnormal ones within a unit of 2^-149 more).
::testing::AssertionResult Agree(uint32_t x, uint32_t y, bool allowed) {
  if (x == y || (NaN(x) && NaN(y))) return ::testing::AssertionSuccess();
  const float a = FromBits(x), b = FromBits(y);
  if (!allowed) return ::testing::AssertionFailure() << a << " against " << b << " where nothing may change";
  if (std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 0x1p-21 * std::fabs(b) + 0x1p-149)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " against " << b << ", beyond 2^-21 relative";
}

using ElementwiseAddresses = LevelTest;

TEST_P(ElementwiseAddresses, OnlyTheNamedDependences) {
  const unsigned bit = 1u << level();
  std::mt19937 rng(808);
  const int n = 67;
  for (const Row& r : Rows(level())) {
    const int step = 4;  // every 4-byte offset (complex arrays also halfway between their element steps)
    for (bool specials : {false, true})
      for (int rep = 0; rep < (LightSweep() ? 1 : 8); ++rep) {
        std::vector<float> a(n * r.srcFloats), b(n * r.srcFloats);
        Fill(r, specials, rng, a, b);
        const std::vector<uint32_t> base = RunRow(r, a, b, n, 0, 0);
        const std::string what = r.name + (specials ? " with specials" : "") + " rep " + std::to_string(rep);
        for (int off = step; off < 64; off += step) {
          const std::vector<uint32_t> bySrc = RunRow(r, a, b, n, off, 0), byDst = RunRow(r, a, b, n, 0, off);
          for (size_t i = 0; i < base.size(); ++i) {
            ASSERT_TRUE(Agree(bySrc[i], base[i], false)) << what << ", sources " << off << " bytes on, result " << i;
            const size_t e = (i % (static_cast<size_t>(n) * r.dstFloats)) / r.dstFloats;  // its element
            if ((r.dst & bit) != 0 && r.wild(&a[e * r.srcFloats])) continue;
            ASSERT_TRUE(Agree(byDst[i], base[i], (r.dst & bit) != 0))
                << what << ", destination " << off << " bytes on, result " << i;
          }
        }
        // Each element among plain neighbours (magnitudes 1.25 and 0.75).
        std::vector<float> pa(a.size()), pb(b.size());
        for (size_t k = 0; k < pa.size(); ++k) pa[k] = k % 2 ? 0.75f : 1.25f, pb[k] = k % 2 ? 1.25f : 0.75f;
        for (int i = 0; i < n; ++i) {
          std::vector<float> xa = pa, xb = pb;
          for (int k = 0; k < r.srcFloats; ++k) xa[i * r.srcFloats + k] = a[i * r.srcFloats + k];
          for (int k = 0; k < r.srcFloats; ++k) xb[i * r.srcFloats + k] = b[i * r.srcFloats + k];
          const std::vector<uint32_t> alone = RunRow(r, xa, xb, n, 0, 0);
          bool near = false;  // an element of the named kinds within 32 of element i
          for (int j = std::max(0, i - 32); j <= std::min(n - 1, i + 32); ++j)
            near = near || (j != i && r.special(&a[j * r.srcFloats], &b[j * r.srcFloats]));
          const int w = n * r.dstFloats;
          for (int h = 0; h < (r.two ? 2 : 1); ++h)
            for (int k = 0; k < r.dstFloats; ++k) {
              const size_t at = static_cast<size_t>(h * w + i * r.dstFloats + k);
              ASSERT_TRUE(Agree(base[at], alone[at], (r.nbr & bit) != 0 && near))
                  << what << ", element " << i << " among its neighbours and alone";
            }
        }
      }
  }
}

QUILLON_AT_EVERY_LEVEL(ElementwiseAddresses);

}  // namespace
}  // namespace quillon::test
