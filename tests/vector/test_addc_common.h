// Shared pieces of the constant-operation tests: an exact reference of the scale-factor rule (computed apart from
// the library, in long double), guarded buffers at any byte offset, and a read-only page.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test::addc {

// v * 2^-sf rounded to nearest with ties to even and saturated to T. |v| < 2^34, so scaling by a power of two up
// to 2^40 is exact in long double and nearbyint (round-to-nearest-even mode) does the rounding.
template <class T>
T Ref(int64_t v, int sf) {
  long double x;
  if (sf > 40) {
    x = 0;  // |v| / 2^41 < 1/2
  } else if (sf < -40) {
    x = v > 0 ? INFINITY : (v < 0 ? -INFINITY : 0);
  } else {
    x = std::nearbyint(std::ldexp(static_cast<long double>(v), -sf));
  }
  const long double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
  return static_cast<T>(x < lo ? lo : (x > hi ? hi : x));
}

// Scale factors worth trying for an operation whose last rounding class ends at `upper` and whose last shifting
// class ends at `lower`: every class, both sides of each boundary, and the extremes of int.
inline std::vector<int> ScaleFactors(int upper, int lower) {
  std::vector<int> sf = {INT32_MIN, INT32_MIN + 1, -1000, lower - 2, lower - 1, lower, lower + 1, -2, -1, 0, 1, 2,
                         3,         upper - 1,     upper, upper + 1, upper + 2, 1000,  INT32_MAX};
  return sf;
}

// A byte area with guard bytes on both sides; data() is `offset` bytes past a 64-byte boundary.
class Guarded {
 public:
  Guarded(std::size_t bytes, std::size_t offset) : store_(bytes + 256), offset_(64 + offset), bytes_(bytes) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(store_.data());
    lead_ = (64 - base % 64) % 64;
    std::memset(store_.data(), kGuard, store_.size());
  }
  uint8_t* data() { return store_.data() + lead_ + offset_; }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(data());
  }
  // True when every byte outside [data(), data() + bytes) still holds the guard value.
  bool GuardsIntact() const {
    for (std::size_t i = 0; i < store_.size(); ++i) {
      const bool inside = i >= lead_ + offset_ && i < lead_ + offset_ + bytes_;
      if (!inside && store_[i] != kGuard) return false;
    }
    return true;
  }

 private:
  static constexpr uint8_t kGuard = 0xA5;
  std::vector<uint8_t> store_;
  std::size_t lead_ = 0, offset_, bytes_;
};

// One page that the test fills and then makes read-only (a call that writes there crashes the test), or makes
// inaccessible (a call that reads there crashes the test).
class ReadOnlyPage {
 public:
  ReadOnlyPage() {
    size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    page_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~ReadOnlyPage() {
    if (page_) munmap(page_, size_);
  }
  uint8_t* data() { return page_; }
  std::size_t size() const { return size_; }
  void Protect() { ASSERT_EQ(mprotect(page_, size_, PROT_READ), 0); }
  void Forbid() { ASSERT_EQ(mprotect(page_, size_, PROT_NONE), 0); }

 private:
  uint8_t* page_ = nullptr;
  std::size_t size_ = 0;
};

// Reads and writes of possibly misaligned elements.
template <class T>
T Get(const void* p, std::size_t i) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * sizeof(T), sizeof v);
  return v;
}
template <class T>
void Put(void* p, std::size_t i, T v) {
  std::memcpy(static_cast<uint8_t*>(p) + i * sizeof(T), &v, sizeof v);
}

inline std::mt19937& Rng() {
  static std::mt19937 rng(20240611);
  return rng;
}

// Values of T biased to the edges: extremes, small numbers and random ones.
template <class T>
T EdgyValue() {
  using L = std::numeric_limits<T>;
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<int64_t> any(L::min(), L::max());
  std::uniform_int_distribution<int> small(-4, 4);
  switch (pick(Rng())) {
    case 0:
      return L::max();
    case 1:
      return L::min();
    case 2:
      return static_cast<T>(L::max() - (small(Rng()) & 3));
    case 3:
      return static_cast<T>(L::min() + (small(Rng()) & 3));
    case 4:
    case 5:
      return static_cast<T>(L::is_signed ? small(Rng()) : small(Rng()) + 4);
    default:
      return static_cast<T>(any(Rng()));
  }
}

}  // namespace quillon::test::addc
