// Compares the complex element functions (tuls<Fn>_32fc_A24) of two builds of libQuillon.Elemfun, loaded side by
// side: the same inputs through the same export of the old and the new library, comparing the result bits of every
// part (NaN payloads and signs included), the status of every call and MXCSR after every call. The error hook is
// internal to the library and not reachable from here; its calls are checked by the unit tests.
//
// Input sets (each part a float; Pow draws base and exponent, Powx one constant per call from the same set):
//   full    every part a random 32-bit pattern: the whole range, NaN, infinities, subnormals and zeros included
//   wide    finite parts of random sign, exponent field 1..254 and mantissa (no zeros, subnormals or specials)
//   top     finite parts of random sign and mantissa with exponent field 247..254 (magnitudes 2^120 to the largest
//           float), where scaled steps come nearest to overflowing
//   m100    parts uniform in (-100, 100)
//   m10     parts uniform in (-10, 10)
//   unit    parts uniform in (-2, 2)
//   mixed   one part from m10, the other a random 32-bit pattern
//   cuts    near the branch cuts and branch points: a part within a few ulps of 0 or +-1 (or a tiny part beside a
//           part beyond 1), z near +-1 and +-i, |z| within a few ulps of 1; Pow's exponent from m10
//   special every pair (every quadruple for Pow and Powx) of a table of special parts: zeros of both signs,
//           infinities, NaNs of both signs and two payloads, the smallest and largest subnormals, the smallest
//           normal, the largest float, 1 and its neighbours, 0.5, 2, pi/2 and a few more; its size is fixed
// The random sets hold COUNT elements each. Calls are mostly 4096 elements long; one chunk in eight is cut into
// calls of 1 to 64 elements, one in eight is computed in place (dst == src), the start of each chunk is shifted by
// 0 to 3 elements, and one chunk in four runs under a non-default MXCSR (flags raised before the call, rounding
// toward zero, up or down, FTZ, DAZ, FTZ and DAZ) set identically before the old and the new call; one chunk in 16
// runs under another x87 control word and one in 16 with an x87 flag raised before the call, and the x87 control
// word and exception flags after each call are compared too.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_vecmath_complex
// Run:
//   build/compare_vecmath_complex OLD.so NEW.so [--threads T] [--count N] [--seed S] [--sets a,b,...]
//       [--entry PREFIX | --slot CODE_FLAVOUR] FUNCTION... | all
//   FUNCTION: Sin Cos Tan Sinh Cosh Tanh Asin Acos Atan Asinh Acosh Log10 Ln Sqrt Pow Powx (any export name
//   tuls<FUNCTION>_32fc_A24); --entry l9_ calls the level entries l9_tuls<FUNCTION>_32fc_A24 instead of the
//   dispatchers; --slot E7_A11 calls the kernel in that slot of the function's table own_tuls_c<FUNCTION>_E7_ttab.
//   Defaults: 4 threads, COUNT 1000000, all sets. The exit code is 1 when anything differed.
// A differing element's parts are also counted by kind: one float apart (finite, same sign), infinities or zeros
// of opposite signs, and any other difference. Pow and Powx elements whose parts are infinities or zeros are also
// checked against the power's steps with the angle of z from the step-by-step model of the extended arc tangent
// (tests/vecmath/atan2_ext_model.h): an element counts as explained by the angle when the new result is the one
// those steps give and the old result the one they give with the angle one double away (the angle's last extended
// bit decided its rounding), ln|z| and the signs of cos and sin of u.im taken from MPFR.
// A differing Sqrt element counts as mended when its source parts are finite with a dominant part of 2^126 or more,
// the new result is the square root rounded once to float (MPFR) in the chunk's MXCSR rounding direction and the old
// one is not (it had an infinite part, or, rounding toward zero or down, a real part too small by up to 1.2x).
// The two libraries are copied to temporary files of their own names first, so that both load.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <mpfr.h>

#include "atan2_ext_model.h"
#include "csqrt_reference.h"
#include "frame/control_registers.h"
#include "quillon/types.h"
#include "tools/common/loader.h"

