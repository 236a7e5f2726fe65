// IIR states at every level: statuses and their order (nothing written before the checks pass), byte counts,
// carving from misaligned caller memory within the counted bytes, delay lines, release, and the taps and tables
// of the states with double-precision taps against exact values and a long-double evaluation of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "frame/alloc.h"
#include "test_iir_support.h"

namespace quillon::test {
namespace {

using iir::kII01;
using iir::kII02;
using iir::kII03;
using iir::kII04;
using iir::kII17;
using iir::kII19;
using cld = std::complex<long double>;

// The functions under test and the level number come from the same test parameter, so an
// expectation chosen by `level` belongs to the functions that `f` calls. The cases split the
// levels in up to three groups: 0, where no tables are checked, 1 to 4, and 5 upwards, where some
// tables and sizes differ.
class IirState : public LevelTest {
 protected:
  Iir f = IirAt(GetParam());
  int level = GetParam();
};

// Caller memory with guard bytes around the counted size: `shift` bytes after a 64-byte boundary.
struct Arena {
  // The 256 spare bytes pay for alignment and shift as well as for the guards. At most 63 go to
  // reach the boundary and at most 31 to the largest shift used here, so at least 162 are left
  // behind the counted bytes.
  std::vector<uint8_t> bytes;
  // Points into `bytes`, so an Arena is used where it is built: a copy's pointer would still lead
  // to the first one's storage.
  uint8_t* buffer;
  size_t count;
  Arena(int64_t size, int shift) : bytes(static_cast<size_t>(size) + 256, 0x5A) {
    // The inner remainder is the distance past the last boundary and the outer one turns a full
    // step into none: an address 16 past a boundary moves on by 48, while an aligned one gives 64
    // % 64 = 0 and stays.
    uint8_t* base = bytes.data() + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64;
    buffer = base + shift;
    count = static_cast<size_t>(size);
  }
  // Whether nothing outside [from, buffer + count) changed.
  bool GuardsHold(const uint8_t* from) const {
    // The front guard takes in the alignment and shift bytes, so a state carved downwards from a
    // misaligned pointer is caught as surely as one running past the end.
    for (const uint8_t* p = bytes.data(); p < from; ++p)
      if (*p != 0x5A) return false;
    for (const uint8_t* p = buffer + count; p < bytes.data() + bytes.size(); ++p)
      if (*p != 0x5A) return false;
    return true;
  }
  // Starting from the end of the counted bytes makes the two loops cover the whole vector, so here
  // even a write inside the caller's own memory counts as a change. The refusal tests rely on
  // that.
  bool Untouched() const { return GuardsHold(buffer + count); }
};

// A stable filter of order N: numerator and denominator from random roots inside the unit circle (pairs
// conjugate), a0 scaled away from 1.
std::vector<double> StableReal(int N, std::mt19937& g, double a0 = 1.5) {
  // Root magnitudes stay at 0.9 or below, which is what makes the filter stable and keeps its
  // look-ahead coefficients moderate enough to compare with a fixed tolerance.
  std::uniform_real_distribution<double> r(0.2, 0.9), p(0.0, 3.14159);
  // Coefficients of the denominator in rising powers of the delay, beginning as the constant 1.
  // Each pass multiplies in one or two roots, so the leading coefficient stays 1 until a0 is
  // applied.
  std::vector<std::complex<double>> a{1.0};
  for (int k = 0; k < N;) {
    const double m = r(g);
    // Two free degrees take a conjugate pair, whose product is real: 1 - 2 Re(z) q + |z|^2 q^2.
    // With z = 0.5i that is 1 + 0.25 q^2. An odd order ends on a single real root, so N = 3 takes
    // one pair and then one root.
    if (N - k >= 2) {
      const std::complex<double> z = std::polar(m, p(g));
      std::vector<std::complex<double>> n(a.size() + 2, 0.0);
      for (size_t i = 0; i < a.size(); ++i) {
        n[i] += a[i];
        n[i + 1] -= a[i] * (z + std::conj(z));
        n[i + 2] += a[i] * std::norm(z);
      }
      a = n, k += 2;
    } else {
      std::vector<std::complex<double>> n(a.size() + 1, 0.0);
      for (size_t i = 0; i < a.size(); ++i) n[i] += a[i], n[i + 1] -= a[i] * m;
      a = n, k += 1;
    }
  }
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> taps(static_cast<size_t>(2 * N + 2));
  // The numerator is drawn directly, not from roots, since its zeros have no bearing on stability.
  for (int k = 0; k <= N; ++k) taps[static_cast<size_t>(k)] = u(g);
  // Taps are laid out b0..bN, a0..aN. Scaling the denominator alone puts a0 itself at index N + 1,
  // so a state that failed to divide by it would show wrong taps.
  for (int k = 0; k <= N; ++k) taps[static_cast<size_t>(N + 1 + k)] = a[static_cast<size_t>(k)].real() * a0;
  return taps;
}
// The complex counterpart needs no conjugate pairs, so each root is multiplied in alone as (1 - z
// q). The default a0 has both parts nonzero, which makes the normalisation a full complex
// division.
std::vector<Complex64f> StableComplex(int N, std::mt19937& g, Complex64f a0 = {1.25, -0.5}) {
  std::uniform_real_distribution<double> r(0.2, 0.9), p(-3.14159, 3.14159), u(-1, 1);
  std::vector<std::complex<double>> a{1.0};
  for (int k = 0; k < N; ++k) {
    const std::complex<double> z = std::polar(r(g), p(g));
    std::vector<std::complex<double>> n(a.size() + 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i) n[i] += a[i], n[i + 1] -= a[i] * z;
    a = n;
  }
  const std::complex<double> s(a0.re, a0.im);
  std::vector<Complex64f> taps(static_cast<size_t>(2 * N + 2));
  for (int k = 0; k <= N; ++k) taps[static_cast<size_t>(k)] = {u(g), u(g)};
  for (int k = 0; k <= N; ++k) {
    const std::complex<double> v = a[static_cast<size_t>(k)] * s;
    taps[static_cast<size_t>(N + 1 + k)] = {v.real(), v.imag()};
  }
  return taps;
}

// Look-ahead coefficients x[k][i] of y[n-1-i] in y[n+k] from c[1..N] (zero beyond N).
std::vector<std::vector<cld>> LookAhead(const std::vector<cld>& c, int N) {
  // Reads zero outside 1..N, so the sums below can reach past the filter's order: with N = 1 the
  // coefficients for k = 1 to 3 come from products alone.
  auto at = [&](int k) { return k >= 1 && k <= N ? c[static_cast<size_t>(k)] : cld(0); };
  std::vector<std::vector<cld>> x(4, std::vector<cld>(static_cast<size_t>(N)));
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < 4; ++k) {
      cld v = at(i + k + 1);
      // Replaces each newer output y[n+k-j] by its own expansion in the old outputs. The rows k -
      // j are finished by then because k rises in the inner loop. With N = 1 and c[1] = 0.5 this
      // gives 0.5, 0.25, 0.125, 0.0625.
      for (int j = 1; j <= k; ++j) v += at(j) * x[static_cast<size_t>(k - j)][static_cast<size_t>(i)];
      x[static_cast<size_t>(k)][static_cast<size_t>(i)] = v;
    }
  return x;
}

// The tolerance is 1e-13 of the wanted value plus 1e-13 of `scale`. A scale of 0 makes the test
// purely relative; a scale of 8 leaves an absolute slack of 8e-13 for look-ahead coefficients that
// cancel to nearly zero, where a relative bound could not be met.
void ExpectClose(long double want, double got, double scale, const char* what, int i) {
  EXPECT_LE(std::fabs(static_cast<double>(want) - got), 1e-13 * (scale + std::fabs(static_cast<double>(want))))
      << what << " " << i << " want " << static_cast<double>(want) << " got " << got;
}

// ---- statuses -----------------------------------------------------------------------------------------------------

TEST_P(IirState, StatusesComeInOrderAndWriteNothing) {
  // The complex taps are all zero, a0 included, which would be refused with -10 on a valid order.
  // Expecting -25 for them shows that the order is judged before the taps are looked at.
  const float t32[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const Complex32f t32c[8] = {};
  const double t64[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const Complex64f t64c[8] = {};
  Arena arena(64, 0);
  // A made-up address that is compared and never followed. Starting from it instead of null also
  // reveals a function that clears the out pointer on refusal.
  IIRState* const sentinel = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
  struct Case {
    int order;
    bool nullTaps, nullState, nullBuffer;
    StatusCode want;
  };
  // The first three cases combine a null pointer with an order below 1, so -8 there proves that
  // the pointers are checked before the order. The other three have good pointers and must get
  // -25, down to the lowest int.
  const Case cases[] = {
      {0, true, false, false, -8}, {0, false, true, false, -8}, {-3, false, false, true, -8},
      {0, false, false, false, -25}, {-1, false, false, false, -25}, {INT32_MIN, false, false, false, -25},
  };
  for (const Case& c : cases) {
    IIRState* s = sentinel;
    IIRState** pp = c.nullState ? nullptr : &s;
    uint8_t* buf = c.nullBuffer ? nullptr : arena.buffer;
    EXPECT_EQ(f.init(pp, c.nullTaps ? nullptr : t32, c.order, nullptr, buf), c.want);
    EXPECT_EQ(f.initC(pp, c.nullTaps ? nullptr : t32c, c.order, nullptr, buf), c.want);
    EXPECT_EQ(f.init64(pp, c.nullTaps ? nullptr : t64, c.order, nullptr, buf), c.want);
    EXPECT_EQ(f.init64C(pp, c.nullTaps ? nullptr : t64c, c.order, nullptr, buf), c.want);
    if (!c.nullBuffer) {  // the allocating forms take no buffer
      EXPECT_EQ(f.alloc(pp, c.nullTaps ? nullptr : t32, c.order, nullptr), c.want);
      EXPECT_EQ(f.allocC(pp, c.nullTaps ? nullptr : t32c, c.order, nullptr), c.want);
      EXPECT_EQ(f.alloc64(pp, c.nullTaps ? nullptr : t64, c.order, nullptr), c.want);
      EXPECT_EQ(f.alloc64C(pp, c.nullTaps ? nullptr : t64c, c.order, nullptr), c.want);
      EXPECT_EQ(f.biquad(pp, c.nullTaps ? nullptr : t32, c.order, nullptr), c.want);
      EXPECT_EQ(f.biquadC(pp, c.nullTaps ? nullptr : t32c, c.order, nullptr), c.want);
    }
    EXPECT_EQ(s, sentinel);
    EXPECT_TRUE(arena.Untouched());
  }
}

TEST_P(IirState, HugeOrdersAreRefusedBeforeAnyWrite) {
  // Byte counts beyond INT32_MAX at every level (the double-precision complex kind wraps near 14.1 million in 32
  // bits); Init refuses them too instead of carving past the caller's memory.
  const int order = 200000000;
  // Two taps stand in for an order of 200 million, so the size has to be refused before a0 is read
  // at index order + 1, which lies far beyond these arrays.
  const float t32[2] = {1, 1};
  const double t64[2] = {1, 1};
  const Complex32f t32c[2] = {{1, 0}, {1, 0}};
  const Complex64f t64c[2] = {{1, 0}, {1, 0}};
  Arena arena(64, 0);
  IIRState* s = nullptr;
  EXPECT_EQ(f.init(&s, t32, order, nullptr, arena.buffer), -9);
  EXPECT_EQ(f.initC(&s, t32c, order, nullptr, arena.buffer), -9);
  EXPECT_EQ(f.init64(&s, t64, order, nullptr, arena.buffer), -9);
  EXPECT_EQ(f.init64C(&s, t64c, order, nullptr, arena.buffer), -9);
  EXPECT_EQ(f.alloc(&s, t32, order, nullptr), -9);
  EXPECT_EQ(f.allocC(&s, t32c, order, nullptr), -9);
  EXPECT_EQ(f.alloc64(&s, t64, order, nullptr), -9);
  EXPECT_EQ(f.alloc64C(&s, t64c, order, nullptr), -9);
  EXPECT_EQ(f.biquad(&s, t32, order, nullptr), -9);
  EXPECT_EQ(f.biquadC(&s, t32c, order, nullptr), -9);
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(arena.Untouched());
  // By the formula in DocumentedInitSizes the count is 304 * 14200000 + 33088 = 4316833088, which
  // in 32 bits would wrap to a harmless-looking 21865792. Level 0 needs only 48 bytes per order,
  // 681600160 here, and that fits, so it is left out.
  if (level > 0) {
    EXPECT_GT(f.bytes(kII19, 14200000), int64_t{INT32_MAX});
  }
}

TEST_P(IirState, FailedAllocationLeavesTheOutPointer) {
  const double t64[4] = {1, 0.5, 2, -1};
  const Complex64f t64c[4] = {{1, 0}, {0.5, 0}, {2, 0}, {-1, 0}};
  IIRState* const sentinel = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
  IIRState* s = sentinel;
  // A setting of 0 makes the next allocation fail and -1 puts normal allocation back. The taps are
  // valid, with a0 = 2, so -9 can come from nothing else. The statuses are kept and compared after
  // the reset, so the checks themselves run with allocation working.
  frame::ownSetMallocFailAfter(0);
  const StatusCode a = f.alloc64(&s, t64, 1, nullptr);
  const StatusCode b = f.alloc64C(&s, t64c, 1, nullptr);
  frame::ownSetMallocFailAfter(-1);
  EXPECT_EQ(a, -9);
  EXPECT_EQ(b, -9);
  EXPECT_EQ(s, sentinel);
}

TEST_P(IirState, ZeroLeadingDenominatorIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Order 2: b0 b1 b2 a0 a1 a2.
  struct Real {
    double a0, b0;
    StatusCode want;
  };
  // Negative zero equals zero and is refused. NaN equals nothing, so it passes, and 1e-300 passes
  // because only an exact zero counts. A zero b0 is fine in a direct form, unlike in the biquad
  // cascades below.
  for (const Real& c : {Real{0.0, 1, -10}, Real{-0.0, 1, -10}, Real{nan, 1, 0}, Real{2, 0, 0}, Real{1e-300, 1, 0}}) {
    const double taps[6] = {c.b0, 0.5, 0.25, c.a0, 0.1, 0.2};
    const double init[2] = {3, 4};
    Arena arena(f.bytes(kII17, 2), 0);
    IIRState* s = nullptr;
    EXPECT_EQ(f.init64(&s, taps, 2, init, arena.buffer), c.want) << c.a0;
    // The state's place, header and delay line are written even when the preparation fails.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->id, kII17);
    // Slot 1 holds init[1], so the initial values were copied in the order given before the
    // denominator was refused.
    EXPECT_EQ(static_cast<const double*>(s->delayLine)[1], 4.0);
    // The out pointer behaves differently here than after a failed allocation: that leaves it as
    // it was, while a refused denominator must replace this marker with null.
    IIRState* t = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
    EXPECT_EQ(f.alloc64(&t, taps, 2, init), c.want);
    if (c.want == 0) {
      EXPECT_EQ(t->owned, 1);
      EXPECT_EQ(f.free64(t), 0);
    } else {
      EXPECT_EQ(t, nullptr);  // the block is released and not handed out
    }
  }
  struct Cplx {
    Complex64f a0, b0;
    StatusCode want;
  };
  // Both parts must be zero for a refusal, so (0, 1) is accepted. The case 1e-200 guards against a
  // test on the squared magnitude: 1e-400 underflows to zero in double and would refuse a valid
  // a0.
  for (const Cplx& c : {Cplx{{0, 0}, {1, 0}, -10}, Cplx{{-0.0, -0.0}, {1, 0}, -10}, Cplx{{0, 1}, {1, 0}, 0},
                        Cplx{{nan, 0}, {1, 0}, 0}, Cplx{{1, 0}, {0, 0}, 0}, Cplx{{1e-200, 0}, {1e-200, 0}, 0}}) {
    const Complex64f taps[4] = {c.b0, {0.5, 0}, c.a0, {0.25, 0}};
    IIRState* t = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
    EXPECT_EQ(f.alloc64C(&t, taps, 1, nullptr), c.want);
    if (c.want == 0) {
      EXPECT_EQ(f.free64C(t), 0);
    } else {
      EXPECT_EQ(t, nullptr);
    }
  }
}

// ---- sizes, carving, delay lines ----------------------------------------------------------------------------------

TEST_P(IirState, ByteCounts) {
  // Picks the column of expected sizes: level 0, levels 1 to 4, or level 5 and above.
  const int cls = level == 0 ? 0 : level <= 4 ? 1 : 2;
  struct Case {
    int32_t word;
    int n;
    int64_t want[3];
  };
  // The second number is the order, or the number of sections for the cascade words kII02 and
  // kII04. Order 2 of kII01 is listed beside order 4 because it alone grows from the second column
  // to the third, 4440 to 4840.
  const Case cases[] = {
      {kII01, 4, {208, 4536, 4536}},   {kII01, 2, {176, 4440, 4840}}, {kII02, 3, {224, 4840, 4840}},
      {kII03, 2, {224, 9040, 9136}},   {kII04, 2, {288, 10848, 10848}}, {kII17, 3, {224, 16864, 16864}},
      {kII19, 1, {208, 33392, 33392}},
  };
  for (const Case& c : cases) EXPECT_EQ(f.bytes(c.word, c.n), c.want[cls]) << std::hex << c.word << " " << c.n;
  // A count below one yields -1, which cannot be mistaken for the size of an empty state.
  EXPECT_EQ(f.bytes(kII01, 0), -1);
}

// The byte counts the reference gives for Init in caller memory, per tap type and level class, equal the counts the
// states are carved within (CheckCarving shows those hold at every misalignment).
TEST_P(IirState, DocumentedInitSizes) {
  const int cls = level == 0 ? 0 : level <= 4 ? 1 : 2;
  // Round a positive size up to the next multiple, leaving exact multiples alone: r16(36) is 48,
  // r16(48) is 48 and r32(40) is 64.
  auto r16 = [](int64_t x) { return (x + 15) / 16 * 16; };
  auto r32 = [](int64_t x) { return (x + 31) / 32 * 32; };
  // The run from 1 to 70 passes through each remainder of the 16- and 32-byte roundings; the
  // larger orders then show that the growth per order holds far out. They are kept in 64 bits so
  // that the formulas cannot overflow.
  std::vector<int64_t> orders;
  for (int64_t n = 1; n <= 70; ++n) orders.push_back(n);
  for (int64_t n : {127, 128, 1000, 4097, 100000}) orders.push_back(n);
  for (int64_t n : orders) {
    // The rounded terms are the room for 2n + 1 float taps, a0 being dropped, and for n + 1 delay
    // values, the last a spare zero. For n = 4: 128 + 48 + 32 = 208.
    const int64_t a = 128 + r16(8 * n + 4) + r16(4 * n + 4);
    const int64_t c = 128 + r32(16 * n + 8) + r32(8 * n + 8);
    // The 2n + 1 double taps take 16n + 8 bytes, which round up to 16n + 16 for any n, so that
    // rounding is already inside the constant. For n = 3: 144 + 48 + 32 = 224.
    const int64_t d = 144 + 16 * n + r16(8 * n + 8);
    // From level 5 up, order 2 keeps a matrix in place of the look-ahead table
    // (RealOrderTwoMatrixAtTheAvxLevels), hence its own constant: 176 + 4664 = 4840.
    const int64_t want01[3] = {a, a + 32 * n + 4200, n == 2 ? a + 4664 : a + 32 * n + 4200};
    const int64_t want03[3] = {c, c + 128 * n + 8560, c + 160 * n + 8592};
    const int64_t want17[3] = {d, d + 48 * n + 16496, d + 48 * n + 16496};
    // Complex doubles take 16 bytes each, so the taps and the delay line fall on multiples of 16
    // without rounding: 32n + 16 and 16n + 16 bytes, 48n + 32 together.
    const int64_t want19[3] = {48 * n + 160, 304 * n + 33088, 304 * n + 33088};
    const int N = static_cast<int>(n);
    EXPECT_EQ(f.bytes(kII01, N), want01[cls]) << "32f order " << n;
    EXPECT_EQ(f.bytes(kII03, N), want03[cls]) << "32fc order " << n;
    EXPECT_EQ(f.bytes(kII17, N), want17[cls]) << "64f order " << n;
    EXPECT_EQ(f.bytes(kII19, N), want19[cls]) << "64fc order " << n;
  }
}

// The value 1 for real and complex taps alike. The branch is taken at compile time because the
// complex types are built from two parts and not from a single number.
template <class T>
T One() {
  if constexpr (std::is_arithmetic_v<T>) return T(1);
  else return T{1, 0};
}

// Builds a state in memory of exactly the counted size, compares its header with LayoutFor, frees
// it, then builds it again without initial values. T selects the Init and Free functions while
// `word` selects size and layout, so a caller must pass a matching pair, such as double with
// kII17.
template <class T>
void CheckCarving(const Iir& f, int level, int32_t word, int N, int shift) {
  const int64_t size = f.bytes(word, N);
  Arena arena(size, shift);
  // The seed depends on order and shift alone, so a failing combination draws the same taps when
  // it is run again.
  std::mt19937 g(static_cast<unsigned>(N * 31 + shift));
  std::uniform_real_distribution<double> u(-1, 1);
  const bool cascade = iir::IsCascade(word);
  // A cascade takes six taps (b0 b1 b2 a0 a1 a2) and two delay values per section; a direct form
  // takes N + 1 taps on each side and N delay values.
  const int taps = cascade ? 6 * N : 2 * N + 2, delay = cascade ? 2 * N : N;
  std::vector<T> h(static_cast<size_t>(taps)), d(static_cast<size_t>(delay));
  auto fill = [&](std::vector<T>& v) {
    for (T& x : v) {
      if constexpr (std::is_arithmetic_v<T>) x = static_cast<T>(u(g));
      else x = {static_cast<decltype(x.re)>(u(g)), static_cast<decltype(x.re)>(u(g))};
    }
  };
  fill(h), fill(d);
  if (cascade) {
    for (int s = 0; s < N; ++s) h[static_cast<size_t>(6 * s + 3)] = One<T>();  // a0 = 1; b0 random, not zero
  } else {
    // Setting a0 to 1 rules out a refusal with -10. The other taps may describe an unstable
    // filter, which does no harm since nothing is filtered here.
    h[static_cast<size_t>(N + 1)] = One<T>();
  }
  IIRState* s = nullptr;
  StatusCode st = -1;
  if constexpr (std::is_same_v<T, float>) st = f.init(&s, h.data(), N, d.data(), arena.buffer);
  else if constexpr (std::is_same_v<T, Complex32f>) st = f.initC(&s, h.data(), N, d.data(), arena.buffer);
  else if constexpr (std::is_same_v<T, double>) st = f.init64(&s, h.data(), N, d.data(), arena.buffer);
  else st = f.init64C(&s, h.data(), N, d.data(), arena.buffer);
  ASSERT_EQ(st, 0);
  uint8_t* S = reinterpret_cast<uint8_t*>(s);
  // The state begins at the first 32-byte boundary inside the buffer, so up to 31 of the counted
  // bytes are lost in front of it: a shift of 1 loses 31, a shift of 31 loses 1 and a shift of 0
  // none.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(S) % 32, 0u);
  EXPECT_GE(S, arena.buffer);
  EXPECT_LT(S, arena.buffer + 32);
  EXPECT_TRUE(arena.GuardsHold(arena.buffer)) << "wrote outside the counted bytes";
  const iir::IirLayout o = iir::LayoutFor(word, level, N);
  EXPECT_EQ(s->id, word);
  EXPECT_EQ(s->taps, S + 96);
  EXPECT_EQ(s->delayLine, S + o.dly);
  EXPECT_EQ(s->order, cascade ? 2 * N : N);
  EXPECT_EQ(s->sectionCount, cascade ? N : 0);
  // A state in caller memory must not be marked as owned, since Free uses its own judgement of
  // ownership and the bytes here belong to the arena's vector.
  EXPECT_EQ(s->owned, 0);
  if (level > 0) {
    EXPECT_EQ(s->ffTable, S + o.ff);
    EXPECT_EQ(s->fbTable, S + o.fb);
    // A negative offset in the layout means the part does not exist for this kind and level. The
    // second work buffer must then be null, as checked below.
    if (o.aux >= 0) {
      EXPECT_EQ(s->auxTable, S + o.aux);
    }
    EXPECT_EQ(s->workBuf, S + o.work);
    EXPECT_EQ(s->workBuf2, o.work2 >= 0 ? S + o.work2 : nullptr);
    // Single-precision complex states promise 32-byte alignment for these three parts and the
    // other kinds 16. This has to hold for the addresses themselves, whatever the shift of the
    // caller's buffer.
    for (void* p : {s->ffTable, s->fbTable, s->workBuf})
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (word == kII03 || word == kII04 ? 32 : 16), 0u) << word;
  }
  // The delay line as given (not reversed), then the spare zero of arbitrary-order kinds.
  const T* z = static_cast<const T*>(s->delayLine);
  EXPECT_EQ(std::memcmp(z, d.data(), sizeof(T) * d.size()), 0);
  if (!cascade) {
    const T zero{};
    EXPECT_EQ(std::memcmp(z + N, &zero, sizeof(T)), 0);
  }
  // Free leaves a state in caller memory as it was.
  std::vector<uint8_t> before(arena.bytes);
  StatusCode fr;
  if constexpr (std::is_same_v<T, float>) fr = f.free(s);
  else if constexpr (std::is_same_v<T, Complex32f>) fr = f.freeC(s);
  else if constexpr (std::is_same_v<T, double>) fr = f.free64(s);
  else fr = f.free64C(s);
  EXPECT_EQ(fr, 0);
  EXPECT_EQ(before, arena.bytes);
  // Without initial values the delay line is zero.
  std::vector<uint8_t> ones(arena.bytes.size(), 0xFF);
  // Overwrites the state with 0xFF first, so the zeros found below must have been written by the
  // second Init and cannot be left from earlier contents. Only the counted bytes are filled, which
  // leaves the guards alone.
  std::memcpy(arena.buffer, ones.data(), arena.count);
  if constexpr (std::is_same_v<T, double>) ASSERT_EQ(f.init64(&s, h.data(), N, nullptr, arena.buffer), 0);
  else if constexpr (std::is_same_v<T, Complex64f>) ASSERT_EQ(f.init64C(&s, h.data(), N, nullptr, arena.buffer), 0);
  else if constexpr (std::is_same_v<T, float>) ASSERT_EQ(f.init(&s, h.data(), N, nullptr, arena.buffer), 0);
  else ASSERT_EQ(f.initC(&s, h.data(), N, nullptr, arena.buffer), 0);
  // Covers the spare value of the direct forms too, hence N + 1 elements there and 2N for a
  // cascade.
  const std::vector<uint8_t> zeros(sizeof(T) * static_cast<size_t>(delay + (cascade ? 0 : 1)), 0);
  EXPECT_EQ(std::memcmp(s->delayLine, zeros.data(), zeros.size()), 0);
}

TEST_P(IirState, DoubleTapStatesAreCarvedInsideTheirBytes) {
  // The shifts bring the extremes of alignment loss: 0 bytes at shift 0, 31 at shift 1, 24 at
  // shift 8 and 1 at shift 31. Odd and even orders exercise both outcomes of the 16-byte rounding.
  for (int N : {1, 2, 3, 7, 40})
    for (int shift : {0, 1, 8, 31}) {
      CheckCarving<double>(f, level, kII17, N, shift);
      CheckCarving<Complex64f>(f, level, kII19, N, shift);
    }
}

TEST_P(IirState, FreeAcceptsItsWordsOnly) {
  EXPECT_EQ(f.free(nullptr), -8);
  EXPECT_EQ(f.freeC(nullptr), -8);
  EXPECT_EQ(f.free64(nullptr), -8);
  EXPECT_EQ(f.free64C(nullptr), -8);
  // A bare record on the stack is enough, because the id word alone decides whether a Free
  // function accepts it.
  IIRState rec{};
  struct Case {
    int32_t word;
    StatusCode want[4];  // Free_32f, Free_32fc, Free64f_32f, Free64fc_32fc
  };
  // Each known word is accepted by exactly one of the four functions, so real and complex, single
  // and double states cannot be released through each other's Free. The last two words belong to
  // none and are refused throughout.
  const Case cases[] = {
      {kII01, {0, -17, -17, -17}},         {kII02, {0, -17, -17, -17}},         {iir::kII29, {0, -17, -17, -17}},
      {kII03, {-17, 0, -17, -17}},         {kII04, {-17, 0, -17, -17}},         {kII17, {-17, -17, 0, -17}},
      {iir::kII18, {-17, -17, 0, -17}},    {kII19, {-17, -17, -17, 0}},         {iir::kII20, {-17, -17, -17, 0}},
      {0x49493035, {-17, -17, -17, -17}},  {0, {-17, -17, -17, -17}},
  };
  for (const Case& c : cases) {
    rec.id = c.word;
    // Must stay 0: the record was not allocated, so an accepting Free has nothing to give back.
    rec.owned = 0;
    EXPECT_EQ(f.free(&rec), c.want[0]) << std::hex << c.word;
    EXPECT_EQ(f.freeC(&rec), c.want[1]) << std::hex << c.word;
    EXPECT_EQ(f.free64(&rec), c.want[2]) << std::hex << c.word;
    EXPECT_EQ(f.free64C(&rec), c.want[3]) << std::hex << c.word;
    EXPECT_EQ(rec.id, c.word);
  }
}

// ---- taps and tables of the double-precision kinds ----------------------------------------------------------------

TEST_P(IirState, DoubleRealTapsExact) {
  // Powers of two keep each quotient and product exact, so equality can be asked for. Dividing by
  // a0 = 2 gives 0.5, 0.25 and -0.5, stored without a0.
  const double taps[4] = {1, 0.5, 2, -1};
  IIRState* s = nullptr;
  ASSERT_EQ(f.alloc64(&s, taps, 1, nullptr), 0);
  const double* t = static_cast<const double*>(s->taps);
  EXPECT_EQ(t[0], 0.5);
  EXPECT_EQ(t[1], 0.25);
  EXPECT_EQ(t[2], -0.5);
  if (level > 0) {
    // Each feed-forward tap is stored twice in a row, one copy for each half of a pair of doubles.
    const std::vector<double> ff(static_cast<const double*>(s->ffTable), static_cast<const double*>(s->ffTable) + 4);
    EXPECT_EQ(ff, (std::vector<double>{0.5, 0.5, 0.25, 0.25}));
    const double* b = static_cast<const double*>(s->fbTable);
    // The feedback coefficient is -a1 / a0 = 0.5. The first four entries are its powers 0.5 to
    // 0.0625, the weight of y[n-1] in y[n] to y[n+3]. The three rows after them hold the impulse
    // response 1, 0.5, 0.25, 0.125, each row starting one place later.
    EXPECT_EQ(std::vector<double>(b, b + 16), (std::vector<double>{0.5, 0.25, 0.125, 0.0625, 1, 0.5, 0.25, 0.125, 0,
                                                                   1, 0.5, 0.25, 0, 0, 1, 0.5}));
  }
  EXPECT_EQ(f.free64(s), 0);
}

TEST_P(IirState, DoubleComplexTapsExact) {
  const Complex64f taps[4] = {{1, 0}, {0.5, 0}, {2, 0}, {-1, 0}};
  IIRState* s = nullptr;
  ASSERT_EQ(f.alloc64C(&s, taps, 1, nullptr), 0);
  const double* t = static_cast<const double*>(s->taps);
  EXPECT_EQ(std::vector<double>(t, t + 6), (std::vector<double>{0.5, 0, 0.25, 0, -0.5, 0}));
  if (level > 0) {
    const double* ff = static_cast<const double*>(s->ffTable);
    const double* fb = static_cast<const double*>(s->fbTable);
    const double* aux = static_cast<const double*>(s->auxTable);
    EXPECT_EQ(std::vector<double>(ff, ff + 8), (std::vector<double>{0.5, 0, 0, 0.5, 0.25, 0, 0, 0.25}));
    EXPECT_EQ(std::vector<double>(fb, fb + 16), (std::vector<double>{0.5, 0, 0, 0.5, 0.25, 0, 0, 0.25, 0.125, 0, 0,
                                                                     0.125, 0.0625, 0, 0, 0.0625}));
    // The auxiliary table interleaves what a one-sample step needs: b0, then b1 and the negated
    // a1. The tap a1 is held as -0.5, so its entry here reads +0.5.
    EXPECT_EQ(std::vector<double>(aux, aux + 12),
              (std::vector<double>{0.5, 0, 0, 0.5, 0.25, 0, 0, 0.25, 0.5, 0, 0, 0.5}));
  }
  EXPECT_EQ(f.free64C(s), 0);
  // a0 = (0, 2): R = (0, -0.5).
  const Complex64f rot[4] = {{1, 0}, {0, 0}, {0, 2}, {0, 0}};
  ASSERT_EQ(f.alloc64C(&s, rot, 1, nullptr), 0);
  t = static_cast<const double*>(s->taps);
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[1], -0.5);
  EXPECT_EQ(f.free64C(s), 0);
}

TEST_P(IirState, DoubleRealTablesFollowTheirFormulas) {
  std::mt19937 g(11);
  for (int N : {1, 2, 3, 4, 5, 10, 33}) {
    const std::vector<double> h = StableReal(N, g);
    IIRState* s = nullptr;
    ASSERT_EQ(f.alloc64(&s, h.data(), N, nullptr), 0);
    const long double a0 = h[static_cast<size_t>(N + 1)];
    const double* t = static_cast<const double*>(s->taps);
    std::vector<cld> c(static_cast<size_t>(N + 1));
    // With scale 0 the comparison is purely relative, which a single division per tap can meet.
    for (int k = 0; k <= N; ++k) ExpectClose(h[static_cast<size_t>(k)] / a0, t[k], 0, "B", k);
    for (int k = 1; k <= N; ++k) {
      ExpectClose(h[static_cast<size_t>(N + 1 + k)] / a0, t[N + k], 0, "A", k);
      // The recurrence adds its feedback terms, so the coefficients are the negated denominator
      // taps. Index 0 stays zero and is not used.
      c[static_cast<size_t>(k)] = -h[static_cast<size_t>(N + 1 + k)] / a0;
    }
    if (level > 0) {
      const double* ff = static_cast<const double*>(s->ffTable);
      const double* fb = static_cast<const double*>(s->fbTable);
      for (int k = 0; k <= N; ++k) {
        EXPECT_EQ(ff[2 * k], t[k]);
        EXPECT_EQ(ff[2 * k + 1], t[k]);
      }
      const auto x = LookAhead(c, N);
      // Four entries per past output: i selects y[n-1-i] and k the output y[n+k] it feeds.
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < 4; ++k) ExpectClose(x[size_t(k)][size_t(i)].real(), fb[4 * i + k], 8, "x", 4 * i + k);
      // The weights of y[n-1] in y[n], y[n+1] and y[n+2] are also the impulse response after its
      // leading 1, so these rows reuse fb[0] to fb[2]. They are compared exactly because they must
      // be copies and not a second computation.
      const double rows[12] = {1, fb[0], fb[1], fb[2], 0, 1, fb[0], fb[1], 0, 0, 1, fb[0]};
      for (int k = 0; k < 12; ++k) EXPECT_EQ(fb[4 * N + k], rows[k]);
    }
    EXPECT_EQ(f.free64(s), 0);
  }
}

