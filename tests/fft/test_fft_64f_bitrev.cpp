// Bit reversal of complex doubles by the index table, in place and by copy, against the plain definition
// dst[rev(j)] = src[j].
#include <cstdint>
#include <cstring>
#include <vector>

#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using BitRevFn = void (*)(const double*, double*, int64_t, const int32_t*);

BitRevFn BitRevOfLevel(int level) {
  switch (level) {
    case 0: return mx::ownsBitRevIndex_64fc;
    case 1: return m7::ownsBitRevIndex_64fc;
    case 2: return u8::ownsBitRevIndex_64fc;
    case 3: return n8::ownsBitRevIndex_64fc;
    case 4: return y8::ownsBitRevIndex_64fc;
    case 5: return e9::ownsBitRevIndex_64fc;
    default: return l9::ownsBitRevIndex_64fc;
  }
}

uint64_t Reverse(uint64_t x, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// Entry i = 2 rev(i) over log2(N / 4) bits, then the sentinel 0.
std::vector<int32_t> IndexTable(int order) {
  const int64_t q = int64_t{1} << (order - 2);
  std::vector<int32_t> t(q + 1, 0);
  for (int64_t i = 0; i < q; ++i) t[i] = static_cast<int32_t>(2 * Reverse(i, order - 2));
  return t;
}

// Values that identify their index: (j, -j - 0.5).
std::vector<double> Numbered(int64_t n, int offset) {
  std::vector<double> v(2 * n + offset, 9.0);
  for (int64_t j = 0; j < n; ++j) v[offset + 2 * j] = static_cast<double>(j), v[offset + 2 * j + 1] = -j - 0.5;
  return v;
}

class Fft64BitRev : public LevelTest {};

TEST_P(Fft64BitRev, InPlaceAndCopyPutEveryValueAtItsReversedIndex) {
  const BitRevFn f = BitRevOfLevel(level());
  // 8, one block (16), blocks that are their own partners (32), an exchanged pair (64), and both loop orders of
  // the copy form (65536 and above).
  std::vector<int> orders = {3, 4, 5, 6, 7, 10};
  if (!LightSweep()) orders.insert(orders.end(), {16, 17});
  for (int order : orders) {
    const int64_t n = int64_t{1} << order;
    const std::vector<int32_t> table = IndexTable(order);
    for (int offset : {0, 1}) {  // 16-byte aligned data, and 8 bytes off
      const std::vector<double> src = Numbered(n, offset);
      std::vector<double> dst(2 * n + offset + 2, 7.0), in = src;
      f(src.data() + offset, dst.data() + offset, n, table.data());
      f(in.data() + offset, in.data() + offset, n, table.data());
      for (int64_t j = 0; j < n; ++j) {
        const int64_t r = static_cast<int64_t>(Reverse(j, order));
        ASSERT_EQ(dst[offset + 2 * r], static_cast<double>(j)) << order << " " << j;
        ASSERT_EQ(dst[offset + 2 * r + 1], -j - 0.5) << order << " " << j;
      }
      EXPECT_EQ(dst[2 * n + offset], 7.0);  // nothing past the end
      EXPECT_EQ(std::vector<double>(in.begin() + offset, in.end()),
                std::vector<double>(dst.begin() + offset, dst.begin() + offset + 2 * n))
          << order;
      f(in.data() + offset, in.data() + offset, n, table.data());  // twice restores the input
      EXPECT_EQ(in, src) << order;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64BitRev);

}  // namespace
}  // namespace quillon::test
