// Multi-rate FIR states at every level: the constructors' check order and refusals, the worked layouts of each kind
// and tap type (header values, region offsets, tables per level, block sizes), the kind choice at its edges, and
// filtering with random call splits, in place and out of place, against y[m] = sum h[mD + dP - (iU + uP)] x[i]
// computed in long double.
#include <gtest/gtest.h>

#include <complex>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "filters/fir/fir.h"
#include "frame/alloc.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

// The macro names the list of entry declarations and has to be defined before the next include,
// which reads it. The mx:: names used below come from there.
#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

using cld = std::complex<long double>;

// One level's entries as function pointers, so each test body is written once and run on any
// level. The types are taken from the mx declarations, so an entry whose signature differs in
// another level stops the build in At.
struct Mr {
  decltype(&mx::tulsFIRMRInit_32f) init;
  decltype(&mx::tulsFIRMRInit_32fc) initC;
  decltype(&mx::tulsFIRMRInitAlloc_32f) alloc;
  decltype(&mx::tulsFIRMRInitAlloc_32fc) allocC;
  decltype(&mx::ownsFIRMRBuild64f) build64;
  decltype(&mx::ownsFIRMRBuild64fc) build64c;
  decltype(&mx::ownsFIRMRStateBytes) bytes;
  decltype(&mx::tulsFIR_32f) fir;
  decltype(&mx::tulsFIR_32f_I) firI;
  decltype(&mx::tulsFIR_32fc) firC;
  decltype(&mx::tulsFIR_32fc_I) firCI;
  decltype(&mx::tulsFIRFree_32f) free;
  decltype(&mx::tulsFIRFree_32fc) freeC;
  decltype(&mx::tulsFIROne_32f) one;
  decltype(&mx::ownsFIRMRFilter64f_32f) mr64;
  decltype(&mx::ownsFIRMRFilter64fc_32fc) mr64c;
};

Mr At(int level) {
// The initializer is positional and must follow the field order of Mr. Several entries share a
// signature, such as the two frees, so a swapped pair would compile and quietly test the wrong
// function.
#define QUILLON_MR_AT(ns)                                                                                          \
  Mr{&ns::tulsFIRMRInit_32f, &ns::tulsFIRMRInit_32fc, &ns::tulsFIRMRInitAlloc_32f, &ns::tulsFIRMRInitAlloc_32fc,   \
     &ns::ownsFIRMRBuild64f,  &ns::ownsFIRMRBuild64fc, &ns::ownsFIRMRStateBytes,   &ns::tulsFIR_32f,               \
     &ns::tulsFIR_32f_I,      &ns::tulsFIR_32fc,       &ns::tulsFIR_32fc_I,        &ns::tulsFIRFree_32f,           \
     &ns::tulsFIRFree_32fc,   &ns::tulsFIROne_32f,         &ns::ownsFIRMRFilter64f_32f, &ns::ownsFIRMRFilter64fc_32fc}
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_MR_AT);
#undef QUILLON_MR_AT
}

class FirMR : public LevelTest {
 protected:
  // Each test gets the table of its own level. The plain level number is kept beside it because
  // level 0 expects other table layouts than the rest.
  Mr f = At(GetParam());
  int level = GetParam();
};

// A caller buffer of `bytes` at an offset from a 64-byte boundary, followed by guard bytes that must stay intact.
struct Buffer {
  // The 128 spare bytes cover the worst alignment: p lies at most 63 + offset bytes into raw,
  // which leaves at least 65 bytes behind the caller's n, more than the 48 that GuardIntact reads.
  std::vector<uint8_t> raw;
  // Points into raw, so a copied Buffer would still point at the storage of its source.
  uint8_t* p;
  int64_t bytes;
  Buffer(int64_t n, int offset) : raw(static_cast<size_t>(n + offset + 64 + 64), 0xA5), bytes(n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(raw.data());
    // Rounds up to a multiple of 64 and then adds the offset: an address ending in 0x30 with
    // offset 5 becomes one ending in 0x45. Odd offsets hand the constructors a deliberately
    // misaligned buffer.
    p = reinterpret_cast<uint8_t*>(((a + 63) & ~uintptr_t{63}) + static_cast<uintptr_t>(offset));
  }
  bool GuardIntact() const {
    for (int k = 0; k < 48; ++k)
      if (p[bytes + k] != 0xA5) return false;
    return true;
  }
};

// Byte distance of a region from the end of the header record, so the expected offsets do not
// depend on where the caller's buffer was aligned.
int64_t Off(const FIRState* st, const void* p) {
  return static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(st) - fir::kRecordBytes;
}

