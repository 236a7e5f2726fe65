// Checks shared by the single-precision constant operations: every part against one IEEE operation done here.
#pragma once

#include <xmmintrin.h>

#include <functional>
#include <string>

#include "support/bits.h"
#include "test_addc_common.h"

namespace quillon::test::addc {

enum class FKind { Add, Sub, Rev };

// One single-precision operation, element first as in the library (the constant first for SubCRev).
inline float RefF(FKind k, float s, float c) {
  volatile float a = s, b = c;
  return k == FKind::Add ? a + b : (k == FKind::Sub ? a - b : b - a);
}

struct FForms {
  std::string name;
  FKind kind;
  int group;
  bool zeroCopies;  // a zero constant leaves the data as it is (AddC and SubC of real data)
  std::function<StatusCode(const float*, float, float, float*, int)> out;
  std::function<StatusCode(float, float, float*, int)> in;
};

// Floats worth meeting: ordinary values, signed zeros, infinities, NaNs, denormals and the extremes.
inline float EdgyFloat() {
  static const uint32_t special[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u,
                                     0x00000001u, 0x807FFFFFu, 0x7F7FFFFFu, 0x00800000u, 0x3F800000u, 0xBF800000u};
  std::uniform_int_distribution<int> pick(0, 15);
  const int p = pick(Rng());
  if (p < 12 && pick(Rng()) < 4) return FromBits(special[p]);
  std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
  return any(Rng());
}

// Same bits, except that a NaN result may carry either payload when both operands are NaNs.
inline bool SameResult(float actual, float expected, float s, float c) {
  if (std::isnan(s) && std::isnan(c)) return std::isnan(actual);
  return Bits(actual) == Bits(expected);
}

inline bool CheckFloatLayout(const FForms& f, const std::vector<float>& src, float c0, float c1, std::size_t srcOff,
                             std::size_t dstOff) {
  const std::size_t parts = src.size(), bytes = parts * 4;
  const int len = static_cast<int>(parts / f.group);
  Guarded in(bytes, srcOff), out(bytes, dstOff), same(bytes, dstOff), inPlace(bytes, dstOff);
  for (std::size_t i = 0; i < parts; ++i) {
    Put(in.data(), i, src[i]);
    Put(same.data(), i, src[i]);
    Put(inPlace.data(), i, src[i]);
  }
  const std::string where =
      f.name + " len=" + std::to_string(len) + " src+" + std::to_string(srcOff) + " dst+" + std::to_string(dstOff);
  EXPECT_EQ(f.out(in.as<float>(), c0, c1, out.as<float>(), len), tulStsNoErr) << where;
  EXPECT_EQ(f.out(same.as<float>(), c0, c1, same.as<float>(), len), tulStsNoErr) << where;
  EXPECT_EQ(f.in(c0, c1, inPlace.as<float>(), len), tulStsNoErr) << where;
  for (std::size_t i = 0; i < parts; ++i) {
    const float c = (i & 1) && f.group == 2 ? c1 : c0;
    const float e = f.zeroCopies && c == 0.0f ? src[i] : RefF(f.kind, src[i], c);
    const float a = Get<float>(out.data(), i), b = Get<float>(same.data(), i), d = Get<float>(inPlace.data(), i);
    if (!SameResult(a, e, src[i], c) || !SameResult(b, e, src[i], c) || !SameResult(d, e, src[i], c)) {
      ADD_FAILURE() << where << ": part " << i << " of " << std::hex << Bits(src[i]) << " with " << Bits(c) << " gives "
                    << Bits(a) << " (onto source " << Bits(b) << ", in place " << Bits(d) << "), expected " << Bits(e);
      return false;
    }
  }
  if (!in.GuardsIntact() || !out.GuardsIntact() || !same.GuardsIntact() || !inPlace.GuardsIntact()) {
    ADD_FAILURE() << where << ": bytes outside the arrays changed";
    return false;
  }
  return true;
}

// Lengths on both sides of every block size at destination offsets that take every multiple of 4 within 32
// bytes and some off the element grid, with ordinary and special data and constants.
inline void FloatLayoutSweep(const FForms& f) {
  static const int kLengths[] = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 15, 16,  17,
                                 28, 29, 31, 32, 33, 56, 57, 63, 64, 65, 80, 100, 257};
  static const std::size_t kOffsets[] = {0, 1, 2, 4, 6, 8, 12, 16, 20, 24, 28, 30, 31};
  for (int len : kLengths) {
    for (std::size_t off : kOffsets) {
      std::vector<float> src(static_cast<std::size_t>(len) * f.group);
      for (auto& x : src) x = EdgyFloat();
      const float c0 = off % 8 == 0 ? EdgyFloat() : 1.5f + static_cast<float>(off);
      const float c1 = f.group == 2 ? EdgyFloat() : c0;
      if (!CheckFloatLayout(f, src, c0, c1, (off * 7 + 3) % 32, off)) return;
    }
  }
}

// Argument errors: null pointers come first (also with a bad length); a length below 1 gives -6; nothing is
// written.
inline void CheckFloatErrors(const FForms& f) {
  Guarded a(64, 0), b(64, 0);
  EXPECT_EQ(f.out(nullptr, 1, 1, b.as<float>(), 4), tulStsNullPtrErr);
  EXPECT_EQ(f.out(a.as<float>(), 1, 1, nullptr, 4), tulStsNullPtrErr);
  EXPECT_EQ(f.out(nullptr, 1, 1, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(f.in(1, 1, nullptr, 0), tulStsNullPtrErr);
  EXPECT_EQ(f.in(0, 0, nullptr, 5), tulStsNullPtrErr);
  for (int len : {0, -1, INT32_MIN}) {
    EXPECT_EQ(f.out(a.as<float>(), 1, 1, b.as<float>(), len), tulStsSizeErr);
    EXPECT_EQ(f.out(a.as<float>(), 0, 0, b.as<float>(), len), tulStsSizeErr);
    EXPECT_EQ(f.in(1, 1, b.as<float>(), len), tulStsSizeErr);
  }
  std::vector<uint8_t> untouched(64, 0xA5);
  EXPECT_EQ(std::memcmp(b.data(), untouched.data(), 64), 0);
  EXPECT_TRUE(b.GuardsIntact());
}

// Runs a block with flush-to-zero and denormals-are-zero set, then restores the caller's control word.
template <class F>
void WithFlushToZero(F f) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040u);
  f();
  _mm_setcsr(saved);
}

inline FForms RealF(std::string name, FKind kind, StatusCode (*out)(const float*, float, float*, int),
                    StatusCode (*in)(float, float*, int)) {
  return FForms{std::move(name),
                kind,
                1,
                kind != FKind::Rev,
                [out](const float* s, float c, float, float* d, int n) { return out(s, c, d, n); },
                [in](float c, float, float* a, int n) { return in(c, a, n); }};
}

inline FForms CplxF(std::string name, FKind kind, StatusCode (*out)(const Complex32f*, Complex32f, Complex32f*, int),
                    StatusCode (*in)(Complex32f, Complex32f*, int)) {
  return FForms{
      std::move(name),
      kind,
      2,
      false,
      [out](const float* s, float c0, float c1, float* d, int n) {
        return out(reinterpret_cast<const Complex32f*>(s), Complex32f{c0, c1}, reinterpret_cast<Complex32f*>(d), n);
      },
      [in](float c0, float c1, float* a, int n) {
        return in(Complex32f{c0, c1}, reinterpret_cast<Complex32f*>(a), n);
      }};
}

}  // namespace quillon::test::addc
