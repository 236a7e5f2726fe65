// Hyperbolic tangent kernels of every table code. tanh |x| is a polynomial in |x| itself, picked from a table by
// the exponent and leading fraction bits of x and evaluated in double precision; the sign of x goes back on at the
// end. Three schemes: degree 6 on quarter binades (high accuracy), degree 3 on sixteenth binades (low accuracy) and
// straight lines on the same sixteenth binades (11 bits). No element carries a status.
#include "vecmath/code.h"

#include <array>
#include <type_traits>

#include "vecmath/hyper/hyper.h"
#include "vecmath/slot.h"

namespace quillon::QUILLON_CODE_NS {
namespace {

using namespace hyper;

#include "vecmath/hyper/hyper_tables.inc"

constexpr uint64_t kHaRows[27][8] = {QUILLON_TANH_TABLE_HA};
constexpr uint64_t kLaRows[134][4] = {QUILLON_TANH_TABLE_LA};
constexpr uint64_t kA11Rows[134][2] = {QUILLON_TANH_TABLE_A11};
alignas(64) constexpr auto kHa = AsRecords(kHaRows);
alignas(64) constexpr auto kLa = AsRecords(kLaRows);
alignas(64) constexpr auto kA11 = AsRecords(kA11Rows);

// A scheme: its table, the degree, the index rule (bits >> shift, less base, clamped to 0..last) and the mask of
// the bits the index reads (the flag test of the 8-lane kernels).
struct Ha {
  static constexpr int kDeg = 6, kShift = 21, kBase = 495, kLast = 26;
  static constexpr uint32_t kIndexBits = 0x7FE00000u;
  static constexpr const auto& kTable = kHa;
};
struct La {
  static constexpr int kDeg = 3, kShift = 19, kBase = 1951, kLast = 133;
  static constexpr uint32_t kIndexBits = 0x7FF80000u;
  static constexpr const auto& kTable = kLa;
};
struct A11 : La {
  static constexpr int kDeg = 1;
  static constexpr const auto& kTable = kA11;
};

template <class S>
inline int Record(uint32_t magnitudeBits) {
  const int k = static_cast<int>(magnitudeBits >> S::kShift) - S::kBase;
  return k < 0 ? 0 : (k > S::kLast ? S::kLast : k);
}

// P(t) from the coefficient columns of the lanes' records, Horner from the highest coefficient (fused at L9).
template <class S, class VD, int N>
inline VD Poly(VD t, const VD (&c)[N]) {
  VD p = c[S::kDeg];
  for (int j = S::kDeg - 1; j >= 0; --j) p = MulAdd(p, t, c[j]);
  return p;
}

// ---- 2-lane double steps (EX, E7) --------------------------------------------------------------------------------

constexpr uint64_t kSign64 = 0x8000000000000000ull;

// tanh of two elements in double with the sign of x put on before the narrowing; with `select`, infinities give
// +-1 and NaNs the input widened (quiet), through the three class masks.
template <class S>
inline VD2 TanhPair(float x0, float x1, bool select) {
  const VD2 xw = As<VD2>(_mm_cvtps_pd(_mm_setr_ps(x0, x1, 0.0f, 0.0f)));
  const uint32_t b[2] = {Bits(x0) & 0x7FFFFFFFu, Bits(x1) & 0x7FFFFFFFu};
  VD2 c[std::extent_v<decltype(S::kTable.c), 1>];
  Columns2(S::kTable, Record<S>(b[0]), Record<S>(b[1]), c);
  const VU2 sign = As<VU2>(xw) & kSign64;
  const VD2 t = As<VD2>(As<VU2>(xw) & ~kSign64);
  const VU2 p = As<VU2>(Poly<S>(t, c)) | sign;
  if (!select) return As<VD2>(p);
  VU2 fin, inf, nan;
  for (int i = 0; i < 2; ++i) {
    fin[i] = b[i] < 0x7F800000u ? ~0ull : 0;
    inf[i] = b[i] == 0x7F800000u ? ~0ull : 0;
    nan[i] = b[i] > 0x7F800000u ? ~0ull : 0;
  }
  const VU2 one = As<VU2>(VD2{1.0, 1.0});
  return As<VD2>((p & fin) | (one & inf) | (As<VU2>(xw) & ((inf & kSign64) | nan)));
}

inline void StorePair(float* p, VD2 r, int n) {
  const VF4 f = As<VF4>(_mm_cvtpd_ps(As<__m128d>(r)));
  p[0] = f[0];
  if (n > 1) p[1] = f[1];
}

// G elements per step from element 0 (2: EX, 4: E7), a step holding an infinity or a NaN through the selection;
// the last len mod G elements one at a time, always through the selection.
template <class S, int G>
StatusCode TanhSse(const float* src, float* dst, int len) {
  if (const int e = CheckPointersFirst(len, {dst, src})) return e;
  FpGuard guard;
  int i = 0;
  for (; i + G <= len; i += G) {
    float x[G];
    std::memcpy(x, src + i, sizeof x);
    bool select = false;
    for (int j = 0; j < G; ++j) select |= (Bits(x[j]) & 0x7FFFFFFFu) >= 0x7F800000u;
    VD2 r[G / 2];
    for (int j = 0; j < G / 2; ++j) r[j] = TanhPair<S>(x[2 * j], x[2 * j + 1], select);
    for (int j = 0; j < G / 2; ++j) StorePair(dst + i + 2 * j, r[j], 2);
  }
  for (; i < len; ++i) StorePair(dst + i, TanhPair<S>(src[i], 0.0f, true), 1);
  return tulStsNoErr;
}

// ---- 8-lane kernels (E9, L9) -------------------------------------------------------------------------------------
#if QUILLON_CODE >= QUILLON_CODE_E9

// The saturation value of a flagged lane: +-1 by the sign bit, a NaN made quiet.
constexpr float kSaturation[2] = {1.0f, -1.0f};
float ownsTanhSaturate_32f(float x) {
  const uint32_t b = Bits(x);
  if ((b & 0x7FFFFFFFu) > 0x7F800000u) return x + x;
  return kSaturation[b >> 31];
}
int ownsTanhSpecial_32f(const float* src, float* dst) {
  *dst = ownsTanhSaturate_32f(*src);
  return tulStsNoErr;
}

// How a kernel repairs its flagged lanes (same results): inline, through the special routine, or through the
// saturation routine.
enum class Repair { kInline, kSpecial, kSaturate };

#if QUILLON_CODE == QUILLON_CODE_L9
// The records at four addresses as columns (N even), two coefficients at a time: the 16-byte halves of lanes 0 and
// 2 and of lanes 1 and 3 put side by side, then interleaved (two shuffles per pair of columns, no lane crossing).
template <int N>
inline void PairedColumns(const double* const (&rec)[4], VD4 (&col)[N]) {
  for (int j = 0; j < N; j += 2) {
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rec[0] + j)), _mm_loadu_pd(rec[2] + j), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rec[1] + j)), _mm_loadu_pd(rec[3] + j), 1);
    col[j] = As<VD4>(_mm256_unpacklo_pd(a, b));
    col[j + 1] = As<VD4>(_mm256_unpackhi_pd(a, b));
  }
}
#endif

