// FIR filtering of single-precision signals with double-precision taps at every level: byte counts and FFT
// thresholds, placement in a misaligned buffer with nothing written past its size, statuses and their order (a
// refusal leaves the state as it was), release, one-sample filtering (the worked delay-line example, the tap-count
// regimes), block filtering against a long double direct convolution over taps x lengths with random call splits,
// one-sample calls mixed in, in place and out of place; both roads and their block and chunk edges, where a NaN
// input reaches, rounding beyond the float range, and the multi-rate constructors with their filtering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/fir/fir.h"
#include "frame/alloc.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

// Defined ahead of the include below, because a macro set after that header has been read could
// not influence it.
#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using cld = std::complex<long double>;

// One set of entry points under test, held as function pointers so the test bodies can be written
// once and run against any level. The pointer types are taken from the mx namespace, so every
// other level has to declare the same signatures or At() does not compile. At() fills the struct
// by position: a field added or moved here must be added or moved in its macro too, and a swap of
// two release functions, which take the same argument, could go unnoticed by the compiler.
struct Fir64 {
  decltype(&mx::tulsFIRInit64f_32f) init;
  decltype(&mx::tulsFIRInit64fc_32fc) initC;
  decltype(&mx::tulsFIRInitAlloc64f_32f) alloc;
  decltype(&mx::tulsFIRInitAlloc64fc_32fc) allocC;
  decltype(&mx::tulsFIRFree64f_32f) free;
  decltype(&mx::tulsFIRFree64fc_32fc) freeC;
  decltype(&mx::tulsFIR64f_32f) fir;
  decltype(&mx::tulsFIR64f_32f_I) firI;
  decltype(&mx::tulsFIR64fc_32fc) firC;
  decltype(&mx::tulsFIR64fc_32fc_I) firCI;
  decltype(&mx::tulsFIROne64f_32f) one;
  decltype(&mx::tulsFIROne64fc_32fc) oneC;
  // Called with 0 for real and 1 for complex taps, then the tap count. Tests use the result to
  // size caller buffers, and a tap count of 0 gives -1.
  decltype(&mx::ownsFIRStateBytes64) bytes;
  decltype(&mx::tulsFIRMRInit64f_32f) mrInit;
  decltype(&mx::tulsFIRMRInit64fc_32fc) mrInitC;
  decltype(&mx::tulsFIRMRInitAlloc64f_32f) mrAlloc;
  decltype(&mx::tulsFIRMRInitAlloc64fc_32fc) mrAllocC;
  // Its first argument is coded differently from that of bytes: the tests pass 1 for real and 3
  // for complex taps, followed by tap count, up factor, down factor and a final 0.
  decltype(&mx::ownsFIRMRStateBytes) mrBytes;
  // The single-precision-tap pair serves to make a state of a foreign type, which the double-tap
  // functions must refuse with -17.
  decltype(&mx::tulsFIRInitAlloc_32f) alloc32;
  decltype(&mx::tulsFIRFree_32f) free32;
};

// Builds the table for one level. The local macro names every entry once with the namespace as its
// parameter, and the level switch expands it for the namespace that matches; it is undefined again
// right after the function so that it does not leak.
Fir64 At(int level) {
#define QUILLON_FIR64_AT(ns)                                                                                       \
  Fir64{&ns::tulsFIRInit64f_32f,      &ns::tulsFIRInit64fc_32fc,      &ns::tulsFIRInitAlloc64f_32f,               \
        &ns::tulsFIRInitAlloc64fc_32fc, &ns::tulsFIRFree64f_32f,      &ns::tulsFIRFree64fc_32fc,                  \
        &ns::tulsFIR64f_32f,          &ns::tulsFIR64f_32f_I,          &ns::tulsFIR64fc_32fc,                      \
        &ns::tulsFIR64fc_32fc_I,      &ns::tulsFIROne64f_32f,         &ns::tulsFIROne64fc_32fc,                   \
        &ns::ownsFIRStateBytes64,     &ns::tulsFIRMRInit64f_32f,      &ns::tulsFIRMRInit64fc_32fc,                \
        &ns::tulsFIRMRInitAlloc64f_32f, &ns::tulsFIRMRInitAlloc64fc_32fc, &ns::ownsFIRMRStateBytes,              \
        &ns::tulsFIRInitAlloc_32f,    &ns::tulsFIRFree_32f}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_FIR64_AT);
#undef QUILLON_FIR64_AT
}

// Each test gets its level as the gtest parameter, and the function table is selected from it when
// the fixture is constructed. The level also indexes the seven-entry tables of expected byte
// counts, so a new level needs a new column there.
class Fir64Filters : public LevelTest {
 protected:
  Fir64 f = At(GetParam());
  int level = GetParam();
  bool wide = GetParam() >= 5;
};

// Tap and sample types with the operations of each.
template <class Tap>
struct Ops;
// Real taps with float samples. The forwarding functions give both specializations the same names
// and argument order, so the templated tests need no branches for the entry point they call.
template <>
struct Ops<double> {
  using S = float;
  // Tells the shared tests where real and complex rules differ, for example in the stage length,
  // the FFT length threshold and the expected state id.
  static constexpr bool kComplex = false;
  static double RandomTap(std::mt19937& g) { return std::uniform_real_distribution<double>(-1, 1)(g); }
  static float RandomSample(std::mt19937& g) { return std::uniform_real_distribution<float>(-1, 1)(g); }
  // Widening to long double loses nothing from a float or a double, so the reference sums start
  // from exactly the values the filter was given.
  static cld C(double v) { return {v, 0}; }
  static cld C(float v) { return {v, 0}; }
  static StatusCode Init(const Fir64& f, FIRState** s, const double* h, int L, const float* d, uint8_t* b) {
    return f.init(s, h, L, d, b);
  }
  static StatusCode Alloc(const Fir64& f, FIRState** s, const double* h, int L, const float* d) {
    return f.alloc(s, h, L, d);
  }
  static StatusCode Block(const Fir64& f, const float* a, float* b, int n, FIRState* s) { return f.fir(a, b, n, s); }
  static StatusCode InPlace(const Fir64& f, float* a, int n, FIRState* s) { return f.firI(a, n, s); }
  static StatusCode One(const Fir64& f, float a, float* b, FIRState* s) { return f.one(a, b, s); }
  static StatusCode Free(const Fir64& f, FIRState* s) { return f.free(s); }
  static StatusCode MrInit(const Fir64& f, FIRState** s, const double* h, int L, int U, int uP, int D, int dP,
                           const float* d, uint8_t* b) {
    return f.mrInit(s, h, L, U, uP, D, dP, d, b);
  }
  static StatusCode MrAlloc(const Fir64& f, FIRState** s, const double* h, int L, int U, int uP, int D, int dP,
                            const float* d) {
    return f.mrAlloc(s, h, L, U, uP, D, dP, d);
  }
};
// Complex taps with complex float samples, mirroring the real specialization member by member; a
// helper added to one is needed in the other as soon as a template uses it.
template <>
struct Ops<Complex64f> {
  using S = Complex32f;
  static constexpr bool kComplex = true;
  static Complex64f RandomTap(std::mt19937& g) {
    std::uniform_real_distribution<double> d(-1, 1);
    // Braced initialization evaluates left to right, so the real part is drawn before the
    // imaginary part and the sequence is fixed for a given seed. Two draws as function arguments
    // would have no such order.
    return {d(g), d(g)};
  }
  static Complex32f RandomSample(std::mt19937& g) {
    std::uniform_real_distribution<float> d(-1, 1);
    return {d(g), d(g)};
  }
  static cld C(Complex64f v) { return {v.re, v.im}; }
  static cld C(Complex32f v) { return {v.re, v.im}; }
  static StatusCode Init(const Fir64& f, FIRState** s, const Complex64f* h, int L, const Complex32f* d,
                         uint8_t* b) {
    return f.initC(s, h, L, d, b);
  }
  static StatusCode Alloc(const Fir64& f, FIRState** s, const Complex64f* h, int L, const Complex32f* d) {
    return f.allocC(s, h, L, d);
  }
  static StatusCode Block(const Fir64& f, const Complex32f* a, Complex32f* b, int n, FIRState* s) {
    return f.firC(a, b, n, s);
  }
  static StatusCode InPlace(const Fir64& f, Complex32f* a, int n, FIRState* s) { return f.firCI(a, n, s); }
  static StatusCode One(const Fir64& f, Complex32f a, Complex32f* b, FIRState* s) { return f.oneC(a, b, s); }
  static StatusCode Free(const Fir64& f, FIRState* s) { return f.freeC(s); }
  static StatusCode MrInit(const Fir64& f, FIRState** s, const Complex64f* h, int L, int U, int uP, int D, int dP,
                           const Complex32f* d, uint8_t* b) {
    return f.mrInitC(s, h, L, U, uP, D, dP, d, b);
  }
  static StatusCode MrAlloc(const Fir64& f, FIRState** s, const Complex64f* h, int L, int U, int uP, int D, int dP,
                            const Complex32f* d) {
    return f.mrAllocC(s, h, L, U, uP, D, dP, d);
  }
};

