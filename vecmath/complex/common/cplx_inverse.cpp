// The complex arc cosine, arc sine, arc tangent and their hyperbolic counterparts of one Complex64f. The arc
// cosine family folds the argument to the first quadrant and works from the distances R and S of z from -1 and +1
// (formed in extended precision, so no scaling is needed), choosing between formulas by two crossover tests; the
// inverse hyperbolic tangent takes a quarter of the logarithm of the ratio of the squared distances from -1 and +1
// and half the angle between them. The arc sine and arc tangent are the rotations -i f(iz).
#include "vecmath/complex/common/cplx_real.h"
#include "vecmath/complex/complex.h"

namespace quillon::vecmath {
namespace {

using namespace ext;

Complex64f* Store(Complex64f* r, double re, double im) {
  UnderflowStep(re, im);
  r->re = re;
  r->im = im;
  return r;
}

// A multiple of pi/4 as a double constant, with the inexact signal of a rounded constant.
double Angle(double c, bool negative) {
  SignalInexactSum(c, 0x1p-1022);
  return negative ? -c : c;
}
constexpr double kPiD = 3.141592653589793, kPiHalfD = 1.5707963267948966, kPiQuarterD = 0.7853981633974483,
                 kThreePiQuarterD = 2.356194490192345;

const LD kAcosCross = Ext(0xa4467381d7dbf488ull, 0x3ffe);  // 0.6417
const LD kAsinCross = Ext(0xe666666666666666ull, 0x3ffe);  // 0.9

// The angle part theta in [0, pi/2] and the logarithmic part L >= 0 of the folded point (X, Y), X, Y > 0.
// `asinForm`: the arc sine crossover (X <= 0.9 A) and theta from asin, else the arc cosine crossover.
void Core(LD X, LD Y, bool asinForm, LD& theta, LD& L) {
  const LD Xm1 = X - 1.0L, Xp1 = X + 1.0L, Y2 = Y * Y;
  const LD R = SqrtL(Xp1 * Xp1 + Y2), S = SqrtL(Xm1 * Xm1 + Y2);
  const LD A = 0.5L * (R + S);
  const LD D = S - Xm1;
  const bool direct = asinForm ? X <= kAsinCross * A : X < kAcosCross * A;
  if (direct) {
    theta = asinForm ? AsinX(X / A) : AcosX(X / A);
  } else {
    LD T;
    if (X <= 1.0L) {
      T = SqrtL((X + A) * 0.5L * (Y2 / (Xp1 + R) + D));
    } else {
      T = Y * SqrtL(0.5L * ((X + A) / (Xp1 + R) + (X + A) / (Xm1 + S)));
    }
    theta = asinForm ? Atan2L(X, T) : Atan2L(T, X);
  }
  if (A > 1.5L || std::isnan(A)) {
    L = LnL(A + SqrtL(A * A - 1.0L));
  } else {
    const LD Q = Y2 / (Xp1 + R);
    const LD Am1 = X >= 1.0L ? 0.5L * (S + Xm1 + Q) : 0.5L * (Y2 / D + Q);
    L = Log1pL(Am1 + SqrtL((A + 1.0L) * Am1));
  }
}

}  // namespace

Complex64f* ownsCAcos_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  const bool ny = SignBit(y);
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    LD theta, L;
    Core(Abs(x), Abs(y), false, theta, L);
    if (SignBit(x)) theta = kPi - theta;
    if (!ny) L = -L;
    return Store(r, static_cast<double>(theta), static_cast<double>(L));
  }
  if (IsZero(x)) return Store(r, Angle(kPiHalfD, false), static_cast<double>(-AsinhX(y)));
  if (IsNaN(x)) return Store(r, MulSse(x, x), IsInf(y) ? Inf(!ny) : IsNaN(y) ? MulSse(x, y) : MulSse(x, x));
  if (IsInf(x)) {
    if (IsNaN(y)) return Store(r, MulSse(y, y), HUGE_VAL);
    const double re = IsInf(y) ? Angle(SignBit(x) ? kThreePiQuarterD : kPiQuarterD, false)
                               : (SignBit(x) ? Angle(kPiD, false) : 0.0);
    return Store(r, re, Inf(!ny));
  }
  // x finite nonzero
  if (IsInf(y)) return Store(r, Angle(kPiHalfD, false), Inf(!ny));
  if (IsNaN(y)) return Store(r, MulSse(y, y), MulSse(y, y));
  // y = +-0
  if (ExpField(x) < 1023) return Store(r, static_cast<double>(AcosX(x)), Zero(!ny));
  const double re = SignBit(x) ? Angle(kPiD, false) : 0.0;
  return Store(r, re, WithSign(static_cast<double>(AcoshX(Abs(x))), !ny));
}