// y[m] for m < outputs: the history (newest first) stands for x[-1], x[-2], ...
std::vector<cld> Reference(const std::vector<cld>& h, int U, int uP, int D, int dP, const std::vector<cld>& hist,
                           const std::vector<cld>& x, int64_t outputs) {
  const int64_t L = static_cast<int64_t>(h.size());
  std::vector<cld> y(static_cast<size_t>(outputs));
  for (int64_t m = 0; m < outputs; ++m) {
    // Position of output m on the upsampled axis, where input i stands at i * U. The tap that
    // meets x[i] is then h[t - i * U].
    const int64_t t = m * D + dP - uP;
    cld s = 0;
    // Starts at the smallest i whose tap index is at most L - 1, a division rounded up. The second
    // form handles a negative numerator: with L = 7, U = 2, t = 3 it gives -(3 / 2) = -1, tap 5,
    // while i = -2 would need tap 7.
    for (int64_t i = (t - (L - 1) >= 0 ? (t - (L - 1) + U - 1) / U : -((L - 1 - t) / U)); i * U <= t; ++i) {
      const int64_t k = t - i * U;
      if (k < 0 || k >= L) continue;
      // Sample -1 is hist[0], sample -2 is hist[1], and anything older than the history counts as
      // zero. With dP < D and n * U outputs, i never passes the n * D samples given.
      const cld v = i >= 0 ? x[static_cast<size_t>(i)]
                           : (-1 - i < static_cast<int64_t>(hist.size()) ? hist[static_cast<size_t>(-1 - i)] : 0);
      s += h[static_cast<size_t>(k)] * v;
    }
    y[static_cast<size_t>(m)] = s;
  }
  return y;
}

// Sum of |h| * |x| over the output's terms, the scale of its rounding error.
long double Scale(const std::vector<cld>& h, const std::vector<cld>& x) {
  // One figure bounds the terms of every output: the sum of |h| times the largest |x|. An all-zero
  // signal uses 1 instead, so the tolerance does not shrink to nothing.
  long double hs = 0, xs = 0;
  for (const cld& v : h) hs += std::abs(v);
  for (const cld& v : x) xs = std::max(xs, std::abs(v));
  return hs * (xs > 0 ? xs : 1);
}

// L taps, up factor U with phase uP in 0..U-1, down factor D with phase dP in 0..D-1. One
// iteration takes D samples and gives U outputs.
struct Case {
  int L, U, uP, D, dP;
};

// Kinds 1 to 3 (real taps), edges of the kind choice, fewer taps than the up factor, odd and even taps per phase,
// U = 1 and U = D.
const Case kCases[] = {
    {7, 1, 0, 2, 1},   {6, 1, 0, 2, 0},  {9, 2, 1, 7, 3},  {8, 2, 0, 7, 6},  {10, 2, 1, 7, 0}, {12, 2, 1, 10, 7},
    {1, 3, 2, 1, 0},   {2, 5, 4, 3, 1},  {31, 4, 3, 3, 2}, {17, 3, 1, 2, 1}, {5, 1, 0, 1, 0},  {16, 5, 2, 5, 4},
    {40, 1, 0, 3, 2},  {33, 1, 0, 16, 9}, {64, 8, 5, 3, 1}, {3, 2, 1, 9, 8}};

// These numbers are also the type codes passed to ownsFIRMRStateBytes, and RunCase takes 2 and
// above as complex. Any type not listed falls through to 3.
template <class Tap>
constexpr int TypeOf() {
  if constexpr (std::is_same_v<Tap, float>) return 0;
  else if constexpr (std::is_same_v<Tap, double>) return 1;
  else if constexpr (std::is_same_v<Tap, Complex32f>) return 2;
  else return 3;
}

// Float and double values widen to long double exactly, so the reference carries no conversion
// error of its own.
template <class V>
cld Wide(const V& v) {
  if constexpr (std::is_arithmetic_v<V>) return cld(v, 0);
  else return cld(v.re, v.im);
}

// Builds a state of any tap type (null buffer: allocated).
template <class Tap, class S>
StatusCode Make(const Mr& f, FIRState** st, const Tap* h, const Case& c, const S* hist, uint8_t* buf) {
  // Single-precision taps have separate entries for a caller's buffer and for allocation. The
  // double-tap builders are one entry each and take the null buffer as the request to allocate.
  if constexpr (TypeOf<Tap>() == 0)
    return buf ? f.init(st, h, c.L, c.U, c.uP, c.D, c.dP, hist, buf) : f.alloc(st, h, c.L, c.U, c.uP, c.D, c.dP, hist);
  else if constexpr (TypeOf<Tap>() == 2)
    return buf ? f.initC(st, h, c.L, c.U, c.uP, c.D, c.dP, hist, buf)
               : f.allocC(st, h, c.L, c.U, c.uP, c.D, c.dP, hist);
  else if constexpr (TypeOf<Tap>() == 1) return f.build64(st, h, c.L, c.U, c.uP, c.D, c.dP, hist, buf);
  else return f.build64c(st, h, c.L, c.U, c.uP, c.D, c.dP, hist, buf);
}

template <class Tap, class S>
StatusCode Run(const Mr& f, const S* x, S* y, int n, FIRState* st) {
  // Equal pointers select the in-place entry, so the caller must already have put the input into
  // y. The double-tap filters have one entry for both roads.
  if constexpr (TypeOf<Tap>() == 0) return x == y ? f.firI(y, n, st) : f.fir(x, y, n, st);
  else if constexpr (TypeOf<Tap>() == 2) return x == y ? f.firCI(y, n, st) : f.firC(x, y, n, st);
  else if constexpr (TypeOf<Tap>() == 1) return f.mr64(x, y, n, st);
  else return f.mr64c(x, y, n, st);
}

