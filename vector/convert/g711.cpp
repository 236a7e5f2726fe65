// G.711 companding: linear samples (16-bit, or single precision with 1.0 standing for 32768) to 8-bit A-law and
// mu-law codes, codes back to linear values, and code-to-code conversion by fixed tables. Scalar code, the same
// results at every level; the decoders and converters work in place as well. The float encoders run with every
// exception masked (a NaN or an out-of-range sample never traps) and put the caller's control register back
// exactly, flags included; they round by the caller's rounding field.
#include "frame/level.h"

#include <array>
#include <cstdint>

#include "vector/convert/convert.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

constexpr int16_t ALawValue(uint8_t y) {
  const int z = y ^ 0x55;
  const int seg = (z >> 4) & 7;
  const int q = z & 0xF;
  const int m = seg == 0 ? (q << 4) + 8 : ((q << 4) + 0x108) << (seg - 1);
  return static_cast<int16_t>((y & 0x80) ? m : -m);
}
constexpr int16_t MuLawValue(uint8_t y) {
  const int u = static_cast<uint8_t>(~y);
  const int seg = (u >> 4) & 7;
  const int q = u & 0xF;
  const int t = ((q << 3) + 0x84) << seg;
  return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}
// Magnitude index maps between the laws (index 0 the smallest magnitude).
constexpr int MuIndexOfA(int i) {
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
constexpr int AIndexOfMu(int j) {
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

struct Tables {
  std::array<int16_t, 256> alaw{}, mulaw{};
  std::array<uint8_t, 256> aToMu{}, muToA{};
};
constexpr Tables MakeTables() {
  Tables t;
  for (int c = 0; c < 256; ++c) {
    const auto y = static_cast<uint8_t>(c);
    t.alaw[c] = ALawValue(y);
    t.mulaw[c] = MuLawValue(y);
    t.aToMu[c] = static_cast<uint8_t>((c & 0x80) | (0x7F ^ MuIndexOfA((c ^ 0x55) & 0x7F)));
    t.muToA[c] = static_cast<uint8_t>((c & 0x80) | (0x55 ^ AIndexOfMu((~c) & 0x7F)));
  }
  return t;
}
constexpr Tables kTables = MakeTables();

inline uint8_t ALawCode(int a) {
  constexpr int kEnds[8] = {31, 63, 127, 255, 511, 1023, 2047, 4095};
  int b = a >> 3;
  int mask = 0xD5;
  if (b < 0) {
    b = ~b;
    mask = 0x55;
  }
  int seg = 0;
  while (b > kEnds[seg]) ++seg;
  const int q = (seg < 2 ? (b >> 1) : (b >> seg)) & 0xF;
  return static_cast<uint8_t>(((seg << 4) | q) ^ mask);
}
// The code without its sign bit; the caller adds 0x80 for a positive sample.
inline uint8_t MuLawMagnitude(int a) {
  int c = (a >= 0 ? (a >> 2) : ((~a) >> 2)) + 33;
  if (c > 8191) c = 8191;
  int e = 1;
  for (int t = c >> 6; t != 0; t >>= 1) ++e;
  return static_cast<uint8_t>(((8 - e) << 4) | (15 - ((c >> e) & 0xF)));
}

// Float to the 16-bit scale, rounded half away from zero in single precision; a NaN gives 0.
inline int FloatTo16(float x) {
  const float v = x * 32768.0f;
  if (v > 32767.0f) return 32767;
  if (v < -32768.0f) return -32768;
  if (v != v) return 0;
  return v < 0.0f ? static_cast<int>(v - 0.5f) : static_cast<int>(v + 0.5f);
}

template <class S, class D, class F>
StatusCode Each(const S* src, D* dst, int len, F one) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  for (int i = 0; i < len; ++i) cvt::StoreOne<D>(dst + i, one(cvt::LoadOne<S>(src + i)));
  return tulStsNoErr;
}

// The float encoders' loop; out of line, so that none of its floating-point work moves across the control
// register writes around it.
template <bool kMuLaw>
__attribute__((noinline)) void EncodeFloat(const float* src, uint8_t* dst, int len) {
  for (int i = 0; i < len; ++i) {
    const float x = src[i];
    if constexpr (kMuLaw) {
      dst[i] = static_cast<uint8_t>(MuLawMagnitude(FloatTo16(x)) | (x >= 0.0f ? 0x80 : 0));
    } else {
      dst[i] = ALawCode(FloatTo16(x));
    }
  }
}

template <bool kMuLaw>
StatusCode EncodeFloatMasked(const float* src, uint8_t* dst, int len) {
  if (src == nullptr || dst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  cvt::UnderCsr(cvt::kKeepRounding, [&] { EncodeFloat<kMuLaw>(src, dst, len); });
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsLinToALaw_32f8u(const float* pSrc, uint8_t* pDst, int len) {
  return EncodeFloatMasked<false>(pSrc, pDst, len);
}
StatusCode tulsLinToMuLaw_32f8u(const float* pSrc, uint8_t* pDst, int len) {
  return EncodeFloatMasked<true>(pSrc, pDst, len);
}
StatusCode tulsLinToALaw_16s8u(const int16_t* pSrc, uint8_t* pDst, int len) {
  return Each(pSrc, pDst, len, [](int16_t a) { return ALawCode(a); });
}
StatusCode tulsLinToMuLaw_16s8u(const int16_t* pSrc, uint8_t* pDst, int len) {
  return Each(pSrc, pDst, len,
              [](int16_t a) { return static_cast<uint8_t>(MuLawMagnitude(a) | (a >= 0 ? 0x80 : 0)); });
}
StatusCode tulsALawToLin_8u32f(const uint8_t* pSrc, float* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return static_cast<float>(kTables.alaw[c]) * 3.0517578125e-05f; });
}
StatusCode tulsMuLawToLin_8u32f(const uint8_t* pSrc, float* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return static_cast<float>(kTables.mulaw[c]) * 3.0517578125e-05f; });
}
StatusCode tulsALawToLin_8u16s(const uint8_t* pSrc, int16_t* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return kTables.alaw[c]; });
}
StatusCode tulsMuLawToLin_8u16s(const uint8_t* pSrc, int16_t* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return kTables.mulaw[c]; });
}
StatusCode tulsALawToMuLaw_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return kTables.aToMu[c]; });
}
StatusCode tulsMuLawToALaw_8u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return Each(pSrc, pDst, len, [](uint8_t c) { return kTables.muToA[c]; });
}

}  // namespace quillon::QUILLON_LEVEL_NS
