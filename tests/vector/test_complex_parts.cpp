// Complex split and join, conjugation and power spectrum: argument checks in their order, bit-exact moves of every
// pattern, the level rule of the conjugate's negation, the separate and fused sums of squares by level and
// alignment, lengths and alignments, the permitted overlaps, and the level entries that other operations call.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/div_unary_util.h"
#include "support/levels.h"

namespace quillon::mx {
#include "level_entries.h"
}
namespace quillon::m7 {
#include "level_entries.h"
}
namespace quillon::u8 {
#include "level_entries.h"
StatusCode ownsConj_32fc_U8(const Complex32f* pSrc, Complex32f* pDst, int len);
}
namespace quillon::n8 {
#include "level_entries.h"
StatusCode ownsConj_32fc_U8(const Complex32f* pSrc, Complex32f* pDst, int len);
}
namespace quillon::y8 {
#include "level_entries.h"
}
namespace quillon::e9 {
#include "level_entries.h"
}
namespace quillon::l9 {
#include "level_entries.h"
}

namespace quillon::test {
namespace {

using C = Complex32f;

// Words that must survive any move bit for bit: signalling and quiet NaNs with payloads, zeros, denormals,
// infinities and ordinary numbers of both signs.
const uint32_t kWords[] = {0x7f800001u, 0xffa00005u, 0x7fc12345u, 0x80000000u, 0x00000000u, 0x00000001u,
                           0x807fffffu, 0x7f800000u, 0xff800000u, 0x3f800000u, 0xc0490fdbu, 0x12345678u};
constexpr int kNumWords = sizeof kWords / sizeof kWords[0];

std::vector<float> PatternFloats(int n, int seed) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = F(kWords[(i * 7 + seed) % kNumWords]);
  return v;
}

class ComplexParts : public LevelTest {};

TEST_P(ComplexParts, ChecksInTheirOrder) {
  C c[2] = {{1, 2}, {3, 4}};
  float a[2] = {5, 6}, b[2] = {7, 8};
  EXPECT_EQ(tulsReal_32fc(nullptr, a, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsReal_32fc(c, a, 0), tulStsSizeErr);
  EXPECT_EQ(tulsImag_32fc(c, nullptr, -1), tulStsNullPtrErr);
  EXPECT_EQ(tulsImag_32fc(c, a, -1), tulStsSizeErr);
  EXPECT_EQ(tulsCplxToReal_32fc(c, a, nullptr, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsCplxToReal_32fc(c, nullptr, b, 2), tulStsNullPtrErr);
  EXPECT_EQ(tulsCplxToReal_32fc(c, a, b, 0), tulStsSizeErr);
  // RealToCplx: destination, then length, then the two sources.
  EXPECT_EQ(tulsRealToCplx_32f(a, b, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsRealToCplx_32f(nullptr, nullptr, c, 0), tulStsSizeErr);
  EXPECT_EQ(tulsRealToCplx_32f(nullptr, nullptr, c, 2), tulStsNullPtrErr);
  // Conjugation and power spectrum: pointers, then length.
  EXPECT_EQ(tulsConj_32fc(nullptr, c, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConj_32fc(c, c, 0), tulStsSizeErr);
  EXPECT_EQ(tulsConj_32fc_I(nullptr, -3), tulStsNullPtrErr);
  EXPECT_EQ(tulsConj_32fc_I(c, -3), tulStsSizeErr);
  EXPECT_EQ(tulsConjFlip_32fc(c, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsConjFlip_32fc(c, c + 1, 0), tulStsSizeErr);
  EXPECT_EQ(tulsPowerSpectr_32f(a, nullptr, b, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPowerSpectr_32f(a, a, b, 0), tulStsSizeErr);
  EXPECT_EQ(tulsPowerSpectr_32fc(nullptr, a, 0), tulStsNullPtrErr);
  EXPECT_EQ(tulsPowerSpectr_32fc(c, a, -1), tulStsSizeErr);
  // Nothing was written.
  EXPECT_EQ(c[0].re, 1.0f);
  EXPECT_EQ(c[1].im, 4.0f);
  EXPECT_EQ(a[0], 5.0f);
  EXPECT_EQ(b[1], 8.0f);
}

TEST_P(ComplexParts, SplitAndJoinMoveEveryPatternBitForBit) {
  for (int len = 1; len <= 40; ++len) {
    const std::vector<float> src = PatternFloats(2 * len, len);
    const std::vector<float> re = PatternFloats(len, 3), im = PatternFloats(len, 5);
    for (int off = 0; off < 36; off += (off < 16 ? 4 : 1)) {
      Guarded<float> d1(len, off), d2(len, off + 8);
      Guarded<C> dc(len, off);
      const C* s = reinterpret_cast<const C*>(src.data());
      ASSERT_EQ(tulsReal_32fc(s, d1.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsImag_32fc(s, d2.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(Bits(d1.at(i)), Bits(src[2 * i])) << len << " " << off << " " << i;
        ASSERT_EQ(Bits(d2.at(i)), Bits(src[2 * i + 1])) << len << " " << off << " " << i;
      }
      ASSERT_EQ(tulsCplxToReal_32fc(s, d2.get(), d1.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(Bits(d2.at(i)), Bits(src[2 * i]));
        ASSERT_EQ(Bits(d1.at(i)), Bits(src[2 * i + 1]));
      }
      for (int which = 0; which < 3; ++which) {
        const float* r = which == 2 ? nullptr : re.data();
        const float* m = which == 1 ? nullptr : im.data();
        ASSERT_EQ(tulsRealToCplx_32f(r, m, dc.get(), len), tulStsNoErr);
        for (int i = 0; i < len; ++i) {
          ASSERT_EQ(Bits(dc.at(i).re), r ? Bits(re[i]) : 0u) << which << " " << len << " " << off << " " << i;
          ASSERT_EQ(Bits(dc.at(i).im), m ? Bits(im[i]) : 0u) << which << " " << len << " " << off << " " << i;
        }
      }
      ASSERT_TRUE(d1.Intact() && d2.Intact() && dc.Intact()) << len << " " << off;
    }
  }
}

TEST_P(ComplexParts, PartsPackIntoTheFrontOfTheSource) {
  for (int len : {1, 7, 8, 9, 33}) {
    for (int part = 0; part < 2; ++part) {
      std::vector<float> buf = PatternFloats(2 * len, 2);
      const std::vector<float> orig = buf;
      C* c = reinterpret_cast<C*>(buf.data());
      ASSERT_EQ(part == 0 ? tulsReal_32fc(c, buf.data(), len) : tulsImag_32fc(c, buf.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(Bits(buf[i]), Bits(orig[2 * i + part])) << len << " " << i;
    }
  }
}

// ---- conjugation -----------------------------------------------------------------------------------------------
// The imaginary part each level writes for a given one, under the default control register.
uint32_t ConjImag(int level, uint32_t im) {
  if (level != 0) return im ^ 0x80000000u;
  if ((im & 0x7fffffffu) == 0) return 0;                           // 0 - (+-0) = +0
  if ((im & 0x7fffffffu) > 0x7f800000u) return im | 0x00400000u;  // NaN: quiet, same sign and payload
  return im ^ 0x80000000u;
}

TEST_P(ComplexParts, ConjugateNegatesByTheLevelsRule) {
  // Every pattern as a real and as an imaginary part, in the vector body and in the tail.
  const int len = 2 * kNumWords + 3;
  std::vector<C> z(len), out(len), flip(len);
  for (int i = 0; i < len; ++i) z[i] = C{F(kWords[(i + 4) % kNumWords]), F(kWords[i % kNumWords])};
  ASSERT_EQ(tulsConj_32fc(z.data(), out.data(), len), tulStsNoErr);
  ASSERT_EQ(tulsConjFlip_32fc(z.data(), flip.data(), len), tulStsNoErr);
  std::vector<C> inPlace = z;
  ASSERT_EQ(tulsConj_32fc_I(inPlace.data(), len), tulStsNoErr);
  for (int i = 0; i < len; ++i) {
    const uint32_t want = ConjImag(level(), Bits(z[i].im));
    EXPECT_EQ(Bits(out[i].re), Bits(z[i].re)) << i;
    EXPECT_EQ(Bits(out[i].im), want) << i;
    EXPECT_EQ(Bits(inPlace[i].re), Bits(z[i].re)) << i;
    EXPECT_EQ(Bits(inPlace[i].im), want) << i;
    EXPECT_EQ(Bits(flip[len - 1 - i].re), Bits(z[i].re)) << i;
    EXPECT_EQ(Bits(flip[len - 1 - i].im), want) << i;
  }
}

TEST_P(ComplexParts, ConjugateFlagsAndRoundingByLevel) {
  // A signalling NaN imaginary part raises the invalid flag only at mx; rounding toward minus infinity makes the
  // conjugate of (3, +0) a -0 there; with denormals-are-zero a denormal imaginary part becomes +0 at mx.
  std::vector<C> z(13, C{1, 2}), out(13);
  z[11].im = F(0x7fa00000u);
  uint32_t after = WithCsr(kCsrDefault, [&] { tulsConj_32fc(z.data(), out.data(), 13); });
  EXPECT_EQ((after & kInvalidFlag) != 0, level() == 0);
  z[11].im = 0.0f;
  after = WithCsr(kCsrDefault | 0x2000u, [&] { tulsConj_32fc(z.data(), out.data(), 13); });
  EXPECT_EQ(Bits(out[11].im), 0x80000000u);
  z[11].im = F(0x00000010u);
  after = WithCsr(kCsrDefault | 0x40u, [&] { tulsConj_32fc(z.data(), out.data(), 13); });
  EXPECT_EQ(Bits(out[11].im), level() == 0 ? 0u : 0x80000010u);
  EXPECT_EQ(out[3].im, -2.0f);
}

TEST_P(ComplexParts, ConjugateLengthsAndAlignments) {
  std::mt19937 g(3);
  for (int len = 1; len <= 40; ++len) {
    const auto v = RandomFloats(g, 2 * len);
    const C* z = reinterpret_cast<const C*>(v.data());
    for (int off : {0, 4, 8, 12, 16, 24, 1, 2}) {
      Guarded<C> a(len, off), f(len, off);
      ASSERT_EQ(tulsConj_32fc(z, a.get(), len), tulStsNoErr);
      ASSERT_EQ(tulsConjFlip_32fc(z, f.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(a.at(i).re, z[i].re);
        ASSERT_EQ(a.at(i).im, -z[i].im) << len << " " << off << " " << i;
        ASSERT_EQ(f.at(i).re, z[len - 1 - i].re);
        ASSERT_EQ(f.at(i).im, -z[len - 1 - i].im) << len << " " << off << " " << i;
      }
      a.fill(std::vector<C>(z, z + len));
      ASSERT_EQ(tulsConj_32fc_I(a.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(a.at(i).im, -z[i].im);
      a.fill(std::vector<C>(z, z + len));
      ASSERT_EQ(tulsConj_32fc(a.get(), a.get(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(a.at(i).im, -z[i].im);
      ASSERT_TRUE(a.Intact() && f.Intact()) << len << " " << off;
    }
  }
}

// The entries that the correlation and the DCT call at their own level: the bits of the export at that level.
TEST_P(ComplexParts, LevelEntriesOfTheConjugates) {
  using Conj = StatusCode (*)(const C*, C*, int);
  using ConjI = StatusCode (*)(C*, int);
  const std::array<Conj, 7> conj = {mx::tulsConj_32fc, m7::tulsConj_32fc, u8::tulsConj_32fc, n8::tulsConj_32fc,
                                    y8::tulsConj_32fc, e9::tulsConj_32fc, l9::tulsConj_32fc};
  const std::array<ConjI, 7> conjI = {mx::tulsConj_32fc_I, m7::tulsConj_32fc_I, u8::tulsConj_32fc_I,
                                      n8::tulsConj_32fc_I, y8::tulsConj_32fc_I, e9::tulsConj_32fc_I,
                                      l9::tulsConj_32fc_I};
  std::vector<C> z(21);
  for (int i = 0; i < 21; ++i) z[i] = C{F(kWords[i % kNumWords]), F(kWords[(i + 3) % kNumWords])};
  std::vector<C> want(21), got(21);
  ASSERT_EQ(tulsConj_32fc(z.data(), want.data(), 21), tulStsNoErr);
  std::vector<Conj> entries = {conj[level()]};
  if (level() == 2) entries.push_back(u8::ownsConj_32fc_U8);
  if (level() == 3) entries.push_back(n8::ownsConj_32fc_U8);
  for (Conj e : entries) {
    EXPECT_EQ(e(nullptr, got.data(), 1), tulStsNullPtrErr);
    EXPECT_EQ(e(z.data(), got.data(), 0), tulStsSizeErr);
    ASSERT_EQ(e(z.data(), got.data(), 21), tulStsNoErr);
    EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(C) * 21), 0);
  }
  got = z;
  ASSERT_EQ(conjI[level()](got.data(), 21), tulStsNoErr);
  EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(C) * 21), 0);
}

// ---- power spectrum --------------------------------------------------------------------------------------------
// re = 1 + 2^-12, im = 2^-12: re*re + im*im is 1 + 2^-11 + 2^-23 exactly; the separately rounded square of re
// loses its 2^-24 bit, so the separate form gives 1 + 2^-11 and the fused form 1 + 2^-11 + 2^-23.
constexpr float kRe = 1.0f + 0x1p-12f, kIm = 0x1p-12f;
constexpr float kSeparate = 1.0f + 0x1p-11f, kFused = 1.0f + 0x1p-11f + 0x1p-23f;

TEST_P(ComplexParts, PowerSpectrumValues) {
  const C z[] = {{3, 4}, {-0.0f, -0.0f}, {1e20f, 0}, {NAN, 1}, {-2, 0.5f}, {1e-30f, 0}, {0, -INFINITY}};
  const float want[] = {25, 0, INFINITY, NAN, 4.25f, 0, INFINITY};
  float re[7], im[7], out[7], out2[7];
  for (int i = 0; i < 7; ++i) {
    re[i] = z[i].re;
    im[i] = z[i].im;
  }
  ASSERT_EQ(tulsPowerSpectr_32fc(z, out, 7), tulStsNoErr);
  ASSERT_EQ(tulsPowerSpectr_32f(re, im, out2, 7), tulStsNoErr);
  for (int i = 0; i < 7; ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(out[i]) && std::isnan(out2[i]));
    } else {
      EXPECT_EQ(Bits(out[i]), Bits(want[i])) << i;
      EXPECT_EQ(Bits(out2[i]), Bits(want[i])) << i;
    }
  }
}

TEST_P(ComplexParts, PowerSpectrumSeparateOrFusedByLevelAndPosition) {
  for (int len : {1, 7, 8, 9, 15, 16, 17, 31, 33}) {
    for (int off = 0; off < 36; off += 4) {
      const int offs[] = {off, off + 1};
      for (int o : offs) {
        std::vector<C> z(len, C{kRe, kIm});
        std::vector<float> re(len, kRe), im(len, kIm);
        Guarded<float> a(len, o), b(len, o);
        ASSERT_EQ(tulsPowerSpectr_32fc(z.data(), a.get(), len), tulStsNoErr);
        ASSERT_EQ(tulsPowerSpectr_32f(re.data(), im.data(), b.get(), len), tulStsNoErr);
        ASSERT_TRUE(a.Intact() && b.Intact());
        // At l9 the interleaved form fuses the elements before a 32-byte boundary, or all of them when the
        // destination is not 4-byte aligned.
        const int head = (o % 4 != 0) ? len : std::min(len, ((32 - o % 32) % 32) / 4);
        for (int i = 0; i < len; ++i) {
          const bool fusedC = level() == 6 && i < head;
          EXPECT_EQ(a.at(i), fusedC ? kFused : kSeparate) << len << " " << o << " " << i;
          EXPECT_EQ(b.at(i), level() == 6 ? kFused : kSeparate) << len << " " << o << " " << i;
        }
      }
    }
  }
}

TEST_P(ComplexParts, PowerSpectrumInPlace) {
  std::mt19937 g(4);
  for (int len : {1, 9, 40}) {
    const auto re = RandomFloats(g, len), im = RandomFloats(g, len);
    std::vector<float> want(len), a = re, b = im;
    ASSERT_EQ(tulsPowerSpectr_32f(re.data(), im.data(), want.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsPowerSpectr_32f(a.data(), im.data(), a.data(), len), tulStsNoErr);
    ASSERT_EQ(tulsPowerSpectr_32f(re.data(), b.data(), b.data(), len), tulStsNoErr);
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
    // The interleaved form packing its results into the front of the source.
    alignas(64) static float buf[80];
    for (int i = 0; i < len; ++i) {
      buf[2 * i] = re[i];
      buf[2 * i + 1] = im[i];
    }
    // The same destination alignment (l9 fuses the elements before a 32-byte boundary).
    alignas(64) static float wantC[40];
    ASSERT_EQ(tulsPowerSpectr_32fc(reinterpret_cast<C*>(buf), wantC, len), tulStsNoErr);
    ASSERT_EQ(tulsPowerSpectr_32fc(reinterpret_cast<C*>(buf), buf, len), tulStsNoErr);
    for (int i = 0; i < len; ++i) {
      EXPECT_EQ(buf[i], wantC[i]);
      EXPECT_LE(UlpDiff(buf[i], static_cast<float>(double{re[i]} * re[i] + double{im[i]} * im[i])), 1);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexParts);

}  // namespace
}  // namespace quillon::test
