// Single-precision FFT entries of one level: spec construction, complex and real drivers (Pack and Perm),
// real split passes and spectrum products.
#include "frame/level.h"
#include "frame/simd.h"

#include <array>
#include <cstring>
#include <utility>

#include "fft/fft.h"
#include "fft/f32/fft_kernels.h"
#include "fft/f32/fft_plan_32f.h"
#include "fft/f32/fft_codelets.h"
#if QUILLON_LEVEL >= QUILLON_E9
#include "fft/f32/fft_codelets_avx.h"
#endif
#include "fft/common/fft_perm.h"
#include "fft/f32/fft_real_l9.h"
#include "level_entries/mulc.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

using fft::Copy;
using fft::f32::SpecHeader;
using namespace fft::kernels;

// The unsuffixed entries are instantiated for this copy. The u8 and n8 levels instantiate
// fft::kCopyU8B beside it, so code inside Engine has to depend on its own parameter C and not on
// this constant.
constexpr Copy kLevelCopy = fft::LevelCopy(kLevel);

// ---- Codelet blocks ----
//
// One block per copy and direction, in slot order: real plain orders 0-5, real scaled 0-5, complex plain 0-5
// (0-6 at e9 and l9), complex scaled likewise. Orders 0 and 1 serve both directions; the members of the SSE
// copies (m7, u8, y8 and the second slot-2 copy) give the same bits, as do those of the real orders 0-3 at every
// level and of the real orders 4-5 everywhere but l9.
constexpr int kComplexSlots = kLevel >= kE9 ? 7 : 6;
using CodeletBlock = fft::f32::codelets::CodeletBlock<float, kComplexSlots>;
// The two real tables give 12 pointers and the two complex tables 2 * kComplexSlots, so a block is
// 24 pointers with six slots and 26 with seven. A member added to the block stops the build here.
static_assert(sizeof(CodeletBlock) == sizeof(void*) * (12 + 2 * kComplexSlots));

// Serves orders from 2 up, since the slot functions below handle 0 and 1 themselves. The if
// constexpr chain leaves one return statement per instantiation, so auto can deduce the plain
// pointer type in one case and the scaled type, which takes a factor, in the other.
template <Copy C, int K, bool Inv, bool Scaled>
constexpr auto ComplexMember() {
  if constexpr (C == fft::kCopyMX) {
    if constexpr (Scaled) return &fft::f32::codelets::GenericComplex<K, Inv, true>;
    else return &fft::f32::codelets::GenericComplexPlain<K, Inv>;
#if QUILLON_LEVEL >= QUILLON_E9
  } else if constexpr (C == fft::kCopyE9 || C == fft::kCopyL9) {
    if constexpr (Scaled) return &fft::f32::codelets::AvxComplex<K, Inv, true>;
    else return &fft::f32::codelets::AvxComplexPlain<K, Inv>;
#endif
  } else {
    if constexpr (Scaled) return &fft::f32::codelets::SseComplex<K, Inv, true>;
    else return &fft::f32::codelets::SseComplexPlain<K, Inv>;
  }
}
// Orders 0 and 1 ignore Inv because a one-point copy and a two-point sum and difference are their
// own inverses up to scale. Order 4 of the l9 copy has routines of its own, so in this function
// the fused flag takes effect just for order 5.
template <Copy C, bool Inv, int K>
constexpr fft::f32::codelets::CodeletFn RealMember() {
  constexpr bool fused = C == fft::kCopyL9 && K >= 4;
  if constexpr (K == 0) return &fft::f32::codelets::Copy1;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1Real;
#if QUILLON_LEVEL >= QUILLON_L9
  else if constexpr (C == fft::kCopyL9 && K == 4 && !Inv) return &fft::f32::codelets::RealFwd16L9;
  else if constexpr (C == fft::kCopyL9 && K == 4 && Inv) return &fft::f32::codelets::RealInv16L9;
#endif
  else if constexpr (Inv) return &fft::f32::codelets::RealInvPlain<K, fused>;
  else return &fft::f32::codelets::RealFwdPlain<K, fused>;
}
// Unlike the plain table, this one has no special case for order 4 at l9: that slot comes from the
// general template with fused set, as order 5 does.
template <Copy C, bool Inv, int K>
constexpr fft::f32::codelets::CodeletScaleFn RealScaledMember() {
  constexpr bool fused = C == fft::kCopyL9 && K >= 4;
  if constexpr (K == 0) return &fft::f32::codelets::Ord0ScaleReal;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1ScaleReal;
  else if constexpr (Inv) return &fft::f32::codelets::RealInv<K, fused, true>;
  else return &fft::f32::codelets::RealFwd<K, fused, true>;
}
// Order 1 needs no direction, as the twiddles of a two-point transform are 1 and -1, which
// conjugation leaves unchanged.
template <Copy C, bool Inv, int K>
constexpr fft::f32::codelets::CodeletFn ComplexSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Copy1Complex;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1Complex;
  else return ComplexMember<C, K, Inv, false>();
}
template <Copy C, bool Inv, int K>
constexpr fft::f32::codelets::CodeletScaleFn ComplexScaledSlot() {
  if constexpr (K == 0) return &fft::f32::codelets::Ord0ScaleComplex;
  else if constexpr (K == 1) return &fft::f32::codelets::Ord1ScaleComplex;
  else return ComplexMember<C, K, Inv, true>();
}
// Expands the two index packs into the four pointer tables. The initialisation is positional, so
// the order of the brace groups must follow the member order of CodeletBlock: real, real scaled,
// complex, complex scaled. Element i of a table is the codelet of order i, which is why the
// drivers can index by order directly.
template <Copy C, bool Inv, int... R, int... X>
constexpr CodeletBlock MakeBlock(std::integer_sequence<int, R...>, std::integer_sequence<int, X...>) {
  return {{RealMember<C, Inv, R>()...},
          {RealScaledMember<C, Inv, R>()...},
          {ComplexSlot<C, Inv, X>()...},
          {ComplexScaledSlot<C, Inv, X>()...}};
}
// Being constexpr, the tables are built at compile time and can be used from the entries without
// any initialisation step at run time.
template <Copy C, bool Inv>
constexpr CodeletBlock kBlock =
    MakeBlock<C, Inv>(std::make_integer_sequence<int, 6>(), std::make_integer_sequence<int, kComplexSlots>());