Complex64f* ownsCAcosh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  const bool ny = SignBit(y);
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    LD theta, L;
    Core(Abs(x), Abs(y), false, theta, L);
    if (SignBit(x)) theta = kPi - theta;
    return Store(r, static_cast<double>(L), WithSign(static_cast<double>(theta), ny));
  }
  if (IsNaN(x)) return Store(r, IsInf(y) ? HUGE_VAL : MulSse(x, x), IsNaN(y) ? MulSse(x, y) : MulSse(x, x));
  if (IsInf(x)) {
    if (IsNaN(y)) return Store(r, HUGE_VAL, MulSse(y, y));
    double im;
    if (IsInf(y)) {
      im = Angle(SignBit(x) ? kThreePiQuarterD : kPiQuarterD, ny);
    } else {
      im = SignBit(x) ? Angle(kPiD, ny) : Zero(ny);
    }
    return Store(r, HUGE_VAL, im);
  }
  if (IsNaN(y)) return Store(r, MulSse(y, y), MulSse(y, y));
  if (IsInf(y)) return Store(r, HUGE_VAL, Angle(kPiHalfD, ny));
  if (IsZero(x)) {
    const double re = IsZero(y) ? 0.0 : static_cast<double>(AsinhX(Abs(y)));
    return Store(r, re, Angle(kPiHalfD, ny));
  }
  // x finite nonzero, y = +-0
  if (ExpField(x) < 1023) return Store(r, 0.0, WithSign(static_cast<double>(AcosX(x)), ny));
  const double im = SignBit(x) ? Angle(kPiD, ny) : Zero(ny);
  return Store(r, static_cast<double>(AcoshX(Abs(x))), im);
}

Complex64f* ownsCAsinh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  const bool nx = SignBit(x), ny = SignBit(y);
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    LD theta, L;
    Core(Abs(y), Abs(x), true, theta, L);
    double re = static_cast<double>(L), im = static_cast<double>(theta);
    if (ny) im = -im;
    if (nx) re = -re;
    return Store(r, re, im);
  }
  if (IsZero(y)) return Store(r, static_cast<double>(AsinhX(x)), y);
  if (IsNaN(x)) return Store(r, IsInf(y) ? HUGE_VAL : MulSse(x, x), IsNaN(y) ? MulSse(x, y) : MulSse(x, x));
  if (IsInf(x)) {
    if (IsNaN(y)) return Store(r, x, MulSse(y, y));
    return Store(r, x, IsInf(y) ? Angle(kPiQuarterD, ny) : Zero(ny));
  }
  if (IsNaN(y)) return Store(r, MulSse(y, y), MulSse(y, y));
  if (IsInf(y)) return Store(r, Inf(nx), Angle(kPiHalfD, ny));
  if (IsZero(x)) {  // y finite nonzero
    if (ExpField(y) >= 1023) {
      const LD sx = nx ? -1.0L : 1.0L;
      return Store(r, static_cast<double>(sx * AcoshX(Abs(y))), Angle(kPiHalfD, ny));
    }
    return Store(r, x, static_cast<double>(AsinX(y)));
  }
  return Store(r, static_cast<double>(AsinhX(x)), y);  // not reached: y zero handled above
}

// asin z = -i asinh(iz).
Complex64f* ownsCAsin_64fc(Complex64f* r, const Complex64f* z) {
  const Complex64f w{Neg(z->im), z->re};
  Complex64f t;
  ownsCAsinh_64fc(&t, &w);
  r->re = t.im;
  r->im = Neg(t.re);
  return r;
}

Complex64f* ownsCAtanh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  const bool nx = SignBit(x), ny = SignBit(y);
  if (IsNaN(x)) {
    const double x2 = MulSse(x, x);
    if (IsInf(y)) return Store(r, 0.0, Angle(kPiHalfD, ny));
    if (IsNaN(y)) return Store(r, MulSse(x2, x2), MulSse(y, y));
    const double v = MulSse(x2, x2);
    return Store(r, v, v);
  }
  if (IsInf(y)) {
    if (IsSub(x)) SignalInexactSum(0.5, x);
    return Store(r, Zero(nx), static_cast<double>(AtanX(y)));
  }
  if (IsNaN(y)) {
    if (IsFiniteNonzero(x)) return Store(r, MulSse(y, y), MulSse(y, y));
    return Store(r, Zero(nx), static_cast<double>(AtanX(y)));
  }
  if (IsZero(x)) return Store(r, x, static_cast<double>(AtanX(y)));
  if (IsInf(x)) {
    if (IsSub(y)) SignalInexactSum(0.5, y);
    return Store(r, Zero(nx), Angle(kPiHalfD, ny));
  }
  const LD X = x, Y = y;
  const LD X2 = X * X, Y2 = Y * Y;
  auto realPart = [&]() {
    const LD N = (X + 1.0L) * (X + 1.0L) + Y2, M = (X - 1.0L) * (X - 1.0L) + Y2;
    if (fabsl(N - M) > kNearOne * M) return 0.25L * LnL(N / M);
    return 0.5L * AtanhX(2.0L * X / (X2 + 1.0L + Y2));
  };
  if (IsZero(y)) {
    if (fabsl(X) <= 1.0L) return Store(r, static_cast<double>(AtanhX(X)), Zero(ny));
    return Store(r, static_cast<double>(realPart()), Angle(kPiHalfD, ny));
  }
  const LD D = (1.0L - X2) - Y2;
  LD im;
  if (kNearOne > fabsl(D)) {
    im = 0.5L * (Atan2L(Y, X + 1.0L) - Atan2L(-Y, 1.0L - X));
  } else {
    im = 0.5L * Atan2L(2.0L * Y, D);
  }
  return Store(r, static_cast<double>(realPart()), static_cast<double>(im));
}

// atan z = -i atanh(iz).
Complex64f* ownsCAtan_64fc(Complex64f* r, const Complex64f* z) {
  const Complex64f w{Neg(z->im), z->re};
  Complex64f t;
  ownsCAtanh_64fc(&t, &w);
  r->re = t.im;
  r->im = Neg(t.re);
  return r;
}

}  // namespace quillon::vecmath
