// The warnings of libQuillon.Elemfun's functions at every level: which status a call returns when its elements carry
// two different warnings (the warning of the last such element, but for the whole blocks of InvSqrt and Atanh at mx
// to y8, which set one status whatever the order of their elements), and the results and statuses at the infinities
// and the largest floats (where the overflow and underflow warnings stop: an infinite argument carries none).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

class Warnings : public VmLevelTest {};

constexpr float kInf = INFINITY, kMax = 3.4028235e38f;

// ---- two warnings in one call ----------------------------------------------------------------------------------

// A function with two warnings: inputs that carry the first (statusA) and inputs that carry the second (statusB).
// At mx to y8 InvSqrt and Atanh compute whole blocks counted from element 0 (`block` elements at mx and
// `blockM7toY8` at m7 to y8; 0: none), and a whole block that holds warnings sets `winner` when one of its elements
// carries it and the other warning otherwise; each element after the last whole block, and every element of the
// other functions and levels, sets its own warning, and the call returns the status set last.
struct TwoWarnings {
  const char* name;
  UnaryFn f;
  int statusA;
  std::vector<float> a;
  int statusB;
  std::vector<float> b;
  int blockMx = 0, blockM7toY8 = 0, winner = 0;
};

const std::vector<TwoWarnings>& TwoWarningFunctions() {
  static const std::vector<TwoWarnings> t = {
      {"Exp", tulsExp_32f_A24, tulStsOverflow, {100.0f, kMax, 88.7228394f},
       tulStsUnderflow, {-100.0f, -kMax, -87.3365479f, -103.5f}},
      {"Ln", tulsLn_32f_A24, tulStsSingularity, {0.0f, -0.0f}, tulStsDomain, {-1.0f, -kInf, -1e-40f}},
      {"Log10", tulsLog10_32f_A24, tulStsSingularity, {0.0f, -0.0f}, tulStsDomain, {-1.0f, -kInf, -1e-40f}},
      {"InvSqrt", tulsInvSqrt_32f_A24, tulStsSingularity, {0.0f, -0.0f}, tulStsDomain, {-1.0f, -kInf, -1e-40f},
       4, 8, tulStsDomain},
      {"Atanh", tulsAtanh_32f_A24, tulStsSingularity, {1.0f, -1.0f}, tulStsDomain,
       {2.0f, -kInf, kInf, 1.00000012f, -kMax}, 8, 8, tulStsSingularity},
      {"ErfInv", tulsErfInv_32f_A24, tulStsSingularity, {1.0f, -1.0f}, tulStsDomain, {2.0f, -kInf, 1.00000012f}},
  };
  return t;
}

// The status the rule gives for a call of `len` elements whose element i carries warnings[i] (0: none).
int RuleStatus(const TwoWarnings& t, int level, const std::vector<int>& warnings, int len) {
  const int block = level == 0 ? t.blockMx : level <= 4 ? t.blockM7toY8 : 0;
  const int whole = block ? len - len % block : 0;
  int status = tulStsNoErr;
  for (int start = 0; start < whole; start += block) {
    bool any = false, winner = false;
    for (int i = start; i < start + block; ++i) {
      any |= warnings[i] != 0;
      winner |= warnings[i] == t.winner;
    }
    if (any) status = winner ? t.winner : (t.winner == t.statusA ? t.statusB : t.statusA);
  }
  for (int i = whole; i < len; ++i) {
    if (warnings[i]) status = warnings[i];
  }
  return status;
}

