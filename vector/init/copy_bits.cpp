// Copy_1u: a string of bits from any bit of a source byte array to any bit of a destination byte array. Bit
// positions count from the most significant bit of each byte; only the low three bits of an offset count. The
// destination bits around the range keep their values; no byte after the last one holding a bit of the range is
// read (source) or written (destination).
#include "frame/level.h"

#include <cstring>

namespace quillon::QUILLON_LEVEL_NS {

namespace {

// Mask of the top `bits` bits of a byte (0..8).
inline uint8_t Top(int bits) { return static_cast<uint8_t>(0xFF00u >> bits); }

// Stores the top `bits` bits of v into *p, keeping its other bits.
inline void PutTop(uint8_t* p, unsigned v, int bits) {
  const uint8_t m = Top(bits);
  *p = static_cast<uint8_t>((v & m) | (*p & ~m));
}

// Below 16 bits: bit by bit with one-bit masks, two bits a pass.
void CopyBitsOneByOne(const uint8_t* src, int s, uint8_t* dst, int d, int len) {
  unsigned sm = 0x80u >> s, dm = 0x80u >> d;
  auto step = [&] {
    if (*src & sm) *dst = static_cast<uint8_t>(*dst | dm);
    else *dst = static_cast<uint8_t>(*dst & ~dm);
    if ((sm >>= 1) == 0) sm = 0x80, ++src;
    if ((dm >>= 1) == 0) dm = 0x80, ++dst;
  };
  for (int k = 0; k + 1 < len; k += 2) {
    step();
    step();
  }
  if (len & 1) step();
}

// Byte-merge method, source side first: the source is brought to a byte boundary, then whole destination bytes are
// copied or merged from two source bytes.
void CopyBitsByteMerge(const uint8_t* sp, int s, uint8_t* dp, int d, int64_t len) {
  if (s != 0) {
    const int k = 8 - s;
    const unsigned v = (static_cast<unsigned>(*sp) << s) & 0xFF;  // the k bits at the top
    if (s >= d) {
      const uint8_t m = static_cast<uint8_t>(Top(d + k) & ~Top(d));
      *dp = static_cast<uint8_t>(((v >> d) & m) | (*dp & ~m));
      d += k;
      if (d == 8) ++dp, d = 0;
    } else {
      PutTop(dp, (static_cast<unsigned>(*dp) & Top(d)) | (v >> d), 8);
      PutTop(dp + 1, v << (8 - d), d - s);
      ++dp;
      d -= s;
    }
    ++sp;
    len -= k;
  }
  if (d == 0) {
    const int64_t whole = len / 8;
    for (int64_t j = 0; j < whole; ++j) dp[j] = sp[j];
    if (len % 8) PutTop(dp + whole, sp[whole], static_cast<int>(len % 8));
    return;
  }
  *dp = static_cast<uint8_t>((*dp & Top(d)) | (*sp >> d));
  int64_t rest = len - (8 - d);
  int64_t j = 1;
  for (; rest >= 8; rest -= 8, ++j) dp[j] = static_cast<uint8_t>((sp[j - 1] << (8 - d)) | (sp[j] >> d));
  if (rest > 0) {
    unsigned v = static_cast<unsigned>(sp[j - 1]) << (8 - d);
    if (rest > d) v |= static_cast<unsigned>(sp[j]) >> d;
    PutTop(dp + j, v, static_cast<int>(rest));
  }
}

inline uint16_t LoadBig16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBig32(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return __builtin_bswap32(w);
}
inline uint64_t LoadBig64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return __builtin_bswap64(w);
}

// Word-shift method, destination side first (above 48 bits, levels m7 to l9): the destination is brought to a byte
// boundary, then whole destination bytes are built from big-endian words of the source shifted by its offset.
void CopyBitsWordShift(const uint8_t* sp, int s, uint8_t* dp, int d, int64_t len) {
  if (d != 0) {
    const unsigned bits = (static_cast<unsigned>(LoadBig16(sp)) << s) >> 8;  // positions s..s+7
    *dp = static_cast<uint8_t>((*dp & Top(d)) | ((bits & 0xFF) >> d));
    if (s >= d) {
      ++sp;
      s -= d;
    } else {
      s += 8 - d;
    }
    ++dp;
    len -= 8 - d;
  }
  const int64_t m = len / 8;
  const int t = static_cast<int>(len % 8);
  if (s == 0) {
    int64_t j = 0;
    for (; j + 8 <= m; j += 8) std::memcpy(dp + j, sp + j, 8);
    for (; j < m; ++j) dp[j] = sp[j];
    if (t) PutTop(dp + m, sp[m], t);
    return;
  }
  const int r = 8 - s;
  int64_t j = 0;
  if (m > 32) {
    for (; (reinterpret_cast<uintptr_t>(dp + j) & 7) != 0; ++j) {
      dp[j] = static_cast<uint8_t>(LoadBig16(sp + j) >> r);
    }
    for (; j + 8 <= m; j += 8) {
      const uint64_t w = (LoadBig64(sp + j) << s) | (sp[j + 8] >> r);
      const uint64_t out = __builtin_bswap64(w);
      std::memcpy(dp + j, &out, 8);
    }
  } else if (m >= 5) {
    for (; j + 4 <= m; j += 4) {
      const uint32_t w = (LoadBig32(sp + j) << s) | (sp[j + 4] >> r);
      const uint32_t out = __builtin_bswap32(w);
      std::memcpy(dp + j, &out, 4);
    }
  }
  for (; j < m; ++j) dp[j] = static_cast<uint8_t>(LoadBig16(sp + j) >> r);
  if (t) {
    unsigned v = static_cast<unsigned>(sp[m]) << s;
    if (r < t) v |= static_cast<unsigned>(sp[m + 1]) >> r;
    PutTop(dp + m, v, t);
  }
}

}  // namespace

StatusCode tulsCopy_1u(const uint8_t* pSrc, int srcBitOffset, uint8_t* pDst, int dstBitOffset, int len) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1 || srcBitOffset < 0 || dstBitOffset < 0) return tulStsSizeErr;
  const int s = srcBitOffset & 7, d = dstBitOffset & 7;
  if (len < 16) {
    CopyBitsOneByOne(pSrc, s, pDst, d, len);
  } else if (kLevel == kMX || len <= 48) {
    CopyBitsByteMerge(pSrc, s, pDst, d, len);
  } else {
    CopyBitsWordShift(pSrc, s, pDst, d, len);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
