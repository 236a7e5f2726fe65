// DCT records and transforms at every level: the orthonormal DCT-II and DCT-III against a double-precision direct
// sum for every length 1..1024 (thinned in the light sweep), the worked values of the codelets and of the direct
// road, the road each length takes at each level, record and buffer sizes formed in 64 bits (a length whose blocks
// do not fit a 32-bit size is refused), Init at odd offsets with guard bytes past the reported sizes, in-place
// forms, statuses and their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fft/common/fft_plan.h"
#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "support/sweep.h"
#include "transforms/dct/dct_record.h"

namespace quillon::mx {
#include "level_entries.h"
}
#define QUILLON_LEVEL_DECLS "fft/fft_entries.inc"
#include "support/in_every_level.h"
#define QUILLON_LEVEL_DECLS "transforms/dct/dct_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using dct::Record;
using SizeFn = StatusCode (*)(int, int, int*, int*, int*);
using FftSizeFn = StatusCode (*)(int, int, int, int*, int*, int*);

constexpr uint8_t kGuard = 0xA5;
constexpr float kMarkF = -777.0f;

// The level's size step, and the FFT size queries it builds on (u8 runs the second slot-2 copy).
struct LevelSizes {
  SizeFn dct;
  FftSizeFn real, complex;
};
LevelSizes SizesAt(int level) {
  switch (level) {
    case 0: return {mx::ownsDCTGetSize_32f, mx::ownsFFTGetSize_R_32f, mx::ownsFFTGetSize_C_32fc};
    case 1: return {m7::ownsDCTGetSize_32f, m7::ownsFFTGetSize_R_32f, m7::ownsFFTGetSize_C_32fc};
    case 2: return {u8::ownsDCTGetSize_32f, u8::ownsFFTGetSize_R_32f_U8B, u8::ownsFFTGetSize_C_32fc_U8B};
    case 3: return {n8::ownsDCTGetSize_32f, n8::ownsFFTGetSize_R_32f, n8::ownsFFTGetSize_C_32fc};
    case 4: return {y8::ownsDCTGetSize_32f, y8::ownsFFTGetSize_R_32f, y8::ownsFFTGetSize_C_32fc};
    case 5: return {e9::ownsDCTGetSize_32f, e9::ownsFFTGetSize_R_32f, e9::ownsFFTGetSize_C_32fc};
    default: return {l9::ownsDCTGetSize_32f, l9::ownsFFTGetSize_R_32f, l9::ownsFFTGetSize_C_32fc};
  }
}
int ChirpFrom(int level) { return level == 0 ? 86 : level == 1 ? 46 : 36; }

// Orthonormal DCT-II (inverse = false) or DCT-III of x in double precision, by direct sums.
std::vector<double> RefDct(const std::vector<float>& x, bool inverse) {
  const int n = static_cast<int>(x.size());
  const int n4 = 4 * n;
  std::vector<double> c(n4);
  for (int i = 0; i < n4; ++i) c[i] = std::cos(M_PI * i / (2.0 * n));
  const double c0 = 1.0 / std::sqrt(static_cast<double>(n)), ck = std::sqrt(2.0 / n);
  std::vector<double> y(n, 0.0);
  if (!inverse) {
    for (int k = 0; k < n; ++k) {
      double s = 0.0;
      for (int t = 0, idx = k; t < n; ++t, idx += 2 * k) {
        if (idx >= n4) idx -= n4;
        s += x[t] * c[idx];
      }
      y[k] = (k == 0 ? c0 : ck) * s;
    }
  } else {
    for (int t = 0; t < n; ++t) {
      double s = c0 * x[0];
      const int step = 2 * t + 1;
      for (int k = 1, idx = step; k < n; ++k, idx += step) {
        if (idx >= n4) idx -= n4;
        s += ck * x[k] * c[idx];
      }
      y[t] = s;
    }
  }
  return y;
}

// The random input of length n and its two references, computed once for all levels.
struct RefCase {
  std::vector<float> x;
  std::vector<double> fwd, inv;
};
std::vector<float> Random(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& e : v) e = d(rng);
  return v;
}

const RefCase& CaseOf(int n) {
  static std::map<int, RefCase> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    RefCase c;
    c.x = Random(n, 1000 + n);
    c.fwd = RefDct(c.x, false);
    c.inv = RefDct(c.x, true);
    it = cache.emplace(n, std::move(c)).first;
  }
  return it->second;
}

double RelErr(const std::vector<float>& got, const std::vector<double>& want) {
  double e = 0, w = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    e += (got[i] - want[i]) * (got[i] - want[i]);
    w += want[i] * want[i];
  }
  return std::sqrt(e / std::max(w, 1e-300));
}