namespace {

using Unary = int (*)(const Complex32f*, Complex32f*, int);
using Binary = int (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using WithValue = int (*)(const Complex32f*, Complex32f, Complex32f*, int);

enum class Shape { kUnary, kPow, kPowx };

using quillon::tools::Bits;
using quillon::tools::FromBits;
using quillon::tools::Symbol;
using quillon::test::SqrtRounded;

using quillon::frame::ClearX87Flags;
using quillon::frame::ReadMxcsr;
using quillon::frame::ReadX87Status;
using quillon::frame::ReadX87Word;
using quillon::frame::WriteMxcsr;
using quillon::frame::WriteX87Word;

// An x87 state for the call: the control word, and whether to leave a precision flag raised before the call.
inline void SetX87(uint16_t control, bool raiseFlag) {
  ClearX87Flags();
  WriteX87Word(control);
  if (raiseFlag) {
    volatile double one = 1.0, three = 3.0;
    volatile double q;
    asm volatile("fldl %1\n\tfdivl %2\n\tfstpl %0" : "=m"(q) : "m"(one), "m"(three) : "memory");
  }
}

// The MXCSR values a chunk runs under: default first, then flags raised before the call, then the other modes.
constexpr uint32_t kModes[] = {0x1F80, 0x1FA0, 0x1FBF, 0x7F80, 0x5F80, 0x3F80, 0x9F80, 0x1FC0, 0x9FC0};
// The x87 control words: the usual one, and 53-bit precision with rounding down (the kernels replace it).
constexpr uint16_t kX87Words[] = {0x037F, 0x067F};

// splitmix64: one stream per (seed, set, chunk), so every chunk can be drawn again alone.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t U32() { return static_cast<uint32_t>(Next() >> 32); }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }  // [0, 1)
  int Below(int n) { return static_cast<int>((Next() >> 33) % static_cast<uint64_t>(n)); }
  float Uniform(float r) {  // (-r, r)
    return static_cast<float>((2.0 * Unit() - 1.0) * r);
  }
  float Sign(float v) { return (Next() & 1) ? -v : v; }
};

// A float a few ulps (-k..k) from v, across zero too.
float Ulps(float v, int k) {
  const uint32_t b = Bits(v);
  const int64_t o = (b & 0x80000000u) ? -static_cast<int64_t>(b & 0x7FFFFFFFu) : static_cast<int64_t>(b);
  const int64_t m = o + k;
  return m < 0 ? FromBits(0x80000000u | static_cast<uint32_t>(-m)) : FromBits(static_cast<uint32_t>(m));
}

// A tiny part: zero, a subnormal, or 2^-e with e up to 126, random sign.
float Tiny(Rng& g) {
  switch (g.Below(4)) {
    case 0:
      return g.Sign(0.0f);
    case 1:
      return g.Sign(FromBits(1 + g.U32() % 0x007FFFFFu));
    default:
      return g.Sign(std::ldexp(1.0f + static_cast<float>(g.Unit()), -1 - g.Below(126)));
  }
}

Complex32f NearCut(Rng& g) {
  const int k = g.Below(9) - 4;
  switch (g.Below(8)) {
    case 0:  // real part beyond +-1, imaginary part tiny or zero (the cuts of asin, acos, acosh)
      return {g.Sign(Ulps(1.0f + std::ldexp(static_cast<float>(g.Unit()), -g.Below(24)) * 4.0f, k)), Tiny(g)};
    case 1:  // imaginary part beyond +-1, real part tiny or zero (the cuts of atan, asinh)
      return {Tiny(g), g.Sign(Ulps(1.0f + std::ldexp(static_cast<float>(g.Unit()), -g.Below(24)) * 4.0f, k))};
    case 2:  // a few ulps of +-1 in one part, the other tiny: z near +-1 and +-i
      if (g.Below(2)) return {g.Sign(Ulps(1.0f, k)), Tiny(g)};
      return {Tiny(g), g.Sign(Ulps(1.0f, k))};
    case 3: {  // z = +-1 or +-i plus a small offset in each part
      const float d1 = g.Sign(std::ldexp(static_cast<float>(g.Unit()), -g.Below(40))),
                  d2 = g.Sign(std::ldexp(static_cast<float>(g.Unit()), -g.Below(40)));
      if (g.Below(2)) return {g.Sign(1.0f) + d1, d2};
      return {d1, g.Sign(1.0f) + d2};
    }
    case 4: {  // |z| within a few ulps of 1
      const double t = 2.0 * M_PI * g.Unit(), r = 1.0 + k * 0x1p-24;
      return {static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))};
    }
    case 5:  // the negative real axis (log, pow) and its neighbourhood
      return {-std::ldexp(1.0f + static_cast<float>(g.Unit()), g.Below(60) - 30), Tiny(g)};
    case 6:  // the imaginary axis, any height
      return {Tiny(g), g.Sign(std::ldexp(1.0f + static_cast<float>(g.Unit()), g.Below(60) - 30))};
    default:  // the real axis, any abscissa
      return {g.Sign(std::ldexp(1.0f + static_cast<float>(g.Unit()), g.Below(60) - 30)), Tiny(g)};
  }
}

