// Two-level bit reversal of the large complex transforms (single and double precision) of one level. It lives
// in its own level source, apart from the drivers and codelets of fft_32f.cpp and fft_64f.cpp, so that its code
// does not change how the compiler builds theirs.
#include "frame/level.h"
#include "frame/simd.h"

#include <cstdint>
#include <cstring>

#include "fft/f32/fft_kernels.h"

namespace quillon::QUILLON_LEVEL_NS::fft::kernels {

// The point (a, b, cc) (a: top t bits, b: middle bits, cc: low t bits) goes to (revT[cc], rev b, revT[a]): a
// middle value moves a tile of 2^t x 2^t points, its rows read along cc and its rows written along revT[a]. Both
// sets of rows lie power-of-two strides apart, so a band of kBand values of cc is staged through a local block
// with padded rows, and every read and every write runs along a row. Rows that far apart defeat the processor's
// own prefetching: while a band of one tile moves, the same band of the next tile's source and destination rows
// is fetched into the cache.
template <class T>
void BitReverseTwoLevel(const T* src, T* dst, int n, int t, const int32_t* table, T* work) {
  const int64_t tile = int64_t{1} << t, c = int64_t{1} << (n - 2 * t), hi = int64_t{1} << (n - t);
  int revT[64];
  for (int i = 0; i < tile; ++i) revT[i] = static_cast<int>(fft::ReverseBits(i, t));
  constexpr int64_t kBand = 16, kPad = 4;
  const int64_t band = tile < kBand ? tile : kBand, pitch = tile + kPad;
  Cx<T> stage[kBand * (64 + kPad)];
  const int64_t bandBytes = band * int64_t{sizeof(Cx<T>)}, rowBytes = tile * int64_t{sizeof(Cx<T>)};
  // The tile whose row a starts at from + a * fromStride, to the column block at `to` (rows hi apart); nextFrom and
  // nextTo (null: none) are those of the tile that moves next.
  auto moveTile = [&](const Cx<T>* from, int64_t fromStride, Cx<T>* to, const Cx<T>* nextFrom, const Cx<T>* nextTo) {
    for (int64_t c0 = 0; c0 < tile; c0 += band) {
      for (int64_t a = 0; a < tile; ++a) {
        const Cx<T>* row = from + a * fromStride + c0;
        if (nextFrom) simd::Prefetch(nextFrom + a * fromStride + c0, bandBytes);
        Cx<T>* col = stage + revT[a];
        for (int64_t i = 0; i < band; ++i) col[i * pitch] = row[i];
      }
      for (int64_t i = 0; i < band; ++i) {
        if (nextTo) simd::Prefetch(nextTo + revT[c0 + i] * hi, rowBytes);
        std::memcpy(to + revT[c0 + i] * hi, stage + i * pitch, sizeof(Cx<T>) * tile);
      }
    }
  };
  Cx<T>* d = reinterpret_cast<Cx<T>*>(dst);
  if (src == dst) {
    // Through the work buffer one pair of tiles at a time (a middle value and its reverse): both copied out
    // whole, then both written permuted.
    Cx<T>* wb = reinterpret_cast<Cx<T>*>(work);
    Cx<T>* wr = wb + tile * tile;
    for (int64_t b = 0; b < c; ++b) {
      const int64_t rb = table[b] >> t;  // rev of b
      if (rb < b) continue;
      for (int64_t a = 0; a < tile; ++a) {
        if (b + 1 < c) simd::Prefetch(d + a * hi + (b + 1) * tile, rowBytes);
        std::memcpy(wb + a * tile, d + a * hi + b * tile, sizeof(Cx<T>) * tile);
        std::memcpy(wr + a * tile, d + a * hi + rb * tile, sizeof(Cx<T>) * tile);
      }
      moveTile(wb, tile, d + rb * tile, nullptr, nullptr);
      if (rb != b) moveTile(wr, tile, d + b * tile, nullptr, nullptr);
    }
    return;
  }
  const Cx<T>* s = reinterpret_cast<const Cx<T>*>(src);
  for (int64_t b = 0; b < c; ++b) {
    const bool more = b + 1 < c;
    moveTile(s + b * tile, hi, d + table[b], more ? s + (b + 1) * tile : nullptr, more ? d + table[b + 1] : nullptr);
  }
}

template void BitReverseTwoLevel<float>(const float*, float*, int, int, const int32_t*, float*);
template void BitReverseTwoLevel<double>(const double*, double*, int, int, const int32_t*, double*);

}  // namespace quillon::QUILLON_LEVEL_NS::fft::kernels
