// One-element sine and cosine: a 64-row table of the angles j pi/32, short polynomials and compensated sums in
// double precision; arguments from 2^17 up reduced modulo pi/2 first (four- or five-part pi/4 below 2^30, the bits
// of 4/pi above).
#include "vecmath/trig/trig_elem.h"

#include "vecmath/bits.h"
#include "vecmath/contract.h"
#include "vecmath/tables.inc"

namespace quillon::vecmath {
namespace {

// {C, S, s, P} per row: cos(j pi/32) = C + P with P a signed power of two; sin = S + s.
constexpr uint64_t kTrigRows[64][4] = {QUILLON_TRIG_TABLE64};
// Successive pieces of 4/pi, leading piece first; the reduction multiplies nine neighbouring
// entries by the argument.
constexpr uint64_t kFourOverPiBits[52] = {QUILLON_FOUR_OVER_PI_TABLE64};

double Row(int j, int k) { return As<double>(kTrigRows[j][k]); }
double FourOverPi(int k) { return As<double>(kFourOverPiBits[k]); }

// The values are row offsets added to j: 16 rows of pi/32 make pi/2, and cos x = sin(x + pi/2).
enum Which { kSine = 0, kCosine = 16 };

// sin(x + which * pi/32 / 16 rows) for a finite, nonzero, non-NaN double x.
double Evaluate(double x, int which) {
  constexpr double k32OverPi = 10.185916357881302, kShift = 6755399441055744.0, P1 = 0.09817477042088285,
                   P2 = 3.798187816439979e-12, P3 = 1.2639164054974691e-22;
  constexpr double c3 = -0.16666666666666666, c5 = 0.008333333333333333, c7 = -0.0001984126984126984,
                   c9 = 2.7557319223985893e-06, c2 = -0.5, c4 = 0.041666666666666664, c6 = -0.001388888888888889,
                   c8 = 2.48015873015873e-05;
  int32_t q = 0;
  double h = x, l = 0.0;
  if (((Bits(x) >> 52) & 0x7FF) >= 0x410) {
    double hl[2];
    q = ownsTrigReduceLarge_64f(x, hl);
    h = hl[0];
    l = hl[1];
  }
  // Adding kShift rounds to the nearest integer and leaves it in the low bits of t, in two's
  // complement for negative n. For x = 1, h * k32OverPi is 10.19, so n = 10 and r is about
  // 0.01825; the sine takes row 10, the cosine row 26. For x = -1 the sine takes row -10 & 63 =
  // 54.
  const double t = h * k32OverPi + kShift;
  const double n = t - kShift;
  const int32_t ni = static_cast<int32_t>(static_cast<uint32_t>(Bits(t)));
  const int j = static_cast<int>((static_cast<uint32_t>(ni) + 16u * static_cast<uint32_t>(q) + which) & 63);
  const double a = h - n * P1;
  const double r = a - n * P2;
  // Collects what rounding lost in r, the third part of pi/32 and the low word of the large
  // reduction. The grouping matters: reassociated, (a - r) - n * P2 would cancel to zero.
  const double e = (((a - r) - n * P2) - n * P3) + l;
  const double r2 = r * r;
  // ps approximates sin r - r and pc approximates cos r - 1; the leading terms are summed
  // separately below.
  const double ps = ((((c9 * r2 + c7) * r2 + c5) * r2 + c3) * r2) * r;
  const double pc = (((c8 * r2 + c6) * r2 + c4) * r2 + c2) * r2;
  const double C = Row(j, 0), S = Row(j, 1), s = Row(j, 2), P = Row(j, 3);
  // P is a power of two, so P * r is exact. S, P * r and C * r are added one by one, with err1 and
  // err2 keeping the rounding errors for the final sum. There e is multiplied by (C + P) - r * S,
  // the slope of the sine near the reduced point.
  const double s1 = P * r + S;
  const double s2 = C * r + s1;
  const double err1 = P * r + (S - s1);
  const double err2 = C * r + (s1 - s2);
  return s2 + ((((ps * (C + P) + pc * S) + err2) + (e * ((C + P) - r * S) + s)) + err1);
}

// The result of one function (which: sine or cosine) for x, NaN and zero included.
double OneResult(double x, int which) {
  const uint32_t e = static_cast<uint32_t>((Bits(x) >> 52) & 0x7FF);
  if (e == 0x7FF) return x * x;
  // Below 2^-252 a widened float can only be zero: the sine returns x, keeping the sign of -0, and
  // the cosine gives 1.
  if (e < 0x303) return which == kSine ? x : 1.0 - (x < 0 ? -x : x);
  return Evaluate(x, which);
}

bool Infinite(float x) { return (As<uint32_t>(x) & 0x7FFFFFFFu) == 0x7F800000u; }

// The NaN is stored before the hook is called. *status is written only for an infinity, so an
// earlier code survives later good elements.
void Elem(int index, const float* src, float* dst, int which, StatusCode* status, const char* tag) {
  if (Infinite(src[index])) {
    dst[index] = As<float>(0xFFC00000u);
    ownsMathErrorHook(tulStsDomain, index, src, src, dst, dst, tag);
    *status = tulStsDomain;
    return;
  }
  dst[index] = static_cast<float>(OneResult(static_cast<double>(src[index]), which));
}

void ElemBoth(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status, const char* tag) {
  if (Infinite(src[index])) {
    dstSin[index] = As<float>(0xFFC00000u);
    dstCos[index] = As<float>(0xFFC00000u);
    ownsMathErrorHook(tulStsDomain, index, src, src, dstSin, dstCos, tag);
    *status = tulStsDomain;
    return;
  }
  // x is copied before either store, so the cosine is still right when dstSin is src.
  const double x = static_cast<double>(src[index]);
  dstSin[index] = static_cast<float>(OneResult(x, kSine));
  dstCos[index] = static_cast<float>(OneResult(x, kCosine));
}

}  // namespace

// Reduces a large finite x to q * pi/2 + out[0] + out[1], up to whole turns, and returns q in
// 0..3. It works on |x| and puts the sign back at the end.
int32_t ownsTrigReduceLarge_64f(double x, double out[2]) {
  const uint64_t xb = Bits(x);
  const int sign = static_cast<int>(xb >> 63);
  const double sgn = sign ? -1.0 : 1.0;
  const double a = FromBits(xb & uint64_t{0x7FFFFFFFFFFFFFFF});
  const int E = static_cast<int>((xb >> 52) & 0x7FF);
  int64_t g;
  double hi, lo;
  if (E < 0x41D) {
    constexpr double k4OverPi = 1.2732395447351628;
    const double y = a * k4OverPi;
    // Rounds y up to an even m, so the remainder lies within about pi/4 of zero and g = m / 2
    // counts quarter turns. For a = 131072, y is about 166886.05, so k = m = 166886, g = 83443 and
    // the quadrant is 3.
    const int64_t k = static_cast<int64_t>(y);
    const double m = static_cast<double>(k + (k & 1));
    g = (k + 1) >> 1;
    double r, tail;
    // Four parts serve below 2^23, five from there to 2^30, as a larger m magnifies the error of
    // each part.
    if (E < 0x416) {
      constexpr double A1 = 0.7853981629014015, A2 = 4.960467904491228e-10, A3 = -6.088525906594782e-19,
                       A4 = 1.7607799325916e-27;
      const double t1 = a - m * A1;
      const double t2 = t1 - m * A2;
      const double e1 = (t1 - t2) - m * A2;
      const double t3 = t2 - m * A3;
      const double e2 = (t2 - t3) - m * A3;
      r = t3;
      tail = (e1 + e2) - m * A4;
    } else {
      constexpr double B1 = 0.7853975296020508, B2 = 6.337954800983425e-07, B3 = -8.256991011063031e-14,
                       B4 = -6.675151087907452e-20, B5 = 8.223128468162129e-27;
      const double t1 = a - m * B1;
      const double t2 = t1 - m * B2;
      const double e1 = (t1 - t2) - m * B2;
      const double t3 = t2 - m * B3;
      const double e2 = (t2 - t3) - m * B3;
      const double u = e1 + e2;
      const double t4 = t3 + u;
      const double e3 = (t3 - t4) + u;
      const double t5 = t4 - m * B4;
      const double e4 = (t4 - t5) - m * B4;
      r = t5;
      tail = (e3 + e4) - m * B5;
    }
    r *= sgn;
    tail *= sgn;
    // Renormalizes the pair: hi is the rounded sum and lo what that rounding dropped.
    hi = r + tail;
    lo = tail + (r - hi);
  } else {
    const double xs = FromBits((xb & uint64_t{0x000FFFFFFFFFFFFF}) | (static_cast<uint64_t>(E - 200) << 52));
    // Clearing 27 bits leaves xh at most 26 significant bits and xl the exact rest, which keeps
    // the products with the table pieces short.
    const double xh = FromBits(Bits(xs) & ~((uint64_t{1} << 27) - 1));
    const double xl = xs - xh;
    // Splits E - 1052 into 25 * i + d with d in 1..25: the multiplier is just under 2^21 / 25, so
    // 25 gives i = 0, d = 25 and 26 gives i = 1, d = 1. The largest finite exponent gives i = 39,
    // so the highest index read is 47.
    const int i = ((E - 1052) * 83886) >> 21;
    const int d = E - 1052 - 25 * i;
    double H[9], L[9];
    for (int k = 0; k < 9; ++k) {
      H[k] = xh * FourOverPi(i + k);
      L[k] = xl * FourOverPi(i + k);
    }
    const double S1 = L[0] + H[1];
    const double E1 = (L[0] - S1) + H[1];
    // F must hold only whole turns, multiples of 8 in units of pi/4, because it is dropped without
    // being counted in g.
    const double F = FromBits(Bits(S1) & ~((uint64_t{1} << (38 - d)) - 1));
    const double S1p = S1 - F;
    const double S2 = S1p + L[1];
    const double E2 = (S1p - S2) + L[1];
    const double S3 = S2 + H[2];
    const double E3 = (S2 - S3) + H[2];
    const double Ea = E3 + (E2 + E1);
    const double V = ((S3 + Ea) + L[2]) + H[3];
    const int64_t N = static_cast<int64_t>(V);  // V >= 1: truncation is the floor
    g = (N + 1) >> 1;
    // Same rounding to even as above: odd N takes one more unit off the remainder, matching g.
    const double p = static_cast<double>(N & 1);
    const double W = S3 - static_cast<double>(N);
    const double W2 = W + Ea;
    double eh = (W - W2) + Ea;
    double w = W2 - p;
    // Added from the largest down, since (w - wn) + t recovers the lost part only while w
    // outweighs t.
    const double terms[8] = {L[2], H[3], L[3], H[4], L[4], H[5], L[5] + H[6], L[6] + H[7]};
    for (double t : terms) {
      const double wn = w + t;
      eh = eh + ((w - wn) + t);
      w = wn;
    }
    const double W11 = w;
    const double q3 = L[7] + H[8];
    const double W12 = W11 + q3;
    // Adding and subtracting K cuts W12 to its leading half, Rh, so that Rh * PH loses little; Rl
    // takes the rest and the collected errors. PH + PL is pi/4, which turns the remainder into
    // radians.
    const double K = W12 * 100663296.0;
    const double Rh = (W12 + K) - K;
    const double Rl = ((W11 - Rh) + q3) + eh;
    constexpr double PH = 0.7853981256484985, PL = 3.774894977445941e-08;
    const double low = PH * Rl + (Rl + Rh) * PL;
    hi = Rh * PH + low;
    lo = (Rh * PH - hi) + low;
    hi *= sgn;
    lo *= sgn;
  }
  out[0] = hi;
  out[1] = lo;
  // A negative x negates the quadrant modulo 4: g = 3 gives -3 & 3 = 1.
  return static_cast<int32_t>(((1 - 2 * sign) * g) & 3);
}

// The flavours share one computation and differ only in the tag passed to the hook, so a change to
// Evaluate alters them all.
void ownsSinElem_HA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kSine, status, "sSin_HA");
}
void ownsSinElem_LA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kSine, status, "sSin_LA");
}
void ownsSinElem_A11(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kSine, status, "sSin_A11");
}
void ownsCosElem_HA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kCosine, status, "sCos_HA");
}
void ownsCosElem_LA(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kCosine, status, "sCos_LA");
}
void ownsCosElem_A11(int index, const float* src, float* dst, StatusCode* status) {
  Elem(index, src, dst, kCosine, status, "sCos_A11");
}
void ownsSinCosElem_HA(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status) {
  ElemBoth(index, src, dstSin, dstCos, status, "sSinCos_HA");
}
void ownsSinCosElem_LA(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status) {
  ElemBoth(index, src, dstSin, dstCos, status, "sSinCos_LA");
}
void ownsSinCosElem_A11(int index, const float* src, float* dstSin, float* dstCos, StatusCode* status) {
  ElemBoth(index, src, dstSin, dstCos, status, "sSinCos_A11");
}

}  // namespace quillon::vecmath
