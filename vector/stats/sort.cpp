// In-place sorts, ascending and descending, with and without the array of original positions. The engine is a
// non-recursive quicksort over a fixed stack of 64 pending ranges with a selection pass for ranges of nine elements
// or fewer; its steps decide where equal keys go (and with them the position array, and for 32f the order of -0 and
// +0), so they are the same at every level. Where equal keys cannot be told apart (integer values without positions,
// 32f values without NaN and without both zeros) any correct in-place sort gives the same output, and a faster one
// runs; bytes from 128 elements on are sorted by counting. Nothing is allocated.
#include "frame/level.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

template <class T, bool kAsc, bool kIdx>
class Engine {
 public:
  Engine(T* v, int32_t* ix) : v_(v), ix_(ix) {}

  void Run(int len) {
    struct Range {
      int first, last;
    } stack[64];
    int top = 0;
    int first = 0, last = len - 1;
    for (;;) {
      if (last - first + 1 <= 9) {
        Select(first, last);
        if (top == 0) return;
        --top;
        first = stack[top].first;
        last = stack[top].last;
        continue;
      }
      const int mid = first + ((last - first + 1) >> 1);
      int l, r;
      if constexpr (std::is_floating_point_v<T>) PartitionFloat(first, mid, last, l, r);
      else PartitionInt(first, mid, last, l, r);
      if (l - first >= last - r) {
        if (r == last) {
          last = l;
        } else {
          stack[top++] = {first, l};
          first = r;
        }
      } else {
        if (l == first) {
          first = r;
        } else {
          stack[top++] = {r, last};
          last = l;
        }
      }
    }
  }

 private:
  struct Entry {
    T value;
    int32_t index;
  };

  static bool Before(T x, T y) { return kAsc ? x < y : x > y; }
  static bool After(T x, T y) { return Before(y, x); }

  void Swap(int i, int j) {
    std::swap(v_[i], v_[j]);
    if constexpr (kIdx) std::swap(ix_[i], ix_[j]);
  }
  Entry Get(int i) const { return {v_[i], kIdx ? ix_[i] : 0}; }
  void Put(int i, Entry e) {
    v_[i] = e.value;
    if constexpr (kIdx) ix_[i] = e.index;
  }

  // Repeatedly moves the element that sorts last to the end of the range. Without positions the lowest of equal
  // candidates wins, with positions the highest.
  void Select(int first, int last) {
    for (int end = last; end > first; --end) {
      int cand = first;
      for (int k = first + 1; k <= end; ++k) {
        if constexpr (kIdx) {
          if (!Before(v_[k], v_[cand])) cand = k;
        } else {
          if (Before(v_[cand], v_[k])) cand = k;
        }
      }
      Swap(cand, end);
    }
  }

  void PartitionInt(int first, int mid, int last, int& l, int& r) {
    Entry low, high, x;
    if constexpr (kAsc) {
      if (v_[first] < v_[first + 1]) Swap(first, first + 1);
      const Entry a = Get(first), m = Get(mid), z = Get(last);
      if (a.value > m.value) {
        low = m;
        high = a;
      } else {
        low = a;
        high = m;
      }
      if (low.value > z.value) {
        Put(first, z);
        x = low;
      } else {
        Put(first, low);
        x = z;
      }
      if (x.value < high.value) {
        Put(mid, x);
        Put(last, high);
      } else {
        Put(mid, high);
        Put(last, x);
      }
    } else {
      if (v_[last] < v_[last - 1]) Swap(last, last - 1);
      const Entry a = Get(first), m = Get(mid), z = Get(last);
      if (a.value < m.value) {
        high = m;
        low = a;
      } else {
        high = a;
        low = m;
      }
      if (high.value < z.value) {
        Put(first, z);
        x = high;
      } else {
        Put(first, high);
        x = z;
      }
      if (low.value < x.value) {
        Put(mid, x);
        Put(last, low);
      } else {
        Put(mid, low);
        Put(last, x);
      }
    }
    const T p = v_[mid];
    int i = first + 1, j = last;
    for (;;) {
      while (i < j && !After(v_[i], p)) ++i;
      while (j > i && After(v_[j], p)) --j;
      if (i < j) Swap(i, j);
      else break;
    }
    r = i;
    l = i - 1;
    while (l > first && v_[l] == p) --l;
  }

  void PartitionFloat(int first, int mid, int last, int& l, int& r) {
    if (Before(v_[last], v_[first])) Swap(first, last);
    if (Before(v_[last], v_[mid])) Swap(mid, last);
    if (Before(v_[mid], v_[first])) Swap(first, mid);
    const T p = v_[mid];
    int i = first + 1, j = last;
    for (;;) {
      while (i < j && !After(v_[i], p)) ++i;
      while (j > i && After(v_[j], p)) --j;
      if (i >= j) break;
      Swap(i, j);
      ++i;
      --j;
    }
    l = i;
    while (l > first && !Before(v_[l], p)) --l;
    r = j;
    while (r < last && !After(v_[r], p)) ++r;
  }

  T* v_;
  int32_t* ix_;
};

// Byte counting: 256 counters, then runs of each value in order.
template <bool kAsc>
void CountingSort(uint8_t* v, int len) {
  uint32_t count[256] = {};
  for (int i = 0; i < len; ++i) ++count[v[i]];
  uint8_t* out = v;
  for (int k = 0; k < 256; ++k) {
    const int value = kAsc ? k : 255 - k;
    std::memset(out, value, count[value]);
    out += count[value];
  }
}

