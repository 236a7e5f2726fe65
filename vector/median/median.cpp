// Median filter with an odd mask (an even mask size is reduced by one, with a warning) over 8u, 16s, 32s and 32f
// vectors, in place or into a destination; beyond both ends the end samples repeat. Every output is computed from
// the values the vector held when the call began. mx filters masks 3 and 5 without a buffer and larger masks with
// a sliding sorted window; the vector levels use selection networks for the masks 3 to 9 and the same window from
// 11 on, and take 32s data with a mask size up to 10 through a temporary double vector.
#include "frame/level.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "level_entries/convert.h"
#include "level_entries/frame.h"
#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/median/median_kernels.inc"

namespace {

// Minimum and maximum that keep the second operand on equal values or an unordered pair.
template <class S>
inline S Min2(S a, S b) {
  return a < b ? a : b;
}
template <class S>
inline S Max2(S a, S b) {
  return a > b ? a : b;
}

template <class S>
inline bool SameBits(S a, S b) {
  if constexpr (std::is_floating_point_v<S>) return std::memcmp(&a, &b, sizeof(S)) == 0;
  else return a == b;
}

// Ascending sort of a window that leaves every NaN in place and sorts each NaN-free stretch stably (equal values,
// -0.0 and +0.0 among them, keep their order): the result of an exchange sort with ordered comparisons.
template <class S>
void SortWindow(S* w, int count) {
  if (count < 2) return;
  auto less = [](S a, S b) { return a < b; };
  if constexpr (std::is_floating_point_v<S>) {
    int start = 0;
    for (int k = 0; k <= count; ++k)
      if (k == count || w[k] != w[k]) {
        std::stable_sort(w + start, w + k, less);
        start = k + 1;
      }
  } else {
    std::stable_sort(w, w + count, less);
  }
}

// Slot type of the sliding window: signed 32-bit for the integer types, the element type for floats.
template <class T>
using Slot = std::conditional_t<std::is_floating_point_v<T>, T, int32_t>;

// The sliding sorted window for the effective mask b >= 7; writes y[1] .. y[len-2]. 0 or -9 (nothing written).
template <class T>
StatusCode SlidingWindow(T* x, int len, int b) {
  using S = Slot<T>;
  const int64_t w = (static_cast<int64_t>(b) + 7) & ~int64_t{7};
  const int64_t bytes = 2 * w * static_cast<int64_t>(sizeof(S));
  if (bytes > INT32_MAX) return tulStsMemAllocErr;
  S* win = reinterpret_cast<S*>(ownsMalloc_8u(static_cast<int>(bytes)));
  if (win == nullptr) return tulStsMemAllocErr;
  S* ring = win + w;
  const int h = b >> 1;
  const int m = std::min(len, h + 1);
  int slot = 0;
  for (int k = 0; k < h; ++k) win[slot] = ring[slot] = static_cast<S>(x[0]), ++slot;
  for (int k = 0; k < m; ++k) win[slot] = ring[slot] = static_cast<S>(x[k]), ++slot;
  while (slot < b) win[slot] = ring[slot] = static_cast<S>(x[len - 1]), ++slot;
  SortWindow(win, b);
  // While a NaN is in the window, insertions stop at it and the window can fall out of order; once the last NaN
  // has left, the window is put back in order (stably, so equal values keep their order) before its middle is used.
  int nans = 0;
  if constexpr (std::is_floating_point_v<S>)
    for (int k = 0; k < b; ++k) nans += win[k] != win[k];
  auto reorder = [&] {
    for (int k = 1; k < b; ++k) {
      const S v = win[k];
      int m = k;
      for (; m > 0 && win[m - 1] > v; --m) win[m] = win[m - 1];
      win[m] = v;
    }
  };
  int f = 0;
  auto step = [&](S v) {
    const S old = ring[f];
    if constexpr (std::is_floating_point_v<S>) {
      if (v != v) ++nans;
      if (old != old && --nans == 0 && v == v) {
        // The NaN leaving is the last one: replace it in the ring, then restore the order with v inserted.
        int k = 0;
        while (!SameBits(win[k], old)) ++k;
        ring[f] = v;
        win[k] = v;
        reorder();
        f = f + 1 == b ? 0 : f + 1;
        return;
      }
    }
    int k = 0;
    while (!SameBits(win[k], old)) ++k;
    ring[f] = v;
    if (!(v >= win[k])) {  // below, or unordered
      while (k > 0 && win[k - 1] > v) {
        win[k] = win[k - 1];
        --k;
      }
    } else {
      while (k + 1 < b && v > win[k + 1]) {
        win[k] = win[k + 1];
        ++k;
      }
    }
    win[k] = v;
    f = f + 1 == b ? 0 : f + 1;
  };
  const int i = m;
  int t = 1;
  for (int j = 0; i + j <= len - 1; ++j) {
    step(static_cast<S>(x[i + j]));
    x[j + 1] = static_cast<T>(win[h]);
    t = j + 2;
  }
  for (; t <= len - 2; ++t) {
    step(static_cast<S>(x[len - 1]));
    x[t] = static_cast<T>(win[h]);
  }
  tulsFree(win);
  return tulStsNoErr;
}

// Median of three: hi the larger of (a, b), lo the other; c clamped between them.
template <class S>
inline S Median3(S a, S b, S c) {
  const S hi = a > b ? a : b, lo = a > b ? b : a;
  if (!(c < hi)) return hi;
  if (!(c > lo)) return lo;
  return c;
}

// Generic mask 3: y[t] from the saved entry values x[t-1], x[t], x[t+1].
template <class T>
void Mask3(T* x, int len) {
  using S = Slot<T>;
  S prev = x[0], cur = x[1];
  for (int t = 1; t <= len - 2; ++t) {
    const S next = x[t + 1];
    x[t] = static_cast<T>(Median3(prev, cur, next));
    prev = cur;
    cur = next;
  }
}

// Generic mask 5: a ring of five saved entry values; slot 4 clamped between the middle two of slots 0 to 3.
template <class T>
void Mask5(T* x, int len) {
  using S = Slot<T>;
  S s[5] = {static_cast<S>(x[0]), static_cast<S>(x[0]), static_cast<S>(x[1]), static_cast<S>(x[2]), 0};
  int next = 4;
  for (int t = 1; t <= len - 2; ++t) {
    s[next] = static_cast<S>(x[std::min(t + 2, len - 1)]);
    next = next == 4 ? 0 : next + 1;
    const S a = Max2(Min2(s[0], s[1]), Min2(s[2], s[3]));
    const S c = Min2(Max2(s[0], s[1]), Max2(s[2], s[3]));
    const S lo = Min2(a, c), hi = Max2(a, c);
    x[t] = static_cast<T>(!(s[4] < hi) ? hi : s[4] < lo ? lo : s[4]);
  }
}

// ---- fixed masks 3 to 9 (vector levels) --------------------------------------------------------------------------
// Each window is reduced by a fixed selection network of minima and maxima (Min2/Max2, so an unordered or equal
// pair yields the second operand and every output is bit for bit one of its window's values). The groupings differ
// by element type, as the carried pairs of each type's kernel form them; for integers every grouping gives the same
// value, for floats they decide which NaN or which signed zero a window yields.
enum class Group { kFloat, kDouble, kWord, kByte };

template <class S>
inline S Med3(S a, S b, S c) {
  return Min2(Max2(a, b), Max2(c, Min2(a, b)));
}

// e[k] = x[t - h + k]: the window of position t.
template <int kB, Group kG, class S>
inline S Select(const S* e) {
  if constexpr (kB == 3) {
    return Med3(e[0], e[1], e[2]);
  } else if constexpr (kB == 5) {
    // Two pairs and a single sample: the middle two of the pairs' four values, and the single clamped by them.
    constexpr int q0 = kG == Group::kWord ? 3 : 2, q1 = kG == Group::kDouble ? 3 : 4;
    constexpr int s = kG == Group::kWord ? 2 : kG == Group::kDouble ? 4 : 3;
    const S a = Max2(Min2(e[0], e[1]), Min2(e[q0], e[q1]));
    const S c = Min2(Max2(e[0], e[1]), Max2(e[q0], e[q1]));
    return Med3(a, c, e[s]);
  } else if constexpr (kB == 7) {
    // Three pairs and a single sample: the third and fourth of the pairs' six values, and the single clamped.
    constexpr int p3 = kG == Group::kByte ? 5 : 4, s = kG == Group::kByte ? 4 : 6;
    const S a1 = Min2(e[0], e[1]), A1 = Max2(e[0], e[1]);
    const S a2 = Min2(e[2], e[3]), A2 = Max2(e[2], e[3]);
    const S a3 = Min2(e[p3], e[p3 + 1]), A3 = Max2(e[p3], e[p3 + 1]);
    const S w1 = Min2(a1, a2), x2 = Max2(a1, a2), y2 = Min2(A1, A2), w4 = Max2(A1, A2);
    const S k1 = Max2(w1, a3), k2 = Min2(w4, A3);
    const S u = Max2(Min2(x2, k1), Min2(y2, k2));
    const S v = Min2(Max2(x2, k1), Max2(y2, k2));
    return Med3(u, v, e[s]);
  } else {
    static_assert(kB == 9);
    // Three sorted groups of three: the largest minimum, the middle of the middles, the smallest maximum.
    constexpr int g2 = kG == Group::kFloat ? 4 : 3, g3 = kG == Group::kFloat ? 3 : 6;
    struct Sorted {
      S lo, mid, hi;
    };
    auto sort3 = [](S p, S q, S v) {
      const S m = Min2(p, q), M = Max2(p, q);
      const S w = Max2(m, v);
      return Sorted{Min2(v, m), Min2(M, w), Max2(w, M)};
    };
    const Sorted s1 = sort3(e[0], e[1], e[2]);
    const Sorted s2 = sort3(e[g2], e[g2 + 1], e[g2 + 2]);
    const Sorted s3 = sort3(e[g3], e[7], e[8]);
    const S lo = Max2(Max2(s1.lo, s2.lo), s3.lo);
    const S hi = Min2(Min2(s1.hi, s2.hi), s3.hi);
    return Med3(lo, Med3(s1.mid, s2.mid, s3.mid), hi);
  }
}

// Filters x[0 .. len) in place with the fixed mask kB, block by block: the entry values a block needs are gathered
// into a local run (the last 2h of the previous block carried over, the ends repeated), then every output of the
// block is selected lane-wise from that run and stored. The first and last samples are stored again with values
// that compare equal to them.
template <int kB, Group kG, class S>
void FixedMask(S* x, int len) {
  constexpr int kH = kB / 2, kBlock = 512;
  alignas(64) S run[kBlock + 2 * kH];
  for (int k = 0; k < 2 * kH; ++k) run[k] = x[std::clamp(k - kH, 0, len - 1)];
  for (int t = 0; t < len; t += kBlock) {
    const int count = std::min(kBlock, len - t);
    // Entry values x[t + h .. t + count - 1 + h]: none of them has been written yet.
    const int have = std::clamp(len - (t + kH), 0, count);
    if (have > 0) std::memcpy(run + 2 * kH, x + t + kH, sizeof(S) * static_cast<size_t>(have));
    for (int k = have; k < count; ++k) run[2 * kH + k] = x[len - 1];
    S* __restrict out = x + t;
    const S* __restrict in = run;
    for (int j = 0; j < count; ++j) out[j] = Select<kB, kG>(in + j);
    for (int k = 0; k < 2 * kH; ++k) run[k] = run[count + k];
  }
}

template <Group kG, class S>
void FixedMaskOf(int b, S* x, int len) {
  if (b == 3) FixedMask<3, kG>(x, len);
  else if (b == 5) FixedMask<5, kG>(x, len);
  else if (b == 7) FixedMask<7, kG>(x, len);
  else FixedMask<9, kG>(x, len);
}

template <class T>
constexpr Group GroupOf() {
  if constexpr (std::is_same_v<T, float>) return Group::kFloat;
  else if constexpr (std::is_same_v<T, double>) return Group::kDouble;
  else if constexpr (std::is_same_v<T, int16_t>) return Group::kWord;
  else return Group::kByte;
}

// Effective mask and the status it brings: odd masks as given (0), even ones reduced by one (warning 5).
inline int Effective(int mask, StatusCode* st) {
  *st = (mask & 1) ? tulStsNoErr : tulStsEvenMedianMaskSize;
  return (mask & 1) ? mask : mask - 1;
}

// The in-place filter after the pointer and size checks.
template <class T>
StatusCode Filter(T* x, int len, int mask) {
  StatusCode st;
  const int b = Effective(mask, &st);
  if (b == 1 || len < 3) return st;
  if constexpr (kLevel == kMX || std::is_same_v<T, int32_t>) {
    if (b == 3) Mask3(x, len);
    else if (b == 5) Mask5(x, len);
    else if (const StatusCode w = SlidingWindow(x, len, b); w != tulStsNoErr) return w;
    return st;
  } else {
    // Three floats: the middle sample's window holds x[0] and x[2] equally often, whatever the mask.
    if (std::is_same_v<T, float> && len == 3) FixedMaskOf<Group::kFloat>(3, x, len);
    else if (b <= 9) FixedMaskOf<GroupOf<T>()>(b, x, len);
    else if (const StatusCode w = SlidingWindow(x, len, b); w != tulStsNoErr) return w;
    return st;
  }
}

template <class T>
StatusCode InPlace(T* x, int len, int mask) {
  if (x == nullptr) return tulStsNullPtrErr;
  if (len < 1 || mask < 1) return tulStsSizeErr;
  return Filter(x, len, mask);
}

// 32s with a mask size up to 10 at the vector levels: through a temporary of len doubles, obtained before the mask
// or the length is looked at; the double networks give the integer medians exactly.
StatusCode Via64f(const int32_t* src, int32_t* dst, int len, int mask) {
  const int64_t bytes = static_cast<int64_t>(len) * 8;
  if (bytes > INT32_MAX) return tulStsMemAllocErr;
  double* tmp = reinterpret_cast<double*>(ownsMalloc_8u(static_cast<int>(bytes)));
  if (tmp == nullptr) return tulStsMemAllocErr;
  tulsConvert_32s64f(src, tmp, len);
  StatusCode st;
  const int b = Effective(mask, &st);
  if (b > 1 && len >= 3) FixedMaskOf<Group::kDouble>(b, tmp, len);
  // Every value is one of the converted integers, so rounding to nearest with no scaling gives it back exactly.
  tulsConvert_64f32s_Sfs(tmp, dst, len, RoundNearestEven, 0);
  tulsFree(tmp);
  return st;
}

}  // namespace

