// Short ranges for Copy, Move, Set and Zero: up to kShortBytes bytes (fills up to kShortFillBytes) with a few
// unaligned accesses per size class, the first vectors of the range and as many ending exactly at its end (they
// overlap in the middle). No alignment head, no byte loop, no loop: one jump on the size class (the longest fills
// alone take a few aligned steps).
//
// A copy loads every byte of the range before it stores any, so it is also the buffered result of a move for arrays
// that overlap in either direction. A fill stores at offsets that are multiples of 8 from the start or from the end
// (its longest class also at offsets that are multiples of Unit, see AlignedSteps), so a pattern of period p (1, 2, 4
// or 8: byte o of the range gets byte o mod 8 of q) stays in phase whenever n is a multiple of p and p divides Unit,
// whatever the alignment of the destination, or when the destination is a multiple of p.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/simd.h"
#include "quillon/status.h"
#include "quillon/types.h"

namespace quillon::QUILLON_LEVEL_NS {

// Widest vector of the short ranges (32 bytes from e9 on, 16 below) and the longest short range: eight of them.
// Fills go on to sixteen from e9 on, in aligned steps (see AlignedSteps): eight stores from each end would split
// cache lines where an aligned destination need not, and cost more than the loop. (Sixteen loaded vectors of a copy
// would fit the registers of e9 and l9 too, with the same fault: no faster than the copy kernel.)
inline constexpr size_t kShortVector = kLevel >= kE9 ? 32 : 16;
inline constexpr size_t kShortBytes = 8 * kShortVector;
inline constexpr size_t kShortFillBytes = (kLevel >= kE9 ? 16 : 8) * kShortVector;

namespace shortrange {

// The bytes of a copy: W bytes of the source at an offset (W a scalar size or a vector size).
struct FromArray {
  static constexpr bool kFill = false;
  const uint8_t* s;
  template <size_t W>
  auto At(size_t off) const {
    if constexpr (W <= 8) {
      uint64_t v = 0;
      std::memcpy(&v, s + off, W);
      return v;
    } else {
      return simd::Load<simd::Vec<uint8_t, W>>(s + off);
    }
  }
};

// The bytes of a fill: the 8-byte pattern, the same at every offset that is a multiple of its period.
struct FromPattern {
  static constexpr bool kFill = true;
  uint64_t q;
  template <size_t W>
  auto At(size_t) const {
    if constexpr (W <= 8) {
      return q;
    } else {
      return reinterpret_cast<simd::Vec<uint8_t, W>>(simd::Vec<uint64_t, W>{} + q);
    }
  }
};

// The same pattern already broadcast to a vector Y (its low 8 bytes are the pattern). A value that arrives in a
// vector register (a float) is broadcast there, so the stores need not wait for a trip through a general register
// and back; the scalar pieces take the pattern from the vector's low bytes.
template <class Y>
struct FromPatternVector {
  static constexpr bool kFill = true;
  Y y;
  template <size_t W>
  auto At(size_t) const {
    if constexpr (W <= 8) {
      uint64_t q;
      std::memcpy(&q, &y, 8);
      return q;
    } else if constexpr (W == sizeof(Y)) {
      return y;
    } else {
      static_assert(W < sizeof(Y));
      simd::Vec<uint8_t, W> v;
      std::memcpy(&v, &y, W);
      return v;
    }
  }
};

template <size_t W, class T>
inline void Put(uint8_t* p, T v) {
  if constexpr (W <= 8) {
    std::memcpy(p, &v, W);  // the low W bytes (little-endian)
  } else {
    simd::Store(p, v);
  }
}

// Two pieces of W bytes, the first at the start and the second ending at the end (W <= n <= 2W).
template <size_t W, class Src>
[[gnu::always_inline]] inline void Two(const Src& src, uint8_t* d, size_t n) {
  const auto a = src.template At<W>(0), z = src.template At<W>(n - W);
  Put<W>(d, a), Put<W>(d + n - W, z);
}

// Four vectors of W bytes, two from the start and two ending at the end (2W <= n <= 4W), or eight, four and four
// (4W <= n <= 8W). All are loaded before the first is stored.
template <size_t W, class Src>
[[gnu::always_inline]] inline void Four(const Src& src, uint8_t* d, size_t n) {
  const auto a = src.template At<W>(0), b = src.template At<W>(W);
  const auto y = src.template At<W>(n - 2 * W), z = src.template At<W>(n - W);
  Put<W>(d, a), Put<W>(d + W, b), Put<W>(d + n - 2 * W, y), Put<W>(d + n - W, z);
}
template <size_t W, class Src>
[[gnu::always_inline]] inline void Eight(const Src& src, uint8_t* d, size_t n) {
  const auto a = src.template At<W>(0), b = src.template At<W>(W);
  const auto c = src.template At<W>(2 * W), e = src.template At<W>(3 * W);
  const auto w = src.template At<W>(n - 4 * W), x = src.template At<W>(n - 3 * W);
  const auto y = src.template At<W>(n - 2 * W), z = src.template At<W>(n - W);
  Put<W>(d, a), Put<W>(d + W, b), Put<W>(d + 2 * W, c), Put<W>(d + 3 * W, e);
  Put<W>(d + n - 4 * W, w), Put<W>(d + n - 3 * W, x), Put<W>(d + n - 2 * W, y), Put<W>(d + n - W, z);
}

// A fill of n bytes with the vector y of W bytes (4W <= n): one unaligned store at the start and four ending at the
// end, with steps of four stores between them at addresses aligned to W. Stores that straddle cache lines cost most
// processors a second store; here only the first and the last four can. The steps start W - d mod W bytes in,
// rounded down to a multiple of Unit: in phase with the pattern when its period divides Unit (the entries, whose
// destination need not be a multiple of the element size), or when d is a multiple of the period (the kernels).
template <size_t W, size_t Unit, class Y>
[[gnu::always_inline]] inline void AlignedSteps(uint8_t* d, size_t n, Y y) {
  uint8_t* const end = d + n - 4 * W;
  const size_t first = (W - (reinterpret_cast<uintptr_t>(d) & (W - 1))) & ~(Unit - 1);
  Put<W>(d, y);
  for (uint8_t* p = d + first; p < end; p += 4 * W) {
    Put<W>(p, y), Put<W>(p + W, y), Put<W>(p + 2 * W, y), Put<W>(p + 3 * W, y);
  }
  Put<W>(end, y), Put<W>(end + W, y), Put<W>(end + 2 * W, y), Put<W>(end + 3 * W, y);
}

// tulStsNoErr, made in the return register on the path that returns it. With a plain constant the compiler gives
// every size class one shared return (set the status, return) and a jump to it; made on each path, each class
// ends in its own return and a call takes no more taken branches than its size class needs.
inline StatusCode NoErrHere() {
  static_assert(tulStsNoErr == 0);
  StatusCode status;
  asm volatile("xor %k0, %k0" : "=r"(status) : : "cc");
  return status;
}

}  // namespace shortrange

// n bytes (n >= 1) from `src` (shortrange::FromArray, FromPattern or FromPatternVector) to d when n <= kShortBytes,
// for a pattern n <= kShortFillBytes, then returns done(); when n is larger, returns longer(args...) with nothing
// written. The classes: two scalars up to 15 bytes, two 16-byte vectors up to 31, then two, four or eight of the
// widest vectors (four, eight at 16 bytes), and for a pattern up to sixteen from e9 on in aligned steps.
//
// Laid out for the fewest taken branches where they were measured to count: 32 to 64 bytes run straight through;
// 16 to 31 bytes one jump; below 16 bytes the classes from 8 bytes down (a single byte straight on, each other class
// one more jump); above 64 one jump up to 128 bytes, two above. Each class returns in place.
//
// Unit is a power of two that divides n (an element size, or the period of a fill pattern): the tests of the
// classes below it are left out.
template <size_t Unit, class Src, class Done, class Longer, class... Args>
[[gnu::always_inline]] inline auto ShortRangeOr(const Src& src, uint8_t* d, size_t n, Done done, Longer longer,
                                                Args... args) {
  using namespace shortrange;
  constexpr size_t V = kShortVector;
  constexpr bool kFill = Src::kFill;
  static_assert(Unit == 1 || Unit == 2 || Unit == 4 || Unit == 8 || Unit == 16);
  if (n <= 64) [[likely]] {
    if (n >= 32) [[likely]] {
      if constexpr (V == 32) Two<32>(src, d, n);
      else Four<16>(src, d, n);
      return done();
    }
    if (Unit >= 16 || n >= 16) [[likely]] {
      Two<16>(src, d, n);
      return done();
    }
    if (Unit >= 8 || n >= 8) [[unlikely]] {
      Two<8>(src, d, n);
      return done();
    }
    if (Unit >= 4 || n >= 4) [[unlikely]] {
      Two<4>(src, d, n);
      return done();
    }
    if (Unit >= 2 || n >= 2) [[unlikely]] {
      Two<2>(src, d, n);
      return done();
    }
    Two<1>(src, d, n);
    return done();
  }
  if (n <= 128) [[likely]] {
    if constexpr (V == 32) Four<32>(src, d, n);
    else Eight<16>(src, d, n);
    return done();
  }
  if constexpr (V == 32) {
    if (n <= kShortBytes) [[likely]] {
      Eight<V>(src, d, n);
      return done();
    }
    if constexpr (kFill) {
      if (n <= kShortFillBytes) {
        AlignedSteps<V, Unit>(d, n, src.template At<V>(0));
        simd::EndWide();  // after the loop the compiler may leave it out
        return done();
      }
    }
  }
  return longer(args...);
}

// The same as a test: true when the range was short (and is written), false with nothing written.
template <size_t Unit = 1, class Src>
inline bool ShortRange(const Src& src, uint8_t* d, size_t n) {
  return ShortRangeOr<Unit>(src, d, n, [] { return true; }, [] { return false; });
}

// Copy or move of n bytes (n >= 1, a multiple of Unit) when n <= kShortBytes (false otherwise); the arrays may
// overlap.
template <size_t Unit = 1>
inline bool ShortMove(const uint8_t* s, uint8_t* d, size_t n) {
  return ShortRange<Unit>(shortrange::FromArray{s}, d, n);
}

// Fill of n bytes (n >= 1, a multiple of the pattern's period and of Unit; the period divides Unit or d is a multiple
// of it) with the pattern q when n <= kShortFillBytes (false otherwise).
template <size_t Unit = 1>
inline bool ShortFill(uint8_t* d, size_t n, uint64_t q) {
  return ShortRange<Unit>(shortrange::FromPattern{q}, d, n);
}

// The same with the pattern broadcast to a vector of 16 or 32 bytes (32 only from e9 on).
template <size_t Unit = 1, class Y>
inline bool ShortFillVector(uint8_t* d, size_t n, Y y) {
  return ShortRange<Unit>(shortrange::FromPatternVector<Y>{y}, d, n);
}

// The forms for the entries: tulStsNoErr after a short range (returned in place, see NoErrHere), what
// longer(args...) returns otherwise: the out-of-line rest of the entry, given as a function and its arguments
// (a lambda with captures would have them stored to a stack frame on every call, short ones too).
template <size_t Unit = 1, class Longer, class... Args>
[[gnu::always_inline]] inline StatusCode ShortMoveOr(const uint8_t* s, uint8_t* d, size_t n, Longer longer, Args... args) {
  return ShortRangeOr<Unit>(shortrange::FromArray{s}, d, n, shortrange::NoErrHere, longer, args...);
}
template <size_t Unit = 1, class Longer, class... Args>
[[gnu::always_inline]] inline StatusCode ShortFillOr(uint8_t* d, size_t n, uint64_t q, Longer longer, Args... args) {
  return ShortRangeOr<Unit>(shortrange::FromPattern{q}, d, n, shortrange::NoErrHere, longer, args...);
}
template <size_t Unit = 1, class Y, class Longer, class... Args>
[[gnu::always_inline]] inline StatusCode ShortFillVectorOr(uint8_t* d, size_t n, Y y, Longer longer, Args... args) {
  return ShortRangeOr<Unit>(shortrange::FromPatternVector<Y>{y}, d, n, shortrange::NoErrHere, longer, args...);
}

}  // namespace quillon::QUILLON_LEVEL_NS