// Draws the elements in index order from the caller's generator. With the fixed seeds used by the
// tests, a run repeats the same data, but adding or removing a draw changes everything generated
// after it.
template <class T, class R>
std::vector<T> Random(int n, std::mt19937& g, R r) {
  std::vector<T> v(static_cast<size_t>(n));
  for (T& x : v) x = r(g);
  return v;
}

// y[i] = sum h[k] x[i-k] in long double over the signal preceded by the history (most recent first), and the sum
// of the magnitudes of the products (the scale of the double rounding errors).
template <class Tap>
void Reference(const std::vector<Tap>& h, const std::vector<typename Ops<Tap>::S>& hist,
               const std::vector<typename Ops<Tap>::S>& x, std::vector<cld>* y, std::vector<long double>* bound) {
  // Signed on purpose: i - k below goes negative for samples that precede the signal, which an
  // unsigned size would turn into a huge index.
  const int64_t L = static_cast<int64_t>(h.size());
  y->assign(x.size(), cld{});
  bound->assign(x.size(), 0);
  for (size_t i = 0; i < x.size(); ++i) {
    long double re = 0, im = 0, b = 0;
    for (int64_t k = 0; k < L; ++k) {
      const int64_t at = static_cast<int64_t>(i) - k;
      // Negative positions map onto the history, -1 to hist[0] and -2 to hist[1]. For i = 0 and k
      // = 2 the position is -2 and hist[1] is read. The furthest reach is i = 0, k = L - 1, which
      // reads hist[L - 2], so the last of L history values has no effect on the result.
      const cld v = at >= 0 ? Ops<Tap>::C(x[static_cast<size_t>(at)]) : Ops<Tap>::C(hist[static_cast<size_t>(-at - 1)]);
      const cld t = Ops<Tap>::C(h[static_cast<size_t>(k)]);
      // The product is written out so that its real and imaginary parts can also be added to the
      // bound separately.
      const long double pr = t.real() * v.real() - t.imag() * v.imag(), pi = t.real() * v.imag() + t.imag() * v.real();
      re += pr;
      im += pi;
      // Magnitudes are summed rather than the sum's magnitude taken. When large products cancel,
      // the result is small but its rounding error still follows the size of the products, and a
      // tolerance based on the result alone would be too tight.
      b += std::fabs(pr) + std::fabs(pi);
    }
    (*y)[i] = {re, im};
    (*bound)[i] = b;
  }
}

// Each part is the double sum (within double rounding of the products' scale) rounded once to float.
template <class S>
void ExpectRounded(const std::vector<cld>& want, const std::vector<long double>& bound, const S* got, size_t n,
                   const char* what) {
  for (size_t i = 0; i < n; ++i) {
    // The tap type is derived from the sample type just to reach the matching widening function,
    // so callers pass no tap type.
    const cld g = Ops<std::conditional_t<std::is_same_v<S, float>, double, Complex64f>>::C(got[i]);
    // The added 1 keeps the allowance above zero where all products vanish, as with a zero
    // history, since a transform may leave a tiny residue there.
    const long double slack = 1e-12L * (bound[i] + 1);
    // The relative part covers the rounding to float: 1.2e-7 is slightly above 2^-23, twice the
    // largest relative error of one rounding to nearest in the normal range. The slack covers the
    // double arithmetic before it and dominates when the wanted value is close to zero.
    const long double tr = std::fabs(want[i].real()) * 1.2e-7L + slack, ti = std::fabs(want[i].imag()) * 1.2e-7L + slack;
    // A fatal assertion in a helper leaves the helper alone, so the calling test carries on with
    // its next check after a mismatch here.
    ASSERT_LE(std::fabs(g.real() - want[i].real()), tr) << what << " at " << i;
    ASSERT_LE(std::fabs(g.imag() - want[i].imag()), ti) << what << " at " << i;
  }
}

