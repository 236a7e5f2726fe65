// Scaled integer division: vector by vector (8u, 16s, 32s) and vector by a constant (8u, 16s).
//
// Each result is the exact quotient times 2^-scaleFactor, rounded to nearest with ties to even and saturated.
// A zero divisor gives the type's largest value for a positive dividend, the smallest for a negative one and 0 for
// zero, with the warning +6; a zero constant is the error -10. Every scale factor is accepted.
//
// The generic level computes as its design fixes it: 16s in single precision with the rounding through x + 32768
// (so a quotient within half a single-precision step of a half-integer goes to the even neighbour: 766/511 gives 2
// there), 8u in single precision, 32s in double precision with explicit rounding, the constant forms through a
// rounded single-precision factor. The other levels compute the quotient so that it rounds exactly (double
// precision for 16s and 32s, a correctly rounded single-precision division for 8u, which loses nothing) and convert
// in the current rounding mode; the constant forms multiply by the rounded factor and convert.
#include "frame/level.h"
#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/div/div_simd.h"

#include <limits>

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// 2^e as a float or double, 0 below the range and infinity above it (the same as halving or doubling 1.0).
inline float Pow2f(int e) {
  if (e < -149) return 0.0f;
  if (e > 127) return __builtin_inff();
  return __builtin_ldexpf(1.0f, e);
}
inline double Pow2(int e) {
  if (e < -1074) return 0.0;
  if (e > 1023) return __builtin_inf();
  return __builtin_ldexp(1.0, e);
}

// -sf, kept within a range where 2^-sf is already 0 or infinite (so that INT_MIN needs no negation).
inline int NegSf(int sf) { return sf < -4096 ? 4096 : (sf > 4096 ? -4096 : -sf); }

// Rounds a non-negative float to nearest with ties to even, in any rounding mode: t = x + 0.5, truncate, and step
// back from an odd integer that t equals exactly.
inline int64_t RoundHalfEvenUp(float t) {
  int64_t k = static_cast<int64_t>(t);
  if ((k & 1) != 0 && static_cast<float>(k) == t) --k;
  return k;
}
inline int64_t RoundHalfEvenUp(double t) {
  int64_t k = static_cast<int64_t>(t);
  if ((k & 1) != 0 && static_cast<double>(k) == t) --k;
  return k;
}

template <class T>
inline T ZeroDivisorValue(int64_t n) {
  if (n > 0) return std::numeric_limits<T>::max();
  if (n < 0) return std::numeric_limits<T>::min();
  return 0;
}

// ---- 16s / 16s -----------------------------------------------------------------------------------------------
int16_t Div16sGeneric(int16_t d, int16_t n, int sf) {
  // -30 <= sf <= 15, d != 0
  const float x = (static_cast<float>(n) * Pow2f(NegSf(sf))) / static_cast<float>(d);
  if (sf <= 0 && (x < -32768.0f || x > 32767.0f)) return x > 0 ? 32767 : -32768;
  const float y = x + 32768.0f;
  return static_cast<int16_t>(RoundHalfEvenUp(y + 0.5f) - 32768);
}

inline int16_t Div16sExact(int16_t d, int16_t n, int sf) {
  double q = sf <= 0 ? (static_cast<double>(n) * Pow2(NegSf(sf))) / static_cast<double>(d)
              : static_cast<double>(n) / (static_cast<double>(d) * Pow2(sf));
  q = q < -32768.0 ? -32768.0 : (q > 32767.0 ? 32767.0 : q);
  return static_cast<int16_t>(dv::CvtRoundScalar(q));
}

int Div16s(const int16_t* d, const int16_t* n, int16_t* dst, int len, int sf) {
  int flag = 0;
  for (int i = 0; i < len; ++i) {
    const int16_t di = d[i], ni = n[i];
    int16_t r;
    if (di == 0) {
      flag = 1;
      r = ZeroDivisorValue<int16_t>(ni);
    } else if (sf > 15) {
      r = 0;
    } else if (sf < -30) {
      r = ni == 0 ? 0 : ((ni > 0) == (di > 0) ? 32767 : -32768);
    } else if constexpr (kLevel == kMX) {
      r = Div16sGeneric(di, ni, sf);
    } else {
      r = Div16sExact(di, ni, sf);
    }
    dst[i] = r;
  }
  return flag;
}

