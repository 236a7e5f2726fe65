// The double-precision FFT engine: sizes, spec construction and release, and the complex and real (Perm)
// transforms at every order against a long-double reference, in place and out of place, with and without a work
// buffer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "fft/f64/fft_plan_64f.h"
#include "fft64_testing.h"
#include "fft_testing.h"
#include "perm_reference.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using CSpec = void;

struct Engine64 {
  fft::Copy copy;
  StatusCode (*sizeC)(int, int, int, int*, int*, int*);
  StatusCode (*sizeR)(int, int, int, int*, int*, int*);
  StatusCode (*initC)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*initR)(void**, int, int, int, uint8_t*, uint8_t*);
  StatusCode (*allocC)(void**, int, int, int);
  StatusCode (*allocR)(void**, int, int, int);
  StatusCode (*freeC)(void*);
  StatusCode (*freeR)(void*);
  StatusCode (*fwdC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
  StatusCode (*invC)(const Complex64f*, Complex64f*, const void*, uint8_t*);
  StatusCode (*fwdR)(const double*, double*, const void*, uint8_t*);
  StatusCode (*invR)(const double*, double*, const void*, uint8_t*);
  StatusCode (*mulPerm)(const double*, double*, int);
  StatusCode (*mulC)(double, double*, int);
  void (*postFwd)(double*, int, const double*, int);
  void (*preInv)(const double*, double*, int, const double*, int);
};

#define QUILLON_FFT64(ns, copy)                                                                                 \
  Engine64 {                                                                                                    \
    copy, ns::ownsFFTGetSize_C_64fc, ns::ownsFFTGetSize_R_64f,                                                  \
        reinterpret_cast<StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*)>(ns::ownsFFTInit_C_64fc),    \
        reinterpret_cast<StatusCode (*)(void**, int, int, int, uint8_t*, uint8_t*)>(ns::ownsFFTInit_R_64f),     \
        reinterpret_cast<StatusCode (*)(void**, int, int, int)>(ns::ownsFFTInitAlloc_C_64fc),                   \
        reinterpret_cast<StatusCode (*)(void**, int, int, int)>(ns::ownsFFTInitAlloc_R_64f),                    \
        reinterpret_cast<StatusCode (*)(void*)>(ns::ownsFFTFree_C_64fc),                                        \
        reinterpret_cast<StatusCode (*)(void*)>(ns::ownsFFTFree_R_64f),                                         \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                 \
            ns::ownsFFTFwd_CToC_64fc),                                                                          \
        reinterpret_cast<StatusCode (*)(const Complex64f*, Complex64f*, const void*, uint8_t*)>(                 \
            ns::ownsFFTInv_CToC_64fc),                                                                          \
        reinterpret_cast<StatusCode (*)(const double*, double*, const void*, uint8_t*)>(ns::ownsFFTFwd_RToPerm_64f), \
        reinterpret_cast<StatusCode (*)(const double*, double*, const void*, uint8_t*)>(                        \
            ns::ownsFFTInv_PermToR_64f),                                                                        \
        ns::ownsMulPerm_64f_I, ns::ownsMulC_64f_I, ns::ownsRealPostFwd_64f, ns::ownsRealPreInv_64f              \
  }

Engine64 EngineOfLevel(int level) {
  switch (level) {
    case 0: return QUILLON_FFT64(mx, fft::kCopyMX);
    case 1: return QUILLON_FFT64(m7, fft::kCopyM7);
    case 2: return QUILLON_FFT64(u8, fft::kCopyU8);
    case 3: return QUILLON_FFT64(n8, fft::kCopyU8);
    case 4: return QUILLON_FFT64(y8, fft::kCopyY8);
    case 5: return QUILLON_FFT64(e9, fft::kCopyE9);
    default: return QUILLON_FFT64(l9, fft::kCopyL9);
  }
}

class Fft64 : public LevelTest {
 protected:
  Engine64 e() const { return EngineOfLevel(level()); }
  const fft::f64::LevelConst& lc() const { return fft::f64::kLevels[e().copy]; }
};

// ---- sizes ----

struct Sizes {
  int spec, init, work;
};
struct SizeCase {
  bool real;
  int order;
  fft::Copy copy;
  Sizes want;
};
const SizeCase kSizeCases[] = {
    {false, 8, fft::kCopyMX, {4736, 0, 0}},
    {false, 8, fft::kCopyE9, {4736, 0, 4160}},
    {false, 12, fft::kCopyMX, {74432, 9408, 1088}},
    {false, 12, fft::kCopyE9, {70016, 8320, 65600}},
    {false, 20, fft::kCopyMX, {17859008, 2130624, 32832}},
    {false, 20, fft::kCopyE9, {9442688, 2097280, 1048640}},
    {true, 12, fft::kCopyMX, {59776, 8320, 0}},
    {true, 12, fft::kCopyE9, {67968, 8320, 32832}},
    {true, 6, fft::kCopyMX, {768, 0, 0}},
    {true, 6, fft::kCopyE9, {768, 0, 0}},
    {true, 5, fft::kCopyMX, {208, 0, 0}},
    {true, 5, fft::kCopyE9, {512, 0, 0}},
    {true, 5, fft::kCopyL9, {512, 0, 0}},
    {false, 6, fft::kCopyE9, {208, 0, 0}},
    {false, 6, fft::kCopyL9, {208, 0, 0}},
    {false, 6, fft::kCopyMX, {1472, 0, 0}},
    {false, 6, fft::kCopyM7, {1472, 0, 1088}},
    {false, 27, fft::kCopyE9, {1078986112, 0, 0}},  // init and work not checked (0 marks: skip)
    {true, 28, fft::kCopyE9, {1083196800, 0, 0}},
};

