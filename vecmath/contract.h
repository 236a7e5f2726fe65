// What every vector-math kernel keeps: argument checks, the floating-point guard and exit rule, the running status,
// the per-element error hook, and the two loop drivers (fixed blocks from element 0; masked chunks around an
// aligned main loop).
#pragma once

#include <immintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "frame/control_registers.h"
#include "quillon/status.h"

namespace quillon::vecmath {

// ---- the per-element error hook ----------------------------------------------------------------------------------

// Called for each reported element after its result is in the destination; the caller reads the element back
// afterwards. It does nothing but pass the call to the test seam, when one is installed.
void ownsMathErrorHook(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2,
                       const char* tag);

using MathErrorHookSeam = void (*)(int status, int index, const void* src1, const void* src2, void* dst1, void* dst2,
                                   const char* tag);
// Installs a function the hook calls (null removes it). For tests only.
void SetMathErrorHookForTesting(MathErrorHookSeam seam);

// The installed test seam (null when none is). The hook does nothing without one, so a loop that tests this first
// may leave out the call, and the store and read-back of the element around it, when it is null.
extern std::atomic<MathErrorHookSeam> g_mathErrorHookSeam;
inline bool MathErrorHookSeamInstalled() {
  return g_mathErrorHookSeam.load(std::memory_order_acquire) != nullptr;
}

// ---- argument checks ---------------------------------------------------------------------------------------------

// The length, then the pointers in the order given.
inline int CheckLengthFirst(int len, std::initializer_list<const void*> ptrs) {
  if (len < 1) return tulStsSizeErr;
  for (const void* p : ptrs) {
    if (!p) return tulStsNullPtrErr;
  }
  return tulStsNoErr;
}

// The pointers in the order given (callers pass them last first), then the length.
inline int CheckPointersFirst(int len, std::initializer_list<const void*> ptrs) {
  for (const void* p : ptrs) {
    if (!p) return tulStsNullPtrErr;
  }
  return len < 1 ? tulStsSizeErr : tulStsNoErr;
}

// ---- the floating-point guard ------------------------------------------------------------------------------------
// Reads and writes of the control registers (frame/control_registers.h) are compiler barriers: no load or store of
// the arrays moves across them.

using ::quillon::frame::ClearX87Flags;
using ::quillon::frame::ReadMxcsr;
using ::quillon::frame::ReadX87Word;
using ::quillon::frame::WriteMxcsr;
using ::quillon::frame::WriteX87Word;

inline constexpr uint32_t kAllMasks = 0x1F80;
inline constexpr uint32_t kFlagsCleared = 0x1F;  // invalid, denormal, divide-by-zero, overflow, underflow
inline constexpr uint32_t kInexactFlag = 0x20;

// The exit step every guard ends with: when the entry changed the register, the caller's value is put back (flags
// included); otherwise flags 0-4 are cleared (those the caller had raised too) and the precision flag kept. Then
// the x87 exception flags are cleared.
inline void RestoreFp(uint32_t saved, bool changed) {
  if (changed) {
    WriteMxcsr(saved);
  } else {
    const uint32_t now = ReadMxcsr();
    if (now & kFlagsCleared) WriteMxcsr(now & ~kFlagsCleared);
  }
  ClearX87Flags();
}

// Plain guard: masks all six exceptions for the call when the caller left some unmasked.
class FpGuard {
 public:
  FpGuard() : saved_(ReadMxcsr()), changed_((saved_ & kAllMasks) != kAllMasks) {
    if (changed_) WriteMxcsr(saved_ | kAllMasks);
  }
  ~FpGuard() { RestoreFp(saved_, changed_); }
  FpGuard(const FpGuard&) = delete;
  FpGuard& operator=(const FpGuard&) = delete;

 private:
  uint32_t saved_;
  bool changed_;
};

// Reduced guard: the caller's masks and rounding stay for the call; only the exit step (flags 0-4 cleared).
class ReducedFpGuard {
 public:
  ReducedFpGuard() = default;
  ~ReducedFpGuard() { RestoreFp(0, false); }
  ReducedFpGuard(const ReducedFpGuard&) = delete;
  ReducedFpGuard& operator=(const ReducedFpGuard&) = delete;
};

// Mode guard: the exception masks and the rounding control (bits 7-14) of `control` for the call, loaded only
// when the caller's differ (then the caller's register is put back exactly at exit).
inline constexpr uint32_t kMasksAndRounding = 0x7F80;
inline constexpr uint32_t kRoundNearest = 0x1F80, kRoundDown = 0x3F80, kRoundUp = 0x5F80, kRoundTowardZero = 0x7F80;
class ModeFpGuard {
 public:
  explicit ModeFpGuard(uint32_t control)
      : saved_(ReadMxcsr()), changed_(((saved_ ^ control) & kMasksAndRounding) != 0) {
    if (changed_) WriteMxcsr((saved_ & ~kMasksAndRounding) | (control & kMasksAndRounding));
  }
  ~ModeFpGuard() { RestoreFp(saved_, changed_); }
  ModeFpGuard(const ModeFpGuard&) = delete;
  ModeFpGuard& operator=(const ModeFpGuard&) = delete;