// Stateless set of static drivers for one copy C. Complex and the real pair Forward and Inverse
// validate the spec, take a codelet for small orders and otherwise obtain a work buffer and call
// Run, which leads through Transform to the medium or large path. The real drivers run a complex
// transform of half the length and add a split pass after it (forward) or before it (inverse).
template <Copy C>
struct Engine {
  static constexpr bool kGeneric = C == fft::kCopyMX;
  static const fft::f32::CopyPlan& Plan() { return fft::f32::Plan(C); }

  // Medium range of the SIMD copies.
  template <bool Inv>
  static void Medium(const float* src, float* dst, int k, const SpecHeader* s, float* work) {
    // This order reorders the points in a step of its own and then works inside dst, so the first
    // pass gets no index table and the work buffer stays unused, even in place.
    if (k == Plan().separateOrder) {
      if (src == dst) BitReverseIndexInPlace(dst, k, s->bitRev);
      else BitReverseIndex(src, dst, k, s->bitRev);
      FirstPass<Inv, false>(dst, dst, k, nullptr);
      Stages<Inv, VF, VF4>(C, dst, k, s->radixTwiddles);
      return;
    }
    // The first passes below read the source in bit-reversed order while writing their output in
    // sequence, so writing over the source would destroy points not yet read. In place they
    // therefore build the result in work; out of place they go straight to dst and need no copy at
    // the end.
    float* t = src == dst ? work : dst;
#if QUILLON_LEVEL >= QUILLON_L9
    if (k >= kFixedMin && k <= kFixedMax) {  // in place through the work buffer, its last stage writing dst
      MediumFixedOrder<Inv>(k, src, t, dst, s->bitRev, s->radixTwiddles);
      return;
    }
#endif
#if QUILLON_LEVEL >= QUILLON_E9
    // The 16-point first pass does more of the transform than the one further down, and the
    // trailing true passed to Stages goes with it. The two calls must change together, or the
    // stages would start at the wrong point.
    if (k >= kSixteenFrom) {  // from here one memory pass fewer outweighs the transposes
      FirstPass16<Inv, VF>(src, t, k, s->bitRev);
      Stages<Inv, VF, VF4>(C, t, k, s->radixTwiddles, true);
      // A point is two floats, so for k = 10 this copies 4 * 2 * 1024 = 8192 bytes back.
      if (t != dst) std::memcpy(dst, t, sizeof(float) * 2 * (size_t{1} << k));
      return;
    }
#endif
    FirstPassFusedVec<Inv, VF>(src, t, k, s->bitRev);
    Stages<Inv, VF, VF4>(C, t, k, s->radixTwiddles);
    if (t != dst) std::memcpy(dst, t, sizeof(float) * 2 * (size_t{1} << k));
  }

  // The 8-point split-format transform, straight from the source into the destination (either may be the other):
  // the 4-point transforms A of the even and B of the odd points, then A_f + W8^f B_f and A_f - W8^f B_f, W8^f from
  // constants (cosines 1, c, 0, -c and negated sines 0, -c, -1, -c, c one unit above the nearest float to the root
  // of one half) with the four products of a complex multiplication.
  template <bool Inv>
  static void Split8(const float* sr, const float* si, float* dr, float* di) {
    // All eight points are read into these locals before the first store, which is what allows the
    // destination arrays to overlap the source arrays.
    Cx<float> a[4], b[4];
    for (int i = 0; i < 4; ++i) {
      a[i] = {sr[2 * i], si[2 * i]};
      b[i] = {sr[2 * i + 1], si[2 * i + 1]};
    }
    Dft4<Inv>(a);
    Dft4<Inv>(b);
    constexpr float c = kRadixHalfSqrt2;
    // Entry f holds W8^f as cosine and negated sine. With a forward impulse at point 1, B is 1 for
    // each f, so output 1 is (c, -c) and output 5 is its negative (-c, c).
    static constexpr float kCos[4] = {1.0f, c, 0.0f, -c}, kSin[4] = {0.0f, -c, -1.0f, -c};
    for (int f = 0; f < 4; ++f) {
      const Cx<float> t = MulTw<Inv>(b[f], kCos[f], kSin[f]);
      const Cx<float> lo = Add(a[f], t), hi = Sub(a[f], t);
      dr[f] = lo.re, di[f] = lo.im, dr[f + 4] = hi.re, di[f + 4] = hi.im;
    }
  }