std::vector<float> SpecialParts() {
  std::vector<float> s;
  const uint32_t bits[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u,
                           0x7FC01234u, 0x7F800001u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu,
                           0x00800000u, 0x80800000u, 0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u, 0xBF800000u,
                           0x3F7FFFFFu, 0xBF7FFFFFu, 0x3F800001u, 0xBF800001u, 0x3F000000u, 0xBF000000u,
                           0x40000000u, 0xC0000000u, 0x3FC90FDBu, 0xBFC90FDBu, 0x40490FDBu, 0x42B17218u,
                           0xC2CFF1B5u, 0x5F000000u, 0xDF000000u, 0x20000000u, 0x33800000u, 0x4B800000u};
  for (uint32_t b : bits) s.push_back(FromBits(b));
  return s;
}

Complex32f Draw(const std::string& set, Rng& g) {
  if (set == "full") return {FromBits(g.U32()), FromBits(g.U32())};
  if (set == "wide") {
    auto part = [&] { return FromBits((g.U32() & 0x807FFFFFu) | ((1u + g.U32() % 254u) << 23)); };
    return {part(), part()};
  }
  if (set == "top") {
    auto part = [&] { return FromBits((g.U32() & 0x807FFFFFu) | ((247u + g.U32() % 8u) << 23)); };
    return {part(), part()};
  }
  if (set == "m100") return {g.Uniform(100.0f), g.Uniform(100.0f)};
  if (set == "m10") return {g.Uniform(10.0f), g.Uniform(10.0f)};
  if (set == "unit") return {g.Uniform(2.0f), g.Uniform(2.0f)};
  if (set == "mixed") {
    if (g.Below(2)) return {g.Uniform(10.0f), FromBits(g.U32())};
    return {FromBits(g.U32()), g.Uniform(10.0f)};
  }
  return NearCut(g);  // cuts
}
Complex32f DrawExponent(const std::string& set, Rng& g) {
  if (set == "cuts") return {g.Uniform(10.0f), g.Uniform(10.0f)};
  return Draw(set, g);
}

struct Function {
  std::string name;
  Shape shape;
  void *oldFn, *newFn;
};

struct Tally {
  std::atomic<uint64_t> elements{0}, calls{0}, elementDiffs{0}, statusDiffs{0}, mxcsrDiffs{0}, x87Diffs{0},
      overflowCalls{0};
  std::atomic<uint64_t> partsOneUlp{0}, partsInfSign{0}, partsOther{0};  // the differing parts by kind
  std::atomic<uint64_t> explained{0};  // Pow, Powx: differing elements explained by the angle
  std::atomic<uint64_t> mended{0};     // Sqrt: wrong near 2^127 before, correctly rounded now
  std::atomic<uint64_t> oldNs{0}, newNs{0};
};

std::mutex g_print;
int g_printed = 0;
constexpr int kPrintMax = 12;

struct Call {
  const Function* f;
  int len;
  const Complex32f *a, *b;  // b: Pow's exponents
  Complex32f value;         // Powx's constant
  Complex32f* dst;          // may equal a (in place)
};

