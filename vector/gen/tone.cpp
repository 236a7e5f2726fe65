// Tone generators: magn * cos(2*pi*f*n + phase) (and the sine as imaginary part), continued across calls through
// the caller's phase. The double-precision road anchors two samples and runs a linear recurrence over the whole
// vector; the fast road (hint 1, every level above mx) anchors every block of 1024 samples anew and produces the
// bulk of a block with a single-precision recurrence over eight-value lags.
#include "frame/level.h"

#include <cmath>

#include "frame/simd.h"
#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using gen::MulAddL9;

// Rounding error in the fast road's recurrences cannot grow past this many samples, since no
// recurrence value crosses a block boundary.
constexpr int kBlock = 1024;

// y[k] = a * y[k - 8] - y[k - 16] for k = 0 .. count - 1, reading the 16 values before y. Every value is one
// single-precision product and one subtraction, whichever path produces it.
void ownsTone_32f(float* y, int count, const float* pA) {
  const float a = *pA;
  int k = 0;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(y);
  if (addr % 4 == 0) {
    const int head = static_cast<int>(((0 - addr) & 15) / 4);
    // When y is float-aligned, up to three scalar steps bring it to a 16-byte boundary: an address
    // ending in 4 gives (0 - 4) & 15 = 12 bytes, so head = 3. If count does not exceed head, k
    // stays 0 and the tail below does all the work.
    if (count > head) {
      for (; k < head; ++k) gen::StoreOne(y + k, a * gen::LoadOne(y + k - 8) - gen::LoadOne(y + k - 16));
    }
  }
  const bool stream = (reinterpret_cast<uintptr_t>(y + k) & 15) == 0;
  const VF4 va = simd::Splat<VF4>(a);
  // Loaded after the head loop, because the sixteen values before y + k must include what that
  // loop just wrote.
  VF4 h0 = simd::Load<VF4>(y + k - 16);
  VF4 h1 = simd::Load<VF4>(y + k - 12);
  VF4 h2 = simd::Load<VF4>(y + k - 8);
  VF4 h3 = simd::Load<VF4>(y + k - 4);
  if (stream) {
    // The history lives in h0 to h3 and shifts by eight values per pass, so streamed output is
    // never read back here.
    for (; count - k >= 8; k += 8) {
      const VF4 n0 = va * h2 - h0;
      const VF4 n1 = va * h3 - h1;
      simd::StoreStream(y + k, n0);
      simd::StoreStream(y + k + 4, n1);
      h0 = h2, h1 = h3, h2 = n0, h3 = n1;
    }
    simd::StoreFence();
  } else {
    for (; count - k >= 8; k += 8) {
      const VF4 n0 = va * h2 - h0;
      const VF4 n1 = va * h3 - h1;
      simd::Store(y + k, n0);
      simd::Store(y + k + 4, n1);
      h0 = h2, h1 = h3, h2 = n0, h3 = n1;
    }
  }
  // The last one to seven values are computed as a full eight in a local buffer, and only count -
  // k are copied, so nothing past y + count is written.
  if (k < count) {
    float last[8];
    simd::Store(last, va * h2 - h0);
    simd::Store(last + 4, va * h3 - h1);
    std::memcpy(y + k, last, sizeof(float) * static_cast<std::size_t>(count - k));
  }
}

// Checks in the order every level applies them; 0 when the call may proceed.
StatusCode CheckTone(const void* pDst, int len, float magn, float rFreq, float freqLimit, const float* pPhase) {
  // Tested first because the phase is read through this pointer before pDst is looked at. With
  // several bad arguments the earliest test decides the status: a null pDst with a zero magn
  // returns tulStsToneMagnErr.
  if (pPhase == nullptr) return tulStsNullPtrErr;
  if (magn <= 0.0f) return tulStsToneMagnErr;
  if (rFreq < 0.0f || rFreq >= freqLimit) return tulStsToneFreqErr;
  const float phase = *pPhase;
  // Compared in double because the float nearest 2*pi, about 6.2831855, lies slightly above it and
  // has to be rejected.
  if (phase < 0.0f || static_cast<double>(phase) >= gen::kTwoPi) return tulStsTonePhaseErr;
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulStsNoErr;
}