  // Split-format transforms (real parts and imaginary parts in separate arrays) with the tables of a complex
  // spec of the same order: natural order in, bit reversal through the index table folded into the first pass;
  // or bit-reversed order in, in place. The work buffer holds the 2^k points (8 * 2^k bytes).
  template <bool Inv>
  static void SplitBitRev(const float* sr, const float* si, float* dr, float* di, int k, const float* tw,
                          const int32_t* idx, float* work) {
    // Order 3 needs neither tables nor work buffer, so tw, idx and work are not read on this path.
    if (k == 3) {
      Split8<Inv>(sr, si, dr, di);
      return;
    }
    // The entries derive k from the length n by counting trailing zeros, so n must be a nonzero
    // power of two.
    const int64_t n = int64_t{1} << k, b = n / 4;
    Cx<float>* z = reinterpret_cast<Cx<float>*>(work);
    for (int64_t i = 0; i < b; ++i) {
      // Table entries are twice the point number and are halved to index the separate arrays. For
      // k = 4, b is 4, and an entry of 2 gives r = 1, so the four-point transform takes points 1,
      // 5, 9 and 13. Its results go to consecutive places of group i, as the following stages
      // expect.
      const int64_t r = idx[i] / 2;
      Cx<float> a[4];
      for (int q = 0; q < 4; ++q) a[q] = {sr[r + q * b], si[r + q * b]};
      Dft4<Inv>(a);
      for (int p = 0; p < 4; ++p) z[4 * i + p] = a[p];
    }
    // From here the data is interleaved in work, and the destination is written in the loop below
    // once the source is no longer needed. Equal source and destination arrays therefore work here
    // too.
    Stages<Inv, VF, VF4>(C, work, k, tw);
    for (int64_t i = 0; i < n; ++i) {
      dr[i] = z[i].re;
      di[i] = z[i].im;
    }
  }
  // Interleaves the two arrays into work, transforms there and separates the parts again. Since
  // the input is already in bit-reversed order, the first pass gets no index table. Order 3 takes
  // the same route as the others, unlike in SplitBitRev.
  template <bool Inv>
  static void SplitInPlace(float* re, float* im, int k, const float* tw, float* work) {
    const int64_t n = int64_t{1} << k;
    Cx<float>* z = reinterpret_cast<Cx<float>*>(work);
    for (int64_t i = 0; i < n; ++i) z[i] = {re[i], im[i]};
    FirstPass<Inv, false>(work, work, k, nullptr);
    Stages<Inv, VF, VF4>(C, work, k, tw);
    for (int64_t i = 0; i < n; ++i) {
      re[i] = z[i].re;
      im[i] = z[i].im;
    }
  }

  // Large path of the SIMD copies at depth d on bit-reversed data; the leaves are scaled by factor unless it is 1.
  template <bool Inv>
  [[gnu::noinline]] static void LargeStep(const SpecHeader* s, float* x, int n, int depth, float* work, float factor) {
    // The 2^n points are seen as 2^m rows of 2^r points. The column pass takes bc = 2^(sb - m)
    // columns at a time, so a block fills 2^sb points of work. With n = 18, m = 6 and sb = 10 that
    // is 64 rows of 4096 points, 16 columns per block, 1024 points in work and 256 blocks.
    const int m = Plan().split[n], r = n - m, sb = Plan().block[n];
    const int64_t rows = int64_t{1} << m, cols = int64_t{1} << r, bc = int64_t{1} << (sb - m);
    // Bit-reversed input makes each row a contiguous, independent transform of order r. The rows
    // must be finished before the columns start, because the column stages combine their results,
    // and because a recursive call uses the same work buffer.
    for (int64_t p = 0; p < rows; ++p) {
      float* row = x + 2 * p * cols;
      if (r <= Plan().mediumMax) {
        FirstPass<Inv, false>(row, row, r, nullptr);
        Stages<Inv, VF, VF4>(C, row, r, s->radixTwiddles);
        // The leaves are the one place where the factor is applied: the column stages do not
        // scale, and a recursive call hands the factor down instead of using it here. Scaling at a
        // second place would apply it twice.
        if (factor != 1.0f) tulsMulC_32f_I(factor, row, static_cast<int>(2 * cols));
      } else if (depth < 2) {  // plans recurse at most once
        LargeStep<Inv>(s, row, r, depth + 1, work, factor);
      }
    }
    int radix[8];
    const int stages = fft::f32::ColumnRadices(m, radix);
    // The pointer is not reset between blocks: each stage of each block moves it on, so the table
    // of this depth must hold the factors block by block and, within a block, stage by stage.
    // Changing the block order or skipping a stage would pair the data with the wrong factors.
    const float* tw = s->stageTwiddles[depth];
    const int64_t total = rows * bc;
    for (int64_t beta = 0; beta < cols / bc; ++beta) {
      // Gathers bc neighbouring points from each row into one dense block, so that the column
      // stages run on contiguous memory and not with a stride of a whole row.
      for (int64_t p = 0; p < rows; ++p)
        std::memcpy(work + 2 * p * bc, x + 2 * (p * cols + beta * bc), sizeof(float) * 2 * bc);
      // In the block, points of one column lie bc apart, which is the span of the first stage. It
      // grows by the radix of each stage. With bc = 16 and radices 4, 4, 4 the spans are 16, 64
      // and 256, and the product ends at total = 1024.
      int64_t span = bc;
      for (int st = 0; st < stages; ++st) {
        const int rho = radix[st];
        // The last stage is chosen by position and not by radix, so the radix list has to end in
        // 4. It also uses a shorter table, 2 * span floats where the general stage takes 2 * (rho
        // - 1) * span: at span 256 that is 512 floats instead of 1536.
        if (st == stages - 1) {
          StageLast4<Inv, simd::kLanes<VF>, VF>(work, total, span, tw);
          tw += 2 * span;
        } else {
          // The column stages rotate by the eighth turns sums first at every level.
          if (st == 0) StageAny<Inv, false, true, simd::kLanes<VF>, VF, false>(rho, work, total, span, tw);
          else StageAny<Inv, true, true, simd::kLanes<VF>, VF, false>(rho, work, total, span, tw);
          tw += 2 * (rho - 1) * span;
        }
        span *= rho;
      }
      // Puts the finished columns back where they were gathered, so the transform ends in natural
      // order within x.
      for (int64_t p = 0; p < rows; ++p)
        std::memcpy(x + 2 * (p * cols + beta * bc), work + 2 * p * bc, sizeof(float) * 2 * bc);
    }
  }

