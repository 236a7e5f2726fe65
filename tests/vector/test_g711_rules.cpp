// The G.711 rules the reference states (waveprim-convert.md), at every level: the encoders and decoders against the
// classic integer G.711 routines that Python's audioop runs (written out below from their published form), the
// mu-law encoders' rule for negative samples, the 32f forms' rounding and sign, and the code converters' index
// tables with the count of codes they send elsewhere than decoding and encoding again would.
// tests/host/check_g711_audioop.py holds the library against audioop itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// --- audioop's routines (the classic public-domain g711 code, 16-bit scale) ----------------------------------------

int Search(int val, const int* table, int size) {
  for (int i = 0; i < size; ++i) {
    if (val <= table[i]) return i;
  }
  return size;
}

uint8_t AudioopLinToALaw(int16_t pcm) {
  static const int kSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int val = pcm >> 3;
  int mask;
  if (val >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    val = -val - 1;
  }
  const int seg = Search(val, kSegEnd, 8);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int aval = seg << 4;
  aval |= seg < 2 ? (val >> 1) & 0xF : (val >> seg) & 0xF;
  return static_cast<uint8_t>(aval ^ mask);
}

uint8_t AudioopLinToMuLaw(int16_t pcm) {
  static const int kSegEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
  int val = pcm >> 2;
  int mask;
  if (val < 0) {
    val = -val;  // the magnitude -x (the library codes -x - 1)
    mask = 0x7F;
  } else {
    mask = 0xFF;
  }
  if (val > 8159) val = 8159;
  val += 0x84 >> 2;
  const int seg = Search(val, kSegEnd, 8);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((seg << 4) | ((val >> (seg + 1)) & 0xF)) ^ mask);
}