 private:
  uint32_t saved_;
  bool changed_;
};

// x87 guard, for kernels that compute on the x87 unit: when the caller's control word differs in its exception
// masks, precision or rounding, all six masks, the 64-bit significand and rounding to nearest for the call (bits
// 6-7 and 12-15 kept), then the plain guard of the SSE register. At exit the x87 flags are cleared and the
// caller's control word put back, then the SSE register's exit step.

// The x87 part alone (kernels that handle the SSE register themselves use it on its own).
// `word` is the mask, precision and rounding part wanted for the call: 0x033F (64-bit significand) unless a
// kernel asks for 0x023F (53-bit significand).
class X87Frame {
 public:
  explicit X87Frame(uint16_t word = 0x033F) : cw_(ReadX87Word()), changed_((cw_ & 0x0F3F) != word) {
    if (changed_) WriteX87Word(static_cast<uint16_t>((cw_ & 0xF0C0) | word));
  }
  ~X87Frame() {
    asm volatile("fwait\n\tfnclex" : : : "memory");
    if (changed_) WriteX87Word(cw_);
  }
  X87Frame(const X87Frame&) = delete;
  X87Frame& operator=(const X87Frame&) = delete;

 private:
  uint16_t cw_;
  bool changed_;
};

class X87FpGuard {
 public:
  explicit X87FpGuard(uint16_t word = 0x033F) : x87_(word) {}

 private:
  FpGuard sse_;    // set up first and left last: the SSE exit step comes after the x87 one
  X87Frame x87_;
};

// ---- status and reporting ----------------------------------------------------------------------------------------

// The result of one element that carries a status: stored, recorded, reported; the destination element as read
// back after the hook is returned (a hook may have replaced it).
inline float ReportElement(int& status, int s, int index, float value, const void* src1, const void* src2,
                           float* dst, const char* tag) {
  dst[index] = value;
  status = s;
  ownsMathErrorHook(s, index, src1, src2, dst, dst, tag);
  float back;
  std::memcpy(&back, dst + index, sizeof back);  // the hook may have written it: no value kept in a register
  asm volatile("" : "+x"(back) : : "memory");
  return back;
}

// The special lanes a masked loop's vector step settled (see MaskedLoop): their mask, and the lanes among them that
// carry a status, as up to two masks with the status of each.
struct SettledLanes {
  uint32_t done = 0;
  uint32_t report[2] = {0, 0};
  int status[2] = {tulStsNoErr, tulStsNoErr};
};

// The vector step of a masked loop that has none.
struct NoVectorStep {};

// ---- loop drivers ------------------------------------------------------------------------------------------------

// Fixed blocks of B elements from element 0. `special(in)` tests a block; a block without a special element goes
// through `block(in, out)` (all loads before the stores); a block with one, and the last len % B elements, go
// through `element(i)` one at a time.
template <int B, class Special, class Block, class Element>
inline void BlockLoop(const float* src, float* dst, int len, Special special, Block block, Element element) {
  int i = 0;
  for (; i + B <= len; i += B) {
    if (special(src + i)) {
      for (int j = 0; j < B; ++j) element(i + j);
    } else {
      block(src + i, dst + i);
    }
  }
  for (; i < len; ++i) element(i);
}

// Fixed blocks of B that move after a special element: a block with a special element, and the elements after it,
// go through `element(i)` one at a time from the block's first element until the count still to do is a multiple
// of B (at least one element); the block loop then resumes there. The last len % B elements go one at a time.
template <int B, class Special, class Block, class Element>
inline void BlockLoopRealigned(const float* src, float* dst, int len, Special special, Block block, Element element) {
  int i = 0;
  while (len - i >= B) {
    if (!special(src + i)) {
      block(src + i, dst + i);
      i += B;
      continue;
    }
    do {
      element(i++);
    } while ((len - i) % B != 0);
  }
  for (; i < len; ++i) element(i);
}

// Blocks of B elements from element 0 (`block(i)`), then the last len % B elements together as one partial block
// (`partial(i, n)`, n from 1 to B - 1), which loads, fills and stores only its n elements.
template <int B, class Block, class Partial>
inline void BlockLoopPartialTail(int len, Block block, Partial partial) {
  int i = 0;
  for (; len - i >= B; i += B) block(i);
  if (i < len) partial(i, len - i);
}

// The segments of the masked loop: a peel up to the A-byte boundary of the source and the tail in chunks of up to
// W elements (`chunk(base, n)`), and between them a main loop of B-element blocks (`block(base)`).
template <int W, int A, int B, class Chunk, class Block>
inline void MaskedSegments(const float* src, int len, Chunk chunk, Block block) {
  auto chunks = [&](int from, int to) {
    for (int base = from; base < to; base += W) chunk(base, to - base < W ? to - base : W);
  };
  const uintptr_t addr = reinterpret_cast<uintptr_t>(src);
  int peel = static_cast<int>(((A - addr % A) % A) / 4);
  if (peel > len) peel = len;
  chunks(0, peel);
  const int end = peel + (len - peel) / B * B;
  for (int base = peel; base < end; base += B) block(base);
  chunks(end, len);
}

#ifdef __AVX__
// Masked loads and stores of the first n (1 to 8) lanes: nothing outside them is touched; the other lanes of a
// load hold the filler 0.75.
// (The lane table has internal linkage: every table code's objects keep their own.)
static constexpr int32_t kFirstLanes8[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
static inline __m256i FirstLanes8(int n) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirstLanes8 + 8 - n));
}
static inline __m256 LoadLanes8(const float* p, int n) {
  const __m256i lanes = FirstLanes8(n);
  return _mm256_blendv_ps(_mm256_set1_ps(0.75f), _mm256_maskload_ps(p, lanes), _mm256_castsi256_ps(lanes));
}
static inline void StoreLanes8(float* p, __m256 v, int n) { _mm256_maskstore_ps(p, FirstLanes8(n), v); }
#endif