  // Complex transform of order n above the codelet range, scaled by factor unless it is 1: the medium orders
  // multiply the finished result, the large orders each leaf right after its transform.
  template <bool Inv>
  static void Transform(const SpecHeader* s, const float* src, float* dst, int n, float* work, float factor) {
    // The caller has already ruled out the codelet orders, so anything that is not medium here is
    // treated as large.
    const fft::f32::Range range = fft::f32::ComplexRange(Plan(), n);
    if constexpr (kGeneric) {
      // The generic copy reorders before it looks at the range, since both of its paths start from
      // bit-reversed data in dst. In place it swaps by the list in the spec; out of place it needs
      // no table.
      if (src == dst) BitReverseSwapList(dst, n, s->bitRev);
      else BitReverse(src, dst, n);
      if (range == fft::f32::Range::kMedium) {
        Radix4Passes<Inv>(dst, n, s->radixTwiddles);
        if (factor != 1.0f) tulsMulC_32f_I(factor, dst, 2 << n);
      } else {
        LargeMX<Inv>(s, dst, n, 0, work, factor);
      }
    } else {
      if (range == fft::f32::Range::kMedium) {
        Medium<Inv>(src, dst, n, s, work);
        // The scaling routine counts floats, not points: 2 << n is twice the 2^n complex points.
        if (factor != 1.0f) tulsMulC_32f_I(factor, dst, 2 << n);
        return;
      }
      // All three reorderings leave the bit-reversed points in dst, so LargeStep runs in place
      // whether or not src was dst. The two-level form also needs the work buffer, which LargeStep
      // is then free to overwrite.
      if (n < Plan().twoLevelBitRev) {
        if (src == dst) BitReverseIndexInPlace(dst, n, s->bitRev);
        else BitReverseIndex(src, dst, n, s->bitRev);
      } else {
        BitReverseTwoLevel(src, dst, n, Plan().tile, s->bitRev, work);
      }
      LargeStep<Inv>(s, dst, n, 0, work, factor);
    }
  }

  // Any complex order, scaled by `factor` unless it is 1.
  template <bool Inv>
  static void Run(const SpecHeader* s, const float* src, float* dst, int n, float factor, float* work) {
    // The real drivers arrive here with half the length, which can still be within the codelet
    // range. Complex picks its codelets before it calls Run, so that it needs no work buffer for
    // them. Here the factor decides between the tables, while the drivers decide by the flag in
    // the spec.
    if (n <= Plan().codeletMax) {
      const CodeletBlock& b = kBlock<C, Inv>;
      if (factor != 1.0f) b.complexScaled[n](src, dst, factor);
      else b.complex[n](src, dst);
      return;
    }
    Transform<Inv>(s, src, dst, n, work, factor);
  }

  // The work buffer of a call: the caller's from its first 64-byte boundary, or allocated (owned set).
  static int Work(const SpecHeader* s, uint8_t* given, float** work, uint8_t** owned) {
    *work = nullptr;
    *owned = nullptr;
    // When the spec needs no work space, both outputs stay null and a buffer passed by the caller
    // is ignored.
    if (s->workBytes <= 0) return tulStsNoErr;
    // Moving to the boundary can skip up to 63 bytes, so the caller's buffer needs that much room
    // beyond workBytes.
    if (given) {
      *work = reinterpret_cast<float*>(fft::Align64(given));
      return tulStsNoErr;
    }
    *owned = fft::Malloc(s->workBytes);
    // On failure nothing is owned, so the drivers return the status directly without a release. On
    // success they pass owned to Release in either case; it is null when the buffer came from the
    // caller.
    if (!*owned) return tulStsMemAllocErr;
    *work = reinterpret_cast<float*>(*owned);
    return tulStsNoErr;
  }

  // The spec is checked before the data pointers, so a spec of the wrong kind gives the context
  // error even when src or dst is null.
  template <bool Inv>
  static StatusCode Complex(const Complex32f* src, Complex32f* dst, const FFTSpecC_32fc* spec, uint8_t* work) {
    if (!spec) return tulStsNullPtrErr;
    const SpecHeader* s = reinterpret_cast<const SpecHeader*>(spec);
    if (s->id != fft::f32::kSpecIdComplex) return tulStsContextMatchErr;
    if (!src || !dst) return tulStsNullPtrErr;
    // The stored factor counts just for the direction whose flag is set. Otherwise 1.0f stands for
    // no scaling, and the paths below skip the multiplication.
    const float factor = (Inv ? s->invScaled : s->fwdScaled) ? s->factor : 1.0f;
    const float* in = reinterpret_cast<const float*>(src);
    float* out = reinterpret_cast<float*>(dst);
    const fft::f32::CopyPlan& plan = Plan();
    // Returning here keeps the small orders free of any allocation.
    if (s->order <= plan.codeletMax) {
      const CodeletBlock& b = kBlock<C, Inv>;
      if (Inv ? s->invScaled : s->fwdScaled) b.complexScaled[s->order](in, out, factor);
      else b.complex[s->order](in, out);
      return tulStsNoErr;
    }
#if QUILLON_LEVEL >= QUILLON_L9
    // Out of place, given the caller's work buffer (or none needed), the fixed-order drivers write the result
    // straight into dst without touching it; a call that would allocate one still does (its failure stays the status).
    if (C == fft::kCopyL9 && in != out && (work || s->workBytes <= 0) && s->order >= kFixedMin &&
        s->order <= kFixedMax && s->order <= plan.mediumMax && s->order != plan.separateOrder) {
      MediumFixedOrder<Inv>(s->order, in, out, out, s->bitRev, s->radixTwiddles);
      if (factor != 1.0f) tulsMulC_32f_I(factor, out, 2 << s->order);
      return tulStsNoErr;
    }
#endif
    float* w;
    uint8_t* owned;
    // A failed allocation returns before dst has been written.
    if (int st = Work(s, work, &w, &owned)) return st;
    Run<Inv>(s, in, out, s->order, factor, w);
    fft::Release(owned);
    return tulStsNoErr;
  }

  // ---- Real split passes ----