TEST_P(IirState, DoubleComplexTablesFollowTheirFormulas) {
  std::mt19937 g(12);
  for (int N : {1, 2, 3, 4, 5, 10, 33}) {
    const std::vector<Complex64f> h = StableComplex(N, g);
    IIRState* s = nullptr;
    ASSERT_EQ(f.alloc64C(&s, h.data(), N, nullptr), 0);
    const cld a0(h[static_cast<size_t>(N + 1)].re, h[static_cast<size_t>(N + 1)].im);
    const Complex64f* t = static_cast<const Complex64f*>(s->taps);
    std::vector<cld> c(static_cast<size_t>(N + 1)), B(static_cast<size_t>(N + 1));
    for (int k = 0; k <= N; ++k) {
      const Complex64f v = h[static_cast<size_t>(k)];
      B[size_t(k)] = cld(v.re, v.im) / a0;
      ExpectClose(B[size_t(k)].real(), t[k].re, 1, "B.re", k);
      ExpectClose(B[size_t(k)].imag(), t[k].im, 1, "B.im", k);
    }
    for (int k = 1; k <= N; ++k) {
      const Complex64f v = h[static_cast<size_t>(N + 1 + k)];
      const cld A = cld(v.re, v.im) / a0;
      ExpectClose(A.real(), t[N + k].re, 1, "A.re", k);
      ExpectClose(A.imag(), t[N + k].im, 1, "A.im", k);
      c[size_t(k)] = -A;
    }
    if (level > 0) {
      const double* ff = static_cast<const double*>(s->ffTable);
      const double* fb = static_cast<const double*>(s->fbTable);
      const double* aux = static_cast<const double*>(s->auxTable);
      // Each complex value is stored as re, im, im, re, so the swapped pair needed for the cross
      // products of a complex multiplication is at hand. Exact equality is right, since these are
      // copies of the stored taps.
      auto mirrored = [](const double* p, Complex64f v) {
        return p[0] == v.re && p[1] == v.im && p[2] == v.im && p[3] == v.re;
      };
      for (int k = 0; k <= N; ++k) EXPECT_TRUE(mirrored(ff + 4 * k, t[k])) << k;
      EXPECT_TRUE(mirrored(aux, t[0]));
      // After b0 the table holds one group of eight doubles per delay, b_j and then -a_j. For j =
      // 1 these start at 4 and 8, as in the twelve values of DoubleComplexTapsExact.
      for (int j = 1; j <= N; ++j) {
        EXPECT_TRUE(mirrored(aux + 8 * j - 4, t[j])) << j;
        EXPECT_TRUE(mirrored(aux + 8 * j, Complex64f{-t[N + j].re, -t[N + j].im})) << j;
      }
      const auto x = LookAhead(c, N);
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < 4; ++k) {
          // Sixteen doubles per past output and four per new output, the four being one mirrored
          // complex value.
          const double* e = fb + 16 * i + 4 * k;
          ExpectClose(x[size_t(k)][size_t(i)].real(), e[0], 8, "x.re", 4 * i + k);
          ExpectClose(x[size_t(k)][size_t(i)].imag(), e[1], 8, "x.im", 4 * i + k);
          EXPECT_EQ(e[1], e[2]);
          EXPECT_EQ(e[0], e[3]);
        }
    }
    EXPECT_EQ(f.free64C(s), 0);
  }
}

