// Sample-rate change at every level: check order, the worked examples, the output formulas against a plain
// reference, blocks of random sizes equal to one call, bit-exact sample moves and outputs beyond 2^31 - 1.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Real samples as bit patterns: NaNs with payloads, -0.0, denormals, ordinary values.
std::vector<uint32_t> Samples(std::size_t n, unsigned seed) {
  // Words 3, 10, 17, 24 and so on take a special pattern and the rest are raw generator output:
  // word 3 gets special[3], word 10 special[2], word 17 special[1], word 24 special[0]. The fixed
  // seed makes a failing case repeat exactly.
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  const uint32_t special[] = {0x7FC12345u, 0xFF800001u, 0x80000000u, 0x00000001u};
  for (std::size_t i = 0; i < n; ++i) v[i] = (i % 7 == 3) ? special[i % 4] : rng();
  return v;
}

// In and out arguments of one up-sampling call. The caller sizes dst for n * factor elements and
// sets phase, which has no default; dstLen starts at -77 so that a call that leaves it alone
// shows.
struct Buffers {
  std::vector<uint32_t> dst;
  int dstLen = -77;
  int phase;
};

// Picks the real or the complex entry for the same words. In the complex case two consecutive
// words form one element, and n counts elements, so src and b.dst need twice as many words.
StatusCode Up(bool complex, const std::vector<uint32_t>& src, int n, Buffers& b, int factor) {
  if (complex)
    return tulsSampleUp_32fc(reinterpret_cast<const Complex32f*>(src.data()), n,
                             reinterpret_cast<Complex32f*>(b.dst.data()), &b.dstLen, factor, &b.phase);
  return tulsSampleUp_32f(reinterpret_cast<const float*>(src.data()), n, reinterpret_cast<float*>(b.dst.data()),
                          &b.dstLen, factor, &b.phase);
}
// Takes raw pointers, unlike Up, so that BlocksEqualOneCall can start in the middle of a stream.
// The phase is both read and replaced by the call.
StatusCode Down(bool complex, const uint32_t* src, int n, uint32_t* dst, int* dstLen, int factor, int* phase) {
  if (complex)
    return tulsSampleDown_32fc(reinterpret_cast<const Complex32f*>(src), n, reinterpret_cast<Complex32f*>(dst),
                               dstLen, factor, phase);
  return tulsSampleDown_32f(reinterpret_cast<const float*>(src), n, reinterpret_cast<float*>(dst), dstLen, factor,
                            phase);
}

class SampleRate : public LevelTest {};

// Several rows break more than one rule at once, and the status wanted tells which test comes
// first: a null phase with length 0 and factor 0 is a null pointer error, length 0 with factor 0 a
// size error, factor 0 with phase 5 a factor error. A valid phase lies in 0 .. factor - 1, so
// factor 1 leaves 0 alone.
TEST_P(SampleRate, ChecksInOrderTouchNothing) {
  float src[4] = {1, 2, 3, 4}, dst[8];
  struct Case {
    bool nullSrc, nullDst, nullLen, nullPhase;
    int len, factor, phase;
    StatusCode want;
  };
  const Case cases[] = {
      {true, false, false, false, 4, 2, 0, tulStsNullPtrErr},  {false, true, false, false, 4, 2, 0, tulStsNullPtrErr},
      {false, false, true, false, 4, 2, 0, tulStsNullPtrErr},  {false, false, false, true, 0, 0, 0, tulStsNullPtrErr},
      {false, false, false, false, 0, 0, 0, tulStsSizeErr},    {false, false, false, false, -1, 2, 0, tulStsSizeErr},
      {false, false, false, false, 4, 0, 5, tulStsSampleFactorErr},
      {false, false, false, false, 4, -3, 0, tulStsSampleFactorErr},
      {false, false, false, false, 4, 2, 2, tulStsSamplePhaseErr},
      {false, false, false, false, 4, 2, -1, tulStsSamplePhaseErr},
      {false, false, false, false, 4, 1, 1, tulStsSamplePhaseErr},
  };
  for (const Case& c : cases)
    for (int down = 0; down < 2; ++down) {
      // The sentinels are set again for each run, so a write by the up-sampling call cannot be
      // mistaken for one by the down-sampling call that follows it.
      for (float& x : dst) x = -9.0f;
      int dstLen = -77, phase = c.phase;
      const float* s = c.nullSrc ? nullptr : src;
      float* d = c.nullDst ? nullptr : dst;
      int* l = c.nullLen ? nullptr : &dstLen;
      int* p = c.nullPhase ? nullptr : &phase;
      const StatusCode st = down ? tulsSampleDown_32f(s, c.len, d, l, c.factor, p)
                                 : tulsSampleUp_32f(s, c.len, d, l, c.factor, p);
      EXPECT_EQ(st, c.want) << "down=" << down << " len=" << c.len << " factor=" << c.factor;
      EXPECT_EQ(dstLen, -77);
      EXPECT_EQ(phase, c.phase);
      for (float x : dst) EXPECT_EQ(x, -9.0f);
    }
}

