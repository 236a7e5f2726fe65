// Complex exponential kernels. Two vector algorithms: LA in single precision, four elements per unit (an
// exponential table of 128 rows, sine and cosine polynomials after a reduction by pi/2), and HA in double
// precision, two elements per unit (a table of 64 rows for 2^(j/64), a 64-row sine-cosine table of the angles
// j pi/32 and a reduction by pi/32 carried as a head and a tail). An element outside the vector range (LA: |x| above
// 87.3365478515625 or |y| above 10000; HA: a part of magnitude 512 or more; every NaN or infinity) is computed in
// double-complex precision and reported when it overflows with both parts finite and nonzero; its lanes enter the
// vector steps as zeros, so they raise nothing. The caller's MXCSR masks and rounding stay in force.
#include "vecmath/code.h"

#include <array>
#include <utility>

#include "vecmath/complex/element.h"
#include "vecmath/tables.inc"
#include "vecmath/vocab.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
#if QUILLON_CODE == QUILLON_CODE_EX || QUILLON_CODE == QUILLON_CODE_E7 || QUILLON_CODE == QUILLON_CODE_E9
namespace {

using vm::D;
using vm::F;

// ---- tables ---------------------------------------------------------------------------------------------------------
alignas(8) constexpr uint32_t kExpLA[128][2] = {QUILLON_EXP_TABLE128};  // 2^(j/128) = hi (1 + lo), hi rounded down
alignas(16) constexpr uint64_t kExpHA[64][2] = {QUILLON_EXP_TABLE64};  // 2^(j/64) = hi (1 + lo)

// Rows {D, Shi, Slo, Cb} of the angle j pi/32: cos = Cb + D (Cb a signed power of two), sin = Shi + Slo. The exact
// zeros of rows 0, 16, 32 and 48 carry the signs the sine form needs to keep the sign of a zero y.
struct SinCosRow {
  double d, shi, slo, cb;
};
constexpr uint64_t kTrig[64][4] = {QUILLON_TRIG_TABLE64};
constexpr SinCosRow MakeRow(int j) {
  SinCosRow r{D(kTrig[j][0]), D(kTrig[j][1]), D(kTrig[j][2]), D(kTrig[j][3])};
  if (j == 0) r = {0.0, -0.0, -0.0, 1.0};
  if (j == 16) r = {0.0, 1.0, -0.0, -0.0};
  if (j == 32) r = {0.0, -0.0, -0.0, -1.0};
  if (j == 48) r = {0.0, -1.0, -0.0, -0.0};
  return r;
}
template <int... J>
constexpr auto MakeRows(std::integer_sequence<int, J...>) {
  return std::array<SinCosRow, 64>{MakeRow(J)...};
}
alignas(32) constexpr std::array<SinCosRow, 64> kSinCos = MakeRows(std::make_integer_sequence<int, 64>{});

// ---- the element routine --------------------------------------------------------------------------------------------
// dst[i] from the double-complex exponential; an overflow of an element with both parts finite and nonzero is
// reported (status 12, the hook with src twice and dst twice, the empty name).
inline void Element(int& status, int i, const Complex32f* src, Complex32f* dst, const char* tag) {
  const Complex32f a = src[i];
  const bool regular = cplx::Regular(a);
  const Complex32f r = cplx::Step(vecmath::ownsCExp_64fc, a);
  dst[i] = r;
  if (regular && (cplx::IsInf(r.re) || cplx::IsInf(r.im))) {
    status = tulStsOverflow;
    vecmath::ownsMathErrorHook(tulStsOverflow, i, src, src, dst, dst, tag);
  }
}

inline uint32_t Mag(float v) { return Bits(v) & 0x7FFFFFFFu; }

// ---- LA: four elements -------------------------------------------------------------------------------------------

inline void StepsLA(VF4 x, VF4 y, VF4& re, VF4& im) {
  // e^x = 2^(n/128) (1 + r + r^2/2), n from the shifter, r = x - n ln2/128 in two parts
  const VF4 t = x * F(0x4338AA3B) + F(0x4B300000);
  const VU4 tb = As<VU4>(t);
  const VU4 j = tb & 127u;
  const VF4 scale = As<VF4>(((tb >> 7) + 127u) << 23);
  const VF4 m = F(0x4B300000) - t;
  const VF4 r = (x + m * F(0x3BB18000)) + m * F(0xB5DE8083);
  // the rows (hi, lo) of the four lanes, two to a register, then transposed
  const __m128i ji = As<__m128i>(j);
  auto row = [](int k) { return reinterpret_cast<const __m64*>(kExpLA[k]); };
  const __m128 r01 = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(row(_mm_extract_epi16(ji, 0))))),
                                  row(_mm_extract_epi16(ji, 2)));
  const __m128 r23 = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(row(_mm_extract_epi16(ji, 4))))),
                                  row(_mm_extract_epi16(ji, 6)));
  const VF4 hi = As<VF4>(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(2, 0, 2, 0)));
  const VF4 lo = As<VF4>(_mm_shuffle_ps(r01, r23, _MM_SHUFFLE(3, 1, 3, 1)));
  const VF4 e = ((r * r * 0.5f + (lo + r)) * hi + hi) * scale;
  // sin y, cos y: k = y 2/pi rounded, r = y - k pi/2 in four parts
  const VF4 u = y * F(0x3F22F983) + F(0x4B400000);
  const VU4 q = As<VU4>(u) & 0x7FFFFFu;
  const VF4 kf = u - F(0x4B400000);
  const VF4 r3 = ((y - kf * F(0x3FC90000)) - kf * F(0x39FDA000)) - kf * F(0x33A22000);
  const VF4 rr = r3 - kf * F(0x2C34611A);
  const VF4 z = r3 * r3;
  const VF4 S = (((F(0xB94CA1F0) * z + F(0x3C08839D)) * z + F(0xBE2AAAA3)) * z + 1.0f) * rr;
  const VF4 C = (((F(0x37CCF5CE) * z + F(0xBAB6061A)) * z + F(0x3D2AAAA5)) * z + -0.5f) * z + 1.0f;
  const VU4 odd = q & 1u;
  const VU4 swap = -odd;  // all ones where k is odd
  const VU4 cu = (As<VU4>(S) & swap) | (As<VU4>(C) & ~swap);
  const VU4 su = (As<VU4>(C) & swap) | (As<VU4>(S) & ~swap);
  const VF4 cosy = As<VF4>(cu ^ (((q + odd) & 2u) << 30));
  const VF4 siny = As<VF4>(su ^ (((q - odd) & 2u) << 30));
  re = cosy * e;
  im = siny * e;
}

