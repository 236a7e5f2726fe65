// Sample-rate change by an integer factor: up-sampling by zero insertion and down-sampling by keeping every
// factor-th sample from a phase that carries over between blocks. Samples move as bit patterns (NaN payloads and
// -0.0 arrive unchanged); every level gives the same output, count and phase. Factor 1 is a copy.
#include "frame/level.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
  if (kLevel > 0 && factor == 1) return copy(pSrc, pDst, len);
  ZeroInsert<kBytes>(reinterpret_cast<const unsigned char*>(pSrc), static_cast<std::size_t>(len),
                     reinterpret_cast<unsigned char*>(pDst), static_cast<std::size_t>(factor),
                     static_cast<std::size_t>(*pPhase));
  return tulStsNoErr;
}

template <std::size_t kBytes, class T, class CopyFn>
StatusCode Down(const T* pSrc, int len, T* pDst, int* pDstLen, int factor, int* pPhase, CopyFn copy) {
  if (const StatusCode s = CheckRate(pSrc, len, pDst, pDstLen, factor, pPhase); s != tulStsNoErr) return s;
  if (kLevel > 0 && factor == 1) {
    copy(pSrc, pDst, len);
    *pDstLen = len;
    *pPhase = 0;
    return tulStsNoErr;
  }
  const int64_t p = *pPhase, f = factor;
  const int64_t r = static_cast<int64_t>(len) - p;
  int64_t count = 0, next = -r;
  if (r > 0) {
    count = (r + f - 1) / f;
    next = p + count * f - len;
    const auto* s = reinterpret_cast<const unsigned char*>(pSrc);
    auto* d = reinterpret_cast<unsigned char*>(pDst);
    for (int64_t k = 0; k < count; ++k)
      std::memcpy(d + static_cast<std::size_t>(k) * kBytes, s + static_cast<std::size_t>(p + k * f) * kBytes, kBytes);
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
