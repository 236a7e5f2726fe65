// Polyphase kernels with double-precision taps for 64f, 32s and 16s samples and their complex forms, at every level
// that has them (m7 to l9), over the tables of multi-rate states built at the same level: every kind (and the
// complex kernel with U = 1 and U > 1) against the polyphase sum y[o] = sum h[k] u[oD + dP - k] in long double;
// integer outputs scaled, rounded to nearest even and saturated; counts of zero; unaligned samples and
// destinations; the running position each kernel returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/fir/fir.h"
#include "quillon/waveprim.h"
#include "support/levels.h"

// Has to be defined before the include below, which is where it can take effect; the namespaces m7
// to l9 used by K and At depend on those declarations.
#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

// One level's builders and kernels as plain function pointers, so a single test body serves six
// namespaces. The types are taken from m7, so a level whose signature differs fails to compile in
// At. At fills the members by position: keep both orders the same, because a swap of two members
// with equal signatures would still compile.
struct K {
  decltype(&m7::ownsFIRMRBuild64f) build;
  decltype(&m7::ownsFIRMRBuild64fc) buildC;
  decltype(&m7::ownsFIRMRStateBytes) bytes;
  decltype(&m7::ownsFIRMRKind1_64f) k1d;
  decltype(&m7::ownsFIRMRKind2_64f) k2d;
  decltype(&m7::ownsFIRMRKind3_64f) k3d;
  decltype(&m7::ownsFIRMRCplx_64fc) cd;
  decltype(&m7::ownsFIRMRKind1_64f32s_Sfs) k1i;
  decltype(&m7::ownsFIRMRKind2_64f32s_Sfs) k2i;
  decltype(&m7::ownsFIRMRKind3_64f32s_Sfs) k3i;
  decltype(&m7::ownsFIRMRCplx_64fc32sc_Sfs) ci;
  decltype(&m7::ownsFIRMRKind1_64f16s_Sfs) k1s;
  decltype(&m7::ownsFIRMRKind2_64f16s_Sfs) k2s;
  decltype(&m7::ownsFIRMRKind3_64f16s_Sfs) k3s;
  decltype(&m7::ownsFIRMRCplx_64fc16sc_Sfs) cs;
};

// Maps the test parameter, 1 to 6, to the namespace of that level. Any other value gives a K of
// null pointers, which must not be called.
K At(int level) {
// A namespace cannot be passed as a function or template argument, so the list of addresses is
// pasted by a macro for each case of the switch.
#define QUILLON_K_AT(ns)                                                                                       \
  K{&ns::ownsFIRMRBuild64f,         &ns::ownsFIRMRBuild64fc,        &ns::ownsFIRMRStateBytes,                  \
    &ns::ownsFIRMRKind1_64f,        &ns::ownsFIRMRKind2_64f,        &ns::ownsFIRMRKind3_64f,                   \
    &ns::ownsFIRMRCplx_64fc,        &ns::ownsFIRMRKind1_64f32s_Sfs, &ns::ownsFIRMRKind2_64f32s_Sfs,            \
    &ns::ownsFIRMRKind3_64f32s_Sfs, &ns::ownsFIRMRCplx_64fc32sc_Sfs, &ns::ownsFIRMRKind1_64f16s_Sfs,           \
    &ns::ownsFIRMRKind2_64f16s_Sfs, &ns::ownsFIRMRKind3_64f16s_Sfs, &ns::ownsFIRMRCplx_64fc16sc_Sfs}
  switch (level) {
    case 1: return QUILLON_K_AT(m7);
    case 2: return QUILLON_K_AT(u8);
    case 3: return QUILLON_K_AT(n8);
    case 4: return QUILLON_K_AT(y8);
    case 5: return QUILLON_K_AT(e9);
    case 6: return QUILLON_K_AT(l9);
    default: return K{};
  }
#undef QUILLON_K_AT
}