// For each tap count and length, the same random signal is filtered three ways from the same
// history: in one call, in one call in place, and in random pieces. All three are held to one
// reference, so the way a stream is cut must not show in the output.
template <class Tap>
void FilterTable(const Fir64& f) {
  using O = Ops<Tap>;
  using S = typename O::S;
  std::mt19937 g(17);
  for (int L : {1, 3, 5, 10, 31, 32, 63, 64, 66, 100, 134, 1000}) {
    // Tap count rounded up to a multiple of 4, for example 5 gives 8 and 64 stays 64. The lengths
    // N - 1, N and N + 1 then sit on both sides of the padded tap count.
    const int N = (L + 3) & ~3;
    std::vector<int> lengths = {1, N - 1, N, N + 1, 255, 256, 511, 512, 4097, 10000};
    // The light sweep drops most lengths but keeps both sides of the padded tap count and the
    // lengths 256 and 512 from which complex and real calls can use the FFT.
    if (LightSweep()) lengths = {N, N + 1, 256, 512, 4097};
    for (int n : lengths) {
      if (n < 1) continue;
      const auto h = Random<Tap>(L, g, O::RandomTap);
      const auto hist = Random<S>(L, g, O::RandomSample);
      const auto x = Random<S>(n, g, O::RandomSample);
      std::vector<cld> want;
      std::vector<long double> bound;
      Reference(h, hist, x, &want, &bound);
      FIRState* s = nullptr;
      ASSERT_EQ(O::Alloc(f, &s, h.data(), L, hist.data()), 0);
      std::vector<S> y(x.size());
      ASSERT_EQ(O::Block(f, x.data(), y.data(), n, s), 0);
      ExpectRounded(want, bound, y.data(), y.size(), "one call");
      // A block call must leave the delay position at 0 whatever its length; the later one-sample
      // calls count from there.
      EXPECT_EQ(s->dlyPos, 0);
      ASSERT_EQ(O::Free(f, s), 0);
      // The whole call in place.
      ASSERT_EQ(O::Alloc(f, &s, h.data(), L, hist.data()), 0);
      std::vector<S> z(x);
      ASSERT_EQ(O::InPlace(f, z.data(), n, s), 0);
      ExpectRounded(want, bound, z.data(), z.size(), "in place");
      ASSERT_EQ(O::Free(f, s), 0);
      // Random splits, one-sample calls mixed in, part of the calls in place, an unaligned destination.
      ASSERT_EQ(O::Alloc(f, &s, h.data(), L, hist.data()), 0);
      // The buffer starts as a copy of the input and is overwritten from the front. An in-place
      // piece therefore still finds unfiltered samples from position at onwards, whichever kinds
      // of call came before.
      z = x;
      for (int at = 0; at < n;) {
        // Kind 0 is a one-sample call, 1 a block in place, 2 and 3 a block out of place. Kind 3
        // differs from 2 in its length range alone, which lets it reach the large-block code.
        const int kind = static_cast<int>(g() % 4);
        if (kind == 0) {
          ASSERT_EQ(O::One(f, x[static_cast<size_t>(at)], &z[static_cast<size_t>(at)], s), 0);
          ++at;
          continue;
        }
        // Short pieces have 1 to 2L + 9 samples, for L = 3 up to 15, so they fall below, at and
        // above the tap count. The remaining length caps the piece, which keeps m at least 1; a
        // length of 0 would be refused with -6.
        const unsigned span = kind == 3 ? 5000u : static_cast<unsigned>(2 * L + 9);
        const int m = std::min(n - at, 1 + static_cast<int>(g() % span));
        if (kind == 1) {
          ASSERT_EQ(O::InPlace(f, z.data() + at, m, s), 0);
        } else {
          // One extra sample of room pays for the byte offset applied on the next line.
          std::vector<uint8_t> raw(sizeof(S) * (static_cast<size_t>(m) + 1));
          // Multiplication and remainder run left to right, so the offset is 3 or 6 bytes reduced
          // by the sample size: 3 (at even) or 2 (at odd) for float, 3 or 6 for complex. It is
          // nonzero and below one sample, so the output fits the raw buffer and is off its natural
          // alignment.
          S* out = reinterpret_cast<S*>(raw.data() + 3 * (at % 2 + 1) % static_cast<int>(sizeof(S)));
          ASSERT_EQ(O::Block(f, x.data() + at, out, m, s), 0);
          // Copied as bytes, because reading the samples through the misaligned pointer here would
          // not be valid.
          std::memcpy(z.data() + at, out, sizeof(S) * static_cast<size_t>(m));
        }
        at += m;
      }
      ExpectRounded(want, bound, z.data(), z.size(), "split calls");
      ASSERT_EQ(O::Free(f, s), 0);
    }
  }
}

TEST_P(Fir64Filters, RealFilteringMatchesConvolution) { FilterTable<double>(f); }
TEST_P(Fir64Filters, ComplexFilteringMatchesConvolution) { FilterTable<Complex64f>(f); }

// Checks the size query against fixed numbers, then builds states in a guarded, deliberately
// misaligned buffer and runs them, so that the reported size is tested as a limit on what
// initialization and filtering write.
TEST_P(Fir64Filters, ByteCountsAndFftThresholds) {
  // Worked byte counts per level.
  const int64_t r1[7] = {33120, 33184, 33152, 33152, 33152, 34208, 34208};
  const int64_t r31[7] = {34080, 34592, 34848, 34848, 34848, 36384, 36384};
  const int64_t c1[7] = {65904, 65968, 65968, 65968, 65968, 68080, 68080};
  const int64_t c15[7] = {66800, 67312, 67312, 67312, 67312, 69872, 69872};
  EXPECT_EQ(f.bytes(0, 1), r1[level]);
  EXPECT_EQ(f.bytes(0, 31), r31[level]);
  EXPECT_EQ(f.bytes(1, 1), c1[level]);
  EXPECT_EQ(f.bytes(1, 15), c15[level]);
  EXPECT_EQ(f.bytes(0, 0), -1);
  // The multi-rate size query answers the single-rate state that both factors 1 build for real taps.
  EXPECT_EQ(f.mrBytes(1, 31, 1, 1, 0), r31[level]);
  // Levels 0 and 1 prepare an FFT from 32 real or 16 complex taps, the others from 64 or 32. The
  // cases place a tap count just below and exactly at each threshold, and -1 stands for no FFT.
  const bool low = level <= 1;
  struct Case {
    bool complex;
    int L, fftLen;
  } cases[] = {{false, 31, -1}, {false, 32, low ? 128 : -1}, {false, 63, low ? 128 : -1}, {false, 64, 256},
               {false, 128, 512}, {true, 15, -1}, {true, 16, low ? 64 : -1}, {true, 31, low ? 64 : -1},
               {true, 32, 128}};
  // 128 taps cover the longest case; shorter cases use the front of the same arrays.
  const std::vector<double> h(128, 0.5);
  const std::vector<Complex64f> hc(128, Complex64f{0.5, 0.25});
  for (const Case& c : cases) {
    const int64_t need = f.bytes(c.complex, c.L);
    // The FFT terms count exactly when an FFT is prepared.
    const int64_t noFft = fir::StateBytes64For(c.complex, level, c.L, 0, 0, 0, 0);
    EXPECT_EQ(need > noFft, c.fftLen > 0) << c.L;
    // The 64 spare bytes hold the alignment gap and the shift, and what is left on either side
    // acts as a guard filled with 0xA5.
    std::vector<uint8_t> buf(static_cast<size_t>(need) + 64, 0xA5);
    for (int shift : {1, 13, 31}) {
      std::fill(buf.begin(), buf.end(), uint8_t{0xA5});
      // Moves to the next 64-byte boundary and then off it by 1, 13 or 31 bytes, so the
      // misalignment does not depend on where the vector was allocated.
      uint8_t* base = buf.data() + (64 - reinterpret_cast<uintptr_t>(buf.data()) % 64) % 64 + shift;
      // Gap and shift together can exceed the 64 spare bytes, at most 63 + 31 = 94. Stepping back
      // 32 brings that to 62, which fits, and leaves the address modulo 32 unchanged. The step is
      // taken when the sum is above 64, so base stays inside the buffer.
      if (base + need > buf.data() + buf.size()) base -= 32;
      FIRState* s = nullptr;
      ASSERT_EQ(c.complex ? f.initC(&s, hc.data(), c.L, nullptr, base) : f.init(&s, h.data(), c.L, nullptr, base), 0);
      // The state is placed at the first 32-byte boundary at or after the caller's pointer. The
      // skipped bytes, up to 31, must already be part of the byte count, which is why the guard
      // check starts at base + need.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 32, 0u);
      EXPECT_LT(reinterpret_cast<uint8_t*>(s) - base, 32);
      EXPECT_EQ(s->fftLen, c.fftLen) << c.L << " level " << level;
      EXPECT_EQ(s->id, c.complex ? 0x46493138 : 0x46493137);
      EXPECT_EQ(s->owned, 0);
      EXPECT_EQ(s->dlyPos, 0);
      EXPECT_EQ(s->tapsLanes == nullptr, level == 0);
      // The padded tap count, plus one for real taps: 31 real taps give 33, 15 complex taps give
      // 16. The edge tests below compute their head length by the same rule.
      EXPECT_EQ(s->stageLen, ((c.L + 3) & ~3) + (c.complex ? 0 : 1));
      // Every road at its largest chunk, then nothing written past the byte count.
      std::vector<float> x(2 * 9000, 1.0f), y(x.size());
      if (c.complex) {
        auto* xc = reinterpret_cast<Complex32f*>(x.data());
        ASSERT_EQ(f.firC(xc, reinterpret_cast<Complex32f*>(y.data()), 9000, s), 0);
        ASSERT_EQ(f.firCI(xc, 9000, s), 0);
        // 255 complex samples, like 511 real ones below, are one short of the length at which the
        // FFT is used, so the in-place direct code runs even for a state that has a transform.
        ASSERT_EQ(f.firCI(xc, 255, s), 0);
        Complex32f o;
        ASSERT_EQ(f.oneC({1, 1}, &o, s), 0);
      } else {
        ASSERT_EQ(f.fir(x.data(), y.data(), 18000, s), 0);
        ASSERT_EQ(f.firI(x.data(), 18000, s), 0);
        ASSERT_EQ(f.firI(x.data(), 511, s), 0);
        float o;
        ASSERT_EQ(f.one(1, &o, s), 0);
      }
      // Both guards are checked after all the calls, so a write outside the state from
      // initialization or from any of the filters is caught.
      for (const uint8_t* q = base + need; q < buf.data() + buf.size(); ++q) ASSERT_EQ(*q, 0xA5) << c.L;
      for (const uint8_t* q = buf.data(); q < base; ++q) ASSERT_EQ(*q, 0xA5) << c.L;
    }
    // Allocated states: the same layout; Free releases them.
    FIRState* s = nullptr;
    ASSERT_EQ(c.complex ? f.allocC(&s, hc.data(), c.L, nullptr) : f.alloc(&s, h.data(), c.L, nullptr), 0);
    EXPECT_EQ(s->owned, 1);
    EXPECT_EQ(s->fftLen, c.fftLen);
    ASSERT_EQ(c.complex ? f.freeC(s) : f.free(s), 0);
  }
}

