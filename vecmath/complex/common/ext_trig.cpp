// Extended-precision sine and cosine with reduction by multiples of pi/4 (inline below 2^30, through the 4/pi
// chunk table above), and the extended exponential, hyperbolic sine and cosine from the 2^(j/256) table.
#include "vecmath/complex/common/ext.h"
#include "vecmath/complex/common/ext_tables.inc"

namespace quillon::vecmath::ext {
namespace {

// ---- reduction constants (doubles from their bit patterns) ---------------------------------------------------------
constexpr double D(uint64_t b) { return __builtin_bit_cast(double, b); }
constexpr LD kFourOverPi = D(0x3FF45F306DC9C883ull);
// pi/4 in three parts for |x| < 2^17. kP1 has 45 significant bits and kP2 46, so with k below 2^18
// and even the products k kP1 and k kP2 fit a 64-bit significand and are exact. kP3 is negative
// because kP2 is rounded up.
constexpr LD kP1 = D(0x3FE921FB54442D00ull), kP2 = D(0x3CE8469898CC5180ull), kP3 = D(0xB9DFC8F8CBB5BF6Cull);
// pi/4 in five parts for 2^17 <= |x| < 2^30. The first four have at most 32 significant bits, so
// their products with k < 2^31 are exact; only k kQ5 is rounded.
constexpr LD kQ1 = D(0x3FE921FB54400000ull), kQ2 = D(0x3DC0B4611A600000ull), kQ3 = D(0x3B93198A2E000000ull),
             kQ4 = D(0x396B839A25200000ull), kQ5 = D(0x37027044533E63A0ull);
constexpr LD kR1 = D(0x3FE921FB54400000ull), kR2 = D(0x3DC0B4611A626331ull);
constexpr LD kScale217 = D(0x3260000000000000ull);  // 2^-217

// ---- sine and cosine polynomials -----------------------------------------------------------------------------------
constexpr LD kCosLead2 = -0.5L, kCosLead4 = 0.041015625L;             // 21 * 2^-9
constexpr LD kSinLead2 = -0.1666259765625L, kSinLead4 = 0.00830078125L;  // -1365 * 2^-13, 17 * 2^-11
// The first two entries are what kCosLead2 and kCosLead4 leave of the r^2 and r^4 coefficients:
// 1/24 - 21/512 = 1/1536, about 0.000651, is the second. The entries from r^6 on are whole
// coefficients.
constexpr LD kCosC[9] = {XC(0xabec40714050c9afull, 0x3fb2),  XC(0xaaaaaaaaaaaaaaa5ull, 0x3ff4),
                         -XC(0xb60b60b60b60b5ddull, 0x3ff5), XC(0xd00d00d00d006edcull, 0x3fef),
                         -XC(0x93f27dbbc47e5d08ull, 0x3fe9), XC(0x8f76c77efc0fc2caull, 0x3fe2),
                         -XC(0xc9cba3a10e36fe20ull, 0x3fda), XC(0xd73d83472c35360aull, 0x3fd2),
                         -XC(0xb28dfb9ba5869f05ull, 0x3fca)};
// Arranged like kCosC, for the factor of r in sin r - r: the first entry is -1/6 + 1365/8192 =
// -1/24576, the second the remainder of 1/120, and the rest start at r^6.
constexpr LD kSinS[9] = {-XC(0xaaaaaaaaaaaaaaabull, 0x3ff0), XC(0x8888888888888884ull, 0x3ff0),
                         -XC(0xd00d00d00d00cffbull, 0x3ff2), XC(0xb8ef1d2ab6397771ull, 0x3fec),
                         -XC(0xd7322b3fa9c82df0ull, 0x3fe5), XC(0xb092309ca8e0b798ull, 0x3fde),
                         -XC(0xd73f9df8b7a1cef7ull, 0x3fd6), XC(0xca949fed3a4f8a69ull, 0x3fce),
                         -XC(0x967bc63b3fe9053cull, 0x3fc6)};
// [2^-11, 2^-5)
constexpr LD kCos4[4] = {-XC(0xffffffffffffffffull, 0x3ffd), XC(0xaaaaaaaaaaa9b9adull, 0x3ffa),
                         -XC(0xb60b60b4c13a3733ull, 0x3ff5), XC(0xd00b8c0f465d9116ull, 0x3fef)};
constexpr LD kSin4[4] = {-XC(0xaaaaaaaaaaaaaaaaull, 0x3ffc), XC(0x88888888888830e6ull, 0x3ff8),
                         -XC(0xd00d00cf1ce4a850ull, 0x3ff2), XC(0xb8ee0e12bdeada13ull, 0x3fec)};
// [2^-19, 2^-11)
constexpr LD kCos2[2] = {-XC(0xfffffffffffff96full, 0x3ffd), XC(0xaaaaaa884444473eull, 0x3ffa)};
constexpr LD kSin2[2] = {-XC(0xaaaaaaaaaaaaa8caull, 0x3ffc), XC(0x88888874e04e0633ull, 0x3ff8)};
// [2^-75, 2^-19)
constexpr LD kCos1 = -XC(0xffffffffffaa0000ull, 0x3ffd);
// One coefficient is enough below 2^-19: the next sine term, x^5 / 120, is then less than 2^-82 of
// x.
constexpr LD kSin1 = -XC(0xaaaaaaaaaa884444ull, 0x3ffc);

// There is no constant term: the closing product by z makes c[0] the coefficient of z and c[8]
// that of z^9.
LD Horner9(const LD (&c)[9], LD z) {
  LD p = c[8];
  for (int i = 7; i >= 0; --i) p = p * z + c[i];
  return p * z;
}

// The reduced argument h + l (h with about eleven bits) and its exact-leading squares.
struct Reduced {
  // r = h + l and z = r^2 are the rounded whole values; d1 = r^2 - h^2 and d2 = r^4 - h^4 are the
  // parts that the short squares h2 and h4 miss. The polynomials apply the short lead coefficients
  // to h2 and h4 and send d1 and d2 to the tail.
  LD h, l, r, d1, h2, z, d2, h4;
};
// Needs h short enough that h^4 still fits 64 bits, which SplitBy with kSplit51 provides; a longer
// h would put a rounding error into the leading terms.
Reduced Squares(LD h, LD l) {
  Reduced s;
  s.h = h;
  s.l = l;
  s.r = h + l;
  // l (r + h), the difference of squares without subtracting two nearly equal numbers. d2 below
  // uses the same identity one power higher.
  s.d1 = l * s.r + h * l;
  s.h2 = h * h;
  s.z = s.d1 + s.h2;
  s.h4 = s.h2 * s.h2;
  s.d2 = s.d1 * s.z + s.d1 * s.h2;
  return s;
}
// cos r without its sign: returns s and the tail separately so the sign is applied to both.
LD CosPoly(const Reduced& q, LD sigma) {
  // Exact-leading part first, everything small in rest. ph keeps about the top ten bits of their
  // sum, and lead - ph gives back what that cut dropped.
  const LD lead = kCosLead2 * q.h2 + kCosLead4 * q.h4;
  const LD rest = (kCosLead2 * q.d1 + kCosLead4 * q.d2) + Horner9(kCosC, q.z);
  const LD p = lead + rest;
  const LD ph = SplitBy(p, kSplit52);
  const LD s = 1.0L + ph;
  // ph + (1 - s) is the rounding error of 1 + ph, so the result is rounded essentially once, in
  // the last addition.
  return sigma * s + sigma * ((rest + (lead - ph)) + (ph + (1.0L - s)));
}
// sin r = h + l + r (lead + rest), regrouped so that s = h + qh h carries the bulk. The terms with
// l, the remainder of the split and the rounding error of s all go into the second addend.
LD SinPoly(const Reduced& q, LD sigma) {
  const LD lead = kSinLead2 * q.h2 + kSinLead4 * q.h4;
  const LD rest = (kSinLead2 * q.d1 + kSinLead4 * q.d2) + Horner9(kSinS, q.z);
  const LD qq = lead + rest;
  const LD qh = SplitBy(qq, kSplit52);
  const LD s = q.h + qh * q.h;
  return sigma * s + sigma * (((q.r * ((lead - qh) + rest) + q.l * qh) + q.l) + (qh * q.h + (q.h - s)));
}

// Reduction of a finite |x| >= 2^-5 to h + l with |h + l| <= pi/4; returns n (quadrant j = (n + 1) >> 1).
int ReduceMain(LD y, int e, Reduced& q) {
  // n counts whole multiples of pi/4 in y. An odd n is reduced against n + 1, so the remainder
  // always belongs to a multiple of pi/2.
  LD head, tail;
  int n;
  // Exponent field 0x401d means y >= 2^30. The reduction overwrites its argument slot, so it is
  // given a copy.
  if (e >= 0x401d) {
    LD scratch = y;
    double pair[2];
    n = ownsTrigReduce_80f(&scratch, 0, pair);
    head = pair[0];
    tail = pair[1];
  } else {
    // The rounded product only chooses the multiple; the remainder is formed from the split
    // constants below. For t < 1 no multiple is removed and y itself is split exactly.
    const LD t = y * kFourOverPi;
    const int et = ExpOf(t);
    if (et < 0x3fff) {
      const LD h = SplitBy(y, kSplit51);
      q = Squares(h, y - h);
      return 0;
    }
    // The integer part of t is read from its top 32 significand bits. For t = 5.3 the unbiased
    // exponent is 2, the shift is 29 and m = 5; k is then 6, so the remainder is -0.7 pi/4. For m
    // = 4, k stays 4.
    const uint32_t top = static_cast<uint32_t>(Words(t).sig >> 32);
    const uint32_t m = top >> (31 - (et - 16383));
    const LD k = static_cast<LD>((m + 1) & ~1u);
    n = static_cast<int>(m);
    if (e < 0x4010) {
      // v keeps the leading half of r1 so that subtracting k kP2 loses little. tail then gathers,
      // smallest first, the rounding error of each subtraction and the cut-off part r1 - v;
      // dropping any of them loses accuracy when x is close to a multiple of pi/2.
      const LD r1 = y - k * kP1;
      const LD v = SplitBy(r1, kSplit31);
      const LD a1 = v - k * kP2;
      head = a1 - k * kP3;
      tail = ((a1 - head) - k * kP3) + ((v - a1) - k * kP2) + (r1 - v);
    } else {
      // The same scheme with more and shorter parts, because k now takes up to 31 bits. Each
      // difference in tail recovers the error of one subtraction of the chain, so the order of the
      // chain and that of the tail must match.
      const LD r1 = y - k * kQ1;
      const LD v = SplitBy(r1, kSplit31);
      const LD a1 = v - k * kQ2, a2 = a1 - k * kQ3, a3 = a2 - k * kQ4;
      head = a3 - k * kQ5;
      tail = ((a3 - head) - k * kQ5) + ((a2 - a3) - k * kQ4) + ((a1 - a2) - k * kQ3) + ((v - a1) - k * kQ2) +
             (r1 - v);
    }
  }
  // head is still too long for exact squares: only its leading bits become h, and the rest joins
  // tail in l.
  const LD h = SplitBy(head, kSplit51);
  q = Squares(h, tail + (head - h));
  return n;
}

// Bit flags for the template argument of SinCosCore. A result whose flag is absent is never
// written, so its pointer may be null.
enum Want { kWantSin = 1, kWantCos = 2 };

// Sine and/or cosine of a finite or special x.
template <int W>
void SinCosCore(LD x, LD* sn, LD* cs) {
  const int e = ExpOf(x);
  const bool neg = SignOf(x);
  if (e == 0x7fff) {
    // NaN: x * 1 (quietened); infinity: +inf * 0, the default NaN.
    const LD v = (Words(x).sig << 1) != 0 ? RunMul(x, 1.0L) : RunMul(HUGE_VALL, 0.0L);
    if (W & kWantSin) *sn = v;
    if (W & kWantCos) *cs = v;
    return;
  }
  // From 2^-5 on, |x| is reduced and the sign comes back later: sine takes it into account, cosine
  // ignores it.
  if (e >= 0x3ffa) {
    Reduced q;
    const LD y = neg ? -x : x;
    const int n = ReduceMain(y, e, q);
    const unsigned j = static_cast<unsigned>(n + 1) >> 1;
    if (W & kWantSin) {
      // Sine is negative in quadrants 2 and 3, which is bit 1 of j, and changes again for a
      // negative x. With n = 5, j = 3: sin(3 pi/2 + r) = -cos r, hence the cosine polynomial with
      // sigma = -1.
      const bool flip = neg != (((static_cast<unsigned>(n + 1) >> 2) & 1) != 0);
      const LD sigma = flip ? -1.0L : 1.0L;
      *sn = (j & 1) ? CosPoly(q, sigma) : SinPoly(q, sigma);
    }
    if (W & kWantCos) {
      // Cosine is negative in quadrants 1 and 2, so the test is moved one quadrant on. With n = 5,
      // (5 + 3) >> 2 = 2 is even: cos(3 pi/2 + r) = +sin r.
      const LD sigma = ((static_cast<unsigned>(n + 3) >> 2) & 1) ? -1.0L : 1.0L;
      *cs = (j & 1) ? SinPoly(q, sigma) : CosPoly(q, sigma);
    }
    return;
  }
  // Below 2^-5 no reduction is needed; the steps at 2^-11, 2^-19 and 2^-75 shorten the series as x
  // shrinks.
  const LD z = x * x;
  if (e >= 0x3ff4) {
    if (W & kWantCos) *cs = 1.0L + z * (kCos4[0] + z * (kCos4[1] + z * (kCos4[2] + z * kCos4[3])));
    if (W & kWantSin) *sn = x + x * z * (kSin4[0] + z * (kSin4[1] + z * (kSin4[2] + z * kSin4[3])));
  } else if (e >= 0x3fec) {
    if (W & kWantCos) *cs = 1.0L + z * (kCos2[0] + kCos2[1] * z);
    if (W & kWantSin) *sn = x + x * z * (kSin2[0] + kSin2[1] * z);
  } else if (e >= 0x3fb4) {
    if (W & kWantCos) *cs = 1.0L + kCos1 * z;
    if (W & kWantSin) *sn = x + kSin1 * (z * x);
  } else if ((Words(x).sig) == 0 && e == 0) {
    if (W & kWantCos) *cs = 1.0L;
    // A zero is returned as it came, keeping its sign, and raises no flag.
    if (W & kWantSin) *sn = x;
  } else {
    // 1 - 2^-10000 rounds to 1 and raises inexact, which a plain 1 would not.
    if (W & kWantCos) *cs = RunAdd(1.0L, -XC(0x8000000000000000ull, 16383 - 10000));
    // x (1 - 2^-75) rounds back to x but raises inexact. Scaling up first lets the subtraction
    // work on a normal number even if x is denormal.
    if (W & kWantSin) *sn = (RunMul(x, Pow2(75)) - x) * Pow2(-75);
  }
}

}  // namespace

// ---- large-argument reduction --------------------------------------------------------------------------------------

int ownsTrigReduce_80f(LD* px, int /*mode*/, double* pair) {
  // The argument's words are read once, from its slot; X = x 2^-217 has the same significand.
  const ExtWords wx = Words(*px);
  const int e = wx.se & 0x7fff;
  const LD X = *px * kScale217;
  *px = X;
  // An exact split: Xh has the upper 32 significand bits of X and Xl the lower 32.
  const LD Xh = FromWords(wx.sig & 0xFFFFFFFF00000000ull, static_cast<uint16_t>(e - 217));
  const LD Xl = X - Xh;
  // 16417 is the biased exponent of 2^34. q is d / 31 rounded down, with rho in 0..30; plain
  // division would round toward zero. For x = 2^30, d = -4, q = -1 and rho = 27.
  const int d = e - 16417;
  const int q = d >= 0 ? d / 31 : -((-d + 30) / 31);
  const int rho = d - 31 * q;
  // Entries before the table read as zero: for 2^30 <= x < 2^34 the first index is -1.
  auto T = [](int i) -> LD { return i < 0 ? 0.0L : kFourOverPiChunks[i]; };
  LD s = 0.0L, c0 = 0.0L;
  int j = q;
  if (rho >= 17) {
    // Extra leading products for large rho. c0 keeps the rounding error of their sum, and removing
    // the top 40 bits leaves the later sums room for lower bits.
    const LD p0 = Xl * T(q), p1 = Xh * T(q + 1);
    s = p0 + p1;
    c0 = p1 + (p0 - s);
    const LD sc = s + c0;
    const LD cut = FromWords(Words(sc).sig & ~0xFFFFFFull, Words(sc).se);  // leading 40 bits
    s = s - cut;
    j = q + 1;
  }
  // u and c1 carry the sum onwards. v also takes in two further products, but only to choose the
  // integer part; those two are added again below with their errors tracked.
  const LD sa = s + Xl * T(j);
  const LD u = sa + Xh * T(j + 1);
  const LD c1 = Xh * T(j + 1) + ((sa + c0) - u);
  const LD v = ((u + c1) + Xl * T(j + 1)) + Xh * T(j + 2);
  // Integer part of v (toward minus infinity) and its low bits.
  LD I = 0.0L;
  int64_t N = 0;
  if (AbsX(v) < 0x1p62L) {
    // Adding 3 * 2^62 rounds to the nearest integer, and the correction turns that into a floor: v
    // = 5.7 gives 6, then 5.
    I = RoundBy(v, kShift62);
    if (I > v) I -= 1.0L;
    N = NearestInt(I);
  } else if (const int ev = ExpOf(v) - 16383; ev >= 0) {
    // Too large for the shift constant: the fraction bits are masked off in the significand
    // instead. That truncates toward zero, so a negative v with a fraction needs one more step
    // down.
    const uint64_t keep = ev >= 63 ? ~0ull : ~((1ull << (63 - ev)) - 1);
    const ExtWords w = Words(v);
    I = FromWords(w.sig & keep, w.se);
    N = ev >= 63 ? static_cast<int64_t>(w.sig) : static_cast<int64_t>(w.sig >> (63 - ev));
    if (SignOf(v)) N = -N;
    if (v < I) {
      I -= 1.0L;
      N -= 1;
    }
  }
  // An odd N takes 1 off the fraction, matching the even multiple used in ReduceMain: v = 5.7
  // leaves F = -0.3, counted from 6 pi/4.
  LD F = (c1 + (u - I)) + ((N & 1) ? -1.0L : 0.0L);
  LD c = 0.0L;
  // Compensated addition: F is the running sum and c collects what each addition rounds away.
  auto add = [&](LD p) {
    const LD sum = F + p;
    c += TwoSumErr(F, p, sum);
    F = sum;
  };
  add(Xl * T(j + 1));
  add(Xh * T(j + 2));
  add(Xl * T(j + 2));
  add(Xh * T(j + 3));
  add(Xl * T(j + 3));
  add(Xh * T(j + 4));
  // From here on the products are small enough to be added in pairs, without tracking the error
  // inside a pair.
  add(Xl * T(j + 4) + Xh * T(j + 5));
  add(Xl * T(j + 5) + Xh * T(j + 6));
  add(Xl * T(j + 6) + Xh * T(j + 7));
  // Back to radians: (F + c) times pi/4 held as kR1 + kR2, with the small products in tail.
  const LD head = F * kR1;
  const LD tail = kR1 * c + (c + F) * kR2;
  const LD S = head + tail;
  // The split leaves about 51 bits, so the conversion of the head to double is exact; the second
  // double holds the remaining low bits of S.
  const LD outHead = SplitBy(S, kSplit11);
  pair[0] = static_cast<double>(outHead);
  pair[1] = static_cast<double>((tail + head) - outHead);
  // The callers' quadrant and sign tests use only the low three bits of N, which the narrowing
  // keeps.
  return static_cast<int>(N);
}

LD* ownsSin_80f(LD* r, const LD* x) {
  SinCosCore<kWantSin>(*x, r, nullptr);
  return r;
}
LD* ownsCos_80f(LD* r, const LD* x) {
  SinCosCore<kWantCos>(*x, nullptr, r);
  return r;
}
// x is passed by value, so either result may share the argument's slot.
void ownsSinCos_80f(const LD* x, LD* sn, LD* cs) { SinCosCore<kWantSin | kWantCos>(*x, sn, cs); }

// ---- exponential ---------------------------------------------------------------------------------------------------
namespace {

constexpr LD kInvL = XC(0xb8aa3b295c17f000ull, 0x4007);  // 256 / ln 2
// ln 2 / 256 = kL1 + kL2. kL1 has 32 bits or fewer, so N kL1 is exact for every N reached here
// (below 2^23 in size); it is rounded up, hence the negative kL2.
constexpr LD kL1 = XC(0xb17217f800000000ull, 0x3ff6);
constexpr LD kL2 = -XC(0xb8c21950d8713000ull, 0x3fd4);
constexpr LD kE3 = XC(0xaaaaaaaaaaa0293eull, 0x3ffc), kE4 = XC(0xaaaaaaaaaaa0e910ull, 0x3ffa),
             kE5 = XC(0x88888b443e6bdc82ull, 0x3ff8), kE6 = XC(0xb60b6439b9331bc1ull, 0x3ff5);
constexpr LD kExpOver = XC(0xb17217f7d1cf79acull, 0x400c);   // 16384 ln 2
// At this bound e^x is 2^-16447, a quarter of the smallest denormal, and rounds to zero.
constexpr LD kExpUnder = XC(0xb220c44769c201e8ull, 0x400c);  // 16447 ln 2
// About 16382 ln 2: below minus this, e^x is under the smallest normal value.
constexpr LD kExpDenorm = XC(0xb16c8c671210eb2full, 0x400c);
constexpr LD kTwo8192 = Pow2(8192), kTwoM8192 = Pow2(-8192);
// Squared at run time, these give the underflowed or overflowed result together with its flags.
constexpr LD kTiny = Pow2(-10000), kHuge = Pow2(10000);

constexpr LD kA3 = XC(0xaaaaaaaaaaaaaaabull, 0x3ffc), kA4 = XC(0xaaaaaaaaaaaaf4a4ull, 0x3ffa),
             kA5 = XC(0x888888888888d282ull, 0x3ff8), kA6 = XC(0xb60b60b55270f231ull, 0x3ff5),
             kA7 = XC(0xd00d00cf285a5521ull, 0x3ff2), kA8 = XC(0xd00e28b5d143466bull, 0x3fef),
             kA9 = XC(0xb8f02a2a5cbbd47aull, 0x3fec);
constexpr LD kB2 = XC(0xfffffffffffffe94ull, 0x3ffd), kB4 = XC(0xaaaaaac16c16c2eeull, 0x3ffa),
             kB3 = XC(0xaaaaaaaaaaaaa90bull, 0x3ffc), kB5 = XC(0x8888889c09c09c28ull, 0x3ff8);
constexpr LD kC2 = XC(0x8000000000555555ull, 0x3ffe), kC3 = XC(0xaaaaaaaaab333333ull, 0x3ffc);
constexpr LD kD2 = XC(0x8000000000000001ull, 0x3ffe);

// N = 256 M + j with j in -128..127, so e^x = 2^M 2^(j/256) e^r with r the small remainder.
struct ExpIndex {
  int N, j, M;
};
ExpIndex IndexOf(LD x) {
  // x (256 / ln 2) rounded to the nearest integer: what adding 3 * 2^62 leaves in the low significand word.
  const int N = static_cast<int>(NearestInt(x * kInvL));
  // The low byte is read as signed: N = 200 gives j = -56 and M = 1.
  const int j = static_cast<int8_t>(N & 0xff);
  return {N, j, static_cast<int>(static_cast<uint32_t>(N - j)) >> 8};
}
// 2^(j/256) as (hi, lo) for j in -128..128 (+128 is twice the -128 row).
inline void ExpRow(int j, LD& hi, LD& lo) {
  // IndexOf never returns 128; it arises when the hyperbolic code negates j = -128 for e^-y.
  if (j == 128) {
    hi = 2.0L * kExpTable256[0][0];
    lo = 2.0L * kExpTable256[0][1];
  } else {
    hi = kExpTable256[j + 128][0];
    lo = kExpTable256[j + 128][1];
  }
}

}  // namespace

LD* ownsExp_80f(LD* r, const LD* px) {
  const LD x = *px;
  if (!FiniteX(x)) {
    *r = NaNX(x) ? x : (x < 0.0L ? 0.0L : x);
    return r;
  }
  // The sign of a zero plays no part below.
  const bool neg = x < 0.0L;
  const LD ax = AbsX(x);
  // The bounds are tested before the index is formed, which keeps N small enough for the exact
  // product and M within reach of the scaling below.
  if (!neg && ax >= kExpOver) {
    *r = RunMul(kHuge, kHuge);
    return r;
  }
  if (neg && ax >= kExpUnder) {
    *r = RunMul(kTiny, kTiny);
    return r;
  }
  if (ax >= 0x1p-5L) {
    const ExpIndex ix = IndexOf(x);
    const LD Nl = ix.N;
    const LD a = x - Nl * kL1, b = Nl * kL2;
    // rh is a multiple of 2^-31, short enough for an accurate product with hi; rl holds the rest
    // of the remainder. P is then e^r - 1 - rh, and A + B multiplies (hi + lo) by 1 + rh + P.
    const LD rh = RoundBy(a - b, kSplit31);
    const LD rl = (a - rh) - b;
    const LD rr = rh + rl, r2 = rr * rr;
    const LD P = r2 * (0.5L + (kE4 + kE6 * r2) * r2 + (kE3 + kE5 * r2) * rr) + rl;
    LD hi, lo;
    ExpRow(ix.j, hi, lo);
    const LD A = hi * rh + hi;
    const LD B = hi * P + (P + rh) * lo + lo;
    // Here |M| is at most 93, within the range of a single-precision power of two.
    if (ax < 64.0L) {
      *r = (A + B) * static_cast<LD>(Pow2F(ix.M));
      return r;
    }
    // 2^M itself may not be a normal extended value: for x just under 16384 ln 2, M = 16384. The
    // scale is therefore built 2^8192 nearer to 1 and the factor made good by a second product.
    const LD scale = FromWords(0x8000000000000000ull, static_cast<uint16_t>((ix.M + (neg ? 24575 : 8191)) & 0x7fff));
    LD v;
    if (!neg) {
      v = scale * (A + B) * kTwo8192;
    } else if (ix.N >= -4196735 && ix.N <= -4193665 && ax > kExpDenorm) {
      const LD sum = A + B;
      const LD g = SplitBy(sum, kSplit11);
      v = scale * ((g + (B + (A - g))) * kTwoM8192);
    } else {
      v = scale * (A + B) * kTwoM8192;
    }
    // A denormal or zero result raises underflow even when the scaling happened to be exact.
    if (v < 0x1p-16382L) RunMul(kTiny, kTiny);
    *r = v;
    return r;
  }
  // No table below 2^-5; the series shortens with |x|. Under 2^-67 the sum 1 + x rounds to 1 and
  // raises inexact, except for x = 0, where it is exact.
  const LD z = x * x;
  if (ax >= 0x1p-11L) {
    *r = (x + 1.0L) + z * (0.5L + kA4 * z + kA6 * z * z + kA8 * z * z * z +
                           x * (kA3 + kA5 * z + kA7 * z * z + kA9 * z * z * z));
  } else if (ax >= 0x1p-18L) {
    *r = (x + 1.0L) + x * (x * (kB2 + kB4 * z) + z * (kB3 + kB5 * z));
  } else if (ax >= 0x1p-26L) {
    *r = 1.0L + ((kC2 + kC3 * x) * z + x);
  } else if (ax >= 0x1p-67L) {
    *r = 1.0L + x + kD2 * z;
  } else {
    *r = RunAdd(1.0L, x);
  }
  return r;
}

// ---- hyperbolic sine and cosine ------------------------------------------------------------------------------------
namespace {

// Short leading parts of 1/6 and 1/24. The first entries of kShS and kChC are the remainders: 1/6
// - 43690 / 2^18 is about 2.54e-6.
constexpr LD kShA = XC(0xaaaa000000000000ull, 0x3ffc);  // 0xaaaa * 2^-18
constexpr LD kChB = XC(0xaaaa000000000000ull, 0x3ffa);  // 0xaaaa * 2^-20
// y^3 residual, then y^5 .. y^17
constexpr LD kShS[8] = {XC(0xaaaaaaaaaaaaaa64ull, 0x3fec), XC(0x8888888888888889ull, 0x3ff8),
                        XC(0xd00d00d00d00cc9eull, 0x3ff2), XC(0xb8ef1d2ab642ae79ull, 0x3fec),
                        XC(0xd7322b3f8c663d3eull, 0x3fe5), XC(0xb09230db5a5128acull, 0x3fde),
                        XC(0xd73efe3ca397915dull, 0x3fd6), XC(0xcb834b6da4a406b9ull, 0x3fce)};
// y^4 residual, then y^6 .. y^16
constexpr LD kChC[7] = {XC(0xaaaaaaaaaaab3faeull, 0x3fea), XC(0xb60b60b60b60b42dull, 0x3ff5),
                        XC(0xd00d00d00d07750dull, 0x3fef), XC(0x93f27dbbb69fd6a6ull, 0x3fe9),
                        XC(0x8f76c7a664af780dull, 0x3fe2), XC(0xc9cb26c901c2c2baull, 0x3fda),
                        XC(0xd8269151b0870ad8ull, 0x3fd2)};
constexpr LD kSh4[4] = {XC(0xaaaaaaaaaaaaaaabull, 0x3ffc), XC(0x888888888888dc98ull, 0x3ff8),
                        XC(0xd00d00cf21a11946ull, 0x3ff2), XC(0xb8f02a2a23c7c93bull, 0x3fec)};
constexpr LD kCh4[4] = {XC(0xfffffffffffffffbull, 0x3ffd), XC(0xaaaaaaaaaaad1b8eull, 0x3ffa),
                        XC(0xb60b60b3e37461b8ull, 0x3ff5), XC(0xd00ecf278bd8e035ull, 0x3fef)};
constexpr LD kSh2[2] = {XC(0xaaaaaaaaaaaa7333ull, 0x3ffc), XC(0x888888ea0ea1072eull, 0x3ff8)};
constexpr LD kCh2[2] = {XC(0xfffffffffffff3deull, 0x3ffd), XC(0xaaaaaad55555596eull, 0x3ffa)};
constexpr LD kSh1 = XC(0xaaaaaaaaad555555ull, 0x3ffc);
constexpr LD kCh1 = XC(0x8000000000d55555ull, 0x3ffe);

// |x| beyond 16385 ln 2 rounded to extended (11357.2165534747038951): exponent 0x400c with a significand above
// 0xb174ddc0'31aec0e9, or a larger exponent.
constexpr LD kHyperLimit = XC(0xb174ddc031aec0e9ull, 0x400c);
// 26.166015625: exponent 0x4003 and leading significand bits 0xd154.
constexpr LD kHyperOneExp = XC(0xd154000000000000ull, 0x4003);

// sinh |x| and cosh |x| of a finite x; `sinhOnly` selects the sine's own series bounds. Either pointer may be null.
void HyperCore(LD x, LD* sh, LD* ch, bool sinhOnly) {
  // The sign of a zero plays no part below.
  const bool neg = x < 0.0L;
  const LD y = AbsX(x);
  const LD sigma = neg ? -1.0L : 1.0L;
  if (y > kHyperLimit) {
    // Overflow is raised once for both results; only sinh takes the sign.
    const LD inf = RunMul(kHuge, kHuge);
    if (sh) *sh = sigma * inf;
    if (ch) *ch = inf;
    return;
  }
  if (y >= 0.5L) {
    const ExpIndex ix = IndexOf(y);
    const LD Nl = ix.N;
    const LD a = y - Nl * kL1;
    const LD r = a - Nl * kL2;
    const LD rl = (a - r) - Nl * kL2;
    const LD z = r * r;
    // e^r = 1 + r + E + O and e^-r = 1 - r + E - O: the even and odd parts are kept apart so that
    // one evaluation serves both exponentials. The low part rl of the remainder is counted in O.
    const LD E = z * (0.5L + kE4 * z + kE6 * z * z);
    const LD O = r * z * (kE3 + kE5 * z) + rl;
    LD hi, lo;
    ExpRow(ix.j, hi, lo);
    // Below this bound e^-y still reaches the last bits of the result; above it, e^-y is less than
    // 2^-75 of e^y and is left out.
    if (y < kHyperOneExp) {
      LD hi2, lo2;
      ExpRow(-ix.j, hi2, lo2);
      const LD A = hi + hi * r;
      const LD tA = ((hi - A) + hi * r) + lo + (lo * r + (hi + lo) * (E + O));
      const LD B = hi2 - hi2 * r;
      const LD tB = ((hi2 - B) - hi2 * r) + lo2 + ((hi2 + lo2) * (E - O) - lo2 * r);
      // The half of (e^y +- e^-y) / 2 is built into the scales. For y = 1, N = 369, j = 113 and M
      // = 1, giving scales 1 and 1/4.
      const LD sA = Pow2F(ix.M - 1), sB = Pow2F(-ix.M - 1);
      const LD pA = sA * A, pB = sB * B;
      if (ch) {
        // The leading products are added first and TwoSumErr returns the lost bits to the tail,
        // which matters most for sinh near 0.5, where the two terms partly cancel.
        const LD s = pA + pB;
        *ch = s + (TwoSumErr(pA, pB, s) + (sA * tA + sB * tB));
      }
      if (sh) {
        const LD s = pA - pB;
        *sh = sigma * (s + (TwoSumErr(pA, -pB, s) + (sA * tA - sB * tB)));
      }
    } else {
      const LD A = hi + hi * r;
      const LD t = ((hi - A) + hi * r) + lo + (hi * (E + O) + (r + E + O) * lo);
      // This is 2^(M-33); with the later factor 2^32 it makes 2^(M-1). For M = 16385 that power
      // alone would not be finite, although the result may be.
      const LD scale = FromWords(0x8000000000000000ull, static_cast<uint16_t>((ix.M + 0x3fde) & 0x7fff));
      const LD half = (A + t) * scale * Pow2(32);
      if (ch) *ch = half;
      if (sh) *sh = sigma * half;
    }
    return;
  }
  if (y >= 0x1p-5L) {  // [2^-5, 0.5)
    // yh is a multiple of 2^-15 with at most 14 bits, so yh^2 and yh (kShA yh^2) are exact. d =
    // y^2 - yh^2 carries the rest of the square.
    const LD yh = RoundBy(y, kSplit47), yl = y - yh;
    const LD d = (y - yh) * (y + yh), z = y * y;
    const LD yh2 = yh * yh;
    if (sh) {
      LD sum = kShS[7];
      for (int i = 6; i >= 0; --i) sum = sum * z + kShS[i];
      sum *= z;
      *sh = sigma * ((yl + (y * (kShA * d + sum) + kShA * yh2 * yl)) + (yh + yh * (kShA * yh2)));
    }
    if (ch) {
      LD sum = kChC[6];
      for (int i = 5; i >= 1; --i) sum = sum * z + kChC[i];
      sum *= z * z * z;
      const LD h = 0.5L * yh2 + kChB * (yh2 * yh2);
      // H is again a multiple of 2^-15, which makes 1 + H exact; 0.5 yh^2 - H and every smaller
      // term go into rest.
      const LD H = RoundBy(h, kSplit47);
      const LD rest = (0.5L + kChB * yh2) * d + kChB * (yh2 * yh2) + (0.5L * yh2 - H) + z * (kChC[0] * z + kChB * d) +
                      sum;
      *ch = (1.0L + H) + rest;
    }
    return;
  }
  const LD z = x * x;
  // sinh alone switches series one power of two higher than in the joint call, so ownsSinh_80f and
  // ownsSinhCosh_80f may differ in the last bit for y in [2^-11, 2^-10) or [2^-18, 2^-17).
  const LD sBound4 = sinhOnly ? 0x1p-10L : 0x1p-11L, sBound2 = sinhOnly ? 0x1p-17L : 0x1p-18L;
  if (sh) {
    if (y >= sBound4) {
      *sh = x + x * z * (kSh4[0] + z * (kSh4[1] + z * (kSh4[2] + z * kSh4[3])));
    } else if (y >= sBound2) {
      *sh = x + x * z * (kSh2[0] + kSh2[1] * z);
    } else if (y >= 0x1p-75L) {
      *sh = x + kSh1 * (z * x);
    } else if (x == 0.0L) {
      *sh = x;
    } else {
      *sh = (RunMul(x, Pow2(75)) + x) * Pow2(-75);
    }
  }
  // The cosine's bounds do not depend on sinhOnly. Below 2^-75 the result is 1, with inexact
  // raised unless y is zero.
  if (ch) {
    if (y >= 0x1p-11L) {
      *ch = 1.0L + z * (kCh4[0] + z * (kCh4[1] + z * (kCh4[2] + z * kCh4[3])));
    } else if (y >= 0x1p-18L) {
      *ch = 1.0L + z * (kCh2[0] + kCh2[1] * z);
    } else if (y >= 0x1p-75L) {
      *ch = 1.0L + kCh1 * z;
    } else {
      *ch = RunAdd(1.0L, y);
    }
  }
}

bool IsNaNExt(LD x) { return NaNX(x); }

}  // namespace

LD* ownsSinh_80f(LD* r, LD* x) {
  // An infinity keeps its sign here, whereas cosh below gives +inf for either one.
  if (!FiniteX(*x)) {
    *r = *x;
  } else {
    HyperCore(*x, r, nullptr, true);
  }
  return r;
}
LD* ownsCosh_80f(LD* r, LD* x) {
  if (!FiniteX(*x)) {
    *r = IsNaNExt(*x) ? RunMul(*x, SignOf(*x) ? -1.0L : 1.0L) : HUGE_VALL;
  } else {
    HyperCore(*x, nullptr, r, false);
  }
  return r;
}
void ownsSinhCosh_80f(LD* x, LD* sh, LD* ch) {
  if (!FiniteX(*x)) {
    *sh = *x;
    *ch = IsNaNExt(*x) ? RunMul(*x, SignOf(*x) ? -1.0L : 1.0L) : HUGE_VALL;
  } else {
    HyperCore(*x, sh, ch, false);
  }
}

}  // namespace quillon::vecmath::ext
