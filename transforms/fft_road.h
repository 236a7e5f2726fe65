// The FFT road of convolution and correlation: one spec of the level (the inverse divided by the length), its work
// area and the call's data elements in one block from the aligned allocator, released when the road ends. Specs of
// orders up to kKeptOrder are built once per process and kept (they are only read by the transforms, so calls on
// any thread share them); larger ones belong to the call. The data elements are laid out as transform blocks of
// the spec's length, which Place fills with a source and its zero padding.
// Include after frame/level.h in a level source.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "fft/fft.h"
#include "frame/alloc.h"

namespace quillon::QUILLON_LEVEL_NS::fftroad {

// The smallest order e >= 1 with 2^e >= len.
inline int OrderAtLeast(int64_t len) {
  int e = 1;
  while ((int64_t{1} << e) < len) ++e;
  return e;
}

// Orders whose specs are kept for the process. Building a spec (its sine table, bit-reversal and twiddle tables)
// costs about as much as the transforms of a call from order 17 on; the kept specs of orders 17 and 18 hold about
// 1.1 and 2.2 MiB (real) or 1.2 and 2.4 MiB (complex), taken only once a call needs them.
inline constexpr int kKeptOrder = 18;

// The kept specs of one kind of road (a namespace-scope variable, so its name stays inside the level's namespace).
template <class Spec, bool kSecond>
inline std::atomic<Spec*> gKept[kKeptOrder + 1];

// T = float: a real spec; T = Complex32f: a complex spec. kSecond: the level's second copy of the real transforms
// (u8 and n8 only).
template <class T, bool kSecond = false>
class Road {
 public:
  Road() = default;
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;
  ~Road() {
    frame::ownFree(block_);
    if (spec_ != nullptr && owned_) Release(spec_);
  }

  // Creates the spec of `order` and a block of `elems` data elements; the spec's status, or -9 for the block.
  StatusCode Open(int order, int64_t elems) {
    StatusCode st = Acquire(order);
    if (st != tulStsNoErr) return st;
    int workBytes = 0;
    if constexpr (kComplex) st = ownsFFTGetBufSize_C_32fc(spec_, &workBytes);
    else st = ownsFFTGetBufSize_R_32f(spec_, &workBytes);
    if (st != tulStsNoErr) return st;
    len_ = int64_t{1} << order;
    const int64_t workElems = (int64_t{workBytes} + sizeof(T) - 1) / sizeof(T);
    const int64_t count = elems + workElems;
    block_ = count > INT32_MAX ? nullptr
                               : static_cast<T*>(frame::ownMallocElements(static_cast<int32_t>(count), sizeof(T)));
    if (block_ == nullptr) return tulStsMemAllocErr;
    work_ = workElems > 0 ? reinterpret_cast<uint8_t*>(block_ + elems) : nullptr;
    return tulStsNoErr;
  }

  // Opens the road with `blocks` transform blocks of len() elements each: block(0), block(1), ...
  StatusCode OpenBlocks(int order, int blocks) { return Open(order, int64_t{blocks} << order); }

  int64_t len() const { return len_; }
  T* data() const { return block_; }
  T* block(int k) const { return block_ + k * len_; }

  // Fills a block p: zeros, the n elements of src from element `at` on, zeros to the end of the block.
  void Place(T* p, int64_t at, const T* src, int64_t n) const {
    std::fill(p, p + at, T{});
    std::memcpy(p + at, src, sizeof(T) * n);
    std::fill(p + at + n, p + len_, T{});
  }
  // The same from element 0: src zero-padded to a whole block.
  void Place(T* p, const T* src, int64_t n) const {
    std::memcpy(p, src, sizeof(T) * n);
    std::fill(p + n, p + len_, T{});
  }

  // Transforms in place: Perm or Pack spectra for real specs, natural order for complex ones.
  StatusCode FwdPerm(float* p) const { return ownsFFTFwd_RToPerm_32f(p, p, spec_, work_); }
  // Out of place (the same operations as in place): a block that needs no zero padding goes in uncopied.
  StatusCode FwdPerm(const float* src, float* dst) const { return ownsFFTFwd_RToPerm_32f(src, dst, spec_, work_); }
  StatusCode InvPerm(const float* src, float* dst) const { return ownsFFTInv_PermToR_32f(src, dst, spec_, work_); }
  StatusCode FwdPack(float* p) const {
    if constexpr (kSecond) return ownsFFTFwd_RToPack_32f_U8B(p, p, spec_, work_);
    else return ownsFFTFwd_RToPack_32f(p, p, spec_, work_);
  }
  StatusCode InvPack(const float* src, float* dst) const {
    if constexpr (kSecond) return ownsFFTInv_PackToR_32f_U8B(src, dst, spec_, work_);
    else return ownsFFTInv_PackToR_32f(src, dst, spec_, work_);
  }
  StatusCode FwdPack(const float* src, float* dst) const {
    if constexpr (kSecond) return ownsFFTFwd_RToPack_32f_U8B(src, dst, spec_, work_);
    else return ownsFFTFwd_RToPack_32f(src, dst, spec_, work_);
  }
  StatusCode Fwd(Complex32f* p) const { return ownsFFTFwd_CToC_32fc(p, p, spec_, work_); }
  StatusCode Fwd(const Complex32f* src, Complex32f* dst) const {
    return ownsFFTFwd_CToC_32fc(src, dst, spec_, work_);
  }
  StatusCode Inv(const Complex32f* src, Complex32f* dst) const {
    return ownsFFTInv_CToC_32fc(src, dst, spec_, work_);
  }

 private:
  static constexpr bool kComplex = sizeof(T) == 8;
  using Spec = std::conditional_t<kComplex, FFTSpecC_32fc, FFTSpecR_32f>;

  static StatusCode Build(Spec** spec, int order) {
    if constexpr (kComplex) return ownsFFTInitAlloc_C_32fc(spec, order, 2, 0);
    else if constexpr (kSecond) return ownsFFTInitAlloc_R_32f_U8B(spec, order, 2, 0);
    else return ownsFFTInitAlloc_R_32f(spec, order, 2, 0);
  }
  static void Release(Spec* spec) {
    if constexpr (kComplex) ownsFFTFree_C_32fc(spec);
    else ownsFFTFree_R_32f(spec);
  }

  // The kept spec of `order` (built by the first call that needs it; a thread that loses the race to publish its
  // own releases it), or the call's own beyond kKeptOrder.
  StatusCode Acquire(int order) {
    if (order > kKeptOrder) {
      owned_ = true;
      return Build(&spec_, order);
    }
    std::atomic<Spec*>* const kept = gKept<Spec, kSecond>;
    Spec* have = kept[order].load(std::memory_order_acquire);
    if (have == nullptr) {
      Spec* made = nullptr;
      const StatusCode st = Build(&made, order);
      if (st != tulStsNoErr) return st;
      if (kept[order].compare_exchange_strong(have, made, std::memory_order_acq_rel)) {
        have = made;
      } else {
        Release(made);
      }
    }
    spec_ = have;
    return tulStsNoErr;
  }

  Spec* spec_ = nullptr;
  bool owned_ = false;
  T* block_ = nullptr;
  uint8_t* work_ = nullptr;
  int64_t len_ = 0;
};

}  // namespace quillon::QUILLON_LEVEL_NS::fftroad