class FirMrKernels : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    // A skip raised in SetUp keeps the test body from running, so the null pointers that At(0)
    // returned are not called.
    if (GetParam() == 0) GTEST_SKIP() << "no generic copy";
  }
  // Initialised when the fixture is constructed, which is before SetUp runs; At therefore has to
  // accept level 0 as well.
  K k = At(GetParam());
};

// In Ref, L is the number of taps, output o lies at o * D + dP - uP in the upsampled stream, and
// only multiples of U there carry a sample. The last field is the kind the real builder is
// expected to choose.
struct Config {
  int L, U, uP, D, dP, kind;  // kind 0: complex
};

// Reference of the polyphase filter on the stream v (position f + m holds x[m]).
template <class T>
T Ref(const std::vector<T>& h, const Config& c, int f, int o, const std::vector<T>& v) {
  T s{};
  for (int k = 0; k < c.L; ++k) {
    // With L 3, U 3, uP 2, D 5, dP 4, output 1 gives j = 7, 6, 5 for k = 0, 1, 2. Only 6 is a
    // multiple of 3, so the output is h[1] times x[2].
    const int64_t j = int64_t{o} * c.D + c.dP - k - c.uP;
    // The remainder of a negative number is negative or zero in C++, so U is added and the
    // remainder taken again: j = -1 with U = 3 gives 2.
    if (((j % c.U) + c.U) % c.U != 0) continue;
    // The remainder is 0 from here on, so the division is exact for negative j too: -3 with U = 3
    // gives m = -1, the last sample of the history in front of x[0].
    const int64_t m = (j - ((j % c.U) + c.U) % c.U) / c.U;
    const int64_t p = f + m;
    // Positions outside v add nothing, as if the stream were zero there.
    if (p < 0 || p >= int64_t(v.size())) continue;
    s = s + h[size_t(k)] * v[size_t(p)];
  }
  return s;
}

// Scaled, rounded to nearest even and saturated, computed independently of the kernels' rule.
template <class I>
I Expected(long double s, int sf) {
  // A positive sf divides by 2^sf and a negative one multiplies: 5 with sf 1 becomes 2.5, 3 with
  // sf -2 becomes 12.
  const long double v = std::ldexp(s, -sf);
  // Has to come first: comparisons with NaN are false, so it would pass both range tests and reach
  // the cast.
  if (std::isnan(v)) return std::numeric_limits<I>::min();
  const long double f = std::floor(v), frac = v - f;
  // Ties look at the parity of the floor. 2.5 has the even floor 2 and stays 2; 3.5 has floor 3
  // and goes to 4; -2.5 has floor -3 and goes to -2.
  const long double r = frac > 0.5L ? f + 1 : frac < 0.5L ? f : (std::fmod(f, 2.0L) == 0 ? f : f + 1);
  // The range is tested before the cast because converting a floating value that does not fit the
  // integer type is undefined.
  if (r >= std::numeric_limits<I>::max()) return std::numeric_limits<I>::max();
  if (r <= std::numeric_limits<I>::min()) return std::numeric_limits<I>::min();
  return static_cast<I>(r);
}

// Keeps the memory together with the state built over it. The buffer must get its size before the
// build and keep it afterwards, since growing the vector could move the memory under st.
struct Built {
  std::vector<uint8_t> buffer;
  FIRState* st = nullptr;
};

