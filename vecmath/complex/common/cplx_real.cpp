// Extended-precision arc sine, arc cosine, inverse hyperbolic sine, cosine and tangent, arc tangent and tangent of
// one extended value. Each range of the argument has its own odd series; the widest ranges carry the leading term as
// an exact head (a short argument head plus the short leading coefficient times its cube) and everything else as a
// tail, so the series stays within an ulp of the 64-bit significand. Large arguments go through logarithms of a
// head-and-tail pair (inverse hyperbolic functions), an angle table (arc tangent) or a reduction by pi/4 and a table
// of tangents at multiples of pi/64 (tangent). Invalid arguments give the default NaN by forming +inf * 0; tiny and
// denormal arguments return themselves while signalling inexact or underflow.
#include "vecmath/complex/common/cplx_real.h"

#include "vecmath/complex/common/ext_tables.inc"

namespace quillon::vecmath::ext {
namespace {

constexpr LD kTiny = Pow2(-10000);
constexpr LD kTwo75 = Pow2(75), kTwoM75 = Pow2(-75);
constexpr LD kShift52 = 6755399441055744.0L;  // 1.5 * 2^52: rounds to a multiple of 2^-11
constexpr LD kShift53 = kSplit52;             // 1.5 * 2^53: rounds to a multiple of 2^-10
constexpr LD kShift32 = kSplit31;             // 1.5 * 2^32: keeps about 31 leading bits
constexpr LD kDekker = 4294967297.0L;         // 2^32 + 1
const LD kPiHalfX = XC(0xc90fdaa22168c235ull, 0x3fff), kPiX = XC(0xc90fdaa22168c235ull, 0x4000);
// pi/2 and pi as a 32-bit head and a tail.
const LD kPiHalfHead = XC(0xc90fdaa200000000ull, 0x3fff), kPiHead = XC(0xc90fdaa200000000ull, 0x4000);
constexpr LD kPiHalfTail = 6.07710050650619260147e-11L, kPiTail = 1.21542010130123852029e-10L;

bool IsNaNX(LD x) { return ExpOf(x) == 0x7fff && (Words(x).sig << 1) != 0; }
LD InvalidX() { return RunMul(HUGE_VALL, 0.0L); }
LD Sgn(LD x) { return SignOf(x) ? -1.0L : 1.0L; }
// x after forming 2^-10000 * 2^-10000 (underflow and inexact); the sum leaves x unchanged.
LD DenormalSelf(LD x) { return x + Sgn(x) * RunMul(kTiny, kTiny); }
// (x + 2^75 x) 2^-75: rounds to x and signals inexact.
LD TinySelf(LD x) { return RunMul(RunAdd(x, kTwo75 * x), kTwoM75); }

// a * b = p + err exactly (Dekker split of both 64-bit significands).
LD TwoProdErr(LD a, LD b, LD p) {
  const LD ah = SplitBy(a, kDekker - 1.0L), al = a - ah;
  const LD bh = SplitBy(b, kDekker - 1.0L), bl = b - bh;
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// ---- odd series with an exact head ----------------------------------------------------------------------------------
// f(x) = x + x (c3 x^2 + c5 x^4 + ...), c3 = c3h + c3t with c3h short, c[0] = c5, c[1] = c7, ... The argument is
// given as xh (short, from rounding to a multiple of 2^-11 or 2^-10) plus xl; f = H + T with H = xh + c3h xh^3
// exact. The terms from c5 on are two Horner sums in x^4 (even and odd powers).
template <int N>
void HeadTail(LD xh, LD xl, LD c3h, LD c3t, const LD (&c)[N], LD& H, LD& T) {
  const LD x = xh + xl;
  const LD w = x * x, v = w * w;
  const LD h2 = xh * xh;
  H = xh + c3h * (h2 * xh);
  const LD d3 = xl * (w + x * xh + h2);  // x^3 - xh^3
  LD even = c[(N - 1) & ~1], odd = c[N % 2 == 0 ? N - 1 : N - 2];
  for (int i = ((N - 1) & ~1) - 2; i >= 0; i -= 2) even = even * v + c[i];
  for (int i = (N % 2 == 0 ? N - 1 : N - 2) - 2; i >= 1; i -= 2) odd = odd * v + c[i];
  T = xl + ((c3t * (x * w) + c3h * d3) + (x * v) * (even + w * odd));
}
template <int N>
void HeadTailOf(LD x, LD shift, LD c3h, LD c3t, const LD (&c)[N], LD& H, LD& T) {
  const LD xh = RoundBy(x, shift);
  HeadTail(xh, x - xh, c3h, c3t, c, H, T);
}
// C + m (H + T) with C = Ch + Cl, the rounding error of the head sum carried along.
LD Combine(LD Ch, LD Cl, LD m, LD H, LD T) {
  const LD mh = m * H;
  const LD S = Ch + mh;
  const LD E = (Cl + mh) - (S - Ch);
  return S + (E + m * T);
}

// ---- arc sine series ------------------------------------------------------------------------------------------------
constexpr LD kS1c3 = 0.166666666667775113339L;
constexpr LD kS2c3 = 0.166666666666666572779L, kS2c5 = 0.0750000040537480133079L;
constexpr LD kS3c3 = 0.166666666666666666631L, kS3c5 = 0.0750000000000043151883L, kS3c7 = 0.0446428569531548110096L,
             kS3c9 = 0.0303854117818605537015L;
constexpr LD kS4c3h = 0.1666259765625L, kS4c3t = 0.0000406901041666666663303L;
constexpr LD kS4[11] = {0.0750000000000000002873L,   0.0446428571428570438917L,  0.0303819444444622638110L,
                        0.0223721590889941938293L,   0.0173527645552622019631L,  0.0139648376392693513199L,
                        0.0115519938873575384299L,   0.00975743993374799332308L, 0.00845075712751872998491L,
                        0.00675513405422782645141L,  0.00934234897347084646755L};
constexpr LD kS5c3h = 0.1666259765625L, kS5c3t = 0.0000406901041666666633590L;
constexpr LD kS5[18] = {0.07501220703125L - 0.0000122070312499984423198L,
                        0.0446428571428568509986L,
                        0.0303819444444733467781L,
                        0.0223721590891640486584L,
                        0.0173527644929867327578L,
                        0.0139648417875750845445L,
                        0.0115518409316051527185L,
                        0.00976100111810491479191L,
                        0.00839733360299764668462L,
                        0.00725107094985918747724L,
                        0.00686021854846700979537L,
                        0.00362588768748366428122L,
                        0.0132884612089907617238L,
                        -0.0182817369576324915235L,
                        0.0495216777044424776031L,
                        -0.0533170541072065971587L,
                        0.0407807069621005140489L};

// The terms of the small-argument series beyond x: x P(x^2).
LD AsinSmallTail(LD x, int e) {
  const LD w = x * x;
  if (e >= 0x3ff3) return x * (w * (kS3c3 + w * (kS3c5 + w * (kS3c7 + w * kS3c9))));
  if (e >= 0x3fed) return x * (w * (kS2c3 + w * kS2c5));
  return x * (kS1c3 * w);
}
// asin of |x| < 0.5 (normal, at least 2^-75) as H + T; H = 0 for the small ranges.
void AsinHT(LD x, int e, LD& H, LD& T) {
  if (e == 0x3ffd) {
    HeadTailOf(x, kShift52, kS5c3h, kS5c3t, kS5, H, T);
  } else if (e >= 0x3ff8) {
    HeadTailOf(x, kShift52, kS4c3h, kS4c3t, kS4, H, T);
  } else {
    H = x;
    T = AsinSmallTail(x, e);
  }
}
// s = sqrt((1 - a) / 2) for 0.5 <= a < 1 as a short head and a tail (one Newton step), and asin(s) = H + T.
void AsinOfHalfComplement(LD a, LD& H, LD& T) {
  const LD z = 0.5L * (1.0L - a);  // exact
  const LD s0 = SqrtL(z);
  const LD sh = RoundBy(s0, kShift52), sl = s0 - sh;
  const LD sq = s0 * s0;
  const LD resid = (z - sq) - TwoProdErr(s0, s0, sq);
  const LD st = sl + 0.5L * resid / s0;
  if (a <= 0.875L) {
    HeadTail(sh, st, kS5c3h, kS5c3t, kS5, H, T);
  } else {
    HeadTail(sh, st, kS4c3h, kS4c3t, kS4, H, T);
  }
}

// ---- inverse hyperbolic sine ----------------------------------------------------------------------------------------
constexpr LD kAsh1c3 = -0.166666666665356994303L;
constexpr LD kAsh2c3 = -0.166666666666666525413L, kAsh2c5 = 0.0749999953433873707217L;
constexpr LD kAsh3c3 = -0.166666666666666666549L, kAsh3c5 = 0.0749999999999918357842L,
             kAsh3c7 = -0.0446428568773778262758L, kAsh3c9 = 0.0303779621200263136072L;
constexpr LD kAsh4c3h = -0.1666259765625L, kAsh4c3t = -0.0000406901041666666618271L;
// c5 .. c41; c11 .. c37 fitted by tools/fit_asinh_series.py.
#include "vecmath/complex/common/asinh_series.inc"
constexpr LD kAsh4[19] = {0.07501220703125L - 0.0000122070312500007192999L,
                          -0.0446428571428570925623L,
                          0.0303819444444422435825L,
                          QUILLON_ASINH_SERIES_C11_C37,
                          -0.000832505095315796567445L,
                          0.000192632661298214280667L};

// sqrt(q) as r plus a once-corrected tail.
LD SqrtCorrection(LD q, LD r) { return 0.5L * (q - r * r) / r; }

// ln(W) for the large-argument forms shared by asinh (sign +1) and acosh (sign -1): W = 2a + sign / (...).
LD LnTwiceWithReciprocal(LD a, LD recip) {
  const LD t = 2.0L * a;
  const LD th = SplitBy(t, kShift32);
  return LnHeadTail(th, (t - th) + recip);
}

// ---- inverse hyperbolic tangent -------------------------------------------------------------------------------------
constexpr LD kAth1c3 = 0.333333333336246558559L;
constexpr LD kAth2c3 = 0.333333333333333046923L, kAth2c5 = 0.200000012784897667032L;
constexpr LD kAth3c3 = 0.333333333333333333207L, kAth3c5 = 0.200000000000016236106L,
             kAth3c7 = 0.142857142114370425011L, kAth3c9 = 0.111124997485933800925L;
constexpr LD kAth4c3h = 0.333251953125L, kAth4c3t = 0.0000813802083333333294312L;
constexpr LD kAth4[11] = {0.199951171875L + 0.0000488281250000026608620L,
                          0.142857142857142039219L,
                          0.111111111111248904159L,
                          0.0909090908949186021361L,
                          0.0769230778714784985521L,
                          0.0666666238284282450119L,
                          0.0588248581350487128103L,
                          0.0526032873741811184332L,
                          0.0480240312149744526210L,
                          0.0397825360780233545100L,
                          0.0589902445229326194874L};

// ---- arc tangent ----------------------------------------------------------------------------------------------------
constexpr LD kAtLc3 = -0.333333333333332792109L, kAtLc5 = 0.199999984034471144019L;
constexpr LD kAt1c3 = -0.333333333329695354535L;
// (n - c d) / (d + c n) as one value.
LD QuotientSum(LD n, LD d, LD c) {
  LD vh, vl;
  TableQuotient<Residual::kOneArgument>(n, d, c, vh, vl);
  return vh + vl;
}

// ---- tangent --------------------------------------------------------------------------------------------------------
// Rows k = 0..16 of T1 = tan + cot, T2 = -cot, T3 = tan at k pi/64, as {hi, lo} (tools/gen_tan80_tables.py).
#include "vecmath/complex/common/tan80_tables.inc"

constexpr double kFourOverPiD = 1.2732395447351628;
const LD kSixtyFourOverPi = XC(0xa2f9836e4e44152aull, 0x4003);
constexpr double kPiQuarter3[3] = {0.7853981633974456, 2.6951514290790658e-15, -6.2684951034662496e-30};
constexpr double kPiQuarter5[5] = {0.7853981633670628, 3.038550253151983e-11, 1.0111331243555832e-21,
                                   4.2392138301741147e-32, 1.0335160549131994e-43};
constexpr double kPi64Hi = 0.049087385210441425, kPi64Lo = 1.899093908283185e-12;
constexpr LD kT3c3 = 0.333333333333333333342L, kT3c5 = 0.133333333333333337500L, kT3c7 = 0.0539682539682337718212L,
             kT3c9 = 0.0218694885719048412798L, kT3c11 = 0.00886320692832517925549L,
             kT3c13 = 0.00360267189736691178619L;
constexpr LD kCd1 = 0.333333333333333333342L, kCd3 = 0.0222222222222222222233L, kCd5 = 0.00211640211640211336741L,
             kCd7 = 0.000211640211645584284868L, kCd9 = 0.0000213777948560854536771L,
             kCd11 = 0.00000216599003521457867175L;

// tan u for |u| < pi/64, u = uh + ul.
LD TanPoly(LD uh, LD ul) {
  const LD u = uh + ul;
  const LD w = u * u;
  const LD P = w * (kT3c3 + w * (kT3c5 + w * (kT3c7 + w * (kT3c9 + w * (kT3c11 + w * kT3c13)))));
  const LD a = uh * P;
  const LD A = uh + a;
  const LD err = TwoSumErr(uh, a, A);
  return A + ((ul + ul * P) + err);
}
// -cot u for |u| < pi/64, u = uh + ul.
LD NegCotPoly(LD uh, LD ul) {
  const LD u = uh + ul;
  const LD R = -1.0L / u;
  const LD w = uh * uh + (uh + u) * ul;
  const LD series = u * (kCd1 + w * (kCd3 + w * (kCd5 + w * (kCd7 + w * (kCd9 + w * kCd11)))));
  return R + (R * (1.0L + uh * R + ul * R) + series);
}
// tan(k pi/64 + u) (tangent form) or -cot(k pi/64 + u) from V = tan u and the rows of k.
LD TanTableStep(int k, LD uh, LD ul, bool cotForm) {
  const int a = k < 0 ? -k : k;
  const LD sg = k < 0 ? -1.0L : 1.0L;
  const LD t1h = sg * kTanT1[a][0], t1l = sg * kTanT1[a][1];
  const LD t2h = sg * kTanT2[a][0], t2l = sg * kTanT2[a][1];
  const LD t3h = sg * kTanT3[a][0], t3l = sg * kTanT3[a][1];
  const LD V = TanPoly(uh, ul);
  const LD Vh = SplitBy(V, kSplit47), Vl = V - Vh;
  // denominator as two pieces: -(V + T2) for the tangent, T3 + V for the negative cotangent
  const LD d0 = cotForm ? Vh + t3h : -(Vh + t2h);
  const LD d1 = cotForm ? Vl + t3l : -(Vl + t2l);
  const LD den = d1 + d0;
  const LD K = 1.0L / den;
  const LD resid = (1.0L - d0 * K) - d1 * K;
  const LD Kc = K + K * resid;
  const LD num = t1h * Vh + (V * t1l + t1h * Vl);
  const LD baseHi = cotForm ? t2h : t3h, baseLo = cotForm ? t2l : t3l;
  return (num * Kc + baseLo) + baseHi;
}

}  // namespace

LD* ownsAsin_80f(LD* r, const LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  const LD a = SignOf(x) ? -x : x;
  if (e == 0x7fff) {
    *r = IsNaNX(x) ? RunMul(x, 1.0L) : InvalidX();
  } else if (a == 1.0L) {
    *r = RunAdd(Sgn(x) * kPiHalfX, Sgn(x) * kTiny);
  } else if (a > 1.0L) {
    *r = InvalidX();
  } else if (e == 0x3ffe) {
    LD H, T;
    AsinOfHalfComplement(a, H, T);
    *r = Sgn(x) * Combine(kPiHalfHead, kPiHalfTail, -2.0L, H, T);
  } else if (e >= 0x3fb4) {
    LD H, T;
    AsinHT(x, e, H, T);
    *r = H + T;
  } else if (e != 0) {
    *r = TinySelf(x);
  } else {
    *r = Words(x).sig == 0 ? x : DenormalSelf(x);
  }
  return r;
}

LD* ownsAcos_80f(LD* r, const LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  const LD a = SignOf(x) ? -x : x;
  if (e == 0x7fff) {
    *r = IsNaNX(x) ? RunMul(x, 1.0L) : InvalidX();
  } else if (a == 1.0L) {
    *r = SignOf(x) ? RunAdd(kPiX, -kTiny) : 0.0L;
  } else if (a > 1.0L) {
    *r = InvalidX();
  } else if (e == 0x3ffe) {
    LD H, T;
    AsinOfHalfComplement(a, H, T);
    *r = SignOf(x) ? Combine(kPiHead, kPiTail, -2.0L, H, T) : 2.0L * H + 2.0L * T;
  } else if (e >= 0x3ff8) {
    LD H, T;
    AsinHT(x, e, H, T);
    *r = Combine(kPiHalfHead, kPiHalfTail, -1.0L, H, T);
  } else if (e >= 0x3ff3) {
    const LD xh = SplitBy(x, kShift32), xl = x - xh;
    *r = (kPiHalfTail - (xl + AsinSmallTail(x, e))) + (kPiHalfHead - xh);
  } else if (e >= 0x3fb4) {
    *r = (kPiHalfTail - (x + AsinSmallTail(x, e))) + kPiHalfHead;
  } else {
    *r = (kPiHalfTail - x) + kPiHalfHead;
  }
  return r;
}

LD* ownsAsinh_80f(LD* r, const LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  const LD a = SignOf(x) ? -x : x;
  if (e == 0x7fff) {
    std::memcpy(r, px, 10);
    return r;
  }
  if (e == 0) {
    *r = Words(x).sig == 0 ? x : x - Sgn(x) * RunMul(kTiny, kTiny);
    return r;
  }
  if (e < 0x3fb4) {
    *r = RunMul(RunAdd(kTwo75 * x, -x), kTwoM75);
    return r;
  }
  if (e < 0x3ffe) {  // a < 0.5
    const LD w = x * x;
    if (e >= 0x3ff8) {
      LD H, T;
      HeadTailOf(x, kShift53, kAsh4c3h, kAsh4c3t, kAsh4, H, T);
      *r = H + T;
    } else if (e >= 0x3ff3) {
      *r = x + x * (w * (kAsh3c3 + w * (kAsh3c5 + w * (kAsh3c7 + w * kAsh3c9))));
    } else if (e >= 0x3fed) {
      *r = x + x * (w * (kAsh2c3 + w * kAsh2c5));
    } else {
      *r = x + x * (kAsh1c3 * w);
    }
    return r;
  }
  LD v;
  if (e < 0x4004) {  // a < 32
    const LD ah = RoundBy(a, kShift52), al = a - ah;
    const LD q = ah * ah + 1.0L + (a + ah) * al;
    const LD root = SqrtL(q);
    const LD h = ah + root;
    v = LnHeadTail(h, TwoSumErr(ah, root, h) + (al + SqrtCorrection(q, root)));
  } else if (e < 0x400a) {  // a < 2048
    v = LnTwiceWithReciprocal(a, 1.0L / (SqrtL(a * a + 1.0L) + a));
  } else if (e < 0x4011) {  // a < 2^18
    v = LnTwiceWithReciprocal(a, 1.0L / (2.0L * a + 1.0L / (2.0L * a)));
  } else if (e < 0x4025) {  // a < 2^38
    v = LnTwiceWithReciprocal(a, 1.0L / (2.0L * a));
  } else {
    v = LnHeadTail(2.0L * a, 0.0L);  // ln a + ln 2: the exponent of a raised by one
  }
  *r = Sgn(x) * v;
  return r;
}

LD* ownsAcosh_80f(LD* r, const LD* px) {
  const LD x = *px;
  const uint32_t k = KeyOf(x) - 0x3fff8000u;
  if (k >= 0x40000000u) {
    const int e = ExpOf(x);
    if (e == 0x7fff && (IsNaNX(x) || !SignOf(x))) {
      *r = x;
    } else {
      *r = InvalidX();
    }
    return r;
  }
  if (k < 0x2000u) {  // x < 1.25
    const LD t = x - 1.0L;
    if (t == 0.0L) {
      *r = 0.0L;
      return r;
    }
    LD p;
    if (k < 0x40u) {
      p = t * (-0.0833333333333333333356L +
               t * (0.0187499999999999966972L +
                    t * (-0.00558035714285152427693L +
                         t * (0.00189887152233179396848L +
                              t * (-0.000699126949868479687814L + t * 0.000270243774607984811709L)))));
    } else {
      constexpr LD a[14] = {-0.083343505859375L + 0.0000101725260416666703123L,
                            0.0187530517578125L - 0.00000305175781250045427068L,
                            -0.00558035714285711159298L,
                            0.00189887152777643507200L,
                            -0.000699129971552360608326L,
                            0.000271136943337857579733L,
                            -0.000109100330671900945988L,
                            0.0000451241051917277322825L,
                            -0.0000190647357056954536656L,
                            0.00000818849611298292972018L,
                            -0.00000354888381580658509984L,
                            0.00000150918547759335402370L,
                            -5.66911296393562256758e-7L,
                            1.35352112423779018296e-7L};
      p = a[13];
      for (int i = 12; i >= 0; --i) p = p * t + a[i];
      p *= t;
    }
    // sqrt(2t) with its rounding error recovered once, then times (1 + p)
    const LD q = 2.0L * t;
    const LD root = SqrtL(q);
    const LD sq = root * root;
    const LD corr = ((q - sq) - TwoProdErr(root, root, sq)) / (2.0L * root);
    *r = root + (corr + root * p);
    return r;
  }
  const int e = ExpOf(x);
  if (e < 0x4004) {  // x < 32
    const LD xh = RoundBy(x, kShift52), xl = x - xh;
    const LD q = (xh * xh - 1.0L) + (x + xh) * xl;
    const LD root = SqrtL(q);
    const LD h = xh + root;
    *r = LnHeadTail(h, TwoSumErr(xh, root, h) + (xl + SqrtCorrection(q, root)));
  } else if (e < 0x400a) {  // x < 2048
    *r = LnTwiceWithReciprocal(x, -1.0L / (x + SqrtL((x + 1.0L) * (x - 1.0L))));
  } else if (e < 0x4011) {  // x < 2^18
    *r = LnTwiceWithReciprocal(x, -1.0L / (2.0L * x - 1.0L / (2.0L * x)));
  } else if (e < 0x4021) {  // x < 2^34
    *r = LnTwiceWithReciprocal(x, -1.0L / (2.0L * x));
  } else {
    *r = LnHeadTail(2.0L * x, 0.0L);
  }
  return r;
}

LD* ownsAtanh_80f(LD* r, const LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  const LD a = SignOf(x) ? -x : x;
  if (e == 0x7fff || a > 1.0L) {
    *r = IsNaNX(x) ? RunMul(x, 1.0L) : InvalidX();
    return r;
  }
  if (a == 1.0L) {
    volatile LD one = Sgn(x), zero = 0.0L;
    *r = one / zero;
    return r;
  }
  if (e >= 0x3ffd) {  // 0.25 <= a < 1: 0.5 ln((1 + a) / (1 - a)) with the quotient as head plus tail
    const LD n = 1.0L + a, nl = (1.0L - n) + a;
    const LD d = 1.0L - a, dl = (1.0L - d) - a;
    const LD q = n / d;
    const LD qt = (((n - q * d) - TwoProdErr(q, d, q * d)) + (nl - q * dl)) / d;
    *r = Sgn(x) * (0.5L * LnHeadTail(q, qt));
    return r;
  }
  const LD w = x * x;
  if (e >= 0x3ff8) {
    LD H, T;
    HeadTailOf(x, kShift52, kAth4c3h, kAth4c3t, kAth4, H, T);
    *r = H + T;
  } else if (e >= 0x3ff3) {
    *r = x + x * (w * (kAth3c3 + w * (kAth3c5 + w * (kAth3c7 + w * kAth3c9))));
  } else if (e >= 0x3fed) {
    *r = x + x * (w * (kAth2c3 + w * kAth2c5));
  } else if (e >= 0x3fb4) {
    *r = x + x * (kAth1c3 * w);
  } else if (e != 0) {
    *r = TinySelf(x);
  } else {
    *r = Words(x).sig == 0 ? x : DenormalSelf(x);
  }
  return r;
}

LD* ownsAtan_80f(LD* r, LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  const LD s = Sgn(x);
  if (IsNaNX(x)) {
    *r = x;
    return r;
  }
  if (e >= 0x4040) {  // +-inf or |x| >= 2^65
    *r = s * RunAdd(kPiHalfX, -kTiny);
    return r;
  }
  const LD a = SignOf(x) ? -x : x;
  if (e >= 0x400a) {  // 2048 <= a < 2^65
    const LD u = -1.0L / a;
    *px = u;
    const LD w = u * u;
    *r = s * (kPiHalfX + (u + u * (w * (kAtLc3 + w * kAtLc5))));
    return r;
  }
  if (e >= 0x3ff8) {  // table path
    *px = a;
    LD v;
    int j;
    if (e >= 0x3fff) {  // 1 <= a < 2048: pi/2 - atan(k/128) + atan((c a - 1) / (a + c))
      const int k = RoundIndex128(1.0L / a);
      v = -QuotientSum(1.0L, a, static_cast<LD>(k) * 0.0078125L);
      j = 256 - k;
    } else {
      const int k = RoundIndex128(a);
      v = QuotientSum(a, 1.0L, static_cast<LD>(k) * 0.0078125L);
      j = k;
    }
    *r = s * (static_cast<LD>(kAngleTable[j][0]) + (static_cast<LD>(kAngleTable[j][1]) + (v + v * PolyQ(v * v))));
    return r;
  }
  const LD w = x * x;
  if (e >= 0x3ff3) {
    *r = x + x * PolyQ(w);
  } else if (e >= 0x3fed) {
    *r = x + (x * w) * (kAtLc3 + kAtLc5 * w);
  } else if (e >= 0x3fb4) {
    *r = x + kAt1c3 * (x * w);
  } else if (e != 0) {
    *r = RunMul(RunAdd(kTwo75 * x, -x), kTwoM75);
  } else {
    *r = Words(x).sig == 0 ? x : x - s * RunMul(kTiny, kTiny);
  }
  return r;
}

LD* ownsTan_80f(LD* r, LD* px) {
  const LD x = *px;
  const int e = ExpOf(x);
  if (e == 0x7fff) {
    *r = IsNaNX(x) ? RunMul(x, 1.0L) : InvalidX();
    return r;
  }
  if (e < 0x3fb4) {  // |x| < 2^-75
    if (e == 0 && Words(x).sig == 0) {
      *r = x;
      return r;
    }
    if (e == 0) RunMul(kTiny, Sgn(x) * kTiny);
    *r = TinySelf(x);
    return r;
  }
  const LD w = x * x;
  if (e < 0x3fec) {  // |x| < 2^-19
    *r = x + x * (w * 0.333333333333575872648L);
    return r;
  }
  if (e < 0x3ff3) {  // |x| < 2^-12
    *r = x + x * w * (0.333333333333333309354L + 0.133333336550190185646L * w);
    return r;
  }
  if (e < 0x3ff5) {  // |x| < 2^-10
    constexpr LD c3 = 0.333333333333333333342L, c5 = 0.133333333333333333340L, c7 = 0.0539682539682438910528L,
                 c9 = 0.0218695054419606743995L;
    *r = x + x * (w * (c3 + w * (c5 + w * (c7 + w * c9))));
    return r;
  }
  // Reduction to |y| <= pi/4 held as yh + yl, with the quadrant's form.
  const bool neg = SignOf(x);
  const LD ax = neg ? -x : x;
  const LD q = ax * static_cast<LD>(kFourOverPiD);
  LD yh, yl;
  bool cotForm = false;
  if (q < 1.0L) {
    yh = SplitBy(x, kSplit47);
    yl = x - yh;
  } else if (e < 0x401d) {  // |x| < 2^30
    const int64_t j = static_cast<int64_t>(q);
    const LD n = static_cast<LD>(j + (j & 1));
    LD hi = ax, lo = 0.0L;
    const double* parts = e < 0x4010 ? kPiQuarter3 : kPiQuarter5;
    const int count = e < 0x4010 ? 3 : 5;
    for (int i = 0; i < count; ++i) {
      const LD p = n * static_cast<LD>(parts[i]);
      const LD pe = TwoProdErr(n, static_cast<LD>(parts[i]), p);
      const LD s = hi - p;
      const LD se = TwoSumErr(hi, -p, s);
      hi = s;
      lo += se - pe;
    }
    yh = neg ? -hi : hi;
    yl = neg ? -lo : lo;
    cotForm = ((j + 1) & 2) != 0;
  } else {
    LD scratch = ax;
    double pair[2];
    const int j = ownsTrigReduce_80f(&scratch, 0, pair);
    const LD h = SplitBy(static_cast<LD>(pair[0]), kSplit47);
    const LD l = (static_cast<LD>(pair[0]) - h) + static_cast<LD>(pair[1]);
    yh = neg ? -h : h;
    yl = neg ? -l : l;
    cotForm = ((j + 1) & 2) != 0;
  }
  *px = yh + yl;
  const LD t = (yh + yl) * kSixtyFourOverPi;
  if (t < 1.0L && t > -1.0L) {
    *r = cotForm ? NegCotPoly(yh, yl) : TanPoly(yh, yl);
    return r;
  }
  const int k = static_cast<int>(t);
  const LD kk = static_cast<LD>(k);
  const LD uh = yh - kk * static_cast<LD>(kPi64Hi), ul = yl - kk * static_cast<LD>(kPi64Lo);
  *r = TanTableStep(k, uh, ul, cotForm);
  return r;
}

}  // namespace quillon::vecmath::ext
