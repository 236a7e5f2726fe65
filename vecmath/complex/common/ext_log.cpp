// Extended-precision natural logarithm, log(1 + x), square root and two-argument arc tangent: one table lookup and
// one fixed polynomial each, extreme magnitudes handled by exact power-of-two scaling.
#include "vecmath/complex/common/ext.h"
#include "vecmath/complex/common/ext_tables.inc"

namespace quillon::vecmath::ext {
namespace {

constexpr LD kLn2 = XC(0xb17217f7d1cf79acull, 0x3ffe);
constexpr LD kTiny = Pow2(-10000);

LD DivByZeroNegInf() {
  volatile LD one = -1.0L, zero = 0.0L;
  return one / zero;
}
LD InvalidNaN() { return RunMul(HUGE_VALL, 0.0L); }

// ---- logarithm -----------------------------------------------------------------------------------------------------
// General path: P(u) = p2 + p3 u + ... + p7 u^5.
constexpr LD kP2 = -XC(0x8000000000000041ull, 0x3ffe);
constexpr LD kP3 = 0.333333333333333341989L, kP4 = -0.249999999996339723681L, kP5 = 0.199999999994468939963L,
             kP6 = -0.166667876673219579828L, kP7 = 0.142858487306301136998L;
LD PolyP(LD u) {
  const LD w = u * u;
  const LD even = kP2 + w * (kP4 + w * kP6);
  const LD odd = kP3 + w * (kP5 + w * kP7);
  return even + u * odd;
}

// Degree-15 series of ln(1 + u) with the terms to u^3 in split form: c[0], c[1] the residuals of the u^2 and u^3
// coefficients beyond -0.5 and 0.333251953125, c[2..13] the coefficients of u^4 .. u^15.
LD Series15(LD u, const LD (&c)[14]) {
  constexpr LD kThirdHead = 0.333251953125L;
  const LD uh = SplitBy(u, kSplit51), ul = u - uh;
  const LD uh2 = uh * uh;
  const LD w = uh2 + ul * (u + uh);  // u^2
  const LD lead = (uh - 0.5L * uh2) + kThirdHead * (uh2 * uh);
  const LD du2 = ul * (u + uh);                 // u^2 - uh^2
  const LD du3 = ul * (w + u * uh + uh2);       // u^3 - uh^3
  const LD w2 = w * w;
  LD even = c[12];  // u^14
  for (int i = 10; i >= 2; i -= 2) even = even * w + c[i];
  LD odd = c[13];  // u^15
  for (int i = 11; i >= 3; i -= 2) odd = odd * w + c[i];
  const LD high = w2 * (even + u * odd);
  const LD corr = ((ul - 0.5L * du2) + kThirdHead * du3) + (c[0] * w + c[1] * (w * u)) + high;
  return corr + lead;
}
constexpr LD kLnNear[14] = {-3.29134800223491094726e-23L, 8.13802083333333385964e-5L, -0.249999999999999999702L,
                            0.199999999999999963262L,     -0.166666666666667460009L,  0.142857142857256594218L,
                            -0.124999999999890849606L,    0.111111110941702820559L,   -0.0999999977943665803963L,
                            0.0909091987678118159866L,    -0.0833362028372677447296L, 0.0769159956101239848062L,
                            -0.0704102891706427754448L,   0.0532824667046178348681L};
constexpr LD kLog1pNear[14] = {-8.05123603699492185654e-22L, 8.13802083333333390530e-5L, -0.249999999999999992302L,
                               0.199999999999999972437L,     -0.166666666666687927374L,  0.142857142857194077399L,
                               -0.124999999974095801834L,    0.111111111063901883751L,   -0.100000016197511812484L,
                               0.0909091147256991171592L,    -0.0833279122225075773931L, 0.0769163786370210409687L,
                               -0.0723513497221837359639L,   0.0676519239858546223004L};

// The table step shared by every logarithm of the general path: with mh the leading 32 bits of m in [1, 2), ml the
// rest of the argument at the same scale and j the first eight fraction bits of m, r_j mh - 1 is exact and
// E ln2 + ((a + L_hi[j]) + (r_j ml + L_lo[j])) + u^2 P(u) is ln(2^E (mh + ml)).
LD LnTableStep(LD mh, LD ml, int j, LD E) {
  const LD r = kRecipTable[j];
  const LD a = r * mh - 1.0L;
  const LD rml = r * ml;
  const LD u = a + rml;
  return E * kLn2 + (((a + kLogRecipTable[j][0]) + (rml + kLogRecipTable[j][1])) + u * u * PolyP(u));
}

// ln of a positive normal y = 2^E m through the reciprocal table.
LD LnGeneral(LD y, int E) {
  const ExtWords wy = Words(y);
  const LD m = FromWords(wy.sig, 16383);
  const int j = static_cast<int>((wy.sig >> 55) & 0xff);
  const LD mh = RoundBy(m, kSplit31), ml = m - mh;
  return LnTableStep(mh, ml, j, static_cast<LD>(E));
}

// The same for a computed y, kept in registers: ln of a positive finite y = 2^E m (m in [1, 2)) through the
// reciprocal table; a denormal y is taken normalised.
LD LnGeneralX(LD y) {
  LD m, E;
  Extract(y, m, E);
  const LD mh = RoundBy(m, kSplit31);
  return LnTableStep(mh, m - mh, FractionByte(m), E);
}

// ---- arc tangent ---------------------------------------------------------------------------------------------------
constexpr LD kPiQ = XC(0xc90fdaa22168c235ull, 0x3ffe), kPi3Q = XC(0x96cbe3f9990e91a8ull, 0x4000),
             kPiE = XC(0xc90fdaa22168c235ull, 0x4000), kPiH = XC(0xc90fdaa22168c235ull, 0x3fff);

}  // namespace

// x times -1 or +1 by its sign, and a NaN with its sign bit cleared and its payload kept: both are what fabs does.
LD* ownsAbs_80f(LD* r, const LD* x) {
  *r = AbsX(*x);
  return r;
}

double ownsAbsScalar_64f(double x) {
  return __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, x) & ~(1ull << 63));
}