#if QUILLON_CODE == QUILLON_CODE_L9
// The byte offsets of the records of eight lanes (b: their magnitudes) in 64-bit pairs, lanes 2i and 2i + 1 in q[i].
template <class S>
inline void RecordPairs(VU8 b, std::array<uint64_t, 4>& q) {
  constexpr int N = std::extent_v<decltype(S::kTable.c), 1>;
  // the records' byte offsets, clamped and scaled in one 256-bit step and taken out in 64-bit pairs (no trip
  // through memory)
  // (with 4-coefficient records bits >> shift is below 2^16, so the subtraction clamped at 0 is an unsigned
  // saturating one on 16-bit halves: the upper halves stay 0)
  constexpr int kRecordShift = __builtin_ctz(N * sizeof(double));
  __m256i k;
  if constexpr (N == 4) {
    static_assert(31 - S::kShift < 16);
    const __m256i above = _mm256_subs_epu16(As<__m256i>(b >> S::kShift), _mm256_set1_epi32(S::kBase));
    k = _mm256_slli_epi32(_mm256_min_epi32(above, _mm256_set1_epi32(S::kLast)), kRecordShift);
  } else {
    const __m256i raw = As<__m256i>(As<VI8>(b >> S::kShift) - S::kBase);
    k = _mm256_slli_epi32(
        _mm256_min_epi32(_mm256_max_epi32(raw, _mm256_setzero_si256()), _mm256_set1_epi32(S::kLast)), kRecordShift);
  }
  const __m128i lo = _mm256_castsi256_si128(k), hi = _mm256_extracti128_si256(k, 1);
  q = {static_cast<uint64_t>(_mm_cvtsi128_si64(lo)), static_cast<uint64_t>(_mm_extract_epi64(lo, 1)),
       static_cast<uint64_t>(_mm_cvtsi128_si64(hi)), static_cast<uint64_t>(_mm_extract_epi64(hi, 1))};
}
#endif