// The special lanes m of a masked-loop block or chunk (n elements in W or B lanes) with a vector step and no test
// seam installed: the vector step first, then `element` for the lanes it left, in ascending order; `status` takes the
// status of the highest-index lane that carries one (see MaskedLoop).
template <int W, int B, class VectorStep, class Element>
inline void SettleSpecialLanes(Element& element, float* out, int& status, int n, uint32_t m, const float* lanes,
                               VectorStep vectorStep) {
  if (n < 32) m &= (1u << n) - 1;
  const SettledLanes v = vectorStep(lanes, out, m, n > W ? B : W, element);  // a block's lanes, or a chunk's
  int last = -1, lastStatus = tulStsNoErr;
  for (uint32_t k = m & ~v.done; k; k &= k - 1) {
    const int i = __builtin_ctz(k);
    const int s = element(&lanes[i], &out[i]);
    if (s != tulStsNoErr) {
      last = i;
      lastStatus = s;
    }
  }
  const uint32_t reported = v.report[0] | v.report[1];
  const int top = reported ? 31 - __builtin_clz(reported) : -1;
  if (top > last) {
    status = (v.report[1] >> top) & 1 ? v.status[1] : v.status[0];
  } else if (last >= 0) {
    status = lastStatus;
  }
}

// The masked loop over MaskedSegments. `mask(in, n)` gives the special lanes of n (W or B) lanes; `compute(in, out,
// n)` computes them into `out` (each vector loaded before it is stored, so `out` may be `in`); `tryBlock(in, out)`
// loads a block of B, and stores its results into `out` only when it has no special lane, returning the mask of
// special lanes. A block without special lanes is thus computed straight into the destination; otherwise into a
// scratch block, where for each special lane in ascending order `element(&in[i], &out[i])` computes its result and
// returns its status: a nonzero status stores, records and reports the element and keeps what the hook left there;
// then the block is stored. Head and tail chunks are W lanes with the filler 0.75 beyond the elements, never stored
// or reported.
//
// kQuietReport: with no test seam installed, a nonzero status is only recorded (the element's result stays in the
// scratch block, which is stored whole afterwards, so the destination ends the same).
// kNaNSpecialLanes (for kernels whose `element` always writes its result and never reads the formula's): once the
// precision flag is up, a main-loop block with special lanes is computed with a quiet NaN in place of each special
// lane, so that no input there (a denormal or huge value) slows the vector formula; the other lanes compute as
// before, and the flags such lanes would have raised are all among those the exit step clears or the guard puts
// back (the precision flag being up already).
//
// The vector step (kQuietReport kernels only, and only while no test seam is installed; with one, every special
// lane goes through `element` and the hook exactly as above; a stateless type, default-constructed where it runs):
// `VectorStep{}(lanes, out, m, count, element)` looks at the `count` (W or B) lanes of the scratch input with the
// special-lane mask m (the elements' lanes only) and writes into `out` the results of the special lanes it can settle
// without `element`'s formula, returning them as SettledLanes; the other lanes of m then go through `element` in
// ascending order. It gives what `element` alone gives:
//  - results: for each settled lane the step performs the operations `element` performs on that lane, on the same
//    operand values and in the same control-register mode (rounding, denormals-are-zero, flush-to-zero), so each
//    result has the same bits in every mode; an operation whose operands are the same for every lane (an overflowing
//    constant product) may be done once and its result copied to each such lane; `element` (one object for the call)
//    may keep that result for the call's later blocks (the mode does not change during a call, and an operation
//    repeated on the same operands in the same mode raises no flag that is not up already).
//  - flags: the register's flags are sticky, so after the block they are the union of those each operation raised;
//    the step's operations raise on an active lane what `element` raises there, and its inactive lanes hold operands
//    that raise nothing (1.0, or an active lane's own operand); lanes are told apart on their bit patterns with
//    integer compares, which raise nothing either. The step runs where `element` ran (after `compute`, before the
//    next block), so the precision-flag read of kNaNSpecialLanes sees the same register.
//  - status: the block's status is that of its highest-index lane that carries one, the step's and `element`'s
//    lanes merged by index, as the element-by-element order records it.
template <int W, int A, int B, bool kQuietReport = false, bool kNaNSpecialLanes = false, class Mask, class Compute,
          class TryBlock, class Element, class VectorStep = NoVectorStep>
