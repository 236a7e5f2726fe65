// Bitwise AND, OR and exclusive OR of two vectors or of a vector and a constant, and the bitwise complement, on
// 8-, 16- and 32-bit unsigned elements. Every level computes the same bits; the levels differ only in vector width.
// Arrays may start at any byte address. A destination equal to a source, or starting before it, gets the result of
// the ascending element-by-element pass (each block is loaded before it is stored); at mx any overlap does.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>

#include "frame/simd.h"
#include "level_entries/init.h"
#include "vector/addc/walk.h"
#include "vector/addsub/stream.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

enum class Op { And, Or, Xor };

template <Op op>
struct Bits {
  template <class V>
  V Vec(V a, V b) const {
    if constexpr (op == Op::And) return a & b;
    else if constexpr (op == Op::Or) return a | b;
    else return a ^ b;
  }
  template <class T>
  T One(T a, T b) const {
    return static_cast<T>(Vec(a, b));
  }
};

// Vector width of the level's integer code (32 bytes at l9), four vectors per block, no alignment step.
constexpr addsub::Shape kShape{simd::kIntBytes, 4, 0, 0, 0, 0};

inline bool Overlap(const void* a, const void* b, std::size_t bytes) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + bytes && y < x + bytes;
}

// mx runs element by element, in ascending order, whenever the destination overlaps a source.
template <class T, class F>
inline void Pair(const T* a, const T* b, T* d, std::size_t n, const F& f) {
  if constexpr (kLevel == kMX) {
    if (Overlap(d, a, n * sizeof(T)) || Overlap(d, b, n * sizeof(T))) {
      for (std::size_t i = 0; i < n; ++i) {
        addsub::StoreOne(d + i, f.One(addsub::LoadOne(a + i), addsub::LoadOne(b + i)));
      }
      return;
    }
  }
  addsub::Run<kShape>(a, b, d, static_cast<std::ptrdiff_t>(n), f);
}

template <Op op, class T>
StatusCode Logic(const T* a, const T* b, T* d, int len) {
  if (a == nullptr || b == nullptr || d == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  Pair(a, b, d, static_cast<std::size_t>(len), Bits<op>{});
  return tulStsNoErr;
}

template <Op op, class T>
StatusCode LogicInPlace(const T* s, T* sd, int len) {
  if (s == nullptr || sd == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  Pair(s, sd, sd, static_cast<std::size_t>(len), Bits<op>{});
  return tulStsNoErr;
}

// The Zero and Copy entries of this level for elements of T's size.
inline StatusCode ZeroOf(uint8_t* d, int n) { return tulsZero_8u(d, n); }
inline StatusCode ZeroOf(uint16_t* d, int n) { return tulsZero_16s(reinterpret_cast<int16_t*>(d), n); }
inline StatusCode ZeroOf(uint32_t* d, int n) { return tulsZero_32s(reinterpret_cast<int32_t*>(d), n); }
inline StatusCode CopyOf(const uint8_t* s, uint8_t* d, int n) { return tulsCopy_8u(s, d, n); }
inline StatusCode CopyOf(const uint16_t* s, uint16_t* d, int n) {
  return tulsCopy_16s(reinterpret_cast<const int16_t*>(s), reinterpret_cast<int16_t*>(d), n);
}
inline StatusCode CopyOf(const uint32_t* s, uint32_t* d, int n) {
  return tulsCopy_32s(reinterpret_cast<const int32_t*>(s), reinterpret_cast<int32_t*>(d), n);
}

// Every element of src combined with the constant into dst (src may be dst).
template <Op op, class T>
void WithConstant(const T* s, T c, T* d, std::size_t n) {
  const Bits<op> f;
  if constexpr (kLevel == kMX) {
    if (s != d && Overlap(s, d, n * sizeof(T))) {
      for (std::size_t i = 0; i < n; ++i) addc::StoreOne(d + i, f.One(addc::LoadOne(s + i), c));
      return;
    }
  }
  using V = simd::Vec<T>;
  const V cv = simd::Splat<V>(c);
  addc::Walk<V, 1>(
      s, d, n, [&](V v) { return f.Vec(v, cv); }, [&](std::size_t, T v) { return f.One(v, c); });
}

// A zero constant: AND clears the destination (a null source still fails), OR and XOR copy the source.
template <Op op, class T>
StatusCode Const(const T* s, T c, T* d, int len) {
  if (c == 0) {
    if constexpr (op == Op::And) return s == nullptr ? tulStsNullPtrErr : ZeroOf(d, len);
    else return CopyOf(s, d, len);
  }
  if (s == nullptr || d == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  WithConstant<op>(s, c, d, static_cast<std::size_t>(len));
  return tulStsNoErr;
}

// In place, a zero constant: AND clears the vector; OR and XOR check the arguments and touch nothing.
template <Op op, class T>
StatusCode ConstInPlace(T c, T* sd, int len) {
  if constexpr (op == Op::And) {
    if (c == 0) return ZeroOf(sd, len);
  }
  if (sd == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (c == 0) return tulStsNoErr;
  WithConstant<op>(sd, c, sd, static_cast<std::size_t>(len));
  return tulStsNoErr;
}

}  // namespace

#define QUILLON_LOGIC(Name, op, code, T)                                                                       \
  StatusCode tuls##Name##_##code(const T* pSrc1, const T* pSrc2, T* pDst, int len) {                          \
    return Logic<Op::op>(pSrc1, pSrc2, pDst, len);                                                             \
  }                                                                                                            \
  StatusCode tuls##Name##_##code##_I(const T* pSrc, T* pSrcDst, int len) {                                     \
    return LogicInPlace<Op::op>(pSrc, pSrcDst, len);                                                           \
  }                                                                                                            \
  StatusCode tuls##Name##C_##code(const T* pSrc, T val, T* pDst, int len) {                                    \
    return Const<Op::op>(pSrc, val, pDst, len);                                                                \
  }                                                                                                            \
  StatusCode tuls##Name##C_##code##_I(T val, T* pSrcDst, int len) { return ConstInPlace<Op::op>(val, pSrcDst, len); }

#define QUILLON_LOGIC_TYPE(code, T)                                                                            \
  QUILLON_LOGIC(And, And, code, T)                                                                             \
  QUILLON_LOGIC(Or, Or, code, T)                                                                               \
  QUILLON_LOGIC(Xor, Xor, code, T)                                                                             \
  StatusCode tulsNot_##code(const T* pSrc, T* pDst, int len) {                                                 \
    return tulsXorC_##code(pSrc, static_cast<T>(~T{0}), pDst, len);                                           \
  }                                                                                                            \
  StatusCode tulsNot_##code##_I(T* pSrcDst, int len) { return tulsXorC_##code##_I(static_cast<T>(~T{0}), pSrcDst, len); }

QUILLON_LOGIC_TYPE(8u, uint8_t)
QUILLON_LOGIC_TYPE(16u, uint16_t)
QUILLON_LOGIC_TYPE(32u, uint32_t)

#undef QUILLON_LOGIC_TYPE
#undef QUILLON_LOGIC

}  // namespace quillon::QUILLON_LEVEL_NS