// Up to four elements from i (n of them) as two vectors of two elements; the elements that do not exist read as
// zeros.
inline void LoadUnit(const Complex32f* src, int i, int n, __m128& z0, __m128& z1) {
  if (n == 4) {
    z0 = _mm_loadu_ps(&src[i].re);
    z1 = _mm_loadu_ps(&src[i + 2].re);
  } else {
    alignas(16) Complex32f in[4] = {};
    for (int k = 0; k < n; ++k) in[k] = src[i + k];
    z0 = _mm_load_ps(&in[0].re);
    z1 = _mm_load_ps(&in[2].re);
  }
}

// The n results of a unit (r0: elements i, i + 1; r1: i + 2, i + 3): each element k that passed(k) from the
// vectors, each other one through the element step.
template <class Passed>
inline void StoreUnit(int& status, int i, int n, __m128 r0, __m128 r1, Passed passed, const Complex32f* src,
                      Complex32f* dst, const char* tag) {
  if (n == 4 && passed(0) && passed(1) && passed(2) && passed(3)) {
    _mm_storeu_ps(&dst[i].re, r0);
    _mm_storeu_ps(&dst[i + 2].re, r1);
    return;
  }
  alignas(16) Complex32f out[4];
  _mm_store_ps(&out[0].re, r0);
  _mm_store_ps(&out[2].re, r1);
  for (int k = 0; k < n; ++k) {
    if (passed(k)) {
      dst[i + k] = out[k];
    } else {
      Element(status, i + k, src, dst, tag);
    }
  }
}

