// FIR states with single-precision taps at every level: byte counts and FFT thresholds, statuses and their order
// (a refusal leaves the state as it was), release, and filtering against a double-precision direct convolution over
// taps x lengths with random call splits, one-sample calls mixed in, in place and out of place, offsets, the exact
// one-tap filter, a given delay line, and where a NaN input reaches on each road.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/div_unary_util.h"
#include "support/guarded_pages.h"
#include "support/levels.h"
#include "support/sweep.h"

// This has to be defined before the include below it, because a header sees only the macros that
// exist at the point where it is read.
#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using cd = std::complex<double>;

// The entries of one level.
struct Fir {
  // The pointer types are taken from the mx entries, so an entry of another level with a different
  // signature fails to compile in At instead of being called wrongly.
  decltype(&mx::tulsFIRInit_32f) init;
  decltype(&mx::tulsFIRInit_32fc) initC;
  decltype(&mx::tulsFIRInitAlloc_32f) alloc;
  decltype(&mx::tulsFIRInitAlloc_32fc) allocC;
  decltype(&mx::tulsFIRFree_32f) free;
  decltype(&mx::tulsFIRFree_32fc) freeC;
  decltype(&mx::tulsFIR_32f) fir;
  decltype(&mx::tulsFIR_32f_I) firI;
  decltype(&mx::tulsFIR_32fc) firC;
  decltype(&mx::tulsFIR_32fc_I) firCI;
  decltype(&mx::tulsFIROne_32f) one;
  decltype(&mx::tulsFIROne_32fc) oneC;
  // Called as bytes(complex, taps, allocated). With 0 as the last argument the count is for caller
  // memory and is 15 larger, the slack needed to move the state up to a multiple of 16.
  decltype(&mx::ownsFIRStateBytes) bytes;
};

// The braces fill Fir by position, so the list in the macro must keep the order of the fields.
// Both frees take a bare state pointer, so types alone do not tell free and freeC apart; the -17
// checks on them do.
Fir At(int level) {
#define QUILLON_FIR_AT(ns)                                                                                      \
  Fir{&ns::tulsFIRInit_32f, &ns::tulsFIRInit_32fc, &ns::tulsFIRInitAlloc_32f, &ns::tulsFIRInitAlloc_32fc,       \
      &ns::tulsFIRFree_32f, &ns::tulsFIRFree_32fc, &ns::tulsFIR_32f, &ns::tulsFIR_32f_I, &ns::tulsFIR_32fc,     \
      &ns::tulsFIR_32fc_I, &ns::tulsFIROne_32f, &ns::tulsFIROne_32fc, &ns::ownsFIRStateBytes}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_FIR_AT);
#undef QUILLON_FIR_AT
}

class Fir32 : public LevelTest {
 protected:
  // Each test instance binds the entries of its own level here, so test bodies call through f and
  // look at level only where the expected numbers differ.
  Fir f = At(GetParam());
  int level = GetParam();
};

// Values lie in [-1, 1) and come from the caller's generator, so adding or moving a call changes
// all data drawn after it.
std::vector<float> RandomReal(int n, std::mt19937& g) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(g);
  return v;
}
std::vector<Complex32f> RandomComplex(int n, std::mt19937& g) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<Complex32f> v(static_cast<size_t>(n));
  // A braced list is evaluated left to right, so the real part is drawn first and a seed gives the
  // same sequence everywhere.
  for (Complex32f& x : v) x = {d(g), d(g)};
  return v;
}
// These two overloads widen a real or a complex sample to the same double type, which lets
// Reference and ExpectNear be written once for both.
cd C(float x) { return {x, 0.0}; }
cd C(Complex32f x) { return {x.re, x.im}; }

// y[i] = sum h[k] x[i-k] over the signal preceded by the given history (most recent first).
template <class T>
std::vector<cd> Reference(const std::vector<T>& h, const std::vector<T>& hist, const std::vector<T>& x,
                          std::vector<double>* bound) {
  // The history needs at least L - 1 values: the deepest read is i = 0, k = L - 1, which takes
  // hist[L - 2].
  const int L = static_cast<int>(h.size());
  std::vector<cd> y(x.size());
  // The bounds are sized here, so the caller may pass an empty vector.
  bound->assign(x.size(), 0.0);
  for (size_t i = 0; i < x.size(); ++i) {
    double re = 0, im = 0, b = 0;
    for (int k = 0; k < L; ++k) {
      const int64_t at = static_cast<int64_t>(i) - k;
      // An index before the signal turns into the history: at = -1 reads hist[0], the newest
      // sample, and at = -2 reads hist[1].
      const cd v = at >= 0 ? C(x[static_cast<size_t>(at)]) : C(hist[static_cast<size_t>(-at - 1)]);
      const cd t = C(h[static_cast<size_t>(k)]);
      re += t.real() * v.real() - t.imag() * v.imag();
      im += t.real() * v.imag() + t.imag() * v.real();
      // The sum of magnitudes measures how large the added terms were. Rounding error follows that
      // size and not the result, which can be near zero after cancellation.
      b += (std::fabs(t.real()) + std::fabs(t.imag())) * (std::fabs(v.real()) + std::fabs(v.imag()));
    }
    y[i] = {re, im};
    (*bound)[i] = b;
  }
  return y;
}