int Run(const Function& f, bool useOld, const Complex32f* a, const Complex32f* b, Complex32f value, Complex32f* d,
        int len) {
  void* fn = useOld ? f.oldFn : f.newFn;
  switch (f.shape) {
    case Shape::kUnary:
      return reinterpret_cast<Unary>(fn)(a, d, len);
    case Shape::kPow:
      return reinterpret_cast<Binary>(fn)(a, b, d, len);
    default:
      return reinterpret_cast<WithValue>(fn)(a, value, d, len);
  }
}

constexpr int kChunk = 4096;

// How two differing parts differ: 0 one float apart (finite, same sign), 1 infinities or zeros of opposite signs,
// 2 other.
int PartKind(float a, float b) {
  const uint32_t x = Bits(a), y = Bits(b);
  if ((std::isinf(a) && std::isinf(b)) || (a == 0 && b == 0)) return 1;
  if (std::isfinite(a) && std::isfinite(b) && (x >> 31) == (y >> 31)) return (x > y ? x - y : y - x) == 1 ? 0 : 2;
  return 2;
}

// z^w by the power's steps with the angle `angle` of z, where e^u has |u.re| >= 2048 (its parts are infinities or
// zeros with the signs of cos u.im and sin u.im); false elsewhere. The products of u round under `mode`, as the
// routine's double products do under the caller's MXCSR.
bool HugePow(Complex32f z, Complex32f w, double angle, uint32_t mode, Complex32f& out) {
  mpfr_t a, b, r;
  mpfr_inits2(600, a, b, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(a, z.re, MPFR_RNDN);
  mpfr_set_d(b, z.im, MPFR_RNDN);
  mpfr_hypot(r, a, b, MPFR_RNDN);
  mpfr_log(r, r, MPFR_RNDN);
  volatile double wr = w.re, wi = w.im, lr = mpfr_get_d(r, MPFR_RNDN), li = angle;
  WriteMxcsr((mode & ~0x3Fu) | 0x1F80u);
  volatile double p1 = wr * lr, p2 = wi * li, p3 = wr * li, p4 = wi * lr;
  volatile double ur = p1 - p2, ui = p3 + p4;
  WriteMxcsr(0x1F80);
  bool ok = std::fabs(ur) >= 2048 && std::isfinite(ui);
  if (ok) {
    mpfr_set_d(a, ui, MPFR_RNDN);
    mpfr_cos(b, a, MPFR_RNDN);
    mpfr_sin(r, a, MPFR_RNDN);
    const float m = ur > 0 ? INFINITY : 0.0f;
    out = {mpfr_sgn(b) < 0 ? -m : m, mpfr_sgn(r) < 0 ? -m : m};
  }
  mpfr_clears(a, b, r, static_cast<mpfr_ptr>(nullptr));
  return ok;
}

// Whether a differing Sqrt element is mended (see the top of the file).
bool MendedSqrt(Complex32f z, Complex32f oldR, Complex32f newR, uint32_t mode) {
  if (!std::isfinite(z.re) || !std::isfinite(z.im) || std::max(std::fabs(z.re), std::fabs(z.im)) < 0x1p126f) {
    return false;
  }
  const mpfr_rnd_t dir[4] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};
  const Complex32f want = SqrtRounded(z, dir[(mode >> 13) & 3]);
  auto same = [](Complex32f a, Complex32f b) { return Bits(a.re) == Bits(b.re) && Bits(a.im) == Bits(b.im); };
  return same(newR, want) && !same(oldR, want);
}

// Whether a differing Pow element is explained by its angle (see the top of the file).
bool ExplainedByAngle(Complex32f z, Complex32f w, Complex32f oldR, Complex32f newR, uint32_t mode) {
  const uint16_t cw = ReadX87Word();
  WriteX87Word(0x037F);
  const double angle = static_cast<double>(
      quillon::test::atan2_model::Atan2(static_cast<double>(z.im), static_cast<double>(z.re)));
  WriteX87Word(cw);
  auto same = [](Complex32f a, Complex32f b) { return Bits(a.re) == Bits(b.re) && Bits(a.im) == Bits(b.im); };
  Complex32f p;
  if (!HugePow(z, w, angle, mode, p) || !same(p, newR)) return false;
  for (double n : {std::nextafter(angle, INFINITY), std::nextafter(angle, -INFINITY)}) {
    if (HugePow(z, w, n, mode, p) && same(p, oldR)) return true;
  }
  return false;
}

