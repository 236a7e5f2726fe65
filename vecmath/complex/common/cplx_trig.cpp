// The complex exponential, hyperbolic sine, cosine and tangent of one Complex64f, and the sine, cosine and tangent
// by rotation through them. Products of the real functions are formed in extended precision and rounded to double
// once, so e^x cos y stays finite wherever the final value fits a double, even where e^x alone does not.
#include <cfloat>

#include "vecmath/complex/common/cplx_real.h"
#include "vecmath/complex/complex.h"

namespace quillon::vecmath {
namespace {

using namespace ext;

// +inf (x > 0) or +0 (x < 0), formed in extended so the overflow or underflow is raised.
LD HugeOrTiny(double x) {
  // The volatile operands keep the compiler from folding the products, which would lose the
  // floating-point exceptions they are there to raise.
  volatile LD big = Ext(0x8000000000000000ull, 0x7ffe), small = Ext(0x8000000000000000ull, 0x0001);
  return x > 0 ? big * big : small * small;
}
// +inf from the largest double squared in SSE arithmetic (overflow raised there).
double HugeSse() { return MulSse(DBL_MAX, DBL_MAX); }

// Callers have copied z into locals or a rotated temporary before they get here, so r may point to
// the same object as z.
Complex64f* Store(Complex64f* r, double re, double im) {
  r->re = re;
  r->im = im;
  return r;
}

}  // namespace

Complex64f* ownsCExp_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    // e^2048 is about 2^2954, well inside the extended range, so E and its products stay finite
    // here. Beyond the limit the result is settled without ExpL: even the smallest subnormal y,
    // 2^-1074, would leave about 2^1880, far above the largest double.
    if (Abs(x) < 2048.0) {
      const LD E = ExpL(x);
      LD S, C;
      SinCosL(y, S, C);
      re = static_cast<double>(E * C);
      im = static_cast<double>(E * S);
    } else {
      const LD M = HugeOrTiny(x);
      re = static_cast<double>(CosL(y) * M);
      // A subnormal y equals its own sine to working precision, so it is multiplied directly. M is
      // an infinity or a zero, so the factor contributes only its sign.
      im = static_cast<double>(IsNormal(y) ? SinL(y) * M : M * static_cast<LD>(y));
    }
  } else if (IsZero(y)) {
    re = static_cast<double>(ExpL(x));
    // Copying y rather than writing 0.0 keeps the sign of a negative zero.
    im = y;
  } else if (!NonFinite(x) && NonFinite(y)) {
    re = im = static_cast<double>(SinL(y));
  } else if (IsFiniteNonzero(y)) {  // x is a zero, an infinity or a NaN
    // E is 1, +inf, +0 or NaN here, so the signs of cos y and sin y choose the signs of the
    // infinities or zeros.
    const LD E = ExpL(x);
    re = static_cast<double>(CosL(y) * E);
    im = static_cast<double>(IsNormal(y) || IsZero(x) ? SinL(y) * E : E * static_cast<LD>(y));
  } else if (IsNaN(x)) {  // both parts infinite or NaN
    const double xx = MulSse(x, x);
    re = xx;
    im = MulSse(y, xx);
  } else if (!SignBit(x)) {
    re = x;
    im = static_cast<double>(SinL(y));
  } else {
    // e^-inf is zero, which wins over an undefined angle: both parts are zeros instead of NaN.
    re = 0.0;
    im = IsInf(y) ? Zero(SignBit(y)) : 0.0;
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

// Forms sinh x cos y + i cosh x sin y. The special cases below mostly serve to give zeros and
// infinities the signs of those two products.
Complex64f* ownsCSinh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    if (Abs(x) < 2048.0) {
      LD S, C, Sh, Ch;
      SinCosL(y, S, C);
      SinhCoshL(x, Sh, Ch);
      re = static_cast<double>(Sh * C);
      im = static_cast<double>(Ch * S);
    } else {
      // M is +inf and carries no sign of x. sinh is odd, so the real part is multiplied by x as
      // well; cosh is even, so the imaginary part takes its sign from y alone.
      const double M = HugeSse();
      re = static_cast<double>(CosL(y) * M * static_cast<LD>(x));
      im = IsNormal(y) ? static_cast<double>(SinL(y) * M) : MulSse(M, y);
    }
  } else if (IsZero(y)) {
    re = static_cast<double>(SinhL(x));
    im = y;
  } else if (NonFinite(y)) {
    const LD S = SinL(y);
    im = static_cast<double>(S);
    // For a zero or infinite x the real part stays a signed zero or infinity although the angle is
    // undefined; only a finite nonzero x turns it into NaN.
    re = IsFiniteNonzero(x) ? static_cast<double>(S * static_cast<LD>(x)) : static_cast<double>(SinhL(x));
  } else if (IsZero(x)) {
    // Multiplying by x yields a zero with the sign of x cos y: x = -0 and y = 3 give +0, because
    // cos 3 is negative.
    re = static_cast<double>(CosL(y) * static_cast<LD>(x));
    im = IsNormal(y) ? static_cast<double>(SinL(y)) : y;
    SignalInexactBelowMax();
  } else if (IsInf(x)) {
    // The square is +inf for either sign of x, standing in for cosh x, while x itself stands in
    // for sinh x.
    const LD T = static_cast<LD>(x) * static_cast<LD>(x);
    // Below 1 in magnitude cos y is positive and sin y has the sign of y, so the signs are known
    // without evaluating either.
    if (Abs(y) < 1.0) {
      re = x;
      im = static_cast<double>(T * static_cast<LD>(y));
    } else {
      LD S, C;
      SinCosL(y, S, C);
      re = static_cast<double>(C * static_cast<LD>(x));
      im = static_cast<double>(T * S);
    }
  } else {  // x NaN, y finite nonzero
    re = im = MulSse(x, x);
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

// Forms cosh x cos y + i sinh x sin y, so here the imaginary part depends on the signs of both x
// and y.
Complex64f* ownsCCosh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (IsFiniteNonzero(x) && IsFiniteNonzero(y)) {
    if (Abs(x) < 2048.0) {
      LD S, C, Sh, Ch;
      SinCosL(y, S, C);
      SinhCoshL(x, Sh, Ch);
      re = static_cast<double>(C * Ch);
      im = static_cast<double>(S * Sh);
    } else {
      const double M = HugeSse();
      re = static_cast<double>(CosL(y) * M);
      // N is an infinity with the sign of x, taking the place of sinh x.
      const double N = MulSse(M, x);
      im = IsNormal(y) ? static_cast<double>(SinL(y) * N) : MulSse(N, y);
    }
  } else if (IsZero(y)) {
    re = static_cast<double>(CoshL(x));
    // sinh x sin y is a zero that is negative exactly when the signs of x and y differ.
    im = IsNaN(x) ? y : Zero(SignBit(x) != SignBit(y));
  } else if (NonFinite(y)) {
    re = NonFinite(x) ? static_cast<double>(CoshL(x)) : static_cast<double>(CosL(y));
    if (IsZero(x)) {
      // sinh 0 is zero, so the imaginary part remains a zero even though the real part is NaN.
      im = IsInf(y) ? Zero(SignBit(x) != SignBit(y)) : Zero(!SignBit(x));
    } else {
      im = static_cast<double>(SinL(y));
    }
  } else if (IsZero(x)) {
    re = static_cast<double>(CosL(y));
    im = IsNormal(y) ? static_cast<double>(SinL(y) * static_cast<LD>(x)) : MulSse(x, y);
    SignalInexactBelowMax();
  } else if (IsInf(x)) {
    const LD T = static_cast<LD>(x) * static_cast<LD>(x);
    if (Abs(y) < 1.0) {
      re = HUGE_VAL;
      im = static_cast<double>(static_cast<LD>(x) * static_cast<LD>(y));
    } else {
      LD S, C;
      SinCosL(y, S, C);
      re = static_cast<double>(C * T);
      im = static_cast<double>(S * static_cast<LD>(x));
    }
  } else {  // x NaN, y finite nonzero
    re = im = MulSse(x, x);
  }
  // Only the imaginary part needs the test: cosh x is at least 1 and cos y of a double never gets
  // near the subnormal range, so their product cannot be subnormal.
  if (IsSub(im)) SignalUnderflow();
  return Store(r, re, im);
}

