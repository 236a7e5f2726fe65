// One-element tangent in double precision: the nearest of the angles j pi/32, a Taylor polynomial of degree 15
// about it, and near the poles the polynomial of tan + 1/(distance to the pole) with the reciprocal of the distance
// computed to nearly twice double precision; arguments from 12800 up are first reduced modulo pi/2.
#include "vecmath/bits.h"
#include "vecmath/contract.h"
#include "vecmath/trig/tan_tables.inc"
#include "vecmath/trig/trig_elem.h"

namespace quillon::vecmath {
namespace {

// {c8 c9 c10 c2 c11 c3 c12 c4 c13 c5 c14 c6 c15 c7 c0hi c0lo c1a c1b flag mask} per row
constexpr uint64_t kTanIntervals[32][20] = {QUILLON_TAN_INTERVAL_TABLE64};

enum Field { c8, c9, c10, c2, c11, c3, c12, c4, c13, c5, c14, c6, c15, c7, c0hi, c0lo, c1a, c1b, flag, mask };

double TanOf(double x) {
  const uint64_t xb = As<uint64_t>(x);
  if (((xb >> 52) & 0x7FF) == 0x7FF) return x * x;          // NaN (infinities never reach here)
  if ((xb & 0x7FFFFFFFFFFFFFFFull) < 0x3030000000000000ull) return x;  // |x| < 2^-252: zeros
  double lo = 0.0;
  uint32_t c = 0;
  if (((xb >> 48) & 0x7FFF) >= 0x40C9) {  // |x| >= 12800
    double hl[2];
    c = static_cast<uint32_t>(ownsTrigReduceLarge_64f(x, hl));
    x = hl[0];
    lo = hl[1];
  }
  constexpr double k32OverPi = 10.185916357881302, kShift = 6755399441055744.0, kShift16 = 1.080863910568919e17;
  constexpr double P1 = 0.09817477042452083, P2 = 1.6020900947399724e-13, P3 = 6.601874416867142e-25;
  constexpr double Q1 = 0.0981747704247482, Q2 = -6.716466596861444e-14, Q3 = 3.9801982271943437e-26,
                   Q23 = 6.716466596857464e-14;
  const double t = x * k32OverPi;
  const double ts = t + kShift;
  const double n = ts - kShift;
  const int j = static_cast<int>((static_cast<uint32_t>(As<uint64_t>(ts)) + 16u * c) & 31u);
  const double m = (t + kShift16) - kShift16;
  const double h = x - n * P1;
  const double r = h - n * P2;
  const double rlo = (((h - r) - n * P2) - n * P3) + lo;
  const double x2 = x - m * Q1;
  const double yhi = x2 - m * Q2;
  const double ylo = (((x2 - yhi) - m * Q2) - m * Q3) + lo;
  const double yp = As<double>(As<uint64_t>(x2 + m * Q23) & ~((1ull << 18) - 1));
  const uint64_t* row = kTanIntervals[j];
  auto C = [row](int f) { return As<double>(row[f]); };
  const double w = 1.0 / yp;
  const double z = As<double>(As<uint64_t>(w) & row[mask]);
  const double e = (1.0 - z * yp) - w * ((yhi - yp) + ylo);
  const double r2 = r * r, r4 = r2 * r2, r5 = r * r4, r8 = r4 * r4;
  const double A = ((C(c3) * r + C(c2)) * r2 + C(c4) * r4) + ((C(c6) * r + C(c5)) + C(c7) * r2) * r5;
  const double B =
      (((C(c9) * r + C(c8)) + (C(c11) * r + C(c10)) * r2) + C(c12) * r4) + ((C(c14) * r + C(c13)) + C(c15) * r2) * r5;
  const double P = A + r8 * B;
  const double p = r * C(c1a);
  const double q = r * C(c1b);
  const double S = q + p;
  const double E = ((q + (p - S)) + (C(c1a) + C(c1b)) * rlo) + C(c0lo);
  const double U = z - C(c0hi);
  const double Vv = S - U;
  const double W = U + Vv;
  return Vv + (((P + E) + (S - W)) - (C(flag) * w) * e);
}

void Elem(int index, const float* src, float* dst, StatusCode* status, const char* tag) {
  const float x = src[index];
  if ((As<uint32_t>(x) & 0x7FFFFFFFu) == 0x7F800000u) {
    dst[index] = As<float>(0xFFC00000u);
    ownsMathErrorHook(tulStsDomain, index, src, src, dst, dst, tag);
    *status = tulStsDomain;
    return;
  }
  dst[index] = static_cast<float>(TanOf(static_cast<double>(x)));
}

}  // namespace

void ownsTanElem_HA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, status, "sTan_HA");
}
void ownsTanElem_LA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, status, "sTan_LA");
}
void ownsTanElem_A11(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, status, "sTan_A11");
}

}  // namespace quillon::vecmath
