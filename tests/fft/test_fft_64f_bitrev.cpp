// Bit reversal of complex doubles by the index table (in place and by copy), of doubles by the same table, and of
// one block by its swap list, against the plain definition dst[rev(j)] = src[j]; the tiled bit reversal of the large
// transforms (out of place from the source, or copied first and then permuted in place) against the in-place one.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fft/f64/fft_plan_64f.h"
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

using BitRev64fFn = void (*)(const double*, double*, int64_t, const int32_t*);
using BlockFn = void (*)(double*, int64_t, const int32_t*);

BitRev64fFn BitRev64fOfLevel(int level) {
  switch (level) {
    case 0: return mx::ownsBitRevIndex_64f;
    case 1: return m7::ownsBitRevIndex_64f;
    case 2: return u8::ownsBitRevIndex_64f;
    case 3: return n8::ownsBitRevIndex_64f;
    case 4: return y8::ownsBitRevIndex_64f;
    case 5: return e9::ownsBitRevIndex_64f;
    default: return l9::ownsBitRevIndex_64f;
  }
}
BlockFn BlockOfLevel(int level) {
  switch (level) {
    case 0: return mx::ownsBitRevBlockInPlace_64fc;
    case 1: return m7::ownsBitRevBlockInPlace_64fc;
    case 2: return u8::ownsBitRevBlockInPlace_64fc;
    case 3: return n8::ownsBitRevBlockInPlace_64fc;
    case 4: return y8::ownsBitRevBlockInPlace_64fc;
    case 5: return e9::ownsBitRevBlockInPlace_64fc;
    default: return l9::ownsBitRevBlockInPlace_64fc;
  }
}

// The same table moves n values of one double: value j lands at rev(j), with the same two loop orders.
TEST_P(Fft64BitRev, CopyOfDoublesPutsEveryValueAtItsReversedIndex) {
  const BitRev64fFn f = BitRev64fOfLevel(level());
  for (int order : {3, 4, 5, 6, 7, 10, 16, 17}) {
    const int64_t n = int64_t{1} << order;
    const std::vector<int32_t> table = IndexTable(order);
    for (int srcOff : {0, 1})  // 16-byte aligned, and 8 bytes off, on either side
      for (int dstOff : {0, 1}) {
        std::vector<double> src(n + 2, 5.0), dst(n + 3, 7.0);
        for (int64_t j = 0; j < n; ++j) src[srcOff + j] = -static_cast<double>(j) - 0.25;
        const std::vector<double> before = src;
        f(src.data() + srcOff, dst.data() + dstOff, n, table.data());
        for (int64_t j = 0; j < n; ++j)
          ASSERT_EQ(dst[dstOff + Reverse(j, order)], -static_cast<double>(j) - 0.25)
              << order << " " << srcOff << dstOff << " " << j;
        for (int i = 0; i < dstOff; ++i) EXPECT_EQ(dst[i], 7.0);
        for (size_t i = dstOff + n; i < dst.size(); ++i) EXPECT_EQ(dst[i], 7.0) << order;
        EXPECT_EQ(src, before) << order;
      }
  }
}

// Swap list of an m-point block: pairs (4k, 4 rev k) for k < rev k in increasing k, a 0, the self-reversed 4k in
// decreasing k, a closing 0 (rev over log2(m / 4) bits; k from 1).
std::vector<int32_t> SwapList(int order) {
  const int64_t b = int64_t{1} << (order - 2);
  std::vector<int32_t> pairs, singles;
  for (int64_t k = 1; k < b; ++k) {
    const int64_t c = static_cast<int64_t>(Reverse(k, order - 2));
    if (k < c) pairs.insert(pairs.end(), {static_cast<int32_t>(4 * k), static_cast<int32_t>(4 * c)});
    if (k == c) singles.insert(singles.begin(), static_cast<int32_t>(4 * k));
  }
  std::vector<int32_t> list = pairs;
  list.push_back(0);
  list.insert(list.end(), singles.begin(), singles.end());
  list.push_back(0);
  EXPECT_EQ(list.size(), static_cast<size_t>(b + 1));
  return list;
}