// Two warnings of different kinds in one call, at every pair of positions (so in both orders, in one whole block,
// in two, and one or both after the last whole block) of every length up to 40, among ordinary elements, the source
// at every 4-byte offset within 64 bytes.
TEST_P(Warnings, TwoWarningsInOneCall) {
  constexpr int kMaxLen = 40;
  alignas(64) float x[kMaxLen + 16], y[kMaxLen + 16];
  for (const TwoWarnings& t : TwoWarningFunctions()) {
    // each input alone carries its warning
    for (float v : t.a) {
      float r;
      EXPECT_EQ(t.f(&v, &r, 1), t.statusA) << t.name << " " << v;
    }
    for (float v : t.b) {
      float r;
      EXPECT_EQ(t.f(&v, &r, 1), t.statusB) << t.name << " " << v;
    }
    long wrong = 0, againstLast = 0;
    std::string example;
    std::vector<int> warnings(kMaxLen);
    for (int len = 2; len <= kMaxLen; ++len) {
      for (int pa = 0; pa < len; ++pa) {
        for (int pb = 0; pb < len; ++pb) {
          if (pa == pb) continue;
          const int off = (len * 3 + pa + pb) % 16;
          for (int i = 0; i < len; ++i) x[off + i] = 0.25f;
          std::fill(warnings.begin(), warnings.end(), 0);
          x[off + pa] = t.a[(len + pa) % t.a.size()];
          x[off + pb] = t.b[(len + pb) % t.b.size()];
          warnings[pa] = t.statusA;
          warnings[pb] = t.statusB;
          const int got = t.f(x + off, y + off, len);
          const int want = RuleStatus(t, level(), warnings, len);
          againstLast += want != (pa > pb ? t.statusA : t.statusB);
          if (got != want && !wrong++) {
            example = std::string(t.name) + ": length " + std::to_string(len) + ", " + std::to_string(t.statusA) +
                      " at " + std::to_string(pa) + ", " + std::to_string(t.statusB) + " at " + std::to_string(pb) +
                      " returns " + std::to_string(got) + ", not " + std::to_string(want);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << example;
    // The block rule does decide calls where the last warning would not (and only there it applies).
    const bool blocks = (level() == 0 ? t.blockMx : level() <= 4 ? t.blockM7toY8 : 0) != 0;
    EXPECT_EQ(againstLast > 0, blocks) << t.name;
  }
  // The documented rows: [-1, 0] + [0.25]*6 and [1, 2] + [0.25]*6.
  const bool blocks = level() <= 4;
  std::vector<float> v(8, 0.25f), r(8);
  v[0] = -1.0f;
  v[1] = 0.0f;
  EXPECT_EQ(tulsInvSqrt_32f_A24(v.data(), r.data(), 8), blocks ? tulStsDomain : tulStsSingularity);
  v[0] = 1.0f;
  v[1] = 2.0f;
  EXPECT_EQ(tulsAtanh_32f_A24(v.data(), r.data(), 8), blocks ? tulStsSingularity : tulStsDomain);
  // After the last whole block the later element wins: 2 and 1 at 8 and 9 of ten elements give 18, swapped 19.
  std::vector<float> ten(10, 0.25f), r10(10);
  ten[8] = 2.0f;
  ten[9] = 1.0f;
  EXPECT_EQ(tulsAtanh_32f_A24(ten.data(), r10.data(), 10), tulStsSingularity);
  std::swap(ten[8], ten[9]);
  EXPECT_EQ(tulsAtanh_32f_A24(ten.data(), r10.data(), 10), tulStsDomain);
}

// ---- infinities and the largest floats -------------------------------------------------------------------------

// What a row expects of a result: its exact bits, any NaN, or any finite value.
enum class Want { kBits, kNaN, kFinite };

struct Expect {
  Want kind;
  uint32_t bits = 0;
};
Expect Is(float v) { return {Want::kBits, Bits(v)}; }
const Expect kAnyNaN{Want::kNaN}, kAnyFinite{Want::kFinite};

bool Meets(float got, const Expect& e) {
  switch (e.kind) {
    case Want::kBits:
      return Bits(got) == e.bits;
    case Want::kNaN:
      return std::isnan(got);
    case Want::kFinite:
      return std::isfinite(got);
  }
  return false;
}

// A real function of one or two sources and one or two results: run(first, second, result1, result2, len); Powx
// takes second[0] as its exponent.
using Runner = int (*)(const float* a, const float* b, float* r1, float* r2, int n);

struct Row {
  const char* name;
  Runner run;
  float a, b;
  int status;
  Expect first, second = {Want::kFinite};
  int statusAtMx = -1;  // where mx differs (Div of an infinity over zero)
  float calm = 0.25f;   // an ordinary first source of the function (Acosh: 1.5)
};

template <StatusCode (*F)(const float*, float*, int)>
int U(const float* a, const float*, float* r, float*, int n) {
  return F(a, r, n);
}
template <StatusCode (*F)(const float*, const float*, float*, int)>
int B(const float* a, const float* b, float* r, float*, int n) {
  return F(a, b, r, n);
}
template <StatusCode (*F)(const float*, float*, float*, int)>
int T(const float* a, const float*, float* r1, float* r2, int n) {
  return F(a, r1, r2, n);
}
int Px(const float* a, const float* b, float* r, float*, int n) { return tulsPowx_32f_A24(a, b[0], r, n); }

const float kHalfPi = 1.57079637f;

// Every real function at +-inf and +-3.4028235e38 (the two-source ones with an infinite or largest source), and the
// edges of the overflow and underflow ranges of Exp, Sinh, Cosh and Erfc: overflow (12) and underflow (17) come only
// from finite arguments; an infinite argument gives its limit with status 0, or NaN with tulStsDomain (19) outside
// the domain.
const std::vector<Row>& InfinityRows() {
  static const std::vector<Row> rows = {
      {"Sin", U<tulsSin_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Sin", U<tulsSin_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Sin", U<tulsSin_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"Cos", U<tulsCos_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Cos", U<tulsCos_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Cos", U<tulsCos_32f_A24>, -kMax, 0, 0, kAnyFinite},
      {"Tan", U<tulsTan_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Tan", U<tulsTan_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Tan", U<tulsTan_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"SinCos", T<tulsSinCos_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN, kAnyNaN},
      {"SinCos", T<tulsSinCos_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN, kAnyNaN},
      {"SinCos", T<tulsSinCos_32f_A24>, -kMax, 0, 0, kAnyFinite, kAnyFinite},
      {"Exp", U<tulsExp_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Exp", U<tulsExp_32f_A24>, -kInf, 0, 0, Is(0.0f)},
      {"Exp", U<tulsExp_32f_A24>, kMax, 0, tulStsOverflow, Is(kInf)},
      {"Exp", U<tulsExp_32f_A24>, -kMax, 0, tulStsUnderflow, Is(0.0f)},
      {"Exp", U<tulsExp_32f_A24>, 88.7228394f, 0, tulStsOverflow, Is(kInf)},
      {"Exp", U<tulsExp_32f_A24>, 88.7228317f, 0, 0, kAnyFinite},
      {"Exp", U<tulsExp_32f_A24>, -87.3365479f, 0, tulStsUnderflow, kAnyFinite},
      {"Exp", U<tulsExp_32f_A24>, -87.3365402f, 0, 0, kAnyFinite},
      {"Ln", U<tulsLn_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Ln", U<tulsLn_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Ln", U<tulsLn_32f_A24>, kMax, 0, 0, Is(88.7228394f)},
      {"Ln", U<tulsLn_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN},
      {"Log10", U<tulsLog10_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Log10", U<tulsLog10_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Log10", U<tulsLog10_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"Log10", U<tulsLog10_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN},
      {"Pow", B<tulsPow_32f_A24>, kInf, 2.0f, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, kInf, -2.0f, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, -kInf, 3.0f, 0, Is(-kInf)},
      {"Pow", B<tulsPow_32f_A24>, -kInf, -3.0f, 0, Is(-0.0f)},
      {"Pow", B<tulsPow_32f_A24>, -kInf, 0.5f, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, -kInf, -0.5f, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, kInf, 0.0f, 0, Is(1.0f)},
      {"Pow", B<tulsPow_32f_A24>, 2.0f, kInf, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, 2.0f, -kInf, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, 0.5f, kInf, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, -0.5f, -kInf, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, -1.0f, kInf, 0, Is(1.0f)},
      {"Pow", B<tulsPow_32f_A24>, -1.0f, -kInf, 0, Is(1.0f)},
      {"Pow", B<tulsPow_32f_A24>, kInf, kInf, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, -kInf, -kInf, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, 0.0f, kInf, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, 0.0f, -kInf, tulStsDomain, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, -0.0f, -kInf, tulStsDomain, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, kMax, 2.0f, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, kMax, -2.0f, 0, Is(0.0f)},
      {"Pow", B<tulsPow_32f_A24>, -kMax, 3.0f, 0, Is(-kInf)},
      {"Pow", B<tulsPow_32f_A24>, 2.0f, kMax, 0, Is(kInf)},
      {"Pow", B<tulsPow_32f_A24>, 2.0f, -kMax, 0, Is(0.0f)},
      {"Powx", Px, kInf, 3.0f, 0, Is(kInf)},
      {"Powx", Px, -kInf, 3.0f, 0, Is(-kInf)},
      {"Powx", Px, -kInf, -3.0f, 0, Is(-0.0f)},
      {"Powx", Px, -kInf, 2.0f, 0, Is(kInf)},
      {"Powx", Px, 2.0f, kInf, 0, Is(kInf)},
      {"Powx", Px, 0.5f, kInf, 0, Is(0.0f)},
      {"Powx", Px, 2.0f, -kInf, 0, Is(0.0f)},
      {"Powx", Px, 0.0f, -kInf, tulStsDomain, Is(kInf)},
      {"Powx", Px, kMax, 2.0f, 0, Is(kInf)},
      {"Powx", Px, kMax, 3.0f, 0, Is(kInf)},
      {"Powx", Px, -kMax, -3.0f, 0, Is(-0.0f)},
      {"Sqrt", U<tulsSqrt_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Sqrt", U<tulsSqrt_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Sqrt", U<tulsSqrt_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"Sqrt", U<tulsSqrt_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN},
      {"InvSqrt", U<tulsInvSqrt_32f_A24>, kInf, 0, 0, Is(0.0f)},
      {"InvSqrt", U<tulsInvSqrt_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"InvSqrt", U<tulsInvSqrt_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"InvSqrt", U<tulsInvSqrt_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN},
      {"Cbrt", U<tulsCbrt_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Cbrt", U<tulsCbrt_32f_A24>, -kInf, 0, 0, Is(-kInf)},
      {"Cbrt", U<tulsCbrt_32f_A24>, -kMax, 0, 0, kAnyFinite},
      {"InvCbrt", U<tulsInvCbrt_32f_A24>, kInf, 0, 0, Is(0.0f)},
      {"InvCbrt", U<tulsInvCbrt_32f_A24>, -kInf, 0, 0, Is(-0.0f)},
      {"InvCbrt", U<tulsInvCbrt_32f_A24>, kMax, 0, 0, kAnyFinite},
      {"Inv", U<tulsInv_32f_A24>, kInf, 0, 0, Is(0.0f)},
      {"Inv", U<tulsInv_32f_A24>, -kInf, 0, 0, Is(-0.0f)},
      {"Inv", U<tulsInv_32f_A24>, kMax, 0, 0, Is(0x1p-128f)},  // a subnormal result, no status
      {"Inv", U<tulsInv_32f_A24>, -kMax, 0, 0, Is(-0x1p-128f)},
      {"Div", B<tulsDiv_32f_A24>, kInf, 1.0f, 0, Is(kInf)},
      {"Div", B<tulsDiv_32f_A24>, 1.0f, -kInf, 0, Is(-0.0f)},
      {"Div", B<tulsDiv_32f_A24>, kInf, kInf, 0, kAnyNaN},
      {"Div", B<tulsDiv_32f_A24>, kInf, 0.0f, tulStsSingularity, Is(kInf), kAnyFinite, 0},
      {"Div", B<tulsDiv_32f_A24>, -kInf, 0.0f, tulStsSingularity, Is(-kInf), kAnyFinite, 0},
      {"Div", B<tulsDiv_32f_A24>, kMax, 0.5f, 0, Is(kInf)},
      {"Div", B<tulsDiv_32f_A24>, 1.0f, kMax, 0, Is(0x1p-128f)},
      {"Ceil", U<tulsCeil_32f>, kInf, 0, 0, Is(kInf)},
      {"Ceil", U<tulsCeil_32f>, -kMax, 0, 0, Is(-kMax)},
      {"Floor", U<tulsFloor_32f>, -kInf, 0, 0, Is(-kInf)},
      {"Floor", U<tulsFloor_32f>, kMax, 0, 0, Is(kMax)},
      {"Round", U<tulsRound_32f>, kInf, 0, 0, Is(kInf)},
      {"Round", U<tulsRound_32f>, -kMax, 0, 0, Is(-kMax)},
      {"Rint", U<tulsRint_32f>, -kInf, 0, 0, Is(-kInf)},
      {"Rint", U<tulsRint_32f>, kMax, 0, 0, Is(kMax)},
      {"NearbyInt", U<tulsNearbyInt_32f>, kInf, 0, 0, Is(kInf)},
      {"NearbyInt", U<tulsNearbyInt_32f>, -kMax, 0, 0, Is(-kMax)},
      {"Trunc", U<tulsTrunc_32f>, -kInf, 0, 0, Is(-kInf)},
      {"Trunc", U<tulsTrunc_32f>, kMax, 0, 0, Is(kMax)},
      {"Modf", T<tulsModf_32f>, kInf, 0, 0, Is(kInf), Is(0.0f)},
      {"Modf", T<tulsModf_32f>, -kInf, 0, 0, Is(-kInf), Is(-0.0f)},
      {"Modf", T<tulsModf_32f>, kMax, 0, 0, Is(kMax), Is(0.0f)},
      {"Asin", U<tulsAsin_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Asin", U<tulsAsin_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Asin", U<tulsAsin_32f_A24>, kMax, 0, tulStsDomain, kAnyNaN},
      {"Acos", U<tulsAcos_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Acos", U<tulsAcos_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Acos", U<tulsAcos_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN},
      {"Atan", U<tulsAtan_32f_A24>, kInf, 0, 0, Is(kHalfPi)},
      {"Atan", U<tulsAtan_32f_A24>, -kInf, 0, 0, Is(-kHalfPi)},
      {"Atan", U<tulsAtan_32f_A24>, kMax, 0, 0, Is(kHalfPi)},
      {"Atan2", B<tulsAtan2_32f_A24>, kInf, kInf, 0, Is(0.785398185f)},
      {"Atan2", B<tulsAtan2_32f_A24>, -kInf, -kInf, 0, Is(-2.3561945f)},
      {"Atan2", B<tulsAtan2_32f_A24>, kInf, 1.0f, 0, Is(kHalfPi)},
      {"Atan2", B<tulsAtan2_32f_A24>, 1.0f, -kInf, 0, Is(3.14159274f)},
      {"Atan2", B<tulsAtan2_32f_A24>, -1.0f, kInf, 0, Is(-0.0f)},
      {"Atan2", B<tulsAtan2_32f_A24>, kMax, 1.0f, 0, Is(kHalfPi)},
      {"Atan2", B<tulsAtan2_32f_A24>, 1.0f, kMax, 0, Is(0x1p-128f)},
      {"Sinh", U<tulsSinh_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Sinh", U<tulsSinh_32f_A24>, -kInf, 0, 0, Is(-kInf)},
      {"Sinh", U<tulsSinh_32f_A24>, kMax, 0, tulStsOverflow, Is(kInf)},
      {"Sinh", U<tulsSinh_32f_A24>, -kMax, 0, tulStsOverflow, Is(-kInf)},
      {"Sinh", U<tulsSinh_32f_A24>, -100.0f, 0, tulStsOverflow, Is(-kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, -kInf, 0, 0, Is(kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, kMax, 0, tulStsOverflow, Is(kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, -kMax, 0, tulStsOverflow, Is(kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, 89.4159927f, 0, tulStsOverflow, Is(kInf)},
      {"Cosh", U<tulsCosh_32f_A24>, -89.4159851f, 0, 0, kAnyFinite},
      {"Tanh", U<tulsTanh_32f_A24>, kInf, 0, 0, Is(1.0f)},
      {"Tanh", U<tulsTanh_32f_A24>, -kInf, 0, 0, Is(-1.0f)},
      {"Tanh", U<tulsTanh_32f_A24>, -kMax, 0, 0, Is(-1.0f)},
      {"Asinh", U<tulsAsinh_32f_A24>, kInf, 0, 0, Is(kInf)},
      {"Asinh", U<tulsAsinh_32f_A24>, -kInf, 0, 0, Is(-kInf)},
      {"Asinh", U<tulsAsinh_32f_A24>, -kMax, 0, 0, Is(-89.4159851f)},
      {"Acosh", U<tulsAcosh_32f_A24>, kInf, 0, 0, Is(kInf), kAnyFinite, -1, 1.5f},
      {"Acosh", U<tulsAcosh_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN, kAnyFinite, -1, 1.5f},
      {"Acosh", U<tulsAcosh_32f_A24>, kMax, 0, 0, Is(89.4159851f), kAnyFinite, -1, 1.5f},
      {"Acosh", U<tulsAcosh_32f_A24>, -kMax, 0, tulStsDomain, kAnyNaN, kAnyFinite, -1, 1.5f},
      {"Atanh", U<tulsAtanh_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"Atanh", U<tulsAtanh_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"Atanh", U<tulsAtanh_32f_A24>, kMax, 0, tulStsDomain, kAnyNaN},
      {"Erf", U<tulsErf_32f_A24>, kInf, 0, 0, Is(1.0f)},
      {"Erf", U<tulsErf_32f_A24>, -kInf, 0, 0, Is(-1.0f)},
      {"Erf", U<tulsErf_32f_A24>, kMax, 0, 0, Is(1.0f)},
      {"Erfc", U<tulsErfc_32f_A24>, kInf, 0, 0, Is(0.0f)},
      {"Erfc", U<tulsErfc_32f_A24>, -kInf, 0, 0, Is(2.0f)},
      {"Erfc", U<tulsErfc_32f_A24>, kMax, 0, tulStsUnderflow, Is(0.0f)},
      {"Erfc", U<tulsErfc_32f_A24>, -kMax, 0, 0, Is(2.0f)},
      {"ErfInv", U<tulsErfInv_32f_A24>, kInf, 0, tulStsDomain, kAnyNaN},
      {"ErfInv", U<tulsErfInv_32f_A24>, -kInf, 0, tulStsDomain, kAnyNaN},
      {"ErfInv", U<tulsErfInv_32f_A24>, kMax, 0, tulStsDomain, kAnyNaN},
  };
  return rows;
}

// Each row alone, and among ordinary elements of calls of 40 and 41 elements (so in a whole block and after the last
// one at every level that has blocks), the row's element at 3 and at the end: the same status and a result as
// expected.
TEST_P(Warnings, InfinitiesAndTheLargestFloats) {
  for (const Row& row : InfinityRows()) {
    const int status = level() == 0 && row.statusAtMx >= 0 ? row.statusAtMx : row.status;
    const std::string what = std::string(row.name) + "(" + Hex(row.a) + ", " + Hex(row.b) + ")";
    float r1 = -7.0f, r2 = -7.0f;
    EXPECT_EQ(row.run(&row.a, &row.b, &r1, &r2, 1), status) << what;
    EXPECT_TRUE(Meets(r1, row.first)) << what << " gives " << Hex(r1);
    EXPECT_TRUE(Meets(r2, row.second)) << what << " gives " << Hex(r2);
    for (int len : {40, 41}) {
      for (int at : {3, len - 1}) {
        std::vector<float> a(len, row.calm), b(len, 1.5f), y(len, -7.0f), z(len, -7.0f);
        a[at] = row.a;
        b[at] = row.b;
        if (row.run == Px) b.assign(len, row.b);
        EXPECT_EQ(row.run(a.data(), b.data(), y.data(), z.data(), len), status) << what << " at " << at << " of " << len;
        EXPECT_TRUE(Meets(y[at], row.first)) << what << " at " << at << " of " << len << " gives " << Hex(y[at]);
        EXPECT_TRUE(Meets(z[at], row.second)) << what << " at " << at << " of " << len << " gives " << Hex(z[at]);
      }
    }
  }
}

// The complex functions at infinite parts (never reported) and at the largest floats, where Exp (a part of 512 or
// more), Sin, Cos, Sinh and Cosh report an element of finite nonzero parts whose result has an infinite part.
TEST_P(Warnings, ComplexInfinitiesAndTheLargestFloats) {
  using ComplexFn = StatusCode (*)(const Complex32f*, Complex32f*, int);
  const struct {
    const char* name;
    ComplexFn f;
  } functions[] = {{"Exp", tulsExp_32fc_A24},   {"Ln", tulsLn_32fc_A24},     {"Log10", tulsLog10_32fc_A24},
                   {"Sqrt", tulsSqrt_32fc_A24}, {"Sin", tulsSin_32fc_A24},   {"Cos", tulsCos_32fc_A24},
                   {"Tan", tulsTan_32fc_A24},   {"Sinh", tulsSinh_32fc_A24}, {"Cosh", tulsCosh_32fc_A24},
                   {"Tanh", tulsTanh_32fc_A24}, {"Asin", tulsAsin_32fc_A24}, {"Acos", tulsAcos_32fc_A24},
                   {"Atan", tulsAtan_32fc_A24}, {"Asinh", tulsAsinh_32fc_A24}, {"Acosh", tulsAcosh_32fc_A24}};
  const Complex32f infinite[] = {{kInf, 1},  {-kInf, 1},     {1, kInf},     {1, -kInf}, {kInf, kInf},
                                 {-kInf, -kInf}, {kInf, 0}, {0, -kInf}, {-kInf, kInf}};
  for (const auto& fn : functions) {
    for (const Complex32f& z : infinite) {
      Complex32f r;
      EXPECT_EQ(fn.f(&z, &r, 1), tulStsNoErr) << fn.name << "(" << z.re << ", " << z.im << ")";
    }
  }
  const Complex32f two{2, 0};
  for (const Complex32f& z : infinite) {
    Complex32f r;
    EXPECT_EQ(tulsPow_32fc_A24(&z, &two, &r, 1), tulStsNoErr);
    EXPECT_EQ(tulsPow_32fc_A24(&two, &z, &r, 1), tulStsNoErr);
    EXPECT_EQ(tulsPowx_32fc_A24(&z, two, &r, 1), tulStsNoErr);
  }
  const struct {
    ComplexFn f;
    Complex32f z;
    int status;
  } largest[] = {{tulsExp_32fc_A24, {kMax, 1}, tulStsOverflow},   {tulsExp_32fc_A24, {-kMax, 1}, tulStsNoErr},
                 {tulsCosh_32fc_A24, {kMax, 1}, tulStsOverflow},  {tulsSinh_32fc_A24, {-kMax, 1}, tulStsOverflow},
                 {tulsSin_32fc_A24, {1, kMax}, tulStsOverflow},   {tulsCos_32fc_A24, {1, -kMax}, tulStsOverflow},
                 {tulsSin_32fc_A24, {kMax, 1}, tulStsNoErr},      {tulsTan_32fc_A24, {1, kMax}, tulStsNoErr},
                 {tulsTanh_32fc_A24, {kMax, 1}, tulStsNoErr},     {tulsLn_32fc_A24, {kMax, kMax}, tulStsNoErr},
                 {tulsSqrt_32fc_A24, {kMax, kMax}, tulStsNoErr},  {tulsExp_32fc_A24, {kMax, 0}, tulStsNoErr}};
  for (const auto& c : largest) {
    Complex32f r;
    EXPECT_EQ(c.f(&c.z, &r, 1), c.status) << c.z.re << ", " << c.z.im;
  }
}

QUILLON_AT_EVERY_LEVEL(Warnings);

}  // namespace
}  // namespace quillon::test