// Up-sampling places a sample at output index phase within its group of factor outputs: one sample
// 5 with factor 3 and phase 2 gives 0, 0, 5. The phase comes back unchanged.
TEST_P(SampleRate, WorkedExamples) {
  float x[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, y[12];
  int len = 0, phase = 2;
  ASSERT_EQ(tulsSampleUp_32f(x + 5, 1, y, &len, 3, &phase), tulStsNoErr);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(phase, 2);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[1], 0.0f);
  EXPECT_EQ(y[2], 5.0f);

  // Elements 2, 5 and 8 are kept. The next one would be 11, which is index 1 of a block that
  // starts after these 10, so the phase becomes 1.
  phase = 2;
  ASSERT_EQ(tulsSampleDown_32f(x, 10, y, &len, 3, &phase), tulStsNoErr);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(phase, 1);
  EXPECT_EQ(y[0], 2.0f);
  EXPECT_EQ(y[1], 5.0f);
  EXPECT_EQ(y[2], 8.0f);
  // Continues with the phase the call above left: from 1 the single pick is x[1], and the next
  // index 4 is the first element of a following block, hence phase 0.
  ASSERT_EQ(tulsSampleDown_32f(x, 4, y, &len, 3, &phase), tulStsNoErr);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(y[0], 1.0f);

  // Inputs that end before the first pick: no output, a count of 0, and a phase lowered by the
  // length. With n = 2 and phase 4 the new phase is 2.
  struct Short {
    int n, f, p, wantLen, wantPhase;
  };
  for (const Short& c : {Short{2, 5, 4, 0, 2}, Short{1, 2, 1, 0, 0}}) {
    phase = c.p;
    y[0] = -1.0f;
    ASSERT_EQ(tulsSampleDown_32f(x, c.n, y, &len, c.f, &phase), tulStsNoErr);
    EXPECT_EQ(len, c.wantLen);
    EXPECT_EQ(phase, c.wantPhase);
    EXPECT_EQ(y[0], -1.0f);
  }
  // The same rule with a length of 48 and a factor far above it: 999 - 48 = 951.
  std::vector<float> big(48, 1.0f);
  phase = 999;
  ASSERT_EQ(tulsSampleDown_32f(big.data(), 48, y, &len, 1000, &phase), tulStsNoErr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(phase, 951);
}

// Both directions against the output formulas, every factor 1..9 and phase, lengths around the roads' thresholds.
TEST_P(SampleRate, FollowTheFormulas) {
  for (bool complex : {false, true}) {
    // Words per element; all buffer sizes and word indices below are element counts times w.
    const int w = complex ? 2 : 1;
    for (int n : {1, 2, 3, 7, 8, 9, 47, 48, 49, 100, 4096, 4097, 8193}) {
      const std::vector<uint32_t> src = Samples(static_cast<std::size_t>(n) * w, static_cast<unsigned>(n));
      // Up to 200 elements the phase runs over 0 .. f - 1 in steps of 1, above that in steps of 2
      // to limit the work.
      for (int f = 1; f <= 9; ++f)
        for (int p = 0; p < f; p += (n > 200 ? 2 : 1)) {
          // Four guard words follow the n * f elements; their pattern must survive the call.
          Buffers b{std::vector<uint32_t>(static_cast<std::size_t>(n) * f * w + 4, 0xDEADBEEFu), -77, p};
          ASSERT_EQ(Up(complex, src, n, b, f), tulStsNoErr);
          EXPECT_EQ(b.dstLen, n * f);
          EXPECT_EQ(b.phase, p);
          for (int m = 0; m < n * f; ++m)
            for (int q = 0; q < w; ++q) {
              // With f = 3 and p = 1, source element 0 lands at output 1, element 1 at output 4,
              // and the others are zero. Comparing words rather than floats makes NaN payloads and
              // the sign of zero count, and demands +0.0 as filler.
              const uint32_t want = m % f == p ? src[static_cast<std::size_t>(m / f) * w + q] : 0u;
              ASSERT_EQ(b.dst[static_cast<std::size_t>(m) * w + q], want) << n << " " << f << " " << p << " " << m;
            }
          for (int g = 0; g < 4; ++g) EXPECT_EQ(b.dst[b.dst.size() - 1 - g], 0xDEADBEEFu);

          // Sized for factor 1, where down-sampling keeps all n elements, plus guard words.
          std::vector<uint32_t> out(static_cast<std::size_t>(n) * w + 4, 0xDEADBEEFu);
          int len = -1, phase = p;
          ASSERT_EQ(Down(complex, src.data(), n, out.data(), &len, f, &phase), tulStsNoErr);
          int k = 0;
          // The reference walks the kept indices p, p + f, ... below n; k ends as the expected
          // count and as the index of the first element that must stay unwritten.
          for (int i = p; i < n; i += f, ++k)
            for (int q = 0; q < w; ++q)
              ASSERT_EQ(out[static_cast<std::size_t>(k) * w + q], src[static_cast<std::size_t>(i) * w + q]);
          EXPECT_EQ(len, k);
          // The phase is the distance from the block's end to the next pick. For n = 8, f = 3, p =
          // 1 the picks are 1, 4, 7, so k = 3 and the phase is 1 + 9 - 8 = 2. If p >= n nothing is
          // picked and p - n remains.
          EXPECT_EQ(phase, p >= n ? p - n : p + k * f - n);
          EXPECT_EQ(out[static_cast<std::size_t>(k) * w], 0xDEADBEEFu);
        }
    }
  }
}

// A stream cut into blocks of random sizes (also shorter than the factor) gives what one call gives.
TEST_P(SampleRate, BlocksEqualOneCall) {
  std::mt19937 rng(7);
  for (bool complex : {false, true})
    for (int f : {2, 3, 5, 16, 100}) {
      const int w = complex ? 2 : 1, n = 3000;
      const std::vector<uint32_t> src = Samples(static_cast<std::size_t>(n) * w, 3);
      // A phase in the middle of the range, valid for each factor here, so the first pick is not
      // element 0.
      const int p0 = f / 2;
      std::vector<uint32_t> whole(static_cast<std::size_t>(n) * w), parts(whole.size());
      int wholeLen, phase = p0;
      ASSERT_EQ(Down(complex, src.data(), n, whole.data(), &wholeLen, f, &phase), tulStsNoErr);
      // Kept aside because phase is set back to p0 for the run in blocks.
      const int wholePhase = phase;
      Buffers upWhole{std::vector<uint32_t>(static_cast<std::size_t>(n) * f * w), 0, p0};
      ASSERT_EQ(Up(complex, src, n, upWhole, f), tulStsNoErr);
      int done = 0, got = 0;
      phase = p0;
      std::vector<uint32_t> upParts;
      while (done < n) {
        // Blocks have 1 to 120 elements. With factor 100 and phase 50, a block of 30 yields no
        // output and hands phase 20 to the next one.
        const int block = std::min<int>(n - done, 1 + static_cast<int>(rng() % 120));
        int len;
        // The phase left by one block is the start of the next; setting it again inside the loop
        // would break the equality with the single call.
        ASSERT_EQ(Down(complex, src.data() + static_cast<std::size_t>(done) * w, block,
                       parts.data() + static_cast<std::size_t>(got) * w, &len, f, &phase),
                  tulStsNoErr);
        const std::vector<uint32_t> piece(src.begin() + static_cast<std::ptrdiff_t>(done) * w,
                                          src.begin() + static_cast<std::ptrdiff_t>(done + block) * w);
        // Up-sampling leaves its phase as it was, so each block starts at p0 and the outputs can
        // simply be joined.
        Buffers b{std::vector<uint32_t>(static_cast<std::size_t>(block) * f * w), 0, p0};
        ASSERT_EQ(Up(complex, piece, block, b, f), tulStsNoErr);
        upParts.insert(upParts.end(), b.dst.begin(), b.dst.end());
        got += len;
        done += block;
      }
      EXPECT_EQ(got, wholeLen);
      EXPECT_EQ(phase, wholePhase);
      // Both vectors were sized for the whole input; they are cut to the kept elements before the
      // comparison.
      parts.resize(static_cast<std::size_t>(got) * w);
      whole.resize(parts.size());
      EXPECT_EQ(parts, whole);
      EXPECT_EQ(upParts, upWhole.dst);
    }
}

// An up-sampled count beyond 2^31 - 1 is a size error after the phase test; nothing is written.
TEST_P(SampleRate, OutputCountBeyondInt) {
  // Two elements times 2^31 - 1 is 2^32 - 2 outputs. The complex call asks for 2^16 * 2^15 = 2^31,
  // just one more than an int holds. The buffers are far smaller than these lengths, so the error
  // has to come before any access.
  float src[2] = {1, 2}, dst[4] = {-1, -1, -1, -1};
  int len = -77, phase = 0;
  EXPECT_EQ(tulsSampleUp_32f(src, 2, dst, &len, INT32_MAX, &phase), tulStsSizeErr);
  EXPECT_EQ(tulsSampleUp_32fc(reinterpret_cast<Complex32f*>(src), 1 << 16, reinterpret_cast<Complex32f*>(dst),
                              &len, 1 << 15, &phase),
            tulStsSizeErr);
  // The phase now equals the factor and the count is still too large; the phase error shows which
  // test runs first.
  phase = INT32_MAX;
  EXPECT_EQ(tulsSampleUp_32f(src, 2, dst, &len, INT32_MAX, &phase), tulStsSamplePhaseErr);
  EXPECT_EQ(len, -77);
  for (float x : dst) EXPECT_EQ(x, -1.0f);
  // Exactly 2^31 - 1 outputs pass the count test (checked here only through a phase error after it).
}

// Down-sampling with the largest factor: the dividend and the new phase need 64 bits.
TEST_P(SampleRate, LargestFactor) {
  std::vector<float> src(64);
  for (int i = 0; i < 64; ++i) src[static_cast<std::size_t>(i)] = static_cast<float>(i);
  for (int n : {48, 64})
    for (int p : {0, 5, 63, INT32_MAX - 1}) {
      float dst[2] = {-1, -1};
      int len = -1, phase = p;
      ASSERT_EQ(tulsSampleDown_32f(src.data(), n, dst, &len, INT32_MAX, &phase), tulStsNoErr);
      // At most one element can be kept. For p = 5 and n = 48 the new phase is 5 + 2147483647 - 48
      // = 2147483604, whose intermediate sum does not fit an int. For p = 63 and n = 48 nothing is
      // kept and the phase is 15.
      if (p < n) {
        EXPECT_EQ(len, 1);
        EXPECT_EQ(dst[0], static_cast<float>(p));
        EXPECT_EQ(phase, static_cast<int>(static_cast<int64_t>(p) + INT32_MAX - n));
      } else {
        EXPECT_EQ(len, 0);
        EXPECT_EQ(phase, p - n);
        EXPECT_EQ(dst[0], -1.0f);
      }
      EXPECT_EQ(dst[1], -1.0f);
    }
}

QUILLON_AT_EVERY_LEVEL(SampleRate);

}  // namespace
}  // namespace quillon::test
