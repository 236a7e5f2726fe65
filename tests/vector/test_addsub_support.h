// Helpers of the add and subtract tests: arrays placed at any byte offset (elements read and written through
// memcpy, so misaligned placements are legal), guard bytes around them, and the scaled-result reference.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/guarded_pages.h"

namespace quillon::test::addsub {

// n elements of T starting `offset` bytes past a 64-byte boundary, with kGuard pattern bytes on both sides.
template <class T>
class Placed {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr unsigned char kPattern = 0xA5;

  Placed(size_t n, size_t offset) : raw_(n * sizeof(T) + 2 * kGuard + 128 + offset, kPattern) { place(n, offset); }

  // Moves the array to n elements at `offset` (at most the capacity given at construction) and puts the pattern
  // back everywhere.
  void place(size_t n, size_t offset) {
    n_ = n;
    const uintptr_t addr = reinterpret_cast<uintptr_t>(raw_.data());
    start_ = ((0 - addr) & 63) + kGuard + offset;
    end_ = std::min(raw_.size(), start_ + n * sizeof(T) + kGuard);
    std::fill(raw_.begin(), raw_.begin() + end_, kPattern);
  }

  T* ptr() { return reinterpret_cast<T*>(raw_.data() + start_); }
  size_t size() const { return n_; }
  T get(size_t i) const {
    T v;
    std::memcpy(&v, raw_.data() + start_ + i * sizeof(T), sizeof v);
    return v;
  }
  void set(size_t i, T v) { std::memcpy(raw_.data() + start_ + i * sizeof(T), &v, sizeof v); }
  void assign(const T* values, size_t count) { std::memcpy(raw_.data() + start_, values, count * sizeof(T)); }
  // Bytes outside the first `count` elements still hold the pattern.
  bool untouchedOutside(size_t count) const {
    for (size_t i = 0; i < start_; ++i)
      if (raw_[i] != kPattern) return false;
    for (size_t i = start_ + count * sizeof(T); i < end_; ++i)
      if (raw_[i] != kPattern) return false;
    return true;
  }

 private:
  std::vector<unsigned char> raw_;
  size_t n_ = 0, start_ = 0, end_ = 0;
};

// v * 2^-sf rounded to nearest with ties to even, clamped to [lo, hi], in exact integer arithmetic: a floor
// quotient and its remainder compared with half the divisor, or a 128-bit product. For |v| < 2^34 and any sf.
inline int64_t Scaled(int64_t v, int sf, int64_t lo, int64_t hi) {
  __int128 r;
  if (sf >= 0) {
    if (sf >= 40) {
      r = 0;  // |v| / 2^sf is below one half
    } else {
      const int64_t div = int64_t{1} << sf;
      int64_t q = v / div, rem = v % div;
      if (rem < 0) {
        q -= 1;
        rem += div;
      }
      if (2 * rem > div || (2 * rem == div && (q & 1) != 0)) q += 1;
      r = q;
    }
  } else if (sf <= -40) {
    r = v > 0 ? hi : (v < 0 ? lo : 0);  // every non-zero v reaches beyond the range
  } else {
    r = static_cast<__int128>(v) * (static_cast<__int128>(1) << -sf);
  }
  return static_cast<int64_t>(r < lo ? lo : (r > hi ? hi : r));
}

// Deterministic pseudo-random numbers.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : s_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  uint32_t next() {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s_ >> 32);
  }
  int64_t in(int64_t lo, int64_t hi) {  // inclusive
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    const uint64_t r = (static_cast<uint64_t>(next()) << 32) | next();
    return lo + static_cast<int64_t>(span == 0 ? r : r % span);
  }

 private:
  uint64_t s_;
};

}  // namespace quillon::test::addsub