// Several calls break more than one rule at once; the status returned then shows which check comes
// first. Nulls (-8) win over tap count (-26) in the constructors, and over length (-6) and state
// type (-17) in the filters.
TEST_P(Fir64Filters, StatusesInOrderAndRefusalsChangeNothing) {
  const double h[3] = {1, 2, 3};
  const Complex64f hc[3] = {{1, 0}, {2, 0}, {3, 0}};
  // Sized for three complex taps, the larger of the two state types, and used again for a real
  // state at the end of the test.
  std::vector<uint8_t> buf(static_cast<size_t>(f.bytes(1, 3)));
  FIRState* s = nullptr;
  // The tap count is invalid as well, so -8 shows that the null is found first.
  EXPECT_EQ(f.init(nullptr, h, 0, nullptr, buf.data()), -8);
  EXPECT_EQ(f.init(&s, nullptr, 3, nullptr, buf.data()), -8);
  EXPECT_EQ(f.init(&s, h, 0, nullptr, nullptr), -8);
  EXPECT_EQ(f.init(&s, h, 0, nullptr, buf.data()), -26);
  EXPECT_EQ(f.initC(&s, hc, -1, nullptr, buf.data()), -26);
  EXPECT_EQ(f.initC(&s, nullptr, -1, nullptr, buf.data()), -8);
  EXPECT_EQ(f.alloc(&s, nullptr, 0, nullptr), -8);
  EXPECT_EQ(f.alloc(&s, h, 0, nullptr), -26);
  EXPECT_EQ(f.allocC(nullptr, hc, 3, nullptr), -8);
  EXPECT_EQ(f.allocC(&s, hc, 0, nullptr), -26);
  // None of the refusals above may have stored anything through the pointer.
  EXPECT_EQ(s, nullptr);
  // A byte count beyond 2^31 - 1, or no memory: -9, *ppState keeps its value.
  FIRState* keep = reinterpret_cast<FIRState*>(&buf[0]);
  // A single copy of 2^27 double taps is already 2^30 bytes, and the state needs more than the
  // taps. The array behind h has three elements, so the refusal has to come from the size alone,
  // before any tap is read. The complex call reaches the same size with half the taps.
  EXPECT_EQ(f.alloc(&keep, h, 1 << 27, nullptr), -9);
  EXPECT_EQ(f.allocC(&keep, hc, 1 << 26, nullptr), -9);
  // Makes the next allocation fail; -1 turns this off again and must follow before the successful
  // allocations below.
  frame::ownSetMallocFailAfter(0);
  EXPECT_EQ(f.alloc(&keep, h, 3, nullptr), -9);
  EXPECT_EQ(f.allocC(&keep, hc, 3, nullptr), -9);
  frame::ownSetMallocFailAfter(-1);
  EXPECT_EQ(keep, reinterpret_cast<FIRState*>(&buf[0]));
  EXPECT_EQ(f.free(nullptr), -8);
  EXPECT_EQ(f.freeC(nullptr), -8);

  FIRState *r = nullptr, *c = nullptr, *r32 = nullptr;
  ASSERT_EQ(f.alloc(&r, h, 3, nullptr), 0);
  ASSERT_EQ(f.allocC(&c, hc, 3, nullptr), 0);
  const float h32[3] = {1, 2, 3};
  ASSERT_EQ(f.alloc32(&r32, h32, 3, nullptr), 0);
  float x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8] = {};
  Complex32f xc[4] = {}, yc[4] = {};
  // The history and position that a refused call would have changed.
  const double* dly = static_cast<const double*>(r->dlyLine);
  ASSERT_EQ(f.fir(x, y, 8, r), 0);
  // The one-sample call moves the position off 0, so a refused call that reset it would be
  // noticed.
  ASSERT_EQ(f.one(5, y, r), 0);
  // A copy of six doubles, twice the tap count, taken after the accepted calls and compared with
  // the live delay line once all refusals have run.
  const std::vector<double> before(dly, dly + 2 * 3);
  const int32_t pos = r->dlyPos;
  struct Call {
    StatusCode got, want;
  } calls[] = {
      {f.fir(nullptr, y, 4, r), -8},        {f.fir(x, nullptr, 4, r), -8},  {f.fir(x, y, 4, nullptr), -8},
      {f.fir(nullptr, y, 0, r), -8},        {f.fir(x, y, 0, r), -6},        {f.fir(x, y, -3, r), -6},
      {f.firI(nullptr, 0, r), -8},          {f.firI(x, 0, r), -6},          {f.firI(x, 0, nullptr), -8},
      {f.fir(x, y, 4, c), -17},             {f.firI(x, 4, c), -17},         {f.fir(x, y, 4, r32), -17},
      {f.firC(xc, yc, 4, r), -17},          {f.firCI(xc, 4, r), -17},       {f.firC(xc, yc, 0, r), -6},
      {f.firC(xc, nullptr, 1, c), -8},      {f.one(1, nullptr, r), -8},     {f.one(1, y, nullptr), -8},
      {f.one(1, y, c), -17},                {f.one(1, y, r32), -17},        {f.oneC({1, 1}, yc, r), -17},
      {f.oneC({1, 1}, nullptr, c), -8},     {f.free(c), -17},               {f.freeC(r), -17},
      {f.free(r32), -17},
  };
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) EXPECT_EQ(calls[i].got, calls[i].want) << i;
  // The last samples before the one-sample call were 8 and 7, so the value is 5 + 16 + 21 = 42.
  EXPECT_EQ(y[0], 1 * 5 + 2 * 8 + 3 * 7.0f);  // as the accepted call above left it
  EXPECT_EQ(yc[0].re, 0.0f);
  EXPECT_TRUE(before == std::vector<double>(dly, dly + before.size()));
  EXPECT_EQ(r->dlyPos, pos);
  EXPECT_EQ(f.free(r), 0);
  EXPECT_EQ(f.freeC(c), 0);
  EXPECT_EQ(f.free32(r32), 0);
  // Free of a caller-memory state releases nothing and leaves it usable; the word stays.
  ASSERT_EQ(f.init(&s, h, 3, nullptr, buf.data()), 0);
  // The state lives in caller memory, so after this call it still has to filter correctly, which
  // the next calls check.
  EXPECT_EQ(f.free(s), 0);
  EXPECT_EQ(s->id, fir::kFI17);
  EXPECT_EQ(f.fir(x, y, 8, s), 0);
  EXPECT_EQ(y[2], 1 * 3 + 2 * 2 + 3 * 1.0f);
}