  // Entry k of a split table in the copy's layout: natural (generic), blocks of four k with the real parts and
  // then the imaginary parts (M7, U8), or pairs stored as entry 2p + 2 before 2p + 1 (the other SIMD copies).
  static void SplitPair(const float* table, int64_t k, float& re, float& im) {
    // Each group of eight floats holds four real parts, then four imaginary parts, with neighbours
    // swapped. For k = 6 the group is 1 and the position 0, so the pair is table[8] and table[12].
    // k starts at 1: a k of 0 would index kPos at -1.
    if constexpr (C == fft::kCopyM7 || C == fft::kCopyU8) {
      static constexpr int kPos[4] = {1, 0, 3, 2};
      const int64_t g = (k - 1) / 4;
      const int i = kPos[(k - 1) % 4];
      re = table[8 * g + i];
      im = table[8 * g + 4 + i];
    } else if constexpr (kGeneric) {
      re = table[2 * k];
      im = table[2 * k + 1];
    } else {
      // Entries 1 and 2 trade places, as do 3 and 4. So k = 1 reads table[2] and table[3], k = 2
      // reads table[0] and table[1], and k = 3 reads table[6] and table[7].
      const int64_t pos = 2 * ((k - 1) / 2) + ((k - 1) % 2 == 1 ? 0 : 1);
      re = table[2 * pos];
      im = table[2 * pos + 1];
    }
  }
  // W^k from the two-level tables.
  static void SplitW(const float* table, int64_t k, float& wr, float& wi) {
    // Splits k into a coarse step of 1024 and a fine part t. The SIMD layouts have no entry 0, so
    // their t runs from 1 to 1024, while the generic t runs from 0 to 1023. For k = 1024 the
    // generic copy uses step 1 with t = 0, the others step 0 with t = 1024.
    const int64_t sIdx = kGeneric ? k / 1024 : (k - 1) / 1024, t = k - 1024 * sIdx;
    float fr, fi;
    SplitPair(table, t, fr, fi);
    // The coarse factors follow the 1024 fine pairs, that is from float 2048 on. The product below
    // is the complex multiplication W^(1024 s) * W^t.
    const float cr = table[2 * (1024 + sIdx)], ci = table[2 * (1024 + sIdx) + 1];
    wr = cr * fr - ci * fi;
    wi = cr * fi + ci * fr;
  }

  // One pair (k, M - k) of the forward post-pass, single-table form; W is float or a vector of G pairs.
  template <class W>
  static void PostFwdPair(W ar, W ai, W br, W bi, W tr, W ti, VCx<W>& xk, VCx<W>& xm) {
    // Gives the same result as the two-level form in SplitPass when the table holds tr = c / 2 and
    // ti = (1 + s) / 2 for W^k = (c, s). Folding the halves into the table removes the
    // multiplications by 0.5, and it means that this table cannot be used where the plain W^k is
    // expected.
    const W u = ai + bi, v = ar - br;
#if QUILLON_LEVEL >= QUILLON_L9
    // One product is rounded before the fused step and the other is not, so exchanging the
    // operands can change the last bit of the result.
    const W g = simd::Fma(tr, u, ti * v), f = simd::Fma(ti, u, -(tr * v));
#else
    const W g = tr * u + ti * v, f = ti * u - tr * v;
#endif
    xk = {br + g, f - bi};
    xm = {ar - g, f - ai};
  }
  // One pair of the inverse pre-pass; (c, s) = W^k.
  template <class W>
  static void PreInvPair(W ar, W ai, W br, W bi, W c, W s, VCx<W>& zk, VCx<W>& zm) {
    // Nothing is halved here, so the results are twice the half-length spectrum. The drivers treat
    // elements 0 and 1 in the same way, and the two must stay in step.
    const W p = ar - br, q = ai + bi;
    const W g = s * p - c * q, f = c * p + s * q;
    zk = {ar + br + g, ai - bi + f};
    zm = {ar + br - g, f - (ai - bi)};
  }

  // Needed because the partner index M - k falls while k rises: the partners are loaded in
  // ascending order and turned round to line up with the front vector, then turned back before the
  // store.
  static VF Reverse(VF v) {
    using I = simd::IntLanes<VF>;
    I order;
    for (int i = 0; i < simd::kLanes<VF>; ++i) order[i] = simd::kLanes<VF> - 1 - i;
    return __builtin_shuffle(v, order);
  }