// One unit of n (1 to 4) elements from i: the elements that fail the range test and those that do not exist enter
// the steps as zeros.
inline void UnitLA(int& status, int i, int n, const Complex32f* src, Complex32f* dst, const char* tag) {
  __m128 z0, z1;
  LoadUnit(src, i, n, z0, z1);
  const __m128 xs = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0)), ys = _mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128i abs = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i px = _mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(xs), abs), _mm_set1_epi32(0x42AEAC51));
  const __m128i py = _mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(ys), abs), _mm_set1_epi32(0x461C4001));
  const __m128 pass = _mm_castsi128_ps(_mm_and_si128(px, py));
  VF4 re, im;
  StepsLA(As<VF4>(_mm_and_ps(xs, pass)), As<VF4>(_mm_and_ps(ys, pass)), re, im);
  const int passMask = _mm_movemask_ps(pass);
  const __m128 r0 = _mm_unpacklo_ps(As<__m128>(re), As<__m128>(im)), r1 = _mm_unpackhi_ps(As<__m128>(re), As<__m128>(im));
  StoreUnit(status, i, n, r0, r1, [&](int k) { return (passMask >> k & 1) != 0; }, src, dst, tag);
}

// ---- HA: two elements ---------------------------------------------------------------------------------------------
// The lane-count dependent pieces of the steps: the low 16 bits of each lane of a shifter sum, the power of two
// 2^floor(n/64) from the low word of the exponential's shifter sum, and the table rows of the lanes, transposed.
inline void Words(VD2 t, int* j) {
  const __m128i ti = As<__m128i>(t);
  j[0] = _mm_extract_epi16(ti, 0);
  j[1] = _mm_extract_epi16(ti, 4);
}
inline VD2 ScaleOf(VD2 t) {
  const VU2 w = As<VU2>(t) & 0xFFFFFFFFull;
  return As<VD2>((((w >> 6) + 1023u) & 2047u) << 52);
}
inline const double* ExpRow(int j) { return reinterpret_cast<const double*>(kExpHA[j & 63]); }
inline void ExpRows(const int* j, VD2& hi, VD2& lo) {
  const __m128d e0 = _mm_load_pd(ExpRow(j[0])), e1 = _mm_load_pd(ExpRow(j[1]));
  hi = As<VD2>(_mm_unpacklo_pd(e0, e1));
  lo = As<VD2>(_mm_unpackhi_pd(e0, e1));
}
inline void TrigRows(const int* j, int add, VD2& Dv, VD2& Shi, VD2& Slo, VD2& Cb) {
  const double* r0 = &kSinCos[(j[0] + add) & 63].d;
  const double* r1 = &kSinCos[(j[1] + add) & 63].d;
  const __m128d a0 = _mm_load_pd(r0), a1 = _mm_load_pd(r1), b0 = _mm_load_pd(r0 + 2), b1 = _mm_load_pd(r1 + 2);
  Dv = As<VD2>(_mm_unpacklo_pd(a0, a1));
  Shi = As<VD2>(_mm_unpackhi_pd(a0, a1));
  Slo = As<VD2>(_mm_unpacklo_pd(b0, b1));
  Cb = As<VD2>(_mm_unpackhi_pd(b0, b1));
}
inline __m128 Narrow(VD2 v, VD2 keep) { return _mm_cvtpd_ps(_mm_and_pd(As<__m128d>(v), As<__m128d>(keep))); }

#if QUILLON_CODE == QUILLON_CODE_E9
// Four lanes in 256-bit registers (the integer steps in 128-bit halves).
inline VD4 Join(VD2 lo, VD2 hi) { return As<VD4>(_mm256_insertf128_pd(_mm256_castpd128_pd256(As<__m128d>(lo)), As<__m128d>(hi), 1)); }
inline VD2 LowHalf(VD4 v) { return As<VD2>(_mm256_castpd256_pd128(As<__m256d>(v))); }
inline VD2 HighHalf(VD4 v) { return As<VD2>(_mm256_extractf128_pd(As<__m256d>(v), 1)); }
inline void Words(VD4 t, int* j) {
  Words(LowHalf(t), j);
  Words(HighHalf(t), j + 2);
}
inline VD4 ScaleOf(VD4 t) { return Join(ScaleOf(LowHalf(t)), ScaleOf(HighHalf(t))); }
inline void ExpRows(const int* j, VD4& hi, VD4& lo) {
  const __m256d A = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(ExpRow(j[0]))), _mm_load_pd(ExpRow(j[2])), 1);
  const __m256d B = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(ExpRow(j[1]))), _mm_load_pd(ExpRow(j[3])), 1);
  hi = As<VD4>(_mm256_unpacklo_pd(A, B));
  lo = As<VD4>(_mm256_unpackhi_pd(A, B));
}
inline void TrigRows(const int* j, int add, VD4& Dv, VD4& Shi, VD4& Slo, VD4& Cb) {
  const __m256d r0 = _mm256_load_pd(&kSinCos[(j[0] + add) & 63].d), r1 = _mm256_load_pd(&kSinCos[(j[1] + add) & 63].d);
  const __m256d r2 = _mm256_load_pd(&kSinCos[(j[2] + add) & 63].d), r3 = _mm256_load_pd(&kSinCos[(j[3] + add) & 63].d);
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);  // D Slo, Shi Cb of lanes 0, 1
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
  Dv = As<VD4>(_mm256_permute2f128_pd(t0, t2, 0x20));
  Slo = As<VD4>(_mm256_permute2f128_pd(t0, t2, 0x31));
  Shi = As<VD4>(_mm256_permute2f128_pd(t1, t3, 0x20));
  Cb = As<VD4>(_mm256_permute2f128_pd(t1, t3, 0x31));
}
inline __m128 Narrow(VD4 v, VD4 keep) { return _mm256_cvtpd_ps(_mm256_and_pd(As<__m256d>(v), As<__m256d>(keep))); }
#endif

