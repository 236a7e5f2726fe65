// Set: argument checks, exact bit patterns (floats included), every alignment and the half-element rotation of
// the wide forms, the kernel thresholds and the streaming decisions.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/fake_cpu.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

// A Set form applied to a value given as its bytes.
struct SetForm {
  const char* name;
  size_t size;
  StatusCode (*call)(const uint8_t* value, void* dst, int len);
};

template <class T>
T FromBytes(const uint8_t* b) {
  T v;
  std::memcpy(&v, b, sizeof v);
  return v;
}

const SetForm kForms[] = {
    {"8u", 1, [](const uint8_t* v, void* p, int n) { return tulsSet_8u(v[0], static_cast<uint8_t*>(p), n); }},
    {"16s", 2,
     [](const uint8_t* v, void* p, int n) { return tulsSet_16s(FromBytes<int16_t>(v), static_cast<int16_t*>(p), n); }},
    {"32s", 4,
     [](const uint8_t* v, void* p, int n) { return tulsSet_32s(FromBytes<int32_t>(v), static_cast<int32_t*>(p), n); }},
    {"32f", 4,
     [](const uint8_t* v, void* p, int n) { return tulsSet_32f(FromBytes<float>(v), static_cast<float*>(p), n); }},
    {"32sc", 8,
     [](const uint8_t* v, void* p, int n) {
       return tulsSet_32sc(FromBytes<Complex32s>(v), static_cast<Complex32s*>(p), n);
     }},
    {"32fc", 8,
     [](const uint8_t* v, void* p, int n) {
       return tulsSet_32fc(FromBytes<Complex32f>(v), static_cast<Complex32f*>(p), n);
     }},
};

// Distinct bytes, so that a fill out of phase shows.
constexpr uint8_t kValue[8] = {0x81, 0x92, 0xA3, 0xB4, 0x45, 0x56, 0x67, 0x78};

class Set : public LevelTest {};

TEST_P(Set, NullPointerComesBeforeLengthAndNothingIsWritten) {
  for (const SetForm& f : kForms) {
    SCOPED_TRACE(f.name);
    for (int len : {5, 0, -1, INT_MIN}) EXPECT_EQ(f.call(kValue, nullptr, len), tulStsNullPtrErr);
    ByteWindow w(64, 5);
    for (int len : {0, -1, INT_MIN}) EXPECT_EQ(f.call(kValue, w.data(), len), tulStsSizeErr);
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(w.data()[i], w.initial(static_cast<std::ptrdiff_t>(i)));
    EXPECT_TRUE(w.GuardsIntact());
  }
}

TEST_P(Set, FillsEveryAlignmentInPhase) {
  // Every address mod 32 covers odd addresses, 2 and 3 mod 4 (the 4-byte rotation) and 2, 4 and 6 mod 8.
  std::vector<int> lengths;
  for (int n = 1; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 127, 128, 129, 255, 256, 300}) lengths.push_back(n);
  std::vector<uint8_t> expected(300 * 8);
  for (const SetForm& f : kForms) {
    SCOPED_TRACE(f.name);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = kValue[i % f.size];
    for (size_t misalign = 0; misalign < 32; ++misalign) {
      ByteWindow w(300 * f.size, misalign, static_cast<uint32_t>(misalign));
      for (int len : lengths) {
        ASSERT_EQ(f.call(kValue, w.data(), len), tulStsNoErr);
        ASSERT_TRUE(w.HoldsPrefix(expected.data(), len * f.size)) << "length " << len << " at " << misalign;
        w.RestorePrefix(len * f.size);
      }
    }
  }
}

TEST_P(Set, FillsAcrossTheStreamingCandidates) {
  // Lengths at the element limits of m7..y8 and at 2,097,152 bytes (e9, l9), per form.
  const std::vector<int> lengths[] = {{2097152, 2097153},
                                      {524288, 524289, 1048576, 1048577},
                                      {262144, 262145, 524289},
                                      {262145},
                                      {131072, 131073},
                                      {131073}};
  for (size_t k = 0; k < 6; ++k) {
    const SetForm& f = kForms[k];
    const size_t bytes = lengths[k].back() * f.size;
    std::vector<uint8_t> expected(bytes);
    for (size_t i = 0; i < bytes; ++i) expected[i] = kValue[i % f.size];
    for (size_t misalign : {0u, 2u, 5u}) {
      ByteWindow w(bytes, misalign);
      for (int len : lengths[k]) {
        ASSERT_EQ(f.call(kValue, w.data(), len), tulStsNoErr);
        ASSERT_TRUE(w.HoldsPrefix(expected.data(), len * f.size)) << f.name << " length " << len << " at " << misalign;
        w.RestorePrefix(len * f.size);
      }
    }
  }
}