// tanh of 8 lanes: the magnitude narrowed, then the sign of x; flagged lanes replaced by their saturation value.
// At L9 `q` holds the lanes' record offsets (RecordPairs) when given.
template <class S, Repair R>
inline VF8 Tanh8(VF8 x, [[maybe_unused]] const std::array<uint64_t, 4>* pairs = nullptr) {
  const VU8 bx = As<VU8>(x);
  const VU8 b = bx & 0x7FFFFFFFu;
  const VF8 a = As<VF8>(b);
#if QUILLON_CODE == QUILLON_CODE_L9
  constexpr int N = std::extent_v<decltype(S::kTable.c), 1>;
  VD4 clo[N], chi[N];
  {
    std::array<uint64_t, 4> q;
    if (pairs) {
      q = *pairs;
    } else {
      RecordPairs<S>(b, q);
    }
    const char* base = reinterpret_cast<const char*>(&S::kTable.c[0][0]);
    auto row = [&](int i) {
      return reinterpret_cast<const double*>(base + static_cast<uint32_t>(q[i >> 1] >> (32 * (i & 1))));
    };
    if constexpr (N == 4) {
      PairedColumns({row(0), row(1), row(2), row(3)}, clo);
      PairedColumns({row(4), row(5), row(6), row(7)}, chi);
    } else {
      ColumnsAt({row(0), row(1), row(2), row(3)}, clo);
      ColumnsAt({row(4), row(5), row(6), row(7)}, chi);
    }
  }
#else
  // the record of each lane: (bits >> shift) - base, clamped (in four-lane integer halves at E9)
  alignas(32) int k[8];
  {
    const __m256i raw = As<__m256i>(As<VI8>(b >> S::kShift) - S::kBase);
    const __m128i zero = _mm_setzero_si128(), last = _mm_set1_epi32(S::kLast);
    _mm_store_si128(reinterpret_cast<__m128i*>(k),
                    _mm_min_epi32(_mm_max_epi32(_mm256_castsi256_si128(raw), zero), last));
    _mm_store_si128(reinterpret_cast<__m128i*>(k + 4),
                    _mm_min_epi32(_mm_max_epi32(_mm256_extractf128_si256(raw, 1), zero), last));
    asm("" : "+m"(k));  // read back as eight scalar loads, not extracted lane by lane
  }
  constexpr int N = std::extent_v<decltype(S::kTable.c), 1>;
  VD4 clo[N], chi[N];
  Columns4(S::kTable, {k[0], k[1], k[2], k[3]}, clo);
  Columns4(S::kTable, {k[4], k[5], k[6], k[7]}, chi);
#endif
  const VD4 tlo = As<VD4>(_mm256_cvtps_pd(_mm256_castps256_ps128(As<__m256>(a))));
  const VD4 thi = As<VD4>(_mm256_cvtps_pd(_mm256_extractf128_ps(As<__m256>(a), 1)));
  const VD4 plo = Poly<S>(tlo, clo), phi = Poly<S>(thi, chi);
  const __m256 narrowed = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(As<__m256d>(plo))),
                                               _mm256_cvtpd_ps(As<__m256d>(phi)), 1);
  VF8 r = As<VF8>(As<VU8>(narrowed) | (bx & 0x80000000u));
  uint32_t flagged;
  if constexpr (kCode == kL9 && std::extent_v<decltype(S::kTable.c), 1> == 4) {
    // the same test on the whole pattern: the index bits are its leading ones
    constexpr int32_t kAbove = static_cast<int32_t>(0x7F000000u | (0x7FFFFFFFu & ~S::kIndexBits));
    flagged = LaneBits(As<VI8>(b) > kAbove);
  } else {
    flagged = LaneBits(As<VI8>(b & S::kIndexBits) > 0x7F000000);
  }
  if (flagged) {
    alignas(32) float in[8], out[8];
    simd::Store(in, x);
    simd::Store(out, r);
    for (uint32_t m = flagged; m; m &= m - 1) {
      const int i = __builtin_ctz(m);
      if constexpr (R == Repair::kSpecial) {
        (void)ownsTanhSpecial_32f(&in[i], &out[i]);
      } else if constexpr (R == Repair::kSaturate) {
        out[i] = ownsTanhSaturate_32f(in[i]);
      } else {
        out[i] = (b[i] > 0x7F800000u) ? in[i] + in[i] : kSaturation[bx[i] >> 31];
      }
    }
    r = simd::Load<VF8>(out);
  }
  return r;
}