// The steps on lanes of doubles x, y (two or four elements): the results narrowed to floats, real parts in `re` and
// imaginary parts in `im` (the low lanes). Only the lanes of `keep` are narrowed (the others give zeros), so an
// element that fails the range test raises nothing in the narrowing.
template <class VD>
inline void StepsHA(VD x, VD y, VD keep, __m128& reOut, __m128& imOut) {
  constexpr int L = sizeof(VD) / 8;
  constexpr double kShift = 6755399441055744.0;
  // e^x = 2^(n/64) e^r
  const VD t = x * D(0x40571547652B82FEull) + kShift;
  const VD N = t - kShift;
  const VD scale = ScaleOf(t);
  const VD r = (x - N * D(0x3F862E42FEFA0000ull)) - N * D(0x3D1CF79ABC9E3B3Aull);
  const VD p = ((r * 0.16666666666666666 + 0.5) * r) * r + r;
  int j[L];
  Words(t, j);
  VD hi, lo;
  ExpRows(j, hi, lo);
  const VD E = (hi + (p + lo) * hi) * scale;
  // y = K pi/32 + rh + rl
  const VD t2 = y * D(0x40245F306DC9C883ull) + kShift;
  const VD K = t2 - kShift;
  int q[L];
  Words(t2, q);
  const double P2 = D(0x3D90B4611A600000ull);
  const VD a = y - K * D(0x3FB921FB54400000ull);
  const VD rh = a - K * P2;
  const VD rl = ((a - rh) - K * P2) - K * D(0x3B63198A2E037073ull);
  const VD z = rh * rh;
  const VD s = (((-0.00019841269841269841 * z + 0.0083333333333333332) * z + -0.16666666666666666) * z) * rh;
  const VD c = ((-0.0013888888888888889 * z + 0.041666666666666664) * z + -0.5) * z;
  VD Dv, Shi, Slo, Cb;
  TrigRows(q, 16, Dv, Shi, Slo, Cb);
  VD re;
  {
    const VD cj = Dv + Cb;
    const VD u = Shi + Cb * rh;
    const VD e1 = (Shi - u) + Cb * rh;
    const VD v = u + Dv * rh;
    const VD e2 = (u - v) + Dv * rh;
    re = v + (((((rl * (cj - rh * Shi) + Slo) + e1) + e2) + s * cj) + c * Shi);
  }
  TrigRows(q, 0, Dv, Shi, Slo, Cb);
  VD im;
  {
    const VD cj = Dv + Cb;
    const VD u = Shi + Cb * rh;
    const VD e1 = (Shi - u) + Cb * rh;
    const VD v = u + Dv * rh;
    const VD e2 = (u - v) + Dv * rh;
    VD tail = (rh * Shi - cj) * rl - Slo;
    tail = ((tail - e1) - e2) - cj * s;
    im = v - (tail - Shi * c);
  }
  reOut = Narrow(re * E, keep);
  imOut = Narrow(im * E, keep);
}