// Builds a state per configuration with the level's own builder, then runs the double, 32-bit and
// 16-bit kernels of its kind over the same taps and tables. The sources and destinations are
// shifted in several ways, yet the expected values stay those of the one unshifted stream.
TEST_P(FirMrKernels, RealKindsFollowThePolyphaseSum) {
  // Kind 1 is reached with 24 taps or more, with U = 1 and U = 3; kind 2 with short filters at U =
  // 1; kind 3 with short filters at U = 2 or 3. A new row needs the kind that the builder really
  // picks, or the assertion on st->kind fails.
  const Config configs[] = {
      {32, 1, 0, 2, 1, 1}, {40, 1, 0, 3, 2, 1}, {24, 3, 1, 2, 1, 1}, {2, 1, 0, 3, 2, 2},  {5, 1, 0, 7, 3, 2},
      {9, 1, 0, 4, 0, 2},  {9, 2, 1, 7, 3, 3},  {13, 2, 0, 11, 5, 3}, {3, 3, 2, 5, 4, 3}, {5, 2, 1, 4, 2, 3},
  };
  std::mt19937 g(38);
  for (const Config& c : configs) {
    // Quarter-integer taps: the integer sums stay exact in double precision.
    std::vector<double> h(static_cast<size_t>(c.L));
    // Gives -4 to 4 in steps of 0.25. The cast to int comes before the subtraction, which would
    // wrap around in the generator's unsigned type. Even 40 taps of 4 on 32-bit limits stay below
    // 2^39, so with two fractional bits the sum fits a double exactly in whatever order a kernel
    // adds.
    for (double& t : h) t = double(int(g() % 33) - 16) / 4;
    Built b;
    b.buffer.resize(size_t(k.bytes(1, c.L, c.U, c.D, 0)));
    ASSERT_EQ(k.build(&b.st, h.data(), c.L, c.U, c.uP, c.D, c.dP, nullptr, b.buffer.data()), tulStsNoErr);
    const FIRState* st = b.st;
    // The branches below choose the kernel by c.kind, so a state of another kind must stop the
    // test before its tables are handed to the wrong one.
    ASSERT_EQ(st->kind, c.kind) << c.L << " " << c.U << " " << c.D;
    // The first f positions of the stream are the history; x[0] sits at position f, the same
    // offset Ref uses.
    const int f = st->phaseLen, U = c.U, D = c.D;
    const double* taps = static_cast<const double*>(st->tapTable);
    const int32_t* table = static_cast<const int32_t*>(st->startTable);
    const int window = c.kind == 1 ? st->windowLen : f;
    // One cycle is 4 * U outputs and moves the input on by 4 * D samples. With U 3, D 5 and 3
    // cycles that is 36 outputs and an advance of 60. The value 0 covers a call without outputs on
    // a real state.
    for (int cycles : {0, 1, 3}) {
      const int outs = 4 * U * cycles;
      // History, one cycle more than the kernels consume, a full window and 16 spare samples, so
      // reads near the end stay inside the data.
      const int len = f + 4 * D * (cycles + 1) + window + 16;
      std::vector<double> vd(static_cast<size_t>(len));
      std::vector<int32_t> vi(static_cast<size_t>(len));
      std::vector<int16_t> vs(static_cast<size_t>(len));
      for (int p = 0; p < len; ++p) {
        vd[size_t(p)] = std::uniform_real_distribution<double>(-1, 1)(g);
        // About one sample in four is a limit of the type, which drives sums out of range and
        // exercises saturation; the others lie within a million of zero and can come out
        // unsaturated.
        vi[size_t(p)] = g() % 4 == 0 ? (g() % 2 ? INT32_MAX : INT32_MIN) : int32_t(g() % 2000001) - 1000000;
        vs[size_t(p)] = g() % 4 == 0 ? (g() % 2 ? INT16_MAX : INT16_MIN) : int16_t(int(g() % 2001) - 1000);
      }
      auto toLd = [](const auto& v) { return std::vector<long double>(v.begin(), v.end()); };
      const std::vector<long double> hl(h.begin(), h.end());
      const std::vector<long double> xd = toLd(vd), xi = toLd(vi), xs = toLd(vs);
      const int64_t advance = int64_t{4} * D * cycles;
      for (int so : {0, 1}) {
        for (int dofs : {0, 1}) {
          // Each kernel starts at a position of its own: 0, or 3 (kinds 1 and 3) from a stream shifted by 3.
          for (int start : {0, 3}) {
            // The sources have 8 spare elements for a shift of at most so + start = 4. The
            // destinations have 4 more than outs, so with dofs at most 1 at least 3 marker values
            // remain behind the outputs.
            std::vector<double> sd(static_cast<size_t>(len + 8)), yd(size_t(outs + 4), -7.0);
            std::vector<int32_t> si(static_cast<size_t>(len + 8)), yi(size_t(outs + 4), 77);
            std::vector<int16_t> ss(static_cast<size_t>(len + 8)), ys(size_t(outs + 4), 77);
            for (int p = 0; p < len; ++p) {
              // The data move by start as well, so a kernel told to begin at start sees the same
              // stream and must give the same outputs as from 0.
              sd[size_t(so + start + p)] = vd[size_t(p)];
              si[size_t(so + start + p)] = vi[size_t(p)];
              ss[size_t(so + start + p)] = vs[size_t(p)];
            }
            // The scale factor follows start, which covers 0 and 2 without another nested loop.
            const int sf = start == 0 ? 0 : 2;
            int64_t rd, ri, rs;
            if (c.kind == 1) {
              // The table range passed here ends at table + U, while kind 3 below takes one that
              // ends at table + 4 * U; the two calls are not interchangeable.
              rd = k.k1d(taps, sd.data() + so, yd.data() + dofs, uint64_t(outs), table, table + U, start, window);
              ri = k.k1i(taps, si.data() + so, yi.data() + dofs, uint64_t(outs), table, table + U, start, window, sf);
              rs = k.k1s(taps, ss.data() + so, ys.data() + dofs, uint64_t(outs), table, table + U, start, window, sf);
            } else if (c.kind == 2) {
              // Kind 2 takes no table: with U = 1 the step is D for each output, and the first
              // table entry goes into the source pointer instead.
              rd = k.k2d(taps, sd.data() + so + table[0], yd.data() + dofs, uint64_t(outs), start, f, D);
              ri = k.k2i(taps, si.data() + so + table[0], yi.data() + dofs, uint64_t(outs), start, f, D, sf);
              rs = k.k2s(taps, ss.data() + so + table[0], ys.data() + dofs, uint64_t(outs), start, f, D, sf);
            } else {
              rd = k.k3d(taps, sd.data() + so, yd.data() + dofs, uint64_t(outs), table, table + 4 * U, start, f);
              ri = k.k3i(taps, si.data() + so, yi.data() + dofs, uint64_t(outs), table, table + 4 * U, start, f, sf);
              rs = k.k3s(taps, ss.data() + so, ys.data() + dofs, uint64_t(outs), table, table + 4 * U, start, f, sf);
            }
            ASSERT_EQ(rd, start + advance);
            ASSERT_EQ(ri, start + advance);
            ASSERT_EQ(rs, start + advance);
            for (int o = 0; o < outs; ++o) {
              const long double wd = Ref(hl, c, f, o, xd);
              long double mag = 0;
              for (int q = 0; q < c.L; ++q) mag += std::fabs(hl[size_t(q)]);
              // Rounding is allowed here because the double samples are arbitrary. They are at
              // most 1 in magnitude, so the sum of |h| bounds the sum of the products; the factor
              // is about two double epsilons for each of L + 1 operations.
              ASSERT_LE(std::fabs(yd[size_t(dofs + o)] - wd), 4.5e-16L * (c.L + 1) * mag)
                  << "kind " << c.kind << " L " << c.L << " o " << o;
              // Equality can be demanded because the quarter-integer taps leave no rounding before
              // the output stage.
              ASSERT_EQ(yi[size_t(dofs + o)], Expected<int32_t>(Ref(hl, c, f, o, xi), sf))
                  << "kind " << c.kind << " L " << c.L << " o " << o;
              ASSERT_EQ(ys[size_t(dofs + o)], Expected<int16_t>(Ref(hl, c, f, o, xs), sf))
                  << "kind " << c.kind << " L " << c.L << " o " << o;
            }
            // Nothing beside the outputs.
            for (int o = 0; o < dofs; ++o) ASSERT_EQ(yd[size_t(o)], -7.0);
            // The three destinations have the same length, so the size of yd serves for them all.
            for (size_t o = size_t(dofs + outs); o < yd.size(); ++o) {
              ASSERT_EQ(yd[o], -7.0);
              ASSERT_EQ(yi[o], 77);
              ASSERT_EQ(ys[o], 77);
            }
          }
        }
      }
    }
  }
}

