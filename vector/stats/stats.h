// Shared pieces of the statistics level sources: lane vectors of any length, widening loads, address tests and the
// standard-deviation result step. Level-namespace content, header-only; include after frame/simd.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS::stats {

// N lanes of T (any power of two; wider than the level's registers is split by the compiler).
// A read-only source that may lie at any byte address: indexing reads through simd::LoadOne (no aligned element
// access is ever formed); it converts to the plain pointer for vector loads and address tests.
template <class T>
class In {
 public:
  In(const T* p) : p_(p) {}  // NOLINT: converts from the caller's pointer
  T operator[](std::ptrdiff_t i) const { return simd::LoadOne(p_ + i); }
  In operator+(std::ptrdiff_t i) const { return In(p_ + i); }
  operator const T*() const { return p_; }  // NOLINT
  const T* get() const { return p_; }

 private:
  const T* p_;
};

template <class T, int N>
using Lanes = typename simd::VecOf<T, N * static_cast<int>(sizeof(T))>::type;

// N lanes of T held as an array of the level's own vectors, so that long accumulators stay in registers. Lane i
// is lane i mod W of vector i / W (W the level's width); the arithmetic is lane by lane, as for Lanes<T, N>.
template <class T, int N>
struct Wide {
  static constexpr int kW = simd::kLanes<simd::Vec<T>> < N ? simd::kLanes<simd::Vec<T>> : N;
  using V = Lanes<T, kW>;
  V v[N / kW];

  static Wide Zero() {
    Wide w;
    for (int k = 0; k < N / kW; ++k) w.v[k] = V{};
    return w;
  }
  static Wide Splat(T x) {
    Wide w;
    for (int k = 0; k < N / kW; ++k)
      for (int j = 0; j < kW; ++j) w.v[k][j] = x;
    return w;
  }
  static Wide Load(const T* p) {
    Wide w;
    for (int k = 0; k < N / kW; ++k) w.v[k] = simd::Load<V>(p + k * kW);
    return w;
  }
  // N floats widened exactly (T = double).
  static Wide LoadWidened(const float* p) {
    Wide w;
    for (int k = 0; k < N / kW; ++k)
      w.v[k] = __builtin_convertvector(simd::Load<Lanes<float, kW>>(p + k * kW), V);
    return w;
  }
  T operator[](int i) const { return v[i / kW][i % kW]; }
  void Set(int i, T x) { v[i / kW][i % kW] = x; }
  // Lane i as an lvalue: s[0] = x, s[j] += x.
  struct Ref {
    Wide* w;
    int i;
    operator T() const { return w->v[i / kW][i % kW]; }
    Ref& operator=(T x) {
      w->v[i / kW][i % kW] = x;
      return *this;
    }
    Ref& operator+=(T x) {
      w->v[i / kW][i % kW] += x;
      return *this;
    }
  };
  Ref operator[](int i) { return Ref{this, i}; }
  Wide& operator+=(const Wide& o) {
    for (int k = 0; k < N / kW; ++k) v[k] += o.v[k];
    return *this;
  }
  Wide operator*(const Wide& o) const {
    Wide w;
    for (int k = 0; k < N / kW; ++k) w.v[k] = v[k] * o.v[k];
    return w;
  }
};

// N floats, and N floats widened exactly to double, as lane arrays.
template <int N>
inline Wide<float, N> LoadF(const float* p) {
  return Wide<float, N>::Load(p);
}
template <int N>
inline Wide<double, N> LoadWide(const float* p) {
  return Wide<double, N>::LoadWidened(p);
}

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Floats before the next `align`-byte boundary counted in 4-byte steps (0 on a boundary); meaningful for a
// 4-byte aligned address, and for any other the count of 4-byte steps whose low address bits reach zero.
inline int FloatsToBoundary(const void* p, unsigned align) {
  return static_cast<int>(((align - (Addr(p) & (align - 1))) & (align - 1)) / 4);
}

// Sample standard deviation from the sum s1 and the sum of squares s2 of n elements, in double precision:
// sqrt((n*s2 - s1*s1) / ((n-1)*n)), 0 when the numerator is not positive (a NaN numerator included).
inline float StdDevFromSums(double s1, double s2, int n) {
  const double dn = static_cast<double>(n);
  const double v = dn * s2 - s1 * s1;
  if (!(v > 0)) return 0.0f;
  const double d = static_cast<double>(n - 1) * dn;
  return static_cast<float>(std::sqrt(v / d));
}

}  // namespace quillon::QUILLON_LEVEL_NS::stats
