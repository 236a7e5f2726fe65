// The single-precision FFT engine's plans, sizes, spec construction and release, and the allocator of specs and
// work buffers both engines share (level independent).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_plan_32f.h"
#include "frame/alloc.h"
#include "quillon/status.h"

namespace quillon::fft {
namespace f32 {
namespace {

// Takes p by value and fills its split and block columns from the two row lists, so a plan can
// leave both empty in its braces. Being constexpr, it lets kPlans be a compile-time table.
constexpr CopyPlan MakePlan(CopyPlan p, std::initializer_list<PlanRow> split, std::initializer_list<PlanRow> block) {
  FillColumn(p.split, split);
  FillColumn(p.block, block);
  return p;
}

// Indexed directly by the Copy value, so the rows must stay in the order of that enumeration. An
// empty second list goes with MX, whose large path does not read the block column.
constexpr CopyPlan kPlans[kCopyCount] = {
    // MX
    MakePlan({5, 10, 0, 27, 28, 5, 19, 0, 0, 0, 0, {}, {}},
             {{11, 12, 0}, {13, 13, 5}, {14, 14, 6}, {15, 15, 7}, {16, 18, 8}, {19, 22, 10}, {23, 24, 8},
              {25, 30, 10}},
             {}),
    // M7
    MakePlan({5, 16, 16, 28, 29, 4, 19, 20, 6, 65536, 4, {}, {}}, {{17, 20, 4}, {21, 21, 6}, {22, 30, 8}},
             {{17, 17, 9}, {18, 20, 10}, {21, 21, 13}, {22, 30, 15}}),
    // U8
    MakePlan({5, 15, 15, 28, 29, 4, 18, 17, 5, 16384, 4, {}, {}}, {{16, 18, 4}, {19, 20, 6}, {21, 30, 8}},
             {{16, 18, 10}, {19, 30, 14}}),
    // Y8
    MakePlan({5, 17, 0, 28, 29, 4, 21, 19, 6, 65536, 4, {}, {}}, {{18, 19, 4}, {20, 30, 8}},
             {{18, 19, 10}, {20, 30, 14}}),
    // E9
    MakePlan({6, 18, 0, 28, 29, 4, 19, 19, 6, 65536, 8, {}, {}}, {{19, 22, 4}, {23, 30, 8}},
             {{19, 22, 10}, {23, 30, 14}}),
    // L9
    MakePlan({6, 18, 0, 28, 29, 4, 19, 19, 6, 65536, 8, {}, {}}, {{19, 22, 4}, {23, 30, 8}},
             {{19, 22, 10}, {23, 30, 14}}),
    // U8B
    MakePlan({5, 17, 17, 28, 29, 4, 19, 19, 6, 65536, 4, {}, {}}, {{18, 19, 4}, {20, 30, 8}},
             {{18, 19, 10}, {20, 30, 14}}),
};

// Byte counts for the spec tables (p), the init buffer (i) and the work buffer (w). They are
// 64-bit so that sums and shifts at high orders are finished before anything is narrowed to
// int32_t.
struct Parts {
  int64_t p = 0, i = 0, w = 0;
};

// Must reserve at least what StepMX in fft_tables.cpp writes for the same k, since the builders do
// not check for space. Each level peels off 2^a rows and recurses on r = k - a. With a = 10 and r
// = 10 the radix tables take 8256 bytes each and the stage table 8 * 2^20.
Parts LargeStepMX(const CopyPlan& plan, int k) {
  const int a = plan.split[k], r = k - a;
  Parts s;
  if (r <= 10) s = {Round64(8 * (int64_t{1} << r) + 8), 0, 0};
  else if (plan.split[r] != 0) s = LargeStepMX(plan, r);
  else s = {Round64(2 * (int64_t{1} << r)) + 8256, 0, 0};
  // The stage table holds one 8-byte complex factor per point, hence 8 * 2^k on top of the column
  // twiddles.
  s.p += Round64(8 * (int64_t{1} << a) + 8) + 8 * (int64_t{1} << k);
  s.i += Round64((int64_t{1} << a) + 4) + 32 * (int64_t{1} << a);
  // Tables of all levels sit side by side and add up, but the levels share one work area, so only
  // the largest need counts. 32 * 2^a is four complex values for each of 2^a rows.
  s.w = std::max<int64_t>(s.w, 32 * (int64_t{1} << a));
  return s;
}

// Mirrors StepSimd: the innermost transform of order r adds its radix twiddles and a work area of
// 8 * 2^r bytes, and each level adds 4 * 2^k bytes of stage twiddles. The two functions have to
// change together.
Parts LargeStepSimd(const CopyPlan& plan, int k) {
  const int a = plan.split[k], r = k - a;
  Parts s;
  if (r <= plan.mediumMax) s = {Round64(8 * (int64_t{1} << r) + 8), 0, Round64(8 * (int64_t{1} << r))};
  else s = LargeStepSimd(plan, r);
  s.p += 4 * (int64_t{1} << k);
  s.w = std::max<int64_t>(s.w, 8 * (int64_t{1} << plan.block[k]));
  return s;
}

// The spec, init and work parts of the large path of complex order n.
Parts LargeSizes(Copy copy, int n) {
  const CopyPlan& plan = kPlans[copy];
  Parts s;
  if (copy == kCopyMX) {
    // A split of zero selects the block path: 2 * 2^n bytes for its 2^n / 4 complex block
    // twiddles, plus 8256 = Round64(8 * 1024 + 8) for the 1024-point radix twiddles.
    if (plan.split[n] == 0) s = {Round64(2 * (int64_t{1} << n)) + 8256, 0, 0};
    else s = LargeStepMX(plan, n);
    // The swap list has 2^(n-2) + 1 entries of four bytes, which is 2^n + 4.
    s.p += Round64((int64_t{1} << n) + 4);
    return s;
  }
  s = LargeStepSimd(plan, n);
  if (n < plan.twoLevelBitRev) {
    s.p += Round64((int64_t{1} << n) + 4);
  } else {
    // Two-level reversal needs 2^(n - 2 * tile) indices and a swap list of order 2 * tile. For
    // tile 6 that list takes 4096 + 4 bytes, rounded to 4160; for the other case 1024 + 4, rounded
    // to 1088.
    s.p += plan.tile == 6 ? 4 * (int64_t{1} << (n - 12)) + 4160 : 4 * (int64_t{1} << (n - 10)) + 1088;
    s.w = std::max<int64_t>(s.w, plan.minWork);
  }
  return s;
}

// The order of the checks decides which error wins. Order 31 with null outputs gives the order
// error, but an order of at most 30 that exceeds the plan's own maximum is reported only after the
// pointers and the flag have passed.
int CheckSizeArgs(const CopyPlan& plan, bool real, int order, int flag, const int32_t* a, const int32_t* b,
                  const int32_t* c) {
  if (order < 0 || order > 30) return tulStsFftOrderErr;
  if (!a || !b || !c) return tulStsNullPtrErr;
  if (flag != 1 && flag != 2 && flag != 4 && flag != 8) return tulStsFftFlagErr;
  if (order > (real ? plan.maxReal : plan.maxComplex)) return tulStsFftOrderErr;
  return tulStsNoErr;
}

}  // namespace
}  // namespace f32

namespace {
// Negative switches the countdown off, zero makes Malloc fail, and a positive value is the number
// of calls still let through.
std::atomic<int> gAllocFailAfter{-1};
}  // namespace

namespace f32 {
const CopyPlan& Plan(Copy copy) { return kPlans[copy]; }
}  // namespace f32

// With the counter set to 2, two calls reach ownMalloc and later ones return null until
// SetAllocFailAfter stores a new value, because zero is not decremented further.
uint8_t* Malloc(int32_t bytes) {
  int left = gAllocFailAfter.load(std::memory_order_relaxed);
  if (left == 0) return nullptr;
  if (left > 0) gAllocFailAfter.store(left - 1, std::memory_order_relaxed);
  return static_cast<uint8_t*>(frame::ownMalloc(bytes));
}
void Release(void* block) { frame::ownFree(block); }
void SetAllocFailAfter(int successfulCalls) { gAllocFailAfter.store(successfulCalls); }

namespace f32 {

int GetSizeComplex(Copy copy, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes) {
  const CopyPlan& plan = kPlans[copy];
  if (int st = CheckSizeArgs(plan, false, order, flag, specBytes, initBytes, workBytes)) return st;
  const int64_t n = int64_t{1} << order;
  int64_t spec = 208, init = 0, work = 0;
  switch (ComplexRange(plan, order)) {
    case Range::kCodelet:
      break;
    case Range::kMedium:
      // The 256 has to hold the header and the bytes lost when InitSpec aligns the block. Order 10
      // gives 8256 + 1088 + 256 = 9600.
      spec = Round64(8 * n + 8) + Round64(n + 4) + 256;
      work = copy == kCopyMX ? 0 : Round64(8 * n) + 64;
      // Up to order 10 the built-in sine table serves. Above that BuildSinTable writes n / 4 + 1
      // floats, or n + 4 bytes, and 64 more allow for aligning the buffer.
      init = order <= 10 ? 0 : Round64(n + 4) + 64;
      break;
    case Range::kLarge: {
      const Parts s = LargeSizes(copy, order);
      spec = s.p + 256;
      init = s.i + Round64(n + 4) + 64;
      work = s.w > 0 ? s.w + 64 : 0;
      break;
    }
  }
  *specBytes = static_cast<int32_t>(spec);
  *initBytes = static_cast<int32_t>(init);
  *workBytes = static_cast<int32_t>(work);
  return tulStsNoErr;
}

int GetSizeReal(Copy copy, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes) {
  const CopyPlan& plan = kPlans[copy];
  if (int st = CheckSizeArgs(plan, true, order, flag, specBytes, initBytes, workBytes)) return st;
  int64_t spec = 208, init = 0, work = 0;
  if (order > plan.realCodeletMax) {
    const int64_t n = int64_t{1} << order, m = n / 2;
    // Bytes of one split table: n / 4 complex entries, or in two-level form 1024 fine entries
    // (8192 bytes) and n / 4096 coarse ones. It is counted twice below, for the forward and the
    // inverse table.
    const int64_t c =
        order < plan.splitTwoLevel ? Round64(2 * n) : Round64(8 * (int64_t{1} << (order - 12)) + 8192);
    Parts d;
    switch (ComplexRange(plan, order - 1)) {
      case Range::kCodelet:
        break;
      case Range::kMedium:
        d = {Round64(8 * m + 8) + Round64(m + 4), 0, copy == kCopyMX ? 0 : Round64(8 * m)};
        break;
      case Range::kLarge:
        d = LargeSizes(copy, order - 1);
        break;
    }
    spec = d.p + 2 * c + 256;
    // The sine table is sized by the full real order n, not by m, because the split twiddles need
    // the finer step.
    init = order <= 10 ? 0 : d.i + Round64(n + 4) + 64;
    work = d.w > 0 ? d.w + 64 : 0;
  }
  *specBytes = static_cast<int32_t>(spec);
  *initBytes = static_cast<int32_t>(init);
  *workBytes = static_cast<int32_t>(work);
  return tulStsNoErr;
}

int InitSpec(Copy copy, bool real, void** ppSpec, int order, int flag, int hint, uint8_t* specBlock,
             uint8_t* initBuffer) {
  const CopyPlan& plan = kPlans[copy];
  if (!ppSpec) return tulStsNullPtrErr;
  if (order < 0 || order > 30 || order > (real ? plan.maxReal : plan.maxComplex)) return tulStsFftOrderErr;
  if (!specBlock) return tulStsNullPtrErr;
  // The spec may start up to 63 bytes into the block, so the pointer handed back can differ from
  // specBlock.
  SpecHeader* spec = reinterpret_cast<SpecHeader*>(Align64(specBlock));
  std::memset(spec, 0, kHeaderBytes);
  spec->order = order;
  spec->hint = hint;
  spec->allocated = 0;
  const int64_t n = int64_t{1} << order;
  // The flag is examined only after the header has been cleared, so a bad flag still overwrites
  // the start of the block, while *ppSpec stays untouched.
  switch (flag) {
    case 8:
      break;
    case 4:
      spec->fwdScaled = spec->invScaled = 1;
      // Both directions share this factor, so a forward and inverse pair scales by 1 / n in total;
      // at order 10 each pass applies 1 / 32.
      spec->factor = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
      break;
    case 1:
      spec->fwdScaled = 1;
      spec->factor = 1.0f / static_cast<float>(n);
      break;
    case 2:
      spec->invScaled = 1;
      spec->factor = 1.0f / static_cast<float>(n);
      break;
    default:
      return tulStsFftFlagErr;
  }
  // The identification word is written last, once every table stands: a spec that failed on the way never looks
  // valid.
  const int32_t id = real ? kSpecIdReal : kSpecIdComplex;
  if ((real && order <= plan.realCodeletMax) || (!real && order <= plan.codeletMax)) {
    spec->workBytes = 0;
    spec->id = id;
    *ppSpec = spec;
    return tulStsNoErr;
  }
  // S is a quarter-wave sine table of a circle of 2^T points. T must be at least the order in use,
  // since the builders step through S by a power-of-two stride.
  const float* S = kSinTable1024;
  int T = 10;
  uint8_t* scratch = nullptr;
  if (order > 10) {
    if (!initBuffer) return tulStsNullPtrErr;
    float* table = reinterpret_cast<float*>(Align64(initBuffer));
    scratch = reinterpret_cast<uint8_t*>(BuildSinTable(order, table));
    // The init buffer is needed only during this call: the spec's tables are computed from S, and
    // no spec pointer is set to it.
    S = table;
    T = order;
  }
  uint8_t* const afterHeader = reinterpret_cast<uint8_t*>(spec) + kHeaderBytes;
  const int cn = real ? order - 1 : order;  // order of the complex transform
  uint8_t* next = Align64(afterHeader);
  switch (ComplexRange(plan, cn)) {
    case Range::kCodelet:
      spec->workBytes = 0;
      break;
    case Range::kMedium: {
      spec->bitRev = reinterpret_cast<int32_t*>(afterHeader);
      int32_t* end = copy == kCopyMX ? BuildBitRevSwapList(cn, spec->bitRev) : BuildBitRevIndexTable(cn, spec->bitRev);
      spec->radixTwiddles = reinterpret_cast<float*>(end);
      next = BuildRadixTwiddles(copy, cn, S, T, reinterpret_cast<uint8_t*>(end));
      spec->workBytes = copy == kCopyMX ? 0 : Round64(8 * (int64_t{1} << cn));
      break;
    }
    case Range::kLarge:
      spec->bitRev = reinterpret_cast<int32_t*>(afterHeader);
      // BuildLarge also sets workBytes, which is why this case does not.
      next = BuildLarge(copy, spec, cn, S, T, afterHeader, scratch);
      break;
  }
  if (real) {
    spec->splitFwd = reinterpret_cast<float*>(next);
    // BuildSplitFwd returns the aligned end of its table, which is where the inverse table starts.
    spec->splitInv = BuildSplitFwd(copy, order, S, T, spec->splitFwd);
    BuildSplitInv(copy, order, S, T, spec->splitInv);
  }
  spec->id = id;
  *ppSpec = spec;
  return tulStsNoErr;
}

int InitAllocSpec(Copy copy, bool real, void** ppSpec, int order, int flag, int hint) {
  // Both callbacks capture the same copy, order and flag. They must agree, because InitSpec is
  // given no block lengths and relies on the sizes GetSize computed.
  return InitAllocWith<SpecHeader>(
      ppSpec,
      [&](int32_t* s, int32_t* i, int32_t* w) {
        return real ? GetSizeReal(copy, order, flag, s, i, w) : GetSizeComplex(copy, order, flag, s, i, w);
      },
      [&](void** pp, uint8_t* block, uint8_t* init) {
        return InitSpec(copy, real, pp, order, flag, hint, block, init);
      });
}

int FreeSpec(void* p, int32_t id) { return FreeWith<SpecHeader>(p, id); }

int GetBufSize(const void* p, int32_t id, int32_t* size) {
  if (!size || !p) return tulStsNullPtrErr;
  const SpecHeader* spec = static_cast<const SpecHeader*>(p);
  // A complex spec passed with the real id, or the reverse, is refused here before its fields are
  // used.
  if (spec->id != id) return tulStsContextMatchErr;
  *size = spec->workBytes > 0 ? spec->workBytes + 64 : 0;
  return tulStsNoErr;
}

}  // namespace f32
}  // namespace quillon::fft