// Filters a sequence of calls (out of place, then in place) and compares every output with the reference.
template <class Tap>
void RunCase(const Mr& f, const Case& c, bool allocated, int offset, std::mt19937& g) {
  constexpr int kType = TypeOf<Tap>();
  constexpr bool kC = kType >= 2;
  using S = std::conditional_t<kC, Complex32f, float>;
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  auto draw = [&]() {
    if constexpr (kC) return Complex32f{d(g), d(g)};
    else return d(g);
  };
  // Taps per phase, L / U rounded up, which is also the length of the history: 7 taps with U = 2
  // give 4.
  const int P = (c.L + c.U - 1) / c.U;
  std::vector<Tap> h(static_cast<size_t>(c.L));
  std::vector<S> hist(static_cast<size_t>(P));
  for (Tap& v : h) {
    // The factors near 1 give double taps that no float can hold. If a state rounded them to
    // single, the 1e-9 relative shift would exceed the 1e-12 term of the tolerance and show in
    // outputs whose terms nearly cancel.
    if constexpr (kType == 1) v = d(g) * (1.0 + 1e-9);
    else if constexpr (kType == 3) v = {d(g) * (1.0 + 1e-9), d(g) * (1.0 - 1e-9)};
    else v = draw();
  }
  for (S& v : hist) v = draw();
  FIRState* st = nullptr;
  const int64_t need = f.bytes(kType, c.L, c.U, c.D, allocated ? 1 : 0);
  ASSERT_GT(need, 0);
  Buffer buf(need, offset);
  // The extra parentheses keep the comma of the template arguments from splitting the macro's
  // arguments.
  ASSERT_EQ((Make<Tap, S>(f, &st, h.data(), c, hist.data(), allocated ? nullptr : buf.p)), 0);
  ASSERT_NE(st, nullptr);
  // Counts around the staging length, counts 1 + 3 + 7, a long one, then in place.
  const int e = st->id == fir::kFI01 ? 1 : st->dlyInLen / c.D;
  // The calls share one state, so each starts from the history the previous one left. The entry e
  // is 0 when D exceeds the staging length, which is why the loop raises every count to at least
  // 1.
  const std::vector<int> counts = {1, 3, 7, e, e + 1, 29, 60, 13, 45};
  // Indexes 7 and 8, the calls of 13 and 45 iterations, run in place.
  const size_t inPlaceFrom = 7;
  std::vector<S> all, out;
  for (size_t k = 0; k < counts.size(); ++k) {
    const int n = std::max(counts[k], 1);
    std::vector<S> x(static_cast<size_t>(n) * c.D);
    for (S& v : x) v = draw();
    all.insert(all.end(), x.begin(), x.end());
    // In place the array first holds n * D samples and then n * U outputs, so it needs room for
    // the larger of the two.
    std::vector<S> y(static_cast<size_t>(n) * std::max(c.U, c.D));
    if (k >= inPlaceFrom) std::copy(x.begin(), x.end(), y.begin());
    ASSERT_EQ((Run<Tap, S>(f, k >= inPlaceFrom ? y.data() : x.data(), y.data(), n, st)), 0);
    // Only the first n * U elements are outputs. When D > U the tail is not output and must stay
    // out of the comparison.
    out.insert(out.end(), y.begin(), y.begin() + static_cast<int64_t>(n) * c.U);
  }
  std::vector<cld> H, X, Hist;
  for (const Tap& v : h) H.push_back(Wide(v));
  for (const S& v : all) X.push_back(Wide(v));
  for (const S& v : hist) Hist.push_back(Wide(v));
  // The reference sees all calls as one unbroken stream, so a sample lost or repeated at a call
  // boundary shows up in the outputs after it.
  const std::vector<cld> ref = Reference(H, c.U, c.uP, c.D, c.dP, Hist, X, static_cast<int64_t>(out.size()));
  const long double scale = Scale(H, X);
  for (size_t m = 0; m < out.size(); ++m) {
    // Double taps: the sum is rounded to single once.
    const long double tol = (kType == 1 || kType == 3) ? 1.2e-7L * std::abs(ref[m]) + 1e-12L * scale : 2e-6L * scale;
    // For complex samples this is the modulus of the error, so both parts are covered. With double
    // taps the 1.2e-7 relative term is about twice the error of one rounding to single (2^-24,
    // about 6e-8).
    ASSERT_LE(std::abs(Wide(out[m]) - ref[m]), tol)
        << "output " << m << " L=" << c.L << " U=" << c.U << " uP=" << c.uP << " D=" << c.D << " dP=" << c.dP;
  }
  if (!allocated) {
    EXPECT_TRUE(buf.GuardIntact());
  }
  // The free entries are called for states in a caller's buffer as well and must return 0 there.
  // Mr has no free for double taps, so those states go back to the allocator directly, and only if
  // they were allocated.
  if constexpr (kType == 0) EXPECT_EQ(f.free(st), 0);
  else if constexpr (kType == 2) EXPECT_EQ(f.freeC(st), 0);
  else if (allocated) frame::ownFree(st);
}