// A NaN output fails the comparison too, since no ordering with NaN holds. ASSERT_LE returns only
// from this helper, so the calling test goes on to its next step after a mismatch.
template <class T>
void ExpectNear(const std::vector<cd>& want, const std::vector<double>& bound, const T* got, size_t n,
                const char* what) {
  for (size_t i = 0; i < n; ++i) {
    // This is 1.6e-5 of the term sum: a bound of 10 allows about 1.6e-4. The added 1e-3 keeps the
    // tolerance above zero when all the terms are zero.
    const double tol = 2e-6 * (bound[i] + 1e-3) * 8;
    ASSERT_LE(std::abs(C(got[i]) - want[i]), tol) << what << " at " << i;
  }
}

// Filters x through a state of the level in random call splits, with one-sample calls mixed in.
template <class T>
struct Ops;
// Gives the real entries the same names as the complex ones, so FilterTable and OffsetsCase need
// no branches on the type. The primary template has no body, so any other element type stops at
// compile time.
template <>
struct Ops<float> {
  static StatusCode Alloc(const Fir& f, FIRState** s, const float* h, int L, const float* d) {
    return f.alloc(s, h, L, d);
  }
  static StatusCode Block(const Fir& f, const float* a, float* b, int n, FIRState* s) { return f.fir(a, b, n, s); }
  static StatusCode One(const Fir& f, float a, float* b, FIRState* s) { return f.one(a, b, s); }
  static StatusCode Free(const Fir& f, FIRState* s) { return f.free(s); }
};
template <>
struct Ops<Complex32f> {
  static StatusCode Alloc(const Fir& f, FIRState** s, const Complex32f* h, int L, const Complex32f* d) {
    return f.allocC(s, h, L, d);
  }
  static StatusCode Block(const Fir& f, const Complex32f* a, Complex32f* b, int n, FIRState* s) {
    return f.firC(a, b, n, s);
  }
  static StatusCode One(const Fir& f, Complex32f a, Complex32f* b, FIRState* s) { return f.oneC(a, b, s); }
  // A complex state must go to the complex free; the real one refuses it with -17.
  static StatusCode Free(const Fir& f, FIRState* s) { return f.freeC(s); }
};

template <class T>
void FilterTable(const Fir& f, std::vector<T> (*random)(int, std::mt19937&)) {
  std::mt19937 g(7);
  // The counts lie on both sides of the points where a state gets an FFT: 64 taps for real data
  // and 16 for complex. Thus 31 and 32 are direct for real data but have an FFT for complex data.
  const int taps[] = {1, 3, 5, 10, 31, 32, 63, 64, 66, 100, 134, 1000};
  for (int L : taps) {
    // Rounds the taps up to a multiple of 8, so 10 taps give 16 and 64 stay 64. The lengths next
    // to N test signals just shorter and just longer than the filter.
    const int N = (L + 7) & ~7;
    std::vector<int> lengths = {1, N - 1, N, N + 1, 255, 256, 511, 512, 4097, 10000};
    if (LightSweep()) lengths = {N, N + 1, 256, 512, 4097};
    for (int n : lengths) {
      if (n < 1) continue;
      // The declarators are evaluated in order, so the draws are taps, history, then signal. The
      // history is L long although the convolution reaches only L - 1 samples back.
      const std::vector<T> h = random(L, g), hist = random(L, g), x = random(n, g);
      std::vector<double> bound;
      const std::vector<cd> want = Reference(h, hist, x, &bound);
      // One call, out of place.
      FIRState* s = nullptr;
      ASSERT_EQ(Ops<T>::Alloc(f, &s, h.data(), L, hist.data()), 0);
      std::vector<T> y(x.size());
      ASSERT_EQ(Ops<T>::Block(f, x.data(), y.data(), n, s), 0);
      ExpectNear(want, bound, y.data(), y.size(), "one call");
      ASSERT_EQ(Ops<T>::Free(f, s), 0);
      // Random splits, one-sample calls mixed in, part of the calls in place.
      ASSERT_EQ(Ops<T>::Alloc(f, &s, h.data(), L, hist.data()), 0);
      // Starting as a copy of x lets the in-place calls read their input from z: earlier steps
      // wrote only below at, so everything from at on is still the original signal.
      std::vector<T> z(x);
      for (int at = 0; at < n;) {
        // Kind 0 is a one-sample call, 1 a block in place, 2 and 3 blocks out of place. Kind 3
        // draws up to 5000 samples, the other blocks up to 2L + 9, so with 10 taps they take 1 to
        // 29 samples, cut to what remains.
        const int kind = static_cast<int>(g() % 4);
        if (kind == 0) {
          ASSERT_EQ(Ops<T>::One(f, x[static_cast<size_t>(at)], &z[static_cast<size_t>(at)], s), 0);
          ++at;
          continue;
        }
        const int m = std::min(n - at, 1 + static_cast<int>(g() % static_cast<unsigned>(kind == 3 ? 5000 : 2 * L + 9)));
        if (kind == 1) {
          ASSERT_EQ(Ops<T>::Block(f, z.data() + at, z.data() + at, m, s), 0);
        } else {
          std::vector<T> tmp(static_cast<size_t>(m) + 3);
          ASSERT_EQ(Ops<T>::Block(f, x.data() + at, tmp.data() + 3, m, s), 0);  // unaligned destination
          std::copy(tmp.begin() + 3, tmp.end(), z.begin() + at);
        }
        at += m;
      }
      // The same reference serves as for the single call, so this holds only if each call hands
      // its history on to the next, whichever entry made it.
      ExpectNear(want, bound, z.data(), z.size(), "split calls");
      ASSERT_EQ(Ops<T>::Free(f, s), 0);
    }
  }
}

