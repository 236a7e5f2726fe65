// What one element does to the results of the others in its call, for every exported function of
// libQuillon.Elemfun at every level: special values of every kind (NaNs, infinities, zeros, denormals, values
// outside a function's domain, at its poles, past its overflow and underflow thresholds, large arguments) at every
// position of a block, beside ordinary values and beside each other, at every offset within 64 bytes and every
// length modulo 32 (complex data: 16). Every result is compared with the result of its element called alone. The
// functions and levels that compute a whole block along a slower path when it holds an element of the kinds the
// guide names (Sin, Cos, SinCos, Tan, InvSqrt, Atan2, Pow and Powx) may move the other elements of that block,
// and only those, by at most one ulp (at e9 and l9 Sin, Cos and SinCos also a NaN's sign and the sine of -0);
// every other result, and the result of every element that sends its block along the slower path, is the one it
// has alone, bit for bit, but for an Atan2 pair with a part of magnitude exactly 2^-125 at mx and m7, which in a
// whole block takes the element routine and alone the fast path (at most one ulp apart).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

// ---- the functions, each called as (first source, second source, first destination, second destination, length)

using Runner = int (*)(const float* a, const float* b, float* y, float* z, int n);

Complex32f* C(float* p) { return reinterpret_cast<Complex32f*>(p); }
const Complex32f* C(const float* p) { return reinterpret_cast<const Complex32f*>(p); }

template <StatusCode (*F)(const float*, float*, int)>
int Unary(const float* a, const float*, float* y, float*, int n) {
  return F(a, y, n);
}
template <StatusCode (*F)(const float*, const float*, float*, int)>
int Binary(const float* a, const float* b, float* y, float*, int n) {
  return F(a, b, y, n);
}
template <StatusCode (*F)(const float*, float*, float*, int)>
int TwoDestinations(const float* a, const float*, float* y, float* z, int n) {
  return F(a, y, z, n);
}
int Powx(const float* a, const float*, float* y, float*, int n) { return tulsPowx_32f_A24(a, 1.37f, y, n); }
template <StatusCode (*F)(const Complex32f*, Complex32f*, int)>
int ComplexUnary(const float* a, const float*, float* y, float*, int n) {
  return F(C(a), C(y), n);
}
int ComplexPow(const float* a, const float* b, float* y, float*, int n) {
  return tulsPow_32fc_A24(C(a), C(b), C(y), n);
}
int ComplexPowx(const float* a, const float*, float* y, float*, int n) {
  return tulsPowx_32fc_A24(C(a), Complex32f{0.7f, -0.4f}, C(y), n);
}

// Ordinary values: uniform in [lo, hi], or with a magnitude uniform in log scale over [lo, hi] (positive lo), of
// either sign where `sign`.
struct Draw {
  float lo, hi;
  bool logScale = false, sign = false;
  float operator()(Rng& rng) const {
    if (!logScale) return rng.Uniform(lo, hi);
    const float v = std::exp2(rng.Uniform(std::log2(lo), std::log2(hi)));
    return sign && (rng.Next() & 1) ? -v : v;
  }
};

struct Function {
  const char* name;
  Runner run;
  int width;         // floats per element: 1, or 2 for complex data
  int sources;       // array sources
  int destinations;  // destination arrays
  Draw first, second = {};
};

const Draw kAngle{-100.0f, 100.0f}, kWide{1e-30f, 1e30f, true}, kSigned{1e-30f, 1e30f, true, true};
const Draw kUnit{-1.0f, 1.0f}, kInner{-0.999f, 0.999f}, kPart{-3.0f, 3.0f};