// X appears only in the return type, so callers must name it. The primary template has no body; a
// sample type needs a specialisation of its own.
template <class X>
X Sample(std::mt19937& g);
// Braces evaluate from left to right, so the real part is drawn first and the sequence of random
// numbers is fixed.
template <>
Complex64f Sample(std::mt19937& g) {
  std::uniform_real_distribution<double> d(-1, 1);
  return {d(g), d(g)};
}
template <>
Complex32s Sample(std::mt19937& g) {
  // The parts are drawn separately, so one can sit at a limit while the other is small.
  auto one = [&] { return g() % 4 == 0 ? (g() % 2 ? INT32_MAX : INT32_MIN) : int32_t(g() % 2000001) - 1000000; };
  return {one(), one()};
}
template <>
Complex16s Sample(std::mt19937& g) {
  // The conditional yields an int; without the cast the lambda would return int and the braces
  // below would be a narrowing conversion.
  auto one = [&] { return int16_t(g() % 4 == 0 ? (g() % 2 ? INT16_MAX : INT16_MIN) : int(g() % 2001) - 1000); };
  return {one(), one()};
}

// The zero defaults make Cl{} the start value of the reference sums.
struct Cl {
  long double re = 0, im = 0;
};
// The plain product without conjugation, so a kernel that conjugated the taps or the samples would
// not match.
Cl operator*(const Cl& a, const Cl& b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Cl operator+(const Cl& a, const Cl& b) { return {a.re + b.re, a.im + b.im}; }

// Follows the real test with one complex kernel per sample type. The sums are computed in place
// rather than by Ref, so that one pass over the taps serves the three sample types.
TEST_P(FirMrKernels, ComplexFollowsThePolyphaseSum) {
  // The last row has one tap for U = 4: output o has j = o - 3, so only o = 3, 7, 11 and so on get
  // a product and the others must be exactly zero in the integer forms.
  const Config configs[] = {{7, 1, 0, 3, 1, 0}, {5, 1, 0, 1, 0, 0}, {10, 3, 2, 2, 1, 0}, {9, 2, 1, 3, 2, 0},
                            {1, 4, 3, 1, 0, 0}};
  std::mt19937 g(104);
  for (const Config& c : configs) {
    std::vector<Complex64f> h(static_cast<size_t>(c.L));
    // Parts from -2 to 2 in steps of 0.25, again so that the integer sums are exact.
    for (Complex64f& t : h) t = {double(int(g() % 17) - 8) / 4, double(int(g() % 17) - 8) / 4};
    Built b;
    b.buffer.resize(size_t(k.bytes(3, c.L, c.U, c.D, 0)));
    ASSERT_EQ(k.buildC(&b.st, h.data(), c.L, c.U, c.uP, c.D, c.dP, nullptr, b.buffer.data()), tulStsNoErr);
    const FIRState* st = b.st;
    const int f = st->phaseLen, U = c.U, D = c.D, rowLen = st->windowLen;
    const Complex64f* taps = static_cast<const Complex64f*>(st->tapTable);
    // The state's byte distances are for 8-byte samples; the kernels take them for their own sample size.
    const int32_t* t8 = static_cast<const int32_t*>(st->startTable);
    // The table holds 4 * U + 1 entries, and the rescaled copies must have as many.
    std::vector<int32_t> t16(static_cast<size_t>(4 * U + 1)), t4(t16.size());
    // A distance of one sample is 8 bytes for Complex32s, 16 for Complex64f and 4 for Complex16s,
    // hence the doubling and the halving.
    for (size_t e = 0; e < t16.size(); ++e) t16[e] = 2 * t8[e], t4[e] = t8[e] / 2;
    std::vector<Cl> hl;
    for (const Complex64f& t : h) hl.push_back({t.re, t.im});
    for (int cycles : {0, 1, 3}) {
      const int outs = 4 * U * cycles;
      const int len = f + 4 * D * (cycles + 1) + f + 16;
      std::vector<Complex64f> vd(static_cast<size_t>(len));
      std::vector<Complex32s> vi(static_cast<size_t>(len));
      std::vector<Complex16s> vs(static_cast<size_t>(len));
      for (int p = 0; p < len; ++p) {
        vd[size_t(p)] = Sample<Complex64f>(g);
        vi[size_t(p)] = Sample<Complex32s>(g);
        vs[size_t(p)] = Sample<Complex16s>(g);
      }
      auto toCl = [](const auto& v) {
        std::vector<Cl> r;
        for (const auto& e : v) r.push_back({static_cast<long double>(e.re), static_cast<long double>(e.im)});
        return r;
      };
      const std::vector<Cl> xd = toCl(vd), xi = toCl(vi), xs = toCl(vs);
      for (int so : {0, 1}) {
        for (int start : {0, 5}) {
          std::vector<Complex64f> sd(static_cast<size_t>(len + 8)), yd(size_t(outs + 2), Complex64f{-7, -7});
          std::vector<Complex32s> si(static_cast<size_t>(len + 8)), yi(size_t(outs + 2), Complex32s{77, 77});
          std::vector<Complex16s> ss(static_cast<size_t>(len + 8)), ys(size_t(outs + 2), Complex16s{77, 77});
          for (int p = 0; p < len; ++p) {
            sd[size_t(so + start + p)] = vd[size_t(p)];
            si[size_t(so + start + p)] = vi[size_t(p)];
            ss[size_t(so + start + p)] = vs[size_t(p)];
          }
          // A factor of -1 doubles the sums, so more of them saturate than at 0.
          const int sf = start == 0 ? 0 : -1;
          // The table has to match the sample size: t16 here, t8 for the 32-bit form and t4 for
          // the 16-bit form. A wrong one would read at the wrong samples.
          const int64_t rd =
              k.cd(taps, sd.data() + so, yd.data() + so, uint64_t(outs), t16.data(), U, start, f, rowLen);
          const int64_t ri =
              k.ci(taps, si.data() + so, yi.data() + so, uint64_t(outs), t8, U, start, f, rowLen, sf);
          const int64_t rs =
              k.cs(taps, ss.data() + so, ys.data() + so, uint64_t(outs), t4.data(), U, start, f, rowLen, sf);
          const int64_t want = start + int64_t{4} * D * cycles;
          ASSERT_EQ(rd, want);
          ASSERT_EQ(ri, want);
          ASSERT_EQ(rs, want);
          for (int o = 0; o < outs; ++o) {
            Cl wd{}, wi{}, ws{};
            long double mag = 0;
            // Each part of a complex product is made of two real products, so the bound adds |re|
            // and |im| of the taps and the tolerance below counts 2 * L + 2 operations instead of
            // L + 1.
            for (int q = 0; q < c.L; ++q) mag += std::fabs(hl[size_t(q)].re) + std::fabs(hl[size_t(q)].im);
            for (int q = 0; q < c.L; ++q) {
              // The same position and floor division as in Ref.
              const int64_t j = int64_t{o} * D + c.dP - q - c.uP;
              if (((j % U) + U) % U != 0) continue;
              const int64_t p = f + (j - ((j % U) + U) % U) / U;
              if (p < 0 || p >= len) continue;
              wd = wd + hl[size_t(q)] * xd[size_t(p)];
              wi = wi + hl[size_t(q)] * xi[size_t(p)];
              ws = ws + hl[size_t(q)] * xs[size_t(p)];
            }
            const Complex64f y = yd[size_t(so + o)];
            ASSERT_LE(std::fabs(y.re - wd.re), 4.5e-16L * (2 * c.L + 2) * mag) << c.L << " " << U << " o " << o;
            ASSERT_LE(std::fabs(y.im - wd.im), 4.5e-16L * (2 * c.L + 2) * mag) << c.L << " " << U << " o " << o;
            ASSERT_EQ(yi[size_t(so + o)].re, Expected<int32_t>(wi.re, sf)) << c.L << " " << U << " o " << o;
            ASSERT_EQ(yi[size_t(so + o)].im, Expected<int32_t>(wi.im, sf)) << c.L << " " << U << " o " << o;
            ASSERT_EQ(ys[size_t(so + o)].re, Expected<int16_t>(ws.re, sf)) << c.L << " " << U << " o " << o;
            ASSERT_EQ(ys[size_t(so + o)].im, Expected<int16_t>(ws.im, sf)) << c.L << " " << U << " o " << o;
          }
          for (size_t o = size_t(so + outs); o < yd.size(); ++o) {
            ASSERT_EQ(yd[o].re, -7.0);
            ASSERT_EQ(yi[o].im, 77);
            ASSERT_EQ(ys[o].re, 77);
          }
        }
      }
    }
  }
}

// The output stage on single products (kind 2, one tap per phase, four equal rows): scale, ties to even,
// saturation beyond the 32-bit and 64-bit ranges and for infinities, NaN to the smallest value.
TEST_P(FirMrKernels, IntegerOutputStage) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double w;
    int32_t x;
    int sf;
    int32_t want32;
    int16_t want16;
  };
  // Worked rows: 0.5 * 5 = 2.5 ties to 2 and 0.5 * 7 = 3.5 to 4; 100 with sf 3 is 12.5 and gives
  // 12; INT32_MAX with sf 1 is 1073741823.5 and ties up to the even 1073741824; 2147483647.5
  // rounds past the 32-bit range and saturates.
  const Case cases[] = {
      {0.5, 5, 0, 2, 2},          {0.5, 7, 0, 4, 4},           {0.5, -5, 0, -2, -2},
      {1.0, 5, 1, 2, 2},          {1.0, 3, -2, 12, 12},        {1.0, 100, 3, 12, 12},
      {1.0, 32767, 0, 32767, 32767}, {1.0, 32768, 0, 32768, 32767}, {1.0, -32769, 0, -32769, -32768},
      {0.5, 65535, 0, 32768, 32767}, {-0.5, 65537, 0, -32768, -32768}, {2147483647.5, 1, 0, INT32_MAX, 32767},
      {-2147483648.5, 1, 0, INT32_MIN, -32768}, {4.0, 1 << 30, 0, INT32_MAX, 32767},
      {-4.0, 1 << 30, 0, INT32_MIN, -32768},
      {1e300, 1, 0, INT32_MAX, 32767}, {inf, 1, 0, INT32_MAX, 32767}, {-inf, 1, 0, INT32_MIN, -32768},
      {nan, 1, 0, INT32_MIN, -32768}, {1.0, INT32_MIN, 0, INT32_MIN, -32768}, {1.0, INT32_MAX, 1, 1073741824, 32767},
  };
  for (const Case& c : cases) {
    // With a phase length of 1 and a step of 1, each of the four outputs is just w * x. Four equal
    // rows and samples make them all the same, so no state has to be built.
    const double row[4] = {c.w, c.w, c.w, c.w};
    const int32_t xi[4] = {c.x, c.x, c.x, c.x};
    int32_t yi[4];
    // The returned position is the start 0 plus four steps of 1.
    EXPECT_EQ(k.k2i(row, xi, yi, 4, 0, 1, 1, c.sf), 4);
    for (int32_t v : yi) EXPECT_EQ(v, c.want32) << c.w << " * " << c.x << " sf " << c.sf;
    const int16_t x16 = static_cast<int16_t>(std::clamp<int32_t>(c.x, INT16_MIN, INT16_MAX));
    // A sample that 16 bits cannot hold, such as 32768, was changed by the clamp, so the 16-bit
    // kernel is not run for that row.
    if (x16 != c.x) continue;
    const int16_t xs[4] = {x16, x16, x16, x16};
    int16_t ys[4];
    EXPECT_EQ(k.k2s(row, xs, ys, 4, 0, 1, 1, c.sf), 4);
    for (int16_t v : ys) EXPECT_EQ(v, c.want16) << c.w << " * " << c.x << " sf " << c.sf;
  }
  // Complex: each part saturates on its own.
  const Complex64f one[2 * 4 * 2] = {{1, 0}, {0, 0}, {}, {}, {}, {}, {}, {}, {0, 1}, {0, 0}};
  // Byte distances for 4-byte samples: the 4 takes the second output to xs[1].
  const int32_t table16[5] = {0, 4, 0, 0, 16};
  const Complex16s xs[2] = {{20000, 5}, {-7, -20000}};
  Complex16s ys[2];
  // The factor -1 doubles: 20000 becomes 40000 and saturates to 32767 while the 5 beside it
  // becomes 10; in the second output -7 becomes -14 and -20000 saturates to -32768.
  EXPECT_EQ(k.cs(one, xs, ys, 2, table16, 1, 0, 1, 2, -1), 2);
  EXPECT_EQ(ys[0].re, 32767);
  EXPECT_EQ(ys[0].im, 10);
  EXPECT_EQ(ys[1].re, -14);
  EXPECT_EQ(ys[1].im, -32768);
}

