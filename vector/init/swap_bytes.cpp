// SwapBytes: the bytes of every 16-, 32- or 64-bit element in reverse order (little- to big-endian and back), and
// the first and third byte of every packed 24-bit element exchanged. Each element is handled as a bit pattern.
#include "frame/level.h"

#include <immintrin.h>

#include <cstring>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using V16 = simd::Vec<uint8_t, 16>;
using V32 = simd::Vec<uint8_t, 32>;

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

template <class T>
inline T Reversed(T v) {
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(v));
  else if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
  else return __builtin_bswap64(v);
}

// One element, read whole before it is written.
template <class T>
inline void SwapOne(const uint8_t* s, uint8_t* d) {
  T v;
  std::memcpy(&v, s, sizeof v);
  v = Reversed(v);
  std::memcpy(d, &v, sizeof v);
}

// Elements one by one, two a step.
template <class T>
inline void SwapElements(const uint8_t* s, uint8_t* d, size_t len) {
  size_t i = 0;
  for (; i + 2 <= len; i += 2) {
    T a, b;
    std::memcpy(&a, s + i * sizeof(T), sizeof a);
    std::memcpy(&b, s + (i + 1) * sizeof(T), sizeof b);
    a = Reversed(a), b = Reversed(b);
    std::memcpy(d + i * sizeof(T), &a, sizeof a);
    std::memcpy(d + (i + 1) * sizeof(T), &b, sizeof b);
  }
  if (i < len) SwapOne<T>(s + i * sizeof(T), d + i * sizeof(T));
}

// Byte reversal inside a 16-byte vector with shifts and word shuffles of the baseline instruction set (generic 16u
// loop and m7): 32-bit halves of every 64-bit lane, then 16-bit halves of every 32-bit part, then the two bytes of
// every 16-bit part.
template <class T>
inline V16 ReverseShifts(V16 v) {
  using U16 = simd::Vec<uint16_t, 16>;
  if constexpr (sizeof(T) == 8) {
    v = reinterpret_cast<V16>(__builtin_shuffle(reinterpret_cast<VU4>(v), VU4{1, 0, 3, 2}));
  }
  if constexpr (sizeof(T) >= 4) {
    const VU4 w = reinterpret_cast<VU4>(v);
    v = reinterpret_cast<V16>((w << 16) | (w >> 16));
  }
  const U16 h = reinterpret_cast<U16>(v);
  return reinterpret_cast<V16>(static_cast<U16>((h << 8) | (h >> 8)));
}

// Byte reversal with one byte shuffle (u8 and above), for 16 or 32 bytes (the pattern repeats per 16-byte lane).
template <class T, class V>
inline V ReverseShuffle(V v) {
  constexpr int w = sizeof(T);
  V pattern;
  for (int j = 0; j < static_cast<int>(sizeof(V)); ++j) pattern[j] = static_cast<uint8_t>((j / w) * w + (w - 1 - j % w));
  return __builtin_shuffle(v, pattern);
}

template <class T>
inline V16 ReverseVector(V16 v) {
  if constexpr (kLevel <= kM7) return ReverseShifts<T>(v);
  else return ReverseShuffle<T>(v);
}

// ---- generic 16u ---------------------------------------------------------------------------------------------------

void Swap16Generic(const uint8_t* s, uint8_t* d, size_t len) {
  const size_t peel = (Addr(s) & 1) == 0 ? ((0 - Addr(s)) & 15) / 2 : 0;
  if (len < 8 || (Addr(s) & 1) != 0 || len < peel + 8) {
    SwapElements<uint16_t>(s, d, len);
    return;
  }
  SwapElements<uint16_t>(s, d, peel);
  const size_t end = len - ((len - peel) & 7);
  for (size_t i = peel; i < end; i += 8) simd::Store(d + 2 * i, ReverseShifts<uint16_t>(simd::Load<V16>(s + 2 * i)));
  SwapElements<uint16_t>(s + 2 * end, d + 2 * end, len - end);
}

// ---- m7, u8/n8, y8, e9, l9 ------------------------------------------------------------------------------------------