TEST_P(FirMR, FiltersAgainstTheDefinitionOnEveryRoad) {
  // A fixed seed per level makes a failure repeatable.
  std::mt19937 g(20 + level);
  int k = 0;
  for (const Case& c : kCases) {
    ++k;
    // Float and Complex32f taps take opposite turns at being allocated, so every case that runs
    // covers both roads. The offsets vary with k to move the caller's buffer through different
    // misalignments.
    RunCase<float>(f, c, k % 2 == 0, k % 16, g);
    RunCase<Complex32f>(f, c, k % 2 == 1, (k * 5) % 16, g);
    // With both factors 1, real taps build a single-rate state, while Run sends double taps
    // straight to the multi-rate filter, so that pair is left out here.
    if (c.U != 1 || c.D != 1) RunCase<double>(f, c, k % 3 == 0, (k * 3) % 16, g);
    RunCase<Complex64f>(f, c, k % 3 == 1, (k * 7) % 16, g);
    // A light sweep stops after the ninth case.
    if (LightSweep() && k > 8) break;
  }
}

TEST_P(FirMR, ConstructorsCheckInOrderAndWriteNothingOnRefusal) {
  const float h[4] = {1, 2, 3, 4};
  const Complex32f hc[4] = {};
  alignas(64) uint8_t buf[4096];
  struct Row {
    bool nullPp, nullTaps, nullBuf;
    int L, U, uP, D, dP;
    StatusCode want;
  };
  // Rows with several bad arguments pin the order of the checks: null pointers (-8), then the tap
  // count (-26), the factors (-29) and the phases (-28). For example L = -1 with U = 0 and uP = 5
  // must give -26, and the same row with L = 4 gives -29.
  const Row rows[] = {
      {true, false, false, 4, 2, 0, 3, 0, -8},   {false, true, false, 0, 2, 0, 3, 0, -8},
      {false, false, true, 4, 2, 0, 3, 0, -8},   {false, false, false, 0, 2, 0, 3, 0, -26},
      {false, false, false, -1, 0, 5, 3, 0, -26}, {false, false, false, 4, 0, 5, 3, 0, -29},
      {false, false, false, 4, 2, 0, -1, 0, -29}, {false, false, false, 4, 2, 2, 3, 0, -28},
      {false, false, false, 4, 2, -1, 3, 0, -28}, {false, false, false, 4, 2, 1, 3, 3, -28},
      {false, false, false, 4, 2, 1, 3, -1, -28}};
  for (const Row& r : rows) {
    std::memset(buf, 0x5A, sizeof buf);
    // A non-null value that is never dereferenced. It tells a pointer left alone, as argument
    // errors require, from one set to null, as the -9 refusals below require.
    FIRState* sentinel = reinterpret_cast<FIRState*>(uintptr_t{0x10});
    FIRState* st = sentinel;
    FIRState** pp = r.nullPp ? nullptr : &st;
    EXPECT_EQ(f.init(pp, r.nullTaps ? nullptr : h, r.L, r.U, r.uP, r.D, r.dP, nullptr, r.nullBuf ? nullptr : buf),
              r.want);
    EXPECT_EQ(f.initC(pp, r.nullTaps ? nullptr : hc, r.L, r.U, r.uP, r.D, r.dP, nullptr, r.nullBuf ? nullptr : buf),
              r.want);
    // The allocating entries take no buffer, so the null-buffer row has no meaning for them.
    if (!r.nullBuf) {
      EXPECT_EQ(f.alloc(pp, r.nullTaps ? nullptr : h, r.L, r.U, r.uP, r.D, r.dP, nullptr), r.want);
      EXPECT_EQ(f.allocC(pp, r.nullTaps ? nullptr : hc, r.L, r.U, r.uP, r.D, r.dP, nullptr), r.want);
    }
    EXPECT_EQ(st, sentinel);
    for (uint8_t b : buf) ASSERT_EQ(b, 0x5A);
  }
  // A period beyond the position range: refused before anything is written, null stored, for every tap type.
  const double hd[1] = {1};
  const Complex64f hdc[1] = {};
  for (int type = 0; type < 4; ++type) {
    std::memset(buf, 0x5A, sizeof buf);
    FIRState* st = reinterpret_cast<FIRState*>(uintptr_t{0x10});
    StatusCode s = 0;
    switch (type) {
      // U * D is 65536 * 8192 = 2^29 here and is refused. The case that must build further down,
      // 65535 * 8192, is 8192 less.
      case 0: s = f.init(&st, h, 1, 65536, 0, 8192, 0, nullptr, buf); break;
      case 1: s = f.build64(&st, hd, 1, 65536, 0, 8192, 0, nullptr, buf); break;
      case 2: s = f.initC(&st, hc, 1, 65536, 0, 8192, 0, nullptr, buf); break;
      default: s = f.build64c(&st, hdc, 1, 65536, 0, 8192, 0, nullptr, buf); break;
    }
    EXPECT_EQ(s, -9) << type;
    EXPECT_EQ(st, nullptr);
    for (uint8_t b : buf) ASSERT_EQ(b, 0x5A);
  }
  FIRState* st = reinterpret_cast<FIRState*>(uintptr_t{0x10});
  EXPECT_EQ(f.allocC(&st, hc, 1, 65536, 0, 8192, 8191, nullptr), -9);
  EXPECT_EQ(st, nullptr);
  // Taps and factors whose state passes 2^31 - 1 bytes: -9 before anything is written.
  st = reinterpret_cast<FIRState*>(uintptr_t{0x10});
  // U * D is only 4e8, below the 2^29 refused above, so this call reaches the limit on the state's
  // size.
  EXPECT_EQ(f.alloc(&st, h, 1, 2, 0, 200000000, 0, nullptr), -9);
  EXPECT_EQ(st, nullptr);
  // The largest period that fits builds.
  st = nullptr;
  ASSERT_EQ(f.allocC(&st, hc, 1, 65535, 0, 8192, 8191, nullptr), 0);
  EXPECT_EQ(st->upFactor, 65535);
  EXPECT_EQ(f.freeC(st), 0);
  // No memory: -9 and null.
  frame::ownSetMallocFailAfter(0);
  st = reinterpret_cast<FIRState*>(uintptr_t{0x10});
  const StatusCode s1 = f.alloc(&st, h, 4, 2, 0, 3, 0, nullptr);
  FIRState* st2 = reinterpret_cast<FIRState*>(uintptr_t{0x10});
  const StatusCode s2 = f.allocC(&st2, hc, 4, 2, 0, 3, 0, nullptr);
  // Allocation is switched back on before the results are checked, so the injected failure cannot
  // leak into later code.
  frame::ownSetMallocFailAfter(-1);
  EXPECT_EQ(s1, -9);
  EXPECT_EQ(st, nullptr);
  EXPECT_EQ(s2, -9);
  EXPECT_EQ(st2, nullptr);
}