TEST_P(Fft64, SizesMatchTheWorkedValues) {
  const Engine64 en = e();
  for (const SizeCase& c : kSizeCases) {
    if (c.copy != en.copy) continue;
    Sizes got{-1, -1, -1};
    ASSERT_EQ((c.real ? en.sizeR : en.sizeC)(c.order, 2, 0, &got.spec, &got.init, &got.work), tulStsNoErr);
    EXPECT_EQ(got.spec, c.want.spec) << c.real << " " << c.order;
    if (c.order < 27) {
      EXPECT_EQ(got.init, c.want.init) << c.real << " " << c.order;
      EXPECT_EQ(got.work, c.want.work) << c.real << " " << c.order;
    }
  }
  // Order 11 always needs an init buffer of 4224 bytes for a complex setup; orders up to 10 never one.
  Sizes s;
  ASSERT_EQ(en.sizeC(11, 8, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
  EXPECT_EQ(s.init, 4224);
  for (int order = 0; order <= 10; ++order) {
    ASSERT_EQ(en.sizeC(order, 8, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
    EXPECT_EQ(s.init, 0);
    ASSERT_EQ(en.sizeR(order, 8, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
    EXPECT_EQ(s.init, 0);
  }
}

TEST_P(Fft64, SizeChecksRunInOrder) {
  const Engine64 en = e();
  const bool small = en.copy == fft::kCopyMX || en.copy == fft::kCopyU8;
  Sizes s{7, 7, 7};
  EXPECT_EQ(en.sizeC(31, 8, 0, nullptr, nullptr, nullptr), tulStsFftOrderErr);
  EXPECT_EQ(en.sizeC(-1, 8, 0, nullptr, nullptr, nullptr), tulStsFftOrderErr);
  EXPECT_EQ(en.sizeC(4, 8, 0, &s.spec, nullptr, &s.work), tulStsNullPtrErr);
  EXPECT_EQ(en.sizeC(27, 3, 0, &s.spec, &s.init, &s.work), tulStsFftFlagErr);
  EXPECT_EQ(en.sizeR(28, 3, 0, &s.spec, &s.init, &s.work), tulStsFftFlagErr);
  EXPECT_EQ(s.spec, 7);  // nothing written on failure
  EXPECT_EQ(en.sizeC(27, 2, 0, &s.spec, &s.init, &s.work), small ? tulStsFftOrderErr : tulStsNoErr);
  EXPECT_EQ(en.sizeR(28, 2, 0, &s.spec, &s.init, &s.work), small ? tulStsFftOrderErr : tulStsNoErr);
  EXPECT_EQ(en.sizeC(28, 2, 0, &s.spec, &s.init, &s.work), tulStsFftOrderErr);
  EXPECT_EQ(en.sizeR(29, 2, 0, &s.spec, &s.init, &s.work), tulStsFftOrderErr);
}

// ---- construction ----

const fft::f64::SpecHeader* Header(void* p) { return static_cast<const fft::f64::SpecHeader*>(p); }

TEST_P(Fft64, InitChecksRunInOrderAndFailuresLeaveNoSpec) {
  const Engine64 en = e();
  std::vector<uint8_t> block(1 << 16, 0xA5), init(1 << 14);
  void* spec = nullptr;
  uint8_t* aligned = fft::Align64(block.data());
  EXPECT_EQ(en.initC(nullptr, 31, 8, 0, block.data(), init.data()), tulStsNullPtrErr);
  EXPECT_EQ(en.initC(&spec, 31, 8, 0, nullptr, nullptr), tulStsFftOrderErr);
  EXPECT_EQ(en.initC(&spec, 4, 8, 0, nullptr, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(en.initC(&spec, 4, 3, 0, block.data(), nullptr), tulStsFftFlagErr);
  EXPECT_EQ(Header(aligned)->id, 0);
  // A null init buffer above order 10 is refused and leaves no valid-looking spec, for both kinds.
  EXPECT_EQ(en.initC(&spec, 11, 2, 0, block.data(), nullptr), tulStsNullPtrErr);
  EXPECT_EQ(Header(aligned)->id, 0);
  EXPECT_EQ(en.initR(&spec, 11, 2, 0, block.data(), nullptr), tulStsNullPtrErr);
  EXPECT_EQ(Header(aligned)->id, 0);
  EXPECT_EQ(spec, nullptr);
  EXPECT_EQ(en.initC(&spec, 10, 2, 0, block.data(), nullptr), tulStsNoErr);
  EXPECT_EQ(Header(spec)->id, fft::f64::kSpecIdComplex);
}

TEST_P(Fft64, InitStaysInsideItsSizesAtEveryOffset) {
  const Engine64 en = e();
  const int top = LightSweep() ? 13 : 16;
  for (bool real : {false, true}) {
    for (int order = 0; order <= top; ++order) {
      Sizes s;
      ASSERT_EQ((real ? en.sizeR : en.sizeC)(order, 4, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
      for (int off : SweepValues(0, 63, 2, 13)) {
        std::vector<uint8_t> block(off + s.spec + 64, 0xC3), init(off + s.init + 64, 0x3C);
        void* spec = nullptr;
        ASSERT_EQ((real ? en.initR : en.initC)(&spec, order, 4, 9, block.data() + off,
                                               s.init ? init.data() + off : nullptr),
                  tulStsNoErr);
        ASSERT_EQ(spec, fft::Align64(block.data() + off));
        for (int i = 0; i < 64; ++i) ASSERT_EQ(block[off + s.spec + i], 0xC3) << order << " " << off;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(init[off + s.init + i], 0x3C) << order << " " << off;
        const fft::f64::SpecHeader* h = Header(spec);
        EXPECT_EQ(h->id, real ? fft::f64::kSpecIdReal : fft::f64::kSpecIdComplex);
        EXPECT_EQ(h->order, order);
        EXPECT_EQ(h->hint, 9);
        EXPECT_EQ(h->allocated, 0);
        EXPECT_EQ(h->fwdScaled, 1);
        EXPECT_EQ(h->invScaled, 1);
        EXPECT_EQ(h->normFactor, 1.0 / std::sqrt(std::ldexp(1.0, order)));
        EXPECT_EQ(h->workBytes > 0 ? h->workBytes + 64 : 0, s.work);
      }
    }
  }
}

TEST_P(Fft64, FreeClearsTheIdentificationOnly) {
  const Engine64 en = e();
  std::vector<uint8_t> block(4096);
  void* spec = nullptr;
  ASSERT_EQ(en.initR(&spec, 3, 1, 0, block.data(), nullptr), tulStsNoErr);
  EXPECT_EQ(en.freeC(spec), tulStsContextMatchErr);
  EXPECT_EQ(Header(spec)->id, fft::f64::kSpecIdReal);
  EXPECT_EQ(en.freeR(spec), tulStsNoErr);
  EXPECT_EQ(Header(spec)->id, 0);
  EXPECT_EQ(Header(spec)->order, 3);
  EXPECT_EQ(en.freeR(spec), tulStsContextMatchErr);
  EXPECT_EQ(en.freeR(nullptr), tulStsNullPtrErr);
  // Owned specs release their block; an allocation failure gives -9.
  ASSERT_EQ(en.allocC(&spec, 12, 2, 0), tulStsNoErr);
  EXPECT_EQ(Header(spec)->allocated, 1);
  EXPECT_EQ(en.freeC(spec), tulStsNoErr);
  fft::SetAllocFailAfter(1);
  spec = nullptr;
  EXPECT_EQ(en.allocR(&spec, 12, 2, 0), tulStsMemAllocErr);
  fft::SetAllocFailAfter(-1);
  EXPECT_EQ(spec, nullptr);
}

// ---- transforms ----


struct Ref {
  std::vector<double> x;  // interleaved complex input (2N) or real input (N)
  std::vector<LComplex> fwd, inv;
};

const Ref& RandomRef(bool real, int order) {
  static std::map<std::pair<bool, int>, Ref> cache;
  auto it = cache.find({real, order});
  if (it != cache.end()) return it->second;
  Ref r;
  const size_t n = size_t{1} << order;
  std::mt19937_64 gen(1234 + order * 2 + real);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  r.x.resize(real ? n : 2 * n);
  for (double& v : r.x) v = u(gen);
  std::vector<LComplex> xl(n);
  for (size_t i = 0; i < n; ++i) xl[i] = real ? LComplex(r.x[i], 0) : LComplex(r.x[2 * i], r.x[2 * i + 1]);
  r.fwd = LongDft(xl, -1);
  if (!real) {  // the inverse DFT is the forward one read backwards: inv[k] = fwd[-k mod N]
    r.inv.resize(n);
    for (size_t k = 0; k < n; ++k) r.inv[k] = r.fwd[(n - k) % n];
  }
  return cache.emplace(std::make_pair(real, order), std::move(r)).first->second;
}

struct SpecMem {
  std::vector<uint8_t> block;
  void* p = nullptr;
  int work = 0;
  SpecMem(const Engine64& en, bool real, int order, int flag) {
    Sizes s;
    EXPECT_EQ((real ? en.sizeR : en.sizeC)(order, flag, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
    block.resize(s.spec);
    std::vector<uint8_t> init(s.init);
    EXPECT_EQ((real ? en.initR : en.initC)(&p, order, flag, 0, block.data(), init.data()), tulStsNoErr);
    work = s.work;
  }
};

// Every order up to 14 (8 in the light form), the last medium and first large order of the level, order 11 (the
// first computed twiddle table) and 18.
std::vector<int> TransformOrders(const fft::f64::LevelConst& lc, bool real) {
  const int shift = real ? 1 : 0;
  std::vector<int> v;
  for (int o = 0; o <= (LightSweep() ? 8 : 14); ++o) v.push_back(o);
  // Real specs: both sides of the switch to the two-level split twiddles; 2^22 in the full form.
  const int two = real ? lc.realTwoLevel : 0;
  for (int o : {11, lc.mediumMax + shift, lc.mediumMax + shift + 1, LightSweep() ? 0 : 18 + shift,
                LightSweep() ? 0 : two - 1, LightSweep() ? 0 : two, LightSweep() || real ? 0 : 22})
    if (o > v.back()) v.push_back(o);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

TEST_P(Fft64, ComplexMatchesALongDoubleDftAtEveryOrder) {
  const Engine64 en = e();
  for (int order : TransformOrders(lc(), false)) {
    const size_t n = size_t{1} << order;
    SpecMem spec(en, false, order, 8);
    const Ref& r = RandomRef(false, order);
    std::vector<uint8_t> work(spec.work + 8);
    std::vector<double> out(2 * n + 4, 7.0);
    const Complex64f* in = reinterpret_cast<const Complex64f*>(r.x.data());
    // Out of place at a dst offset of one double pair, work given (misaligned) or null.
    Complex64f* dst = reinterpret_cast<Complex64f*>(out.data() + 2);
    ASSERT_EQ(en.fwdC(in, dst, spec.p, work.data() + 8), tulStsNoErr);
    EXPECT_LT(RelErr(out.data() + 2, r.fwd, 1, n), Tol(order)) << "fwd " << order;
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[2 * n + 2], 7.0);
    ASSERT_EQ(en.invC(in, dst, spec.p, nullptr), tulStsNoErr);
    EXPECT_LT(RelErr(out.data() + 2, r.inv, 1, n), Tol(order)) << "inv " << order;
    if (order > 20) continue;  // the largest order: the random case only
    // In place gives the same numbers as out of place.
    std::vector<double> io = r.x, outOfPlace(2 * n);
    ASSERT_EQ(en.fwdC(in, reinterpret_cast<Complex64f*>(outOfPlace.data()), spec.p, nullptr), tulStsNoErr);
    ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(io.data()), reinterpret_cast<Complex64f*>(io.data()), spec.p,
                      nullptr),
              tulStsNoErr);
    EXPECT_EQ(io, outOfPlace) << order;
    // Impulse at p: exp(-2 pi i p k / N); complex exponential at frequency f: N at bin f.
    const size_t p = n > 1 ? n / 2 - 1 + (order % 2) : 0, f = n / 3;
    std::vector<double> x(2 * n, 0.0), y(2 * n);
    x[2 * p] = 1.0;
    ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(y.data()), spec.p,
                      nullptr),
              tulStsNoErr);
    std::vector<LComplex> want(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (size_t k = 0; k < n; ++k)
      want[k] = std::polar(1.0L, -2 * pi * static_cast<long double>((p * k) % n) / static_cast<long double>(n));
    EXPECT_LT(RelErr(y.data(), want, 1, n), Tol(order)) << "impulse " << order;
    for (size_t j = 0; j < n; ++j) {
      const LComplex v = std::polar(1.0L, 2 * pi * static_cast<long double>((f * j) % n) / static_cast<long double>(n));
      x[2 * j] = static_cast<double>(v.real());
      x[2 * j + 1] = static_cast<double>(v.imag());
    }
    ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(y.data()), spec.p,
                      nullptr),
              tulStsNoErr);
    std::fill(want.begin(), want.end(), LComplex(0));
    want[f] = static_cast<long double>(n);
    EXPECT_LT(RelErr(y.data(), want, 1, n), Tol(order)) << "exponential " << order;
  }
}

TEST_P(Fft64, RealPermMatchesALongDoubleDftAtEveryOrder) {
  const Engine64 en = e();
  for (int order : TransformOrders(lc(), true)) {
    const size_t n = size_t{1} << order;
    SpecMem spec(en, true, order, 8);
    const Ref& r = RandomRef(true, order);
    std::vector<uint8_t> work(spec.work + 24);
    std::vector<double> perm(n + 3, 5.0);
    ASSERT_EQ(en.fwdR(r.x.data(), perm.data() + 3, spec.p, work.data() + 24), tulStsNoErr);
    EXPECT_EQ(perm[2], 5.0);  // nothing written before dst
    // The Perm spectrum as bins 0..N/2.
    std::vector<double> bins(n + 2, 0.0);
    const double* q = perm.data() + 3;
    bins[0] = q[0];
    if (n > 1) {
      bins[n] = q[1];
      for (size_t k = 1; k < n / 2; ++k) {
        bins[2 * k] = q[2 * k];
        bins[2 * k + 1] = q[2 * k + 1];
      }
    }
    const size_t count = n > 1 ? n / 2 + 1 : 1;
    EXPECT_LT(RelErr(bins.data(), r.fwd, 1, count), Tol(order)) << "fwd " << order;
    // Back: N x, out of place and in place alike.
    std::vector<double> back(n), io(q, q + n);
    ASSERT_EQ(en.invR(q, back.data(), spec.p, nullptr), tulStsNoErr);
    ASSERT_EQ(en.invR(io.data(), io.data(), spec.p, nullptr), tulStsNoErr);
    EXPECT_EQ(io, back) << order;
    long double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
      const long double w = static_cast<long double>(r.x[i]) * n, d = back[i] - w;
      num += d * d;
      den += w * w;
    }
    EXPECT_LT(static_cast<double>(std::sqrt(num / den)), Tol(order)) << "inv " << order;
    std::vector<double> fio = r.x;
    ASSERT_EQ(en.fwdR(fio.data(), fio.data(), spec.p, nullptr), tulStsNoErr);
    EXPECT_EQ(0, std::memcmp(fio.data(), q, n * sizeof(double))) << order;
  }
}

TEST_P(Fft64, FlagsScaleTheirDirection) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  for (int order : {0, 3, c.codeletMax + 1, c.mediumMax, c.mediumMax + 1}) {
    const size_t n = size_t{1} << order;
    for (int flag : {1, 2, 4}) {
      const long double fwdScale = flag == 1 ? 1.0L / n : flag == 4 ? 1.0L / std::sqrt(static_cast<long double>(n)) : 1;
      const long double invScale = flag == 2 ? 1.0L / n : flag == 4 ? 1.0L / std::sqrt(static_cast<long double>(n)) : 1;
      SpecMem cs(en, false, order, flag);
      const Ref& r = RandomRef(false, order);
      std::vector<double> y(2 * n);
      ASSERT_EQ(en.fwdC(reinterpret_cast<const Complex64f*>(r.x.data()), reinterpret_cast<Complex64f*>(y.data()),
                        cs.p, nullptr),
                tulStsNoErr);
      EXPECT_LT(RelErr(y.data(), r.fwd, fwdScale, n), Tol(order)) << flag << " " << order;
      ASSERT_EQ(en.invC(reinterpret_cast<const Complex64f*>(r.x.data()), reinterpret_cast<Complex64f*>(y.data()),
                        cs.p, nullptr),
                tulStsNoErr);
      EXPECT_LT(RelErr(y.data(), r.inv, invScale, n), Tol(order)) << flag << " " << order;
      SpecMem rs(en, true, order + 1, flag);
      const Ref& rr = RandomRef(true, order + 1);
      std::vector<double> p(2 * n), back(2 * n);
      ASSERT_EQ(en.fwdR(rr.x.data(), p.data(), rs.p, nullptr), tulStsNoErr);
      ASSERT_EQ(en.invR(p.data(), back.data(), rs.p, nullptr), tulStsNoErr);
      // Real: forward then inverse returns x times N (the real length 2n) and the two scale factors of 2n points.
      const long double nr = 2.0L * n, root = 1.0L / std::sqrt(nr);
      const long double s = nr * (flag == 4 ? root * root : 1.0L / nr);
      for (size_t i = 0; i < 2 * n; ++i)
        ASSERT_NEAR(back[i], static_cast<double>(rr.x[i] * s), 1e-14 * static_cast<double>(s)) << flag << " " << i;
    }
  }
}

TEST_P(Fft64, FrontEndsRefuseBadArgumentsBeforeTouchingDst) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  const int order = c.mediumMax;  // a spec that needs work at the levels whose medium kernels work apart
  SpecMem cs(en, false, order, 8), rs(en, true, order, 8);
  std::vector<double> x(2 << order, 1.0), y(2 << order, 3.0);
  const Complex64f* cx = reinterpret_cast<const Complex64f*>(x.data());
  Complex64f* cy = reinterpret_cast<Complex64f*>(y.data());
  EXPECT_EQ(en.fwdC(cx, cy, nullptr, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(en.fwdC(cx, cy, rs.p, nullptr), tulStsContextMatchErr);
  EXPECT_EQ(en.invR(x.data(), y.data(), cs.p, nullptr), tulStsContextMatchErr);
  EXPECT_EQ(en.invC(nullptr, cy, cs.p, nullptr), tulStsNullPtrErr);
  EXPECT_EQ(en.fwdR(x.data(), nullptr, rs.p, nullptr), tulStsNullPtrErr);
  fft::SetAllocFailAfter(0);
  const StatusCode sc = en.fwdC(cx, cy, cs.p, nullptr);
  const StatusCode sr = en.fwdR(x.data(), y.data(), rs.p, nullptr);
  std::vector<uint8_t> work(cs.work + 64);
  const StatusCode given = en.fwdC(cx, cy, cs.p, cs.work ? work.data() : nullptr);
  fft::SetAllocFailAfter(-1);
  EXPECT_EQ(given, tulStsNoErr);  // a caller's buffer needs no allocation
  EXPECT_EQ(sc, cs.work > 0 ? tulStsMemAllocErr : tulStsNoErr);
  EXPECT_EQ(sr, rs.work > 0 ? tulStsMemAllocErr : tulStsNoErr);
  // A freed spec is refused.
  ASSERT_EQ(en.freeC(cs.p), tulStsNoErr);
  std::vector<double> before = y;
  EXPECT_EQ(en.fwdC(cx, cy, cs.p, nullptr), tulStsContextMatchErr);
  EXPECT_EQ(y, before);
}

TEST_P(Fft64, PermProductMultipliesBinsAndConvolves) {
  const Engine64 en = e();
  std::vector<double> a = {2.0}, b = {3.0};
  EXPECT_EQ(en.mulPerm(nullptr, b.data(), 1), tulStsNullPtrErr);
  EXPECT_EQ(en.mulPerm(a.data(), b.data(), 0), tulStsSizeErr);
  // Lengths 1..9: real bins as reals, then complex bins (re, im) without conjugation.
  for (int len = 1; len <= 9; ++len) {
    std::vector<double> x(len + 1), y(len + 1);
    for (int i = 0; i <= len; ++i) {
      x[i] = 0.5 + i;
      y[i] = 1.25 - 0.75 * i;
    }
    for (bool same : {false, true}) {
      std::vector<double> got = y;
      const double* src = same ? got.data() + 1 : x.data() + 1;  // 8 bytes past the vector's start
      const std::vector<double>& s0 = same ? y : x;
      ASSERT_EQ(en.mulPerm(src, got.data() + 1, len), tulStsNoErr);
      const int first = len % 2 == 0 ? 2 : 1;
      for (int i = 1; i <= first && i <= len; ++i) EXPECT_EQ(got[i], s0[i] * y[i]) << len;
      for (int i = first + 1; i + 1 <= len; i += 2) {
        EXPECT_EQ(got[i], s0[i] * y[i] - s0[i + 1] * y[i + 1]) << len;
        EXPECT_EQ(got[i + 1], s0[i + 1] * y[i] + s0[i] * y[i + 1]) << len;
      }
    }
  }
  // Each product of a complex bin rounded on its own at every level: with A = 1 + 2^-27 the real part A*A - 1*1 is
  // 2^-26, where one fused step would keep A*A exact (2^-26 + 2^-54). Short vectors and long ones (the pair kernels'
  // loops), on aligned and 8-byte-misaligned arrays.
  const double A = 1.0 + std::ldexp(1.0, -27);
  for (int len : {3, 4, 41, 42}) {
    for (int off : {0, 1}) {
      std::vector<double> sbuf(len + 1), dbuf(len + 1);
      double* s = sbuf.data() + off;
      double* d = dbuf.data() + 1 - off;
      s[0] = 2, d[0] = 5;
      const int first = len % 2 == 0 ? 2 : 1;
      if (first == 2) s[1] = 3, d[1] = 7;
      for (int i = first; i + 1 < len; i += 2) s[i] = d[i] = A, s[i + 1] = d[i + 1] = 1;
      ASSERT_EQ(en.mulPerm(s, d, len), tulStsNoErr);
      EXPECT_EQ(d[0], 10.0);
      if (first == 2) {
        EXPECT_EQ(d[1], 21.0);
      }
      for (int i = first; i + 1 < len; i += 2) {
        uint64_t bits;
        std::memcpy(&bits, &d[i], sizeof bits);
        EXPECT_EQ(bits, 0x3E50000000000000u) << "len " << len << " off " << off << " element " << i;
        EXPECT_EQ(d[i + 1], 2 * A) << "len " << len << " element " << i + 1;
      }
    }
  }
  // Forward, product, inverse scaled by 1/N: the circular convolution.
  const int order = 7;
  const size_t n = size_t{1} << order;
  SpecMem spec(en, true, order, 2);
  std::vector<double> u(n), v(n), pu(n), pv(n), conv(n);
  std::mt19937_64 gen(77);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (size_t i = 0; i < n; ++i) {
    u[i] = d(gen);
    v[i] = d(gen);
  }
  ASSERT_EQ(en.fwdR(u.data(), pu.data(), spec.p, nullptr), tulStsNoErr);
  ASSERT_EQ(en.fwdR(v.data(), pv.data(), spec.p, nullptr), tulStsNoErr);
  ASSERT_EQ(en.mulPerm(pu.data(), pv.data(), static_cast<int>(n)), tulStsNoErr);
  ASSERT_EQ(en.invR(pv.data(), conv.data(), spec.p, nullptr), tulStsNoErr);
  for (size_t k = 0; k < n; ++k) {
    long double want = 0;
    for (size_t j = 0; j < n; ++j) want += static_cast<long double>(u[j]) * v[(k + n - j) % n];
    EXPECT_NEAR(conv[k], static_cast<double>(want), 1e-13) << k;
  }
}

uint64_t Bits(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

ptrdiff_t Offset(const void* spec, const void* p) {
  return static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(spec);
}

// MulPerm against its steps at every length 1..200, src and srcDst at every double offset up to 3 and src = srcDst,
// on data mixing ordinary values with NaNs of both signs and several payloads, infinities, denormals and signed
// zeros: the bits of the step-by-step reference, a NaN wherever it gives one (which of two NaNs is not fixed). With A = 1 + 2^-27 the bin
// (A, 1) squared has the real part A*A - 1 = 2^-26 when the product is rounded (one fused step would keep
// 2^-26 + 2^-54).
TEST_P(Fft64, PermProductGivesTheBitsOfItsSteps) {
  const double A = 1.0 + std::ldexp(1.0, -27);
  double s3[3] = {2, A, 1}, d3[3] = {5, A, 1};
  ASSERT_EQ(e().mulPerm(s3, d3, 3), tulStsNoErr);
  EXPECT_EQ(d3[0], 10.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(d3[1]), 0x3E50000000000000u);
  EXPECT_EQ(d3[2], 2 * A);
  for (int len = 1; len <= 200; ++len) {
    for (int off = 0; off < 17; ++off) {
      const int so = off % 4, doff = off / 4;
      std::vector<double> s = perm_ref::Data<double>(len + 4, 7 * len + off);
      std::vector<double> d = perm_ref::Data<double>(len + 4, 9000 + 7 * len + off);
      std::vector<double> want = d;
      double* sp = off == 16 ? d.data() : s.data() + so;
      double* dp = d.data() + (off == 16 ? 0 : doff);
      double* wp = want.data() + (off == 16 ? 0 : doff);
      if (off == 16) perm_ref::MulPerm<double>(wp, wp, len);
      else perm_ref::MulPerm<double>(sp, wp, len);
      ASSERT_EQ(e().mulPerm(sp, dp, len), tulStsNoErr);
      ASSERT_EQ(perm_ref::FirstDifference(d.data(), want.data(), d.size()), -1)
          << "len " << len << " offsets " << so << " " << doff << (off == 16 ? " in place" : "");
    }
  }
}

TEST_P(Fft64, TablesFollowTheirLayout) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  const bool swap = en.copy == fft::kCopyMX || en.copy == fft::kCopyU8;
  const bool pair = en.copy == fft::kCopyM7 || en.copy == fft::kCopyY8;
  const bool quad = !swap && !pair;
  // The smallest real order with tables holds only the two split tables, from the first boundary after the header.
  {
    const int order = c.realBareMax + 1;
    SpecMem spec(en, true, order, 8);
    const fft::f64::SpecHeader* h = Header(spec.p);
    EXPECT_EQ(h->bitRevTable, nullptr);
    EXPECT_EQ(h->radixTwiddles, nullptr);
    EXPECT_EQ(h->workBytes, 0);
    EXPECT_EQ(Offset(h, h->realTwiddlesFwd), 192);
    EXPECT_EQ(Offset(h->realTwiddlesFwd, h->realTwiddlesInv), 4 << order);  // N/4 complex values
    const double* f = h->realTwiddlesFwd;
    const double* i = h->realTwiddlesInv;
    const double* S = fft::f64::kSinTable1024;
    const int s = 10 - order, d = 1 << (order - 2);
    if (swap) {  // entry k = 0 first, interleaved
      EXPECT_EQ(f[0], 0.5);
      EXPECT_EQ(f[1], 0.5);
      EXPECT_EQ(i[0], 1.0);
      EXPECT_EQ(Bits(i[1]), Bits(0.0));
      EXPECT_EQ(f[2], 0.5 * S[(d - 1) << s]);
      EXPECT_EQ(f[3], 0.5 - 0.5 * S[1 << s]);
    } else {  // groups of bins (1, 2): two real parts, then two imaginary parts
      EXPECT_EQ(f[0], 0.5 * S[(d - 1) << s]);
      EXPECT_EQ(f[1], 0.5 * S[(d - 2) << s]);
      EXPECT_EQ(f[2], 0.5 - 0.5 * S[1 << s]);
      EXPECT_EQ(f[3], 0.5 - 0.5 * S[2 << s]);
      EXPECT_EQ(i[0], S[(d - 1) << s]);
      EXPECT_EQ(i[3], 0.0 - S[2 << s]);
      // The last group ends at the middle bin: forward (0, 0), inverse (+0, -1).
      const double* fl = f + 4 * (d / 2 - 1);
      const double* il = i + 4 * (d / 2 - 1);
      EXPECT_EQ(Bits(fl[1]), Bits(0.0));
      EXPECT_EQ(Bits(fl[3]), Bits(0.0));
      EXPECT_EQ(Bits(il[1]), Bits(0.0));
      EXPECT_EQ(il[3], -1.0);
    }
  }
  // A medium complex setup of order 10: the bit-reversal table after the header, then the radix table whose first
  // and last entries are (1, +0) three times and (+0, -1), (-1, +0), (+0, 1).
  if (c.mediumMax >= 10) {
    SpecMem spec(en, false, 10, 8);
    const fft::f64::SpecHeader* h = Header(spec.p);
    EXPECT_EQ(Offset(h, h->bitRevTable), 144);
    EXPECT_EQ(Offset(h, h->radixTwiddles), fft::f64::A64(144 + 4 * 257));
    const int32_t* br = h->bitRevTable;
    if (swap) {
      EXPECT_EQ(br[0], 4);  // pair (1, rev_8(1) = 128)
      EXPECT_EQ(br[1], 4 * 128);
    } else {
      EXPECT_EQ(br[1], 2 * 128);
      EXPECT_EQ(br[256], 0);
    }
    const double* w = h->radixTwiddles;
    if (quad) {
      // Plan 8, 8, 4, 4: the first segment (radix 8 over sub-length 8) holds per four butterflies and power s = 1..7
      // four cosines and four negated sines of 2 pi s j / 64; j = 0 gives (1, +0), s j = 16 gives (+0, -1).
      for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(w[8 * (s - 1)], 1.0);
        EXPECT_EQ(Bits(w[8 * (s - 1) + 4]), Bits(0.0));
      }
      const double* r1 = w + 56 + 8 * 3;  // j = 4..7, s = 4
      EXPECT_EQ(Bits(r1[0]), Bits(0.0));
      EXPECT_EQ(r1[4], -1.0);
    } else if (pair) {
      // Plans 8, 8, 4, 4 (m7) and 4, 8, 4, 8 (y8): the first pass is radix 8 over sub-length 8 (m7) or 4 (y8), one
      // record per pair of butterflies; block s of the first record holds 1, cos, +0, -sin of 2 pi s / (8 a), and
      // s j = 2 a (the quarter turn) gives (+0, -1).
      const int a = en.copy == fft::kCopyM7 ? 8 : 4;
      for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(w[4 * (s - 1)], 1.0);
        EXPECT_EQ(Bits(w[4 * (s - 1) + 2]), Bits(0.0));
        EXPECT_NEAR(w[4 * (s - 1) + 1], std::cos(2 * M_PI * s / (8 * a)), 3e-16);
      }
      const double* q = w + 28 * (a / 4) + 12;  // pair j = a / 2, block s = 4
      EXPECT_EQ(Bits(q[0]), Bits(0.0));
      EXPECT_EQ(q[2], -1.0);
    } else {
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(w[2 * j], 1.0);
        EXPECT_EQ(Bits(w[2 * j + 1]), Bits(0.0));
      }
      const double* last = w + 6 * 256;
      const double want[6] = {0.0, -1.0, -1.0, 0.0, 0.0, 1.0};
      for (int j = 0; j < 6; ++j) EXPECT_EQ(Bits(last[j]), Bits(want[j])) << j;
    }
    EXPECT_EQ(h->workBytes, swap ? 0 : 16 * 1024);
  }
  // Order 11 reads a computed quarter-wave table from the init buffer and keeps none of it: the setup record is the same
  // whatever the init buffer held before.
  {
    Sizes s;
    ASSERT_EQ(en.sizeR(12, 8, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
    std::vector<uint8_t> a(s.spec, 0), b(s.spec, 0), ia(s.init, 0x00), ib(s.init, 0xFF);
    void *pa, *pb;
    ASSERT_EQ(en.initR(&pa, 12, 8, 0, a.data(), ia.data()), tulStsNoErr);
    ASSERT_EQ(en.initR(&pb, 12, 8, 0, b.data(), ib.data()), tulStsNoErr);
    // The pointers of the headers differ between the two blocks; the table bytes after the header do not.
    EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(pa) + 144, static_cast<uint8_t*>(pb) + 144, s.spec - 64 - 144));
  }
}

// In place, out of place into an aligned destination and into destinations 8, 16 and 24 bytes off a 64-byte
// boundary: the same operations in the same order, so the same bits, in both directions and for real setups too.
TEST_P(Fft64, PlacementsAgreeBitForBit) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  const int top = std::min(c.mediumMax + 1, LightSweep() ? 12 : 15);
  for (bool real : {false, true}) {
    for (int order = 1; order <= top; ++order) {
      SpecMem spec(en, real, order, 2);
      const size_t n = (real ? size_t{1} : size_t{2}) << order;
      const Ref& r = RandomRef(real, order);
      for (bool inv : {false, true}) {
        auto run = [&](const double* in, double* out) {
          if (real) return (inv ? en.invR : en.fwdR)(in, out, spec.p, nullptr);
          return (inv ? en.invC : en.fwdC)(reinterpret_cast<const Complex64f*>(in), reinterpret_cast<Complex64f*>(out),
                                           spec.p, nullptr);
        };
        std::vector<double> buf(n + 16);
        double* base = fft::Align64(buf.data());
        ASSERT_EQ(run(r.x.data(), base), tulStsNoErr);
        const std::vector<double> want(base, base + n);
        for (int off : {1, 2, 3}) {
          std::vector<double> b2(n + 16);
          double* d = fft::Align64(b2.data()) + off;
          ASSERT_EQ(run(r.x.data(), d), tulStsNoErr);
          EXPECT_EQ(0, std::memcmp(d, want.data(), n * sizeof(double))) << real << inv << " " << order << " " << off;
        }
        std::vector<double> io(n + 16);
        double* d = fft::Align64(io.data()) + 2;
        std::memcpy(d, r.x.data(), n * sizeof(double));
        ASSERT_EQ(run(d, d), tulStsNoErr);
        EXPECT_EQ(0, std::memcmp(d, want.data(), n * sizeof(double))) << real << inv << " " << order << " in place";
      }
    }
  }
}

// The four-wide kernels: an impulse at 0 gives exactly 1 in every real part and +0 in every imaginary part.
// The real transforms' bin-pair passes give the same bytes on either road (points moved 128 bits at a time, or
// through lane-crossing shuffles), forward in place and inverse in place and out of place, with the single-level and
// the two-level twiddles, on random data and on data with infinities, NaNs, signed zeros and 2^25 beside small
// integers (NaN as NaN: which NaN comes out where two meet is left to the compiler's operand order).
TEST_P(Fft64, BinPairRoadsGiveTheSameBytes) {
  const Engine64 en = e();
  std::vector<int> orders;
  for (int o = lc().realBareMax + 1; o <= 12; ++o) orders.push_back(o);
  for (int o : {lc().realTwoLevel - 1, lc().realTwoLevel, lc().realTwoLevel + 1}) orders.push_back(o);
  for (int order : orders) {
    const size_t n = size_t{1} << order;
    SpecMem sm(en, true, order, 8);
    const fft::f64::SpecHeader* h = static_cast<const fft::f64::SpecHeader*>(sm.p);
    for (bool specials : {false, true}) {
      std::mt19937_64 gen(4000 + order);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::vector<double> x(n);
      for (double& v : x) v = u(gen);
      if (specials) SprinkleSpecials(x, 4100 + order);
      std::vector<double> f0 = x, f1 = x, i0(n, 7.0), i1(n, 7.0), p1 = x;
      en.postFwd(f0.data(), order, h->realTwiddlesFwd, 0);
      en.postFwd(f1.data(), order, h->realTwiddlesFwd, 1);
      EXPECT_EQ(FirstDifferenceNaNAsNaN(f0.data(), f1.data(), n), n)
          << "forward order " << order << " specials " << specials;
      en.preInv(x.data(), i0.data(), order, h->realTwiddlesInv, 0);
      en.preInv(x.data(), i1.data(), order, h->realTwiddlesInv, 1);
      en.preInv(p1.data(), p1.data(), order, h->realTwiddlesInv, 1);
      EXPECT_EQ(FirstDifferenceNaNAsNaN(i0.data(), i1.data(), n), n)
          << "inverse order " << order << " specials " << specials;
      EXPECT_EQ(FirstDifferenceNaNAsNaN(p1.data() + 2, i0.data() + 2, n - 2), n - 2)
          << "inverse in place order " << order;
    }
  }
}

TEST_P(Fft64, ImpulseGivesExactOnesAndPlusZeros) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  if (en.copy == fft::kCopyMX || en.copy == fft::kCopyU8) GTEST_SKIP() << "in-order kernel";
  for (int order = c.codeletMax + 1; order <= std::min(c.mediumMax, 14); ++order) {
    SpecMem spec(en, false, order, 8);
    const size_t n = size_t{1} << order;
    std::vector<double> x(2 * n, 0.0), y(2 * n, 5.0);
    x[0] = 1.0;
    for (bool inv : {false, true}) {
      ASSERT_EQ((inv ? en.invC : en.fwdC)(reinterpret_cast<const Complex64f*>(x.data()),
                                          reinterpret_cast<Complex64f*>(y.data()), spec.p, nullptr),
                tulStsNoErr);
      for (size_t k = 0; k < n; ++k) {
        ASSERT_EQ(y[2 * k], 1.0) << order << " " << k;
        ASSERT_EQ(Bits(y[2 * k + 1]), Bits(0.0)) << order << " " << inv << " " << k;
      }
    }
  }
}

TEST_P(Fft64, ScalingKeepsBitsForOneAndStoresPlusZeroForZero) {
  const Engine64 en = e();
  const double nan = std::nan("7"), inf = INFINITY;
  EXPECT_EQ(en.mulC(2.0, nullptr, 4), tulStsNullPtrErr);
  std::vector<double> x = {1.0};
  EXPECT_EQ(en.mulC(2.0, x.data(), 0), tulStsSizeErr);
  for (int len : {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 33}) {
    for (int off : {0, 1}) {
      std::vector<double> v(len + 3, 9.0);
      for (int i = 0; i < len; ++i) v[off + i] = i % 3 == 0 ? nan : i % 3 == 1 ? -0.0 : 1.5 + i;
      std::vector<double> one = v, zero = v, two = v, neg = v;
      ASSERT_EQ(en.mulC(1.0, one.data() + off, len), tulStsNoErr);
      EXPECT_EQ(0, std::memcmp(one.data(), v.data(), v.size() * sizeof(double)));
      ASSERT_EQ(en.mulC(-0.0, zero.data() + off, len), tulStsNoErr);
      ASSERT_EQ(en.mulC(2.0, two.data() + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) {
        EXPECT_EQ(Bits(zero[off + i]), Bits(0.0)) << len << " " << i;
        const double want = v[off + i] * 2.0;
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(two[off + i]));
        else EXPECT_EQ(Bits(two[off + i]), Bits(want)) << len << " " << i;
      }
      EXPECT_EQ(two[off + len], 9.0);
      if (off) {
        EXPECT_EQ(two[0], 9.0);
      }
      neg[off] = inf;
      ASSERT_EQ(en.mulC(nan, neg.data() + off, len), tulStsNoErr);
      for (int i = 0; i < len; ++i) EXPECT_TRUE(std::isnan(neg[off + i]));
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Fft64);

// mx and u8 (with n8) run the same kernels on the same tables: their results agree bit for bit, and a spec
// holds the same tables at both levels.
TEST(Fft64Levels, MxAndU8AgreeBitForBit) {
  const std::vector<int> levels = SupportedLevels();
  if (std::find(levels.begin(), levels.end(), 2) == levels.end()) GTEST_SKIP() << "no u8";
  const Engine64 mx = EngineOfLevel(0), u8 = EngineOfLevel(2);
  for (bool real : {false, true}) {
    for (int order = 0; order <= (real ? 11 : 10); ++order) {  // the orders both levels run on one road
      SpecMem a(mx, real, order, 4), b(u8, real, order, 4);
      const size_t n = (real ? size_t{1} : size_t{2}) << order;
      const Ref& r = RandomRef(real, order);
      std::vector<double> ya(n), yb(n), za(n), zb(n);
      if (real) {
        ASSERT_EQ(mx.fwdR(r.x.data(), ya.data(), a.p, nullptr), tulStsNoErr);
        ASSERT_EQ(u8.fwdR(r.x.data(), yb.data(), b.p, nullptr), tulStsNoErr);
        ASSERT_EQ(mx.invR(ya.data(), za.data(), a.p, nullptr), tulStsNoErr);
        ASSERT_EQ(u8.invR(yb.data(), zb.data(), b.p, nullptr), tulStsNoErr);
      } else {
        const Complex64f* in = reinterpret_cast<const Complex64f*>(r.x.data());
        ASSERT_EQ(mx.fwdC(in, reinterpret_cast<Complex64f*>(ya.data()), a.p, nullptr), tulStsNoErr);
        ASSERT_EQ(u8.fwdC(in, reinterpret_cast<Complex64f*>(yb.data()), b.p, nullptr), tulStsNoErr);
        ASSERT_EQ(mx.invC(in, reinterpret_cast<Complex64f*>(za.data()), a.p, nullptr), tulStsNoErr);
        ASSERT_EQ(u8.invC(in, reinterpret_cast<Complex64f*>(zb.data()), b.p, nullptr), tulStsNoErr);
      }
      EXPECT_EQ(0, std::memcmp(ya.data(), yb.data(), n * sizeof(double))) << real << " " << order;
      EXPECT_EQ(0, std::memcmp(za.data(), zb.data(), n * sizeof(double))) << real << " " << order;
    }
  }
}

// ---- the large road ----

// Every complex order of the large road up to 2^22 (the light form: the first two and the bit-reversal switches
// below 2^19): forward and inverse against the long-double DFT, out of place (dst one point off, work given and
// misaligned, or null) and in place (the same bits), and Init inside its GetSize sizes (guard bytes after the setup record
// and the init buffer).
std::vector<int> LargeOrders(const fft::f64::LevelConst& lc, fft::Copy copy) {
  std::vector<int> v;
  for (int o = lc.mediumMax + 1; o <= 22; ++o) {
    const bool edge = o <= lc.mediumMax + 2 || (copy == fft::kCopyM7 && (o == 17 || o == 18)) ||
                      (copy == fft::kCopyU8 && o == 14);
    if (!LightSweep() || (edge && o <= 18)) v.push_back(o);
  }
  return v;
}

TEST_P(Fft64, LargeOrdersMatchALongDoubleDft) {
  const Engine64 en = e();
  for (int order : LargeOrders(lc(), en.copy)) {
    const size_t n = size_t{1} << order;
    Sizes s;
    ASSERT_EQ(en.sizeC(order, 8, 0, &s.spec, &s.init, &s.work), tulStsNoErr);
    std::vector<uint8_t> block(s.spec + 64 + 5, 0xA5), init(s.init + 64 + 5, 0x5A);
    void* spec = nullptr;
    ASSERT_EQ(en.initC(&spec, order, 8, 0, block.data() + 5, init.data() + 5), tulStsNoErr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[5 + s.spec + i], 0xA5) << order;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(init[5 + s.init + i], 0x5A) << order;
    const Ref& r = RandomRef(false, order);
    std::vector<uint8_t> work(s.work + 8, 0xEE);
    std::vector<double> out(2 * n + 4, 7.0);
    const Complex64f* in = reinterpret_cast<const Complex64f*>(r.x.data());
    Complex64f* dst = reinterpret_cast<Complex64f*>(out.data() + 2);
    ASSERT_EQ(en.fwdC(in, dst, spec, work.data() + 8), tulStsNoErr);
    EXPECT_LT(RelErr(out.data() + 2, r.fwd, 1, n), Tol(order)) << "fwd " << order;
    EXPECT_EQ(out[1], 7.0);
    EXPECT_EQ(out[2 * n + 2], 7.0);
    std::vector<double> io = r.x;
    ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(io.data()), reinterpret_cast<Complex64f*>(io.data()), spec,
                      nullptr),
              tulStsNoErr);
    EXPECT_EQ(0, std::memcmp(io.data(), out.data() + 2, 2 * n * sizeof(double))) << "in place " << order;
    ASSERT_EQ(en.invC(in, dst, spec, nullptr), tulStsNoErr);
    EXPECT_LT(RelErr(out.data() + 2, r.inv, 1, n), Tol(order)) << "inv " << order;
    // The inverse of the conjugate is the conjugate of the forward transform, bit for bit.
    std::vector<double> conj = r.x;
    for (size_t i = 1; i < 2 * n; i += 2) conj[i] = -conj[i];
    ASSERT_EQ(en.invC(reinterpret_cast<Complex64f*>(conj.data()), reinterpret_cast<Complex64f*>(conj.data()), spec,
                      work.data()),
              tulStsNoErr);
    for (size_t i = 0; i < 2 * n; ++i)
      ASSERT_EQ(conj[i], (i & 1) ? -io[i] : io[i]) << "conjugate " << order << " " << i;
  }
}

// Out of place the large road may read the source in its own order (never writing it); whatever the placement of
// source and destination, the result is that of the same transform in place, bit for bit. Orders: the level's
// first large order (every placement below, and a real spec one order up) and its first order split into 256 rows
// or more (plain build only; complex, two placements), scaled both ways (flag 4).
TEST_P(Fft64, LargeOutOfPlaceAgreesWithInPlaceAtEveryPlacement) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  std::vector<int> orders = {c.mediumMax + 1};
  if (!LightSweep()) {
    for (int o = c.mediumMax + 1; o <= 22; ++o) {
      if (c.P[o] >= 8) {
        if (o != orders[0]) orders.push_back(o);
        break;
      }
    }
  }
  struct Place {
    int src, dst;  // bytes past a 64-byte boundary
  };
  const Place places[] = {{0, 0}, {0, 16}, {8, 8}, {16, 32}};
  for (int order : orders) {
    const bool first = order == orders[0];
    for (bool real : {false, true}) {
      if (real && !first) continue;
      const int o = real ? order + 1 : order;
      const size_t doubles = size_t{2} << order;  // complex order's points, or the real order's samples
      SpecMem spec(en, real, o, 4);
      std::mt19937_64 gen(91 + o);
      std::uniform_real_distribution<double> u(-1.0, 1.0);
      std::vector<double> x(doubles);
      for (double& v : x) v = u(gen);
      for (bool inv : {false, true}) {
        if (real && inv) continue;  // the real inverse runs its complex transform in place
        auto run = [&](const double* in, double* out) {
          if (real) return en.fwdR(in, out, spec.p, nullptr);
          return (inv ? en.invC : en.fwdC)(reinterpret_cast<const Complex64f*>(in), reinterpret_cast<Complex64f*>(out),
                                           spec.p, nullptr);
        };
        std::vector<double> io = x;
        ASSERT_EQ(run(io.data(), io.data()), tulStsNoErr);
        for (const Place& at : places) {
          if (!first && at.src != at.dst) continue;
          std::vector<double> sb(doubles + 16), db(doubles + 24, 7.0);
          double* s = fft::Align64(sb.data()) + at.src / 8;
          double* d = fft::Align64(db.data() + 1) + at.dst / 8;
          std::memcpy(s, x.data(), doubles * sizeof(double));
          ASSERT_EQ(run(s, d), tulStsNoErr);
          EXPECT_EQ(0, std::memcmp(d, io.data(), doubles * sizeof(double)))
              << real << inv << " " << o << " src +" << at.src << " dst +" << at.dst;
          EXPECT_EQ(0, std::memcmp(s, x.data(), doubles * sizeof(double))) << "source written " << o;
          EXPECT_EQ(d[-1], 7.0) << o;
          EXPECT_EQ(d[doubles], 7.0) << o;
        }
      }
    }
  }
}