// One plan for every kernel but the 256-bit 16u one: below the vector threshold no block loop; otherwise single
// elements until the destination is 16-byte aligned (16u: even addresses, 32u: multiples of 4; 64u never), then
// whole blocks (m7: 32 bytes, with non-temporal stores out of place when both arrays are aligned and the loop has
// more than 16,384 blocks; u8 and above: 64 bytes with a non-temporal prefetch 256 bytes ahead). From u8 on, 32-
// and 16-byte steps follow, also below the threshold; then the rest element by element. The vectors are 16 bytes
// wide; l9 has its own copy of this plan with 32-byte vectors (SwapKernelL9).
template <class T>
void SwapKernel(const uint8_t* s, uint8_t* d, size_t len, bool inPlace) {
  constexpr size_t w = sizeof(T);
  constexpr bool m7 = kLevel == kM7;
  constexpr size_t threshold = (m7 && w <= 4) ? 48 : 80;
  constexpr size_t block = m7 ? 32 : 64;
  size_t n = len * w;
  if (n >= threshold) {
    if constexpr (w <= 4) {
      if (Addr(d) % w == 0) {
        while ((Addr(d) & 15) != 0) {
          SwapOne<T>(s, d);
          s += w, d += w, n -= w;
        }
      }
    }
    const size_t blocks = n / block;
    if constexpr (m7) {
      const bool stream = !inPlace && ((Addr(s) | Addr(d)) & 15) == 0 && blocks > 16384;
      if (stream) {
        for (size_t b = 0; b < blocks; ++b, s += 32, d += 32, n -= 32) {
          const V16 x0 = simd::Load<V16>(s), x1 = simd::Load<V16>(s + 16);
          simd::StoreStream(d, ReverseVector<T>(x0));
          simd::StoreStream(d + 16, ReverseVector<T>(x1));
        }
        simd::StoreFence();
      } else {
        for (size_t b = 0; b < blocks; ++b, s += 32, d += 32, n -= 32) {
          const V16 x0 = simd::Load<V16>(s), x1 = simd::Load<V16>(s + 16);
          simd::Store(d, ReverseVector<T>(x0));
          simd::Store(d + 16, ReverseVector<T>(x1));
        }
      }
    } else {
      for (size_t b = 0; b < blocks; ++b, s += 64, d += 64, n -= 64) {
        _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_NTA);
        const V16 x0 = simd::Load<V16>(s), x1 = simd::Load<V16>(s + 16), x2 = simd::Load<V16>(s + 32),
                  x3 = simd::Load<V16>(s + 48);
        simd::Store(d, ReverseVector<T>(x0));
        simd::Store(d + 16, ReverseVector<T>(x1));
        simd::Store(d + 32, ReverseVector<T>(x2));
        simd::Store(d + 48, ReverseVector<T>(x3));
      }
    }
  }
  if constexpr (!m7) {
    for (; n >= 32; n -= 32, s += 32, d += 32) {
      const V16 x0 = simd::Load<V16>(s), x1 = simd::Load<V16>(s + 16);
      simd::Store(d, ReverseVector<T>(x0));
      simd::Store(d + 16, ReverseVector<T>(x1));
    }
  }
  if constexpr (!m7) {
    if (n >= 16) {
      simd::Store(d, ReverseVector<T>(simd::Load<V16>(s)));
      s += 16, d += 16, n -= 16;
    }
  }
  SwapElements<T>(s, d, n / w);
}

// l9, 16u (also in place): 256-bit shuffles. A head of up to 16 elements to the 32-byte boundary of the destination
// and a tail of up to 15, each in pieces of 8, 4, 2 and 1 elements; 16 elements a step between them, four steps at
// a time while they last.
inline void Swap16Pieces(const uint8_t*& s, uint8_t*& d, size_t count) {
  if (count & 8) {
    simd::Store(d, ReverseShuffle<uint16_t>(simd::Load<V16>(s)));
    s += 16, d += 16;
  }
  if (count & 4) {
    V16 v{};
    std::memcpy(&v, s, 8);
    v = ReverseShuffle<uint16_t>(v);
    std::memcpy(d, &v, 8);
    s += 8, d += 8;
  }
  if (count & 2) {
    V16 v{};
    std::memcpy(&v, s, 4);
    v = ReverseShuffle<uint16_t>(v);
    std::memcpy(d, &v, 4);
    s += 4, d += 4;
  }
  if (count & 1) {
    SwapOne<uint16_t>(s, d);
    s += 2, d += 2;
  }
}