TEST_P(FirMR, KindFollowsTheShareOfTheTapsInTheirPrecision) {
  alignas(64) static uint8_t buf[1 << 16];
  std::vector<float> h(32, 1.0f);
  std::vector<double> hd(32, 1.0);
  struct Row {
    int L, U, D, kind32, kind64;
  };
  // The same L, U and D can give different kinds per precision: 9 taps with U = 2, D = 7 give kind
  // 1 for float and kind 3 for double. The 6 and 7 tap rows sit on either side of an edge that
  // both precisions share.
  const Row rows[] = {{6, 1, 2, 2, 2}, {7, 1, 2, 1, 1}, {9, 2, 7, 1, 3}, {18, 2, 14, 1, 3}, {8, 2, 7, 3, 3},
                      {10, 2, 7, 1, 1}, {1, 3, 1, 3, 3}};
  for (const Row& r : rows) {
    FIRState* st = nullptr;
    ASSERT_EQ(f.init(&st, h.data(), r.L, r.U, 0, r.D, 0, nullptr, buf), 0);
    EXPECT_EQ(st->kind, r.kind32) << r.L << " " << r.U << " " << r.D;
    ASSERT_EQ(f.build64(&st, hd.data(), r.L, r.U, 0, r.D, 0, nullptr, buf), 0);
    EXPECT_EQ(st->kind, r.kind64) << r.L << " " << r.U << " " << r.D;
  }
  // Both factors 1: real taps build a single-rate state, complex ones stay multi-rate.
  FIRState* st = nullptr;
  ASSERT_EQ(f.init(&st, h.data(), 5, 1, 0, 1, 0, nullptr, buf), 0);
  EXPECT_EQ(st->id, fir::kFI01);
  const Complex32f hc[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  ASSERT_EQ(f.initC(&st, hc, 5, 1, 0, 1, 0, nullptr, buf + 4), 0);
  EXPECT_EQ(st->id, fir::kFI04);
  // The record starts at the next multiple of 16, buf + 16, and takes 160 bytes, so the taps begin
  // at buf + 176, which is 172 past the pointer passed in.
  EXPECT_EQ(static_cast<uint8_t*>(st->tapsRev) - (buf + 4), 172);
  EXPECT_EQ(st->phaseLen, 5);
  EXPECT_EQ(st->dlyInLen, 12);
  EXPECT_EQ(st->dlyOutLen, 8);
  const int32_t* t = static_cast<const int32_t*>(st->startTable);
  // Level 0 stores each output's sample position plus one and ends with the advance of the group,
  // 4 samples for 4 outputs. The other levels store byte steps, where 8 is one Complex32f.
  if (level == 0) {
    EXPECT_EQ(std::vector<int32_t>(t, t + 5), (std::vector<int32_t>{1, 2, 3, 4, 4}));
  } else {
    EXPECT_EQ(std::vector<int32_t>(t, t + 5), (std::vector<int32_t>{8, 8, 8, 8, 0}));
  }
}

TEST_P(FirMR, WorkedLayouts) {
  alignas(64) static uint8_t buf[1 << 16];
  FIRState* st = nullptr;
  // Kind 3: taps 1..6, U 2, uP 1, D 5, dP 3.
  const float h6[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(f.init(&st, h6, 6, 2, 1, 5, 3, nullptr, buf + 1), 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(st) - buf, 16);
  const uint8_t word[4] = {0x33, 0x30, 0x49, 0x46};
  EXPECT_EQ(std::memcmp(st, word, 4), 0);
  EXPECT_EQ(st->kind, 3);
  EXPECT_EQ(st->phaseLen, 3);
  EXPECT_EQ(st->dlyInLen, 36);
  EXPECT_EQ(st->dlyOutLen, 8);
  EXPECT_EQ(st->fftLen, -1);
  EXPECT_EQ(st->fftSpec, nullptr);
  EXPECT_EQ(st->fftTaps, nullptr);
  EXPECT_EQ(Off(st, st->tapTable), 32);
  EXPECT_EQ(Off(st, st->startTable), 384);
  EXPECT_EQ(Off(st, st->dlyLine), 432);
  EXPECT_EQ(Off(st, st->tmpBuf), 592);
  const int32_t* t = static_cast<const int32_t*>(st->startTable);
  // Entry m is (5m + 2) / 2 + 1, rounded down before the 1 is added: m = 2 gives 6 + 1 = 7. The
  // last entry is the advance of the whole group, 8 outputs * 5 / 2 = 20 samples.
  EXPECT_EQ(std::vector<int32_t>(t, t + 9), (std::vector<int32_t>{2, 4, 7, 9, 12, 14, 17, 19, 20}));
  const float* taps = static_cast<const float*>(st->tapTable);
  // Output 0 applies taps 5, 3, 1 from the oldest sample to the newest and output 1 applies 6, 4,
  // 2, repeating every U = 2 outputs. Level 0 interleaves four outputs tap by tap; the others
  // store one output after another.
  const std::vector<float> want = level == 0 ? std::vector<float>{5, 6, 5, 6, 3, 4, 3, 4, 1, 2, 1, 2}
                                             : std::vector<float>{5, 3, 1, 6, 4, 2, 5, 3, 1, 6, 4, 2};
  EXPECT_EQ(std::vector<float>(taps, taps + 12), want);
  EXPECT_EQ(std::vector<float>(taps + 12, taps + 24), want);
  // A wrong-type call must return -17 and leave the state usable, since the matching free below
  // still has to succeed.
  EXPECT_EQ(f.one(1.0f, reinterpret_cast<float*>(buf + 60000), st), -17);
  EXPECT_EQ(f.freeC(st), -17);
  float one = 0;
  // The output has room for one float only, less than a Complex32f, so this relies on the refusal
  // coming before any write.
  EXPECT_EQ(f.firC(reinterpret_cast<const Complex32f*>(h6), reinterpret_cast<Complex32f*>(&one), 1, st), -17);
  EXPECT_EQ(f.free(st), 0);
  EXPECT_EQ(st->id, fir::kFI03);
  // Kind 1: taps h0..h6 = 1..7, U 2, uP 1, D 3, dP 2.
  const float h7[7] = {1, 2, 3, 4, 5, 6, 7};
  const float dly[4] = {10, 20, 30, 40};
  ASSERT_EQ(f.init(&st, h7, 7, 2, 1, 3, 2, dly, buf), 0);
  EXPECT_EQ(st->kind, 1);
  EXPECT_EQ(st->windowLen, 8);
  EXPECT_EQ(st->dlyInLen, 19);
  EXPECT_EQ(st->dlyOutLen, 8);
  EXPECT_EQ(Off(st, st->tapTable), 32);
  EXPECT_EQ(Off(st, st->startTable), 288);
  EXPECT_EQ(Off(st, st->dlyLine), 304);
  EXPECT_EQ(Off(st, st->tmpBuf), 400);
  EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(st->startTable), static_cast<int32_t*>(st->startTable) + 3),
            (std::vector<int32_t>{2, 6, 4}));
  taps = static_cast<const float*>(st->tapTable);
  // Rows are input samples -2 to 5 and columns are outputs 0 to 3, which gives the window of 8.
  // Output 0 reads down its column 6, 4, 2 over samples -2, -1, 0, and output 1 reads 7, 5, 3, 1
  // from sample -1 on.
  EXPECT_EQ(std::vector<float>(taps, taps + 20),
            (std::vector<float>{6, 0, 0, 0, 4, 7, 0, 0, 2, 5, 0, 0, 0, 3, 6, 0, 0, 1, 4, 7}));
  // The last row is sample 5, which only output 3 uses, through its tap 1.
  EXPECT_EQ(std::vector<float>(taps + 28, taps + 32), (std::vector<float>{0, 0, 0, 1}));
  const float* d = static_cast<const float*>(st->dlyLine);
  // The caller gives the history newest first and the state keeps it oldest first, so new samples
  // can follow it in time order.
  EXPECT_EQ(std::vector<float>(d, d + 6), (std::vector<float>{40, 30, 20, 10, 0, 0}));
  // Kind 1 with U 3: steps {1, 3, 2, 2}.
  const float h10[10] = {};
  ASSERT_EQ(f.init(&st, h10, 10, 3, 2, 2, 1, nullptr, buf), 0);
  EXPECT_EQ(st->kind, 1);
  EXPECT_EQ(st->windowLen, 6);
  EXPECT_EQ(st->dlyInLen, 13);
  EXPECT_EQ(st->dlyOutLen, 12);
  EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(st->startTable), static_cast<int32_t*>(st->startTable) + 4),
            (std::vector<int32_t>{1, 3, 2, 2}));
  // Kind 2: every output applies 4, 3, 2, 1.
  ASSERT_EQ(f.init(&st, h7, 4, 1, 0, 2, 1, nullptr, buf), 0);
  EXPECT_EQ(st->kind, 2);
  EXPECT_EQ(st->dlyInLen, 13);
  EXPECT_EQ(st->dlyOutLen, 4);
  EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(st->startTable), static_cast<int32_t*>(st->startTable) + 5),
            (std::vector<int32_t>{2, 4, 6, 8, 8}));
  taps = static_cast<const float*>(st->tapTable);
  for (int o = 0; o < 4; ++o)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(level == 0 ? taps[4 * c + o] : taps[4 * o + c], 4 - c);
  // Fewer taps than the up factor.
  ASSERT_EQ(f.init(&st, h7, 1, 3, 2, 1, 0, nullptr, buf), 0);
  // Twelve outputs, then the advance 12 / 3 = 4. Output 5 is at position 5 - 2 = 3, which is
  // sample 1, entry 2. Outputs 0 and 1 fall before sample 0 and their entries stay at 1.
  EXPECT_EQ(std::vector<int32_t>(static_cast<int32_t*>(st->startTable), static_cast<int32_t*>(st->startTable) + 13),
            (std::vector<int32_t>{1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4}));
  // Complex, L 1, U 5, D 1.
  const Complex32f hc1[1] = {{1, 2}};
  ASSERT_EQ(f.initC(&st, hc1, 1, 5, 0, 1, 0, nullptr, buf), 0);
  t = static_cast<const int32_t*>(st->startTable);
  const std::vector<int32_t> generic = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4};
  // With U = 5 and D = 1 the window moves one sample (8 bytes) every five outputs and stays put
  // for the other four.
  const std::vector<int32_t> vec = {8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<int32_t>(t, t + 21), level == 0 ? generic : vec);
  EXPECT_EQ(st->windowLen, level == 0 ? 1 : 2);
  if (level != 0) {
    // The complex tap 1 + 2i is stored twice: as (1, -2), whose products with a sample's parts sum
    // to the real part, and 20 outputs * 2 slots later as (2, 1) for the imaginary part. The
    // second slot of each window is zero padding.
    const Complex32f* ct = static_cast<const Complex32f*>(st->tapTable);
    EXPECT_EQ(ct[0].re, 1.0f);
    EXPECT_EQ(ct[0].im, -2.0f);
    EXPECT_EQ(ct[40].re, 2.0f);
    EXPECT_EQ(ct[40].im, 1.0f);
    EXPECT_EQ(ct[1].re, 0.0f);
  }
  // Block sizes: allocated kind 1 (32f and 64f taps), kinds 2 and 3 with double taps, complex double taps.
  EXPECT_EQ(f.bytes(0, 7, 2, 3, 1), 160 + 16784);
  EXPECT_EQ(f.bytes(0, 10, 3, 8, 1), 160 + 17328);
  EXPECT_EQ(f.bytes(0, 10, 1, 4, 1), 160 + 16944);
  EXPECT_EQ(f.bytes(0, 10, 3, 2, 1), 160 + 16816);
  EXPECT_EQ(f.bytes(1, 10, 3, 8, 1), 160 + 34560);
  EXPECT_EQ(f.bytes(1, 10, 1, 4, 1), 160 + 33840);
  EXPECT_EQ(f.bytes(1, 10, 3, 2, 1), 160 + 33584);
  EXPECT_EQ(f.bytes(3, 10, 3, 2, 1), 160 + (level == 0 ? 67200 : 68352));
  EXPECT_EQ(f.bytes(0, 0, 3, 2, 1), -1);
  // Double taps: the offsets of the worked states, taps kept as given.
  const double hd[10] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
  struct Off5 {
    int U, uP, D, dP;
    int64_t table, start, dly, work;
  };
  for (const Off5& o : {Off5{3, 1, 8, 5, 80, 1232, 1296, 1792}, Off5{1, 0, 4, 3, 80, 784, 816, 1072},
                        Off5{3, 1, 2, 1, 80, 656, 672, 816}}) {
    // Ten double taps take 80 bytes from offset 0, which is why the tap table of each state starts
    // at 80.
    ASSERT_EQ(f.build64(&st, hd, 10, o.U, o.uP, o.D, o.dP, nullptr, buf), 0);
    EXPECT_EQ(st->id, fir::kFI19);
    EXPECT_EQ(Off(st, st->tapsRev), 0);
    EXPECT_EQ(Off(st, st->tapTable), o.table);
    EXPECT_EQ(Off(st, st->startTable), o.start);
    EXPECT_EQ(Off(st, st->dlyLine), o.dly);
    EXPECT_EQ(Off(st, st->tmpBuf), o.work);
    // The taps are stored in reverse order. The exact compare with 0.1 would fail had they passed
    // through single precision.
    EXPECT_EQ(static_cast<const double*>(st->tapsRev)[0], 1.0);
    EXPECT_EQ(static_cast<const double*>(st->tapsRev)[9], 0.1);
  }
}