// Phase after len samples at w radians per sample. The generic level forms len * 2pi before multiplying by f.
float TonePhaseAfter(int len, double f, double w, double phi) {
  double t;
  if constexpr (kLevel == kMX) {
    t = static_cast<double>(len) * gen::kTwoPi * f + phi;
  } else {
    (void)f;
    t = MulAddL9(static_cast<double>(len), w, phi);
  }
  return gen::ReducePhase(t);
}

// Needs len >= 1, which CheckTone ensures, since sample 0 is stored unconditionally. The
// recurrences rest on cos(t + w) = 2 cos(w) cos(t) - cos(t - w).
void ToneReal(float* pDst, int len, double m, double w, double phi, bool fast) {
  if (!fast) {
    // State stays in double throughout this road; only the stored copies are rounded to float. The
    // early returns keep short vectors from being overrun.
    double x0 = m * std::cos(phi);
    gen::StoreOne(pDst, static_cast<float>(x0));
    if (len < 2) return;
    double x1 = m * std::cos(phi + w);
    gen::StoreOne(pDst + 1, static_cast<float>(x1));
    if (len < 3) return;
    const double c = 2.0 * std::cos(w);
    double x2 = MulAddL9(c, x1, -x0);
    gen::StoreOne(pDst + 2, static_cast<float>(x2));
    if (len < 4) return;
    double x3 = MulAddL9(c, x2, -x1);
    gen::StoreOne(pDst + 3, static_cast<float>(x3));
    // Even and odd samples follow x[n] = (c*c - 2) * x[n-2] - x[n-4].
    const double c2 = MulAddL9(c, c, -2.0);
    std::ptrdiff_t n = 4;
    for (; len - n >= 2; n += 2) {
      const double e = MulAddL9(c2, x2, -x0);
      const double o = MulAddL9(c2, x3, -x1);
      gen::StoreOne(pDst + n, static_cast<float>(e));
      gen::StoreOne(pDst + n + 1, static_cast<float>(o));
      x0 = x2, x1 = x3, x2 = e, x3 = o;
    }
    // One sample remains when len is odd: len = 7 stores 0 to 3 singly, 4 and 5 in the loop, and 6
    // here.
    if (n < len) gen::StoreOne(pDst + n, static_cast<float>(MulAddL9(c2, x2, -x0)));
    return;
  }
  double c = 0.0;
  float a = 0.0f;
  // With one or two samples both come straight from the cosine, so the zero coefficients are never
  // used.
  if (len > 2) {
    c = 2.0 * std::cos(w);
    const double cc = c * c;
    // With c = 2 cos(w), t is 2 cos(4w) and a is 2 cos(8w), the factor for a lag of eight samples.
    // For w = pi/3: c = 1, t = 1 * (1 - 4) + 2 = -1, a = 1 - 2 = -1, which equals 2 cos(8 pi/3).
    const double t = MulAddL9(cc, cc - 4.0, 2.0);
    a = static_cast<float>(MulAddL9(t, t, -2.0));
  }
  for (std::ptrdiff_t l = 0; l < len; l += kBlock) {
    const int blen = len - l < kBlock ? static_cast<int>(len - l) : kBlock;
    float* y = pDst + l;
    double x0 = m * std::cos(static_cast<double>(l) * w + phi);
    gen::StoreOne(y, static_cast<float>(x0));
    if (blen < 2) break;
    double x1 = m * std::cos(static_cast<double>(l + 1) * w + phi);
    gen::StoreOne(y + 1, static_cast<float>(x1));
    // Sixteen samples are made in double because ownsTone_32f reads exactly that many stored
    // floats before its start.
    const int head = blen < 16 ? blen : 16;
    for (int n = 2; n < head; ++n) {
      const double x = MulAddL9(c, x1, -x0);
      gen::StoreOne(y + n, static_cast<float>(x));
      x0 = x1, x1 = x;
    }
    if (blen > 16) ownsTone_32f(y + 16, blen - 16, &a);
  }
}

