// Uniform and Gaussian noise at every level, against a model of the integer generator written from its
// definition (subtract-with-borrow modulo 2^32 - 18 over lags 2 and 3, plus a linear congruential sequence).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/levels.h"
#include "test_gen_support.h"

namespace quillon::test {
namespace {

using gen::Guarded;

// Draws noise through the library and compares it bit for bit with values worked out here. Model
// steps the integer generator and keeps both the raw words and the signed sums. UniformModel
// scales one sum, while GaussModel turns pairs of sums into normal values by rejection. The tests
// then check the samples, the seed word handed back through the pointer and the bytes around the
// buffer. Level 6, named below, is the one level whose expected values use fused multiply-adds, so
// the models take a flag for it.
constexpr int kL9 = 6;

struct Model {
  std::vector<uint32_t> w;  // w[-3], w[-2], w[-1], w[0], ... (offset by 3)
  // Signed outputs without the offset of w: v[n] pairs with Word(n), which sits at w[n + 3].
  std::vector<int32_t> v;
  explicit Model(uint32_t seed, int steps) {
    // The seed is the newest of the three starting words. The two older ones are filled backwards
    // from it by the congruential step, so w[1] must be set before w[0]. The 64-bit products
    // cannot overflow, and the cast keeps the low 32 bits.
    w = {0, 0, seed};
    w[1] = static_cast<uint32_t>(69069ull * seed + 1013904243ull);
    w[0] = static_cast<uint32_t>(69069ull * w[1] + 1013904243ull);
    // The generator starts with a borrow pending, so the first word is one less than the plain
    // difference.
    int64_t borrow = -1;
    uint64_t y = 1131199209;
    for (int n = 0; n < steps; ++n) {
      const int64_t d = static_cast<int64_t>(w[n + 1]) - static_cast<int64_t>(w[n]) + borrow;
      // Modulo 2^32: the difference as a 32-bit word; negative as a signed word takes 18 off and borrows.
      const uint32_t dw = static_cast<uint32_t>(d);
      uint32_t next;
      // The test is on the top bit of the word, not on the sign of d. For seed 0, step 3 computes
      // 3281063035 - 89601512 = 3191461523, a positive d whose top bit is set, so 18 still comes
      // off and the next step borrows.
      if (dw >= 0x80000000u) {
        borrow = -1;
        next = dw - 18u;
      } else {
        borrow = 0;
        next = dw;
      }
      w.push_back(next);
      y = (69069ull * y + 1013904243ull) & 0xFFFFFFFFull;
      // The sum wraps modulo 2^32 and is then reread as signed: 89601512 + 2061989128 = 2151590640
      // becomes -2143376656.
      v.push_back(static_cast<int32_t>(static_cast<uint32_t>(next + y)));
    }
  }
  // Raw word of step n, before the congruential term is added. This is the form in which the
  // library returns the seed; Word(-1) is the seed passed in.
  uint32_t Word(int n) const { return w[n + 3]; }
};

struct GaussRef {
  std::vector<float> out;
  uint32_t seed;
};

// Polar method over consecutive pairs of model outputs. It repeats the expected order of
// operations and the float and double roundings, because the callers compare for equality.
GaussRef GaussModel(uint32_t seed, int len, float mean, float sd, bool fused) {
  // Enough outputs for 4 * len + 32 attempts, where len / 2 + 1 accepted pairs are needed. The
  // surplus covers rejected pairs.
  const Model m(seed, 8 * len + 64);
  GaussRef r{{}, 0};
  int step = 0;
  double u1 = 0, u2 = 0, radius = 0;
  auto accept = [&] {
    for (;;) {
      u1 = m.v[step] * 4.656612873077e-10;
      u2 = m.v[step + 1] * 4.656612873077e-10;
      step += 2;
      const double sq2 = u2 * u2;
      // The fused form rounds once instead of twice, which can change the last bit of s and with
      // it the sample.
      const double s = fused ? std::fma(u1, u1, sq2) : u1 * u1 + sq2;
      // Points outside the unit circle would put a negative number under the root, and s = 0 has
      // no finite logarithm. For seed 0 the first pair is about (-0.998, -0.740), so s is near
      // 1.54 and it is dropped; the second, about (-0.577, -0.194), gives s near 0.37 and is kept.
      if (s < 1.0 && s != 0.0) {
        // step has already moved past the pair, so this is the word behind u2, the later of the
        // two.
        r.seed = m.Word(step - 1);
        radius = std::sqrt(std::log(s) * -2.0 / s);
        return;
      }
    }
  };
  accept();
  while (static_cast<int>(r.out.size()) < len) {
    // The second number of the pair is emitted first. With seed 0, -0.19365 times a radius of
    // about 2.3185 gives -0.44898. The product is narrowed to float before the mean is added in
    // float.
    r.out.push_back(mean + static_cast<float>(u2 * sd * radius));
    if (static_cast<int>(r.out.size()) == len) break;
    r.out.push_back(mean + static_cast<float>(u1 * sd * radius));
    // A new pair is drawn as soon as the old one is used up, even when no sample is left to
    // produce. Length 4 therefore draws three pairs, as length 5 does, and ends on the same seed
    // word.
    accept();
  }
  return r;
}

// The width and the sum of the bounds are formed in float and only then widened, which matters for
// an exact match. Reversed bounds just make the scale negative.
float UniformModel(int32_t v, float low, float high, bool fused) {
  const double scale = static_cast<double>(high - low) * 2.3283064365387e-10;
  const double centre = static_cast<double>(low + high) * 0.5;
  return static_cast<float>(fused ? std::fma(static_cast<double>(v), scale, centre) : v * scale + centre);
}

TEST(RandModel, MatchesTheKnownWordsOfSeedZero) {
  const Model m(0, 4);
  EXPECT_EQ(m.Word(0), 89601512u);
  EXPECT_EQ(m.Word(1), 3281063035u);
  EXPECT_EQ(m.Word(2), 89601511u);
  EXPECT_EQ(m.Word(3), 3191461505u);
  EXPECT_EQ(m.v[0], -2143376656);
  EXPECT_EQ(m.v[1], -1588453546);
  EXPECT_EQ(m.v[2], -1238212167);
  EXPECT_EQ(m.v[3], -415855842);
  // The first word in closed form, for a few seeds.
  for (uint32_t s : {1u, 12345u, 0xFFFFFFFFu, 0x80000000u}) {
    const Model k(s, 1);
    // Expanding w[1] - w[0] - 1 in terms of the seed leaves the factor -69069 * 69068, which is
    // -475490396 modulo 2^32. The constant term is the first word of seed 0.
    uint32_t w0 = 89601512u - 475490396u * s;
    if (w0 >= 0x80000000u) w0 -= 18u;
    EXPECT_EQ(k.Word(0), w0) << s;
    EXPECT_EQ(k.v[0], static_cast<int32_t>(w0 + 2061989128u)) << s;
  }
}

class RandUniform : public LevelTest {};
class RandGauss : public LevelTest {};

TEST_P(RandUniform, ExampleOfSeedZero) {
  float v[6];
  uint32_t seed = 0;
  ASSERT_EQ(tulsRandUniform_Direct_32f(v, 6, -1.0f, 1.0f, &seed), tulStsNoErr);
  const float want[6] = {-0.9980875f, -0.7396813f, -0.5765875f, -0.1936480f, -0.2941065f, 0.4818012f};
  for (int n = 0; n < 6; ++n) EXPECT_NEAR(v[n], want[n], 1e-7f) << n;
  EXPECT_EQ(seed, 3101859976u);
  seed = 0;
  ASSERT_EQ(tulsRandUniform_Direct_32f(v, 1, -1.0f, 1.0f, &seed), tulStsNoErr);
  EXPECT_NEAR(v[0], -0.9980875f, 1e-7f);
  // One sample hands back Word(0) of seed 0, the raw word rather than the sum that was scaled.
  EXPECT_EQ(seed, 89601512u);
}

TEST_P(RandUniform, FollowsTheModel) {
  const bool fused = level() == kL9;
  struct Case {
    float low, high;
  } bounds[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {-3.5f, 1e4f}, {5.0f, -2.0f}, {1e-3f, 2e-3f}};
  for (uint32_t seed : {0u, 1u, 2024u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    for (int len : {1, 2, 3, 16, 17, 1001}) {
      for (const Case& b : bounds) {
        // Offset 1 places the floats at an address that is not a multiple of four, so elements are
        // read back through get, which copies bytes.
        for (std::size_t off : {0, 4, 1}) {
          Guarded g(len * 4, off);
          uint32_t s = seed;
          ASSERT_EQ(tulsRandUniform_Direct_32f(g.as<float>(), len, b.low, b.high, &s), tulStsNoErr);
          const Model m(seed, len);
          for (int n = 0; n < len; ++n) {
            ASSERT_EQ(g.get<float>(n), UniformModel(m.v[n], b.low, b.high, fused)) << seed << " " << len << " " << n;
          }
          EXPECT_EQ(s, m.Word(len - 1));
          ASSERT_TRUE(g.GuardsIntact());
        }
      }
    }
  }
}

TEST_P(RandUniform, ValuesStayWithinTheBounds) {
  std::vector<float> v(20000);
  uint32_t seed = 77;
  ASSERT_EQ(tulsRandUniform_Direct_32f(v.data(), 20000, 2.0f, 3.0f, &seed), tulStsNoErr);
  double sum = 0;
  for (float x : v) {
    ASSERT_GE(x, 2.0f);
    // The upper bound is inclusive: the largest output gives a double just under 3, which rounds
    // to 3.0f.
    ASSERT_LE(x, 3.0f);
    sum += x;
  }
  // The mean of 20000 uniform values on a unit interval has a standard error of about 0.002, so
  // the tolerance is near five of them.
  EXPECT_NEAR(sum / v.size(), 2.5, 0.01);
  // Mirrored bounds give the same spread; equal bounds give the bound.
  seed = 77;
  ASSERT_EQ(tulsRandUniform_Direct_32f(v.data(), 1000, 3.0f, 2.0f, &seed), tulStsNoErr);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(v[i] >= 2.0f && v[i] <= 3.0f) << v[i];
  seed = 77;
  ASSERT_EQ(tulsRandUniform_Direct_32f(v.data(), 1000, -4.25f, -4.25f, &seed), tulStsNoErr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(v[i], -4.25f);
}

// Each call starts a fresh generator from the seed word: two calls differ from one call of twice the length.
TEST_P(RandUniform, SplitCallsStartFreshGenerators) {
  std::vector<float> whole(200), part(200);
  uint32_t s1 = 5, s2 = 5;
  ASSERT_EQ(tulsRandUniform_Direct_32f(whole.data(), 200, 0.0f, 1.0f, &s1), tulStsNoErr);
  ASSERT_EQ(tulsRandUniform_Direct_32f(part.data(), 100, 0.0f, 1.0f, &s2), tulStsNoErr);
  // Kept because the next call overwrites s2, and the model of the second half must start from
  // this word.
  const uint32_t mid = s2;
  ASSERT_EQ(tulsRandUniform_Direct_32f(part.data() + 100, 100, 0.0f, 1.0f, &s2), tulStsNoErr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(part[i], whole[i]);
  int same = 0;
  for (int i = 100; i < 200; ++i) same += part[i] == whole[i];
  // A few equal samples are tolerated, since unrelated streams can coincide by chance.
  EXPECT_LT(same, 5);
  const Model m(mid, 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(part[100 + i], UniformModel(m.v[i], 0.0f, 1.0f, level() == kL9)) << i;
  }
  EXPECT_EQ(s2, m.Word(99));
}

TEST_P(RandUniform, Statuses) {
  Guarded g(64, 0);
  uint32_t seed = 9;
  EXPECT_EQ(tulsRandUniform_Direct_32f(nullptr, 4, 0, 1, &seed), tulStsNullPtrErr);
  EXPECT_EQ(tulsRandUniform_Direct_32f(g.as<float>(), 4, 0, 1, nullptr), tulStsNullPtrErr);
  // Length and seed pointer are both bad here, which pins the null check ahead of the size check.
  EXPECT_EQ(tulsRandUniform_Direct_32f(g.as<float>(), 0, 0, 1, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulsRandUniform_Direct_32f(g.as<float>(), 0, 0, 1, &seed), tulStsSizeErr);
  EXPECT_EQ(tulsRandUniform_Direct_32f(g.as<float>(), -2, 0, 1, &seed), tulStsSizeErr);
  EXPECT_EQ(seed, 9u);
  EXPECT_TRUE(g.Untouched());
}

TEST_P(RandGauss, ExampleOfSeedZero) {
  const float want[5] = {-0.4489843f, -1.336852f, 1.290919f, -0.7880173f, -0.5333432f};
  for (int len : {5, 4}) {
    float v[5];
    uint32_t seed = 0;
    ASSERT_EQ(tulsRandGauss_Direct_32f(v, len, 0.0f, 1.0f, &seed), tulStsNoErr);
    for (int n = 0; n < len; ++n) EXPECT_NEAR(v[n], want[n], 2e-6f) << n;
    EXPECT_EQ(seed, 1998354204u) << len;
  }
  float one;
  uint32_t seed = 0;
  ASSERT_EQ(tulsRandGauss_Direct_32f(&one, 1, 0.0f, 1.0f, &seed), tulStsNoErr);
  EXPECT_NEAR(one, -0.4489843f, 2e-6f);
  // This is Word(3): the first pair was rejected, so even a single sample consumes four words.
  EXPECT_EQ(seed, 3191461505u);
}

TEST_P(RandGauss, FollowsTheModel) {
  const bool fused = level() == kL9;
  for (uint32_t seed : {0u, 3u, 99991u, 0xDEADBEEFu}) {
    for (int len : {1, 2, 3, 10, 11, 999}) {
      for (float mean : {0.0f, -2.5f}) {
        for (float sd : {1.0f, 0.3f, -2.0f}) {
          // The seeds also vary the alignment: their remainders are 0, 0, 1 and 2 bytes.
          Guarded g(len * 4, seed % 3);
          uint32_t s = seed;
          ASSERT_EQ(tulsRandGauss_Direct_32f(g.as<float>(), len, mean, sd, &s), tulStsNoErr);
          const GaussRef r = GaussModel(seed, len, mean, sd, fused);
          for (int n = 0; n < len; ++n) ASSERT_EQ(g.get<float>(n), r.out[n]) << seed << " " << len << " " << n;
          EXPECT_EQ(s, r.seed) << seed << " " << len;
          ASSERT_TRUE(g.GuardsIntact());
        }
      }
    }
  }
}

TEST_P(RandGauss, MomentsAndDegenerateDeviations) {
  std::vector<float> v(40000);
  uint32_t seed = 1234;
  ASSERT_EQ(tulsRandGauss_Direct_32f(v.data(), 40000, 1.0f, 2.0f, &seed), tulStsNoErr);
  double sum = 0, sq = 0;
  for (float x : v) sum += x, sq += (x - 1.0) * (x - 1.0);
  // With deviation 2 and 40000 samples the standard error of the mean is 0.01, so 0.04 allows four
  // of them.
  EXPECT_NEAR(sum / v.size(), 1.0, 0.04);
  EXPECT_NEAR(std::sqrt(sq / v.size()), 2.0, 0.04);
  // Standard deviation 0 gives the mean; a negative one mirrors the values around the mean.
  seed = 8;
  ASSERT_EQ(tulsRandGauss_Direct_32f(v.data(), 101, 3.0f, 0.0f, &seed), tulStsNoErr);
  for (int i = 0; i < 101; ++i) ASSERT_EQ(v[i], 3.0f);
  std::vector<float> pos(101), neg(101);
  uint32_t a = 8, b = 8;
  ASSERT_EQ(tulsRandGauss_Direct_32f(pos.data(), 101, 0.0f, 1.5f, &a), tulStsNoErr);
  ASSERT_EQ(tulsRandGauss_Direct_32f(neg.data(), 101, 0.0f, -1.5f, &b), tulStsNoErr);
  // The deviation plays no part in accepting pairs, so both calls consume the same words.
  EXPECT_EQ(a, b);
  // Exact negation relies on the zero mean; adding any other mean could round the two sides
  // differently.
  for (int i = 0; i < 101; ++i) ASSERT_EQ(neg[i], -pos[i]) << i;
}

TEST_P(RandGauss, Statuses) {
  Guarded g(64, 0);
  uint32_t seed = 9;
  EXPECT_EQ(tulsRandGauss_Direct_32f(nullptr, 4, 0, 1, &seed), tulStsNullPtrErr);
  EXPECT_EQ(tulsRandGauss_Direct_32f(g.as<float>(), 4, 0, 1, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(tulsRandGauss_Direct_32f(nullptr, -1, 0, 1, &seed), tulStsNullPtrErr);
  EXPECT_EQ(tulsRandGauss_Direct_32f(g.as<float>(), 0, 0, 1, &seed), tulStsSizeErr);
  EXPECT_EQ(seed, 9u);
  EXPECT_TRUE(g.Untouched());
}

// What the reference says of the returned seed word: a following call from it starts a new stream (so
// one call of 64 and two of 32 from seed 1234 differ from index 32 on), the same as a first call from that word;
// Gauss returns the word of the last pair drawn, so lengths 4 and 5 return the same word.
TEST_P(RandGauss, SeedAfterACallStartsANewStream) {
  for (bool gauss : {false, true}) {
    auto call = [&](float* d, int n, uint32_t* s) {
      return gauss ? tulsRandGauss_Direct_32f(d, n, 0.0f, 1.0f, s) : tulsRandUniform_Direct_32f(d, n, -1.0f, 1.0f, s);
    };
    float whole[64], split[64], fresh[32];
    uint32_t s1 = 1234, s2 = 1234;
    ASSERT_EQ(call(whole, 64, &s1), tulStsNoErr);
    ASSERT_EQ(call(split, 32, &s2), tulStsNoErr);
    // Copied before the second call changes s2, so that fresh starts from the same word as the
    // second half of split.
    uint32_t s3 = s2;
    ASSERT_EQ(call(split + 32, 32, &s2), tulStsNoErr);
    ASSERT_EQ(call(fresh, 32, &s3), tulStsNoErr);
    int same = 0;
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(Bits(split[i]), Bits(whole[i])) << gauss << " " << i;
      EXPECT_EQ(Bits(split[32 + i]), Bits(fresh[i])) << gauss << " " << i;
      same += split[32 + i] == whole[32 + i];
    }
    EXPECT_LT(same, 3) << gauss;
    EXPECT_EQ(s2, s3) << gauss;
  }
  float v[5];
  uint32_t a = 77, b = 77;
  ASSERT_EQ(tulsRandGauss_Direct_32f(v, 4, 0.0f, 1.0f, &a), tulStsNoErr);
  ASSERT_EQ(tulsRandGauss_Direct_32f(v, 5, 0.0f, 1.0f, &b), tulStsNoErr);
  EXPECT_EQ(a, b);
}

QUILLON_AT_EVERY_LEVEL(RandUniform);
QUILLON_AT_EVERY_LEVEL(RandGauss);

}  // namespace
}  // namespace quillon::test