TEST_P(FirMR, InPlaceCopyRoadAndItsFailures) {
  // U = D = 5000: one iteration gives more outputs than the in-place area; the call copies its input instead.
  std::mt19937 g(7 + level);
  RunCase<float>(f, Case{3, 5000, 4999, 5000, 1}, true, 0, g);
  // U > D without memory for the copy: -9, array and state untouched.
  const float h[5] = {1, 2, 3, 4, 5};
  FIRState* st = nullptr;
  ASSERT_EQ(f.alloc(&st, h, 5, 3, 1, 2, 1, nullptr), 0);
  // A copy of the first 64 bytes of the delay line, compared after each refused call to show that
  // the history did not move.
  const std::vector<uint8_t> snap(reinterpret_cast<uint8_t*>(st->dlyLine),
                                  reinterpret_cast<uint8_t*>(st->dlyLine) + 64);
  std::vector<float> a(30, 1.0f);
  frame::ownSetMallocFailAfter(0);
  const StatusCode s = f.firI(a.data(), 10, st);
  frame::ownSetMallocFailAfter(-1);
  EXPECT_EQ(s, -9);
  for (float v : a) EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(std::memcmp(snap.data(), st->dlyLine, 64), 0);
  // A state whose kind word is not one of the three kinds is refused before anything is allocated.
  const int32_t kind = st->kind;
  // Allocation is made to fail as well, so the result tells the order: -17 means the kind was
  // checked first, where -9 would mean memory was asked for before it.
  st->kind = 7;
  frame::ownSetMallocFailAfter(0);
  const StatusCode bad = f.firI(a.data(), 10, st);
  frame::ownSetMallocFailAfter(-1);
  EXPECT_EQ(bad, -17);
  // The true kind has to be back before the calls below use the state again.
  st->kind = kind;
  // A copy of more than 2^31 - 1 bytes is refused the same way, before the array is touched.
  EXPECT_EQ(f.firI(a.data(), 300000000, st), -9);
  EXPECT_EQ(std::memcmp(snap.data(), st->dlyLine, 64), 0);
  EXPECT_EQ(f.free(st), 0);
}