// One record in caller memory at a chosen odd offset, with guard bytes past the reported sizes.
struct Built {
  std::vector<uint8_t> spec, init;
  int offset = 0, specBytes = 0, initBytes = 0, workBytes = 0;
  DCTSpec_32f* p = nullptr;
  StatusCode st = tulStsNoErr;
  const Record* rec() const { return reinterpret_cast<const Record*>(p); }
  bool GuardsIntact() const {
    for (size_t i = offset + specBytes; i < spec.size(); ++i)
      if (spec[i] != kGuard) return false;
    for (size_t i = offset + initBytes; i < init.size(); ++i)
      if (init[i] != kGuard) return false;
    return true;
  }
};

Built Build(int level, int n, bool inverse, int offset = 3) {
  Built b;
  b.offset = offset;
  EXPECT_EQ(SizesAt(level).dct(n, 0, &b.specBytes, &b.initBytes, &b.workBytes), tulStsNoErr) << n;
  b.spec.assign(offset + b.specBytes + 64, kGuard);
  b.init.assign(offset + b.initBytes + 64, kGuard);
  uint8_t* init = b.initBytes > 0 ? b.init.data() + offset : nullptr;
  b.st = inverse ? tulsDCTInvInit_32f(&b.p, n, ComputeHintDefault, b.spec.data() + offset, init)
                 : tulsDCTFwdInit_32f(&b.p, n, ComputeHintDefault, b.spec.data() + offset, init);
  return b;
}

StatusCode Apply(bool inverse, const float* x, float* y, const DCTSpec_32f* s, uint8_t* buf) {
  return inverse ? tulsDCTInv_32f(x, y, s, buf) : tulsDCTFwd_32f(x, y, s, buf);
}
StatusCode ApplyI(bool inverse, float* xy, const DCTSpec_32f* s, uint8_t* buf) {
  return inverse ? tulsDCTInv_32f_I(xy, s, buf) : tulsDCTFwd_32f_I(xy, s, buf);
}

// Accepted relative RMS error against the double reference.
double Tolerance(int n) { return 1.5e-7 * (4.0 + std::log2(static_cast<double>(n)) + std::sqrt(n) / 4.0); }

class Dct : public LevelTest {};

// Both directions against the double reference for lengths 1..1024, through records in caller memory at odd
// offsets, with the caller's work buffer at an odd offset and guard bytes past every reported size; the in-place
// form gives the same bits, and a null buffer gives the same bits too.
TEST_P(Dct, AgreesWithDoubleReferenceAtEveryLength) {
  const int from = ChirpFrom(level());
  const std::vector<int> lens =
      SweepValues(1, 1024, 20, 23, {from - 1, from, from + 1, 45, 46, 47, 85, 86, 87, 128, 255, 256, 257, 511, 512,
                                    1000, 1022, 1023});
  for (int n : lens) {
    const RefCase& rc = CaseOf(n);
    const std::vector<float>& x = rc.x;
    for (bool inverse : {false, true}) {
      const Built b = Build(level(), n, inverse, 1 + (n % 7) * 2);
      ASSERT_EQ(b.st, tulStsNoErr) << n;
      std::vector<uint8_t> work(5 + b.workBytes + 64, kGuard);
      std::vector<float> y(n + 1, kMarkF);
      ASSERT_EQ(Apply(inverse, x.data(), y.data(), b.p, work.data() + 5), tulStsNoErr) << n;
      EXPECT_EQ(y[n], kMarkF);
      y.resize(n);
      const double err = RelErr(y, inverse ? rc.inv : rc.fwd);
      EXPECT_LT(err, Tolerance(n)) << "n " << n << (inverse ? " inverse" : " forward");
      EXPECT_TRUE(b.GuardsIntact()) << n;
      for (size_t i = 5 + b.workBytes; i < work.size(); ++i) ASSERT_EQ(work[i], kGuard) << n;
      std::vector<float> z = x;
      ASSERT_EQ(ApplyI(inverse, z.data(), b.p, nullptr), tulStsNoErr);
      for (int i = 0; i < n; ++i) ASSERT_EQ(Bits(z[i]), Bits(y[i])) << n << " " << i;
    }
  }
}