void ownsMedianSort_32f(float* pWindow, int count) { SortWindow(pWindow, count); }
void ownsMedianSort_64f(double* pWindow, int count) { SortWindow(pWindow, count); }

StatusCode tulsFilterMedian_8u_I(uint8_t* pSrcDst, int len, int maskSize) { return InPlace(pSrcDst, len, maskSize); }
StatusCode tulsFilterMedian_16s_I(int16_t* pSrcDst, int len, int maskSize) {
  return InPlace(pSrcDst, len, maskSize);
}
StatusCode tulsFilterMedian_32f_I(float* pSrcDst, int len, int maskSize) { return InPlace(pSrcDst, len, maskSize); }
StatusCode tulsFilterMedian_32s_I(int32_t* pSrcDst, int len, int maskSize) {
  if (kLevel > kMX && pSrcDst != nullptr && len >= 1 && maskSize >= 1 && maskSize <= 10)
    return Via64f(pSrcDst, pSrcDst, len, maskSize);
  return InPlace(pSrcDst, len, maskSize);
}

StatusCode tulsFilterMedian_8u(const uint8_t* pSrc, uint8_t* pDst, int len, int maskSize) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1 || maskSize < 1) return tulStsSizeErr;
  if (const StatusCode s = tulsCopy_8u(pSrc, pDst, len); s != tulStsNoErr) return s;
  return tulsFilterMedian_8u_I(pDst, len, maskSize);
}
StatusCode tulsFilterMedian_16s(const int16_t* pSrc, int16_t* pDst, int len, int maskSize) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1 || maskSize < 1) return tulStsSizeErr;
  if (const StatusCode s = tulsCopy_16s(pSrc, pDst, len); s != tulStsNoErr) return s;
  return tulsFilterMedian_16s_I(pDst, len, maskSize);
}
StatusCode tulsFilterMedian_32s(const int32_t* pSrc, int32_t* pDst, int len, int maskSize) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1 || maskSize < 1) return tulStsSizeErr;
  if (kLevel > kMX && maskSize <= 10) return Via64f(pSrc, pDst, len, maskSize);
  if (const StatusCode s = tulsCopy_32f(reinterpret_cast<const float*>(pSrc), reinterpret_cast<float*>(pDst), len);
      s != tulStsNoErr)
    return s;
  return tulsFilterMedian_32s_I(pDst, len, maskSize);
}
StatusCode tulsFilterMedian_32f(const float* pSrc, float* pDst, int len, int maskSize) {
  if (pSrc == nullptr || pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1 || maskSize < 1) return tulStsSizeErr;
  // A copy of len elements (a byte count would overflow int from 2^29 elements on).
  if (const StatusCode s = tulsCopy_32f(pSrc, pDst, len); s != tulStsNoErr) return s;
  return tulsFilterMedian_32f_I(pDst, len, maskSize);
}

}  // namespace quillon::QUILLON_LEVEL_NS