TEST_P(Fir32, RealFilteringMatchesConvolution) { FilterTable<float>(f, RandomReal); }
TEST_P(Fir32, ComplexFilteringMatchesConvolution) { FilterTable<Complex32f>(f, RandomComplex); }

TEST_P(Fir32, ByteCountsAndFftThresholds) {
  // Levels 5 and up have a larger in-place temporary and other byte counts.
  const bool wide = level >= 5;
  if (level == 0) {
    EXPECT_EQ(f.bytes(0, 63, 1), 17600);
  }
  // These agree with the formulas of DocumentedInitSizes less the 15 bytes of slack: at level 0
  // one complex tap gives 32959 + 16 + 64 = 33039, and 33039 - 15 = 33024.
  EXPECT_EQ(f.bytes(1, 1, 1), level == 0 ? 33024 : wide ? 34336 : 33312);
  EXPECT_EQ(f.bytes(0, 0, 1), -1);
  const std::vector<float> h(128, 0.5f);
  const std::vector<Complex32f> hc(128, Complex32f{0.5f, 0.25f});
  // An fftLen of -1 marks a state without an FFT. Otherwise the length is four times the largest
  // power of two not above the taps: 64 to 127 taps give 256, and 128 give 512.
  struct Case {
    bool complex;
    int L, fftLen;
  } cases[] = {{false, 63, -1}, {false, 64, 256}, {false, 100, 256}, {false, 127, 256}, {false, 128, 512},
               {true, 15, -1},  {true, 16, 64},   {true, 31, 64},    {true, 32, 128}};
  for (const Case& c : cases) {
    FIRState* s = nullptr;
    ASSERT_EQ(c.complex ? f.allocC(&s, hc.data(), c.L, nullptr) : f.alloc(&s, h.data(), c.L, nullptr), 0);
    EXPECT_EQ(s->fftLen, c.fftLen) << c.L;
    EXPECT_EQ(s->id, c.complex ? 0x46493032 : 0x46493031);
    // The allocated block ends with the in-place temporary, and the size query agrees with it.
    const int64_t tmpBytes = (wide ? 4224 : 4096) * (c.complex ? 8 : 4);
    EXPECT_EQ(static_cast<uint8_t*>(s->tmpBuf) + tmpBytes - reinterpret_cast<uint8_t*>(s), f.bytes(c.complex, c.L, 1))
        << c.L;
    ASSERT_EQ(c.complex ? f.freeC(s) : f.free(s), 0);
    // The same state in a caller buffer: placed at the next multiple of 16, nothing written past its size.
    const int64_t need = f.bytes(c.complex, c.L, 0);
    // The fill value marks untouched bytes, and the 64 extra bytes leave room for the shifted base
    // and for a tail to inspect.
    std::vector<uint8_t> buf(static_cast<size_t>(need) + 64, 0xA5);
    // Puts base exactly 3 bytes past a multiple of 16, wherever the vector starts; an aligned
    // start moves by a full 16 first. The next multiple is then always 13 bytes on, which the
    // check after Init expects.
    uint8_t* base = buf.data() + (16 - reinterpret_cast<uintptr_t>(buf.data()) % 16) + 3;
    ASSERT_EQ(c.complex ? f.initC(&s, hc.data(), c.L, nullptr, base) : f.init(&s, h.data(), c.L, nullptr, base), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s), base + 13);
    EXPECT_EQ(s->fftLen, c.fftLen);
    // The same 10000 floats serve as 10000 real or 5000 complex samples. Both exceed the 4224
    // elements of the largest temporary, so the in-place calls cannot hold the whole signal in it.
    std::vector<float> x(2 * 5000, 1.0f), y(x.size());
    if (c.complex) {
      ASSERT_EQ(f.firC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), 5000, s), 0);
      ASSERT_EQ(f.firCI(reinterpret_cast<Complex32f*>(x.data()), 5000, s), 0);
    } else {
      ASSERT_EQ(f.fir(x.data(), y.data(), 10000, s), 0);
      ASSERT_EQ(f.firI(x.data(), 10000, s), 0);
    }
    // The limit is the size counted from the aligned state, without the slack. As the state sits
    // 13 bytes after base, this is 2 bytes tighter than the size the caller was told.
    const uint8_t* end = reinterpret_cast<uint8_t*>(s) + (need - 15);
    for (const uint8_t* q = end; q < buf.data() + buf.size(); ++q) ASSERT_EQ(*q, 0xA5) << c.L;
  }
}