// Uses small integers so that every expected output is exact in float and can be compared with
// EXPECT_EQ. The arithmetic is spelled out in sample order, newest first.
TEST_P(Fir64Filters, OneSampleWithAGivenDelayLine) {
  // Taps (h0, h1, h2) = (2, 3, 5) over the delay line (1, 2, 3): the worked example, real and complex.
  const double h[3] = {2, 3, 5};
  const float dly[3] = {1, 2, 3};
  std::vector<uint8_t> buf(static_cast<size_t>(f.bytes(1, 3)));
  FIRState* s = nullptr;
  ASSERT_EQ(f.init(&s, h, 3, dly, buf.data()), 0);
  const double* d = static_cast<const double*>(s->dlyLine);
  // The caller passes the history newest first and the state stores it oldest first, so dly[0] = 1
  // ends up in d[2]. The value 3 is stored but does not enter the first output, which needs just
  // two past samples.
  EXPECT_EQ(d[0], 3.0);
  EXPECT_EQ(d[1], 2.0);
  EXPECT_EQ(d[2], 1.0);
  float y = 0;
  ASSERT_EQ(f.one(7, &y, s), 0);
  // 14 + 3 + 10 = 27: the new sample meets h0 and the two newest history values meet h1 and h2.
  EXPECT_EQ(y, 2 * 7 + 3 * 1 + 5 * 2.0f);
  EXPECT_EQ(s->dlyPos, 1);
  ASSERT_EQ(f.one(11, &y, s), 0);
  EXPECT_EQ(y, 2 * 11 + 3 * 7 + 5 * 1.0f);
  EXPECT_EQ(s->dlyPos, 2);
  ASSERT_EQ(f.one(13, &y, s), 0);
  EXPECT_EQ(y, 2 * 13 + 3 * 11 + 5 * 7.0f);
  // After three calls with three taps the position has gone 1, 2 and back to 0.
  EXPECT_EQ(s->dlyPos, 0);
  // A block call continues the stream from there and leaves the position 0.
  const float x[2] = {17, 19};
  float out[2];
  // Leaves the position at 1, so the block call that follows has to start from a delay line that
  // is not at its beginning. The past samples are then 1, 13 and 11.
  ASSERT_EQ(f.one(1, &y, s), 0);
  ASSERT_EQ(f.fir(x, out, 2, s), 0);
  // 34 + 3 + 65 = 102, which is right only if both one-sample inputs 1 and 13 were picked up in
  // that order.
  EXPECT_EQ(out[0], 2 * 17 + 3 * 1 + 5 * 13.0f);
  EXPECT_EQ(out[1], 2 * 19 + 3 * 17 + 5 * 1.0f);
  EXPECT_EQ(s->dlyPos, 0);

  const Complex64f hc[2] = {{1, 2}, {3, -1}};
  const Complex32f dc[2] = {{1.5f, 0}, {2.5f, 1}};
  // Builds a complex state over the real one in the same buffer. Nothing needs to be released
  // first, and the real state must not be used afterwards.
  ASSERT_EQ(f.initC(&s, hc, 2, dc, buf.data()), 0);
  const Complex64f* w = static_cast<const Complex64f*>(s->dlyLine);
  EXPECT_EQ(w[0].re, 2.5);
  EXPECT_EQ(w[0].im, 1.0);
  EXPECT_EQ(w[1].re, 1.5);
  Complex32f yc;
  ASSERT_EQ(f.oneC({1, 1}, &yc, s), 0);
  // (1 + 2i)(1 + i) + (3 - i)(1.5) = (-1 + 3i) + (4.5 - 1.5i)
  EXPECT_EQ(yc.re, 3.5f);
  EXPECT_EQ(yc.im, 1.5f);
}

// Impulses through one-sample calls give the taps back, rounded once, at the regime edges of each level.
TEST_P(Fir64Filters, OneSampleRegimesGiveTheDirectSum) {
  std::mt19937 g(5);
  for (int L : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40, 41, 47, 48, 49, 100}) {
    const auto h = Random<double>(L, g, Ops<double>::RandomTap);
    const auto hc = Random<Complex64f>(L, g, Ops<Complex64f>::RandomTap);
    // Longer than two rounds of the delay line, for 3 taps 11 samples, so the position wraps at
    // least twice and outputs after a wrap are checked as well.
    const int n = 2 * L + 5;
    const auto x = Random<float>(n, g, Ops<double>::RandomSample);
    const auto xc = Random<Complex32f>(n, g, Ops<Complex64f>::RandomSample);
    // Spells out for the reference what a null delay line means to the constructor: all past
    // samples are zero.
    const std::vector<float> z(static_cast<size_t>(L), 0.0f);
    const std::vector<Complex32f> zc(static_cast<size_t>(L));
    std::vector<cld> want, wantC;
    std::vector<long double> bound, boundC;
    Reference(h, z, x, &want, &bound);
    Reference(hc, zc, xc, &wantC, &boundC);
    FIRState *s = nullptr, *c = nullptr;
    ASSERT_EQ(f.alloc(&s, h.data(), L, nullptr), 0);
    ASSERT_EQ(f.allocC(&c, hc.data(), L, nullptr), 0);
    std::vector<float> y(static_cast<size_t>(n));
    std::vector<Complex32f> yc(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(f.one(x[static_cast<size_t>(i)], &y[static_cast<size_t>(i)], s), 0);
      ASSERT_EQ(f.oneC(xc[static_cast<size_t>(i)], &yc[static_cast<size_t>(i)], c), 0);
    }
    ExpectRounded(want, bound, y.data(), y.size(), "real one-sample");
    ExpectRounded(wantC, boundC, yc.data(), yc.size(), "complex one-sample");
    ASSERT_EQ(f.free(s), 0);
    ASSERT_EQ(f.freeC(c), 0);
  }
}