[[gnu::always_inline]] inline void Swap16Wide(const uint8_t* s, uint8_t* d, size_t len) {
  const size_t m = Addr(d) & 30;
  if (m != 0) {
    size_t head = 16 - m / 2;
    if (head > len) head = len;
    Swap16Pieces(s, d, head);
    len -= head;
  }
  for (; len >= 64; len -= 64, s += 128, d += 128) {
    // All four loads before the first store: in place every vector is read before it is overwritten anyway.
    const V32 x0 = simd::Load<V32>(s), x1 = simd::Load<V32>(s + 32), x2 = simd::Load<V32>(s + 64),
              x3 = simd::Load<V32>(s + 96);
    simd::Store(d, ReverseShuffle<uint16_t>(x0));
    simd::Store(d + 32, ReverseShuffle<uint16_t>(x1));
    simd::Store(d + 64, ReverseShuffle<uint16_t>(x2));
    simd::Store(d + 96, ReverseShuffle<uint16_t>(x3));
  }
  for (; len >= 16; len -= 16, s += 32, d += 32) {
    simd::Store(d, ReverseShuffle<uint16_t>(simd::Load<V32>(s)));
  }
  Swap16Pieces(s, d, len);
}

// l9, 32u and 64u: the plan of SwapKernel with 256-bit shuffles, two 64-byte blocks (each with its prefetch) a
// step while they last. Inlined into the entries so that short calls pay no second call.
template <class T>
[[gnu::always_inline]] inline void SwapKernelL9(const uint8_t* s, uint8_t* d, size_t len) {
  constexpr size_t w = sizeof(T);
  size_t n = len * w;
  if (n >= 80) {
    if constexpr (w <= 4) {
      if (Addr(d) % w == 0) {
        while ((Addr(d) & 15) != 0) {
          SwapOne<T>(s, d);
          s += w, d += w, n -= w;
        }
      }
    }
    size_t blocks = n / 64;
    for (; blocks >= 2; blocks -= 2, s += 128, d += 128, n -= 128) {
      _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_NTA);
      _mm_prefetch(reinterpret_cast<const char*>(s + 320), _MM_HINT_NTA);
      const V32 x0 = simd::Load<V32>(s), x1 = simd::Load<V32>(s + 32), x2 = simd::Load<V32>(s + 64),
                x3 = simd::Load<V32>(s + 96);
      simd::Store(d, ReverseShuffle<T>(x0));
      simd::Store(d + 32, ReverseShuffle<T>(x1));
      simd::Store(d + 64, ReverseShuffle<T>(x2));
      simd::Store(d + 96, ReverseShuffle<T>(x3));
    }
    if (blocks != 0) {
      _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_NTA);
      const V32 x0 = simd::Load<V32>(s), x1 = simd::Load<V32>(s + 32);
      simd::Store(d, ReverseShuffle<T>(x0));
      simd::Store(d + 32, ReverseShuffle<T>(x1));
      s += 64, d += 64, n -= 64;
    }
  }
  // At most 79 bytes from here on.
  if (n >= 32) {
    simd::Store(d, ReverseShuffle<T>(simd::Load<V32>(s)));
    s += 32, d += 32, n -= 32;
    if (n >= 32) {
      simd::Store(d, ReverseShuffle<T>(simd::Load<V32>(s)));
      s += 32, d += 32, n -= 32;
    }
  }
  if (n >= 16) {
    simd::Store(d, ReverseShuffle<T>(simd::Load<V16>(s)));
    s += 16, d += 16, n -= 16;
  }
  if constexpr (w == 4) {
    if (n >= 8) {
      SwapOne<T>(s, d);
      SwapOne<T>(s + 4, d + 4);
      s += 8, d += 8, n -= 8;
    }
    if (n != 0) SwapOne<T>(s, d);
  } else if constexpr (w == 8) {
    if (n != 0) SwapOne<T>(s, d);
  }
}