TEST_P(Set, FloatValuesKeepTheirExactBits) {
  // Denormals-are-zero and flush-to-zero on: a value that went through float arithmetic would change.
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);
  const uint32_t patterns[] = {0x80000000u /* -0 */, 0x7FC12345u /* quiet NaN with payload */,
                               0x7F800001u /* signalling NaN */, 0xFFA00000u /* negative signalling NaN */,
                               0x00000001u /* smallest denormal */, 0x807FFFFFu /* largest negative denormal */};
  for (size_t p = 0; p < 6; ++p) {
    const uint32_t bits = patterns[p];
    float v;
    std::memcpy(&v, &bits, 4);
    for (int len : {1, 3, 37, 1000}) {
      std::vector<float> dst(len + 1, 1.0f);
      ASSERT_EQ(tulsSet_32f(v, dst.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) ASSERT_EQ(std::memcmp(&dst[i], &bits, 4), 0) << std::hex << bits;
      EXPECT_EQ(dst[len], 1.0f);
      const uint32_t other = patterns[(p + 1) % 6];
      Complex32f c;
      std::memcpy(&c.re, &bits, 4);
      std::memcpy(&c.im, &other, 4);
      std::vector<Complex32f> cdst(len);
      ASSERT_EQ(tulsSet_32fc(c, cdst.data(), len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        ASSERT_EQ(std::memcmp(&cdst[i].re, &bits, 4), 0);
        ASSERT_EQ(std::memcmp(&cdst[i].im, &other, 4), 0);
      }
    }
  }
  _mm_setcsr(csr);
}

TEST_P(Set, ComplexFillsAlternateTheParts) {
  std::vector<Complex32f> f(9);
  ASSERT_EQ(tulsSet_32fc(Complex32f{1.5f, -2.0f}, f.data(), 9), tulStsNoErr);
  const float* words = reinterpret_cast<const float*>(f.data());
  for (int i = 0; i < 18; ++i) EXPECT_EQ(words[i], i % 2 == 0 ? 1.5f : -2.0f) << i;
  Complex32s bits;
  std::memcpy(&bits, &f[0], 8);
  std::vector<Complex32s> s(9);
  ASSERT_EQ(tulsSet_32sc(bits, s.data(), 9), tulStsNoErr);
  EXPECT_EQ(std::memcmp(s.data(), f.data(), 72), 0);
  std::vector<int16_t> h(6, 0);
  ASSERT_EQ(tulsSet_16s_Idx(-3, h.data(), 2, 3), tulStsNoErr);
  EXPECT_EQ(h, (std::vector<int16_t>{0, 0, -3, -3, -3, 0}));
}

// Which kernels consult the cache: m7, u8/n8, y8 (and the e9 8-byte kernel) run the leaf-2 probe on every call
// above their element limits; e9 and l9 ask tulGetMaxCacheSizeB (reset before each call here, so that each
// question reaches the processor).
class SetStreaming : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    frame::ResetCacheSizeForTesting();
  }
  void TearDown() override {
    frame::ResetCacheSizeForTesting();
    LevelTest::TearDown();
  }
  int AsksFor(FakeCpu& cpu, size_t form, int len, size_t misalign) {
    const SetForm& f = kForms[form];
    const size_t bytes = len * f.size;
    // One window per address, large enough for every case, reused.
    std::unique_ptr<ByteWindow>& w = windows_[misalign];
    if (!w) w = std::make_unique<ByteWindow>(size_t{4} << 20, misalign);
    frame::ResetCacheSizeForTesting();
    const int before = cpu.CpuidCalls(2);
    EXPECT_EQ(f.call(kValue, w->data(), len), tulStsNoErr);
    EXPECT_TRUE(HoldsPattern(w->data(), bytes, kValue, f.size) && w->HoldsPrefix(w->data(), bytes))
        << f.name << " length " << len << " at " << misalign;
    w->RestorePrefix(bytes);
    return cpu.CpuidCalls(2) - before;
  }
  std::unique_ptr<ByteWindow> windows_[8];
};

TEST_P(SetStreaming, ConsultsTheCacheOnlyAboveTheLimits) {
  FakeCpu cpu;
  KorvoWithCache(cpu, 0x43);  // 512 KiB: every vector below that asks streams
  const int lv = level();
  const bool probe = lv >= 1 && lv <= 4, wide = lv >= 5;
  // Bytes.
  EXPECT_EQ(AsksFor(cpu, 0, 524288, 0), 0);
  EXPECT_EQ(AsksFor(cpu, 0, 524289, 0), probe ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 0, 2097153, 0), (probe || wide) ? 1 : 0);
  // 2-byte elements: 524,288 elements at m7..y8, 2,097,152 bytes at e9/l9 and an even address.
  EXPECT_EQ(AsksFor(cpu, 1, 524289, 0), probe ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 1, 1048576, 0), probe ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 1, 1048577, 0), (probe || wide) ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 1, 1048577, 1), 0);
  // 4-byte elements: 262,144 elements; at 2 mod 4 the rotated rest counts one element less.
  EXPECT_EQ(AsksFor(cpu, 2, 262144, 0), 0);
  EXPECT_EQ(AsksFor(cpu, 2, 262145, 0), probe ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 3, 262145, 2), 0);
  EXPECT_EQ(AsksFor(cpu, 3, 262146, 2), probe ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 2, 524289, 4), (probe || wide) ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 2, 524289, 3), 0);
  // 8-byte elements: 131,072 elements at m7..e9; 262,144 elements and a multiple of 8 at l9.
  EXPECT_EQ(AsksFor(cpu, 4, 131072, 0), 0);
  EXPECT_EQ(AsksFor(cpu, 4, 131073, 0), (probe || lv == 5) ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 5, 262145, 0), (probe || wide) ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 5, 262145, 4), (probe || lv == 5) ? 1 : 0);
  EXPECT_EQ(AsksFor(cpu, 5, 262145, 2), 0);
}

QUILLON_AT_EVERY_LEVEL(Set);
QUILLON_AT_EVERY_LEVEL(SetStreaming);

}  // namespace
}  // namespace quillon::test