// Block and chunk edges of both roads: headLen +- 1, one and two direct blocks, one and two in-place chunks, the
// FFT thresholds, M and M + 1 samples through one FFT block; each equals the same samples split in two calls.
template <class Tap>
void Edges(const Fir64& f, int level) {
  using O = Ops<Tap>;
  using S = typename O::S;
  // Levels 5 and 6 use larger blocks. The sizes below double from direct block to in-place chunk
  // to FFT chunk, 2112, 4224 and 8448 there against 2048, 4096 and 8192 at the other levels, and
  // have to follow the filter if its block sizes change.
  const bool wide = level >= 5;
  std::mt19937 g(3);
  const int block = wide ? 2112 : 2048, chunk = wide ? 4224 : 4096, fftChunk = wide ? 8448 : 8192;
  const int fftFrom = O::kComplex ? 256 : 512;
  // The last tap count is one above the FFT threshold of the higher levels, so at least one state
  // has a transform at each level.
  for (int L : {1, 7, 8, O::kComplex ? 33 : 65}) {
    // Same value as the state's stageLen: 7 real taps give 8 + 1 = 9, 33 complex taps give 36.
    const int head = ((L + 3) & ~3) + (O::kComplex ? 0 : 1);
    const auto h = Random<Tap>(L, g, O::RandomTap);
    FIRState* probe = nullptr;
    ASSERT_EQ(O::Alloc(f, &probe, h.data(), L, nullptr), 0);
    // A transform of F points yields M outputs free of wrap-around, since the first L - 1 depend
    // on the previous input: 64 taps and 256 points give 193. Without an FFT, F is -1 and M has no
    // meaning, so it is used just under the F > 0 test.
    const int F = probe->fftLen, M = F - L + 1;
    ASSERT_EQ(O::Free(f, probe), 0);
    std::vector<int> counts = {head - 1, head, head + 1, block, block + 1, chunk, chunk + 1, fftFrom - 1, fftFrom};
    // 3M + 1 samples fill three transform blocks and leave a single sample over.
    if (F > 0) counts.insert(counts.end(), {M, M + 1, fftChunk, fftChunk + 1, 3 * M + 1});
    for (int n : counts) {
      if (n < 1) continue;
      const auto hist = Random<S>(L, g, O::RandomSample);
      const auto x = Random<S>(n, g, O::RandomSample);
      std::vector<cld> want;
      std::vector<long double> bound;
      Reference(h, hist, x, &want, &bound);
      // Split 0 means one undivided call, which is why the first call is conditional: a zero
      // length would be refused. The smallest n is 3, so the second call has samples left in every
      // case.
      for (int split : {0, 1, n / 2}) {
        FIRState* s = nullptr;
        ASSERT_EQ(O::Alloc(f, &s, h.data(), L, hist.data()), 0);
        std::vector<S> y(x.size()), z(x);
        if (split > 0) {
          ASSERT_EQ(O::Block(f, x.data(), y.data(), split, s), 0);
        }
        ASSERT_EQ(O::Block(f, x.data() + split, y.data() + split, n - split, s), 0);
        ExpectRounded(want, bound, y.data(), y.size(), "out of place");
        ASSERT_EQ(O::Free(f, s), 0);
        ASSERT_EQ(O::Alloc(f, &s, h.data(), L, hist.data()), 0);
        if (split > 0) {
          ASSERT_EQ(O::InPlace(f, z.data(), split, s), 0);
        }
        ASSERT_EQ(O::InPlace(f, z.data() + split, n - split, s), 0);
        // Compared with the same reference as the out-of-place run, so both forms must agree with
        // the definition and not just with each other.
        ExpectRounded(want, bound, z.data(), z.size(), "in place");
        ASSERT_EQ(O::Free(f, s), 0);
      }
    }
  }
}

TEST_P(Fir64Filters, RealBlockAndChunkEdges) { Edges<double>(f, level); }
TEST_P(Fir64Filters, ComplexBlockAndChunkEdges) { Edges<Complex64f>(f, level); }

// The one-tap filter is exact (a product of a float and a double rounded once), on both roads.
TEST_P(Fir64Filters, OneTapIsOneRoundedProduct) {
  // One third has no exact binary form, so the products need rounding and a wrong rounding path
  // can show.
  const double h = 1.0 / 3.0;
  std::vector<float> x(700);
  // Runs from -100 to about 158.6 in steps of 0.37, so both signs occur.
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i) * 0.37f - 100.0f;
  FIRState* s = nullptr;
  ASSERT_EQ(f.alloc(&s, &h, 1, nullptr), 0);
  std::vector<float> y(x.size());
  ASSERT_EQ(f.fir(x.data(), y.data(), 700, s), 0);
  // The expected value takes the same steps, a product in double and then one conversion to float,
  // and therefore exact equality is required instead of a tolerance.
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], static_cast<float>(h * x[i])) << i;
  ASSERT_EQ(f.free(s), 0);
}

// Beyond the float range, real results clamp to +-FLT_MAX (as Convert_64f32f), complex ones become infinities.
TEST_P(Fir64Filters, RoundingBeyondTheFloatRange) {
  const double h[2] = {1e30, 1e30};
  // One product is 1e40, far above the float maximum of about 3.4e38 but harmless in double. With
  // two equal taps the sums are 1e40, 0, -2e40, 0 at the first four positions, and so positions 0
  // and 2 are the ones checked.
  const float x[4] = {1e10f, -1e10f, -1e10f, 1e10f};
  for (int L : {2, 64}) {
    // Zero taps after the first two leave the expected sums unchanged, while the length of 64
    // gives the state a transform.
    std::vector<double> taps(static_cast<size_t>(L), 0.0);
    taps[0] = h[0];
    taps[1] = h[1];
    FIRState* s = nullptr;
    ASSERT_EQ(f.alloc(&s, taps.data(), L, nullptr), 0);
    std::vector<float> xs(600);
    for (size_t i = 0; i < xs.size(); ++i) xs[i] = x[i % 4];
    std::vector<float> y(xs.size());
    ASSERT_EQ(f.fir(xs.data(), y.data(), static_cast<int>(xs.size()), s), 0);  // the FFT road at L = 64
    EXPECT_EQ(y[0], FLT_MAX);
    EXPECT_EQ(y[2], -FLT_MAX);
    float o;
    // The last block sample was also 1e10, since 599 % 4 is 3, so the exact sum is 2e40 and
    // positive.
    ASSERT_EQ(f.one(1e10f, &o, s), 0);
    EXPECT_EQ(o, std::numeric_limits<float>::infinity());  // one-sample results are rounded, not clamped
    ASSERT_EQ(f.free(s), 0);
    std::vector<Complex64f> tc(static_cast<size_t>(L), Complex64f{0, 0});
    tc[0] = {1e30, 0};
    FIRState* c = nullptr;
    ASSERT_EQ(f.allocC(&c, tc.data(), L, nullptr), 0);
    // 300 samples exceed the complex FFT length of 256, so with 64 taps this goes through the
    // transform. Every sample is the same, and the single nonzero tap gives 1e40 and -1e40 in the
    // two parts.
    std::vector<Complex32f> xc(300, Complex32f{1e10f, -1e10f}), yc(300);
    ASSERT_EQ(f.firC(xc.data(), yc.data(), 300, c), 0);
    EXPECT_TRUE(std::isinf(yc[5].re) && yc[5].re > 0);
    EXPECT_TRUE(std::isinf(yc[5].im) && yc[5].im < 0);
    ASSERT_EQ(f.freeC(c), 0);
  }
}