LD* ownsSqrt_80f(LD* r, const LD* px) {
  const LD x = *px;
  if (!FiniteX(x)) {
    *r = RunAdd(x, HUGE_VALL);
    return r;
  }
  if (x == 0.0L) {
    *r = x;
    return r;
  }
  if (x < 0.0L) {
    *r = InvalidNaN();
    return r;
  }
  // x = m 2^E (a denormal normalised as if scaled by 2^200); the table index round(256 (m - 1)), ties to even, and E
  // travel together through one integer conversion.
  LD m, Ef;
  Extract(x, m, Ef);
  const LD jr = RoundBy((m - 1.0L) * 256.0L, kShift62);
  const int64_t K = NearestInt(Ef * 1024.0L + jr);
  const int j0 = static_cast<int>(K & 1023);
  const int E = static_cast<int>((K - j0) >> 10);
  const int b = E & 1;
  const LD y = b ? 2.0L * m : m;
  const int j = j0 + 256 * b;
  const LD T = kRsqrtTable[j];
  const LD c = 4194305.0L * y;
  const LD yh = c - (c - y), yl = y - yh;
  const LD h = (yh + yl) * T * T - 1.0L;
  const LD P = -0.5L + h * (0.375L + h * (-0.3125L + h * (0.2734375L + h * (-0.24609375L +
                                                           h * (0.2255859375L + h * -0.20947265625L)))));
  // 2^((E - b) / 2) applied with fscale: exact, as the product with that power of two is.
  *r = ScaleX(T * (yh + (yl + y * h * P)), static_cast<LD>((E - b) / 2));
  return r;
}