// ---- 32s / 32s -----------------------------------------------------------------------------------------------
int Div32s(const int32_t* d, const int32_t* n, int32_t* dst, int len, int sf) {
  int flag = 0;
  const double a = Pow2(NegSf(sf));
  for (int i = 0; i < len; ++i) {
    const int32_t di = d[i], ni = n[i];
    int32_t r;
    if (di == 0) {
      flag = 1;
      r = ZeroDivisorValue<int32_t>(ni);
    } else if (sf > 32) {
      r = 0;
    } else if (sf < -62) {
      r = ni == 0 ? 0 : ((ni > 0) == (di > 0) ? INT32_MAX : INT32_MIN);
    } else {
      double q = (static_cast<double>(ni) * a) / static_cast<double>(di);
      q = q < -2147483648.0 ? -2147483648.0 : (q > 2147483647.0 ? 2147483647.0 : q);
      if constexpr (kLevel == kMX) {
        r = static_cast<int32_t>(q >= 0 ? RoundHalfEvenUp(q + 0.5) : -RoundHalfEvenUp(-q + 0.5));
      } else {
        r = dv::CvtRoundScalar(q);
      }
    }
    dst[i] = r;
  }
  return flag;
}

// ---- 8u / 8u -------------------------------------------------------------------------------------------------
int Div8u(const uint8_t* d, const uint8_t* n, uint8_t* dst, int len, int sf) {
  int flag = 0;
  const bool inRange = sf >= -15 && sf <= 8;
  const float a = inRange && sf < 0 ? Pow2f(-sf) : 1.0f;  // scales the dividend
  const float b = inRange && sf > 0 ? Pow2f(sf) : 1.0f;   // scales the divisor
  const float ag = Pow2f(NegSf(sf));
  for (int i = 0; i < len; ++i) {
    const uint8_t di = d[i], ni = n[i];
    uint8_t r;
    if (di == 0) {
      flag = 1;
      r = ni != 0 ? 255 : 0;
    } else if (sf > 8) {
      r = 0;
    } else if (sf < -15) {
      r = ni != 0 ? 255 : 0;
    } else if constexpr (kLevel == kMX) {
      const float q = (static_cast<float>(ni) * ag) / static_cast<float>(di);
      int64_t k = RoundHalfEvenUp(q + 0.5f);
      r = static_cast<uint8_t>(k > 255 ? 255 : k);
    } else {
      const float q = (static_cast<float>(ni) * a) / (static_cast<float>(di) * b);
      const int32_t k = dv::CvtRoundScalar(q);
      r = static_cast<uint8_t>(k > 255 ? 255 : (k < 0 ? 0 : k));
    }
    dst[i] = r;
  }
  return flag;
}

// ---- 8u / constant -------------------------------------------------------------------------------------------
// The bytes whose exact half the rounded factor puts on the wrong side, by effective divisor D = v * 2^sf.
struct Correction {
  int divisor;
  int value[3];
  int delta;
};
constexpr Correction kCorrections[] = {{14, {91, 175, 203}, -1}, {26, {169, -1, -1}, -1}, {28, {182, -1, -1}, -1},
                                       {30, {75, 195, -1}, -1},  {60, {150, -1, -1}, -1}, {122, {183, -1, -1}, +1}};

inline const Correction* FindCorrection(int v, int sf) {
  int64_t dd;
  if (sf >= 0) {
    if (sf > 8) return nullptr;
    dd = static_cast<int64_t>(v) << sf;
  } else {
    if (sf < -8 || (v & ((1 << -sf) - 1)) != 0) return nullptr;
    dd = v >> -sf;
  }
  for (const Correction& c : kCorrections)
    if (c.divisor == dd) return &c;
  return nullptr;
}

inline int Corrected(int r, int x, const Correction* c) {
  if (c == nullptr) return r;
  for (int v : c->value)
    if (v == x) return r + c->delta;
  return r;
}