// Real and imaginary parts obey the same recurrence with the same c; they differ only in their
// cosine and sine anchors.
void ToneComplex(Complex32f* pDst, int len, double m, double w, double phi, bool fast) {
  float* out = reinterpret_cast<float*>(pDst);
  auto put = [out](std::ptrdiff_t n, double re, double im) {
    gen::StoreOne(out + 2 * n, static_cast<float>(re));
    gen::StoreOne(out + 2 * n + 1, static_cast<float>(im));
  };
  double c = 0.0;
  if (len > 2) c = 2.0 * std::cos(w);
  if (!fast) {
    double r0 = m * std::cos(phi), i0 = m * std::sin(phi);
    put(0, r0, i0);
    if (len < 2) return;
    double r1 = m * std::cos(phi + w), i1 = m * std::sin(phi + w);
    put(1, r1, i1);
    for (std::ptrdiff_t n = 2; n < len; ++n) {
      const double r = MulAddL9(c, r1, -r0);
      const double i = MulAddL9(c, i1, -i0);
      put(n, r, i);
      r0 = r1, r1 = r, i0 = i1, i1 = i;
    }
    return;
  }
  float a = 0.0f;
  if (len > 2) {
    const double cc = c * c;
    // This is 2 cos(4w), not 2 cos(8w) as in ToneReal: a lag of eight floats spans only four
    // interleaved complex samples.
    a = static_cast<float>(MulAddL9(cc, cc - 4.0, 2.0));
  }
  for (std::ptrdiff_t l = 0; l < len; l += kBlock) {
    const int blen = len - l < kBlock ? static_cast<int>(len - l) : kBlock;
    const double p0 = static_cast<double>(l) * w + phi;
    double r0 = m * std::cos(p0), i0 = m * std::sin(p0);
    put(l, r0, i0);
    if (blen < 2) break;
    const double p1 = static_cast<double>(l + 1) * w + phi;
    double r1 = m * std::cos(p1), i1 = m * std::sin(p1);
    put(l + 1, r1, i1);
    // Eight complex samples supply the sixteen floats of history.
    const int head = blen < 8 ? blen : 8;
    for (int n = 2; n < head; ++n) {
      const double r = MulAddL9(c, r1, -r0);
      const double i = MulAddL9(c, i1, -i0);
      put(l + n, r, i);
      r0 = r1, r1 = r, i0 = i1, i1 = i;
    }
    // The count is in floats: a full block passes 2 * 1024 - 16 = 2032, for the 1016 samples left.
    if (blen > 8) ownsTone_32f(out + 2 * (l + 8), 2 * blen - 16, &a);
  }
}

}  // namespace

StatusCode tulsTone_Direct_32f(float* pDst, int len, float magn, float rFreq, float* pPhase, ComputeHint hint) {
  const StatusCode st = CheckTone(pDst, len, magn, rFreq, 0.5f, pPhase);
  // A rejected call leaves both the phase and the destination untouched.
  if (st != tulStsNoErr) return st;
  // The starting phase is copied before *pPhase is overwritten, because the generator still needs
  // it.
  const double f = rFreq, phi = *pPhase;
  const double w = gen::kTwoPi * f;
  *pPhase = TonePhaseAfter(len, f, w, phi);
  ToneReal(pDst, len, magn, w, phi, kLevel > kMX && hint == ComputeHintFast);
  return tulStsNoErr;
}

StatusCode tulsTone_Direct_32fc(Complex32f* pDst, int len, float magn, float rFreq, float* pPhase,
                                ComputeHint hint) {
  // The complex tone accepts frequencies up to, but excluding, 1, where the real one stops at 0.5.
  const StatusCode st = CheckTone(pDst, len, magn, rFreq, 1.0f, pPhase);
  if (st != tulStsNoErr) return st;
  const double f = rFreq, phi = *pPhase;
  const double w = gen::kTwoPi * f;
  *pPhase = TonePhaseAfter(len, f, w, phi);
  ToneComplex(pDst, len, magn, w, phi, kLevel > kMX && hint == ComputeHintFast);
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