TEST_P(IirState, ComplexLeadingDenominatorOutsideTheSquareRange) {
  // |a0|^2 would underflow or overflow in double; the normalised taps still come out right.
  for (const double scale : {1e-200, 1e-300, 1e200, 1e300}) {
    // Numerator and denominator share the factor `scale`, so the normalised taps must come out the
    // same for each of the four scales.
    const Complex64f taps[4] = {{scale, 0}, {0.5 * scale, 0.5 * scale}, {scale, scale}, {0, -0.5 * scale}};
    IIRState* s = nullptr;
    ASSERT_EQ(f.alloc64C(&s, taps, 1, nullptr), 0);
    const Complex64f* t = static_cast<const Complex64f*>(s->taps);
    // b0 / a0 = 1 / (1 + i) = (0.5, -0.5); b1 / a0 = 0.5; a1 / a0 = -0.5 i / (1 + i) = (-0.25, -0.25).
    const Complex64f want[3] = {{0.5, -0.5}, {0.5, 0}, {-0.25, -0.25}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(t[k].re, want[k].re, 1e-15) << scale << " " << k;
      EXPECT_NEAR(t[k].im, want[k].im, 1e-15) << scale << " " << k;
    }
    EXPECT_EQ(f.free64C(s), 0);
  }
}