// The byte counts the reference gives for Init in caller memory below the FFT thresholds equal the counts the state
// is carved within (ByteCountsAndFftThresholds shows nothing is written past them).
TEST_P(Fir32, DocumentedInitSizes) {
  auto r16 = [](int64_t x) { return (x + 15) / 16 * 16; };
  for (int64_t L = 1; L < 64; ++L) {
    // Indexed by level, so the levels run from 0 to 6. The divisions are integer divisions and
    // must stay so: one tap at level 5 gives 17119 + 32 + 288 * 2 + 128 = 17855.
    const int64_t want[7] = {16575 + r16(4 * L) + r16(12 * L + 16),
                             16575 + 5 * r16(4 * L) + r16(12 * L + 16),
                             16575 + 64 * ((L + 6) / 4) + 4 * r16(4 * L) + r16(12 * L + 16),
                             16575 + 64 * ((L + 6) / 4) + 4 * r16(4 * L) + r16(12 * L + 16),
                             16575 + 64 * ((L + 6) / 4) + 4 * r16(4 * L) + r16(12 * L + 16),
                             17119 + 32 * L + 288 * ((L + 16) / 8) + 8 * r16(4 * L),
                             17119 + 32 * L + 288 * ((L + 16) / 8) + 8 * r16(4 * L)};
    EXPECT_EQ(f.bytes(0, static_cast<int>(L), 0), want[level]) << "32f taps " << L;
  }
  // Complex states are direct below 16 taps, and here just three formulas cover the levels: level
  // 0, levels 1 to 4, and the wide ones.
  for (int64_t L = 1; L < 16; ++L) {
    const int64_t vec = 13 * r16(8 * L) + r16(24 * L + 32);
    const int64_t want = level == 0 ? 32959 + r16(8 * L) + r16(24 * L + 32) : level >= 5 ? 34079 + vec : 33055 + vec;
    EXPECT_EQ(f.bytes(1, static_cast<int>(L), 0), want) << "32fc taps " << L;
  }
}