// Forward then inverse returns the input on every road.
TEST_P(Dct, RoundTrip) {
  for (int n : {1, 2, 4, 8, 3, 35, 36, 37, 85, 86, 100, 101, 16, 64, 4096, 3000, 3001}) {
    DCTSpec_32f *f = nullptr, *v = nullptr;
    ASSERT_EQ(tulsDCTFwdInitAlloc_32f(&f, n, ComputeHintDefault), tulStsNoErr) << n;
    ASSERT_EQ(tulsDCTInvInitAlloc_32f(&v, n, ComputeHintFast), tulStsNoErr) << n;
    const std::vector<float> x = Random(n, 7 * n);
    std::vector<float> y(n), z(n);
    ASSERT_EQ(tulsDCTFwd_32f(x.data(), y.data(), f, nullptr), tulStsNoErr);
    ASSERT_EQ(tulsDCTInv_32f(y.data(), z.data(), v, nullptr), tulStsNoErr);
    std::vector<double> xd(x.begin(), x.end());
    EXPECT_LT(RelErr(z, xd), 2 * Tolerance(n)) << n;
    EXPECT_EQ(tulsDCTFwdFree_32f(f), tulStsNoErr);
    EXPECT_EQ(tulsDCTInvFree_32f(v), tulStsNoErr);
  }
}

// The road, the flags and the sizes each length takes at this level.
TEST_P(Dct, RoadsAndSizes) {
  const int from = ChirpFrom(level());
  struct Case {
    int n;
    int road;  // 0 codelet, 1 power of two, 2 direct, 3 chirp
  };
  const Case cases[] = {{1, 0},        {2, 0},    {4, 0},        {8, 0},        {16, 1},   {1024, 1}, {3, 2},
                        {from - 1, 2}, {from, 3}, {from + 1, 3}, {from + 2, 3}, {1000, 3}, {1001, 3}};
  for (const Case& c : cases) {
    for (bool inverse : {false, true}) {
      const Built b = Build(level(), c.n, inverse);
      ASSERT_EQ(b.st, tulStsNoErr) << c.n;
      const Record* r = b.rec();
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r), (reinterpret_cast<uintptr_t>(b.spec.data() + b.offset) + 63) & ~uintptr_t{63});
      EXPECT_EQ(r->id, inverse ? 22 : 21);
      EXPECT_EQ(r->len, c.n);
      EXPECT_EQ(r->isOwned, 0);
      EXPECT_EQ(r->isCodelet, c.road == 0 ? 1 : 0) << c.n;
      EXPECT_EQ(r->isPow2, c.road == 1 ? 1 : 0) << c.n;
      EXPECT_EQ(r->isChirp, c.road == 3 ? 1 : 0) << c.n;
      EXPECT_EQ(r->cosTable != nullptr, c.road == 2) << c.n;
      if (c.road == 0) {
        EXPECT_EQ(b.specBytes, 160);
        EXPECT_EQ(b.initBytes, 0);
        EXPECT_EQ(b.workBytes, 0);
        EXPECT_EQ(r->invSqrtLen, 0.0f);
        EXPECT_EQ(r->fftSpec, nullptr);
      } else {
        EXPECT_NEAR(r->invSqrtLen, 1.0 / std::sqrt(c.n), 2e-7 / std::sqrt(c.n));
        EXPECT_EQ(r->sqrtTwoOverLen, static_cast<float>(std::sqrt(2.0) / std::sqrt(static_cast<double>(c.n))));
      }
      if (c.road == 2) {
        EXPECT_EQ(b.specBytes, 16 * c.n + 192);
        EXPECT_EQ(b.initBytes, 0);
        EXPECT_EQ(r->workSize, 4 * c.n);
        for (int i = 0; i < 4 * c.n; ++i) {
          ASSERT_EQ(r->cosTable[i], static_cast<float>(std::cos(i * (6.283185307179586 / (4 * c.n))))) << i;
        }
      }
      if (c.road == 3) {
        const int m = c.n % 2 ? c.n : c.n / 2;
        int b2 = 1;
        while (b2 < 2 * m - 1) b2 *= 2;
        EXPECT_EQ(r->chirpFftLen, b2) << c.n;
        for (int j = 0; j < m; ++j) {
          const double a = M_PI * ((static_cast<int64_t>(j) * j) % (2 * m)) / m;
          ASSERT_NEAR(r->chirpTable[j].re, std::cos(a), 1e-7) << j;
          ASSERT_NEAR(r->chirpTable[j].im, -std::sin(a), 1e-7) << j;
        }
      }
      if (c.road != 0) {
        EXPECT_EQ(r->workSize + 64, b.workBytes) << c.n;
      }
      if (c.road == 1 || c.road == 3) {
        EXPECT_EQ(r->twiddleTable[0].re, static_cast<float>(1.0 / std::sqrt(c.n)));
      }
    }
  }
  int s, i, w;
  ASSERT_EQ(SizesAt(level()).dct(16, 0, &s, &i, &w), tulStsNoErr);
  EXPECT_EQ(s, 464);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(w, 128);
  ASSERT_EQ(SizesAt(level()).dct(3, 0, &s, &i, &w), tulStsNoErr);
  EXPECT_EQ(s, 240);
  EXPECT_EQ(w, 76);
  // The hint is stored, never checked.
  const Built b = Build(level(), 5, false);
  DCTSpec_32f* p = nullptr;
  std::vector<uint8_t> block(b.specBytes);
  ASSERT_EQ(tulsDCTFwdInit_32f(&p, 5, static_cast<ComputeHint>(-12345), block.data(), nullptr), tulStsNoErr);
  EXPECT_EQ(reinterpret_cast<const Record*>(p)->hint, -12345);
}

