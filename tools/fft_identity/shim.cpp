// One side of the old-against-new comparison of the single-precision FFT engine: linked against one build's core
// archive (its symbols kept local), it exposes that build's internal FFT entries of every level and the exported
// users that ride on them (convolution, correlation, DCT, FIR), all behind a small C interface. compare.cpp loads
// two of these side by side.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fft/common/fft_plan.h"
#include "fft/f32/fft_plan_32f.h"
#include "frame/dispatch.h"
#include "quillon/waveprim.h"

namespace quillon::mx {
#include "fft/fft_entries.inc"
}
namespace quillon::m7 {
#include "fft/fft_entries.inc"
}
namespace quillon::u8 {
#include "fft/fft_entries.inc"
}
namespace quillon::n8 {
#include "fft/fft_entries.inc"
}
namespace quillon::y8 {
#include "fft/fft_entries.inc"
}
namespace quillon::e9 {
#include "fft/fft_entries.inc"
}
namespace quillon::l9 {
#include "fft/fft_entries.inc"
}

namespace {

using GetSizeFn = StatusCode (*)(int, int, int, int*, int*, int*);
using InitFn = StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*);
using CFn = StatusCode (*)(const float*, float*, const void*, uint8_t*);
using SplitBitRevFn = void (*)(const float*, const float*, float*, float*, int, const float*, const int32_t*, float*);
using SplitFn = void (*)(float*, float*, int64_t, const float*, float*);

