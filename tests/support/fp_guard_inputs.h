// Inputs of the hostile-environment tables: single and double values that raise every floating-point exception
// somewhere (NaNs quiet and signalling, infinities, halves, values beyond every integer and float range,
// denormals), mixed into ordinary data, and a run of ordinary non-integral values alone (the vector paths raise the
// precision exception there).
#pragma once

#include <cstdint>
#include <vector>

#include "support/bits.h"

namespace quillon::test::fpguard {

inline float F(uint32_t b) { return FromBits(b); }
inline double D(uint64_t b) { return FromBits64(b); }

inline std::vector<float> SpecialFloats() {
  return {F(0x7FC00000), F(0xFFC12345), F(0x7FA00000), F(0xFF800001), F(0x7F800000), F(0xFF800000), 0.5f, -0.5f,
          2.5f, -2.5f, 8388607.5f, 1e30f, -1e30f, 3.0e9f, -3.0e9f, F(0x7F7FFFFF), F(0xFF7FFFFF), 0.0f, -0.0f,
          F(0x000116C2), F(0x800116C2), F(0x00000001), 2147483648.0f, -2147483904.0f, 65519.5f, 32767.5f, 200.7f,
          -128.5f, 255.5f, 0.3f, -0.7f, 1.0f, -1.0f, 100.0f, -88.8f, 89.0f, -104.0f, 1.5f};
}

// Ordinary values strictly between 0 and 1, none integral.
inline std::vector<float> OrdinaryFloats(int n) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = 0.05f + 0.0123f * static_cast<float>(i % 73);
  return v;
}

// The two input sets: specials spread through ordinary data (every block and the head and tail hold some), and
// ordinary data alone.
inline std::vector<std::vector<float>> FloatInputs() {
  const std::vector<float> s = SpecialFloats();
  std::vector<float> mixed = s;
  const std::vector<float> o = OrdinaryFloats(45);
  mixed.insert(mixed.end(), o.begin(), o.end());
  mixed.insert(mixed.end(), s.rbegin(), s.rend());
  return {mixed, OrdinaryFloats(77)};
}

inline std::vector<std::vector<double>> DoubleInputs() {
  std::vector<double> s = {D(0x7FF8000000000000), D(0xFFF8000000000123), D(0x7FF4000000000000),
                           D(0xFFF0000000000001), D(0x7FF0000000000000), D(0xFFF0000000000000), 0.5, -0.5, 2.5,
                           -2.5, 1e300, -1e300, 3.5e38, -3.5e38, 3.4028235677973366e38, 2147483647.5,
                           -2147483648.5, 4294967296.0, 1e-320, -1e-320, 1e-40, 0.0, -0.0, 0.3, -0.7, 1.0};
  std::vector<double> mixed = s;
  for (int i = 0; i < 45; ++i) mixed.push_back(0.05 + 0.0123 * (i % 73));
  mixed.insert(mixed.end(), s.rbegin(), s.rend());
  std::vector<double> ordinary;
  for (int i = 0; i < 77; ++i) ordinary.push_back(0.05 + 0.0123 * (i % 73));
  return {mixed, ordinary};
}

// Storage aligned to 64 bytes and then moved by one element, so that vector kernels run a head, whole blocks and
// a tail.
template <class T>
class OffsetBuffer {
 public:
  explicit OffsetBuffer(size_t n) : raw_(n + 64 / sizeof(T) + 1) {
    const auto addr = reinterpret_cast<uintptr_t>(raw_.data());
    const size_t skip = ((64 - addr % 64) % 64) / sizeof(T);
    data_ = raw_.data() + skip + 1;
  }
  T* data() { return data_; }

 private:
  std::vector<T> raw_;
  T* data_;
};

}  // namespace quillon::test::fpguard
