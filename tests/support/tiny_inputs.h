// The tiny-input check of the single-precision vector-math functions whose result at normal arguments below 2^-40
// in magnitude is one fixed value or the argument itself when rounding to nearest.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillon/elemfun.h"
#include "support/bits.h"
#include "support/fp_guard_testing.h"

namespace quillon::test {

// Normal numbers below 2^-40 in magnitude, both signs, odd and even significands, every third element `mix`.
inline std::vector<float> TinyNormals(float mix) {
  std::vector<float> x;
  for (int e = -126; e <= -41; e += 5) {
    for (uint32_t m : {0u, 1u, 0x2AAAABu, 0x555555u, 0x7FFFFFu}) {
      const float v = std::ldexp(1.0f + static_cast<float>(m) * 0x1p-23f, e);
      x.push_back(v);
      x.push_back(-v);
      x.push_back(mix);
    }
  }
  return x;
}

// The high- and low-accuracy kernels, kernel(MathHA) and kernel(MathLA) (each a float array function), over
// TinyNormals(mix) in calls of the whole length, of 7 and of 1: each call returns no status, and every result of a
// tiny input has the bits want(x) whatever the other lanes of a block hold; then a call made of two tiny inputs and
// 2^-60 alone, to nearest with every exception masked, raises the precision flag. `code` names the kernel table in
// the messages.
template <class KernelOf>
void ExpectTinyInputsToNearest(KernelOf kernel, float mix, uint32_t (*want)(float), const char* code) {
  const std::vector<float> x = TinyNormals(mix);
  const int n = static_cast<int>(x.size());
  std::vector<float> y(x.size());
  for (int f : {MathHA, MathLA}) {
    for (int len : {n, 7, 1}) {
      for (int i = 0; i + len <= n; i += len) ASSERT_EQ(kernel(f)(x.data() + i, y.data() + i, len), tulStsNoErr);
      for (int i = 0; i < n / len * len; ++i) {
        if (x[i] != mix) {
          ASSERT_EQ(Bits(y[i]), want(x[i])) << code << f << " " << len << " " << x[i];
        }
      }
    }
    const float only[3] = {x[0], x[1], 0x1p-60f};
    float r[3];
    const uint32_t saved = ReadMxcsr();
    WriteMxcsr(fpguard::kQuietCsr);
    kernel(f)(only, r, 3);
    const uint32_t flags = ReadMxcsr();
    WriteMxcsr(saved);
    EXPECT_EQ(flags & 0x20, 0x20u) << code << f;
  }
}

}  // namespace quillon::test
