// MPFR complex references (see cplx_reference.h).
#include "cplx_reference.h"

namespace quillon::test::cref {
namespace {

// Evaluates one complex function at a time: Eval loads z into a C, runs the helpers on it and
// rounds the two parts of the result to double. The circular functions and their inverses pass
// through the hyperbolic ones by a quarter turn of the argument, while the inverse hyperbolic ones
// and the power are built from Log, Sqrt, Mul and Exp. Callers often pass one object as both input
// and output, so a helper must finish reading a part before it overwrites it.
constexpr mpfr_prec_t kPrec = 512;
constexpr mpfr_rnd_t N = MPFR_RNDN;

struct C {
  mpfr_t r, i;
  C() {
    mpfr_init2(r, kPrec);
    mpfr_init2(i, kPrec);
    mpfr_set_zero(r, 1);
    mpfr_set_zero(i, 1);
  }
  // Both conversions are exact (a double has 53 significant bits) and keep the sign of a zero,
  // which Sqrt and Log read to pick a side of the cut.
  C(double a, double b) : C() {
    mpfr_set_d(r, a, N);
    mpfr_set_d(i, b, N);
  }
  ~C() {
    mpfr_clear(r);
    mpfr_clear(i);
  }
  // An mpfr_t points to its own allocated digits; a member-wise copy would have two destructors
  // free the same memory. Use set() instead.
  C(const C&) = delete;
  C& operator=(const C&) = delete;
  void set(const C& o) {
    mpfr_set(r, o.r, N);
    mpfr_set(i, o.i, N);
  }
};

struct R {
  mpfr_t v;
  // The value is NaN until first written, unlike the parts of a C, which start at +0.
  R() { mpfr_init2(v, kPrec); }
  ~R() { mpfr_clear(v); }
};

void Add(C& o, const C& a, const C& b) {
  mpfr_add(o.r, a.r, b.r, N);
  mpfr_add(o.i, a.i, b.i, N);
}
void Sub(C& o, const C& a, const C& b) {
  mpfr_sub(o.r, a.r, b.r, N);
  mpfr_sub(o.i, a.i, b.i, N);
}
void Mul(C& o, const C& a, const C& b) {
  R t1, t2, t3;
  mpfr_mul(t1.v, a.r, b.r, N);
  mpfr_mul(t2.v, a.i, b.i, N);
  mpfr_mul(t3.v, a.r, b.i, N);
  // The imaginary part goes first because it still needs a.r and b.r: with o the same object as b,
  // as in the power's Mul(t, w, t), storing o.r earlier would spoil b.r.
  mpfr_fma(o.i, a.i, b.r, t3.v, N);
  mpfr_sub(o.r, t1.v, t2.v, N);
}
// o = i * a
void MulI(C& o, const C& a) {
  R t;
  mpfr_set(t.v, a.r, N);
  mpfr_neg(o.r, a.i, N);
  mpfr_set(o.i, t.v, N);
}
// o = -i * a
void MulMinusI(C& o, const C& a) {
  R t;
  mpfr_set(t.v, a.r, N);
  mpfr_set(o.r, a.i, N);
  mpfr_neg(o.i, t.v, N);
}
void Exp(C& o, const C& a) {
  R e, c, s;
  mpfr_exp(e.v, a.r, N);
  mpfr_sin_cos(s.v, c.v, a.i, N);
  mpfr_mul(o.r, e.v, c.v, N);
  mpfr_mul(o.i, e.v, s.v, N);
}
void Log(C& o, const C& a) {
  R h, t;
  mpfr_hypot(h.v, a.r, a.i, N);
  // atan2 gives the principal angle in [-pi, pi]; at -1 a zero imaginary part gives +pi, a
  // negative zero -pi.
  mpfr_atan2(t.v, a.i, a.r, N);
  mpfr_log(o.r, h.v, N);
  mpfr_set(o.i, t.v, N);
}
// Principal square root; the sign of a zero imaginary part chooses the side of the cut.
void Sqrt(C& o, const C& a) {
  R h, u, v;
  mpfr_hypot(h.v, a.r, a.i, N);
  mpfr_add(u.v, h.v, a.r, N);
  mpfr_div_2ui(u.v, u.v, 1, N);
  mpfr_sqrt(u.v, u.v, N);  // sqrt((|z| + x)/2)
  mpfr_sub(v.v, h.v, a.r, N);
  mpfr_div_2ui(v.v, v.v, 1, N);
  mpfr_sqrt(v.v, v.v, N);  // sqrt((|z| - x)/2)
  mpfr_set(o.r, u.v, N);
  // For -4 + 0i, |z| = 4 gives u = 0 and v = 2, so the root is 2i; with -0 it is -2i.
  mpfr_setsign(o.i, v.v, mpfr_signbit(a.i), N);
}
void Div(C& o, const C& a, const C& b) {
  R d, t1, t2, t3, t4;
  mpfr_sqr(t1.v, b.r, N);
  mpfr_sqr(t2.v, b.i, N);
  mpfr_add(d.v, t1.v, t2.v, N);
  mpfr_mul(t1.v, a.r, b.r, N);
  mpfr_mul(t2.v, a.i, b.i, N);
  mpfr_mul(t3.v, a.i, b.r, N);
  mpfr_mul(t4.v, a.r, b.i, N);
  mpfr_add(t1.v, t1.v, t2.v, N);
  mpfr_sub(t3.v, t3.v, t4.v, N);
  mpfr_div(o.r, t1.v, d.v, N);
  mpfr_div(o.i, t3.v, d.v, N);
}

void Sinh(C& o, const C& a) {  // (sinh x cos y, cosh x sin y)
  R sh, ch, s, c;
  mpfr_sinh_cosh(sh.v, ch.v, a.r, N);
  mpfr_sin_cos(s.v, c.v, a.i, N);
  mpfr_mul(o.r, sh.v, c.v, N);
  mpfr_mul(o.i, ch.v, s.v, N);
}
void Cosh(C& o, const C& a) {  // (cosh x cos y, sinh x sin y)
  R sh, ch, s, c;
  mpfr_sinh_cosh(sh.v, ch.v, a.r, N);
  mpfr_sin_cos(s.v, c.v, a.i, N);
  mpfr_mul(o.r, ch.v, c.v, N);
  mpfr_mul(o.i, sh.v, s.v, N);
}
// The quotient sinh z / cosh z multiplied through by the conjugate of cosh z, which makes the
// denominator the real |cosh z|^2.
void Tanh(C& o, const C& a) {  // (sinh x cosh x, sin y cos y) / (sinh^2 x + cos^2 y)
  R sh, ch, s, c, d, t;
  mpfr_sinh_cosh(sh.v, ch.v, a.r, N);
  mpfr_sin_cos(s.v, c.v, a.i, N);
  mpfr_sqr(d.v, sh.v, N);
  mpfr_sqr(t.v, c.v, N);
  mpfr_add(d.v, d.v, t.v, N);
  mpfr_mul(o.r, sh.v, ch.v, N);
  mpfr_div(o.r, o.r, d.v, N);
  mpfr_mul(o.i, s.v, c.v, N);
  mpfr_div(o.i, o.i, d.v, N);
}
void Asinh(C& o, const C& a) {  // ln(z + sqrt(z^2 + 1)), the form chosen by the sign of Re z to avoid cancellation
  // asinh is odd, so a negative real part is handled as -asinh(-z). For z = -3 the direct sum -3 +
  // 3.162 cancels to 0.162; the mirrored 3 + 3.162 = 6.162 has logarithm 1.818, negated at the
  // end.
  const bool neg = mpfr_signbit(a.r);
  C z, t, one(1, 0);
  if (neg) {
    mpfr_neg(z.r, a.r, N);
    mpfr_neg(z.i, a.i, N);
  } else {
    z.set(a);
  }
  Mul(t, z, z);
  Add(t, t, one);
  Sqrt(t, t);
  Add(t, t, z);
  Log(o, t);
  if (neg) {
    mpfr_neg(o.r, o.r, N);
    mpfr_neg(o.i, o.i, N);
  }
}
void Acosh(C& o, const C& a) {  // ln(z + sqrt(z + 1) sqrt(z - 1))
  C one(1, 0), p, m, t;
  Add(p, a, one);
  Sub(m, a, one);
  // The two roots stay separate: at z = -2 + i their product is about -1.80 + 1.11i, while
  // sqrt(z^2 - 1) would give the opposite sign and so the wrong branch.
  Sqrt(p, p);
  Sqrt(m, m);
  Mul(t, p, m);
  Add(t, t, a);
  Log(o, t);
}
void Atanh(C& o, const C& a) {  // (ln(1 + z) - ln(1 - z)) / 2
  C one(1, 0), p, m;
  Add(p, one, a);
  Sub(m, one, a);
  Log(p, p);
  Log(m, m);
  Sub(o, p, m);
  mpfr_div_2ui(o.r, o.r, 1, N);
  mpfr_div_2ui(o.i, o.i, 1, N);
}

}  // namespace

void Eval(Fn f, double zr, double zi, double wr, double wi, double* re, double* im) {
  C z(zr, zi), o, t;
  switch (f) {
    case kExp: Exp(o, z); break;
    case kLn: Log(o, z); break;
    case kLog10: {
      Log(o, z);
      R l;
      mpfr_set_ui(l.v, 10, N);
      mpfr_log(l.v, l.v, N);
      mpfr_div(o.r, o.r, l.v, N);
      mpfr_div(o.i, o.i, l.v, N);
      break;
    }
    case kSqrt: Sqrt(o, z); break;
    case kSinh: Sinh(o, z); break;
    case kCosh: Cosh(o, z); break;
    case kTanh: Tanh(o, z); break;
    // sin z = -i sinh(iz); the last turn works in place because MulMinusI saves the real part
    // first.
    case kSin: MulI(t, z); Sinh(o, t); MulMinusI(o, o); break;
    case kCos: MulI(t, z); Cosh(o, t); break;
    case kTan: MulI(t, z); Tanh(o, t); MulMinusI(o, o); break;
    case kAsinh: Asinh(o, z); break;
    case kAcosh: Acosh(o, z); break;
    case kAtanh: Atanh(o, z); break;
    case kAsin: MulI(t, z); Asinh(o, t); MulMinusI(o, o); break;
    case kAtan: MulI(t, z); Atanh(o, t); MulMinusI(o, o); break;
    case kAcos: {  // pi/2 - asin z
      MulI(t, z);
      Asinh(o, t);
      MulMinusI(o, o);
      R h;
      mpfr_const_pi(h.v, N);
      mpfr_div_2ui(h.v, h.v, 1, N);
      mpfr_sub(o.r, h.v, o.r, N);
      mpfr_neg(o.i, o.i, N);
      break;
    }
    case kPow: {
      C w(wr, wi);
      Log(t, z);
      // Only this case reads wr and wi. For z = i, w = 2, the logarithm i pi/2 doubles to i pi,
      // whose exponential is -1.
      Mul(t, w, t);
      Exp(o, t);
      break;
    }
  }
  (void)Div;
  *re = mpfr_get_d(o.r, N);
  *im = mpfr_get_d(o.i, N);
}

}  // namespace quillon::test::cref
