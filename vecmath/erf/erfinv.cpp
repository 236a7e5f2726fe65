// Inverse error function kernels of every table code: y = 1 - |x| picks a row by its exponent and leading
// fraction bits (eight rows per octave of y, sixteen for A11), and x times a short polynomial of the offset of y in
// the row approximates erfinv(x); HA carries the rounding error of y and splits the last products. Elements outside
// 2^-24 < |x| < 1 (zeros, tiny and denormal inputs, +-1, larger magnitudes, infinities, NaNs) get the special rule.
// The masked loop aligns the source to the vector width (4 lanes below E9, 8 from E9 on).
#include "vecmath/code.h"

#include "vecmath/erf/erfinv_tables.inc"
#include "vecmath/kernels.h"
#include "vecmath/slot.h"
#include "vecmath/vocab.h"

#if QUILLON_CODE == QUILLON_CODE_EX || QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE >= QUILLON_CODE_E9

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace vm;

enum Flavour { kLA, kHA, kA11 };

template <class T, int Bytes>
using VecN = typename simd::VecOf<T, Bytes>::type;

template <int N>
struct Rows {
  float c[N];
};
template <int R, int N>
struct Table {
  Rows<N> row[R];
};
template <int R, int N>
constexpr Table<R, N> MakeTable(const uint32_t (&bits)[R][N]) {
  Table<R, N> t{};
  for (int k = 0; k < R; ++k) {
    for (int q = 0; q < N; ++q) t.row[k].c[q] = __builtin_bit_cast(float, bits[k][q]);
  }
  return t;
}
constexpr uint32_t kBitsLA[192][4] = {QUILLON_ERFINV_TABLE_LA};
constexpr uint32_t kBitsHA[192][8] = {QUILLON_ERFINV_TABLE_HA};
constexpr uint32_t kBitsA11[384][2] = {QUILLON_ERFINV_TABLE_A11};
alignas(64) constexpr Table<192, 4> kTableLA = MakeTable(kBitsLA);
alignas(64) constexpr Table<192, 8> kTableHA = MakeTable(kBitsHA);
alignas(64) constexpr Table<384, 2> kTableA11 = MakeTable(kBitsA11);

template <Flavour kFl>
constexpr int kFields = kFl == kLA ? 4 : kFl == kHA ? 8 : 2;

// The lanes outside the table range 2^-24 < |x| < 1 (all ones per lane).
template <class V>
inline VecN<int32_t, sizeof(V)> Special(V x) {
  using I = VecN<int32_t, sizeof(V)>;
  const I a = As<I>(x) & 0x7FFFFFFF;
  return ~((a > 0x33800000) & (a < 0x3F800000));
}

// Column q of the rows k of every lane.
template <Flavour kFl, class V>
inline V Column(VecN<int32_t, sizeof(V)> k, int q) {
  V c;
  for (int i = 0; i < simd::kLanes<V>; ++i) {
    if constexpr (kFl == kLA) c[i] = kTableLA.row[k[i]].c[q];
    if constexpr (kFl == kHA) c[i] = kTableHA.row[k[i]].c[q];
    if constexpr (kFl == kA11) c[i] = kTableA11.row[k[i]].c[q];
  }
  return c;
}

template <class V>
inline V Hi(V v) {
  return As<V>(As<VecN<uint32_t, sizeof(V)>>(v) & 0xFFFFF000u);
}

