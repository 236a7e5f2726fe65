// Construction and release of IIR states: the state is carved from the caller's buffer (at its first 32-byte
// boundary) or from an allocated block, its delay line loaded, its taps normalised by a0 and, at the vector levels,
// the block tables of its kind laid out for the level. Free releases allocated states only.
#include "frame/level.h"

#include <cmath>
#include <cstdint>

#include "filters/iir/iir_state.h"
#include "level_entries/frame.h"
#include "level_entries/init.h"
#include "vector/init/init.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

namespace {

// Delay-line loads: given values copied as they are, or zeros; `count` elements.
void LoadDelay(float* d, const float* init, int count) {
  if (init) tulsCopy_32f(init, d, count);
  else tulsZero_32f(d, count);
}
// Both the double and the complex loads come here for zeros; the level constant picks the routine
// at compile time, so only one call remains in each build.
void ZeroPairs(Complex32f* d, int count) {
  if constexpr (kLevel == kU8 || kLevel == kN8) ownsZero_32fc_U8(d, count);
  else tulsZero_32fc(d, count);
}
void LoadDelay(Complex32f* d, const Complex32f* init, int count) {
  if (init) tulsCopy_32fc(init, d, count);
  else ZeroPairs(d, count);
}
// Doubles move as 8-byte elements.
void LoadDelay(double* d, const double* init, int count) {
  // One double fills one 8-byte complex element, so `count` passes through unscaled: 3 doubles are
  // 3 elements, 24 bytes.
  if (init) tulsCopy_32fc(reinterpret_cast<const Complex32f*>(init), reinterpret_cast<Complex32f*>(d), count);
  else ZeroPairs(reinterpret_cast<Complex32f*>(d), count);
}
void LoadDelay(Complex64f* d, const Complex64f* init, int count) {
  if (init) tulsCopy_64fc(init, d, count);
  else ownsZero_64fc(d, count);
}

// The element type selects the overload and `word` the form: any word other than kII01 is prepared
// as a biquad cascade.
StatusCode Prepare(int32_t word, const float* taps, IIRState* st) {
  return word == iir::kII01 ? ownsIIRSetTaps_32f(taps, st) : ownsIIRSetTaps_BiQuad_32f(taps, st);
}
StatusCode Prepare(int32_t word, const Complex32f* taps, IIRState* st) {
  return word == iir::kII03 ? ownsIIRSetTaps_32fc(taps, st) : ownsIIRSetTaps_BiQuad_32fc(taps, st);
}
// The double-precision overloads ignore the word, as both of their callers build the direct form
// only.
StatusCode Prepare(int32_t, const double* taps, IIRState* st) { return ownsIIRSetTaps64f_32f(taps, st); }
StatusCode Prepare(int32_t, const Complex64f* taps, IIRState* st) { return ownsIIRSetTaps64fc_32fc(taps, st); }

// Carves the state from `mem`, stores its address, writes the header and delay line and prepares the taps.
template <class T>
StatusCode Build(int32_t word, IIRState** ppState, const T* pTaps, int n, const T* pDly, uint8_t* mem) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(mem);
  // The outer modulo keeps an aligned address in place: at % 32 = 20 skips 12 bytes, while at % 32
  // = 0 gives 32 % 32 = 0 rather than a wasted 32.
  uint8_t* S = mem + ((iir::kStateAlign - at % iir::kStateAlign) % iir::kStateAlign);
  // `n` counts sections for a cascade and is the order otherwise; the layout gives byte offsets
  // from the aligned start S, not from `mem`.
  const iir::IirLayout o = iir::LayoutFor(word, kLevel, n);
  IIRState* st = reinterpret_cast<IIRState*>(S);
  *ppState = st;
  const bool cascade = iir::IsCascade(word);
  st->taps = S + o.taps;
  st->delayLine = S + o.dly;
  st->id = word;
  // A cascade keeps two delay elements per section: 3 sections give order 6 and sectionCount 3,
  // and LoadDelay below then reads 6 values from a non-null pDly.
  st->order = cascade ? 2 * n : n;
  st->sectionCount = cascade ? n : 0;
  st->owned = 0;
  T* dly = static_cast<T*>(st->delayLine);
  LoadDelay(dly, pDly, st->order);
  // A direct form's delay line holds one element past its order, cleared here because the caller
  // supplies only n values.
  if (!cascade) dly[n] = T{};
  if constexpr (kLevel > kMX) {
    st->ffTable = S + o.ff;
    st->fbTable = S + o.fb;
    if (o.aux >= 0) st->auxTable = S + o.aux;
    st->workBuf = S + o.work;
    st->workBuf2 = o.work2 >= 0 ? S + o.work2 : nullptr;
  }
  // The setters get nothing but the taps and the state, so the order and the table pointers have
  // to be stored before this call.
  const StatusCode status = Prepare(word, pTaps, st);
  // The choice reads the prepared taps and tables, so it comes last and is skipped on an error; a
  // positive status still counts as built.
  if (status >= 0) ownsIIRChooseRoad(st);
  return status;
}

template <class T>
StatusCode Init(int32_t word, IIRState** ppState, const T* pTaps, int n, const T* pDly, uint8_t* pBuffer) {
  // pDly is not checked because null is valid and means a delay line of zeros.
  if (!pTaps || !ppState || !pBuffer) return tulStsNullPtrErr;
  if (n < 1) return tulStsIIROrderErr;
  // The size is compared as 64 bits before Build writes anything to the buffer.
  if (iir::StateSize(word, kLevel, n) > INT32_MAX) return tulStsMemAllocErr;
  return Build(word, ppState, pTaps, n, pDly, pBuffer);
}

