// The zero-fill paths of the integer products and of the constant 0: the destination becomes all zero bits, the
// sources are not read (they lie on a page that may not be read), and nothing beyond the destination is written.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"
#include "test_mul_common.h"

namespace quillon::test {
namespace {

using namespace multest;

// One call that should only zero-fill: `src` may not be read, `dst` receives `len` elements of `bytes` bytes.
struct ZeroCase {
  // Printed when a check fails. Rows that differ only in scale factor share it, so the message
  // does not tell which factor failed.
  const char* what;
  // Size of one destination element; a complex element counts both parts, so Complex32s rows say
  // 8.
  int bytes;
  // In-place forms get `src` as their only source operand, and `dst` is both the other factor and
  // the result.
  std::function<StatusCode(const void* src, void* dst, int len)> call;
};

// These two casts let one untyped signature serve every element type.
template <class T>
const T* C(const void* p) {
  return static_cast<const T*>(p);
}
template <class T>
T* M(void* p) {
  return static_cast<T*>(p);
}

std::vector<ZeroCase> Cases() {
  std::vector<ZeroCase> v;
  // 17 is the smallest factor that clears every 8-bit product: 255 * 255 = 65025, and 65025 / 2^17
  // is 0.496, which rounds to 0, while 2^16 would give 0.992 and so 1. The lambdas capture sf by
  // value because they run after this function has returned.
  for (int sf : {17, 100, INT_MAX}) {
    v.push_back({"Mul_8u_Sfs", 1, [sf](const void* s, void* d, int n) {
                   return tulsMul_8u_Sfs(C<uint8_t>(s), C<uint8_t>(s), M<uint8_t>(d), n, sf);
                 }});
    v.push_back({"Mul_8u_ISfs", 1, [sf](const void* s, void* d, int n) {
                   return tulsMul_8u_ISfs(C<uint8_t>(s), M<uint8_t>(d), n, sf);
                 }});
    v.push_back({"MulC_8u_Sfs", 1, [sf](const void* s, void* d, int n) {
                   return tulsMulC_8u_Sfs(C<uint8_t>(s), 255, M<uint8_t>(d), n, sf);
                 }});
  }
  // The largest product is (-32768)^2 = 2^30. At 31 it scales to exactly 0.5, which must come out
  // as 0; at 30 it would be 1.
  for (int sf : {31, 100, INT_MAX}) {
    v.push_back({"Mul_16s_Sfs", 2, [sf](const void* s, void* d, int n) {
                   return tulsMul_16s_Sfs(C<int16_t>(s), C<int16_t>(s), M<int16_t>(d), n, sf);
                 }});
    v.push_back({"Mul_16s_ISfs", 2, [sf](const void* s, void* d, int n) {
                   return tulsMul_16s_ISfs(C<int16_t>(s), M<int16_t>(d), n, sf);
                 }});
    v.push_back({"MulC_16s_Sfs", 2, [sf](const void* s, void* d, int n) {
                   return tulsMulC_16s_Sfs(C<int16_t>(s), -32768, M<int16_t>(d), n, sf);
                 }});
  }
  // The same bound for 32 bits: (-2^31)^2 = 2^62, exactly one half after scaling by 2^-63.
  for (int sf : {63, 100, INT_MAX}) {
    v.push_back({"Mul_32s_Sfs", 4, [sf](const void* s, void* d, int n) {
                   return tulsMul_32s_Sfs(C<int32_t>(s), C<int32_t>(s), M<int32_t>(d), n, sf);
                 }});
    v.push_back({"Mul_32s_ISfs", 4, [sf](const void* s, void* d, int n) {
                   return tulsMul_32s_ISfs(C<int32_t>(s), M<int32_t>(d), n, sf);
                 }});
    // Zeros are expected here too, so what the destination held before the call must not survive.
    v.push_back({"AddProduct_32s_Sfs", 4, [sf](const void* s, void* d, int n) {
                   return tulsAddProduct_32s_Sfs(C<int32_t>(s), C<int32_t>(s), M<int32_t>(d), n, sf);
                 }});
    v.push_back({"Mul_Low_32s_Sfs", 4, [sf](const void* s, void* d, int n) {
                   return tulsMul_Low_32s_Sfs(C<int32_t>(s), C<int32_t>(s), M<int32_t>(d), n, sf);
                 }});
    v.push_back({"MulC_32s_Sfs", 4, [sf](const void* s, void* d, int n) {
                   return tulsMulC_32s_Sfs(C<int32_t>(s), INT32_MIN, M<int32_t>(d), n, sf);
                 }});
    // A real factor times a complex one gives a single product per part, so the limit stays at 63.
    v.push_back({"Mul_32s32sc_Sfs", 8, [sf](const void* s, void* d, int n) {
                   return tulsMul_32s32sc_Sfs(C<int32_t>(s), C<Complex32s>(s), M<Complex32s>(d), n, sf);
                 }});
    v.push_back({"Mul_32s32sc_ISfs", 8, [sf](const void* s, void* d, int n) {
                   return tulsMul_32s32sc_ISfs(C<int32_t>(s), M<Complex32s>(d), n, sf);
                 }});
  }
  // Each part of a complex product combines two products and can reach 2^63, one more bit than
  // above, so the limit moves up to 64.
  for (int sf : {64, 100, INT_MAX}) {
    v.push_back({"Mul_32sc_Sfs", 8, [sf](const void* s, void* d, int n) {
                   return tulsMul_32sc_Sfs(C<Complex32s>(s), C<Complex32s>(s), M<Complex32s>(d), n, sf);
                 }});
    v.push_back({"Mul_32sc_ISfs", 8, [sf](const void* s, void* d, int n) {
                   return tulsMul_32sc_ISfs(C<Complex32s>(s), M<Complex32s>(d), n, sf);
                 }});
    v.push_back({"MulC_32sc_Sfs", 8, [sf](const void* s, void* d, int n) {
                   // With both parts at INT32_MIN, an element of the same value has the imaginary
                   // part 2^62 + 2^62 = 2^63, the extreme case.
                   const Complex32s val{INT32_MIN, INT32_MIN};
                   return tulsMulC_32sc_Sfs(C<Complex32s>(s), val, M<Complex32s>(d), n, sf);
                 }});
  }
  // The constant 0 zero-fills whatever the scale factor.
  for (int sf : {INT_MIN, -100, 0, 1, 5}) {
    v.push_back({"MulC_8u_Sfs, val 0", 1, [sf](const void* s, void* d, int n) {
                   return tulsMulC_8u_Sfs(C<uint8_t>(s), 0, M<uint8_t>(d), n, sf);
                 }});
    v.push_back({"MulC_16s_Sfs, val 0", 2, [sf](const void* s, void* d, int n) {
                   return tulsMulC_16s_Sfs(C<int16_t>(s), 0, M<int16_t>(d), n, sf);
                 }});
    v.push_back({"MulC_32s_Sfs, val 0", 4, [sf](const void* s, void* d, int n) {
                   return tulsMulC_32s_Sfs(C<int32_t>(s), 0, M<int32_t>(d), n, sf);
                 }});
  }
  // An ordinary multiplication by zero could leave -0, whose sign bit makes a byte nonzero; the
  // bytewise check accepts +0 only.
  for (float val : {0.0f, -0.0f}) {
    v.push_back({"MulC_32f, val 0", 4, [val](const void* s, void* d, int n) {
                   return tulsMulC_32f(C<float>(s), val, M<float>(d), n);
                 }});
  }
  return v;
}

class MulZeroFill : public LevelTest {};

TEST_P(MulZeroFill, SourcesAreNotReadAndTheWholeDestinationIsCleared) {
  NoAccessPage page;
  ASSERT_TRUE(page.ok());
  for (const ZeroCase& c : Cases()) {
    for (int len : {1, 7, 33, 1000}) {
      const std::size_t bytes = static_cast<std::size_t>(len) * c.bytes;
      // 64 guard bytes lie on each side of the destination. The fill is nonzero, so an element
      // left unwritten shows up as well as a stray write.
      std::vector<unsigned char> buf(bytes + 128, 0xCD);
      unsigned char* d = buf.data() + 64;
      // The unreadable page stands in for every source operand, so reading even one element would
      // fault rather than yield a wrong value.
      ASSERT_EQ(c.call(page.as<void>(), d, len), tulStsNoErr) << c.what << " len " << len;
      for (std::size_t k = 0; k < bytes; ++k) ASSERT_EQ(d[k], 0) << c.what << " len " << len << " byte " << k;
      // Covers d[-64] to d[-1], the whole front guard.
      for (int k = 1; k <= 64; ++k) ASSERT_EQ(d[-k], 0xCD) << c.what;
      for (std::size_t k = 0; k < 64; ++k) ASSERT_EQ(d[bytes + k], 0xCD) << c.what;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(MulZeroFill);

}  // namespace
}  // namespace quillon::test