struct Kind {
  GetSizeFn sizeC, sizeR;
  InitFn initC, initR;
  CFn fwdC, invC, fwdPerm, invPerm, fwdPack, invPack;
  SplitBitRevFn sbFwd, sbInv;
  SplitFn sFwd, sInv;
};
template <class F, class G>
F As(G g) {
  return reinterpret_cast<F>(g);
}
#define KIND(ns, SUF, SPLIT)                                                                                     \
  Kind {                                                                                                         \
    quillon::ns::ownsFFTGetSize_C_32fc##SUF, quillon::ns::ownsFFTGetSize_R_32f##SUF,                             \
        As<InitFn>(quillon::ns::ownsFFTInit_C_32fc##SUF), As<InitFn>(quillon::ns::ownsFFTInit_R_32f##SUF),       \
        As<CFn>(quillon::ns::ownsFFTFwd_CToC_32fc##SUF), As<CFn>(quillon::ns::ownsFFTInv_CToC_32fc##SUF),        \
        As<CFn>(quillon::ns::ownsFFTFwd_RToPerm_32f##SUF), As<CFn>(quillon::ns::ownsFFTInv_PermToR_32f##SUF),    \
        As<CFn>(quillon::ns::ownsFFTFwd_RToPack_32f##SUF), As<CFn>(quillon::ns::ownsFFTInv_PackToR_32f##SUF),    \
        SPLIT(ns, SUF)                                                                                           \
  }
#define WITH_SPLIT(ns, SUF)                                                                                      \
  quillon::ns::ownsRadix4BitRevFwd_32fc_Split##SUF, quillon::ns::ownsRadix4BitRevInv_32fc_Split##SUF,             \
      quillon::ns::ownsRadix4Fwd_32fc_Split##SUF, quillon::ns::ownsRadix4Inv_32fc_Split##SUF
#define NO_SPLIT(ns, SUF) nullptr, nullptr, nullptr, nullptr

// Kinds 0..6: the levels mx..l9 with their own copy; 7, 8: the second slot-2 copy at u8 and n8.
const Kind kKinds[9] = {KIND(mx, , NO_SPLIT),   KIND(m7, , WITH_SPLIT),     KIND(u8, , WITH_SPLIT),
                        KIND(n8, , WITH_SPLIT), KIND(y8, , WITH_SPLIT),     KIND(e9, , WITH_SPLIT),
                        KIND(l9, , WITH_SPLIT), KIND(u8, _U8B, WITH_SPLIT), KIND(n8, _U8B, WITH_SPLIT)};

struct Spec {
  std::vector<uint8_t> block, init, work;
  void* spec = nullptr;
  uint8_t* workAt = nullptr;  // the work buffer handed to the engine (inside work)
  int st = 0;
};
// pageOffset: -1 hands the engine the blocks as allocated; otherwise the spec block starts that many bytes after a
// page boundary and the work buffer half a page further on (speed.cpp places them: how the tables and the work fall
// against the data within a page moves the time by up to 1.5x).
Spec Make(const Kind& k, bool real, int order, int flag, int pageOffset = -1) {
  Spec s;
  int sb = 0, ib = 0, wb = 0;
  s.st = (real ? k.sizeR : k.sizeC)(order, flag, 0, &sb, &ib, &wb);
  if (s.st) return s;
  const int pad = pageOffset < 0 ? 0 : 2 * 4096;
  s.block.resize(sb + 64 + pad);
  s.init.resize(ib + 64);
  s.work.resize(wb + 64 + pad);
  uint8_t* block = s.block.data();
  s.workAt = s.work.data();
  if (pageOffset >= 0) {
    const auto onPage = [](uint8_t* p, int offset) {
      return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095}) + offset;
    };
    block = onPage(block, pageOffset);
    s.workAt = onPage(s.workAt, (pageOffset + 2048) % 4096);
  }
  s.st = (real ? k.initR : k.initC)(&s.spec, order, flag, 0, block, s.init.data());
  return s;
}

}  // namespace

#define SHIM extern "C" __attribute__((visibility("default")))

// op: 0 complex fwd, 1 complex inv, 2 real fwd Perm, 3 real inv Perm, 4 real fwd Pack, 5 real inv Pack.
// In place when src == dst. Returns the status (or the init status, negative and offset by -1000).
SHIM int shim_fft(int kind, int op, int order, int flag, const float* src, float* dst, int useWork) {
  const Kind& k = kKinds[kind];
  Spec s = Make(k, op >= 2, order, flag);
  if (s.st) return s.st - 1000;
  const CFn fns[6] = {k.fwdC, k.invC, k.fwdPerm, k.invPerm, k.fwdPack, k.invPack};
  return fns[op](src, dst, s.spec, useWork ? s.workAt : nullptr);
}

// The plan of a copy. The single-precision plans moved from quillon::fft to quillon::fft::f32; an archive built
// before the move has the old name, so both are declared weak and the shim calls the one its archive defines.
namespace quillon::fft {
[[gnu::weak]] const f32::CopyPlan& Plan(Copy copy);
namespace f32 {
[[gnu::weak]] const CopyPlan& Plan(Copy copy);
}  // namespace f32
}  // namespace quillon::fft
static const quillon::fft::f32::CopyPlan& PlanOf(quillon::fft::Copy copy) {
  return &quillon::fft::f32::Plan != nullptr ? quillon::fft::f32::Plan(copy) : quillon::fft::Plan(copy);
}

// The split entries with the tables of a complex spec of the same order. op 0/1: natural order in (src arrays to
// dst arrays, which may be the same); op 2/3: bit-reversed order in, in place on dre/dim.
SHIM int shim_split(int kind, int op, int order, const float* sre, const float* sim, float* dre, float* dim) {
  const Kind& k = kKinds[kind];
  if (!k.sbFwd) return -1;
  Spec s = Make(k, false, order, 8);
  if (s.st) return s.st - 1000;
  using quillon::fft::Copy;
  const Copy copies[9] = {quillon::fft::kCopyMX, quillon::fft::kCopyM7, quillon::fft::kCopyU8,
                          quillon::fft::kCopyU8, quillon::fft::kCopyY8, quillon::fft::kCopyE9,
                          quillon::fft::kCopyL9, quillon::fft::kCopyU8B, quillon::fft::kCopyU8B};
  // The split entries serve the medium orders (above the codelets, one radix kernel).
  if (quillon::fft::f32::ComplexRange(PlanOf(copies[kind]), order) != quillon::fft::f32::Range::kMedium) return -2;
  const auto* h = static_cast<const quillon::fft::f32::SpecHeader*>(s.spec);
  std::vector<float> work(2 * (size_t{1} << order) + 16);
  const int n = 1 << order;
  if (op == 0) k.sbFwd(sre, sim, dre, dim, n, h->radixTwiddles, h->bitRev, work.data());
  else if (op == 1) k.sbInv(sre, sim, dre, dim, n, h->radixTwiddles, h->bitRev, work.data());
  else if (op == 2) k.sFwd(dre, dim, n, h->radixTwiddles, work.data());
  else k.sInv(dre, dim, n, h->radixTwiddles, work.data());
  return 0;
}

// The double-precision engine of a level (0..6), plain. op: 0 complex fwd, 1 complex inv, 2 real fwd Perm, 3 real
// inv Perm; in place when src == dst.
namespace {
using Fn64 = StatusCode (*)(const double*, double*, const void*, uint8_t*);
struct Level64 {
  GetSizeFn sizeC, sizeR;
  InitFn initC, initR;
  Fn64 fns[4];
};
#define LEVEL64(ns)                                                                                              \
  Level64 {                                                                                                      \
    quillon::ns::ownsFFTGetSize_C_64fc, quillon::ns::ownsFFTGetSize_R_64f,                                       \
        As<InitFn>(quillon::ns::ownsFFTInit_C_64fc), As<InitFn>(quillon::ns::ownsFFTInit_R_64f), {               \
      As<Fn64>(quillon::ns::ownsFFTFwd_CToC_64fc), As<Fn64>(quillon::ns::ownsFFTInv_CToC_64fc),                  \
          As<Fn64>(quillon::ns::ownsFFTFwd_RToPerm_64f), As<Fn64>(quillon::ns::ownsFFTInv_PermToR_64f)           \
    }                                                                                                            \
  }
const Level64 kLevels64[7] = {LEVEL64(mx), LEVEL64(m7), LEVEL64(u8), LEVEL64(n8),
                              LEVEL64(y8), LEVEL64(e9), LEVEL64(l9)};
#undef LEVEL64
// The double-precision spec of a level as Make builds the single-precision one.
Spec Make64(const Level64& l, bool real, int order, int flag, int pageOffset = -1) {
  const Kind k{l.sizeC, l.sizeR, l.initC, l.initR};
  return Make(k, real, order, flag, pageOffset);
}
}  // namespace

SHIM int shim_fft64(int level, int op, int order, const double* src, double* dst) {
  const Level64& l = kLevels64[level];
  Spec s = Make64(l, op >= 2, order, 8);
  if (s.st) return s.st - 1000;
  return l.fns[op](src, dst, s.spec, s.workAt);
}

SHIM void shim_set_level(int level) { quillon::frame::SetLevelForTesting(level); }

// Exported users at the level set above. op: 0 Conv, 1 CrossCorr real, 2 CrossCorr complex, 3 AutoCorr real,
// 4 AutoCorr complex, 5 DCT fwd, 6 DCT inv, 7 FIR real (n1 taps, n2 samples), 8 FIR complex.
SHIM int shim_user(int op, const float* a, int n1, const float* b, int n2, float* dst, int dstLen, int lag) {
  switch (op) {
    case 0: return tulsConv_32f(a, n1, b, n2, dst);
    case 1: return tulsCrossCorr_32f(a, n1, b, n2, dst, dstLen, lag);
    case 2:
      return tulsCrossCorr_32fc(reinterpret_cast<const Complex32f*>(a), n1, reinterpret_cast<const Complex32f*>(b),
                                n2, reinterpret_cast<Complex32f*>(dst), dstLen, lag);
    case 3: return tulsAutoCorr_32f(a, n1, dst, dstLen);
    case 4:
      return tulsAutoCorr_32fc(reinterpret_cast<const Complex32f*>(a), n1, reinterpret_cast<Complex32f*>(dst), dstLen);
    case 5:
    case 6: {
      DCTSpec_32f* spec = nullptr;
      int st = op == 5 ? tulsDCTFwdInitAlloc_32f(&spec, n1, ComputeHint(0)) : tulsDCTInvInitAlloc_32f(&spec, n1, ComputeHint(0));
      if (st) return st - 1000;
      st = op == 5 ? tulsDCTFwd_32f(a, dst, spec, nullptr) : tulsDCTInv_32f(a, dst, spec, nullptr);
      if (op == 5) tulsDCTFwdFree_32f(spec);
      else tulsDCTInvFree_32f(spec);
      return st;
    }
    case 7:
    case 8: {
      FIRState* state = nullptr;
      int st = op == 7 ? tulsFIRInitAlloc_32f(&state, a, n1, nullptr)
                       : tulsFIRInitAlloc_32fc(&state, reinterpret_cast<const Complex32f*>(a), n1, nullptr);
      if (st) return st - 1000;
      st = op == 7 ? tulsFIR_32f(b, dst, n2, state)
                   : tulsFIR_32fc(reinterpret_cast<const Complex32f*>(b), reinterpret_cast<Complex32f*>(dst), n2, state);
      if (op == 7) tulsFIRFree_32f(state);
      else tulsFIRFree_32fc(state);
      return st;
    }
  }
  return -1;
}

// A transform set up once and run many times (speed.cpp): shim_fft_setup returns a handle for shim_fft_run, or null
// where the setup fails; shim_fft_release frees it. op as for shim_fft; the spec block starts pageOffset bytes after
// a page boundary.
namespace {
struct Prepared {
  Spec spec;
  CFn fn;
};
}  // namespace
// kind 16 + level: the double-precision engine of that level (ops 0-3 as for shim_fft64; src and dst hold doubles).
SHIM void* shim_fft_setup(int kind, int op, int order, int flag, int pageOffset) {
  if (kind >= 16) {
    const Level64& l = kLevels64[kind - 16];
    Prepared* p = new Prepared{Make64(l, op >= 2, order, flag, pageOffset), As<CFn>(l.fns[op])};
    if (p->spec.st) {
      delete p;
      return nullptr;
    }
    return p;
  }
  const Kind& k = kKinds[kind];
  Prepared* p = new Prepared{Make(k, op >= 2, order, flag, pageOffset), nullptr};
  if (p->spec.st) {
    delete p;
    return nullptr;
  }
  const CFn fns[6] = {k.fwdC, k.invC, k.fwdPerm, k.invPerm, k.fwdPack, k.invPack};
  p->fn = fns[op];
  return p;
}
SHIM int shim_fft_run(void* h, const float* src, float* dst) {
  Prepared* p = static_cast<Prepared*>(h);
  return p->fn(src, dst, p->spec.spec, p->spec.workAt);
}
SHIM void shim_fft_release(void* h) { delete static_cast<Prepared*>(h); }