// ---- taps and tables of the single-precision kinds ---------------------------------------------------------------

std::vector<float> Floats(const void* p, int n) {
  const float* f = static_cast<const float*>(p);
  return std::vector<float>(f, f + n);
}

TEST_P(IirState, BiQuadRealTablesExact) {
  const float taps[6] = {2, 4, 2, 2, 1, 0.5f};
  IIRState* s = nullptr;
  ASSERT_EQ(f.biquad(&s, taps, 1, nullptr), 0);
  EXPECT_EQ(s->order, 2);
  EXPECT_EQ(s->sectionCount, 1);
  // Five taps are kept per section, a0 being divided out: 2 4 2 | 2 1 0.5 becomes 1 2 1 | 0.5
  // 0.25.
  EXPECT_EQ(Floats(s->taps, 5), (std::vector<float>{1, 2, 1, 0.5f, 0.25f}));
  if (level > 0) {
    EXPECT_EQ(Floats(s->ffTable, 12), (std::vector<float>{1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1}));
    // With c1 = -0.5 and c2 = -0.25, the weights of y[n-1] are c1 = -0.5, then c2 + c1 * c1 = 0,
    // then c2 * -0.5 = 0.125, then c1 * 0.125 = -0.0625. The next four do the same for y[n-2],
    // starting from c2, and the impulse rows follow.
    EXPECT_EQ(Floats(s->fbTable, 20), (std::vector<float>{-0.5f, 0, 0.125f, -0.0625f, -0.25f, 0.125f, 0, -0.03125f, 1,
                                                          -0.5f, 0, 0.125f, 0, 1, -0.5f, 0, 0, 0, 1, -0.5f}));
    EXPECT_EQ(Floats(s->auxTable, 8), (std::vector<float>{1, 2, 1, 0, -0.5f, -0.25f, 0, 0}));
    EXPECT_EQ(s->workBuf2, nullptr);
  }
  EXPECT_EQ(f.free(s), 0);
}