const Function kFunctions[] = {
    {"Sin_32f", Unary<tulsSin_32f_A24>, 1, 1, 1, kAngle},
    {"Cos_32f", Unary<tulsCos_32f_A24>, 1, 1, 1, kAngle},
    {"SinCos_32f", TwoDestinations<tulsSinCos_32f_A24>, 1, 1, 2, kAngle},
    {"Tan_32f", Unary<tulsTan_32f_A24>, 1, 1, 1, kAngle},
    {"Exp_32f", Unary<tulsExp_32f_A24>, 1, 1, 1, {-85.0f, 85.0f}},
    {"Ln_32f", Unary<tulsLn_32f_A24>, 1, 1, 1, kWide},
    {"Log10_32f", Unary<tulsLog10_32f_A24>, 1, 1, 1, kWide},
    {"Pow_32f", Binary<tulsPow_32f_A24>, 1, 2, 1, {0.1f, 10.0f, true}, {-8.0f, 8.0f}},
    {"Powx_32f", Powx, 1, 1, 1, {0.01f, 10.0f, true}},
    {"Sqrt_32f", Unary<tulsSqrt_32f_A24>, 1, 1, 1, kWide},
    {"InvSqrt_32f", Unary<tulsInvSqrt_32f_A24>, 1, 1, 1, kWide},
    {"Cbrt_32f", Unary<tulsCbrt_32f_A24>, 1, 1, 1, kSigned},
    {"InvCbrt_32f", Unary<tulsInvCbrt_32f_A24>, 1, 1, 1, kSigned},
    {"Inv_32f", Unary<tulsInv_32f_A24>, 1, 1, 1, kSigned},
    {"Div_32f", Binary<tulsDiv_32f_A24>, 1, 2, 1, {-1e3f, 1e3f}, {-1e3f, 1e3f}},
    {"Ceil_32f", Unary<tulsCeil_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"Floor_32f", Unary<tulsFloor_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"Trunc_32f", Unary<tulsTrunc_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"Round_32f", Unary<tulsRound_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"Rint_32f", Unary<tulsRint_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"NearbyInt_32f", Unary<tulsNearbyInt_32f>, 1, 1, 1, {-1e6f, 1e6f}},
    {"Modf_32f", TwoDestinations<tulsModf_32f>, 1, 1, 2, {-1e6f, 1e6f}},
    {"Asin_32f", Unary<tulsAsin_32f_A24>, 1, 1, 1, kUnit},
    {"Acos_32f", Unary<tulsAcos_32f_A24>, 1, 1, 1, kUnit},
    {"Atan_32f", Unary<tulsAtan_32f_A24>, 1, 1, 1, {-50.0f, 50.0f}},
    {"Atan2_32f", Binary<tulsAtan2_32f_A24>, 1, 2, 1, {-10.0f, 10.0f}, {-10.0f, 10.0f}},
    {"Asinh_32f", Unary<tulsAsinh_32f_A24>, 1, 1, 1, {-1e3f, 1e3f}},
    {"Acosh_32f", Unary<tulsAcosh_32f_A24>, 1, 1, 1, {1.0f, 1e6f, true}},
    {"Atanh_32f", Unary<tulsAtanh_32f_A24>, 1, 1, 1, kInner},
    {"Sinh_32f", Unary<tulsSinh_32f_A24>, 1, 1, 1, {-85.0f, 85.0f}},
    {"Cosh_32f", Unary<tulsCosh_32f_A24>, 1, 1, 1, {-85.0f, 85.0f}},
    {"Tanh_32f", Unary<tulsTanh_32f_A24>, 1, 1, 1, {-10.0f, 10.0f}},
    {"Erf_32f", Unary<tulsErf_32f_A24>, 1, 1, 1, {-4.0f, 4.0f}},
    {"Erfc_32f", Unary<tulsErfc_32f_A24>, 1, 1, 1, {-3.0f, 9.0f}},
    {"ErfInv_32f", Unary<tulsErfInv_32f_A24>, 1, 1, 1, kInner},
    {"Acos_32fc", ComplexUnary<tulsAcos_32fc_A24>, 2, 1, 1, kPart},
    {"Acosh_32fc", ComplexUnary<tulsAcosh_32fc_A24>, 2, 1, 1, kPart},
    {"Asin_32fc", ComplexUnary<tulsAsin_32fc_A24>, 2, 1, 1, kPart},
    {"Asinh_32fc", ComplexUnary<tulsAsinh_32fc_A24>, 2, 1, 1, kPart},
    {"Atan_32fc", ComplexUnary<tulsAtan_32fc_A24>, 2, 1, 1, kPart},
    {"Cos_32fc", ComplexUnary<tulsCos_32fc_A24>, 2, 1, 1, kPart},
    {"Cosh_32fc", ComplexUnary<tulsCosh_32fc_A24>, 2, 1, 1, kPart},
    {"Exp_32fc", ComplexUnary<tulsExp_32fc_A24>, 2, 1, 1, kPart},
    {"Ln_32fc", ComplexUnary<tulsLn_32fc_A24>, 2, 1, 1, kPart},
    {"Log10_32fc", ComplexUnary<tulsLog10_32fc_A24>, 2, 1, 1, kPart},
    {"Pow_32fc", ComplexPow, 2, 2, 1, kPart, kPart},
    {"Powx_32fc", ComplexPowx, 2, 1, 1, kPart},
    {"Sin_32fc", ComplexUnary<tulsSin_32fc_A24>, 2, 1, 1, kPart},
    {"Sinh_32fc", ComplexUnary<tulsSinh_32fc_A24>, 2, 1, 1, kPart},
    {"Sqrt_32fc", ComplexUnary<tulsSqrt_32fc_A24>, 2, 1, 1, kPart},
    {"Tan_32fc", ComplexUnary<tulsTan_32fc_A24>, 2, 1, 1, kPart},
    {"Tanh_32fc", ComplexUnary<tulsTanh_32fc_A24>, 2, 1, 1, kPart},
};