// Sort keys in unsigned order for values whose equal keys are indistinguishable: two's complement with the sign bit
// flipped; for 32f the sign-magnitude bits mapped so that the unsigned order is the numeric order (never called
// with NaN or with both zeros present). Descending sorts use the complement.
template <class T, bool kAsc>
inline uint32_t Key(T x) {
  uint32_t k;
  if constexpr (std::is_same_v<T, float>) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    k = (b & 0x80000000u) ? ~b : (b | 0x80000000u);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    k = static_cast<uint32_t>(x) ^ 0x80000000u;
  } else {
    static_assert(std::is_same_v<T, int16_t>);
    k = (static_cast<uint32_t>(static_cast<uint16_t>(x)) ^ 0x8000u) << 16;
  }
  return kAsc ? k : ~k;
}

// In-place most-significant-byte radix sort (each byte: 256 counters, then elements cycled into their buckets);
// buckets below 1024 elements go to the comparison sort. Recursion depth is at most the key's byte count.
template <class T, bool kAsc>
void RadixSort(T* v, int n, int shift) {
  if (n < 1024 || shift < 0) {
    if constexpr (kAsc) std::sort(v, v + n);
    else std::sort(v, v + n, std::greater<T>());
    return;
  }
  auto digit = [shift](T x) { return static_cast<int>((Key<T, kAsc>(x) >> shift) & 255u); };
  int count[256] = {};
  for (int i = 0; i < n; ++i) ++count[digit(v[i])];
  int next[256], end[256];
  int at = 0;
  for (int b = 0; b < 256; ++b) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  for (int b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      T x = v[next[b]];
      int d = digit(x);
      while (d != b) {
        const T y = v[next[d]];
        v[next[d]++] = x;
        x = y;
        d = digit(x);
      }
      v[next[b]++] = x;
    }
  }
  const int lowest = 32 - 8 * static_cast<int>(sizeof(T));
  if (shift - 8 < lowest) return;
  int first = 0;
  for (int b = 0; b < 256; ++b) {
    if (count[b] > 1) RadixSort<T, kAsc>(v + first, count[b], shift - 8);
    first += count[b];
  }
}

// Whether a 32f vector's equal keys can be told apart by the engine's output: a NaN, or both zeros.
bool FloatOrderObservable(const float* v, int len) {
  bool pos = false, neg = false;
  for (int i = 0; i < len; ++i) {
    const float x = v[i];
    if (x != x) return true;
    if (x == 0) {
      if (std::signbit(x)) neg = true;
      else pos = true;
    }
  }
  return pos && neg;
}

template <class T, bool kAsc>
StatusCode Sort(T* v, int len) {
  if (v == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (len == 1) return tulStsNoErr;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (len >= 128) {
      CountingSort<kAsc>(v, len);
      return tulStsNoErr;
    }
  }
  if constexpr (std::is_floating_point_v<T>) {
    if (FloatOrderObservable(v, len)) {
      Engine<T, kAsc, false>(v, nullptr).Run(len);
      return tulStsNoErr;
    }
  }
  if constexpr (sizeof(T) == 1) Engine<T, kAsc, false>(v, nullptr).Run(len);  // below 128 elements
  else if (len <= 9) Engine<T, kAsc, false>(v, nullptr).Run(len);
  else RadixSort<T, kAsc>(v, len, 24);
  return tulStsNoErr;
}

template <class T, bool kAsc>
StatusCode SortIndex(T* v, int32_t* ix, int len) {
  if (v == nullptr || ix == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  for (int i = 0; i < len; ++i) ix[i] = i;
  // The compiler runs the loop above in 256-bit registers at l9 and, before this call, leaves their upper halves in
  // use (the engine's short paths would return with them so).
  simd::EndWide();
  if (len == 1) return tulStsNoErr;
  Engine<T, kAsc, true>(v, ix).Run(len);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsSortAscend_8u_I(uint8_t* pSrcDst, int len) { return Sort<uint8_t, true>(pSrcDst, len); }
StatusCode tulsSortAscend_16s_I(int16_t* pSrcDst, int len) { return Sort<int16_t, true>(pSrcDst, len); }
StatusCode tulsSortAscend_32s_I(int32_t* pSrcDst, int len) { return Sort<int32_t, true>(pSrcDst, len); }
StatusCode tulsSortAscend_32f_I(float* pSrcDst, int len) { return Sort<float, true>(pSrcDst, len); }
StatusCode tulsSortDescend_8u_I(uint8_t* pSrcDst, int len) { return Sort<uint8_t, false>(pSrcDst, len); }
StatusCode tulsSortDescend_16s_I(int16_t* pSrcDst, int len) { return Sort<int16_t, false>(pSrcDst, len); }
StatusCode tulsSortDescend_32s_I(int32_t* pSrcDst, int len) { return Sort<int32_t, false>(pSrcDst, len); }
StatusCode tulsSortDescend_32f_I(float* pSrcDst, int len) { return Sort<float, false>(pSrcDst, len); }

StatusCode tulsSortIndexAscend_8u_I(uint8_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<uint8_t, true>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexAscend_16s_I(int16_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<int16_t, true>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexAscend_32s_I(int32_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<int32_t, true>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexAscend_32f_I(float* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<float, true>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexDescend_8u_I(uint8_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<uint8_t, false>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexDescend_16s_I(int16_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<int16_t, false>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexDescend_32s_I(int32_t* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<int32_t, false>(pSrcDst, pDstIdx, len);
}
StatusCode tulsSortIndexDescend_32f_I(float* pSrcDst, int32_t* pDstIdx, int len) {
  return SortIndex<float, false>(pSrcDst, pDstIdx, len);
}

}  // namespace quillon::QUILLON_LEVEL_NS