TEST_P(IirState, BiQuadRefusalsInSectionOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float b0, a0;  // of the second of three sections
    StatusCode want;
  };
  // A section needs both b0 and a0 nonzero, with either sign of zero refused. NaN compares unequal
  // to zero, so it passes and is carried into the taps.
  for (const Case& c : {Case{1, 0, -10}, Case{1, -0.0f, -10}, Case{0, 1, -10}, Case{0, 0, -10}, Case{1, nan, 0},
                        Case{-0.0f, 2, -10}}) {
    // The faulty values sit in the middle section between two good ones, so a check that looked at
    // only the first or the last section would let them through.
    std::vector<float> taps = {1, 0.5f, 0.25f, 1, 0.1f, 0.2f, c.b0, 1, 0, c.a0, 0, 0, 1, 0, 0, 1, 0, 0};
    IIRState* s = reinterpret_cast<IIRState*>(uintptr_t{0x1234});
    EXPECT_EQ(f.biquad(&s, taps.data(), 3, nullptr), c.want) << c.b0 << " " << c.a0;
    if (c.want == 0) {
      // With five stored taps per section, index 5 is b0 of the second section, 1 / NaN.
      EXPECT_TRUE(std::isnan(static_cast<const float*>(s->taps)[5]));
      EXPECT_EQ(f.free(s), 0);
    } else {
      EXPECT_EQ(s, nullptr);
    }
  }
  // A pure delay (b0 = 0) describes a valid filter but is refused; complex zeros alike, one zero part is not zero.
  const Complex32f ct[6] = {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}};
  IIRState* s = nullptr;
  EXPECT_EQ(f.biquadC(&s, ct, 1, nullptr), -10);
  const Complex32f ok[6] = {{0, 1}, {1, 0}, {0, 0}, {0, 2}, {0, 0}, {0, 0}};
  ASSERT_EQ(f.biquadC(&s, ok, 1, nullptr), 0);
  // b0 / a0 = i / 2i = 0.5
  EXPECT_EQ(static_cast<const Complex32f*>(s->taps)[0].re, 0.5f);
  EXPECT_EQ(static_cast<const Complex32f*>(s->taps)[0].im, 0.0f);
  EXPECT_EQ(f.freeC(s), 0);
}