// The special values put among the ordinary ones (bit patterns): NaNs (quiet of both signs, signalling),
// infinities, zeros, denormals, the smallest normal, a tiny one and +-2^-125 (Atan2's bound), +-1 and +-2 (the
// poles and domain edges of the inverse functions, a negative base), either side of 1, Erfc's subnormal and zero
// ranges, the fall-back range and the overflow of Exp, Sinh and Cosh, Exp's underflow, arguments above the
// trigonometric functions' 10000, huge values and the largest floats.
constexpr uint32_t kRealSpecials[] = {
    0x7FC00000, 0xFFC00000, 0x7F800001, 0x7F800000, 0xFF800000, 0x00000000, 0x80000000, 0x000116C2,
    0x800116C2, 0x00800000, 0x0DA24260, 0xBF800000, 0x3F800000, 0xC0000000, 0x40000000, 0x3F7FFFEF,
    0x3F800001, 0x41180000, 0x4120F5C3, 0x42B1999A, 0x42B30000, 0x42C80000, 0xC2C80000, 0xC2D00000,
    0x47C35000, 0xC7C35000, 0x501502F9, 0x7149F2CA, 0xF149F2CA, 0x7F7FFFFF, 0xFF7FFFFF, 0x01000000,
    0x81000000};
// For one part of a complex element (the other part ordinary).
constexpr uint32_t kComplexSpecials[] = {0x7FC00000, 0x7F800000, 0xFF800000, 0x00000000, 0x80000000,
                                         0x000116C2, 0x0DA24260, 0x3F800000, 0xBF800000, 0x42C80000,
                                         0xC2C80000, 0x47C35000, 0x7149F2CA, 0x7F7FFFFF, 0xFF7FFFFF};

// ---- the block rules of the guide ------------------------------------------------------------------------------

// Blocks of `size` elements counted from element 0 over the first len - (len mod span) elements (with
// `lastAlone`, the last span is left out too when len is a multiple of it); the elements after them are computed
// one by one. A block that holds an element that `Triggers` may move its other elements by one ulp.
struct BlockRule {
  int size = 0, span = 0;
  bool lastAlone = false;
  int Covered(int len) const {
    if (!size) return 0;
    int rest = len % span;
    if (lastAlone && rest == 0) rest = span;
    return len - rest;
  }
};