// An output count of 0 writes nothing and returns the start value.
TEST_P(FirMrKernels, NoOutputs) {
  const double taps[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const int32_t table[5] = {1, 1, 1, 1, 8};
  const double xd[8] = {};
  const int32_t xi[8] = {};
  const int16_t xs[8] = {};
  double yd[1] = {-3};
  int32_t yi[1] = {-3};
  int16_t ys[1] = {-3};
  // The start values run from 11 to 22 without repeating, so a returned constant or a value left
  // from another call would show.
  EXPECT_EQ(k.k1d(taps, xd, yd, 0, table, table + 1, 11, 1), 11);
  EXPECT_EQ(k.k2d(taps, xd, yd, 0, 12, 1, 2), 12);
  EXPECT_EQ(k.k3d(taps, xd, yd, 0, table, table + 4, 13, 1), 13);
  EXPECT_EQ(k.k1i(taps, xi, yi, 0, table, table + 1, 14, 1, 0), 14);
  EXPECT_EQ(k.k2i(taps, xi, yi, 0, 15, 1, 2, 0), 15);
  EXPECT_EQ(k.k3i(taps, xi, yi, 0, table, table + 4, 16, 1, 0), 16);
  EXPECT_EQ(k.k1s(taps, xs, ys, 0, table, table + 1, 17, 1, 0), 17);
  EXPECT_EQ(k.k2s(taps, xs, ys, 0, 18, 1, 2, 0), 18);
  EXPECT_EQ(k.k3s(taps, xs, ys, 0, table, table + 4, 19, 1, 0), 19);
  const Complex64f ct[4] = {};
  const Complex64f cd[2] = {};
  const Complex32s ci[2] = {};
  const Complex16s cs[2] = {};
  Complex64f yc{-3, -3};
  Complex32s yci{-3, -3};
  Complex16s ycs{-3, -3};
  EXPECT_EQ(k.cd(ct, cd, &yc, 0, table, 1, 20, 1, 2), 20);
  EXPECT_EQ(k.ci(ct, ci, &yci, 0, table, 1, 21, 1, 2, 0), 21);
  EXPECT_EQ(k.cs(ct, cs, &ycs, 0, table, 1, 22, 1, 2, 0), 22);
  // The destinations hold a single element each, still at its marker after calls with a count of
  // 0.
  EXPECT_EQ(yd[0], -3);
  EXPECT_EQ(yi[0], -3);
  EXPECT_EQ(ys[0], -3);
  EXPECT_EQ(yc.re, -3);
  EXPECT_EQ(yci.re, -3);
  EXPECT_EQ(ycs.re, -3);
}

// TEST_P only defines the bodies; this runs them with the level as parameter, the value that
// GetParam returns in the fixture.
QUILLON_AT_EVERY_LEVEL(FirMrKernels);

}  // namespace
}  // namespace quillon::test