TEST_P(IirState, ComplexBiQuadLeadingDenominatorOutsideTheSquareRange) {
  // |a0|^2 in single precision would be zero or infinite; the taps come out finite and right.
  for (const float scale : {1e-25f, 1e-35f, 1e25f, 3e38f}) {
    // The squares leave the float range in both directions: 1e-25 squared lies below the smallest
    // float and 1e25 squared above the largest. Here too the common factor cancels, so one set of
    // wanted taps serves each scale.
    const Complex32f taps[6] = {{scale, 0}, {0, scale}, {0.5f * scale, 0}, {scale, 0}, {0, 0.5f * scale}, {0.25f * scale, 0}};
    IIRState* s = nullptr;
    ASSERT_EQ(f.biquadC(&s, taps, 1, nullptr), 0) << scale;
    const Complex32f* t = static_cast<const Complex32f*>(s->taps);
    const Complex32f want[5] = {{1, 0}, {0, 1}, {0.5f, 0}, {0, 0.5f}, {0.25f, 0}};
    for (int k = 0; k < 5; ++k) {
      EXPECT_NEAR(t[k].re, want[k].re, 1e-6) << scale << " " << k;
      EXPECT_NEAR(t[k].im, want[k].im, 1e-6) << scale << " " << k;
    }
    EXPECT_EQ(f.freeC(s), 0);
  }
}