BlockRule RuleOf(const std::string& name, int level) {
  const bool mx = level == 0, m7toY8 = level >= 1 && level <= 4;
  if (name == "Sin_32f" || name == "Cos_32f") {
    if (mx) return {4, 4, true};
    if (m7toY8) return {16, 16, true};
    return {32, 32, false};
  }
  if (name == "SinCos_32f") {
    if (mx) return {4, 4};
    if (m7toY8) return {8, 8};
    return level == 5 ? BlockRule{16, 16} : BlockRule{32, 32};
  }
  if (name == "Tan_32f" && level <= 5) return mx ? BlockRule{2, 2} : BlockRule{4, 4};
  if (name == "InvSqrt_32f" && level <= 4) return mx ? BlockRule{4, 4} : BlockRule{8, 8};
  if (name == "Atan2_32f" && level <= 1) return mx ? BlockRule{4, 4} : BlockRule{8, 8};
  if ((name == "Pow_32f" || name == "Powx_32f") && level <= 3) return mx ? BlockRule{4, 8} : BlockRule{8, 8};
  return {};
}

// Whether the element (first, second) sends its block along the slower path, by the guide's list: Sin, Cos,
// SinCos and Tan an element above 10000 in magnitude or an infinity, and a NaN but at e9 and l9 (Tan: at every
// level it has blocks); InvSqrt an element that is not a positive normal number; Atan2 a part that is zero,
// infinite, NaN, of magnitude 2^-125 or less or 2^123 or more; Pow and Powx a base that is not a positive normal
// number, a NaN exponent, or |y ln x| of 87.3338 or more (the exponent of Powx: 1.37).
bool Triggers(const std::string& name, int level, float first, float second) {
  const uint32_t a = Bits(first) & 0x7FFFFFFFu;
  const bool nan = a > 0x7F800000u, large = a > 0x461C4000u;  // 10000 is 0x461C4000
  if (name == "Sin_32f" || name == "Cos_32f" || name == "SinCos_32f") return large && !(nan && level >= 5);
  if (name == "Tan_32f") return large;
  if (name == "InvSqrt_32f") return !(Bits(first) - 0x00800000u < 0x7F000000u);
  if (name == "Atan2_32f") {
    auto outside = [](float v) { return (Bits(v) & 0x7FFFFFFFu) <= 0x01000000u || !(std::fabs(v) < 0x1p123f); };
    return outside(first) || outside(second);
  }
  if (name == "Pow_32f" || name == "Powx_32f") {
    const float y = name == "Pow_32f" ? second : 1.37f;
    if (!(Bits(first) - 0x00800000u < 0x7F000000u) || std::isnan(y)) return true;
    return !(std::fabs(double{y} * Reference(first, mpfr_log)) < 87.33380126953125);
  }
  return false;
}

// The results beyond one ulp from those alone that an element gets in a block that another element sends along
// the slower path: at e9 and l9 for Sin, Cos and SinCos, whose large-argument path keeps a NaN's sign (the
// small-argument path can flip it) and gives the sine of -0 as +0 (`output` 0 is the sine of SinCos).
bool OwnResultBesideLargeArgument(const std::string& name, int level, float input, int output, float got,
                                  float alone) {
  const bool sine = name == "Sin_32f" || (name == "SinCos_32f" && output == 0);
  if (level < 5 || !(sine || name == "Cos_32f" || name == "SinCos_32f")) return false;
  if (std::isnan(input)) return (Bits(got) ^ Bits(alone)) == 0x80000000u;
  return name == "Sin_32f" && Bits(input) == 0x80000000u && Bits(got) == 0u;
}

// Whether the pair (y, x) of Atan2 has a part of magnitude exactly 2^-125 at mx or m7, where it sends its whole
// block to the element routine but takes the fast path after the last whole block, so that its own result in a whole
// block can be one ulp from its result alone.
bool OwnResultAtTheAtan2Bound(const std::string& name, int level, float y, float x) {
  const auto bound = [](float v) { return (Bits(v) & 0x7FFFFFFFu) == 0x01000000u; };
  return name == "Atan2_32f" && level <= 1 && (bound(y) || bound(x));
}

// ---- the check -----------------------------------------------------------------------------------------------------

// One function's inputs: `kBase` ordinary elements (each source) with their results alone.
constexpr int kBase = 1024;

struct Outcome {
  long violations = 0, moved = 0;
  std::string first;
  void Violation(const std::string& what) {
    if (!violations++) first = what;
  }
};

class Neighbours : public VmLevelTest {
 protected:
  void Check(const Function& f, Outcome& out);
};