TEST_P(FirMR, ShortCallIgnoresSamplesOfTheLongCallBeforeIt) {
  // A long call leaves an infinity in the staging area behind the history; a short call after it must not reach
  // it (its windows stop at the end of its own input).
  const Case c{12, 2, 1, 10, 7};
  std::vector<float> h(12, 0.25f);
  FIRState* st = nullptr;
  ASSERT_EQ(f.alloc(&st, h.data(), c.L, c.U, c.uP, c.D, c.dP, nullptr), 0);
  const int n2 = 3;
  std::vector<float> x1(200, 1.0f), y1(40);
  // The short call reads 3 * 10 = 30 samples, so indexes 30 and 31 of the long call are the first
  // ones past its input. They are far from the long call's last 6 samples, so the history itself
  // stays finite.
  x1[static_cast<size_t>(n2 * c.D)] = std::numeric_limits<float>::infinity();
  x1[static_cast<size_t>(n2 * c.D + 1)] = std::numeric_limits<float>::infinity();
  ASSERT_EQ(f.fir(x1.data(), y1.data(), 20, st), 0);
  std::vector<float> x2(n2 * c.D, 1.0f), y2(n2 * c.U);
  ASSERT_EQ(f.fir(x2.data(), y2.data(), n2, st), 0);
  std::vector<cld> H(12, 0.25L), X, Hist;
  // Twelve taps with U = 2 need 6 samples of history, and the long call ended in ones.
  for (int k = 0; k < 6; ++k) Hist.push_back(1.0L);
  for (float v : x2) X.push_back(v);
  const std::vector<cld> ref = Reference(H, c.U, c.uP, c.D, c.dP, Hist, X, n2 * c.U);
  // A window that ran past the 30 samples into the old infinity would give a non-finite output and
  // fail here.
  for (int m = 0; m < n2 * c.U; ++m) EXPECT_NEAR(y2[static_cast<size_t>(m)], static_cast<double>(ref[m].real()), 1e-5);
  EXPECT_EQ(f.free(st), 0);
}

QUILLON_AT_EVERY_LEVEL(FirMR);

}  // namespace
}  // namespace quillon::test