void Chunk(const Function& f, const std::string& set, uint64_t seed, uint64_t index, int count, Tally& t,
           const std::vector<Complex32f>* fixedA, const std::vector<Complex32f>* fixedB, size_t fixedBase) {
  Rng g{seed ^ (std::hash<std::string>{}(set) * 0x100000001B3ull) ^ (index * 0xD1B54A32D192ED03ull)};
  const int shift = g.Below(4);
  std::vector<Complex32f> a(kChunk + 4), b(kChunk + 4), dOld(kChunk + 4), dNew(kChunk + 4);
  Complex32f* A = a.data() + shift;
  Complex32f* B = b.data() + shift;
  std::vector<Complex32f> values;  // Powx: one constant per call
  for (int i = 0; i < count; ++i) {
    if (fixedA) {
      A[i] = (*fixedA)[fixedBase + i];
      B[i] = (*fixedB)[fixedBase + i];
    } else {
      A[i] = Draw(set, g);
      B[i] = DrawExponent(set, g);
    }
  }
  const int kind = g.Below(8);  // 0: short calls, 1: in place, else whole chunk
  const int modeDraw = g.Below(32);
  const uint32_t mode = modeDraw < 24 ? kModes[0] : kModes[1 + (modeDraw - 24)];
  const int x87Draw = g.Below(16);  // one chunk in 16 under another x87 control word, one with an x87 flag raised
  const uint16_t x87Word = kX87Words[x87Draw == 0];
  const bool x87Flag = x87Draw == 1;
  std::vector<int> lens;
  if (kind == 0 && !fixedA) {
    for (int left = count; left > 0;) {
      const int n = std::min(left, 1 + g.Below(64));
      lens.push_back(n);
      left -= n;
    }
  } else {
    lens.push_back(count);
  }
  const bool inPlace = kind == 1;
  Complex32f* DO = dOld.data() + shift;
  Complex32f* DN = dNew.data() + shift;
  if (inPlace) {
    std::memcpy(DO, A, sizeof(Complex32f) * count);
    std::memcpy(DN, A, sizeof(Complex32f) * count);
  }
  uint64_t oldNs = 0, newNs = 0;
  int at = 0;
  for (int n : lens) {
    Complex32f value = f.shape == Shape::kPowx ? (fixedA ? B[at] : DrawExponent(set, g)) : Complex32f{0, 0};
    const Complex32f* srcOld = inPlace ? DO + at : A + at;
    const Complex32f* srcNew = inPlace ? DN + at : A + at;
    SetX87(x87Word, x87Flag);
    WriteMxcsr(mode);
    auto t0 = std::chrono::steady_clock::now();
    const int sOld = Run(f, true, srcOld, B + at, value, DO + at, n);
    const uint32_t mOld = ReadMxcsr();
    const uint32_t xOld = ReadX87Word() | static_cast<uint32_t>(ReadX87Status() & 0x3F) << 16;
    auto t1 = std::chrono::steady_clock::now();
    SetX87(x87Word, x87Flag);
    WriteMxcsr(mode);
    auto t2 = std::chrono::steady_clock::now();
    const int sNew = Run(f, false, srcNew, B + at, value, DN + at, n);
    const uint32_t mNew = ReadMxcsr();
    const uint32_t xNew = ReadX87Word() | static_cast<uint32_t>(ReadX87Status() & 0x3F) << 16;
    auto t3 = std::chrono::steady_clock::now();
    WriteMxcsr(kModes[0]);
    SetX87(kX87Words[0], false);
    oldNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    newNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t3 - t2).count();
    t.calls++;
    t.overflowCalls += sOld == 12;
    uint64_t diffs = 0;
    for (int i = at; i < at + n; ++i) {
      const bool d = Bits(DO[i].re) != Bits(DN[i].re) || Bits(DO[i].im) != Bits(DN[i].im);
      if (!d) continue;
      ++diffs;
      for (int p = 0; p < 2; ++p) {
        const float o = p ? DO[i].im : DO[i].re, nw = p ? DN[i].im : DN[i].re;
        if (Bits(o) == Bits(nw)) continue;
        const int kind = PartKind(o, nw);
        (kind == 0 ? t.partsOneUlp : kind == 1 ? t.partsInfSign : t.partsOther)++;
      }
      if (f.shape != Shape::kUnary) {
        const Complex32f w = f.shape == Shape::kPow ? B[i] : value;
        if (ExplainedByAngle(A[i], w, DO[i], DN[i], mode)) t.explained++;
      }
      if (f.name == "Sqrt" && MendedSqrt(A[i], DO[i], DN[i], mode)) t.mended++;
      std::lock_guard<std::mutex> lock(g_print);
      if (g_printed++ < kPrintMax) {
        std::printf("  %s [%s chunk %llu, mxcsr %04x%s] z = (%a, %a) [%08x %08x]", f.name.c_str(), set.c_str(),
                    static_cast<unsigned long long>(index), mode, inPlace ? ", in place" : "", A[i].re, A[i].im,
                    Bits(A[i].re), Bits(A[i].im));
        if (f.shape == Shape::kPow) std::printf(" w = (%a, %a)", B[i].re, B[i].im);
        if (f.shape == Shape::kPowx) std::printf(" w = (%a, %a)", value.re, value.im);
        std::printf(": old (%a, %a) [%08x %08x], new (%a, %a) [%08x %08x]\n", DO[i].re, DO[i].im, Bits(DO[i].re),
                    Bits(DO[i].im), DN[i].re, DN[i].im, Bits(DN[i].re), Bits(DN[i].im));
      }
    }
    t.elementDiffs += diffs;
    if (sOld != sNew || mOld != mNew || xOld != xNew) {
      t.statusDiffs += sOld != sNew;
      t.mxcsrDiffs += mOld != mNew;
      t.x87Diffs += xOld != xNew;
      std::lock_guard<std::mutex> lock(g_print);
      if (g_printed++ < kPrintMax)
        std::printf("  %s [%s chunk %llu, call at %d of %d elements, mxcsr before %04x]: status old %d new %d, "
                    "mxcsr after old %04x new %04x, x87 flags:control old %06x new %06x\n",
                    f.name.c_str(), set.c_str(), static_cast<unsigned long long>(index), at, n, mode, sOld, sNew,
                    mOld, mNew, xOld, xNew);
    }
    at += n;
  }
  t.elements += count;
  t.oldNs += oldNs;
  t.newNs += newNs;
}