template <class T>
StatusCode InitAlloc(int32_t word, IIRState** ppState, const T* pTaps, int n, const T* pDly) {
  if (!pTaps || !ppState) return tulStsNullPtrErr;
  if (n < 1) return tulStsIIROrderErr;
  const int64_t bytes = iir::StateSize(word, kLevel, n);
  // The range check comes before the cast to int; a size too large and a failed allocation both
  // end as tulStsMemAllocErr, with *ppState untouched.
  uint8_t* block = bytes <= INT32_MAX ? ownsMalloc_8u(static_cast<int>(bytes)) : nullptr;
  if (!block) return tulStsMemAllocErr;
  const StatusCode status = Build(word, ppState, pTaps, n, pDly, block);
  (*ppState)->owned = 1;
  // Build has already stored the state's address, so a failure must clear it as well as release
  // the block, or the caller would keep a dangling pointer.
  if (status < 0) {
    tulsFree(block);
    *ppState = nullptr;
  }
  return status;
}

// Accepts up to three words; a kind with only two repeats the second. A mismatch returns before
// anything is released.
StatusCode Free(IIRState* st, int32_t word, int32_t other, int32_t third) {
  if (!st) return tulStsNullPtrErr;
  if (st->id != word && st->id != other && st->id != third) return tulStsContextMatchErr;
  // The state's own address is released, which relies on Build having skipped no bytes at the
  // start of the allocated block. A state in the caller's buffer is left alone and still reports
  // success.
  if (st->owned != 0) tulsFree(st);
  return tulStsNoErr;
}

}  // namespace

// The result is 64-bit and may exceed INT32_MAX, a size that Init and InitAlloc refuse; n below 1
// gives -1.
int64_t ownsIIRStateBytes(int32_t word, int n) { return n < 1 ? -1 : iir::StateSize(word, kLevel, n); }

StatusCode tulsIIRInit_32f(IIRState** ppState, const float* pTaps, int order, const float* pDlyLine,
                           uint8_t* pBuffer) {
  return Init(iir::kII01, ppState, pTaps, order, pDlyLine, pBuffer);
}
StatusCode tulsIIRInit_32fc(IIRState** ppState, const Complex32f* pTaps, int order, const Complex32f* pDlyLine,
                            uint8_t* pBuffer) {
  return Init(iir::kII03, ppState, pTaps, order, pDlyLine, pBuffer);
}
// T is deduced from the taps, so the delay line is held in double too, despite the 32f in the
// name.
StatusCode tulsIIRInit64f_32f(IIRState** ppState, const double* pTaps, int order, const double* pDlyLine,
                              uint8_t* pBuffer) {
  return Init(iir::kII17, ppState, pTaps, order, pDlyLine, pBuffer);
}
StatusCode tulsIIRInit64fc_32fc(IIRState** ppState, const Complex64f* pTaps, int order, const Complex64f* pDlyLine,
                                uint8_t* pBuffer) {
  return Init(iir::kII19, ppState, pTaps, order, pDlyLine, pBuffer);
}
StatusCode tulsIIRInitAlloc_32f(IIRState** ppState, const float* pTaps, int order, const float* pDlyLine) {
  return InitAlloc(iir::kII01, ppState, pTaps, order, pDlyLine);
}
StatusCode tulsIIRInitAlloc_32fc(IIRState** ppState, const Complex32f* pTaps, int order,
                                 const Complex32f* pDlyLine) {
  return InitAlloc(iir::kII03, ppState, pTaps, order, pDlyLine);
}
StatusCode tulsIIRInitAlloc64f_32f(IIRState** ppState, const double* pTaps, int order, const double* pDlyLine) {
  return InitAlloc(iir::kII17, ppState, pTaps, order, pDlyLine);
}
StatusCode tulsIIRInitAlloc64fc_32fc(IIRState** ppState, const Complex64f* pTaps, int order,
                                     const Complex64f* pDlyLine) {
  return InitAlloc(iir::kII19, ppState, pTaps, order, pDlyLine);
}
// The section count travels as `n`, so a non-null pDlyLine must hold 2 * sectionCount values.
StatusCode tulsIIRInitAlloc_BiQuad_32f(IIRState** ppState, const float* pTaps, int sectionCount,
                                       const float* pDlyLine) {
  return InitAlloc(iir::kII02, ppState, pTaps, sectionCount, pDlyLine);
}
StatusCode tulsIIRInitAlloc_BiQuad_32fc(IIRState** ppState, const Complex32f* pTaps, int sectionCount,
                                        const Complex32f* pDlyLine) {
  return InitAlloc(iir::kII04, ppState, pTaps, sectionCount, pDlyLine);
}

StatusCode tulsIIRFree_32f(IIRState* pState) { return Free(pState, iir::kII01, iir::kII02, iir::kII29); }
StatusCode tulsIIRFree_32fc(IIRState* pState) { return Free(pState, iir::kII03, iir::kII04, iir::kII04); }
StatusCode tulsIIRFree64f_32f(IIRState* pState) { return Free(pState, iir::kII17, iir::kII18, iir::kII18); }
StatusCode tulsIIRFree64fc_32fc(IIRState* pState) { return Free(pState, iir::kII19, iir::kII20, iir::kII20); }

}  // namespace quillon::QUILLON_LEVEL_NS
