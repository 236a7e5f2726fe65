// The complex natural and decimal logarithms, the power and the square root of one Complex64f. |z|^2 of any
// finite double-complex value is formed in extended precision without scaling; near |z| = 1 the real part of the
// logarithm comes from |z|^2 - 1 formed from exact squares.
#include "vecmath/complex/common/ext.h"
#include "vecmath/complex/complex.h"

namespace quillon::vecmath {
namespace {

using namespace ext;

Complex64f* Store(Complex64f* r, double re, double im) {
  r->re = re;
  r->im = im;
  return r;
}

// The exact square of v as v2 + err (Dekker's split with 2^33 + 1).
LD SquareError(LD v, LD v2) {
  const LD C = 8589934593.0L;
  const LD cv = C * v;
  const LD hi = cv - (cv - v);
  const LD lo = v - hi;
  return ((hi * hi - v2) + (2.0L * lo) * hi) + lo * lo;
}

// ln|z| (extended) for finite x, y.
LD LogModulus(double x, double y) {
  const LD a = static_cast<LD>(Abs(x)), b = static_cast<LD>(Abs(y));
  const LD M = a > b ? a : b, m = a > b ? b : a;
  const LD M2 = M * M, m2 = m * m;
  const LD s = M2 + m2;
  const LD d = fabsl(s - 1.0L);
  if (d > kNearOne) return 0.5L * LnL(s);
  const LD errM = SquareError(M, M2), errm = SquareError(m, m2);
  const LD S = M2 + m2;
  const LD delta = S - M2;
  const LD errS = (M2 - (S - delta)) + (m2 - delta);
  const LD t = (S - 1.0L) + ((errM + errm) + errS);
  return 0.5L * Log1pL(t);
}

}  // namespace

Complex64f* ownsCLn_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (NonFinite(x) || NonFinite(y)) {
    if (IsNaN(x)) {
      re = IsInf(y) ? HUGE_VAL : MulSse(x, x);
      im = IsNaN(y) ? MulSse(x, y) : MulSse(x, x);
    } else if (IsInf(x)) {
      re = HUGE_VAL;
      im = IsNaN(y) ? MulSse(y, y) : static_cast<double>(Atan2L(y, x));
    } else if (IsInf(y)) {
      re = HUGE_VAL;
      im = static_cast<double>(Atan2L(y, x));
    } else {  // finite x, NaN y
      re = im = MulSse(y, y);
    }
  } else {
    re = static_cast<double>(LogModulus(x, y));
    im = static_cast<double>(Atan2L(y, x));
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

Complex64f* ownsCLog10_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  const bool neg = SignBit(y);
  // The angles k * pi/4 as (pi/2) log10(e) times 0.5, 1, 1.5, 2.
  auto angle = [&](LD factor) { return WithSign(static_cast<double>(kPiHalfLog10E * factor), neg); };
  if (NonFinite(x) || NonFinite(y)) {
    if (IsNaN(x)) {
      re = IsInf(y) ? HUGE_VAL : MulSse(x, x);
      im = IsNaN(y) ? MulSse(x, y) : MulSse(x, x);
    } else if (IsInf(x)) {
      re = HUGE_VAL;
      if (IsNaN(y)) {
        im = MulSse(y, y);
      } else if (IsInf(y)) {
        im = angle(SignBit(x) ? 1.5L : 0.5L);
      } else {
        im = SignBit(x) ? angle(2.0L) : Zero(neg);
      }
    } else if (IsInf(y)) {
      re = HUGE_VAL;
      im = angle(1.0L);
    } else {
      re = im = MulSse(y, y);
    }
  } else if (IsZero(x) && IsZero(y)) {
    volatile double one = -1.0, zero = 0.0;
    re = one / zero;
    im = SignBit(x) ? WithSign(static_cast<double>(kPi * kLog10E), neg) : y;
  } else {
    re = static_cast<double>(LogModulus(x, y) * kLog10E);
    im = static_cast<double>(Atan2L(y, x) * kLog10E);
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

Complex64f* ownsCPow_64fc(Complex64f* r, const Complex64f* base, const Complex64f* exponent) {
  Complex64f L;
  ownsCLn_64fc(&L, base);
  const double wr = exponent->re, wi = exponent->im;
  // Each product and sum rounded to double, at run time (their flags are the caller's).
  volatile double a = wr, b = wi, c = L.re, d = L.im;
  const double p1 = a * c, p2 = b * d, p3 = a * d, p4 = b * c;
  volatile double ur = p1 - p2, ui = p3 + p4;
  const Complex64f u{ur, ui};
  return ownsCExp_64fc(r, &u);
}

Complex64f* ownsCSqrt_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (IsInf(y)) {
    re = HUGE_VAL;
    im = y;
  } else if (IsNaN(x)) {
    re = im = MulSse(x, IsNaN(y) ? y : x);
  } else if (IsInf(x)) {
    if (SignBit(x)) {
      re = IsNaN(y) ? MulSse(y, y) : 0.0;
      im = IsNaN(y) ? HUGE_VAL : Inf(SignBit(y));
    } else {
      re = HUGE_VAL;
      im = IsNaN(y) ? MulSse(y, y) : Zero(SignBit(y));
    }
  } else if (IsNaN(y)) {
    re = im = MulSse(y, y);
  } else if (IsZero(x)) {
    const LD t = SqrtL(static_cast<LD>(Abs(y)) * 0.5L);
    re = static_cast<double>(t);
    im = WithSign(re, SignBit(y));
  } else {
    const LD X = x, Y = y;
    const LD rr = SqrtL(X * X + Y * Y);
    if (!SignBit(x)) {
      const LD u = SqrtL((rr + X) * 0.5L);
      re = static_cast<double>(u);
      im = static_cast<double>((0.5L * Y) / u);
    } else {
      const LD v = SqrtL((rr - X) * 0.5L);
      const LD q = (0.5L * Y) / v;
      re = static_cast<double>(fabsl(q));
      im = WithSign(static_cast<double>(v), SignBit(y));
    }
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

}  // namespace quillon::vecmath