template <class T>
StatusCode SwapBytes(const void* pSrc, void* pDst, int len, bool inPlace) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const uint8_t* s = static_cast<const uint8_t*>(pSrc);
  uint8_t* d = static_cast<uint8_t*>(pDst);
  const size_t n = static_cast<size_t>(len);
  if constexpr (kLevel == kMX) {
    if constexpr (sizeof(T) == 2) Swap16Generic(s, d, n);
    else SwapElements<T>(s, d, n);
  } else if constexpr (kLevel == kL9 && sizeof(T) == 2) {
    Swap16Wide(s, d, n);
  } else if constexpr (kLevel == kL9) {
    SwapKernelL9<T>(s, d, n);
  } else {
    SwapKernel<T>(s, d, n, inPlace);
  }
  return tulStsNoErr;
}

// ---- 24-bit elements ------------------------------------------------------------------------------------------------

inline void Swap24One(const uint8_t* s, uint8_t* d) {
  const uint8_t b0 = s[0], b1 = s[1], b2 = s[2];
  d[0] = b2, d[1] = b1, d[2] = b0;
}

// Elements one by one (all three bytes read before any is written), two a step.
inline void Swap24Elements(const uint8_t* s, uint8_t* d, size_t len) {
  size_t i = 0;
  for (; i + 2 <= len; i += 2) {
    uint8_t b[6];
    std::memcpy(b, s + 3 * i, 6);
    const uint8_t out[6] = {b[2], b[1], b[0], b[5], b[4], b[3]};
    std::memcpy(d + 3 * i, out, 6);
  }
  if (i < len) Swap24One(s + 3 * i, d + 3 * i);
}

// In place: bytes 3k and 3k + 2 exchanged, two elements a step.
inline void Swap24InPlace(uint8_t* p, size_t len) {
  size_t i = 0;
  for (; i + 2 <= len; i += 2) {
    uint8_t* e = p + 3 * i;
    const uint8_t a = e[0], b = e[3];
    e[0] = e[2], e[2] = a;
    e[3] = e[5], e[5] = b;
  }
  if (i < len) {
    uint8_t* e = p + 3 * i;
    const uint8_t a = e[0];
    e[0] = e[2], e[2] = a;
  }
}

// One 48-byte block (16 elements) with selection masks and whole-vector byte shifts; the roles of the masks move
// on from vector to vector because each starts 16 = 1 (mod 3) bytes after the previous one.
struct Block24 {
  __m128i a, b, c;
};

inline Block24 Swap24Block(__m128i A, __m128i B, __m128i C) {
  const __m128i S0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
  const __m128i S1 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
  const __m128i S2 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
  auto And = [](__m128i x, __m128i m) { return _mm_and_si128(x, m); };
  Block24 o;
  o.a = _mm_or_si128(_mm_or_si128(And(A, S1), And(_mm_srli_si128(A, 2), S0)),
                     _mm_or_si128(And(_mm_slli_si128(A, 2), S2), And(_mm_slli_si128(B, 14), S0)));
  o.b = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(And(B, S0), And(_mm_srli_si128(B, 2), S2)), And(_mm_slli_si128(B, 2), S1)),
      _mm_or_si128(And(_mm_srli_si128(A, 14), S1), And(_mm_slli_si128(C, 14), S2)));
  o.c = _mm_or_si128(_mm_or_si128(And(C, S2), And(_mm_srli_si128(C, 2), S1)),
                     _mm_or_si128(And(_mm_slli_si128(C, 2), S0), And(_mm_srli_si128(B, 14), S0)));
  return o;
}

inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

#if QUILLON_LEVEL < QUILLON_L9
void Swap24Kernel(const uint8_t* s, uint8_t* d, size_t len, bool inPlace) {
  const size_t blocks = len / 16;
  if (blocks != 0) {
    const bool stream = !inPlace && ((Addr(s) | Addr(d)) & 15) == 0 && 3 * len > 524288;
    for (size_t k = 0; k < blocks; ++k, s += 48, d += 48) {
      const __m128i A = Load128(s), B = Load128(s + 16), C = Load128(s + 32);
      const Block24 o = Swap24Block(A, B, C);
      if (stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d), o.a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), o.b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), o.c);
      } else {
        Store128(d, o.a);
        Store128(d + 16, o.b);
        Store128(d + 32, o.c);
      }
    }
    if (stream) simd::StoreFence();
  }
  const size_t rest = len % 16;
  if (inPlace) Swap24InPlace(d, rest);
  else Swap24Elements(s, d, rest);
}
#endif