inline int MaskedLoop(const float* src, float* dst, int len, const char* tag, Mask mask, Compute compute,
                      TryBlock tryBlock, Element element, VectorStep = {}) {
  static_assert(B <= 32 && W <= B);
  int status = tulStsNoErr;
  alignas(64) float in[B];
  alignas(64) float out[B];
  auto finish = [&](int base, int n, uint32_t m, const float* lanes) {
    if constexpr (kQuietReport && !std::is_same_v<VectorStep, NoVectorStep>) {
      if (!MathErrorHookSeamInstalled()) {
        return SettleSpecialLanes<W, B>(element, out, status, n, m, lanes, VectorStep{});
      }
    }
    while (m) {
      const int i = __builtin_ctz(m);
      m &= m - 1;
      if (i >= n) break;
      const int s = element(&lanes[i], &out[i]);
      if constexpr (kQuietReport) {
        if (s == tulStsNoErr) continue;
        if (!MathErrorHookSeamInstalled()) {
          status = s;
          continue;
        }
        out[i] = ReportElement(status, s, base + i, out[i], src, src, dst, tag);
      } else {
        if (s != tulStsNoErr) out[i] = ReportElement(status, s, base + i, out[i], src, src, dst, tag);
      }
    }
  };
  auto chunk = [&](int base, int n) {
#ifdef __AVX__
    if constexpr (W == 8) {
      _mm256_store_ps(in, LoadLanes8(src + base, n));
      const uint32_t m = mask(in, W);
      compute(in, out, W);
      finish(base, n, m, in);
      StoreLanes8(dst + base, _mm256_load_ps(out), n);
      return;
    }
#endif
    for (int j = 0; j < W; ++j) in[j] = j < n ? src[base + j] : 0.75f;
    const uint32_t m = mask(in, W);
    compute(in, out, W);
    finish(base, n, m, in);
    std::memcpy(dst + base, out, sizeof(float) * n);
  };
  MaskedSegments<W, A, B>(src, len, chunk, [&](int base) {
    const uint32_t m = tryBlock(src + base, dst + base);
    if (!m) return;
    std::memcpy(in, src + base, sizeof in);
    if constexpr (kNaNSpecialLanes) {
      if (ReadMxcsr() & kInexactFlag) {
        alignas(64) float calm[B];
        std::memcpy(calm, in, sizeof calm);
        for (uint32_t k = m; k; k &= k - 1) calm[__builtin_ctz(k)] = __builtin_nanf("");
        compute(calm, out, B);
      } else {
        compute(in, out, B);
      }
    } else {
      compute(in, out, B);
    }
    finish(base, B, m, in);
    std::memcpy(dst + base, out, sizeof out);
  });
  return status;
}