// erfinv x for the lanes in the table range (the others read row 0; their values are replaced).
template <Flavour kFl, class V>
inline V Formula(V x) {
  using U = VecN<uint32_t, sizeof(V)>;
  using I = VecN<int32_t, sizeof(V)>;
  const I special = Special(x);
  const V ax = As<V>(As<U>(x) & 0x7FFFFFFFu);
  const V y = 1.0f - ax;
  const U yb = As<U>(y);
  V t;
  I k;
  if constexpr (kFl == kA11) {
    t = As<V>(0x3F800000u | (yb & 0x0007FFFFu)) - 1.03125f;
    k = 2031 - As<I>(yb >> 19);
  } else {
    t = As<V>(0x3F800000u | (yb & 0x000FFFFFu)) - 1.0625f;
    k = 1015 - As<I>(yb >> 20);
  }
  k &= ~special;
  V c[kFields<kFl>];
  for (int q = 0; q < kFields<kFl>; ++q) c[q] = Column<kFl, V>(k, q);
  if constexpr (kFl == kLA) {
    return x * MulAdd(MulAdd(MulAdd(c[3], t, c[2]), t, c[1]), t, c[0]);
  } else if constexpr (kFl == kA11) {
    return x * MulAdd(c[1], t, c[0]);
  } else {
    const V s = As<V>(0x7F000000u - (yb & 0x3F800000u));
    const V d = (1.0f - y) - ax;
    if constexpr (kFused) {
      const V T = Fused(d, s, t);
      const V p = Fused(T, Fused(T, Fused(T, Fused(T, Fused(T, c[5], c[4]), c[3]), c[2]), c[1]), c[0]);
      const V H = Fused(c[7], T, c[6]);
      const V E = Fused(c[7], T, c[6] - H);
      const V L = E + p;
      return Fused(H, x, L * x);
    } else {
      const V T = t + d * s;
      const V p = c[0] + T * (c[1] + T * (c[2] + T * (c[3] + T * (c[4] + T * c[5]))));
      const V th = Hi(t);
      const V Tl = T - th;
      const V pp = p + c[7] * Tl;
      const V S = (pp + c[7] * th) + c[6];
      const V Sh = Hi(S);
      const V Sl = ((c[6] - Sh) + c[7] * th) + pp;
      const V xh = Hi(x);
      const V xl = x - xh;
      return xh * Sh + (Sh * xl + x * Sl);
    }
  }
}

// The rule for one element outside the table range: its result (none for |x| = 2^-24, whose table value stands)
// and status.
int ownsErfInvSpecial_32f(const float* src, float* result) {
  const float x = *src;
  const uint32_t a = As<uint32_t>(x) & 0x7FFFFFFFu;
  if (a == 0) {
    *result = x;
  } else if (a < 0x33800000u) {
    *result = static_cast<float>(static_cast<double>(x) * 0.88622692545275805);
  } else if (a < 0x3F800000u) {
    return tulStsNoErr;
  } else if (a == 0x3F800000u) {
    *result = (x < 0 ? -1.0f : 1.0f) / Opaque(0.0f);
    return tulStsSingularity;
  } else if (a <= 0x7F800000u) {
    *result = Opaque(F(0x7F800000)) * Opaque(0.0f);
    return tulStsDomain;
  } else {
    *result = x + x;
  }
  return tulStsNoErr;
}

template <Flavour kFl, int B>
StatusCode ErfInvKernel(const float* src, float* dst, int len, const char* tag) {
  using V = simd::Vec<float, QUILLON_CODE >= QUILLON_CODE_E9 ? 32 : 16>;
  return MaskedKernel<V, B>(
      src, dst, len, tag, [](V x) { return Formula<kFl>(x); }, [](V x) { return LaneBits(Special(x)); },
      ownsErfInvSpecial_32f);
}

// The formula of each slot of tulsErfInv_32f (main steps: EX 4 (2 for LA and HA, in pairs), E7 and E9 16, L9 16 /
// 8 / 32).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sErfInvKernel(const float* pSrc, float* pDst, int len) {
  static const char kTag[4] = {};
  if constexpr (F == vm::Accuracy::kLA) return ErfInvKernel<kLA, kCode == kEX ? 4 : 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == vm::Accuracy::kHA)
    return ErfInvKernel<kHA, kCode == kEX ? 4 : kCode == kL9 ? 8 : 16>(pSrc, pDst, len, kTag);
  else if constexpr (F == vm::Accuracy::kA11)
    return ErfInvKernel<kA11, kCode == kEX ? 4 : kCode == kL9 ? 32 : 16>(pSrc, pDst, len, kTag);
  else return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sErfInv.h"

#endif