TEST_P(Fir32, StatusesInOrderAndRefusalsChangeNothing) {
  const float h[3] = {1, 2, 3};
  const Complex32f hc[3] = {{1, 0}, {2, 0}, {3, 0}};
  // Sized for the complex state that is built in it further down. The real Init calls that receive
  // it are all refused.
  std::vector<uint8_t> buf(static_cast<size_t>(f.bytes(1, 3, 0)));
  FIRState* s = nullptr;
  // A null pointer is reported before a bad tap count: this call has both faults and gives -8.
  EXPECT_EQ(f.init(nullptr, h, 0, nullptr, buf.data()), -8);
  EXPECT_EQ(f.init(&s, nullptr, 3, nullptr, buf.data()), -8);
  EXPECT_EQ(f.init(&s, h, 0, nullptr, nullptr), -8);
  EXPECT_EQ(f.init(&s, h, 0, nullptr, buf.data()), -26);
  EXPECT_EQ(f.initC(&s, hc, -1, nullptr, buf.data()), -26);
  EXPECT_EQ(f.alloc(&s, nullptr, 0, nullptr), -8);
  EXPECT_EQ(f.alloc(&s, h, 0, nullptr), -26);
  EXPECT_EQ(f.allocC(nullptr, hc, 3, nullptr), -8);
  EXPECT_EQ(s, nullptr);
  // A byte count beyond 2^31 - 1 is an allocation failure (no FFT of that length exists, so nothing is
  // allocated at all); *ppState keeps its value.
  FIRState* keep = reinterpret_cast<FIRState*>(&buf[0]);
  // 2^29 real taps take 2^31 bytes, one more than an int can hold. The array has just three taps,
  // so the refusal must come before any of them is read.
  EXPECT_EQ(f.alloc(&keep, h, 1 << 29, nullptr), -9);
  EXPECT_EQ(f.allocC(&keep, hc, 1 << 29, nullptr), -9);
  EXPECT_EQ(keep, reinterpret_cast<FIRState*>(&buf[0]));
  EXPECT_EQ(f.free(nullptr), -8);
  EXPECT_EQ(f.freeC(nullptr), -8);

  FIRState *r = nullptr, *c = nullptr;
  ASSERT_EQ(f.alloc(&r, h, 3, nullptr), 0);
  // The complex state lives inside buf, so buf must stay alive and unwritten until the last use of
  // c.
  ASSERT_EQ(f.initC(&c, hc, 3, nullptr, buf.data()), 0);
  // Every call from here to the memcmp is refused, so the start of the real state must stay the
  // same byte for byte. The state is larger than 16000 bytes, so reading 600 stays inside it.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(r), reinterpret_cast<uint8_t*>(r) + 600);
  float x[4] = {1, 2, 3, 4}, y[4] = {};
  Complex32f xc[2] = {}, yc[2] = {};
  EXPECT_EQ(f.fir(nullptr, y, 0, r), -8);
  EXPECT_EQ(f.fir(x, nullptr, 4, r), -8);
  EXPECT_EQ(f.fir(x, y, 4, nullptr), -8);
  EXPECT_EQ(f.fir(x, y, 0, r), -6);
  EXPECT_EQ(f.fir(x, y, -5, r), -6);
  EXPECT_EQ(f.firI(nullptr, 0, r), -8);
  EXPECT_EQ(f.firI(x, 0, r), -6);
  EXPECT_EQ(f.fir(x, y, 4, c), -17);
  EXPECT_EQ(f.fir(x, x, 4, c), -17);
  EXPECT_EQ(f.firI(x, 4, c), -17);
  EXPECT_EQ(f.firC(xc, yc, 2, r), -17);
  // The length is checked before the kind of state: this call has a zero length and a real state,
  // and gives -6, not -17.
  EXPECT_EQ(f.firCI(xc, 0, r), -6);
  EXPECT_EQ(f.one(1.0f, nullptr, r), -8);
  EXPECT_EQ(f.one(1.0f, y, nullptr), -8);
  EXPECT_EQ(f.one(1.0f, y, c), -17);
  EXPECT_EQ(f.oneC({1, 0}, yc, r), -17);
  EXPECT_EQ(f.free(c), -17);
  EXPECT_EQ(f.freeC(r), -17);
  EXPECT_EQ(std::memcmp(before.data(), r, before.size()), 0);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(y[0], 0.0f);
  // Free of a caller-memory state keeps it (and its word) usable.
  EXPECT_EQ(f.freeC(c), 0);
  EXPECT_EQ(f.freeC(c), 0);
  EXPECT_EQ(c->id, 0x46493032);
  EXPECT_EQ(f.firC(xc, yc, 2, c), 0);
  EXPECT_EQ(f.free(r), 0);
}

TEST_P(Fir32, OneTapExactAndGivenDelayLine) {
  std::mt19937 g(3);
  const std::vector<float> x = RandomReal(3000, g);
  const float h0 = 0.3f;
  FIRState* s = nullptr;
  ASSERT_EQ(f.alloc(&s, &h0, 1, nullptr), 0);
  std::vector<float> y(x.size());
  // The pieces 1000, 1, 1 and 1998 cover the 3000 samples through block calls, a block of one, and
  // the one-sample entry.
  ASSERT_EQ(f.fir(x.data(), y.data(), 1000, s), 0);
  ASSERT_EQ(f.fir(x.data() + 1000, y.data() + 1000, 1, s), 0);
  ASSERT_EQ(f.one(x[1001], &y[1001], s), 0);
  ASSERT_EQ(f.fir(x.data() + 1002, y.data() + 1002, 1998, s), 0);
  // With one tap each output is a single rounded product, so equality is exact; any extra term or
  // other rounding would show.
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], h0 * x[i]) << i;
  // The newest input is kept in the delay line even though one tap never looks back.
  EXPECT_EQ(static_cast<float*>(s->dlyLine)[0], x.back());
  ASSERT_EQ(f.free(s), 0);

  // Three taps, history (1, 2, 3) most recent first: exact small integers.
  const float h3[3] = {1, 10, 100}, d3[3] = {1, 2, 3};
  ASSERT_EQ(f.alloc(&s, h3, 3, d3), 0);
  float out = 0;
  ASSERT_EQ(f.one(5.0f, &out, s), 0);
  // Gives 215. Three taps look back two samples, so the third history value, 3, has no effect yet
  // must be accepted.
  EXPECT_EQ(out, 5 + 10 * 1 + 100 * 2);
  ASSERT_EQ(f.one(7.0f, &out, s), 0);
  // Gives 157: the 5 just fed in is now the newest history sample and the old 1 moves to second
  // place.
  EXPECT_EQ(out, 7 + 10 * 5 + 100 * 1);
  float blk[2] = {1, 0}, yb[2];
  ASSERT_EQ(f.fir(blk, yb, 2, s), 0);  // the block continues after the one-sample calls
  EXPECT_EQ(yb[0], 1 + 10 * 7 + 100 * 5);
  EXPECT_EQ(yb[1], 0 + 10 * 1 + 100 * 7);
  // A block call leaves the position at 0, also when one-sample calls came before it.
  EXPECT_EQ(s->dlyPos, 0);
  ASSERT_EQ(f.free(s), 0);
  const Complex32f c3[3] = {{1, 1}, {10, 0}, {0, 100}}, dc[3] = {{1, 0}, {0, 2}, {3, 0}};
  ASSERT_EQ(f.allocC(&s, c3, 3, dc), 0);
  Complex32f oc{};
  ASSERT_EQ(f.oneC({5, 0}, &oc, s), 0);  // (1+i)5 + 10*1 + 100i * 2i
  // The product 100i * 2i is -200 and lands in the real part; with conjugated taps it would come
  // out as +200.
  EXPECT_EQ(oc.re, 5 + 10 - 200);
  EXPECT_EQ(oc.im, 5);
  ASSERT_EQ(f.freeC(s), 0);
}