TEST_P(IirState, ComplexOrderOneTablesExact) {
  const Complex32f taps[4] = {{1, 0}, {0.5f, 0}, {2, 0}, {-1, 0}};
  IIRState* s = nullptr;
  ASSERT_EQ(f.allocC(&s, taps, 1, nullptr), 0);
  EXPECT_EQ(Floats(s->taps, 6), (std::vector<float>{0.5f, 0, 0.25f, 0, -0.5f, 0}));
  // Levels 1 to 4 keep real and imaginary parts apart: four copies of the real part, then four of
  // the imaginary part, for each tap.
  if (level > 0 && level < 5) {
    EXPECT_EQ(Floats(s->ffTable, 16), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0.25f, 0.25f, 0.25f,
                                                          0.25f, 0, 0, 0, 0}));
    EXPECT_EQ(Floats(s->fbTable, 32),
              (std::vector<float>{0.5f, 0, 0.25f, 0, 0, 0.5f, 0, 0.25f, 0.125f, 0, 0.0625f, 0, 0, 0.125f, 0, 0.0625f,
                                  1, 0, 0.5f, 0, 0, 1, 0, 0.5f, 0.25f, 0, 0.125f, 0, 0, 0.25f, 0, 0.125f}));
  }
  // From level 5 a row spans four complex values, so the weights 0.5 to 0.0625 of y[n-1] stand
  // together, followed by the same weights turned by i.
  if (level >= 5) {
    EXPECT_EQ(Floats(s->fbTable, 16), (std::vector<float>{0.5f, 0, 0.25f, 0, 0.125f, 0, 0.0625f, 0, 0, 0.5f, 0,
                                                          0.25f, 0, 0.125f, 0, 0.0625f}));
    EXPECT_EQ(Floats(static_cast<const float*>(s->fbTable) + 16, 16),
              (std::vector<float>{0, 0, 0.5f, 0, 0.25f, 0, 0.125f, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0, 0.125f}));
    // Each step of 16 floats delays the response by one more output: the block at 16 starts with
    // one empty complex slot and this one with three, leaving a single weight of 0.5.
    EXPECT_EQ(Floats(static_cast<const float*>(s->fbTable) + 48, 16),
              (std::vector<float>{0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f}));
  }
  if (level > 0) {
    const float* aux = static_cast<const float*>(s->auxTable);
    EXPECT_EQ(Floats(aux, 4), (std::vector<float>{0.5f, 0.5f, 0, 0}));
    // Only the first two floats of each group of four are compared; the test makes no demand on
    // the other two.
    for (int k : {0, 1, 4, 5, 8, 9, 12, 13}) {
      const float want[16] = {0.25f, 0.25f, 0, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0};
      EXPECT_EQ(aux[4 + k], want[k]) << k;
    }
  }
  EXPECT_EQ(f.freeC(s), 0);
  // b0 = 0 is accepted; a0 = (1e-30, 0) gives finite taps.
  const Complex32f tiny[4] = {{1, 0}, {0, 0}, {1e-30f, 0}, {0, 0}};
  ASSERT_EQ(f.allocC(&s, tiny, 1, nullptr), 0);
  // The tolerance of 1e24 is one part in a million of 1e30. Squaring a0 = 1e-30 in single
  // precision would give zero, so a finite tap shows that the division avoids the square.
  EXPECT_NEAR(static_cast<const Complex32f*>(s->taps)[0].re, 1e30f, 1e24f);
  EXPECT_EQ(f.freeC(s), 0);
  const Complex32f zero[4] = {{0, 0}, {0, 0}, {-0.0f, -0.0f}, {0, 0}};
  EXPECT_EQ(f.allocC(&s, zero, 1, nullptr), -10);
}

