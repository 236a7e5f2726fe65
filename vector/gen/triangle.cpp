// Triangle generators: a running value advanced by a per-sample slope and folded back at the peak M and the
// trough -M, in double precision, continued across calls through the caller's phase. One period spans 2*pi of
// phase: falling for pi + asym, rising for pi - asym.
#include "frame/level.h"

#include <cmath>
#include <cstddef>

#include "vector/gen/gen_common.h"

namespace quillon::QUILLON_LEVEL_NS {

namespace {

using gen::MulAddL9;

struct TriangleShape {
  double m;         // peak
  double lf, lr;    // lengths of the falling and the rising part, in radians
  double sf, sr;    // per-sample slopes
  double wf, wr;    // one period's travel of the falling and of the rising line
  double p, q;      // top fold: p * x + q
  double p2, q2;    // bottom fold: p2 * x + q2

  TriangleShape(double magn, double f, double asym) : m(magn) {
    lf = gen::kPi + asym;
    lr = gen::kPi - asym;
    const double span = gen::kFourPi * m;
    sf = (0.0 - f * span) / lf;
    sr = f * span / lr;
    wf = span / lf;
    wr = span / lr;
    p = -lr / lf;
    q = MulAddL9(-m, p, m);
    p2 = -lf / lr;
    q2 = MulAddL9(m, p2, -m);
  }
};

// One running sequence of the generator.
struct TriangleWave {
  double x;
  double slope;

  TriangleWave(const TriangleShape& s, double theta) {
    if (theta < s.lf) {
      x = (1.0 - (theta + theta) / s.lf) * s.m;
      slope = s.sf;
    } else {
      x = ((theta - s.lf) * 2.0 / s.lr - 1.0) * s.m;
      slope = s.sr;
    }
  }

  // The value to store now; the wave then moves on by one sample.
  double Next(const TriangleShape& s) {
    const double out = x;
    x += slope;
    if (slope > 0.0) {
      if (x > s.m) {
        const double y = MulAddL9(s.p, x, s.q);
        if (y < -s.m) {
          x -= s.wr;
        } else {
          x = y;
          slope = s.sf;
        }
      }
    } else if (x < -s.m) {
      const double y = MulAddL9(s.p2, x, s.q2);
      if (y > s.m) {
        x += s.wf;
      } else {
        x = y;
        slope = s.sr;
      }
    }
    return out;
  }
};

StatusCode CheckTriangle(const void* pDst, int len, float magn, float rFreq, float asym, const float* pPhase) {
  if (pPhase == nullptr) return tulStsNullPtrErr;
  if (magn <= 0.0f) return tulStsTrnglMagnErr;
  if (rFreq < 0.0f || rFreq >= 0.5f) return tulStsTrnglFreqErr;
  const double a = asym;
  if (a < -gen::kPi || a >= gen::kPi) return tulStsTrnglAsymErr;
  const float phase = *pPhase;
  if (phase < 0.0f || static_cast<double>(phase) >= gen::kTwoPi) return tulStsTrnglPhaseErr;
  if (pDst == nullptr) return tulStsNullPtrErr;
  if (len < 1) return tulStsSizeErr;
  return tulStsNoErr;
}

float TrianglePhaseAfter(int len, double f, double phi) {
  return gen::ReducePhase(MulAddL9(static_cast<double>(len) * gen::kTwoPi, f, phi));
}

}  // namespace

StatusCode tulsTriangle_Direct_32f(float* pDst, int len, float magn, float rFreq, float asym, float* pPhase) {
  const StatusCode st = CheckTriangle(pDst, len, magn, rFreq, asym, pPhase);
  if (st != tulStsNoErr) return st;
  const double phi = *pPhase;
  *pPhase = TrianglePhaseAfter(len, rFreq, phi);
  const TriangleShape shape(magn, rFreq, asym);
  TriangleWave wave(shape, phi);
  for (int n = 0; n < len; ++n) gen::StoreOne(pDst + n, static_cast<float>(wave.Next(shape)));
  return tulStsNoErr;
}

StatusCode tulsTriangle_Direct_32fc(Complex32f* pDst, int len, float magn, float rFreq, float asym,
                                    float* pPhase) {
  const StatusCode st = CheckTriangle(pDst, len, magn, rFreq, asym, pPhase);
  if (st != tulStsNoErr) return st;
  const double phi = *pPhase;
  *pPhase = TrianglePhaseAfter(len, rFreq, phi);
  const TriangleShape shape(magn, rFreq, asym);
  double psi = phi + (gen::kTwoPi + shape.lf) * 0.5;
  if (psi >= gen::kTwoPi) psi -= gen::kTwoPi;
  TriangleWave re(shape, phi);
  TriangleWave im(shape, psi);
  float* out = reinterpret_cast<float*>(pDst);
  for (std::ptrdiff_t n = 0; n < len; ++n) {
    const float vi = static_cast<float>(im.Next(shape));
    const float vr = static_cast<float>(re.Next(shape));
    gen::StoreOne(out + 2 * n, vr);
    gen::StoreOne(out + 2 * n + 1, vi);
  }
  return tulStsNoErr;
}

}  // namespace quillon::QUILLON_LEVEL_NS