TEST_P(Fir32, InPlaceBlocksMatchOutOfPlace) {
  std::mt19937 g(11);
  const std::vector<float> h = RandomReal(100, g);
  const std::vector<Complex32f> hc = RandomComplex(40, g);
  // 4000 samples fit in the temporary at every level, while 4608 exceed both its sizes, 4096 and
  // 4224.
  for (int n : {4000, 4608}) {
    const std::vector<float> x = RandomReal(n, g);
    std::vector<double> bound;
    // A null delay line at construction must act like a history of zeros, which is what the
    // reference is given.
    const std::vector<float> zero(100, 0.0f);
    const std::vector<cd> want = Reference(h, zero, x, &bound);
    FIRState* s = nullptr;
    ASSERT_EQ(f.alloc(&s, h.data(), 100, nullptr), 0);
    std::vector<float> io(x);
    ASSERT_EQ(f.firI(io.data(), n, s), 0);
    ExpectNear(want, bound, io.data(), io.size(), "in place");
    ASSERT_EQ(f.free(s), 0);
  }
  const int n = 4352;
  const std::vector<Complex32f> x = RandomComplex(n, g), zero(40);
  std::vector<double> bound;
  const std::vector<cd> want = Reference(hc, zero, x, &bound);
  FIRState* s = nullptr;
  ASSERT_EQ(f.allocC(&s, hc.data(), 40, nullptr), 0);
  std::vector<Complex32f> io(x);
  // The complex case runs in place by passing the same pointer twice to the two-pointer entry,
  // while the real case above uses the in-place entry.
  ASSERT_EQ(f.firC(io.data(), io.data(), n, s), 0);
  ExpectNear(want, bound, io.data(), io.size(), "in place");
  ASSERT_EQ(f.freeC(s), 0);
}

// A NaN input reaches the L outputs whose window holds it on the direct road (at every level, the grouped kernels
// from 32 taps included), and every output of the transforms that read it on the FFT road (100 taps: F = 256,
// M = 157; sample 600 is read by the transforms of outputs 471..627 and 628..784).
TEST_P(Fir32, NanReachPerRoad) {
  std::vector<float> h(100, 0.25f), x(1000, 1.0f), y(1000);
  x[600] = std::numeric_limits<float>::quiet_NaN();
  // The call length chooses the road for the same 100-tap state: blocks of 500 samples are
  // filtered directly, one block of 1000 by transforms.
  for (bool fft : {false, true}) {
    FIRState* s = nullptr;
    ASSERT_EQ(f.alloc(&s, h.data(), 100, nullptr), 0);
    ASSERT_EQ(fft ? f.fir(x.data(), y.data(), 1000, s)
                  : (f.fir(x.data(), y.data(), 500, s) | f.fir(x.data() + 500, y.data() + 500, 500, s)),
              0);
    // The direct range is the 100 outputs 600 to 699. On the FFT road 471 is 3 * 157 and 785 is 5
    // * 157: the block from 471 reads samples 372 to 627 and the one from 628 reads 529 to 784, so
    // both contain sample 600.
    const int lo = fft ? 471 : 600, hi = fft ? 785 : 700;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(std::isnan(y[static_cast<size_t>(i)]), i >= lo && i < hi) << fft << " " << i;
    ASSERT_EQ(f.free(s), 0);
  }
}