TEST_P(Fft64BitRev, BlockSwapListReversesInPlaceAndTwiceRestores) {
  const BlockFn f = BlockOfLevel(level());
  // Below 4 points nothing moves (and the list is not read).
  for (int64_t m : {1, 2, 3}) {
    std::vector<double> x = Numbered(m, 0);
    const std::vector<double> before = x;
    f(x.data(), m, nullptr);
    EXPECT_EQ(x, before) << m;
  }
  // 4 points: the list is two zeros and values 1 and 2 exchange; then 8 to the 4096-point tiles of m7.
  for (int order : {2, 3, 4, 5, 6, 10, 12}) {
    const int64_t m = int64_t{1} << order;
    const std::vector<int32_t> list = SwapList(order);
    for (int offset : {0, 1}) {
      const std::vector<double> src = Numbered(m, offset);
      std::vector<double> x = src;
      f(x.data() + offset, m, list.data());
      for (int64_t j = 0; j < m; ++j) {
        const int64_t r = static_cast<int64_t>(Reverse(j, order));
        ASSERT_EQ(x[offset + 2 * r], static_cast<double>(j)) << order << " " << j;
        ASSERT_EQ(x[offset + 2 * r + 1], -j - 0.5) << order << " " << j;
      }
      if (offset) {
        EXPECT_EQ(x[0], 9.0);
      }
      f(x.data() + offset, m, list.data());
      EXPECT_EQ(x, src) << order;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64BitRev);

// The tiled bit reversal of the large transforms: out of place it reads tiles from the source or, from the level's
// copy-first order on, copies the source in chunks and permutes in place. Both must give the bits of the in-place
// transform and leave the source as it was. Orders: the first tiled order of the level, and m7's 2^19 (its first
// copied order, 8 MB: plain build only).
class Fft64Tiled : public LevelTest {};

struct TiledEngine {
  fft::Copy copy;
  StatusCode (*sizeC)(int, int, int, int*, int*, int*);
  StatusCode (*initC)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*fwdC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
};
#define QUILLON_TILED(ns, c)                                                                                       \
  TiledEngine {                                                                                                    \
    c, ns::ownsFFTGetSize_C_64fc,                                                                                  \
        reinterpret_cast<StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*)>(ns::ownsFFTInit_C_64fc),       \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                    \
            ns::ownsFFTFwd_CToC_64fc)                                                                              \
  }
TiledEngine TiledOfLevel(int level) {
  switch (level) {
    case 0: return QUILLON_TILED(mx, fft::kCopyMX);
    case 1: return QUILLON_TILED(m7, fft::kCopyM7);
    case 2: return QUILLON_TILED(u8, fft::kCopyU8);
    case 3: return QUILLON_TILED(n8, fft::kCopyU8);
    case 4: return QUILLON_TILED(y8, fft::kCopyY8);
    case 5: return QUILLON_TILED(e9, fft::kCopyE9);
    default: return QUILLON_TILED(l9, fft::kCopyL9);
  }
}

TEST_P(Fft64Tiled, OutOfPlaceVariantsGiveTheInPlaceBits) {
  const TiledEngine en = TiledOfLevel(level());
  if (en.copy == fft::kCopyMX) GTEST_SKIP() << "no tiles";
  int first = 14;
  while (fft::f64::BitRevKind(en.copy, first) < 5) ++first;
  std::vector<int> orders;
  if (first <= 18) orders.push_back(first);
  if (en.copy == fft::kCopyM7 && !LightSweep()) orders.push_back(fft::f64::CopyFirstOrder(en.copy));
  for (int order : orders) {
    const size_t n = size_t{1} << order;
    int specBytes, initBytes, workBytes;
    ASSERT_EQ(en.sizeC(order, 8, 0, &specBytes, &initBytes, &workBytes), tulStsNoErr);
    std::vector<uint8_t> block(specBytes), init(initBytes);
    void* spec = nullptr;
    ASSERT_EQ(en.initC(&spec, order, 8, 0, block.data(), init.data()), tulStsNoErr);
    std::vector<double> x(2 * n);
    std::mt19937_64 gen(order);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double& v : x) v = u(gen);
    const std::vector<double> src = x;
    std::vector<double> y(2 * n);
    ASSERT_EQ(en.fwdC(reinterpret_cast<const Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(y.data()), spec,
                      nullptr),
              tulStsNoErr);
    EXPECT_EQ(x, src) << order;  // the source is only read
    ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(x.data()), spec, nullptr),
              tulStsNoErr);
    EXPECT_EQ(0, std::memcmp(x.data(), y.data(), 2 * n * sizeof(double))) << order;
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64Tiled);

}  // namespace
}  // namespace quillon::test