void DivC8u(const uint8_t* src, uint8_t v, uint8_t* dst, int len, int sf) {
  if constexpr (kLevel == kMX) {
    const float b = Pow2f(NegSf(sf)) / static_cast<float>(v);
    const Correction* corr = b > 1.0f ? nullptr : FindCorrection(v, sf);
    for (int i = 0; i < len; ++i) {
      const int x = src[i];
      int r;
      if (x == 0) {
        r = 0;
      } else if (b > 1.0f) {
        const float p = static_cast<float>(x) * b;
        r = p > 255.0f ? 255 : static_cast<int>(RoundHalfEvenUp(p + 0.5f));
        if (r > 255) r = 255;
      } else {
        r = Corrected(static_cast<int>(RoundHalfEvenUp(static_cast<float>(x) * b + 0.5f)), x, corr);
      }
      dst[i] = static_cast<uint8_t>(r);
    }
    return;
  }
  if (sf > 8) {
    tulsZero_8u(dst, len);
    return;
  }
  if (sf < -15) {
    for (int i = 0; i < len; ++i) dst[i] = src[i] != 0 ? 255 : 0;
    return;
  }
  const float c = Pow2f(NegSf(sf)) / static_cast<float>(v);
  const Correction* corr = c > 1.0f ? nullptr : FindCorrection(v, sf);
  auto one = [c, corr](int x) {
    int32_t k = dv::CvtRoundScalar(static_cast<float>(x) * c);
    k = k > 255 ? 255 : (k < 0 ? 0 : k);
    return static_cast<uint8_t>(Corrected(k, x, corr));
  };
  if (len < 256) {
    for (int i = 0; i < len; ++i) dst[i] = one(src[i]);
    return;
  }
  // Each result depends on the byte alone: one product per byte value, then a lookup per element.
  uint8_t table[256];
  for (int x = 0; x < 256; ++x) table[x] = one(x);
  for (int i = 0; i < len; ++i) dst[i] = table[src[i]];
}

// ---- 16s / constant ------------------------------------------------------------------------------------------
void DivC16s(const int16_t* src, int16_t v, int16_t* dst, int len, int sf) {
  if constexpr (kLevel == kMX) {
    const float c = Pow2f(NegSf(sf)) / static_cast<float>(v);
    const bool small = c >= -0.9999f && c <= 1.0f;
    for (int i = 0; i < len; ++i) {
      const int16_t x = src[i];
      if (x == 0) {
        dst[i] = 0;
        continue;
      }
      const float p = static_cast<float>(x) * c;
      if (!small && !(p >= -32768.0f && p <= 32767.0f)) {
        dst[i] = p > 0 ? 32767 : -32768;
        continue;
      }
      const float s = p + 32768.0f;
      dst[i] = static_cast<int16_t>(RoundHalfEvenUp(s + 0.5f) - 32768);
    }
    return;
  }
  if (sf > 15) {
    tulsZero_16s(dst, len);
    return;
  }
  if (sf < -30) {
    for (int i = 0; i < len; ++i) {
      const int16_t x = src[i];
      dst[i] = x == 0 ? 0 : ((x > 0) == (v > 0) ? 32767 : -32768);
    }
    return;
  }
  const float c = Pow2f(NegSf(sf)) / static_cast<float>(v);
  const VF4 cv = simd::Splat<VF4>(c);
  const VF4 lo = simd::Splat<VF4>(-2147483648.0f), hi = simd::Splat<VF4>(2147483520.0f);
  int i = 0;
  for (; len - i >= 8; i += 8) {
    const auto x = simd::Load<simd::Vec<int16_t, 16>>(src + i);
    VI4 a, b;
    for (int j = 0; j < 4; ++j) {
      a[j] = x[j];
      b[j] = x[j + 4];
    }
    VF4 pa = __builtin_convertvector(a, VF4) * cv, pb = __builtin_convertvector(b, VF4) * cv;
    pa = pa < lo ? lo : (pa > hi ? hi : pa);
    pb = pb < lo ? lo : (pb > hi ? hi : pb);
    const __m128i r = _mm_packs_epi32(reinterpret_cast<__m128i>(dv::CvtRound(pa)),
                                      reinterpret_cast<__m128i>(dv::CvtRound(pb)));
    std::memcpy(dst + i, &r, 16);
  }
  for (; i < len; ++i) {
    float p = static_cast<float>(src[i]) * c;
    p = p < -2147483648.0f ? -2147483648.0f : (p > 2147483520.0f ? 2147483520.0f : p);
    const int32_t k = dv::CvtRoundScalar(p);
    dst[i] = static_cast<int16_t>(k > 32767 ? 32767 : (k < -32768 ? -32768 : k));
  }
}

}  // namespace

