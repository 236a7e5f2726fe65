// The fast paths of the complex inverse functions (Asin, Acos, Atan, Asinh, Acosh of 32fc vectors) at every level:
// results, statuses and MXCSR exactly those of the element loop (the fast path switched off) on random data over
// the whole range, moderate data and data near the branch cuts, on inputs whose results lie near a float rounding
// boundary, in blocks mixed with special values, at every length, offset and in place, and under MXCSR controls
// other than the default (which must run the element loop). The double-precision evaluations themselves are held
// to their stated error bounds against MPFR references.
#include <cstdio>

#include "cplx_reference.h"
#include "vecmath_test.h"

namespace quillon::vecmath {
void SetComplexFastPathForTesting(bool enabled);
using CplxRoutine = Complex64f* (*)(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAsin_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAcos_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAtan_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAsinh_64fc(Complex64f* r, const Complex64f* z);
Complex64f* ownsCAcosh_64fc(Complex64f* r, const Complex64f* z);
}  // namespace quillon::vecmath

namespace quillon::L9::cfast {
void InverseEvalForTesting(int which, const double* x, const double* y, double* re, double* im);
int InverseDecideForTesting(const double* re, const double* im, int* tiny, int* maybeExact);
}

namespace quillon::test {
namespace {

using CFn = StatusCode (*)(const Complex32f*, Complex32f*, int);

// The relative error bounds the fast evaluations state per part (vecmath/complex/fast/dinverse.h).
constexpr double kAcosFamilyBound = 0x1p-48, kAtanBound = 0x1p-48;

struct Inverse {
  const char* name;
  CFn fn;
  vecmath::CplxRoutine routine;
  cref::Fn ref;
  int fast;      // the evaluation's number for InverseEvalForTesting
  double bound;  // its relative bound per part  // the fast evaluation's relative bound per part
};

const Inverse kInverse[] = {
    {"Asin", tulsAsin_32fc_A24, vecmath::ownsCAsin_64fc, cref::kAsin, 0, kAcosFamilyBound},
    {"Acos", tulsAcos_32fc_A24, vecmath::ownsCAcos_64fc, cref::kAcos, 1, kAcosFamilyBound},
    {"Atan", tulsAtan_32fc_A24, vecmath::ownsCAtan_64fc, cref::kAtan, 2, kAtanBound},
    {"Asinh", tulsAsinh_32fc_A24, vecmath::ownsCAsinh_64fc, cref::kAsinh, 3, kAcosFamilyBound},
    {"Acosh", tulsAcosh_32fc_A24, vecmath::ownsCAcosh_64fc, cref::kAcosh, 4, kAcosFamilyBound},
};

// The fast path on for a scope, and off again at its end (a failing case must not leave it off for the others).
class FastPath {
 public:
  explicit FastPath(bool on) { vecmath::SetComplexFastPathForTesting(on); }
  ~FastPath() { vecmath::SetComplexFastPathForTesting(true); }
};

struct Outcome {
  std::vector<Complex32f> dst;
  int status;
  uint32_t mxcsr;
};

// One call under `mxcsr` (in place when asked), the fast path on or off.
Outcome Call(CFn f, const std::vector<Complex32f>& src, uint32_t mxcsr, bool fast, bool inPlace = false) {
  FastPath path(fast);
  Outcome o{inPlace ? src : std::vector<Complex32f>(src.size(), Complex32f{-7.0f, -7.0f}), 0, 0};
  const uint32_t saved = ReadMxcsr();
  WriteMxcsr(mxcsr);
  o.status = f(inPlace ? o.dst.data() : src.data(), o.dst.data(), static_cast<int>(src.size()));
  o.mxcsr = ReadMxcsr();
  WriteMxcsr(saved);
  return o;
}

// Both paths under `mxcsr`: the same bits in every part, the same status and the same MXCSR after the call.
void ExpectSameAsElementLoop(const Inverse& f, const std::vector<Complex32f>& src, uint32_t mxcsr,
                             const char* what, bool inPlace = false) {
  const Outcome fast = Call(f.fn, src, mxcsr, true, inPlace);
  const Outcome old = Call(f.fn, src, mxcsr, false, inPlace);
  EXPECT_EQ(fast.status, old.status) << f.name << " " << what;
  EXPECT_EQ(fast.mxcsr, old.mxcsr) << f.name << " " << what << std::hex << " mxcsr before " << mxcsr;
  int shown = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    if (std::memcmp(&fast.dst[i], &old.dst[i], 8) == 0) continue;
    ADD_FAILURE() << f.name << " " << what << " element " << i << " (" << std::hexfloat << src[i].re << ", "
                  << src[i].im << "): fast (" << fast.dst[i].re << ", " << fast.dst[i].im << "), element loop ("
                  << old.dst[i].re << ", " << old.dst[i].im << ")";
    if (++shown == 5) break;
  }
}

float Tiny(Rng& r) { return std::ldexp(r.Uniform(1.0f, 2.0f), -1 - static_cast<int>(r.Next() % 149u)); }
float Signed(Rng& r, float v) { return (r.Next() & 1) ? -v : v; }

// Random data sets: parts from random bit patterns (the whole range with its specials), finite parts of any
// exponent, moderate and unit-sized parts, and points near the branch cuts and branch points (a part within a few
// ulps of +-1 beside a tiny or zero part, |z| within a few ulps of 1, z near +-1 and +-i).
std::vector<Complex32f> RandomSet(int kind, int n, uint64_t seed) {
  Rng r(seed);
  std::vector<Complex32f> v(n);
  for (auto& z : v) {
    switch (kind) {
      case 0:
        z = {FromBits(r.Next() ^ (r.Next() << 16)), FromBits(r.Next() ^ (r.Next() << 16))};
        break;
      case 1:
        z = {Signed(r, std::ldexp(r.Uniform(1.0f, 2.0f), static_cast<int>(r.Next() % 254u) - 126)),
             Signed(r, std::ldexp(r.Uniform(1.0f, 2.0f), static_cast<int>(r.Next() % 254u) - 126))};
        break;
      case 2:
        z = {r.Uniform(-10.0f, 10.0f), r.Uniform(-10.0f, 10.0f)};
        break;
      case 3:
        z = {r.Uniform(-2.0f, 2.0f), r.Uniform(-2.0f, 2.0f)};
        break;
      default: {
        const int k = static_cast<int>(r.Next() % 9u) - 4;
        const float nearOne = FromBits(static_cast<uint32_t>(0x3F800000 + k));
        switch (r.Next() % 4u) {
          case 0:  // on or beside the real axis beyond +-1
            z = {Signed(r, nearOne * (1.0f + std::ldexp(r.Uniform(0, 1), -static_cast<int>(r.Next() % 24u)))),
                 (r.Next() % 8u) ? Signed(r, Tiny(r)) : 0.0f};
            break;
          case 1:  // beside the imaginary axis beyond +-i
            z = {(r.Next() % 8u) ? Signed(r, Tiny(r)) : 0.0f,
                 Signed(r, nearOne * (1.0f + std::ldexp(r.Uniform(0, 1), -static_cast<int>(r.Next() % 24u))))};
            break;
          case 2: {  // |z| within a few ulps of 1
            const double t = r.Uniform(-3.14159265f, 3.14159265f), m = 1.0 + k * 0x1p-24;
            z = {static_cast<float>(m * std::cos(t)), static_cast<float>(m * std::sin(t))};
            break;
          }
          default:  // z near +-1 or +-i
            if (r.Next() & 1) {
              z = {Signed(r, nearOne), Signed(r, Tiny(r))};
            } else {
              z = {Signed(r, Tiny(r)), Signed(r, nearOne)};
            }
        }
      }
    }
  }
  return v;
}

class ComplexFastInverseTest : public VmLevelTest {};

TEST_P(ComplexFastInverseTest, RandomSetsMatchElementLoop) {
  // the full sets where the fast path runs (l9); below it both calls run the element loop
  const int n = LightSweep() ? 300 : level() == 6 ? 4000 : 400;
  const char* names[] = {"whole range", "finite, any exponent", "|part| < 10", "|part| < 2", "near the cuts"};
  for (const Inverse& f : kInverse) {
    for (int kind = 0; kind < 5; ++kind) {
      const std::vector<Complex32f> src = RandomSet(kind, n, 100 + kind);
      // flags clear, the precision flag raised, and every flag raised before the call
      for (uint32_t m : {0x1F80u, 0x1FA0u, 0x1FBFu}) ExpectSameAsElementLoop(f, src, m, names[kind]);
    }
  }
}

// Inputs whose exact result lies near a float rounding boundary: found by searching with the element step's own
// double result for a part within 2^13 double ulps (the fast loops' acceptance distance) of a float midpoint or of
// a float value. The fast path must hand these to the element step; in a vector between ordinary elements, at each
// lane position, they must come out as the element loop gives them.
// The search, once per function (it does not depend on the level).
const std::vector<Complex32f>& NearBoundaryInputs(const Inverse& f) {
  static std::vector<Complex32f> found[std::size(kInverse)];
  std::vector<Complex32f>& mine = found[&f - kInverse];
  const int want = LightSweep() ? 3 : 24;
  Rng r(7);
  ScopedX87Word x87;
  for (int tries = 0; tries < 4000000 && static_cast<int>(mine.size()) < want; ++tries) {
    const Complex32f z = (tries & 1) ? Complex32f{r.Uniform(-3, 3), r.Uniform(-3, 3)}
                                     : Complex32f{Signed(r, std::ldexp(r.Uniform(1, 2), int(r.Next() % 60u) - 30)),
                                                  Signed(r, std::ldexp(r.Uniform(1, 2), int(r.Next() % 60u) - 30))};
    const Complex64f in{z.re, z.im};
    Complex64f out;
    f.routine(&out, &in);
    bool near = false;
    for (double part : {out.re, out.im}) {
      const uint64_t b = Bits(part);
      const int64_t low = static_cast<int64_t>(b & ((uint64_t{1} << 29) - 1));
      near |= std::llabs(low - (int64_t{1} << 28)) <= 8192 || low <= 8192 || low >= (int64_t{1} << 29) - 8192;
    }
    if (near) mine.push_back(z);
  }
  return mine;
}

TEST_P(ComplexFastInverseTest, NearBoundaryResultsMatchElementLoop) {
  for (const Inverse& f : kInverse) {
    const std::vector<Complex32f>& found = NearBoundaryInputs(f);
    ASSERT_EQ(static_cast<int>(found.size()), LightSweep() ? 3 : 24) << f.name << ": the search found too few";
    Rng fill(9);
    for (int lane = 0; lane < 4; ++lane) {
      std::vector<Complex32f> src;
      for (const Complex32f& z : found) {
        for (int l = 0; l < 4; ++l) src.push_back(l == lane ? z : Complex32f{fill.Uniform(-3, 3), fill.Uniform(-3, 3)});
      }
      ExpectSameAsElementLoop(f, src, 0x1F80, "near a boundary");
    }
  }
}

// Special parts (zeros of both signs, infinities, NaNs, subnormals, the extremes of the range) at every lane of a
// block among ordinary elements, at lengths 1 to 13, offsets 0 to 3, and in place.
TEST_P(ComplexFastInverseTest, SpecialLanesLengthsOffsetsInPlace) {
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, -NAN, 0x1p-149f, -0x1p-140f, 0x1.fffffep127f,
                            -0x1p127f, 0x1p-126f, 1.0f, -1.0f};
  Rng r(31);
  std::vector<Complex32f> src;
  for (float s : specials) {
    for (int lane = 0; lane < 4; ++lane) {
      for (int l = 0; l < 4; ++l) {
        const float a = r.Uniform(-4, 4), b = r.Uniform(-4, 4);
        if (l != lane) {
          src.push_back({a, b});
        } else {
          src.push_back((r.Next() & 1) ? Complex32f{s, b} : Complex32f{a, s});
        }
      }
    }
    src.push_back({s, s});
  }
  for (const Inverse& f : kInverse) {
    ExpectSameAsElementLoop(f, src, 0x1F80, "special lanes");
    ExpectSameAsElementLoop(f, src, 0x1F80, "special lanes in place", true);
    for (int off = 0; off < 4; ++off) {
      for (int len = 1; len <= 13; ++len) {
        const std::vector<Complex32f> part(src.begin() + off * 17, src.begin() + off * 17 + len);
        ExpectSameAsElementLoop(f, part, 0x1F80, "short call");
        ExpectSameAsElementLoop(f, part, 0x1F80, "short call in place", true);
      }
    }
  }
}

// Results whose narrowing may be exact (tiny z: asin z, atan z and asinh z within 2^-60 of z, both parts near float
// values) and results that narrow to subnormals or zero (one part far smaller than the other). With the precision
// flag clear on entry and only such near-exact elements, the element loop may leave it clear: the fast path must
// too; raised by the caller or by an inexact element first, the flag stays up.
TEST_P(ComplexFastInverseTest, NearExactAndSubnormalResults) {
  const std::vector<Complex32f> nearExact = {{0x1p-40f, 0x1p-41f},  {-0x1.8p-30f, 0x1p-35f}, {0x1p-100f, -0x1p-90f},
                                             {1e-20f, 3e-21f},       {-0x1p-126f, 0x1p-127f}, {0x1p-60f, -0x1.2p-59f},
                                             {0x1.4p-70f, 0x1p-149f}, {-0x1p-149f, -0x1p-80f}};
  const std::vector<Complex32f> subnormal = {
      {0x1.8p-140f, 3.0f},    {3.0f, 0x1.8p-140f},     {2.0f, -0x1p-140f},    {-2.0f, 0x1p-145f},
      {0x1p70f, 1.0f},        {1.0f, 0x1p70f},         {0x1p-149f, 0x1p20f},  {0x1p20f, -0x1p-149f},
      {0x1p60f, 0x1.8p-80f},  {-0x1.8p-80f, 0x1p60f},  {0x1p100f, 0x1p-30f},  {0x1p-30f, -0x1p100f},
      {0x1p-130f, 0.5f},      {0.5f, -0x1p-130f},      {0x1p127f, 0x1p-20f},  {-0x1p-20f, 0x1p127f}};
  std::vector<Complex32f> inexactFirst = {{0.3f, 0.7f}};
  inexactFirst.insert(inexactFirst.end(), nearExact.begin(), nearExact.end());
  std::vector<Complex32f> mixed = subnormal;
  mixed.insert(mixed.end(), nearExact.begin(), nearExact.end());
  for (const Inverse& f : kInverse) {
    for (uint32_t m : {0x1F80u, 0x1FA0u}) {
      ExpectSameAsElementLoop(f, nearExact, m, "near-exact results");
      ExpectSameAsElementLoop(f, inexactFirst, m, "an inexact element, then near-exact ones");
      ExpectSameAsElementLoop(f, subnormal, m, "subnormal and zero results");
      ExpectSameAsElementLoop(f, mixed, m, "subnormal results, then near-exact ones");
    }
    // normal near-exact elements only, the flag clear: the element loop leaves it clear (asin, asinh, atan)
    if (std::strcmp(f.name, "Acos") != 0 && std::strcmp(f.name, "Acosh") != 0) {
      const std::vector<Complex32f> exact(nearExact.begin(), nearExact.begin() + 4);
      EXPECT_EQ(Call(f.fn, exact, 0x1F80, false).mxcsr & 0x3F, 0u) << f.name << ": the case shows nothing";
      ExpectSameAsElementLoop(f, exact, 0x1F80, "exact narrowings only");
      ExpectSameAsElementLoop(f, {nearExact[1]}, 0x1F80, "one exact narrowing");
    }
  }
}

// Results on the subnormal grid next to its midpoints (half-integers in units of 2^-149), found among the float
// neighbours of a source chosen by the leading term of the function: one part 2^60, the other part p such that the
// small result part is about p 2^-60 (asin, asinh, acos, acosh) or p 2^-120 (atan). Each kept source has a result
// within 2^-10 units of a midpoint by the element step's own double result; the grid's ends are among them (a
// result near 2^-150, the tie between zero and the smallest subnormal, and near the largest subnormal).
TEST_P(ComplexFastInverseTest, SubnormalResultsNearMidpoints) {
  struct Form {
    const char* name;
    bool smallIsRe;   // which result part is the small one
    bool sourceIsRe;  // which source part is p (the other is 2^60)
    double scale;     // result ~ p * scale
  };
  const Form forms[] = {{"Asin", true, true, 0x1p-60}, {"Asinh", false, false, 0x1p-60}, {"Acos", true, false, 0x1p-60},
                        {"Acosh", false, false, 0x1p-60}, {"Atan", false, false, 0x1p-120}};
  for (const Form& form : forms) {
    const Inverse* f = nullptr;
    for (const Inverse& g : kInverse) {
      if (std::strcmp(g.name, form.name) == 0) f = &g;
    }
    ASSERT_NE(f, nullptr);
    std::vector<Complex32f> kept;
    ScopedX87Word x87;
    for (double k : {0.0, 1.0, 2.0, 77.0, 12345.0, 4194303.0, 8388605.0, 8388606.0, 8388607.0}) {
      const float p0 = static_cast<float>((k + 0.5) * 0x1p-149 / form.scale);
      int found = 0;
      for (int d = -40; d <= 40; ++d) {
        const float p = FromBits(Bits(p0) + d);
        const Complex32f z = form.sourceIsRe ? Complex32f{p, 0x1p60f} : Complex32f{0x1p60f, p};
        const Complex64f in{z.re, z.im};
        Complex64f out;
        f->routine(&out, &in);
        const double w = std::fabs(form.smallIsRe ? out.re : out.im) * 0x1p149;
        if (std::fabs(w - std::floor(w) - 0.5) < 0x1p-10) {
          kept.push_back(z);
          ++found;
        }
      }
      EXPECT_GT(found, 0) << form.name << " found nothing near " << k << ".5";
    }
    for (uint32_t m : {0x1F80u, 0x1FA0u}) ExpectSameAsElementLoop(*f, kept, m, "subnormal results near midpoints");
  }
}

// Rounding toward zero, up or down, flush-to-zero or denormals-are-zero: the whole call runs the element loop. Data
// with subnormal parts and results show FTZ and DAZ; under the directed roundings many narrowings differ from
// round-to-nearest, so a fast path taken by mistake would show.
TEST_P(ComplexFastInverseTest, ControlsOtherThanDefaultRunTheElementLoop) {
  std::vector<Complex32f> src = RandomSet(3, LightSweep() ? 200 : 1000, 41);
  Rng r(43);
  for (size_t i = 0; i < src.size(); i += 5) src[i].im = Signed(r, std::ldexp(r.Uniform(1, 2), -140));
  for (const Inverse& f : kInverse) {
    const Outcome nearest = Call(f.fn, src, 0x1F80, false);
    for (uint32_t m : {0x7F80u, 0x5F80u, 0x3F80u, 0x9F80u, 0x1FC0u, 0x9FC0u}) {
      ExpectSameAsElementLoop(f, src, m, "other controls");
      if ((m & 0x6000u) != 0) {
        const Outcome directed = Call(f.fn, src, m, true);
        int differ = 0;
        for (size_t i = 0; i < src.size(); ++i) differ += std::memcmp(&directed.dst[i], &nearest.dst[i], 8) != 0;
        EXPECT_GT(differ, static_cast<int>(src.size() / 4)) << f.name << ": rounding mode not in force";
      }
    }
  }
}


// ---- the acceptance of a double result ----------------------------------------------------------------------------

// A double `ulps` double ulps from v (same binade).
double Step(double v, int64_t ulps) { return FromBits64(Bits(v) + static_cast<uint64_t>(ulps)); }

// The decision at the edges of the acceptance distance (2^13 double ulps of the part; on the subnormal grid
// 2^13 * 2^-52 of the value plus 2^-53 units of 2^-149): one part moved, the other a decided, inexact 1.3.
TEST_P(ComplexFastInverseTest, AcceptanceAtTheEdges) {
  if (level() != SupportedLevels().back() || !HasAvx2Fma()) GTEST_SKIP() << "one level, AVX2 and FMA";
  constexpr int64_t K = 8192;
  const double mid = 1.5 + 0x1p-24;           // the midpoint between the floats 1.5 and 1.5 + 2^-23
  const double value = 1.5;                    // a float value
  const double tinyUnit = 0x1p-149;
  auto tinyAt = [&](double w) { return w * tinyUnit; };
  auto margin = [&](double w) { return static_cast<double>(K) * 0x1p-52 * w + 0x1p-53; };
  struct Row {
    const char* what;
    double re, im;
    bool use, tiny, maybeExact;
  };
  const Row rows[] = {
      {"K + 1 ulps above a midpoint", Step(mid, K + 1), 1.3, true, false, false},
      {"K ulps above a midpoint", Step(mid, K), 1.3, false, false, false},
      {"K + 1 ulps below a midpoint", Step(mid, -(K + 1)), 1.3, true, false, false},
      {"K ulps below a midpoint", Step(mid, -K), 1.3, false, false, false},
      {"both parts K ulps from float values", Step(value, K), Step(2.0, -K), false, false, true},
      {"one part K + 1 ulps from a float value", Step(value, K + 1), Step(2.0, -K), true, false, false},
      {"a float value and a tiny part", value, tinyAt(77.25), true, true, false},
      {"2 margins from a subnormal midpoint", tinyAt(77.5 + 2 * margin(77.5)), 1.3, true, true, false},
      {"half a margin from a subnormal midpoint", tinyAt(77.5 + 0.5 * margin(77.5)), 1.3, false, false, false},
      {"below the smallest subnormal's midpoint", tinyAt(0.25), 1.3, true, true, false},
      {"at the tie between 0 and 2^-149", tinyAt(0.5), 1.3, false, false, false},
      {"near the largest subnormal", tinyAt(0x1p23 - 1.25), 1.3, true, true, false},
      {"rounding to the smallest normal", tinyAt(0x1p23 - 0.75), 1.3, false, false, false},
      {"between 2^-126 and 2^-125", 0x1.8p-126 + 0x1p-160, 1.3, false, false, false},
      {"2^127 and above", Step(0x1p127, 1ll << 27), 1.3, false, false, false},
      {"NaN", NAN, 1.3, false, false, false},
      {"zero", 0.0, 1.3, false, false, false},
  };
  for (const Row& row : rows) {
    for (int lane = 0; lane < 4; ++lane) {
      double re[4] = {1.3, 1.3, 1.3, 1.3}, im[4] = {1.3, 1.3, 1.3, 1.3};
      re[lane] = row.re;
      im[lane] = row.im;
      int tiny = -1, maybeExact = -1;
      const int use = L9::cfast::InverseDecideForTesting(re, im, &tiny, &maybeExact);
      EXPECT_EQ((use >> lane) & 1, row.use) << row.what << ", lane " << lane;
      EXPECT_EQ((tiny >> lane) & 1, row.tiny) << row.what << ", lane " << lane;
      EXPECT_EQ((maybeExact >> lane) & 1, row.maybeExact) << row.what << ", lane " << lane;
      EXPECT_EQ(use | (1 << lane), 15) << row.what << ": the other lanes";
      // the parts swapped
      int tiny2 = -1, maybeExact2 = -1;
      EXPECT_EQ((L9::cfast::InverseDecideForTesting(im, re, &tiny2, &maybeExact2) >> lane) & 1, row.use) << row.what;
    }
  }
}

// ---- the double-precision evaluations against their bounds ---------------------------------------------------------

double RelativeTo(double got, double ref) { return std::fabs(got - ref) / std::fabs(ref); }

// The largest relative error per part of the fast evaluation of f over `pts` (zero parts moved to 2^-149: the
// evaluations take finite nonzero parts) against `oracle`.
template <class Oracle>
double WorstError(const Inverse& f, std::vector<Complex32f> pts, Oracle oracle, Complex32f& worstAt) {
  double worst = 0;
  for (size_t i = 0; i + 4 <= pts.size(); i += 4) {
    double x[4], y[4], re[4], im[4];
    for (int l = 0; l < 4; ++l) {
      if (pts[i + l].re == 0) pts[i + l].re = 0x1p-149f;
      if (pts[i + l].im == 0) pts[i + l].im = -0x1p-149f;
      x[l] = pts[i + l].re;
      y[l] = pts[i + l].im;
    }
    L9::cfast::InverseEvalForTesting(f.fast, x, y, re, im);
    for (int l = 0; l < 4; ++l) {
      double rr, ri;
      oracle(x[l], y[l], rr, ri);
      const double e = std::max(RelativeTo(re[l], rr), RelativeTo(im[l], ri));
      if (e > worst) {
        worst = e;
        worstAt = pts[i + l];
      }
    }
  }
  return worst;
}

// Moderate parts and points near the cuts against MPFR (the reference rounded to double, so the bound checked is
// the stated one plus 2^-53); parts of any exponent against the element step's own routine (extended precision
// rounded to double: within 2^-53 plus a few extended ulps, so the stated bound plus 2^-52), where the textbook
// formulas of the MPFR reference lose their digits.
TEST_P(ComplexFastInverseTest, EvaluationsWithinTheirBounds) {
  if (level() != SupportedLevels().back() || !HasAvx2Fma()) GTEST_SKIP() << "one level, AVX2 and FMA";
  const int n = LightSweep() ? 64 : 400;
  for (const Inverse& f : kInverse) {
    Complex32f at{};
    double worst = 0;
    for (int kind = 2; kind < 5; ++kind) {
      const double e = WorstError(f, RandomSet(kind, n, 200 + kind), [&](double x, double y, double& re, double& im) {
        cref::Eval(f.ref, x, y, 0, 0, &re, &im);
      }, at);
      EXPECT_LE(e, f.bound + 0x1p-53) << f.name << " against MPFR at (" << std::hexfloat << at.re << ", " << at.im
                                      << ")";
      worst = std::max(worst, e);
    }
    ScopedX87Word x87;
    const double e = WorstError(f, RandomSet(1, 4 * n, 300), [&](double x, double y, double& re, double& im) {
      const Complex64f z{x, y};
      Complex64f r;
      f.routine(&r, &z);
      re = r.re;
      im = r.im;
    }, at);
    EXPECT_LE(e, f.bound + 0x1p-52) << f.name << " against the element step at (" << std::hexfloat << at.re << ", "
                                    << at.im << ")";
    std::printf("[ %s ] fast evaluation: largest relative error 2^%.2f against MPFR, 2^%.2f against the element "
                "step over the whole range (bound 2^%.0f)\n",
                f.name, std::log2(worst), std::log2(e), std::log2(f.bound));
  }
}

QUILLON_AT_EVERY_LEVEL(ComplexFastInverseTest);

}  // namespace
}  // namespace quillon::test