#if QUILLON_LEVEL >= QUILLON_L9
// l9: groups of 96 bytes (32 elements) in three 32-byte vectors. Output byte p takes input byte p + 2, p or p - 2
// for p mod 3 = 0, 1, 2, so a vector starting at byte q is a blend of the input vectors starting at q + 2, q and
// q - 2; the blend masks follow q mod 3, which is 0, 2 and 1 for the three vectors of a group. A group reads all
// its input before it writes, and every input byte it reads that lies outside the group only lands in lanes the
// masks do not select, so groups work in place as well.
struct Masks24 {
  __m256i fromAhead[3], fromBehind[3];  // lanes taking input p + 2, p - 2; index: vector 0, 1, 2 of a group
};

inline Masks24 MakeMasks24() {
  Masks24 m;
  for (int v = 0; v < 3; ++v) {
    alignas(32) int8_t ahead[32], behind[32];
    for (int j = 0; j < 32; ++j) {
      const int r = (32 * v + j) % 3;
      ahead[j] = r == 0 ? -1 : 0;
      behind[j] = r == 2 ? -1 : 0;
    }
    m.fromAhead[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(ahead));
    m.fromBehind[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(behind));
  }
  return m;
}

inline __m256i Load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <bool Stream>
inline void Store256(uint8_t* p, __m256i v) {
  if constexpr (Stream) {
    // The destination is only known to be 16-byte aligned.
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
}

inline __m256i Blend24(const Masks24& m, int v, __m256i behind, __m256i here, __m256i ahead) {
  return _mm256_blendv_epi8(_mm256_blendv_epi8(here, ahead, m.fromAhead[v]), behind, m.fromBehind[v]);
}

// A group whose shifted inputs are built from its own three vectors: reads nothing outside the group (used first
// and last, where the bytes next to the group may lie outside the arrays).
template <bool Stream>
inline void Swap24GroupInside(const Masks24& m, const uint8_t* s, uint8_t* d) {
  const __m256i w0 = Load256(s), w1 = Load256(s + 32), w2 = Load256(s + 64);
  const __m256i x01 = _mm256_permute2x128_si256(w0, w1, 0x21);  // bytes 16..47
  const __m256i x12 = _mm256_permute2x128_si256(w1, w2, 0x21);  // bytes 48..79
  const __m256i x0 = _mm256_permute2x128_si256(w0, w0, 0x08);   // zero, bytes 0..15
  const __m256i x2 = _mm256_permute2x128_si256(w2, w2, 0x81);   // bytes 80..95, zero
  const __m256i o0 = Blend24(m, 0, _mm256_alignr_epi8(w0, x0, 14), w0, _mm256_alignr_epi8(x01, w0, 2));
  const __m256i o1 = Blend24(m, 1, _mm256_alignr_epi8(w1, x01, 14), w1, _mm256_alignr_epi8(x12, w1, 2));
  const __m256i o2 = Blend24(m, 2, _mm256_alignr_epi8(w2, x12, 14), w2, _mm256_alignr_epi8(x2, w2, 2));
  Store256<Stream>(d, o0);
  Store256<Stream>(d + 32, o1);
  Store256<Stream>(d + 64, o2);
}

// A group with the shifted inputs loaded directly: reads 2 bytes before and after the group.
template <bool Stream>
inline void Swap24GroupLoads(const Masks24& m, const uint8_t* s, uint8_t* d) {
  const __m256i b0 = Load256(s - 2), w0 = Load256(s), a0 = Load256(s + 2);
  const __m256i b1 = Load256(s + 30), w1 = Load256(s + 32), a1 = Load256(s + 34);
  const __m256i b2 = Load256(s + 62), w2 = Load256(s + 64), a2 = Load256(s + 66);
  const __m256i o0 = Blend24(m, 0, b0, w0, a0);
  const __m256i o1 = Blend24(m, 1, b1, w1, a1);
  const __m256i o2 = Blend24(m, 2, b2, w2, a2);
  Store256<Stream>(d, o0);
  Store256<Stream>(d + 32, o1);
  Store256<Stream>(d + 64, o2);
}

// The block loop of l9 in 96-byte groups, then at most one 48-byte block as at the other levels. Returns the
// number of elements done.
template <bool Stream>
inline size_t Swap24GroupsL9(const uint8_t* s, uint8_t* d, size_t len) {
  const size_t groups = len / 32, bytes = 3 * len;
  const Masks24 m = MakeMasks24();
  size_t g = 0;
  if (groups != 0) {
    Swap24GroupInside<Stream>(m, s, d);
    for (g = 1; g < groups && 96 * g + 98 <= bytes; ++g) Swap24GroupLoads<Stream>(m, s + 96 * g, d + 96 * g);
    for (; g < groups; ++g) Swap24GroupInside<Stream>(m, s + 96 * g, d + 96 * g);
  }
  size_t done = 32 * groups;
  if (len - done >= 16) {
    const uint8_t* bs = s + 3 * done;
    uint8_t* bd = d + 3 * done;
    const Block24 o = Swap24Block(Load128(bs), Load128(bs + 16), Load128(bs + 32));
    if constexpr (Stream) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(bd), o.a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(bd + 16), o.b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(bd + 32), o.c);
    } else {
      Store128(bd, o.a);
      Store128(bd + 16, o.b);
      Store128(bd + 32, o.c);
    }
    done += 16;
  }
  return done;
}
#endif