LD* ownsLn_80f(LD* r, LD* px) {
  const LD x = *px;
  const uint32_t key = KeyOf(x);
  if (key >= 0x7fff8000u) {
    const ExtWords w = Words(x);
    const int e = w.se & 0x7fff;
    if (!(w.se & 0x8000) || (e == 0x7fff && (w.sig << 1) != 0)) {
      *r = RunMul(x, 1.0L);
    } else if (e == 0 && w.sig == 0) {
      *r = DivByZeroNegInf();
    } else {
      *r = InvalidNaN();
    }
    return r;
  }
  if (key - 0x3ffef800u <= 0x9000u) {
    const LD u = x - 1.0L;
    if (key >= 0x3ffeffffu && key <= 0x3fff8000u) {
      if (u == 0.0L) {
        *r = 0.0L;
      } else {
        constexpr LD c3 = 0.333333333333335849749L, c4 = -0.249999999985452243039L, c5 = 0.199992370929861862594L;
        *r = u + u * u * (-0.5L + c3 * u + c4 * (u * u) + c5 * (u * u * u));
      }
    } else {
      *r = Series15(u, kLnNear);
    }
    return r;
  }
  const ExtWords w = Words(x);
  int e = w.se & 0x7fff;
  if (e == 0 && w.sig == 0) {
    *r = DivByZeroNegInf();
    return r;
  }
  LD y = x;
  int bias = 16383;
  if (e == 0) {
    y = x * Pow2(75);
    e = ExpOf(y);
    bias += 75;
  }
  *r = LnGeneral(y, e - bias);
  return r;
}

LD LnHeadTail(LD h, LD t) {
  LD m, E;
  Extract(h, m, E);
  const LD mh = RoundBy(m, kSplit31);
  return LnTableStep(mh, (m - mh) + ScaleX(t, -E), FractionByte(m), E);
}

LD* ownsLog1p_80f(LD* r, LD* px) {
  const LD x = *px;
  if (!FiniteX(x)) {
    *r = (!NaNX(x) && x < 0.0L) ? InvalidNaN() : RunMul(x, 1.0L);
    return r;
  }
  if (x <= -1.0L) {
    *r = x == -1.0L ? DivByZeroNegInf() : InvalidNaN();
    return r;
  }
  const bool neg = x < 0.0L;
  const LD ax = AbsX(x);
  if (ax >= 0x1p-4L) {
    if (x >= 0x1p74L || x <= -0.5L) {
      *r = LnGeneralX(neg ? x + 1.0L : x + 0.0L);
      return r;
    }
    const bool small = ax < 0x1p32L;
    const LD xh = SplitBy(x, small ? kSplit47 : kSplit23), xl = x - xh;
    const LD A = small ? xh + 1.0L : xh, B = small ? xl : xl + 1.0L;
    const LD y = A + B;
    LD my, Ey;
    Extract(y, my, Ey);
    const int j = FractionByte(my);
    const LD rp = ScaleX(static_cast<LD>(kRecipTable[j]), -Ey);
    const LD a = rp * A - 1.0L;
    const LD rB = rp * B;
    const LD u = a + rB;
    *r = Ey * kLn2 +
         (((rB + kLogRecipTable[j][1]) + (a + kLogRecipTable[j][0])) + u * u * PolyP(u));
    return r;
  }
  if (ax >= 0x1p-14L) {
    *r = Series15(x, kLog1pNear);
  } else if (ax >= 0x1p-25L) {
    constexpr LD c2 = -0.499999999999999999268L, c3 = 0.333333333333333331716L, c4 = -0.250000000776102145224L,
                 c5 = 0.200000000931418612488L;
    const LD z = x * x;
    *r = x + x * ((c2 + c4 * z) * x + (c3 + c5 * z) * z);
  } else if (ax >= 0x1p-38L) {
    constexpr LD c2 = -0.500000000000000222045L, c3 = 0.333333333333333599785L;
    *r = x + x * x * (c2 + c3 * x);
  } else if (ax >= 0x1p-75L) {
    *r = x - 0.5L * (x * x);
  } else if (x == 0.0L) {
    *r = x;
  } else {
    *r = RunMul((Pow2(75) - (neg ? -1.0L : 1.0L)) * x, Pow2(-75));
    if (ax < 0x1p-16382L) RunMul(kTiny, kTiny);
  }
  return r;
}