// On the direct road a NaN reaches exactly the L outputs whose window holds it; through the FFT it spreads over its
// transform block. The rounding of m7 to y8 (their Convert_64f32f) turns a NaN into +FLT_MAX.
TEST_P(Fir64Filters, WhereANanReaches) {
  // At levels 1 to 4 a NaN cannot be seen as a NaN in block output, so the test looks for the
  // value it becomes.
  const bool toMax = level >= 1 && level <= 4;
  auto reached = [&](float v) { return toMax ? v == FLT_MAX : std::isnan(v); };
  for (int L : {5, 64}) {
    // Ones filtered with these taps give at most 64 * 0.25 = 16, so an output equal to FLT_MAX can
    // come from the NaN alone.
    std::vector<double> h(static_cast<size_t>(L), 0.25);
    FIRState* s = nullptr;
    ASSERT_EQ(f.alloc(&s, h.data(), L, nullptr), 0);
    const int n = L == 5 ? 100 : 600, at = 40;
    std::vector<float> x(static_cast<size_t>(n), 1.0f), y(x.size());
    x[at] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(f.fir(x.data(), y.data(), n, s), 0);
    // Both conditions are needed: a prepared transform is not used for calls shorter than 512 real
    // samples.
    const bool spread = s->fftLen > 0 && n >= 512;
    int nans = 0;
    for (int i = 0; i < n; ++i) {
      const bool inWindow = i >= at && i < at + L;
      if (inWindow) {
        EXPECT_TRUE(reached(y[static_cast<size_t>(i)])) << i;
      } else if (!spread) {
        // Not checked when the FFT is used, because outputs outside the window are then affected
        // too; the count after the loop covers that case.
        EXPECT_FALSE(reached(y[static_cast<size_t>(i)])) << i;
      }
      nans += reached(y[static_cast<size_t>(i)]) ? 1 : 0;
    }
    if (spread) {
      // With 64 taps and 256 points this is 193. The NaN at 40 lies in the first block, and the
      // second starts its input at 193 - 63 = 130, so it stays unaffected.
      EXPECT_EQ(nans, s->fftLen - L + 1);  // the whole first block of M outputs
    }
    ASSERT_EQ(f.free(s), 0);
  }
}

// ---- Multi-rate ----------------------------------------------------------------------------------------------

// y[m] = sum over i of h[mD + dP - (iU + uP)] x[i], the history (most recent first) standing for x[-1], x[-2], ...
template <class Tap>
std::vector<cld> MrReference(const std::vector<Tap>& h, int U, int uP, int D, int dP,
                             const std::vector<typename Ops<Tap>::S>& hist, const std::vector<typename Ops<Tap>::S>& x,
                             int outs, std::vector<long double>* bound) {
  const int64_t L = static_cast<int64_t>(h.size());
  std::vector<cld> y(static_cast<size_t>(outs));
  bound->assign(y.size(), 0);
  for (int64_t m = 0; m < outs; ++m) {
    cld s{};
    long double b = 0;
    for (int64_t i = -static_cast<int64_t>(hist.size()); i < static_cast<int64_t>(x.size()); ++i) {
      // Worked for L = 12, U = 2, uP = 1, dP = 3 and m = 0: k = 3 - (2i + 1), so i = 1 meets h[0],
      // i = 0 meets h[2] and i = -1 meets h[4]. i = 2 gives a negative k, a sample too new for
      // this output, and i = -5 gives 12, past the last tap.
      const int64_t k = m * D + dP - (i * U + uP);
      if (k < 0 || k >= L) continue;
      const cld v = i >= 0 ? Ops<Tap>::C(x[static_cast<size_t>(i)]) : Ops<Tap>::C(hist[static_cast<size_t>(-i - 1)]);
      const cld p = Ops<Tap>::C(h[static_cast<size_t>(k)]) * v;
      s += p;
      b += std::abs(p);
    }
    y[static_cast<size_t>(m)] = s;
    (*bound)[static_cast<size_t>(m)] = b;
  }
  return y;
}

// Checks real and complex multi-rate states against the definition, in caller memory and
// allocated, in one call and in several. The count passed to the filters here is a number of
// iterations, each reading D samples and writing U.
template <class Tap>
void MrFiltering(const Fir64& f) {
  using O = Ops<Tap>;
  using S = typename O::S;
  std::mt19937 g(23);
  struct Case {
    int L, U, uP, D, dP;
  } cases[] = {{12, 2, 1, 10, 3}, {16, 1, 0, 2, 1}, {7, 1, 0, 2, 0}, {6, 1, 0, 2, 1}, {9, 2, 0, 7, 6},
               {33, 3, 2, 2, 1},  {40, 4, 3, 1, 0}, {3, 5, 4, 1, 0}, {5, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    // History length per phase, the tap count divided by U and rounded up: 33 taps with U = 3 need
    // 11 samples, 3 taps with U = 5 need 1.
    const int P = (c.L + c.U - 1) / c.U;
    const auto h = Random<Tap>(c.L, g, O::RandomTap);
    const auto hist = Random<S>(P, g, O::RandomSample);
    const int iters = 11;
    const auto x = Random<S>(iters * c.D, g, O::RandomSample);
    // Each call restarts the polyphase cycle: calls of 1, 3 and 7 iterations equal one call of 11.
    std::vector<long double> bound;
    const auto want = MrReference(h, c.U, c.uP, c.D, c.dP, hist, x, iters * c.U, &bound);
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
      FIRState* s = nullptr;
      const int64_t need = f.mrBytes(O::kComplex ? 3 : 1, c.L, c.U, c.D, 0);
      // The state is built 4 bytes into the buffer, so 28 guard bytes remain after the reported
      // size.
      std::vector<uint8_t> buf(static_cast<size_t>(need) + 32, 0x5A);
      ASSERT_EQ(O::MrInit(f, &s, h.data(), c.L, c.U, c.uP, c.D, c.dP, hist.data(), buf.data() + 4), 0);
      // Real taps with both factors 1 produce an ordinary single-rate state; the last case
      // exercises this, and complex taps keep their multi-rate id.
      const bool single = !O::kComplex && c.U == 1 && c.D == 1;
      EXPECT_EQ(s->id, single ? fir::kFI17 : O::kComplex ? fir::kFI20 : fir::kFI19);
      std::vector<S> y(static_cast<size_t>(iters * std::max(c.U, c.D)));
      int in = 0, out = 0;
      for (int k : {1, 3, 7}) {
        if (inPlace) {
          // In place, the buffer has to hold whichever is larger, input or output. With U = 3, D =
          // 2 and 7 iterations, 14 samples go in and 21 come out.
          std::vector<S> io(static_cast<size_t>(k * std::max(c.U, c.D)));
          std::copy(x.begin() + in, x.begin() + in + k * c.D, io.begin());
          ASSERT_EQ(O::InPlace(f, io.data(), k, s), 0);
          std::copy(io.begin(), io.begin() + k * c.U, y.begin() + out);
        } else {
          ASSERT_EQ(O::Block(f, x.data() + in, y.data() + out, k, s), 0);
        }
        in += k * c.D;
        // Input and output advance at different rates: for D = 10 and U = 2 the three calls start
        // at inputs 0, 10, 40 and outputs 0, 2, 8.
        out += k * c.U;
      }
      ExpectRounded(want, bound, y.data(), static_cast<size_t>(iters * c.U), "multi-rate");
      for (size_t q = static_cast<size_t>(need) + 4; q < buf.size(); ++q) ASSERT_EQ(buf[q], 0x5A);
      ASSERT_EQ(O::Free(f, s), 0);
    }
    FIRState* a = nullptr;
    ASSERT_EQ(O::MrAlloc(f, &a, h.data(), c.L, c.U, c.uP, c.D, c.dP, hist.data()), 0);
    EXPECT_EQ(a->owned, 1);
    std::vector<S> y(static_cast<size_t>(iters * c.U));
    ASSERT_EQ(O::Block(f, x.data(), y.data(), iters, a), 0);
    ExpectRounded(want, bound, y.data(), y.size(), "multi-rate allocated");
    ASSERT_EQ(O::Free(f, a), 0);
  }
}