StatusCode SwapBytes24(const uint8_t* pSrc, uint8_t* pDst, int len, bool inPlace) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  const size_t n = static_cast<size_t>(len);
  if constexpr (kLevel == kMX) {
    if (inPlace) Swap24InPlace(pDst, n);
    else Swap24Elements(pSrc, pDst, n);
  } else {
#if QUILLON_LEVEL >= QUILLON_L9
    const uint8_t* s = pSrc;
    uint8_t* d = pDst;
    size_t done;
    if (!inPlace && ((Addr(s) | Addr(d)) & 15) == 0 && 3 * n > 524288) {
      done = Swap24GroupsL9<true>(s, d, n);
      simd::StoreFence();
    } else {
      done = Swap24GroupsL9<false>(s, d, n);
    }
    if (inPlace) Swap24InPlace(d + 3 * done, n - done);
    else Swap24Elements(s + 3 * done, d + 3 * done, n - done);
#else
    Swap24Kernel(pSrc, pDst, n, inPlace);
#endif
  }
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsSwapBytes_16u(const uint16_t* pSrc, uint16_t* pDst, int len) {
  return SwapBytes<uint16_t>(pSrc, pDst, len, false);
}
StatusCode tulsSwapBytes_16u_I(uint16_t* pSrcDst, int len) { return SwapBytes<uint16_t>(pSrcDst, pSrcDst, len, true); }
StatusCode tulsSwapBytes_32u(const uint32_t* pSrc, uint32_t* pDst, int len) {
  return SwapBytes<uint32_t>(pSrc, pDst, len, false);
}
StatusCode tulsSwapBytes_32u_I(uint32_t* pSrcDst, int len) { return SwapBytes<uint32_t>(pSrcDst, pSrcDst, len, true); }
StatusCode tulsSwapBytes_64u(const uint64_t* pSrc, uint64_t* pDst, int len) {
  return SwapBytes<uint64_t>(pSrc, pDst, len, false);
}
StatusCode tulsSwapBytes_64u_I(uint64_t* pSrcDst, int len) { return SwapBytes<uint64_t>(pSrcDst, pSrcDst, len, true); }
StatusCode tulsSwapBytes_24u(const uint8_t* pSrc, uint8_t* pDst, int len) {
  return SwapBytes24(pSrc, pDst, len, false);
}
StatusCode tulsSwapBytes_24u_I(uint8_t* pSrcDst, int len) { return SwapBytes24(pSrcDst, pSrcDst, len, true); }

}  // namespace quillon::QUILLON_LEVEL_NS
