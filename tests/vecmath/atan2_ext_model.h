// A step-by-step model of the extended two-argument arc tangent of the complex routines (finite arguments), written
// out on its own as an oracle: every product, sum and split rounded in x87 extended arithmetic in the stated order.
// The caller runs it under the helpers' x87 state (64-bit significand, rounding to nearest, exceptions masked).
// It shares only the angle table with the library (a table of constants, checked against MPFR by its generator).
#pragma once

#include <cstdint>
#include <cstring>

#include "vecmath/complex/common/ext_tables.inc"

namespace quillon::test::atan2_model {

using LD = long double;

inline uint16_t SignExp(LD v) {
  uint16_t se;
  std::memcpy(&se, reinterpret_cast<const char*>(&v) + 8, 2);
  return se;
}
inline int BiasedExp(LD v) { return SignExp(v) & 0x7fff; }
inline bool Negative(LD v) { return (SignExp(v) & 0x8000) != 0; }

inline LD Ext(uint64_t significand, uint16_t signExp) {
  LD v = 0.0L;
  std::memcpy(&v, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &signExp, 2);
  return v;
}

// The high part of v split by C: (v + C v) - C v.
inline LD High(LD v, LD C) {
  const LD cv = C * v;
  return (v + cv) - cv;
}

inline constexpr LD kC31 = 6442450944.0L;         // 3 * 2^31
inline constexpr LD kC47 = 422212465065984.0L;    // 3 * 2^47
inline constexpr LD kC62 = 13835058055282163712.0L;  // 3 * 2^62

// Q(w) = c3 w + c5 w^2 + c7 w^3 + c9 w^4, by Horner's rule from c9.
inline LD Q(LD w) {
  constexpr LD c3 = -0.333333333333333332611L, c5 = 0.199999999999956354658L, c7 = -0.142857141593942056805L,
               c9 = 0.111093773327547280224L;
  return w * (c3 + w * (c5 + w * (c7 + w * c9)));
}

// k = round(128 q), read from the low word of 128 q + 3 * 2^62.
inline int Index(LD q) {
  const LD s = 128.0L * q + kC62;
  uint64_t sig;
  std::memcpy(&sig, &s, 8);
  return static_cast<int>(static_cast<uint32_t>(sig));
}

inline LD Hi(int k) { return static_cast<LD>(vecmath::ext::kAngleTable[k][0]); }
inline LD Lo(int k) { return static_cast<LD>(vecmath::ext::kAngleTable[k][1]); }

// v = (n - c d) / (d + c n) as Vh + Vl, the table path's quotient with its residual
// eps = D0 (K_hi + K_lo) + (K D1 - 1).
inline void Quotient(LD n, LD d, LD c, LD& Vh, LD& Vl) {
  const LD nh = High(n, kC47), nl = n - nh;
  const LD dh = High(d, kC47), dl = d - dh;
  const LD N0 = nh - c * dh;
  const LD N1 = nl - c * dl;
  const LD D0 = dh + c * nh;
  const LD D1 = dl + c * nl;
  const LD K = 1.0L / (D0 + D1);
  const LD Kh = High(K, kC31), Kl = K - Kh;
  const LD eps = D0 * (Kh + Kl) + (K * D1 - 1.0L);
  Vh = N0 * Kh;
  Vl = Kh * N1 + (N0 + N1) * (Kl - K * eps);
}

// The angle of (x, y), y first, for finite y and x.
inline LD Atan2(LD y, LD x) {
  const LD pi = Ext(0xc90fdaa22168c235ull, 0x4000), half = Ext(0xc90fdaa22168c235ull, 0x3fff);
  const bool s = Negative(y), xneg = Negative(x);
  const LD sg = s ? -1.0L : 1.0L;
  if (y == 0.0L) return xneg ? sg * pi : y;
  if (x == 0.0L) return sg * half;
  int ey = BiasedExp(y), ex = BiasedExp(x);
  if (ey <= 0x1fff && ex <= 0x1fff) {
    y = y * 0x1p8192L;
    x = x * 0x1p8192L;
  } else if (ey >= 0x5fff && ex >= 0x5fff) {
    y = y * 0x1p-8192L;
    x = x * 0x1p-8192L;
  }
  ey = BiasedExp(y);
  ex = BiasedExp(x);
  const LD t = s ? -y : y, m = xneg ? -x : x;
  if (m > t) {  // case X
    const int d = ex - ey;
    if (d > 75) return xneg ? sg * pi : y / x;
    if (d >= 13) {
      const LD q = t / m;
      const LD w = q * q;
      const LD Qw = Q(w);
      if (xneg) return sg * ((Hi(512) - (q + q * Qw)) + Lo(512));
      const LD K = 1.0L / m;
      const LD mh = High(m, kC31), ml = m - mh;
      const LD Kh = High(K, kC31), Kl = K - Kh;
      const LD eps = mh * (Kh + Kl) + (ml * K - 1.0L);
      const LD R = Kh + (Kl - K * eps);
      return sg * (t * R + q * Qw);
    }
    const int k = Index(t / m);
    const LD c = static_cast<LD>(k) / 128.0L;
    LD Vh, Vl;
    Quotient(t, m, c, Vh, Vl);
    const LD v = Vh + Vl;
    const LD w = v * v;
    if (!xneg) return sg * ((Hi(k) + Vh) + (Lo(k) + (Vl + v * Q(w))));
    return sg * ((Hi(512 - k) - Vh) + (Lo(512 - k) - (Vl + v * Q(w))));
  }
  // case Y
  const int d = ey - ex;
  if (d > 75) return sg * half;
  if (d >= 13) {
    const LD q = m / t;
    const LD a = q + q * Q(q * q);
    return sg * (xneg ? (a + Hi(256)) + Lo(256) : (Hi(256) - a) + Lo(256));
  }
  const int k = Index(m / t);
  const LD c = static_cast<LD>(k) / 128.0L;
  LD Vh, Vl;
  Quotient(m, t, c, Vh, Vl);
  const LD v = Vh + Vl;
  const LD w = v * v;
  if (!xneg) return sg * ((Hi(256 - k) - Vh) + (Lo(256 - k) - (Vl + v * Q(w))));
  return sg * ((Hi(256 + k) + Vh) + (Lo(256 + k) + (Vl + v * Q(w))));
}

}  // namespace quillon::test::atan2_model