// Scaled directions multiply by the factor once (flag 1: forward 1/N, flag 4: both 1/sqrt N), and real setups whose
// half-length transform takes the large road match the long-double DFT of their Perm spectrum.
TEST_P(Fft64, LargeRoadScalesAndServesRealSpecs) {
  const Engine64 en = e();
  const fft::f64::LevelConst& c = lc();
  std::vector<int> orders = {c.mediumMax + 1, c.mediumMax + 2};
  if (!LightSweep()) orders.push_back(20);
  for (int order : orders) {
    const size_t n = size_t{1} << order;
    const Ref& r = RandomRef(false, order);
    const Complex64f* in = reinterpret_cast<const Complex64f*>(r.x.data());
    std::vector<double> y(2 * n);
    for (int flag : {1, 4}) {
      const long double root = 1.0L / std::sqrt(static_cast<long double>(n));
      SpecMem cs(en, false, order, flag);
      ASSERT_EQ(en.fwdC(in, reinterpret_cast<Complex64f*>(y.data()), cs.p, nullptr), tulStsNoErr);
      EXPECT_LT(RelErr(y.data(), r.fwd, flag == 1 ? 1.0L / n : root, n), Tol(order)) << flag << " " << order;
      ASSERT_EQ(en.invC(in, reinterpret_cast<Complex64f*>(y.data()), cs.p, nullptr), tulStsNoErr);
      EXPECT_LT(RelErr(y.data(), r.inv, flag == 1 ? 1.0L : root, n), Tol(order)) << flag << " " << order;
    }
    // Real order + 1: Perm bins against the DFT of the real signal; the inverse (scaled by 1/N) returns it.
    const Ref& rr = RandomRef(true, order + 1);
    SpecMem rs(en, true, order + 1, 2);
    std::vector<double> p(2 * n), back(2 * n);
    ASSERT_EQ(en.fwdR(rr.x.data(), p.data(), rs.p, nullptr), tulStsNoErr);
    long double num = std::pow(p[0] - rr.fwd[0].real(), 2) + std::pow(p[1] - rr.fwd[n].real(), 2), den = 0;
    for (size_t k = 1; k < n; ++k)
      num += std::pow(p[2 * k] - rr.fwd[k].real(), 2) + std::pow(p[2 * k + 1] - rr.fwd[k].imag(), 2);
    for (size_t k = 0; k <= n; ++k) den += std::norm(rr.fwd[k]);
    EXPECT_LT(static_cast<double>(std::sqrt(num / den)), Tol(order + 1)) << "real " << order + 1;
    ASSERT_EQ(en.invR(p.data(), back.data(), rs.p, nullptr), tulStsNoErr);
    for (size_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(back[i], rr.x[i], 1e-14) << "real " << order + 1 << " " << i;
  }
}

// Orders whose rows are recursive steps at the split levels (2^23; plain build only): a random vector against
// bins computed directly in long double, and an exact impulse.
TEST_P(Fft64, DeepRecursionMatchesDirectBins) {
  const Engine64 en = e();
  if (LightSweep() || en.copy == fft::kCopyMX || en.copy == fft::kCopyU8) GTEST_SKIP();
  const int order = 23;
  const size_t n = size_t{1} << order;
  SpecMem spec(en, false, order, 8);
  std::vector<double> x(2 * n), y(2 * n);
  std::mt19937_64 gen(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : x) v = u(gen);
  ASSERT_EQ(en.fwdC(reinterpret_cast<Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(y.data()), spec.p,
                    nullptr),
            tulStsNoErr);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (size_t k : {size_t{0}, size_t{1}, size_t{12345}, n / 3, n / 2 + 7, n - 1}) {
    LComplex sum = 0;
    for (size_t j = 0; j < n; ++j) {
      const size_t e = (j * k) % n;
      const long double a = -2 * pi * static_cast<long double>(e) / static_cast<long double>(n);
      sum += LComplex(x[2 * j], x[2 * j + 1]) * LComplex(std::cos(a), std::sin(a));
    }
    const long double err = std::abs(LComplex(y[2 * k], y[2 * k + 1]) - sum);
    EXPECT_LT(static_cast<double>(err), 1e-13 * std::sqrt(static_cast<double>(n))) << k;
  }
  std::fill(x.begin(), x.end(), 0.0);
  x[0] = 1.0;
  ASSERT_EQ(en.invC(reinterpret_cast<Complex64f*>(x.data()), reinterpret_cast<Complex64f*>(x.data()), spec.p,
                    nullptr),
            tulStsNoErr);
  for (size_t i = 0; i < 2 * n; i += 2) ASSERT_TRUE(x[i] == 1.0 && x[i + 1] == 0.0) << i;
}

// Where the large-road tables stand: mx order 12 (rows of 256, columns of 16): the 16-point radix table, then the
// column factors (four copies of 1 for row 0, then w_4096^(8 j) for row 1, whose reverse is 8); per-depth tables
// of the deeper levels, deepest first, inside the setup record; the work the plans ask for.
TEST_P(Fft64, LargeTablesStandWhereThePlanPutsThem) {
  const Engine64 en = e();
  struct Case {
    fft::Copy copy;
    int order, depths, work;
  };
  const Case cases[] = {{fft::kCopyMX, 12, 1, 1024},   {fft::kCopyMX, 21, 2, 16384}, {fft::kCopyU8, 19, 2, 32768},
                        {fft::kCopyM7, 15, 1, 32768},  {fft::kCopyM7, 19, 1, 131072}, {fft::kCopyY8, 17, 1, 32768},
                        {fft::kCopyE9, 18, 1, 262144}, {fft::kCopyL9, 22, 1, 262144}};
  for (const Case& c : cases) {
    if (c.copy != en.copy) continue;
    SpecMem spec(en, false, c.order, 8);
    const fft::f64::SpecHeader* h = Header(spec.p);
    const uint8_t* lo = static_cast<const uint8_t*>(spec.p);
    const uint8_t* hi = spec.block.data() + spec.block.size();
    EXPECT_EQ(h->workBytes, c.work) << c.order;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h->bitRevTable), lo + 144);
    const uint8_t* prev = reinterpret_cast<const uint8_t*>(h->radixTwiddles);
    EXPECT_GT(prev, lo + 144);
    for (int d = c.depths - 1; d >= 0; --d) {
      const uint8_t* t = reinterpret_cast<const uint8_t*>(h->columnTwiddles[d]);
      ASSERT_NE(t, nullptr) << d;
      EXPECT_GT(t, prev) << d;
      EXPECT_LT(t, hi) << d;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 64, 0u);
      prev = t;
    }
    for (int d = c.depths; d < 3; ++d) EXPECT_EQ(h->columnTwiddles[d], nullptr) << d;
    EXPECT_EQ(h->blockTwiddles, nullptr);
    if (c.copy == fft::kCopyMX && c.order == 12) {
      const double* k = h->columnRadixTwiddles[0];
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(k), reinterpret_cast<const uint8_t*>(h->radixTwiddles) + 3136);
      const double* t = h->columnTwiddles[0];
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(t), reinterpret_cast<const uint8_t*>(k) + 256);
      for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(t[2 * j], 1.0);
        EXPECT_EQ(t[2 * j + 1], 0.0);
        EXPECT_NEAR(t[8 + 2 * j], std::cos(2 * M_PI * 8 * j / 4096), 1e-16);
        EXPECT_NEAR(t[8 + 2 * j + 1], -std::sin(2 * M_PI * 8 * j / 4096), 1e-16);
      }
    }
  }
  // The blocked road (mx 11, u8 13, the 2048-point rows of mx 20): the leaf table, then N/4 factors w_N^j.
  if (en.copy == fft::kCopyMX || en.copy == fft::kCopyU8) {
    const int order = en.copy == fft::kCopyMX ? 11 : 13;
    SpecMem spec(en, false, order, 8);
    const fft::f64::SpecHeader* h = Header(spec.p);
    EXPECT_EQ(h->workBytes, 0);
    const double* t = h->blockTwiddles;
    ASSERT_NE(t, nullptr);
    const int64_t N = int64_t{1} << order;
    for (int64_t j : {int64_t{0}, int64_t{1}, N / 8, N / 4 - 1}) {
      EXPECT_NEAR(t[2 * j], std::cos(2 * M_PI * j / N), 4e-16) << j;
      EXPECT_NEAR(t[2 * j + 1], -std::sin(2 * M_PI * j / N), 4e-16) << j;
    }
  }
}

}  // namespace
}  // namespace quillon::test