// The special table as pairs (unary) or quadruples (Pow, Powx: base pair and exponent pair).
void SpecialInputs(Shape shape, std::vector<Complex32f>& a, std::vector<Complex32f>& b) {
  const std::vector<float> s = SpecialParts();
  std::vector<Complex32f> pairs;
  for (float re : s)
    for (float im : s) pairs.push_back({re, im});
  if (shape == Shape::kUnary) {
    a = pairs;
    b.assign(pairs.size(), Complex32f{0, 0});
    return;
  }
  for (const Complex32f& x : pairs)
    for (const Complex32f& y : pairs) {
      a.push_back(x);
      b.push_back(y);
    }
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    const size_t c = s.find(',', at);
    out.push_back(s.substr(at, c == std::string::npos ? std::string::npos : c - at));
    if (c == std::string::npos) break;
    at = c + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s OLD.so NEW.so [--threads T] [--count N] [--seed S] [--sets a,b] [--entry PREFIX] "
                 "FUNCTION...|all\n",
                 argv[0]);
    return 2;
  }
  void* oldLib = quillon::tools::OpenCopy(argv[1], "quillon_elemfun_old");
  void* newLib = quillon::tools::OpenCopy(argv[2], "quillon_elemfun_new");
  int threads = 4;
  uint64_t count = 1000000, seed = 1;
  std::string entry, slot;
  std::vector<std::string> sets = {"full", "wide", "top", "m100", "m10", "unit", "mixed", "cuts", "special"};
  std::vector<std::string> names;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--count" && i + 1 < argc) {
      count = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--sets" && i + 1 < argc) {
      sets = Split(argv[++i]);
    } else if (a == "--entry" && i + 1 < argc) {
      entry = argv[++i];
    } else if (a == "--slot" && i + 1 < argc) {
      slot = argv[++i];
    } else if (a == "all") {
      for (const char* n : {"Sin", "Cos", "Tan", "Sinh", "Cosh", "Tanh", "Asin", "Acos", "Atan", "Asinh", "Acosh",
                            "Log10", "Ln", "Pow", "Powx"})
        names.push_back(n);
    } else {
      names.push_back(a);
    }
  }
  int failures = 0;
  for (const std::string& name : names) {
    Function f;
    f.name = name;
    f.shape = name == "Pow" ? Shape::kPow : name == "Powx" ? Shape::kPowx : Shape::kUnary;
    if (slot.empty()) {
      const std::string sym = entry + "tuls" + name + "_32fc_A24";
      f.oldFn = Symbol(oldLib, sym);
      f.newFn = Symbol(newLib, sym);
    } else {  // CODE_FLAVOUR: the kernel in that slot of the function's table
      const size_t cut = slot.find('_');
      const std::string code = slot.substr(0, cut), fl = cut == std::string::npos ? "HA" : slot.substr(cut + 1);
      const int flavour = fl == "LA" ? 0 : fl == "HA" ? 1 : 2;
      struct Table {
        void* slot[3];
      };
      const std::string sym = "own_tuls_c" + name + "_" + code + "_ttab";
      f.oldFn = static_cast<Table*>(Symbol(oldLib, sym))->slot[flavour];
      f.newFn = static_cast<Table*>(Symbol(newLib, sym))->slot[flavour];
    }
    for (const std::string& set : sets) {
      Tally t;
      std::vector<Complex32f> fixedA, fixedB;
      uint64_t total = count;
      const bool special = set == "special";
      if (special) {
        SpecialInputs(f.shape, fixedA, fixedB);
        total = fixedA.size();
      }
      const uint64_t chunks = (total + kChunk - 1) / kChunk;
      std::atomic<uint64_t> next{0};
      auto work = [&] {
        for (;;) {
          const uint64_t c = next.fetch_add(1);
          if (c >= chunks) break;
          const int n = static_cast<int>(std::min<uint64_t>(kChunk, total - c * kChunk));
          Chunk(f, set, seed, c, n, t, special ? &fixedA : nullptr, special ? &fixedB : nullptr, c * kChunk);
        }
      };
      const auto w0 = std::chrono::steady_clock::now();
      std::vector<std::thread> pool;
      for (int i = 0; i < threads; ++i) pool.emplace_back(work);
      for (auto& th : pool) th.join();
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      const uint64_t bad = t.elementDiffs + t.statusDiffs + t.mxcsrDiffs + t.x87Diffs;
      failures += bad != 0;
      std::printf("%-6s %-8s elements %llu calls %llu: differing elements %llu (parts: %llu one float apart, %llu "
                  "infinities or zeros of opposite signs, %llu other; %llu explained by the angle, %llu mended), statuses %llu, "
                  "mxcsr %llu, x87 %llu "
                  "(overflow-status calls %llu); ns/element old %.1f new %.1f; %.1f s\n",
                  name.c_str(), set.c_str(), static_cast<unsigned long long>(t.elements.load()),
                  static_cast<unsigned long long>(t.calls.load()),
                  static_cast<unsigned long long>(t.elementDiffs.load()),
                  static_cast<unsigned long long>(t.partsOneUlp.load()),
                  static_cast<unsigned long long>(t.partsInfSign.load()),
                  static_cast<unsigned long long>(t.partsOther.load()),
                  static_cast<unsigned long long>(t.explained.load()),
                  static_cast<unsigned long long>(t.mended.load()),
                  static_cast<unsigned long long>(t.statusDiffs.load()),
                  static_cast<unsigned long long>(t.mxcsrDiffs.load()),
                  static_cast<unsigned long long>(t.x87Diffs.load()),
                  static_cast<unsigned long long>(t.overflowCalls.load()),
                  static_cast<double>(t.oldNs.load()) / static_cast<double>(t.elements.load()),
                  static_cast<double>(t.newNs.load()) / static_cast<double>(t.elements.load()), wall);
      std::fflush(stdout);
    }
  }
  return failures ? 1 : 0;
}