  // The pass over the pairs k = 1 .. M/2 (M/2 - 1 at the generic copy, which writes the middle apart), G pairs
  // at a time where the single table serves whole vectors; Pair(ar, ai, br, bi, table re, table im, front, back).
  template <bool Fwd>
  static void SplitPass(const float* src, float* dst, int64_t m, const float* table, bool twoLevel) {
    const Cx<float>* x = reinterpret_cast<const Cx<float>*>(src);
    Cx<float>* z = reinterpret_cast<Cx<float>*>(dst);
    // In the SIMD copies the last pair is k = M/2, where front and back are the same element. Both
    // formulas give the same value there: with W^k = (0, -1) the forward table pair is (0, 0), and
    // both results are the conjugate of the input, so storing it twice does no harm.
    const int64_t last = kGeneric ? m / 2 - 1 : m / 2;
    int64_t k = 1;
    if constexpr (!kGeneric) {
      constexpr int g = simd::kLanes<VF>;
      if (!twoLevel) {
#if QUILLON_LEVEL >= QUILLON_L9
        // The l9 pass reads its table in whole vectors and leaves no group to the loop below; it lives in its own
        // source so that this file's inlining budget stays with the codelets above.
        if constexpr (Fwd && C == fft::kCopyL9) k = fft::f32::codelets::SplitSingleFwdL9(src, dst, m, table);
        else if constexpr (C == fft::kCopyL9) k = fft::f32::codelets::SplitSingleInvL9(src, dst, m, table);
#endif
        // Takes up where k stands and leaves fewer than g pairs to the scalar loop. With the
        // two-level tables the vector loop is skipped.
        for (; k + g - 1 <= last; k += g) {
          alignas(32) float tr[g], ti[g];
          for (int i = 0; i < g; ++i) SplitPair(table, k + i, tr[i], ti[i]);
          // For m = 64, k = 1 and g = 4 the front covers points 1 to 4 and the back 60 to 63. Both
          // vectors are loaded before either is stored, which the in-place calls rely on.
          const VCx<VF> a = LoadCx<VF>(src + 2 * k), bRev = LoadCx<VF>(src + 2 * (m - k - g + 1));
          const VF br = Reverse(bRev.re), bi = Reverse(bRev.im);
          VCx<VF> front, back;
          if constexpr (Fwd) PostFwdPair<VF>(a.re, a.im, br, bi, simd::Load<VF>(tr), simd::Load<VF>(ti), front, back);
          else PreInvPair<VF>(a.re, a.im, br, bi, simd::Load<VF>(tr), simd::Load<VF>(ti), front, back);
          StoreCx(dst + 2 * k, front);
          StoreCx(dst + 2 * (m - k - g + 1), VCx<VF>{Reverse(back.re), Reverse(back.im)});
        }
      }
#if QUILLON_LEVEL >= QUILLON_L9
      else if constexpr (Fwd && C == fft::kCopyL9) k = fft::f32::codelets::SplitTwoLevelFwdL9(src, dst, m, table);
      else if constexpr (C == fft::kCopyL9) k = fft::f32::codelets::SplitTwoLevelInvL9(src, dst, m, table);
#endif
    }
    // Handles the pairs left over from above, or all of them where no vector pass ran. Both points
    // of a pair are read before either is written, so the pass works in place.
    for (; k <= last; ++k) {
      const Cx<float> a = x[k], b = x[m - k];
      float c, s;
      if (!twoLevel) SplitPair(table, k, c, s);
      else SplitW(table, k, c, s);
      VCx<float> front, back;
      if constexpr (Fwd) {
        if (!twoLevel) {
          PostFwdPair<float>(a.re, a.im, b.re, b.im, c, s, front, back);
        } else {
          // The two-level tables give the plain W^k, so the halves are applied here: s and d are
          // half the sum and half the difference of a and the conjugate of b, and g is d rotated
          // by W^k and a quarter turn.
          const float sr = 0.5f * (a.re + b.re), si = 0.5f * (a.im - b.im);
          const float dr = 0.5f * (a.re - b.re), di = 0.5f * (a.im + b.im);
          const float gr = dr * s + di * c, gi = di * s - dr * c;
          front = {sr + gr, si + gi};
          back = {sr - gr, gi - si};
        }
      } else {
        PreInvPair<float>(a.re, a.im, b.re, b.im, c, s, front, back);
      }
      z[k] = {front.re, front.im};
      z[m - k] = {back.re, back.im};
    }
    // At k = M/2 a point is its own partner, and the pair formula shrinks to a conjugation,
    // doubled for the inverse because that pass does not halve. The loop stops one short of it, so
    // in place the value read here is still the input.
    if constexpr (kGeneric) {
      if constexpr (Fwd) z[m / 2] = {x[m / 2].re, -x[m / 2].im};
      else z[m / 2] = {2 * x[m / 2].re, -2 * x[m / 2].im};
    }
  }
  static void PostFwd(float* d, int64_t m, const float* table, bool twoLevel) {
    SplitPass<true>(d, d, m, table, twoLevel);
  }
  static void PreInv(const float* src, float* dst, int64_t m, const float* table, bool twoLevel) {
    SplitPass<false>(src, dst, m, table, twoLevel);
  }

  // ---- Real drivers ----

  static const SpecHeader* CheckReal(const void* spec, const float* src, const float* dst, StatusCode* st) {
    *st = tulStsNoErr;
    // The caller must test the status before using the result: a null spec gives a null pointer,
    // but the other errors still return the spec.
    if (!spec) {
      *st = tulStsNullPtrErr;
      return nullptr;
    }
    const SpecHeader* s = static_cast<const SpecHeader*>(spec);
    if (s->id != fft::f32::kSpecIdReal) *st = tulStsContextMatchErr;
    else if (!src || !dst) *st = tulStsNullPtrErr;
    return s;
  }

  // Perm (element 1 = X[N/2]) to Pack (X[N/2] last), in place.
  static void PermToPack(float* d, int64_t n) {
    // For n = 8 the order R0 R4 R1 I1 R2 I2 R3 I3 becomes R0 R1 I1 R2 I2 R3 I3 R4. Below four
    // elements both layouts are the same. The ranges overlap, hence memmove.
    if (n < 4) return;
    const float t = d[1];
    std::memmove(d + 1, d + 2, sizeof(float) * (n - 2));
    d[n - 1] = t;
  }
  // Pack src to Perm dst (src may equal dst).
  static void PackToPerm(const float* src, float* d, int64_t n) {
    d[0] = src[0];
    if (n < 4) {
      if (n == 2) d[1] = src[1];
      return;
    }
    // The last element is saved first because, in place, the move by one position overwrites it.
    const float t = src[n - 1];
    std::memmove(d + 2, src + 1, sizeof(float) * (n - 2));
    d[1] = t;
  }

  template <bool Pack>
  static StatusCode Forward(const float* src, float* dst, const FFTSpecR_32f* spec, uint8_t* work) {
    StatusCode st;
    const SpecHeader* s = CheckReal(spec, src, dst, &st);
    if (st) return st;
    const int n = s->order;
    // The nn real samples are read as m complex points, the even samples as real parts and the odd
    // ones as imaginary parts, which is why the transform below has order n - 1.
    const int64_t nn = int64_t{1} << n, m = nn / 2;
    const float factor = s->fwdScaled ? s->factor : 1.0f;
    if (n <= Plan().realCodeletMax) {
      if (s->fwdScaled) kBlock<C, false>.realScaled[n](src, dst, factor);
      else kBlock<C, false>.real[n](src, dst);
      if (Pack) PermToPack(dst, nn);
      return tulStsNoErr;
    }
    float* w;
    uint8_t* owned;
    if (int e = Work(s, work, &w, &owned)) return e;
    Run<false>(s, src, dst, n - 1, factor, w);
    // Element 0 of the half transform holds the sum of the even samples and the sum of the odd
    // ones. Their sum is X[0] and their difference X[N/2], both real, so they share the first
    // complex place. Samples 1, 2, 3, 4 give the sums 4 and 6, hence 10 and -2. The split pass
    // starts at k = 1 and does not touch this pair.
    const float zr = dst[0], zi = dst[1];
    dst[0] = zr + zi;
    dst[1] = zr - zi;
    // The factor was already applied in Run; since the pass is linear, it must not be applied
    // again. The comparison picks the formula and must agree with the kind of table held in the
    // spec.
    PostFwd(dst, m, s->splitFwd, n >= Plan().splitTwoLevel);
    // The codelets and the split pass both produce Perm order, so the change to Pack comes last.
    if (Pack) PermToPack(dst, nn);
    fft::Release(owned);
    return tulStsNoErr;
  }

