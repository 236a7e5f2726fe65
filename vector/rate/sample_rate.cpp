// Sample-rate change by an integer factor: up-sampling by zero insertion and down-sampling by keeping every
// factor-th sample from a phase that carries over between blocks. Samples move as bit patterns (NaN payloads and
// -0.0 arrive unchanged); every level gives the same output, count and phase. Factor 1 is a copy.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "level_entries/init.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// Checks shared by both directions, in order: pointers, length, factor, phase.
inline StatusCode CheckRate(const void* src, int len, const void* dst, const int* dstLen, int factor,
                            const int* phase) {
  if (src == nullptr || dst == nullptr || dstLen == nullptr || phase == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  if (factor < 1) return tulStsSampleFactorErr;
  if (*phase < 0 || *phase >= factor) return tulStsSamplePhaseErr;
  return tulStsNoErr;
}

// y[P + k F] = x[k], every other element of the N F outputs +0.0 (all bits clear). Chunks of 4096 samples are
// cleared whole and then receive their samples, while the chunk's output is still in the cache.
template <std::size_t kBytes>
void ZeroInsert(const unsigned char* src, std::size_t n, unsigned char* dst, std::size_t factor, std::size_t phase) {
  constexpr std::size_t kChunk = 4096;
  for (std::size_t first = 0; first < n; first += kChunk) {
    const std::size_t count = n - first < kChunk ? n - first : kChunk;
    unsigned char* out = dst + first * factor * kBytes;
    std::memset(out, 0, count * factor * kBytes);
    out += phase * kBytes;
    const unsigned char* in = src + first * kBytes;
    for (std::size_t k = 0; k < count; ++k) std::memcpy(out + k * factor * kBytes, in + k * kBytes, kBytes);
  }
}

template <std::size_t kBytes, class T, class CopyFn>
StatusCode Up(const T* pSrc, int len, T* pDst, int* pDstLen, int factor, const int* pPhase, CopyFn copy) {
  if (const StatusCode s = CheckRate(pSrc, len, pDst, pDstLen, factor, pPhase); s != tulStsNoErr) return s;
  // The output count must be a valid length itself.
  const int64_t total = static_cast<int64_t>(len) * factor;
  if (total > INT32_MAX) return tulStsSizeErr;
  *pDstLen = static_cast<int>(total);
  if (kLevel > kMX && factor == 1) return copy(pSrc, pDst, len);
  ZeroInsert<kBytes>(reinterpret_cast<const unsigned char*>(pSrc), static_cast<std::size_t>(len),
                     reinterpret_cast<unsigned char*>(pDst), static_cast<std::size_t>(factor),
                     static_cast<std::size_t>(*pPhase));
  return tulStsNoErr;
}

// Elements as unsigned integers of their size, so that they move as bit patterns, at any address and over the
// caller's float data.
template <std::size_t kBytes>
struct BitsOf;
template <>
struct BitsOf<4> {
  typedef uint32_t type __attribute__((aligned(1), may_alias));
};
template <>
struct BitsOf<8> {
  typedef uint64_t type __attribute__((aligned(1), may_alias));
};
template <std::size_t kBytes>
using Bits = typename BitsOf<kBytes>::type;

// d[k] = s[k F] for k < count; the small factors with the stride known to the compiler, which gathers whole vectors
// of outputs with shuffles.
template <std::size_t kBytes, std::size_t kFactor>
void KeepEvery(const unsigned char* __restrict s, unsigned char* __restrict d, std::size_t count) {
  using E = Bits<kBytes>;
  E* __restrict out = reinterpret_cast<E*>(d);
  const E* __restrict in = reinterpret_cast<const E*>(s);
  for (std::size_t k = 0; k < count; ++k) out[k] = in[k * kFactor];
}
template <std::size_t kBytes>
void Keep(const unsigned char* s, unsigned char* d, std::size_t count, std::size_t factor) {
  switch (factor) {
    case 2: return KeepEvery<kBytes, 2>(s, d, count);
    case 3: return KeepEvery<kBytes, 3>(s, d, count);
    case 4: return KeepEvery<kBytes, 4>(s, d, count);
    default: break;
  }
  using E = Bits<kBytes>;
  E* out = reinterpret_cast<E*>(d);
  const E* in = reinterpret_cast<const E*>(s);
  for (std::size_t k = 0; k < count; ++k) out[k] = in[k * factor];
}

template <std::size_t kBytes, class T, class CopyFn>
StatusCode Down(const T* pSrc, int len, T* pDst, int* pDstLen, int factor, int* pPhase, CopyFn copy) {
  if (const StatusCode s = CheckRate(pSrc, len, pDst, pDstLen, factor, pPhase); s != tulStsNoErr) return s;
  if (kLevel > kMX && factor == 1) {
    copy(pSrc, pDst, len);
    *pDstLen = len;
    *pPhase = 0;
    return tulStsNoErr;
  }
  const int64_t p = *pPhase, f = factor;
  const int64_t r = static_cast<int64_t>(len) - p;
  int64_t count = 0, next = -r;
  if (r > 0) {
    // The dividend lies below 2^32: an unsigned 32-bit division gives the same quotient.
    count = static_cast<uint32_t>(r + f - 1) / static_cast<uint32_t>(f);
    next = p + count * f - len;
    Keep<kBytes>(reinterpret_cast<const unsigned char*>(pSrc) + static_cast<std::size_t>(p) * kBytes,
                 reinterpret_cast<unsigned char*>(pDst), static_cast<std::size_t>(count),
                 static_cast<std::size_t>(f));
  }
  *pPhase = static_cast<int>(next);
  *pDstLen = static_cast<int>(count);
  return tulStsNoErr;
}

}  // namespace

StatusCode tulsSampleUp_32f(const float* pSrc, int srcLen, float* pDst, int* pDstLen, int factor,
                            const int* pPhase) {
  return Up<4>(pSrc, srcLen, pDst, pDstLen, factor, pPhase,
               [](const float* s, float* d, int n) { return tulsCopy_32f(s, d, n); });
}
StatusCode tulsSampleUp_32fc(const Complex32f* pSrc, int srcLen, Complex32f* pDst, int* pDstLen, int factor,
                             const int* pPhase) {
  return Up<8>(pSrc, srcLen, pDst, pDstLen, factor, pPhase,
               [](const Complex32f* s, Complex32f* d, int n) { return tulsCopy_32fc(s, d, n); });
}
StatusCode tulsSampleDown_32f(const float* pSrc, int srcLen, float* pDst, int* pDstLen, int factor, int* pPhase) {
  return Down<4>(pSrc, srcLen, pDst, pDstLen, factor, pPhase,
                 [](const float* s, float* d, int n) { return tulsCopy_32f(s, d, n); });
}
StatusCode tulsSampleDown_32fc(const Complex32f* pSrc, int srcLen, Complex32f* pDst, int* pDstLen, int factor,
                               int* pPhase) {
  return Down<8>(pSrc, srcLen, pDst, pDstLen, factor, pPhase,
                 [](const Complex32f* s, Complex32f* d, int n) { return tulsCopy_32fc(s, d, n); });
}

}  // namespace quillon::QUILLON_LEVEL_NS