// The exported operations reach the entries of the level in use: same outputs bit for bit.
TEST_P(Fir32, ExportsRunTheLevelEntries) {
  std::mt19937 g(5);
  const std::vector<float> h = RandomReal(70, g), x = RandomReal(700, g);
  const std::vector<Complex32f> hc = RandomComplex(20, g), xc = RandomComplex(300, g);
  // Each side needs its own state, since every call moves the history on. Both must then see the
  // same calls in the same order, or the bitwise comparisons below mean nothing.
  FIRState *a = nullptr, *b = nullptr, *ac = nullptr, *bc = nullptr;
  ASSERT_EQ(tulsFIRInitAlloc_32f(&a, h.data(), 70, nullptr), 0);
  ASSERT_EQ(f.alloc(&b, h.data(), 70, nullptr), 0);
  ASSERT_EQ(tulsFIRInitAlloc_32fc(&ac, hc.data(), 20, nullptr), 0);
  ASSERT_EQ(f.allocC(&bc, hc.data(), 20, nullptr), 0);
  std::vector<float> ya(700), yb(700), za(x), zb(x);
  ASSERT_EQ(tulsFIR_32f(x.data(), ya.data(), 700, a), 0);
  ASSERT_EQ(f.fir(x.data(), yb.data(), 700, b), 0);
  ASSERT_EQ(tulsFIR_32f_I(za.data(), 700, a), 0);
  ASSERT_EQ(f.firI(zb.data(), 700, b), 0);
  float oa = 0, ob = 0;
  ASSERT_EQ(tulsFIROne_32f(0.5f, &oa, a), 0);
  ASSERT_EQ(f.one(0.5f, &ob, b), 0);
  EXPECT_EQ(std::memcmp(ya.data(), yb.data(), 700 * 4), 0);
  EXPECT_EQ(std::memcmp(za.data(), zb.data(), 700 * 4), 0);
  EXPECT_EQ(Bits(oa), Bits(ob));
  std::vector<Complex32f> yca(300), ycb(300), zca(xc), zcb(xc);
  ASSERT_EQ(tulsFIR_32fc(xc.data(), yca.data(), 300, ac), 0);
  ASSERT_EQ(f.firC(xc.data(), ycb.data(), 300, bc), 0);
  ASSERT_EQ(tulsFIR_32fc_I(zca.data(), 300, ac), 0);
  ASSERT_EQ(f.firCI(zcb.data(), 300, bc), 0);
  Complex32f oca{}, ocb{};
  ASSERT_EQ(tulsFIROne_32fc({0.5f, 1}, &oca, ac), 0);
  ASSERT_EQ(f.oneC({0.5f, 1}, &ocb, bc), 0);
  EXPECT_EQ(std::memcmp(yca.data(), ycb.data(), 300 * 8), 0);
  EXPECT_EQ(std::memcmp(zca.data(), zcb.data(), 300 * 8), 0);
  EXPECT_EQ(std::memcmp(&oca, &ocb, 8), 0);
  std::vector<uint8_t> buf(static_cast<size_t>(f.bytes(0, 70, 0)));
  FIRState* c = nullptr;
  ASSERT_EQ(tulsFIRInit_32f(&c, h.data(), 70, nullptr, buf.data()), 0);
  // The refused complex Init leaves c pointing at the real state built just before, which is why
  // the real free accepts it and the complex one gives -17.
  EXPECT_EQ(tulsFIRInit_32fc(&c, hc.data(), 0, nullptr, buf.data()), -26);
  EXPECT_EQ(tulsFIRFree_32f(c), 0);
  EXPECT_EQ(tulsFIRFree_32fc(c), -17);
  EXPECT_EQ(tulsFIRFree_32f(a), 0);
  EXPECT_EQ(tulsFIRFree_32fc(ac), 0);
  EXPECT_EQ(f.free(b), 0);
  EXPECT_EQ(f.freeC(bc), 0);
}

// Source and destination at every byte offset mod 32 (not only whole elements), on the direct road and the FFT
// road, real and complex: the outputs agree with the convolution, and nothing outside the destination is written.
template <class T>
void OffsetsCase(const Fir& f, int L, int n, std::vector<T> (*random)(int, std::mt19937&)) {
  // The seed depends on taps and length, so each case has its own data and repeats exactly; 33
  // taps with 100 samples use 1123.
  std::mt19937 g(static_cast<unsigned>(L * 31 + n));
  const std::vector<T> h = random(L, g), hist = random(L, g), x = random(n, g);
  std::vector<double> bound;
  const std::vector<cd> want = Reference(h, hist, x, &bound);
  const size_t bytes = sizeof(T) * static_cast<size_t>(n);
  // With offsets below 32 the source always fits, and at least 97 guard bytes remain behind the
  // destination.
  std::vector<uint8_t> src(bytes + 64), dst(bytes + 64 + 64);
  std::vector<T> y(static_cast<size_t>(n));
  for (int so : SweepOffsets(32)) {
    for (int d0 : SweepOffsets(32)) {
      std::memcpy(src.data() + so, x.data(), bytes);
      // Refilled for each pair of offsets, so a stray write is blamed on the offsets that caused
      // it.
      std::memset(dst.data(), 0x7E, dst.size());
      FIRState* s = nullptr;
      // A fresh state restarts from the same history, so one reference is valid for all the offset
      // pairs.
      ASSERT_EQ(Ops<T>::Alloc(f, &s, h.data(), L, hist.data()), 0);
      ASSERT_EQ(Ops<T>::Block(f, reinterpret_cast<const T*>(src.data() + so), reinterpret_cast<T*>(dst.data() + d0),
                              n, s),
                0);
      ASSERT_EQ(Ops<T>::Free(f, s), 0);
      // The result is copied to an aligned array before it is compared, because the destination
      // may not be aligned for its type.
      std::memcpy(y.data(), dst.data() + d0, bytes);
      ExpectNear(want, bound, y.data(), y.size(), "offsets");
      for (int k = 0; k < d0; ++k) ASSERT_EQ(dst[static_cast<size_t>(k)], 0x7E) << so << " " << d0;
      for (size_t k = d0 + bytes; k < dst.size(); ++k) ASSERT_EQ(dst[k], 0x7E) << so << " " << d0;
    }
  }
}