// sin z = -i sinh(iz), cos z = cosh(iz).
Complex64f* ownsCSin_64fc(Complex64f* r, const Complex64f* z) {
  const Complex64f w{Neg(z->im), z->re};
  Complex64f t;
  ownsCSinh_64fc(&t, &w);
  // Multiplying p + iq by -i gives q - ip, hence the swap and the negation. For z = 0.5 + 0i, w is
  // -0 + 0.5i, sinh gives -0 + i sin 0.5, and the result is sin 0.5 + 0i.
  return Store(r, t.im, Neg(t.re));
}

Complex64f* ownsCCos_64fc(Complex64f* r, const Complex64f* z) {
  const Complex64f w{Neg(z->im), z->re};
  Complex64f t;
  ownsCCosh_64fc(&t, &w);
  return Store(r, t.re, t.im);
}

// tanh(x + iy) = (sinh x cosh x + i sin y cos y) / (sinh^2 x + cos^2 y).
Complex64f* ownsCTanh_64fc(Complex64f* r, const Complex64f* z) {
  const double x = z->re, y = z->im;
  double re, im;
  if (NonFinite(x)) {
    if (IsNaN(x)) {
      re = MulSse(x, x);
      im = IsZero(y) ? y : IsNaN(y) ? MulSse(y, y) : re;
    } else {
      re = SignBit(x) ? -1.0 : 1.0;
      if (IsZero(y) || IsInf(y)) {
        im = Zero(SignBit(y));
      } else if (IsNaN(y)) {
        im = 0.0;
      } else if (Abs(y) < 1.0) {
        // sin y cos y is half of sin 2y, and |2y| < 2 is less than pi, so the sign is that of y.
        // For larger y it must be computed: y = 2 gives 0.909 * -0.416, a negative zero.
        im = Zero(SignBit(y));
      } else {
        im = Zero(SignBit(static_cast<double>(SinL(y) * CosL(y))));
      }
    }
  } else if (IsZero(x)) {
    if (IsZero(y)) {
      re = x;
      im = y;
    } else if (IsNaN(y)) {
      re = im = MulSse(y, y);
    } else if (IsInf(y)) {
      re = im = static_cast<double>(TanX(y));
    } else {
      re = x;
      // tanh(iy) is i tan y. TanX works on its own copy, so the scratch use in ownsTan_80f leaves
      // y intact.
      im = static_cast<double>(TanX(y));
    }
  } else if (IsInf(y)) {
    re = im = static_cast<double>(TanX(y));
  } else if (IsNaN(y)) {
    re = im = MulSse(y, y);
  } else if (ExpField(x) >= 0x408) {  // |x| >= 512
    volatile double one = SignBit(x) ? -1.0 : 1.0, tiny = 0x1p-1022;
    // tanh x differs from 1 by about 2e^-1024 at most, so the subtraction rounds back to +-1 and
    // serves to raise inexact at run time. The imaginary part, of order e^-1024 or about 2^-1477,
    // is below the smallest subnormal double and becomes a signed zero.
    re = one - tiny;
    if (IsZero(y)) {
      im = y;
    } else {
      if (IsSub(y)) {
        volatile double yy = y;
        volatile double s = yy + yy;
        (void)s;
        im = Zero(SignBit(y));
      } else {
        im = Zero(SignBit(static_cast<double>(SinL(y) * CosL(y))));
      }
      SignalUnderflow();
    }
  } else {
    LD A, B, s, c;
    SinhCoshL(x, A, B);
    SinCosL(y, s, c);
    // D cannot vanish, because x is nonzero here and extended precision holds even the square of a
    // subnormal double. With |x| < 512, A * A stays below about 2^1476, which would overflow a
    // double but not an extended value.
    const LD D = A * A + c * c;
    re = static_cast<double>(A * B / D);
    im = static_cast<double>(s * c / D);
  }
  UnderflowStep(re, im);
  return Store(r, re, im);
}

// tan z = -i tanh(iz).
Complex64f* ownsCTan_64fc(Complex64f* r, const Complex64f* z) {
  const Complex64f w{Neg(z->im), z->re};
  Complex64f t;
  ownsCTanh_64fc(&t, &w);
  // The same rotation back as in ownsCSin_64fc: the parts swap and the old real part changes sign.
  return Store(r, t.im, Neg(t.re));
}

}  // namespace quillon::vecmath