// A head up to the source's 32-byte boundary and a tail in masked blocks (0.75 in the other lanes), between them
// blocks of B (16: two vectors, 8: one).
template <class S, Repair R, int B>
StatusCode TanhAvx(const float* src, float* dst, int len) {
  if (const int e = CheckLengthFirst(len, {src, dst})) return e;
  FpGuard guard;
  vecmath::MaskedSegments<8, 32, B>(
      src, len,
      [&](int base, int n) { vecmath::StoreLanes8(dst + base, As<__m256>(Tanh8<S, R>(As<VF8>(vecmath::LoadLanes8(src + base, n)))), n); },
      [&](int base) {
        VF8 x[B / 8];
        for (int j = 0; j < B / 8; ++j) x[j] = simd::Load<VF8>(src + base + 8 * j);
        VF8 r[B / 8];
        for (int j = 0; j < B / 8; ++j) r[j] = Tanh8<S, R>(x[j]);
        for (int j = 0; j < B / 8; ++j) simd::Store(dst + base + 8 * j, r[j]);
      });
  return tulStsNoErr;
}

#if QUILLON_CODE == QUILLON_CODE_L9
// TanhAvx with blocks of 8 whose record offsets are found one block ahead: the next block is read and its offsets
// taken out before this block's polynomial, so that the table reads of one block overlap the arithmetic of the one
// before. Where the destination starts 1 to 15 elements after the source, a block's store would reach the elements
// read ahead, and the call takes TanhAvx (each block read after the one before is stored, as there).
template <class S, Repair R>
StatusCode TanhAvxAhead(const float* src, float* dst, int len) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  if (ahead - 1 < 63) return TanhAvx<S, R, 8>(src, dst, len);
  if (const int e = CheckLengthFirst(len, {src, dst})) return e;
  FpGuard guard;
  auto chunks = [&](int from, int to) {
    for (int base = from; base < to; base += 8) {
      const int n = to - base < 8 ? to - base : 8;
      vecmath::StoreLanes8(dst + base, As<__m256>(Tanh8<S, R>(As<VF8>(vecmath::LoadLanes8(src + base, n)))), n);
    }
  };
  int peel = static_cast<int>(((32 - reinterpret_cast<uintptr_t>(src) % 32) % 32) / 4);
  if (peel > len) peel = len;
  chunks(0, peel);
  const int end = peel + (len - peel) / 8 * 8;
  if (peel < end) {
    VF8 x = simd::Load<VF8>(src + peel);
    std::array<uint64_t, 4> q;
    RecordPairs<S>(As<VU8>(x) & 0x7FFFFFFFu, q);
    int base = peel;
    for (; base + 8 < end; base += 8) {
      const VF8 next = simd::Load<VF8>(src + base + 8);
      std::array<uint64_t, 4> nextPairs;
      RecordPairs<S>(As<VU8>(next) & 0x7FFFFFFFu, nextPairs);
      simd::Store(dst + base, Tanh8<S, R>(x, &q));
      x = next;
      q = nextPairs;
    }
    simd::Store(dst + base, Tanh8<S, R>(x, &q));
  }
  chunks(end, len);
  return tulStsNoErr;
}
#endif

#endif  // QUILLON_CODE >= QUILLON_CODE_E9


// The formula of each slot of tulsTanh_32f (the 11-bit slots of E9 and L9 compute what the low-accuracy ones do).
template <vm::Accuracy F>
QUILLON_KERNEL_SELECTOR StatusCode sTanhKernel(const float* pSrc, float* pDst, int len) {
  using enum vm::Accuracy;
#if QUILLON_CODE <= QUILLON_CODE_E7
  if constexpr (F == kHA) return TanhSse<Ha, kCode == kEX ? 2 : 4>(pSrc, pDst, len);
  else if constexpr (F == kLA && kCode == kE7) return TanhSse<La, 4>(pSrc, pDst, len);
  else if constexpr (F == kA11 && kCode == kE7) return TanhSse<A11, 4>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_E9
  if constexpr (F == kLA || F == kA11) return TanhAvx<La, Repair::kInline, 16>(pSrc, pDst, len);
  else if constexpr (F == kHA) return TanhAvx<Ha, Repair::kSpecial, 16>(pSrc, pDst, len);
  else
#elif QUILLON_CODE == QUILLON_CODE_L9
  if constexpr (F == kLA || F == kA11) return TanhAvxAhead<La, Repair::kSaturate>(pSrc, pDst, len);
  else if constexpr (F == kHA) return TanhAvx<Ha, Repair::kSaturate, 8>(pSrc, pDst, len);
  else
#endif
  return vm::NoKernel<F>();
}

}  // namespace
}  // namespace quillon::QUILLON_CODE_NS

#include "elemfun/kernel_slots/sTanh.h"