StatusCode tulsDiv_16s_Sfs(const int16_t* pSrc1, const int16_t* pSrc2, int16_t* pDst, int len, int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (dv::Misaligned(pSrc1) || dv::Misaligned(pSrc2) || dv::Misaligned(pDst)) {
    const int16_t* src[2] = {pSrc1, pSrc2};
    const int flag = dv::Bounce<int16_t, 2>(src, pDst, len, [scaleFactor](auto in, int16_t* out, int n) {
      return Div16s(in[0], in[1], out, n, scaleFactor);
    });
    return flag ? tulStsDivByZero : tulStsNoErr;
  }
  return Div16s(pSrc1, pSrc2, pDst, len, scaleFactor) ? tulStsDivByZero : tulStsNoErr;
}
StatusCode tulsDiv_16s_ISfs(const int16_t* pSrc, int16_t* pSrcDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDiv_16s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
}

StatusCode tulsDiv_32s_Sfs(const int32_t* pSrc1, const int32_t* pSrc2, int32_t* pDst, int len, int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (dv::Misaligned(pSrc1) || dv::Misaligned(pSrc2) || dv::Misaligned(pDst)) {
    const int32_t* src[2] = {pSrc1, pSrc2};
    const int flag = dv::Bounce<int32_t, 2>(src, pDst, len, [scaleFactor](auto in, int32_t* out, int n) {
      return Div32s(in[0], in[1], out, n, scaleFactor);
    });
    return flag ? tulStsDivByZero : tulStsNoErr;
  }
  return Div32s(pSrc1, pSrc2, pDst, len, scaleFactor) ? tulStsDivByZero : tulStsNoErr;
}
StatusCode tulsDiv_32s_ISfs(const int32_t* pSrc, int32_t* pSrcDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDiv_32s_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
}

StatusCode tulsDiv_8u_Sfs(const uint8_t* pSrc1, const uint8_t* pSrc2, uint8_t* pDst, int len, int scaleFactor) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return Div8u(pSrc1, pSrc2, pDst, len, scaleFactor) ? tulStsDivByZero : tulStsNoErr;
}
StatusCode tulsDiv_8u_ISfs(const uint8_t* pSrc, uint8_t* pSrcDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDiv_8u_Sfs(pSrc, pSrcDst, pSrcDst, len, scaleFactor);
}

StatusCode tulsDivC_8u_Sfs(const uint8_t* pSrc, uint8_t val, uint8_t* pDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 0) return tulStsDivByZeroErr;
  DivC8u(pSrc, val, pDst, len, scaleFactor);
  return tulStsNoErr;
}
StatusCode tulsDivC_8u_ISfs(uint8_t val, uint8_t* pSrcDst, int len, int scaleFactor) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDivC_8u_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
}

StatusCode tulsDivC_16s_Sfs(const int16_t* pSrc, int16_t val, int16_t* pDst, int len, int scaleFactor) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (val == 0) return tulStsDivByZeroErr;
  if (dv::Misaligned(pSrc) || dv::Misaligned(pDst)) {
    const int16_t* src[1] = {pSrc};
    dv::Bounce<int16_t, 1>(src, pDst, len, [val, scaleFactor](auto in, int16_t* out, int n) {
      DivC16s(in[0], val, out, n, scaleFactor);
      return 0;
    });
    return tulStsNoErr;
  }
  DivC16s(pSrc, val, pDst, len, scaleFactor);
  return tulStsNoErr;
}
StatusCode tulsDivC_16s_ISfs(int16_t val, int16_t* pSrcDst, int len, int scaleFactor) {
  if (pSrcDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulsDivC_16s_Sfs(pSrcDst, val, pSrcDst, len, scaleFactor);
}

}  // namespace quillon::QUILLON_LEVEL_NS