LD* ownsAtan2_80f(LD* r, LD* py, LD* px) {
  LD y = *py, x = *px;
  const bool s = SignOf(y);
  const bool xneg = SignOf(x);
  const LD sg = s ? -1.0L : 1.0L;
  auto constant = [&](LD c) { return RunAdd(sg * c, -sg * kTiny); };
  int ey = ExpOf(y), ex = ExpOf(x);
  const bool yNaN = ey == 0x7fff && (Words(y).sig << 1) != 0, xNaN = ex == 0x7fff && (Words(x).sig << 1) != 0;
  if (ey == 0x7fff) {
    if (yNaN || xNaN) {
      *r = RunMul(x, y);
    } else if (ex == 0x7fff) {
      *r = constant(xneg ? kPi3Q : kPiQ);
    } else {
      *r = constant(kPiH);
    }
    return r;
  }
  if (ex == 0x7fff) {
    *r = xNaN ? RunMul(x, y) : xneg ? constant(kPiE) : (s ? -0.0L : 0.0L);
    return r;
  }
  if (ey == 0 && Words(y).sig == 0) {
    *r = xneg ? constant(kPiE) : y;
    return r;
  }
  if (ex == 0 && Words(x).sig == 0) {
    *r = constant(kPiH);
    return r;
  }
  if (ey <= 0x1fff && ex <= 0x1fff) {
    y *= Pow2(8192);
    x *= Pow2(8192);
    *py = y;
    *px = x;
  } else if (ey >= 0x5fff && ex >= 0x5fff) {
    y *= Pow2(-8192);
    x *= Pow2(-8192);
    *py = y;
    *px = x;
  }
  ey = ExpOf(y);
  ex = ExpOf(x);
  const LD t = s ? -y : y, m = xneg ? -x : x;
  if (m > t) {
    const int d = ex - ey;
    if (d > 75) {
      if (xneg) {
        *r = constant(kPiE);
      } else {
        const LD q = y / x;
        if (ExpOf(q) == 0) {
          RunMul(kTiny, kTiny);
        } else {
          RunAdd(1.0L, kTiny);
        }
        *r = q;
      }
    } else if (d >= 13) {
      const LD q = t / m;
      const LD Q = PolyQ(q * q);
      if (xneg) {
        *r = sg * ((static_cast<LD>(kAngleTable[512][0]) - (q + q * Q)) + kAngleTable[512][1]);
      } else {
        const LD K = 1.0L / m;
        const LD mh = SplitBy(m, kSplit31), ml = m - mh;
        const LD Kh = SplitBy(K, kSplit31), Kl = K - Kh;
        const LD eps = mh * (Kh + Kl) + (ml * K - 1.0L);  // m K - 1
        const LD R = Kh + (Kl - K * eps);
        *r = sg * (t * R + q * Q);
      }
    } else {
      const int k = RoundIndex128(t / m);
      LD vh, vl;
      TableQuotient<Residual::kTwoArgument>(t, m, static_cast<LD>(k) * 0.0078125L, vh, vl);
      const LD v = vh + vl;
      const LD tail = vl + v * PolyQ(v * v);
      if (!xneg) {
        *r = sg * ((kAngleTable[k][0] + vh) + (kAngleTable[k][1] + tail));
      } else {
        *r = sg * ((kAngleTable[512 - k][0] - vh) + (kAngleTable[512 - k][1] - tail));
      }
    }
    return r;
  }
  const int d = ey - ex;
  if (d > 75) {
    *r = constant(kPiH);
  } else if (d >= 13) {
    const LD q = m / t;
    const LD a = q + q * PolyQ(q * q);
    const LD hi = kAngleTable[256][0], lo = kAngleTable[256][1];
    *r = sg * (xneg ? (a + hi) + lo : (hi - a) + lo);
  } else {
    const int k = RoundIndex128(m / t);
    LD vh, vl;
    TableQuotient<Residual::kTwoArgument>(m, t, static_cast<LD>(k) * 0.0078125L, vh, vl);
    const LD v = vh + vl;
    const LD tail = vl + v * PolyQ(v * v);
    if (!xneg) {
      *r = sg * ((kAngleTable[256 - k][0] - vh) + (kAngleTable[256 - k][1] - tail));
    } else {
      *r = sg * ((kAngleTable[256 + k][0] + vh) + (kAngleTable[256 + k][1] + tail));
    }
  }
  return r;
}

}  // namespace quillon::vecmath::ext