int16_t AudioopALawToLin(uint8_t a) {
  a ^= 0x55;
  int t = (a & 0xF) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else if (seg == 1) {
    t += 0x108;
  } else {
    t += 0x108;
    t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

int16_t AudioopMuLawToLin(uint8_t u) {
  u = static_cast<uint8_t>(~u);
  int t = ((u & 0xF) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// --- The converters' index tables as the reference gives them --------------------------------------------------

int MuIndexOfALaw(int i) {
  if (i <= 6) return 2 * i + 1;
  if (i <= 24) return i + 8;
  if (i <= 26) return i + 7;
  if (i <= 28) return i + 6;
  if (i <= 30) return i + 5;
  if (i <= 44) return i + 4;
  if (i <= 46) return i + 3;
  if (i <= 62) return i + 2;
  if (i <= 79) return i + 1;
  return i;
}

int ALawIndexOfMu(int j) {
  if (j <= 15) return j >> 1;
  if (j <= 32) return j - 8;
  if (j == 33) return 26;
  if (j == 34) return 28;
  if (j == 35) return 30;
  if (j <= 47) return j - 4;
  if (j == 48) return 45;
  if (j <= 63) return j - 2;
  if (j <= 80) return j - 1;
  return j;
}

// --- The library over every sample and every code --------------------------------------------------------------

struct Library {
  std::vector<uint8_t> mu, alaw;                       // by sample + 32768
  std::vector<int16_t> muDec, aDec;                    // by code
  std::vector<float> muDec32, aDec32;                  // by code
  std::vector<uint8_t> aToMu, muToA;                   // by code
  Library() : mu(65536), alaw(65536), muDec(256), aDec(256), muDec32(256), aDec32(256), aToMu(256), muToA(256) {
    std::vector<int16_t> samples(65536);
    for (int k = 0; k < 65536; ++k) samples[k] = static_cast<int16_t>(k - 32768);
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(c);
    EXPECT_EQ(tulsLinToMuLaw_16s8u(samples.data(), mu.data(), 65536), tulStsNoErr);
    EXPECT_EQ(tulsLinToALaw_16s8u(samples.data(), alaw.data(), 65536), tulStsNoErr);
    EXPECT_EQ(tulsMuLawToLin_8u16s(codes.data(), muDec.data(), 256), tulStsNoErr);
    EXPECT_EQ(tulsALawToLin_8u16s(codes.data(), aDec.data(), 256), tulStsNoErr);
    EXPECT_EQ(tulsMuLawToLin_8u32f(codes.data(), muDec32.data(), 256), tulStsNoErr);
    EXPECT_EQ(tulsALawToLin_8u32f(codes.data(), aDec32.data(), 256), tulStsNoErr);
    EXPECT_EQ(tulsALawToMuLaw_8u(codes.data(), aToMu.data(), 256), tulStsNoErr);
    EXPECT_EQ(tulsMuLawToALaw_8u(codes.data(), muToA.data(), 256), tulStsNoErr);
  }
  uint8_t Mu(int x) const { return mu[x + 32768]; }
  uint8_t A(int x) const { return alaw[x + 32768]; }
};

class G711Rules : public LevelTest {};

TEST_P(G711Rules, ALawEncodingAndEveryDecoderAreAudioops) {
  const Library lib;
  for (int x = -32768; x <= 32767; ++x) {
    ASSERT_EQ(lib.A(x), AudioopLinToALaw(static_cast<int16_t>(x))) << "x = " << x;
  }
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(lib.aDec[c], AudioopALawToLin(static_cast<uint8_t>(c))) << "A-law code " << c;
    EXPECT_EQ(lib.muDec[c], AudioopMuLawToLin(static_cast<uint8_t>(c))) << "mu-law code " << c;
    EXPECT_EQ(lib.aDec32[c], std::ldexp(static_cast<float>(lib.aDec[c]), -15)) << "A-law code " << c;
    EXPECT_EQ(lib.muDec32[c], std::ldexp(static_cast<float>(lib.muDec[c]), -15)) << "mu-law code " << c;
  }
}

TEST_P(G711Rules, MuLawCodesANegativeSampleAsMinusXMinusOne) {
  const Library lib;
  int differ = 0;
  for (int x = -32768; x < 0; ++x) {
    ASSERT_EQ(lib.Mu(x), lib.Mu(-x - 1) & 0x7F) << "x = " << x;
    differ += lib.Mu(x) != AudioopLinToMuLaw(static_cast<int16_t>(x));
  }
  for (int x = 0; x <= 32767; ++x) {
    ASSERT_EQ(lib.Mu(x), AudioopLinToMuLaw(static_cast<int16_t>(x))) << "x = " << x;
  }
  EXPECT_EQ(differ, 508) << "negative samples coded otherwise than by audioop.lin2ulaw";
  // The worked example: -1 gives 0x7f, which decodes to 0; audioop gives 0x7e, which decodes to -8.
  EXPECT_EQ(lib.Mu(-1), 0x7F);
  EXPECT_EQ(lib.muDec[0x7F], 0);
  EXPECT_EQ(AudioopLinToMuLaw(-1), 0x7E);
  EXPECT_EQ(lib.muDec[0x7E], -8);
}

// The 32f encoders: v = x * 32768 rounded as the reference says, then coded as the 16s forms code it; the mu-law
// sign from x.
TEST_P(G711Rules, FloatEncodersRoundThenCodeAsTheIntegerForms) {
  const Library lib;
  struct Row {
    float v;  // x * 32768
    int a;    // the integer the reference's rounding gives
  };
  const Row rows[] = {{0.0f, 0},          {0.49f, 0},         {0.49999997f, 1},    {0.5f, 1},        {1.5f, 2},
                      {-0.5f, -1},        {-0.49f, 0},        {-1.5f, -2},         {2.5f, 3},        {-2.5f, -3},
                      {32766.5f, 32767},  {32767.0f, 32767},  {40000.0f, 32767},   {-32768.0f, -32768},
                      {-1e9f, -32768},    {100.25f, 100},     {-100.75f, -101}};
  for (const Row& r : rows) {
    const float x = r.v / 32768.0f;
    uint8_t mu = 0, a = 0;
    ASSERT_EQ(tulsLinToMuLaw_32f8u(&x, &mu, 1), tulStsNoErr);
    ASSERT_EQ(tulsLinToALaw_32f8u(&x, &a, 1), tulStsNoErr);
    const int want = r.a == 0 && std::signbit(x) ? lib.Mu(0) & 0x7F : lib.Mu(r.a);
    EXPECT_EQ(mu, want) << "v = " << r.v;
    EXPECT_EQ(a, lib.A(r.a)) << "v = " << r.v;
  }
  // Every 16-bit value as a float codes as that value.
  std::vector<float> x(65536);
  for (int k = 0; k < 65536; ++k) x[k] = static_cast<float>(k - 32768) / 32768.0f;
  std::vector<uint8_t> mu(65536), a(65536);
  ASSERT_EQ(tulsLinToMuLaw_32f8u(x.data(), mu.data(), 65536), tulStsNoErr);
  ASSERT_EQ(tulsLinToALaw_32f8u(x.data(), a.data(), 65536), tulStsNoErr);
  EXPECT_EQ(mu, lib.mu);
  EXPECT_EQ(a, lib.alaw);
  // The sign rows: -0.0 and a small negative x.
  const float special[3] = {-0.0f, -1e-6f, 0.0f};
  uint8_t m[3];
  ASSERT_EQ(tulsLinToMuLaw_32f8u(special, m, 3), tulStsNoErr);
  EXPECT_EQ(m[0], 0xFF);
  EXPECT_EQ(m[1], 0x7F);
  EXPECT_EQ(m[2], 0xFF);
}

TEST_P(G711Rules, CodeConversionsAreTheIndexTables) {
  const Library lib;
  int aElsewhere = 0, muElsewhere = 0;
  for (int c = 0; c < 256; ++c) {
    const int i = (c ^ 0x55) & 0x7F, j = ~c & 0x7F;
    EXPECT_EQ(lib.aToMu[c], (c & 0x80) | (0x7F ^ MuIndexOfALaw(i))) << "A-law code " << c;
    EXPECT_EQ(lib.muToA[c], (c & 0x80) | (0x55 ^ ALawIndexOfMu(j))) << "mu-law code " << c;
    const bool aOff = lib.aToMu[c] != lib.Mu(lib.aDec[c]);
    const bool muOff = lib.muToA[c] != lib.A(lib.muDec[c]);
    aElsewhere += aOff;
    muElsewhere += muOff;
    EXPECT_EQ(aOff, (c & 0x7F) <= 0x0F) << "A-law code " << c << ": 0x00-0x0f and 0x80-0x8f only";
  }
  EXPECT_EQ(aElsewhere, 32);
  EXPECT_EQ(muElsewhere, 44);
  // The worked example: A-law 0x00 (-5504) converts to mu-law 0x2a (-5372); encoding -5504 gives 0x29 (-5628).
  EXPECT_EQ(lib.aDec[0x00], -5504);
  EXPECT_EQ(lib.aToMu[0x00], 0x2A);
  EXPECT_EQ(lib.muDec[0x2A], -5372);
  EXPECT_EQ(lib.Mu(-5504), 0x29);
  EXPECT_EQ(lib.muDec[0x29], -5628);
}

QUILLON_AT_EVERY_LEVEL(G711Rules);

}  // namespace
}  // namespace quillon::test