void Neighbours::Check(const Function& f, Outcome& out) {
  const int w = f.width;
  const BlockRule rule = RuleOf(f.name, level());
  Rng rng(std::hash<std::string>{}(f.name) + 11u * level());
  std::vector<float> a(kBase * w), b(kBase * w, 0.0f);
  for (float& v : a) v = f.first(rng);
  if (f.sources == 2) {
    for (float& v : b) v = f.second(rng);
  }
  // The results of each element alone.
  std::vector<float> y1(kBase * w), y2(kBase * w, 0.0f);
  for (int i = 0; i < kBase; ++i) f.run(&a[i * w], &b[i * w], &y1[i * w], &y2[i * w], 1);

  std::vector<uint32_t> specials(std::begin(kRealSpecials), std::end(kRealSpecials));
  if (w == 2) specials.assign(std::begin(kComplexSpecials), std::end(kComplexSpecials));
  const int kinds = static_cast<int>(specials.size());
  // A call of 2 `edge` + rest elements (rest 0 .. edge - 1) holds two specials, of kinds k1 and k2 at positions p1
  // and p2, the second one in the other part of a complex element. Sources start at every 4-byte offset within 64
  // bytes, destinations at others. Real blocks have at most 32 elements, complex ones 16 (`edge`).
  const int edge = w == 1 ? 32 : 16;
  constexpr int kOffsets = 16;
  alignas(64) float sa[128 + kOffsets], sb[128 + kOffsets], da[128 + kOffsets], db[128 + kOffsets];
  auto one = [&](int source, int k1, int k2, int rest, int p1, int p2) {
    const int n = 2 * edge + rest;
    const int off = (rest + p1 + k1) % kOffsets, doff = (off * 5 + 3) % kOffsets;
    const int start = (k1 * 131 + k2 * 17 + rest * 37 + p1 * 11 + source * 7) % (kBase - n);
    float* x[2] = {sa + off, sb + off};
    float* r1 = da + doff;
    float* r2 = db + doff;
    std::memcpy(x[0], &a[start * w], n * w * 4);
    std::memcpy(x[1], &b[start * w], n * w * 4);
    const int at[2] = {p1, p2}, part[2] = {0, w - 1};
    const uint32_t put[2] = {specials[k1], specials[k2]};
    for (int s = 0; s < 2; ++s) x[source][at[s] * w + part[s]] = FromBits(put[s]);
    f.run(x[0], x[1], r1, r2, n);
    const int covered = rule.Covered(n);
    // whether special s sends the block of element k along the slower path
    bool triggers[2];
    for (int s = 0; s < 2; ++s) triggers[s] = Triggers(f.name, level(), x[0][at[s] * w], x[1][at[s] * w]);
    auto moves = [&](int s, int k) {
      return triggers[s] && at[s] < covered && k < covered && at[s] / rule.size == k / rule.size;
    };
    for (int k = 0; k < n; ++k) {
      const int which = k == at[0] ? 0 : k == at[1] ? 1 : -1;
      float want1[2], want2[1] = {0};
      if (which >= 0) {
        f.run(&x[0][k * w], &x[1][k * w], want1, want2, 1);
      } else {
        std::memcpy(want1, &y1[(start + k) * w], w * 4);
        want2[0] = y2[(start + k) * w];
      }
      const float got[3] = {r1[k * w], w == 2 ? r1[k * w + 1] : r2[k], 0.0f};
      const float alone[2] = {want1[0], w == 2 ? want1[1] : want2[0]};
      const int outputs = w == 2 || f.destinations == 2 ? 2 : 1;
      // In a block that another element sends along the slower path, an element that does not itself may move by
      // one ulp (at e9 and l9 Sin, Cos and SinCos: a NaN's sign, the sine of -0); every other result is as alone.
      bool blockMoved = false;
      for (int s = 0; s < 2; ++s) blockMoved |= s != which && moves(s, k);
      const bool free = blockMoved && !(which >= 0 && triggers[which]);
      // An Atan2 pair with a part of magnitude exactly 2^-125 takes the element routine in a whole block at mx and
      // m7 and the fast path alone, one ulp apart at most.
      const bool boundPair = which >= 0 && OwnResultAtTheAtan2Bound(f.name, level(), x[0][k], x[1][k]) &&
                             k < covered;
      const float input = which >= 0 ? x[source][k * w + part[which]] : 0.0f;
      int64_t far = 0;
      bool allowed = true;
      for (int j = 0; j < outputs; ++j) {
        if (Bits(got[j]) == Bits(alone[j])) continue;
        far = std::max(far, FloatUlps(got[j], alone[j]));
        allowed &= (free || boundPair) &&
                   (FloatUlps(got[j], alone[j]) <= 1 ||
                    OwnResultBesideLargeArgument(f.name, level(), input, j, got[j], alone[j]));
      }
      if (!far) continue;
      if (allowed) {
        out.moved += which < 0;
        continue;
      }
      char what[256];
      std::snprintf(what, sizeof what,
                    "%s: %s %08x at %d and %08x at %d (source %d), length %d, offset %d: element %d gives %s, "
                    "alone %s (%lld ulps)",
                    f.name, which >= 0 ? "special element" : "ordinary element", put[0], at[0], put[1], at[1],
                    source + 1, n, off * 4, k, Hex(r1[k * w]).c_str(), Hex(want1[0]).c_str(),
                    static_cast<long long>(far));
      out.Violation(what);
    }
  };
  const std::vector<int> places = SweepValues(0, edge - 1, 3, 5);
  for (int source = 0; source < f.sources; ++source) {
    // Each kind at every position of a block, with two lengths each, and one of the next kind at the same position
    // of the last `edge` elements, so that it takes every position counted from the end, the elements after the
    // last whole block among them; the two are never in one block.
    for (int kind = 0; kind < kinds; ++kind) {
      for (int p : places) {
        for (int rest : {(p * 7 + kind) % edge, (p * 7 + kind + edge / 2) % edge}) {
          one(source, kind, (kind + 1) % kinds, rest, p, edge + rest + p);
        }
      }
    }
    // Every length modulo `edge` with every position, the kinds in turn.
    for (int rest : SweepValues(0, edge - 1, 2, 7)) {
      for (int p : places) one(source, (rest * 3 + p) % kinds, (rest * 3 + p + 1) % kinds, rest, p, edge + rest + p);
    }
    // Every pair of kinds side by side, in one block of every size.
    for (int k1 = 0; k1 < kinds; k1 += SweepStride(3)) {
      for (int k2 = 0; k2 < kinds; ++k2) {
        const int p = (k1 * 5 + k2 * 3) % edge;
        one(source, k1, k2, (k1 + k2) % edge, p, p ^ 1);
      }
    }
  }
  // The ordinary elements without a special among them: at every length modulo `edge` and every offset, the
  // results alone.
  for (int rest = 0; rest < edge; ++rest) {
    for (int off : SweepOffsets(kOffsets)) {
      const int n = 2 * edge + rest, start = (rest * 29 + off * 13) % (kBase - n);
      std::memcpy(sa + off, &a[start * w], n * w * 4);
      std::memcpy(sb + off, &b[start * w], n * w * 4);
      f.run(sa + off, sb + off, da + off, db + off, n);
      for (int k = 0; k < n * w; ++k) {
        const bool same = Bits(da[off + k]) == Bits(y1[start * w + k]) &&
                          (f.destinations == 1 || Bits(db[off + k]) == Bits(y2[start * w + k]));
        if (!same) {
          out.Violation(std::string(f.name) + ": an ordinary call of length " + std::to_string(n) + " at offset " +
                        std::to_string(off * 4) + " differs at float " + std::to_string(k));
        }
      }
    }
  }
}

TEST_P(Neighbours, OnlyTheDocumentedBlocksMoveAndByOneUlp) {
  for (const Function& f : kFunctions) {
    Outcome out;
    Check(f, out);
    EXPECT_EQ(out.violations, 0) << out.first;
    // The documented rows do move: a listed function and level that moved nothing would be listed wrongly.
    if (RuleOf(f.name, level()).size) {
      EXPECT_GT(out.moved, 0) << f.name;
    }
  }
}

QUILLON_AT_EVERY_LEVEL(Neighbours);

}  // namespace
}  // namespace quillon::test