// The masked loop of two sources (the second may be null: a constant stands in for it, and the hook is passed the
// first source twice). `compute(in1, in2, out, n)` computes n (W or B) lanes into `out` (every load before a store)
// and returns the mask of special lanes; in2 is null when src2 is. A block is computed from the arrays into scratch;
// when it has special lanes its sources are copied to scratch and `element(&in1[i], &in2[i], &out[i])` handles each
// special lane in ascending order (in2 lanes hold 0.75 when src2 is null), the frame's sequence storing, recording
// and reporting a nonzero status. Head and tail chunks hold the filler 0.75 in both sources beyond the elements.
// kQuietReport as for MaskedLoop.
template <int W, int A, int B, bool kQuietReport = false, class Compute, class Element>
inline int MaskedLoop2(const float* src1, const float* src2, float* dst, int len, const char* tag, Compute compute,
                       Element element) {
  int status = tulStsNoErr;
  alignas(64) float in1[B];
  alignas(64) float in2[B];
  alignas(64) float out[B];
  const void* hookSrc2 = src2 ? static_cast<const void*>(src2) : static_cast<const void*>(src1);
  auto finish = [&](int base, int n, uint32_t m) {
    while (m) {
      const int i = __builtin_ctz(m);
      m &= m - 1;
      if (i >= n) break;
      const int s = element(&in1[i], &in2[i], &out[i]);
      if constexpr (kQuietReport) {
        if (s == tulStsNoErr) continue;
        if (!MathErrorHookSeamInstalled()) {
          status = s;
          continue;
        }
        out[i] = ReportElement(status, s, base + i, out[i], src1, hookSrc2, dst, tag);
      } else {
        if (s != tulStsNoErr) out[i] = ReportElement(status, s, base + i, out[i], src1, hookSrc2, dst, tag);
      }
    }
  };
  auto load = [&](float* to, const float* from, int n) {
#ifdef __AVX__
    if constexpr (W == 8) {
      _mm256_store_ps(to, from ? LoadLanes8(from, n) : _mm256_set1_ps(0.75f));
      return;
    }
#endif
    for (int j = 0; j < W; ++j) to[j] = from && j < n ? from[j] : 0.75f;
  };
  auto chunk = [&](int base, int n) {
    load(in1, src1 + base, n);
    load(in2, src2 ? src2 + base : nullptr, n);
    const uint32_t m = compute(in1, src2 ? in2 : nullptr, out, W);
    finish(base, n, m);
#ifdef __AVX__
    if constexpr (W == 8) {
      StoreLanes8(dst + base, _mm256_load_ps(out), n);
      return;
    }
#endif
    std::memcpy(dst + base, out, sizeof(float) * n);
  };
  MaskedSegments<W, A, B>(src1, len, chunk, [&](int base) {
    const uint32_t m = compute(src1 + base, src2 ? src2 + base : nullptr, out, B);
    if (m) {
      std::memcpy(in1, src1 + base, sizeof in1);
      if (src2) {
        std::memcpy(in2, src2 + base, sizeof in2);
      } else {
        for (float& v : in2) v = 0.75f;
      }
      finish(base, B, m);
    }
    std::memcpy(dst + base, out, sizeof out);
  });
  return status;
}


// ---- the x87-frame walk --------------------------------------------------------------------------------------------

// Blocks of 4 from element 0, then the last len % 4 elements one at a time. `compute(in, out, n)` computes n (4 or
// 1) results straight into the destination and returns the mask of special lanes; each special lane, in ascending
// order, then gets `special(&in[k], &out[k])` written into the destination directly, and a nonzero status is
// recorded and reported to the hook with `tag`; the element is not read back afterwards.
template <class Compute, class Special>
inline int X87BlockWalk(const float* src, float* dst, int len, const char* tag, Compute compute, Special special) {
  int status = tulStsNoErr;
  auto fix = [&](int base, uint32_t m) {
    while (m) {
      const int k = base + __builtin_ctz(m);
      m &= m - 1;
      const int s = special(src + k, dst + k);
      if (s != tulStsNoErr) {
        status = s;
        ownsMathErrorHook(s, k, src, src, dst, dst, tag);
      }
    }
  };
  int i = 0;
  for (; i + 4 <= len; i += 4) fix(i, compute(src + i, dst + i, 4));
  for (; i < len; ++i) fix(i, compute(src + i, dst + i, 1));
  return status;
}

}  // namespace quillon::vecmath