TEST_P(Fir32, EveryByteOffsetOfSourceAndDestination) {
  OffsetsCase<float>(f, 33, 100, RandomReal);     // direct, skewed table at the wide levels
  OffsetsCase<float>(f, 5, 37, RandomReal);       // direct, short filter
  OffsetsCase<float>(f, 70, 1200, RandomReal);    // overlap-save, full transforms read from the source
  OffsetsCase<Complex32f>(f, 7, 45, RandomComplex);
  OffsetsCase<Complex32f>(f, 20, 700, RandomComplex);
}

// Source and destination that end right before an inaccessible page: no road reads or writes past them.
TEST_P(Fir32, ArraysEndingAtAnInaccessiblePage) {
  PagesBetweenGuards srcPages(16), dstPages(16);
  ASSERT_TRUE(srcPages.ok() && dstPages.ok());
  uint8_t* srcEnd = srcPages.hi();
  uint8_t* dstEnd = dstPages.hi();
  std::mt19937 g(3);
  for (int L : {1, 5, 33, 70, 100}) {
    for (int n : {1, 7, 64, 511, 512, 700, 5000}) {
      const std::vector<float> h = RandomReal(L, g), x = RandomReal(n, g);
      // Counting back from the end makes the last sample touch the inaccessible page, so even one
      // element read too far faults.
      float* src = reinterpret_cast<float*>(srcEnd) - n;
      float* dst = reinterpret_cast<float*>(dstEnd) - n;
      std::memcpy(src, x.data(), sizeof(float) * static_cast<size_t>(n));
      FIRState* s = nullptr;
      ASSERT_EQ(f.alloc(&s, h.data(), L, nullptr), 0);
      ASSERT_EQ(f.fir(src, dst, n, s), 0);
      // Only statuses are checked here, as a stray access would stop the test by itself. The
      // in-place call overwrites the source, which is filled again in the next round.
      ASSERT_EQ(f.firI(src, n, s), 0);
      ASSERT_EQ(f.free(s), 0);
      const std::vector<Complex32f> hc = RandomComplex(L, g), xc = RandomComplex(n / 2 + 1, g);
      // The added 1 keeps the length positive: n = 1 gives one complex sample, and 5000 gives
      // 2501, or 20008 bytes.
      const int m = n / 2 + 1;
      auto* csrc = reinterpret_cast<Complex32f*>(srcEnd) - m;
      auto* cdst = reinterpret_cast<Complex32f*>(dstEnd) - m;
      std::memcpy(csrc, xc.data(), sizeof(Complex32f) * static_cast<size_t>(m));
      ASSERT_EQ(f.allocC(&s, hc.data(), L, nullptr), 0);
      ASSERT_EQ(f.firC(csrc, cdst, m, s), 0);
      ASSERT_EQ(f.firCI(csrc, m, s), 0);
      ASSERT_EQ(f.freeC(s), 0);
    }
  }
}

// No memory: every allocated construction reports -9, whichever of its requests fails, and leaks nothing.
TEST_P(Fir32, AllocationFailuresReportMemAllocErr) {
  std::mt19937 g(9);
  for (int L : {10, 100}) {
    const std::vector<float> h = RandomReal(L, g);
    const std::vector<Complex32f> hc = RandomComplex(L, g);
    for (int fail = 0; fail < 4; ++fail) {
      FIRState *s = nullptr, *sc = nullptr;
      frame::ownSetMallocFailAfter(fail);
      const StatusCode r = f.alloc(&s, h.data(), L, nullptr);
      // Armed again because the requests of the real construction have already used up part of the
      // count.
      frame::ownSetMallocFailAfter(fail);
      const StatusCode rc = f.allocC(&sc, hc.data(), L, nullptr);
      // Injection is switched off before the checks, so that memory requested by the test
      // framework itself does not fail.
      frame::ownSetMallocFailAfter(-1);
      // Success is allowed, since a construction may make fewer requests than the count lets
      // through. Only fail = 0, where the very first request fails, must give -9 for both kinds.
      if (r == 0) {
        EXPECT_EQ(f.free(s), 0);
      } else {
        EXPECT_EQ(r, -9) << L << " " << fail;
      }
      if (rc == 0) {
        EXPECT_EQ(f.freeC(sc), 0);
      } else {
        EXPECT_EQ(rc, -9) << L << " " << fail;
      }
      if (fail == 0) {
        EXPECT_EQ(r, -9);
        EXPECT_EQ(rc, -9);
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Fir32);

}  // namespace
}  // namespace quillon::test