TEST_P(Fir64Filters, RealMultiRateMatchesDefinition) { MrFiltering<double>(f); }
TEST_P(Fir64Filters, ComplexMultiRateMatchesDefinition) { MrFiltering<Complex64f>(f); }

// The table shows the order of the checks: null pointers (-8), tap count (-26), factors (-29),
// phases (-28). A call with U = 0 and both phases out of range gives -29, and a phase equal to its
// factor is already too large, so phases run from 0 to the factor minus 1.
TEST_P(Fir64Filters, MultiRateConstructorChecksInOrder) {
  const double h[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Complex64f hc[9] = {};
  std::vector<uint8_t> buf(1 << 16);
  FIRState* s = nullptr;
  struct Call {
    StatusCode got, want;
  } calls[] = {
      {f.mrInit(nullptr, h, 0, 0, 0, 0, 0, nullptr, buf.data()), -8},
      {f.mrInit(&s, nullptr, 0, 0, 0, 0, 0, nullptr, buf.data()), -8},
      {f.mrInit(&s, h, 0, 0, 0, 0, 0, nullptr, nullptr), -8},
      {f.mrInit(&s, h, 0, 0, 0, 0, 0, nullptr, buf.data()), -26},
      {f.mrInit(&s, h, 9, 0, 5, 2, 7, nullptr, buf.data()), -29},
      {f.mrInit(&s, h, 9, 2, 0, 0, 0, nullptr, buf.data()), -29},
      {f.mrInit(&s, h, 9, 2, 2, 2, 0, nullptr, buf.data()), -28},
      {f.mrInit(&s, h, 9, 2, 0, 2, -1, nullptr, buf.data()), -28},
      {f.mrAlloc(&s, nullptr, 9, 2, 0, 2, 0, nullptr), -8},
      {f.mrAlloc(&s, h, -1, 2, 0, 2, 0, nullptr), -26},
      {f.mrAlloc(&s, h, 9, 2, 0, -2, 0, nullptr), -29},
      {f.mrAlloc(&s, h, 9, 2, 0, 2, 2, nullptr), -28},
      {f.mrInitC(&s, hc, 9, 2, 0, 2, 0, nullptr, nullptr), -8},
      {f.mrInitC(&s, hc, 0, 2, 0, 2, 0, nullptr, buf.data()), -26},
      {f.mrInitC(&s, hc, 9, 1, 0, 0, 0, nullptr, buf.data()), -29},
      {f.mrInitC(&s, hc, 9, 1, 1, 1, 0, nullptr, buf.data()), -28},
      {f.mrAllocC(nullptr, hc, 9, 1, 0, 1, 0, nullptr), -8},
      {f.mrAllocC(&s, hc, 9, 1, 0, 3, 3, nullptr), -28},
  };
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) EXPECT_EQ(calls[i].got, calls[i].want) << i;
  // No refused call in the table may have stored a state.
  EXPECT_EQ(s, nullptr);
  // The kind is chosen in double: 9 taps, U = 2, D = 7 give kind 3 (7 * 9 = 9 * 7 exactly).
  ASSERT_EQ(f.mrInit(&s, h, 9, 2, 0, 7, 0, nullptr, buf.data()), 0);
  EXPECT_EQ(s->kind, 3);
  // Both factors 1: real taps build a single-rate FI17 state that Free64f releases; complex taps stay multi-rate.
  ASSERT_EQ(f.mrAlloc(&s, h, 9, 1, 0, 1, 0, nullptr), 0);
  EXPECT_EQ(s->id, fir::kFI17);
  EXPECT_EQ(s->owned, 1);
  EXPECT_EQ(f.free(s), 0);
  ASSERT_EQ(f.mrAllocC(&s, hc, 9, 1, 0, 1, 0, nullptr), 0);
  EXPECT_EQ(s->id, fir::kFI20);
  float o;
  Complex32f oc;
  EXPECT_EQ(f.oneC({1, 1}, &oc, s), -17);
  // The input is uninitialized and also the output; this works because the state type is refused
  // before any sample is read.
  EXPECT_EQ(f.fir(&o, &o, 1, s), -17);
  // The wrong release function must leave the state intact, since the matching one releases it on
  // the next line.
  EXPECT_EQ(f.free(s), -17);
  EXPECT_EQ(f.freeC(s), 0);
  // A state beyond 2^31 - 1 bytes: -9 and null, nothing written into the buffer.
  std::fill(buf.begin(), buf.end(), uint8_t{0x33});
  // A non-null starting value makes the store of null visible. This differs from the single-rate
  // allocation above, which leaves the caller's pointer as it was on -9.
  FIRState* keep = reinterpret_cast<FIRState*>(buf.data());
  EXPECT_EQ(f.mrInit(&keep, h, 1, 65536, 0, 8192, 0, nullptr, buf.data()), -9);
  EXPECT_EQ(keep, nullptr);
  for (uint8_t b : buf) ASSERT_EQ(b, 0x33);
  keep = reinterpret_cast<FIRState*>(buf.data());
  // 8191 is the highest phase allowed for D = 8192, so the phase check passes and the size is what
  // gets refused.
  EXPECT_EQ(f.mrAllocC(&keep, hc, 1, 65536, 0, 8192, 8191, nullptr), -9);
  EXPECT_EQ(keep, nullptr);
  // In place with U > D copies the input first; without memory: -9 and the buffer unchanged.
  ASSERT_EQ(f.mrAlloc(&s, h, 9, 3, 0, 2, 0, nullptr), 0);
  std::vector<float> io(30, 1.5f);
  frame::ownSetMallocFailAfter(0);
  EXPECT_EQ(f.firI(io.data(), 10, s), -9);
  frame::ownSetMallocFailAfter(-1);
  for (float v : io) ASSERT_EQ(v, 1.5f);
  // The same call succeeds once memory is available, so the failed attempt has left the state
  // usable.
  EXPECT_EQ(f.firI(io.data(), 10, s), 0);
  // A kind outside 1..3: -17 before anything is allocated or written.
  s->kind = 4;
  EXPECT_EQ(f.fir(io.data(), io.data() + 20, 1, s), -17);
  EXPECT_EQ(f.firI(io.data(), 1, s), -17);
  s->kind = 3;
  EXPECT_EQ(f.free(s), 0);
}

// Instantiates the parameterized tests of the fixture for the levels; without it gtest would have
// no parameters to run them with.
QUILLON_AT_EVERY_LEVEL(Fir64Filters);

}  // namespace
}  // namespace quillon::test