// The sizes of length n at a level, formed in 64 bits from the FFT's own sizes; maxChirp is the longest chirp
// length the caller accepts (the size step or Init). A size error where a block does not fit a 32-bit size.
struct Expect {
  StatusCode st = tulStsNoErr;
  int64_t spec = 0, init = 0, work = 0;
};
Expect Expected(int level, int n, int64_t maxChirp) {
  const LevelSizes L = SizesAt(level);
  Expect e;
  int fs = 0, fi = 0, fw = 0;
  if ((n & (n - 1)) == 0) {
    if (n > 268435455) return {tulStsSizeErr};
    EXPECT_EQ(L.real(std::countr_zero(static_cast<unsigned>(n)), 8, 0, &fs, &fi, &fw), tulStsNoErr);
    e = {tulStsNoErr, fs + 4 * int64_t{n} + 192, fi > 0 ? fi + 64 : 0, fw + 4 * int64_t{n} + 64};
  } else {
    if (n > maxChirp) return {tulStsSizeErr};
    const int64_t m = n % 2 ? n : n / 2;
    int order = 0;
    while ((int64_t{1} << order) < 2 * m - 1) ++order;
    const int64_t b = int64_t{1} << order;
    EXPECT_EQ(L.complex(order, 8, 0, &fs, &fi, &fw), tulStsNoErr);
    const int64_t i = std::max(fi, fw);
    e = {tulStsNoErr, fs + 8 * (b + 3 * m) + 192, i > 0 ? i + 64 : 0, fw + 8 * b + 64};
  }
  if (e.spec > INT32_MAX || e.init > INT32_MAX || e.work > INT32_MAX) e.st = tulStsSizeErr;
  return e;
}

// The size step in 64 bits: the sizes of the formula wherever they fit 32 bits, a size error where they do not
// (and beyond the longest lengths), never a wrapped count. Init refuses the same way, writing only the header.
TEST_P(Dct, SizesFormedIn64Bits) {
  const int lens[] = {17 * 1024 * 1024 + 1, 1 << 22,       1 << 24,  (1 << 24) + 1, (1 << 25) - 1, 1 << 25,
                      (1 << 25) + 1,       (1 << 25) + 2, 1 << 26,  1 << 27,       (1 << 26) + 1, 67108863,
                      1 << 28,             (1 << 28) + 1, INT32_MAX, 1 << 30,      999999,        1000000};
  for (int n : lens) {
    const Expect e = Expected(level(), n, 33554431);
    int s = -5, i = -5, w = -5;
    ASSERT_EQ(SizesAt(level()).dct(n, 0, &s, &i, &w), e.st) << n;
    if (e.st == tulStsNoErr) {
      EXPECT_EQ(s, e.spec) << n;
      EXPECT_EQ(i, e.init) << n;
      EXPECT_EQ(w, e.work) << n;
    } else {
      EXPECT_EQ(s, -5);
    }
  }
  // 67108863 is within Init's longest chirp length, but its blocks pass 2^31 bytes.
  EXPECT_EQ(Expected(level(), 67108863, 67108863).st, tulStsSizeErr);
  for (int n : lens) {
    if (Expected(level(), n, 67108863).st == tulStsNoErr) continue;
    for (bool inverse : {false, true}) {
      std::vector<uint8_t> block(64 + dct::kHeaderBytes + 4096, kGuard);
      DCTSpec_32f* p = reinterpret_cast<DCTSpec_32f*>(&block);
      const StatusCode st = inverse ? tulsDCTInvInit_32f(&p, n, ComputeHintDefault, block.data(), nullptr)
                                    : tulsDCTFwdInit_32f(&p, n, ComputeHintDefault, block.data(), nullptr);
      EXPECT_EQ(st, tulStsSizeErr) << n;
      EXPECT_EQ(p, reinterpret_cast<DCTSpec_32f*>(&block));
      const size_t end = (64 - (reinterpret_cast<uintptr_t>(block.data()) & 63)) % 64 + dct::kHeaderBytes;
      for (size_t k = end; k < block.size(); ++k) ASSERT_EQ(block[k], kGuard) << n;
      DCTSpec_32f* q = nullptr;
      EXPECT_EQ(inverse ? tulsDCTInvInitAlloc_32f(&q, n, ComputeHintDefault)
                        : tulsDCTFwdInitAlloc_32f(&q, n, ComputeHintDefault),
                tulStsSizeErr);
      EXPECT_EQ(q, nullptr);
    }
  }
}