TEST_P(IirState, RealOrderTablesFollowTheirPasses) {
  // Order 1: F[1] = (c, c^2, c^3, c^4) and the impulse rows.
  const float one[4] = {1, 0.5f, 2, 1};  // c1 = -0.5
  IIRState* s = nullptr;
  ASSERT_EQ(f.alloc(&s, one, 1, nullptr), 0);
  EXPECT_EQ(Floats(s->taps, 3), (std::vector<float>{0.5f, 0.25f, 0.5f}));
  if (level > 0) {
    EXPECT_EQ(Floats(s->ffTable, 8), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(Floats(s->fbTable, 16), (std::vector<float>{-0.5f, 0.25f, -0.125f, 0.0625f, 1, -0.5f, 0.25f, -0.125f,
                                                          0, 1, -0.5f, 0.25f, 0, 0, 1, -0.5f}));
  }
  EXPECT_EQ(f.free(s), 0);
  // Orders 3 to 6 against the recurrence F[m][j] = sum c_i F[m][j-i] + c_{m+j} in long double.
  std::mt19937 g(5);
  for (int N : {2, 3, 4, 6}) {
    const std::vector<double> hd = StableReal(N, g, 2.0);
    const std::vector<float> h(hd.begin(), hd.end());
    ASSERT_EQ(f.alloc(&s, h.data(), N, nullptr), 0);
    // The expected taps are formed by multiplying with the reciprocal. With a0 = 2 that is exactly
    // 0.5, so the comparisons below can ask for equality.
    const float r = 1.0f / h[static_cast<size_t>(N + 1)];
    const float* t = static_cast<const float*>(s->taps);
    for (int k = 0; k <= N; ++k) EXPECT_EQ(t[k], h[static_cast<size_t>(k)] * r);
    for (int k = 1; k <= N; ++k) EXPECT_EQ(t[N + k], h[static_cast<size_t>(N + 1 + k)] * r);
    // Order 2 is left out from level 5 up, where the feedback table is a matrix of another shape,
    // checked in the next test.
    if (level > 0 && !(level >= 5 && N == 2)) {
      std::vector<cld> c(static_cast<size_t>(N + 1));
      // Starts from the rounded taps the state holds, not from the double-precision design, so the
      // tolerance has to cover only the arithmetic of the table itself.
      for (int k = 1; k <= N; ++k) c[size_t(k)] = -static_cast<long double>(t[N + k]);
      const auto x = LookAhead(c, N);
      const float* fb = static_cast<const float*>(s->fbTable);
      for (int m = 1; m <= N; ++m)
        for (int j = 0; j < 4; ++j)
          EXPECT_NEAR(fb[4 * (m - 1) + j], static_cast<double>(x[size_t(j)][size_t(m - 1)].real()), 4e-6) << m;
      const float rows[12] = {1, fb[0], fb[1], fb[2], 0, 1, fb[0], fb[1], 0, 0, 1, fb[0]};
      for (int k = 0; k < 12; ++k) EXPECT_EQ(fb[4 * N + k], rows[k]);
      for (int k = 0; k <= N; ++k)
        for (int l = 0; l < 4; ++l) EXPECT_EQ(static_cast<const float*>(s->ffTable)[4 * k + l], t[k]);
    }
    EXPECT_EQ(f.free(s), 0);
  }
}

TEST_P(IirState, RealOrderTwoMatrixAtTheAvxLevels) {
  const float h[6] = {0.5f, 0.25f, 0.125f, 1, -0.5f, 0.25f};  // B = h[0..2], A1 = -0.5, A2 = 0.25
  IIRState* s = nullptr;
  ASSERT_EQ(f.alloc(&s, h, 2, nullptr), 0);
  if (level >= 5) {
    const float* M = static_cast<const float*>(s->fbTable);
    // Twelve columns of eight floats fill indices 0 to 95; the 24 floats after them must be zero.
    for (int k = 96; k < 120; ++k) EXPECT_EQ(M[k], 0.0f) << k;
    // Column j is y[n+j] as a function of x[n-2..n+7], y[n-2], y[n-1]: run the recurrence on unit vectors.
    for (int q = 0; q < 12; ++q) {
      // X[0] and X[1] are the two inputs before the block and X[2] to X[9] its eight inputs.
      // Columns 0 to 9 of the matrix belong to these, and columns 10 and 11 to the two old
      // outputs.
      double X[10] = {}, Y[10] = {};  // Y[0], Y[1] = y[n-2], y[n-1]
      if (q < 10) X[q] = 1;
      if (q == 10) Y[0] = 1;
      if (q == 11) Y[1] = 1;
      for (int j = 0; j < 8; ++j) {
        Y[j + 2] = 0.5 * X[j + 2] + 0.25 * X[j + 1] + 0.125 * X[j] + 0.5 * Y[j + 1] - 0.25 * Y[j];
        EXPECT_NEAR(M[8 * q + j], Y[j + 2], 1e-6) << q << " " << j;
        // An output cannot depend on an input that comes later. Column 5 is x[n+3], so its entries
        // for y[n] to y[n+2] must be exactly zero, not merely small.
        if (q >= 2 && q < 10 && q - 2 > j) {
          EXPECT_EQ(M[8 * q + j], 0.0f);
        }
      }
    }
    // The weight of y[n-1] in y[n] is -A1, here 0.5, held without rounding.
    EXPECT_EQ(M[8 * 11], 0.5f);
  }
  EXPECT_EQ(f.free(s), 0);
}

TEST_P(IirState, SinglePrecisionStatesAreCarvedInsideTheirBytes) {
  // Order 2 is included because its size and table differ from level 5 up. The shift of 13 is not
  // a multiple of a float's size, so the caller's pointer need not even suit the tap type.
  for (int N : {1, 2, 3, 5, 16})
    for (int shift : {0, 4, 13, 31}) {
      CheckCarving<float>(f, level, kII01, N, shift);
      CheckCarving<Complex32f>(f, level, kII03, N, shift);
    }
}

TEST_P(IirState, CascadesAreCarvedInsideTheirBytes) {
  for (int S : {1, 2, 3, 5}) {
    for (int complex = 0; complex < 2; ++complex) {
      const int32_t word = complex ? kII04 : kII02;
      // Twelve floats per section make six complex taps; a real cascade reads only the first half.
      // The value 0.5 throughout keeps b0 and a0 nonzero, which a section must have to be
      // accepted.
      std::vector<float> t(static_cast<size_t>(12 * S), 0.5f);
      std::vector<float> d(static_cast<size_t>(4 * S));
      for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(i) + 0.25f;
      IIRState* s = nullptr;
      frame::ownSetMallocFailAfter(-1);
      const StatusCode st = complex ? f.biquadC(&s, reinterpret_cast<const Complex32f*>(t.data()), S,
                                                reinterpret_cast<const Complex32f*>(d.data()))
                                    : f.biquad(&s, t.data(), S, d.data());
      ASSERT_EQ(st, 0);
      const uint8_t* B = reinterpret_cast<const uint8_t*>(s);
      const iir::IirLayout o = iir::LayoutFor(word, level, S);
      // Cascades are built here through the allocating functions, so the state owns its memory and
      // must be freed at the end of each round.
      EXPECT_EQ(s->owned, 1);
      EXPECT_EQ(s->order, 2 * S);
      EXPECT_EQ(s->sectionCount, S);
      EXPECT_EQ(s->delayLine, B + o.dly);
      EXPECT_EQ(std::memcmp(s->delayLine, d.data(), static_cast<size_t>(complex ? 16 * S : 8 * S)), 0);
      if (level > 0) {
        EXPECT_EQ(s->workBuf, B + o.work);
        // No guard bytes surround an allocated state, so the layout's end is held against the byte
        // count instead.
        EXPECT_LE(o.end, f.bytes(word, S));
        if (complex && level >= 5) {
          EXPECT_EQ(reinterpret_cast<uintptr_t>(s->workBuf) % 32, 0u);
        }
      }
      EXPECT_EQ(complex ? f.freeC(s) : f.free(s), 0);
    }
  }
}

QUILLON_AT_EVERY_LEVEL(IirState);

}  // namespace
}  // namespace quillon::test