// The range test on two elements held as (x0, y0, x1, y1): a part passes when its magnitude is below 512 (a NaN
// fails); a failing part becomes +0 in `z`, and `keep` marks the elements whose two parts pass (as double lanes).
// Returns the mask of passing parts, one bit a part.
inline int RangeHA(__m128& z, __m128d& keep) {
  const __m128i m = _mm_and_si128(_mm_castps_si128(z), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i pass = _mm_cmplt_epi32(m, _mm_set1_epi32(0x44000000));
  z = _mm_and_ps(z, _mm_castsi128_ps(pass));
  keep = _mm_castsi128_pd(_mm_and_si128(pass, _mm_shuffle_epi32(pass, _MM_SHUFFLE(2, 3, 0, 1))));
  return _mm_movemask_ps(_mm_castsi128_ps(pass));
}

// The pair (x0, y0, x1, y1) through the steps, the results in the same layout.
inline __m128 PairHA(__m128 z, __m128d keep) {
  const __m128 p = _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 1, 2, 0));  // x0 x1 y0 y1
  __m128 re, im;
  StepsHA(As<VD2>(_mm_cvtps_pd(p)), As<VD2>(_mm_cvtps_pd(_mm_movehl_ps(p, p))), As<VD2>(keep), re, im);
  return _mm_unpacklo_ps(re, im);
}

// Two pairs: n (1 to 4) elements from i; the elements that do not exist enter the steps as zeros.
inline void UnitHA(int& status, int i, int n, const Complex32f* src, Complex32f* dst, const char* tag) {
  __m128 z0, z1;
  LoadUnit(src, i, n, z0, z1);
  __m128d k0, k1;
  const int pass = RangeHA(z0, k0) | RangeHA(z1, k1) << 4;
#if QUILLON_CODE == QUILLON_CODE_E9
  // the four elements in one step of 256-bit registers
  __m128 re, im;
  StepsHA(As<VD4>(_mm256_cvtps_pd(_mm_shuffle_ps(z0, z1, _MM_SHUFFLE(2, 0, 2, 0)))),
          As<VD4>(_mm256_cvtps_pd(_mm_shuffle_ps(z0, z1, _MM_SHUFFLE(3, 1, 3, 1)))), Join(As<VD2>(k0), As<VD2>(k1)),
          re, im);
  const __m128 r0 = _mm_unpacklo_ps(re, im), r1 = _mm_unpackhi_ps(re, im);
#else
  const __m128 r0 = PairHA(z0, k0), r1 = PairHA(z1, k1);
#endif
  StoreUnit(status, i, n, r0, r1, [&](int k) { return (pass >> (2 * k) & 3) == 3; }, src, dst, tag);
}

// The kernel frame: checks (length, then src, then dst), the x87 frame, whole blocks of B elements as units of U,
// then the remaining elements in units of U (the last one holding only the elements that exist), the exit rule.
template <int U, int B, class Unit>
StatusCode Kernel(const Complex32f* src, Complex32f* dst, int len, const char* tag, Unit unit) {
  if (len < 1) return tulStsSizeErr;
  if (!src || !dst) return tulStsNullPtrErr;
  int status = tulStsNoErr;
  {
    vecmath::X87Frame x87;
    int i = 0;
    for (; len - i >= B; i += B) {
      for (int u = 0; u < B; u += U) unit(status, i + u, U, src, dst, tag);
    }
    for (; i < len; i += U) unit(status, i, len - i < U ? len - i : U, src, dst, tag);
  }
  cplx::ClearMxcsrFlags();
  return status;
}

// Main-loop blocks: two groups of four or two pairs at the baseline, four of each above it.
constexpr int kBlockLA = QUILLON_CODE == QUILLON_CODE_EX ? 8 : 16;
constexpr int kBlockHA = QUILLON_CODE == QUILLON_CODE_EX ? 4 : 8;

// The formula of each slot of tulsExp_32fc.
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode cExpKernel(const Complex32f* pSrc, Complex32f* pDst, int len) {
  alignas(4) static char tag[4];
  if constexpr (F == vm::Accuracy::kLA) return Kernel<4, kBlockLA>(pSrc, pDst, len, tag, UnitLA);
  else if constexpr (F == vm::Accuracy::kHA) return Kernel<4, kBlockHA>(pSrc, pDst, len, tag, UnitHA);
  else return vm::NoKernel<F>();
}

}  // namespace

#endif
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/cExp.h"