  template <bool Pack>
  static StatusCode Inverse(const float* src, float* dst, const FFTSpecR_32f* spec, uint8_t* work) {
    StatusCode st;
    const SpecHeader* s = CheckReal(spec, src, dst, &st);
    if (st) return st;
    const int n = s->order;
    const int64_t nn = int64_t{1} << n, m = nn / 2;
    const float factor = s->invScaled ? s->factor : 1.0f;
    if (n <= Plan().realCodeletMax) {
      // The codelets read Perm order, so Pack input is first rearranged into dst and then
      // transformed there, leaving src unchanged when the two differ.
      if (Pack) {
        PackToPerm(src, dst, nn);
        if (s->invScaled) kBlock<C, true>.realScaled[n](dst, dst, factor);
        else kBlock<C, true>.real[n](dst, dst);
      } else {
        if (s->invScaled) kBlock<C, true>.realScaled[n](src, dst, factor);
        else kBlock<C, true>.real[n](src, dst);
      }
      return tulStsNoErr;
    }
    float* w;
    uint8_t* owned;
    if (int e = Work(s, work, &w, &owned)) return e;
    const bool twoLevel = n >= Plan().splitTwoLevel;
    if (Pack) {
      // Both real end values are read before the rearrangement, which overwrites them when src
      // equals dst.
      const float x0 = src[0], xh = src[nn - 1];
      PackToPerm(src, dst, nn);
      // This is the forward step reversed without halving: X[0] = 10 and X[N/2] = -2 give 8 and
      // 12, twice the sums 4 and 6. It matches the factor of two left in by the pre-pass.
      dst[0] = xh + x0;
      dst[1] = x0 - xh;
      PreInv(dst, dst, m, s->splitInv, twoLevel);
    } else {
      // The pre-pass starts at k = 1, so out of place the first pair of dst has to be filled in
      // separately.
      const float a = src[0], b = src[1];
      PreInv(src, dst, m, s->splitInv, twoLevel);
      dst[0] = a + b;
      dst[1] = a - b;
    }
    // The prepared spectrum lies in dst, so the complex transform is always in place here, even
    // when the caller passed two arrays.
    Run<true>(s, dst, dst, n - 1, factor, w);
    fft::Release(owned);
    return tulStsNoErr;
  }
};

}  // namespace

// ---- Entries of the level's own copy ----

#define QUILLON_FFT_ENTRIES(SUFFIX, COPY)                                                                         \
  StatusCode ownsFFTGetSize_C_32fc##SUFFIX(int order, int flag, int, int* a, int* b, int* c) {                   \
    return fft::f32::GetSizeComplex(COPY, order, flag, a, b, c);                                                      \
  }                                                                                                              \
  StatusCode ownsFFTGetSize_R_32f##SUFFIX(int order, int flag, int, int* a, int* b, int* c) {                    \
    return fft::f32::GetSizeReal(COPY, order, flag, a, b, c);                                                         \
  }                                                                                                              \
  StatusCode ownsFFTInit_C_32fc##SUFFIX(FFTSpecC_32fc** pp, int order, int flag, int hint, uint8_t* block,       \
                                        uint8_t* init) {                                                         \
    return fft::f32::InitSpec(COPY, false, reinterpret_cast<void**>(pp), order, flag, hint, block, init);             \
  }                                                                                                              \
  StatusCode ownsFFTInit_R_32f##SUFFIX(FFTSpecR_32f** pp, int order, int flag, int hint, uint8_t* block,         \
                                       uint8_t* init) {                                                          \
    return fft::f32::InitSpec(COPY, true, reinterpret_cast<void**>(pp), order, flag, hint, block, init);              \
  }                                                                                                              \
  StatusCode ownsFFTInitAlloc_R_32f##SUFFIX(FFTSpecR_32f** pp, int order, int flag, int hint) {                  \
    return fft::f32::InitAllocSpec(COPY, true, reinterpret_cast<void**>(pp), order, flag, hint);                      \
  }                                                                                                              \
  StatusCode ownsFFTFwd_CToC_32fc##SUFFIX(const Complex32f* s, Complex32f* d, const FFTSpecC_32fc* p,            \
                                          uint8_t* w) {                                                          \
    return Engine<COPY>::Complex<false>(s, d, p, w);                                                             \
  }                                                                                                              \
  StatusCode ownsFFTInv_CToC_32fc##SUFFIX(const Complex32f* s, Complex32f* d, const FFTSpecC_32fc* p,            \
                                          uint8_t* w) {                                                          \
    return Engine<COPY>::Complex<true>(s, d, p, w);                                                              \
  }                                                                                                              \
  StatusCode ownsFFTFwd_RToPerm_32f##SUFFIX(const float* s, float* d, const FFTSpecR_32f* p, uint8_t* w) {       \
    return Engine<COPY>::Forward<false>(s, d, p, w);                                                             \
  }                                                                                                              \
  StatusCode ownsFFTFwd_RToPack_32f##SUFFIX(const float* s, float* d, const FFTSpecR_32f* p, uint8_t* w) {       \
    return Engine<COPY>::Forward<true>(s, d, p, w);                                                              \
  }                                                                                                              \
  StatusCode ownsFFTInv_PermToR_32f##SUFFIX(const float* s, float* d, const FFTSpecR_32f* p, uint8_t* w) {       \
    return Engine<COPY>::Inverse<false>(s, d, p, w);                                                             \
  }                                                                                                              \
  StatusCode ownsFFTInv_PackToR_32f##SUFFIX(const float* s, float* d, const FFTSpecR_32f* p, uint8_t* w) {       \
    return Engine<COPY>::Inverse<true>(s, d, p, w);                                                              \
  }