// The codelets and the direct road: worked values.
TEST_P(Dct, WorkedValues) {
  const bool l9 = level() == 6;
  for (bool inverse : {false, true}) {
    // N = 1 copies the bits, NaN payload and signed zero included.
    const Built b1 = Build(level(), 1, inverse);
    for (uint32_t bits : {0x7F800001u, 0xFFC12345u, 0x80000000u, 0x3F800000u}) {
      const float x = std::bit_cast<float>(bits);
      float y = 0;
      ASSERT_EQ(Apply(inverse, &x, &y, b1.p, nullptr), tulStsNoErr);
      EXPECT_EQ(Bits(y), bits);
    }
    // N = 2: x0 K + x1 K and x0 K - x1 K.
    const Built b2 = Build(level(), 2, inverse);
    const float K = std::bit_cast<float>(0x3F3504F3u);
    const float x2[2] = {1.0f, 0.0f};
    float y2[2];
    ASSERT_EQ(Apply(inverse, x2, y2, b2.p, nullptr), tulStsNoErr);
    EXPECT_EQ(Bits(y2[0]), 0x3F3504F3u);
    EXPECT_EQ(Bits(y2[1]), 0x3F3504F3u);
    const float x2b[2] = {0.3f, -1.7f};
    ASSERT_EQ(Apply(inverse, x2b, y2, b2.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y2[0], 0.3f * K + -1.7f * K);
    EXPECT_EQ(y2[1], 0.3f * K - -1.7f * K);
  }
  // Forward N = 4, rounded step by step (fused at l9).
  {
    const Built b = Build(level(), 4, false);
    const float x[4] = {0.9f, -0.35f, 1.25f, 0.1f};
    float y[4];
    ASSERT_EQ(Apply(false, x, y, b.p, nullptr), tulStsNoErr);
    const float K1 = std::bit_cast<float>(0x3F273D75u), K3 = std::bit_cast<float>(0x3E8A8BD4u);
    const float s = x[0] + x[3], d = x[0] - x[3], t = x[1] + x[2], e = x[1] - x[2];
    EXPECT_EQ(y[0], (s + t) * 0.5f);
    EXPECT_EQ(y[2], (s - t) * 0.5f);
    EXPECT_EQ(y[1], l9 ? std::fma(K1, d, K3 * e) : K1 * d + K3 * e);
    EXPECT_EQ(y[3], l9 ? std::fma(K3, d, -(K1 * e)) : K3 * d - K1 * e);
  }
  // Direct road, N = 3, before scaling: X0 = x1 + (x0 + x2), X1 = (x0 - x2) C1, X2 = (0 - x1) + (x0 + x2) C2.
  {
    const Built b = Build(level(), 3, false);
    const Record* r = b.rec();
    const float x[3] = {0.7f, -1.3f, 2.2f};
    float y[3];
    ASSERT_EQ(Apply(false, x, y, b.p, nullptr), tulStsNoErr);
    const float* C = r->cosTable;
    EXPECT_EQ(y[0], (x[1] + (x[0] + x[2])) * r->invSqrtLen);
    EXPECT_EQ(y[1], (0.0f + (x[0] - x[2]) * C[1]) * r->sqrtTwoOverLen);
    EXPECT_EQ(y[2], ((0.0f - x[1]) + (x[0] + x[2]) * C[2]) * r->sqrtTwoOverLen);
  }
  // Inverse direct road: a unit impulse gives invSqrtLen everywhere; N = 3 worked values.
  for (int n : {3, 5, 6, 7, 9, 15, 31, 33, 35}) {
    if (n >= ChirpFrom(level())) continue;
    const Built b = Build(level(), n, true);
    std::vector<float> x(n, 0.0f), y(n);
    x[0] = 1.0f;
    ASSERT_EQ(Apply(true, x.data(), y.data(), b.p, nullptr), tulStsNoErr);
    for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], b.rec()->invSqrtLen) << n << " " << i;
  }
  {
    const Built b = Build(level(), 3, true);
    const Record* r = b.rec();
    const float x[3] = {0.7f, -1.3f, 2.2f};
    float y[3];
    ASSERT_EQ(Apply(true, x, y, b.p, nullptr), tulStsNoErr);
    const float p0 = x[0] * r->invSqrtLen, p1 = x[1] * r->sqrtTwoOverLen, p2 = x[2] * r->sqrtTwoOverLen;
    const float d = p0 + p2 * r->cosTable[2], e = 0.0f + p1 * r->cosTable[1];
    EXPECT_EQ(y[0], d + e);
    EXPECT_EQ(y[2], d - e);
    EXPECT_EQ(y[1], p0 - p2);
  }
}

