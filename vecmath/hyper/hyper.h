// Vocabulary of the hyperbolic kernels: vector types, bit views, the contract checks and guard, the per-lane reads
// of coefficient records, the 8-lane pieces and the rows of the 8-lane logarithm table. Include after
// vecmath/code.h.
#pragma once

#include <cstring>

#include "frame/simd.h"
#include "vecmath/contract.h"
#include "vecmath/kernels.h"
#include "vecmath/vocab.h"

namespace quillon::QUILLON_CODE_NS::hyper {

using VL2 = simd::Vec<int64_t, 16>;

using vm::D;
using vm::F;
using vm::IOf;
using vm::Fused;
using vm::kFused;
using vm::LaneBits;
using vm::MulAdd;
using vm::Opaque;
using vm::RcpEstimate;
using vm::RsqrtEstimate;
using vm::UOf;
using vecmath::CheckLengthFirst;
using vecmath::CheckPointersFirst;
using vecmath::FpGuard;

// The default NaN, the result of an invalid operation.
inline constexpr uint32_t kDefaultNaN = 0xFFC00000u;

// Records of N doubles generated as bit patterns, read as doubles.
template <int R, int N>
struct Records {
  double c[R][N];
};
template <int R, int N>
constexpr Records<R, N> AsRecords(const uint64_t (&rows)[R][N]) {
  Records<R, N> out{};
  for (int r = 0; r < R; ++r) {
    for (int j = 0; j < N; ++j) out.c[r][j] = __builtin_bit_cast(double, rows[r][j]);
  }
  return out;
}

// The records of two lanes as columns: col[j] = {rec[k0][j], rec[k1][j]} (N even), two 16-byte loads per pair of
// coefficients.
template <int R, int N>
inline void Columns2(const Records<R, N>& rec, int k0, int k1, VD2 (&col)[N]) {
  for (int j = 0; j < N; j += 2) {
    const __m128d a = _mm_loadu_pd(&rec.c[k0][j]), b = _mm_loadu_pd(&rec.c[k1][j]);
    col[j] = As<VD2>(_mm_unpacklo_pd(a, b));
    col[j + 1] = As<VD2>(_mm_unpackhi_pd(a, b));
  }
}

#if QUILLON_CODE >= QUILLON_CODE_E9
#include "vecmath/hyper/hyper_tables.inc"
// {T_hi, T_lo} for R = 128..256: ln(256 / R) - 127 ln 2 as a single on the 2^-15 grid of ln2_hi multiples and the
// rest, for the 8-lane logarithms of the inverse hyperbolic tangent, cosine and sine.
alignas(64) inline constexpr uint32_t kLogRows[129][2] = {QUILLON_ATANH_LOG_TABLE};

// T_hi and T_lo of the rows of eight lanes (each 0..128, in memory), by vm::PairRows8.
inline void LogRows8(const uint32_t* row, VF8& thi, VF8& tlo) {
  __m256 hi, lo;
  vm::PairRows8([&](int j) { return vm::RowPair(kLogRows[row[2 * j]], kLogRows[row[2 * j + 1]]); }, hi, lo);
  thi = As<VF8>(hi);
  tlo = As<VF8>(lo);
}
#endif

#if QUILLON_CODE == QUILLON_CODE_E7
// The high-accuracy E7 kernels of the inverse cosine and sine: blocks of 8 through `kBig4` (4 lanes at a time) when
// `kBig` holds for the pattern of every element, else element by element: `kBig4` on the element alone where it
// holds, `other(b, i, status)` (b the element's pattern) where it does not.
template <auto kBig, auto kBig4, class Other>
inline StatusCode BigBlocks8(const float* src, float* dst, int len, Other other) {
  return vm::BlockKernel<8, false>(
      src, dst, len,
      [](const float* p) {
        for (int k = 0; k < 8; ++k) {
          if (!kBig(Bits(p[k]))) return true;
        }
        return false;
      },
      kBig4,
      [src, dst, other](int i, int& status) {
        const uint32_t b = Bits(src[i]);
        if (kBig(b)) {
          dst[i] = kBig4(simd::Splat<VF4>(src[i]))[0];
        } else {
          other(b, i, status);
        }
      });
}
#endif

#ifdef __AVX__

// 8-lane pieces: every lane the pattern `bits`; the bits of v under `keep`; lane-wise maximum, minimum (of two
// numbers; the second operand where either is a NaN) and selection.
inline VF8 Lanes8(uint32_t bits) { return simd::Splat<VF8>(F(bits)); }
inline VF8 Keep8(VF8 v, uint32_t keep) { return As<VF8>(As<VU8>(v) & keep); }
inline VF8 Max8(VF8 a, VF8 b) { return As<VF8>(_mm256_max_ps(As<__m256>(a), As<__m256>(b))); }
inline VF8 Min8(VF8 a, VF8 b) { return As<VF8>(_mm256_min_ps(As<__m256>(a), As<__m256>(b))); }
inline VF8 Select8(VI8 m, VF8 a, VF8 b) { return As<VF8>(m ? As<VI8>(a) : As<VI8>(b)); }

// Four records as columns (N a multiple of 4): `row(i, j)` loads coefficients j..j+3 of the record of lane i, each
// four such loads transposed.
template <int N, class Row>
inline void Transpose4(Row row, VD4 (&col)[N]) {
  for (int j = 0; j < N; j += 4) {
    const __m256d r0 = row(0, j), r1 = row(1, j);
    const __m256d r2 = row(2, j), r3 = row(3, j);
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    col[j] = As<VD4>(_mm256_permute2f128_pd(t0, t2, 0x20));
    col[j + 1] = As<VD4>(_mm256_permute2f128_pd(t1, t3, 0x20));
    col[j + 2] = As<VD4>(_mm256_permute2f128_pd(t0, t2, 0x31));
    col[j + 3] = As<VD4>(_mm256_permute2f128_pd(t1, t3, 0x31));
  }
}

// The records at four addresses as columns (N a multiple of 4).
template <int N>
inline void ColumnsAt(const double* const (&rec)[4], VD4 (&col)[N]) {
  Transpose4([&](int i, int j) { return _mm256_loadu_pd(rec[i] + j); }, col);
}

// The records of four lanes as columns (N = 2 or a multiple of 4): for N = 2 16-byte loads of two coefficients
// paired, else 32-byte loads of four transposed.
template <int R, int N>
inline void Columns4(const Records<R, N>& rec, const int (&k)[4], VD4 (&col)[N]) {
  if constexpr (N == 2) {
    const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rec.c[k[0]])), _mm_loadu_pd(rec.c[k[2]]), 1);
    const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rec.c[k[1]])), _mm_loadu_pd(rec.c[k[3]]), 1);
    col[0] = As<VD4>(_mm256_unpacklo_pd(a, b));
    col[1] = As<VD4>(_mm256_unpackhi_pd(a, b));
  } else {
    Transpose4([&](int i, int j) { return _mm256_loadu_pd(&rec.c[k[i]][j]); }, col);
  }
}
#endif

}  // namespace quillon::QUILLON_CODE_NS::hyper