// The empty suffix gives the plain names. The macro defines the allocating initialisation for the
// real spec alone; the complex one is written out below, for the level's own copy.
QUILLON_FFT_ENTRIES(, kLevelCopy)
#if QUILLON_LEVEL >= QUILLON_M7
#define QUILLON_FFT_SPLIT_ENTRIES(SUFFIX, COPY)                                                                   \
  void ownsRadix4BitRevFwd_32fc_Split##SUFFIX(const float* sr, const float* si, float* dr, float* di, int n,      \
                                              const float* tw, const int32_t* idx, float* work) {                \
    Engine<COPY>::SplitBitRev<false>(sr, si, dr, di, __builtin_ctz(n), tw, idx, work);                           \
  }                                                                                                              \
  void ownsRadix4BitRevInv_32fc_Split##SUFFIX(const float* sr, const float* si, float* dr, float* di, int n,      \
                                              const float* tw, const int32_t* idx, float* work) {                \
    Engine<COPY>::SplitBitRev<true>(sr, si, dr, di, __builtin_ctz(n), tw, idx, work);                            \
  }                                                                                                              \
  void ownsRadix4Fwd_32fc_Split##SUFFIX(float* re, float* im, int64_t n, const float* tw, float* work) {          \
    Engine<COPY>::SplitInPlace<false>(re, im, __builtin_ctzll(n), tw, work);                                     \
  }                                                                                                              \
  void ownsRadix4Inv_32fc_Split##SUFFIX(float* re, float* im, int64_t n, const float* tw, float* work) {          \
    Engine<COPY>::SplitInPlace<true>(re, im, __builtin_ctzll(n), tw, work);                                      \
  }
QUILLON_FFT_SPLIT_ENTRIES(, kLevelCopy)
#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
QUILLON_FFT_SPLIT_ENTRIES(_U8B, fft::kCopyU8B)
#endif
#undef QUILLON_FFT_SPLIT_ENTRIES
#endif
#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
QUILLON_FFT_ENTRIES(_U8B, fft::kCopyU8B)
#endif
#undef QUILLON_FFT_ENTRIES

int ownsFFTCodeletComplexSlots_32f() { return kComplexSlots; }
// Numbers all codelets of a block in one sequence: 0-5 real, 6-11 real scaled, then the complex
// and the complex scaled ones. Slot 20 is complexScaled[2] with six complex slots but
// complexScaled[1] with seven, so callers need the slot count. The slot must lie between 0 and 11
// + 2 * kComplexSlots; the block number is masked to 0-3. The plain slots ignore factor.
void ownsFFTCodelet_32f(int block, int slot, const float* src, float* dst, float factor) {
#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8
  const CodeletBlock* blocks[4] = {&kBlock<kLevelCopy, false>, &kBlock<kLevelCopy, true>,
                                   &kBlock<fft::kCopyU8B, false>, &kBlock<fft::kCopyU8B, true>};
#else
  // With a single copy, blocks 2 and 3 repeat blocks 0 and 1, so all four numbers remain valid.
  const CodeletBlock* blocks[4] = {&kBlock<kLevelCopy, false>, &kBlock<kLevelCopy, true>, &kBlock<kLevelCopy, false>,
                                   &kBlock<kLevelCopy, true>};
#endif
  const CodeletBlock& b = *blocks[block & 3];
  if (slot < 6) b.real[slot](src, dst);
  else if (slot < 12) b.realScaled[slot - 6](src, dst, factor);
  else if (slot < 12 + kComplexSlots) b.complex[slot - 12](src, dst);
  else b.complexScaled[slot - 12 - kComplexSlots](src, dst, factor);
}

StatusCode ownsFFTInitAlloc_C_32fc(FFTSpecC_32fc** pp, int order, int flag, int hint) {
  return fft::f32::InitAllocSpec(kLevelCopy, false, reinterpret_cast<void**>(pp), order, flag, hint);
}
StatusCode ownsFFTFree_C_32fc(FFTSpecC_32fc* spec) { return fft::f32::FreeSpec(spec, fft::f32::kSpecIdComplex); }
StatusCode ownsFFTFree_R_32f(FFTSpecR_32f* spec) { return fft::f32::FreeSpec(spec, fft::f32::kSpecIdReal); }
StatusCode ownsFFTGetBufSize_C_32fc(const FFTSpecC_32fc* spec, int* size) {
  return fft::f32::GetBufSize(spec, fft::f32::kSpecIdComplex, size);
}
StatusCode ownsFFTGetBufSize_R_32f(const FFTSpecR_32f* spec, int* size) {
  return fft::f32::GetBufSize(spec, fft::f32::kSpecIdReal, size);
}

// ---- Spectrum products ----

// The l9 product, with its fused steps, is built in fft_real_l9.cpp.
#if QUILLON_LEVEL < QUILLON_L9
StatusCode ownsMulPackConj_32f_I(const float* src, float* sd, int len) {
  if (!src || !sd) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  sd[0] = src[0] * sd[0];
  int pairs;
  // An even length ends with a second purely real value, which is multiplied on its own. Lengths 7
  // and 8 both leave three complex pairs, at elements 1 to 6; length 1 leaves none.
  if (len % 2 == 0) {
    sd[len - 1] = sd[len - 1] * src[len - 1];
    pairs = (len - 2) / 2;
  } else {
    pairs = (len - 1) / 2;
  }
  for (int k = 1; k <= pairs; ++k) {
    // Computes src times the conjugate of sd, so the operands cannot be exchanged: 1 + 2i in src
    // and 3 + 4i in sd give 11 + 2i. All four values are read first because sd is overwritten.
    const float a = src[2 * k - 1], b = src[2 * k], c = sd[2 * k - 1], d = sd[2 * k];
    sd[2 * k - 1] = a * c + b * d;
    sd[2 * k] = b * c - a * d;
  }
  return tulStsNoErr;
}
#endif

StatusCode ownsMulPerm_32f_I(const float* src, float* sd, int len) { return fft::MulPermInPlace(src, sd, len); }

}  // namespace quillon::QUILLON_LEVEL_NS