// Statuses and the order of the checks; failed calls write nothing.
TEST_P(Dct, StatusesAndCheckOrder) {
  uint8_t block[4096];
  DCTSpec_32f* p = reinterpret_cast<DCTSpec_32f*>(block);
  for (bool inverse : {false, true}) {
    auto init = [&](DCTSpec_32f** pp, int n, uint8_t* s) {
      return inverse ? tulsDCTInvInit_32f(pp, n, ComputeHintDefault, s, nullptr)
                     : tulsDCTFwdInit_32f(pp, n, ComputeHintDefault, s, nullptr);
    };
    auto alloc = [&](DCTSpec_32f** pp, int n) {
      return inverse ? tulsDCTInvInitAlloc_32f(pp, n, ComputeHintDefault)
                     : tulsDCTFwdInitAlloc_32f(pp, n, ComputeHintDefault);
    };
    auto release = [&](DCTSpec_32f* s) { return inverse ? tulsDCTInvFree_32f(s) : tulsDCTFwdFree_32f(s); };
    auto releaseOther = [&](DCTSpec_32f* s) { return inverse ? tulsDCTFwdFree_32f(s) : tulsDCTInvFree_32f(s); };
    for (int n : {0, -1, INT32_MIN}) {
      EXPECT_EQ(init(nullptr, n, nullptr), tulStsSizeErr);
      EXPECT_EQ(alloc(nullptr, n), tulStsNullPtrErr);
      EXPECT_EQ(alloc(&p, n), tulStsSizeErr);
    }
    EXPECT_EQ(init(nullptr, 3, block), tulStsNullPtrErr);
    EXPECT_EQ(init(&p, 3, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(alloc(nullptr, 3), tulStsNullPtrErr);
    EXPECT_EQ(p, reinterpret_cast<DCTSpec_32f*>(block));
    EXPECT_EQ(release(nullptr), tulStsNullPtrErr);

    // A record of the other direction: refused by the transform and by Free; it stays valid.
    DCTSpec_32f* other = nullptr;
    ASSERT_EQ(inverse ? tulsDCTFwdInitAlloc_32f(&other, 3, ComputeHintDefault)
                      : tulsDCTInvInitAlloc_32f(&other, 3, ComputeHintDefault),
              tulStsNoErr);
    float x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8];
    std::fill(y, y + 8, kMarkF);
    EXPECT_EQ(Apply(inverse, x, y, other, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(ApplyI(inverse, y, other, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(release(other), tulStsContextMatchErr);
    EXPECT_EQ(Apply(!inverse, x, y, other, nullptr), tulStsNoErr);
    EXPECT_EQ(releaseOther(other), tulStsNoErr);

    // Null arguments of the transform come first.
    DCTSpec_32f* s = nullptr;
    ASSERT_EQ(alloc(&s, 3), tulStsNoErr);
    EXPECT_EQ(reinterpret_cast<const Record*>(s)->isOwned, 1);
    std::fill(y, y + 8, kMarkF);
    EXPECT_EQ(Apply(inverse, nullptr, y, s, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(Apply(inverse, x, nullptr, s, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(Apply(inverse, x, y, nullptr, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(ApplyI(inverse, nullptr, s, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(ApplyI(inverse, y, nullptr, nullptr), tulStsNullPtrErr);
    // A failed allocation of the work block: -9, nothing written; codelets never allocate.
    fft::SetAllocFailAfter(0);
    EXPECT_EQ(Apply(inverse, x, y, s, nullptr), tulStsMemAllocErr);
    fft::SetAllocFailAfter(-1);
    for (float v : y) EXPECT_EQ(v, kMarkF);
    EXPECT_EQ(release(s), tulStsNoErr);
    for (int n : {1, 2, 4, 8}) {
      const Built b = Build(level(), n, inverse);
      fft::SetAllocFailAfter(0);
      EXPECT_EQ(Apply(inverse, x, y, b.p, nullptr), tulStsNoErr);
      fft::SetAllocFailAfter(-1);
    }
    // InitAlloc: either block failing gives -9 and leaves the out-pointer.
    for (int n : {3, 4096, 3001}) {
      int sb, ib, wb;
      ASSERT_EQ(SizesAt(level()).dct(n, 0, &sb, &ib, &wb), tulStsNoErr);
      for (int fail = 0; fail < (ib > 0 ? 2 : 1); ++fail) {
        DCTSpec_32f* q = nullptr;
        fft::SetAllocFailAfter(fail);
        EXPECT_EQ(alloc(&q, n), tulStsMemAllocErr) << n << " " << fail;
        fft::SetAllocFailAfter(-1);
        EXPECT_EQ(q, nullptr);
      }
    }
    // Free of a record in caller memory: invalidated, not released; a transform then refuses it.
    const Built b = Build(level(), 5, inverse);
    EXPECT_EQ(release(b.p), tulStsNoErr);
    EXPECT_EQ(b.rec()->id, 0);
    EXPECT_EQ(Apply(inverse, x, y, b.p, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(release(b.p), tulStsContextMatchErr);
  }
  // An FFT spec that needs an init buffer and gets none: the FFT's status, the out-pointer untouched.
  for (int n : {4096, 3001}) {
    int sb, ib, wb;
    ASSERT_EQ(SizesAt(level()).dct(n, 0, &sb, &ib, &wb), tulStsNoErr);
    if (ib == 0) continue;
    std::vector<uint8_t> big(sb);
    DCTSpec_32f* q = reinterpret_cast<DCTSpec_32f*>(block);
    EXPECT_NE(tulsDCTFwdInit_32f(&q, n, ComputeHintDefault, big.data(), nullptr), tulStsNoErr) << n;
    EXPECT_EQ(q, reinterpret_cast<DCTSpec_32f*>(block));
  }
}

// The codelets and the direct road give the bits of mx at every level, except the fused codelets of l9 and the
// middle output of odd inverse lengths, which y8, e9 and l9 sum in orders of their own.
TEST_P(Dct, CodeletsAndDirectRoadAgreeWithMx) {
  for (int n : {1, 2, 4, 8, 3, 5, 6, 7, 9, 10, 15, 17, 30, 31, 33, 35}) {
    const std::vector<float>& x = CaseOf(n).x;
    for (bool inverse : {false, true}) {
      const Built b = Build(level(), n, inverse);
      std::vector<uint8_t> block(b.specBytes);
      DCTSpec_32f* ref = nullptr;
      ASSERT_EQ(inverse ? mx::tulsDCTInvInit_32f(&ref, n, ComputeHintDefault, block.data(), nullptr)
                        : mx::tulsDCTFwdInit_32f(&ref, n, ComputeHintDefault, block.data(), nullptr),
                tulStsNoErr);
      std::vector<float> y(n), want(n);
      ASSERT_EQ(Apply(inverse, x.data(), y.data(), b.p, nullptr), tulStsNoErr);
      ASSERT_EQ(inverse ? mx::tulsDCTInv_32f(x.data(), want.data(), ref, nullptr)
                        : mx::tulsDCTFwd_32f(x.data(), want.data(), ref, nullptr),
                tulStsNoErr);
      const bool fused = level() == 6 && (n == 4 || n == 8);
      for (int i = 0; i < n; ++i) {
        const bool middle = inverse && level() >= 4 && n % 2 == 1 && i == n / 2;
        if (fused || middle) {
          EXPECT_NEAR(y[i], want[i], 1e-6) << n << " " << i;
        } else {
          EXPECT_EQ(Bits(y[i]), Bits(want[i])) << n << " " << i << (inverse ? " inverse" : " forward");
        }
      }
    }
  }
}

// The direct road's sums in single precision, in their order (one accumulator per output, terms in ascending
// order, the odd-length middle inverse output as pairs of running sums): the bits of every level but the middle
// inverse output of y8, e9 and l9.
TEST_P(Dct, DirectRoadSumsInOrder) {
  for (int n = 3; n < ChirpFrom(level()); ++n) {
    if ((n & (n - 1)) == 0) continue;
    const std::vector<float>& x = CaseOf(n).x;
    const int h = n / 2, n4 = 4 * n;
    for (bool inverse : {false, true}) {
      const Built b = Build(level(), n, inverse);
      const Record* r = b.rec();
      const float* C = r->cosTable;
      std::vector<float> y(n), want(n);
      ASSERT_EQ(Apply(inverse, x.data(), y.data(), b.p, nullptr), tulStsNoErr);
      if (!inverse) {
        std::vector<float> u(h), w(h);
        for (int i = 0; i < h; ++i) {
          u[i] = x[i] + x[n - 1 - i];
          w[i] = x[i] - x[n - 1 - i];
        }
        const float mid = x[h];
        float x0 = 0.0f;
        if (n % 2 == 0) {
          for (int i = 0; i < h; ++i) x0 += u[i];
        } else if (h == 1) {
          x0 = mid + u[0];
        } else {
          float A = mid, B = 0.0f;
          for (int i = 0; i + 1 < h; i += 2) {
            A += u[i];
            B += u[i + 1];
          }
          x0 = A + B;
          if (h % 2) x0 += u[h - 1];
        }
        want[0] = x0 * r->invSqrtLen;
        for (int k = 1; k < n; ++k) {
          float acc = 0.0f;
          if (k % 2 == 0 && n % 2 == 1) acc = (k / 2) % 2 ? 0.0f - mid : mid;
          for (int i = 0; i < h; ++i) acc += (k % 2 ? w[i] : u[i]) * C[(static_cast<int64_t>(k) * (2 * i + 1)) % n4];
          want[k] = acc * r->sqrtTwoOverLen;
        }
      } else {
        std::vector<float> p(n);
        p[0] = x[0] * r->invSqrtLen;
        for (int k = 1; k < n; ++k) p[k] = x[k] * r->sqrtTwoOverLen;
        for (int i = 0; i < h; ++i) {
          const int c = 2 * i + 1;
          float d = p[0], e = n % 2 ? 0.0f + p[1] * C[c] : p[1] * C[c];
          for (int k = 2; k < n; ++k) (k % 2 ? e : d) += p[k] * C[(k * c) % n4];
          want[i] = d + e;
          want[n - 1 - i] = d - e;
        }
        if (n % 2) {
          const int P = (n + 1) / 4;
          float sp0 = 0, sm0 = 0, sp1 = 0, sm1 = 0;
          for (int j = 0; j < P / 2; ++j) {
            sp0 += p[8 * j];
            sm0 += p[8 * j + 2];
            sp1 += p[8 * j + 4];
            sm1 += p[8 * j + 6];
          }
          float sp = sp0 + sp1, sm = sm0 + sm1;
          if (P % 2) {
            sp += p[4 * (P - 1)];
            sm += p[4 * (P - 1) + 2];
          }
          if (4 * P < n) sp += p[4 * P];
          want[h] = sp - sm;
        }
      }
      for (int i = 0; i < n; ++i) {
        if (inverse && n % 2 && i == h && level() >= 4) {
          EXPECT_NEAR(y[i], want[i], 1e-6) << n;
        } else {
          ASSERT_EQ(Bits(y[i]), Bits(want[i])) << n << " " << i << (inverse ? " inverse" : " forward");
        }
      }
    }
  }
}

// The forward power-of-two road's last step, read off the spectrum it leaves in the caller's work buffer: every
// twiddle pair rounds both products, then the difference or sum, except the first pair at l9, which is one fused
// multiply-add with the other product rounded. Data chosen so that fused and unfused steps differ.
TEST_P(Dct, PowerOfTwoTwiddlesRoundAsTheLevelSays) {
  const bool l9 = level() == 6;
  int fusedDiffers = 0;
  for (int n : {16, 64, 256, 1024}) {
    for (uint32_t seed = 0; seed < 8; ++seed) {
      const Built b = Build(level(), n, false);
      const Record* r = b.rec();
      const std::vector<float> x = Random(n, 77 + seed);
      std::vector<uint8_t> work(b.workBytes + 64);
      std::vector<float> y(n);
      ASSERT_EQ(Apply(false, x.data(), y.data(), b.p, work.data()), tulStsNoErr);
      const float* P = reinterpret_cast<const float*>(fft::Align64(work.data()));
      const Complex32f* T = r->twiddleTable;
      EXPECT_EQ(Bits(y[0]), Bits(P[0] * T[0].re));
      EXPECT_EQ(Bits(y[n / 2]), Bits(P[1] * T[0].re));
      const float lo1 = T[1].im * P[3] - P[2] * T[1].re, hi1 = T[1].re * P[3] + P[2] * T[1].im;
      const float lo1f = std::fma(P[3], T[1].im, -(P[2] * T[1].re)), hi1f = std::fma(P[3], T[1].re, P[2] * T[1].im);
      fusedDiffers += Bits(lo1) != Bits(lo1f) || Bits(hi1) != Bits(hi1f);
      EXPECT_EQ(Bits(y[1]), Bits(l9 ? lo1f : lo1)) << n << " " << seed;
      EXPECT_EQ(Bits(y[n - 1]), Bits(l9 ? hi1f : hi1)) << n << " " << seed;
      for (int k = 2; k < n / 2; ++k) {
        ASSERT_EQ(Bits(y[k]), Bits(T[k].im * P[2 * k + 1] - P[2 * k] * T[k].re)) << n << " " << k;
        ASSERT_EQ(Bits(y[n - k]), Bits(T[k].re * P[2 * k + 1] + P[2 * k] * T[k].im)) << n << " " << k;
      }
    }
  }
  EXPECT_GT(fusedDiffers, 0);  // the data tell the fused first pair from the rounded one
}

QUILLON_AT_EVERY_LEVEL(Dct);

}  // namespace
}  // namespace quillon::test
