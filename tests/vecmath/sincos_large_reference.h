// A step-by-step model of the large-argument path of the E9 and L9 sine-cosine kernels, written from the path's
// description (on |x|, the sign of x given to the sine at the end), with its two tables built from MPFR: the bits of
// 1/(2 pi) per exponent and the 256 step angles. It also carries the combine that the sine and cosine kernels use,
// to tell where the two combines part. Used by the sine-cosine tests and by tools/compare_vecmath_kernels.cpp.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/bits.h"  // relative: the comparison tools include this header too

namespace quillon::test::sincos_large {

inline float Fl(uint32_t b) { return FromBits(b); }
inline uint32_t Bi(float f) { return Bits(f); }

struct Tables {
  uint32_t w[256][3];    // floor(2^(e-54) / (2 pi)) mod 2^96, most significant word first
  float step[256][4];    // angle pi j / 128: cos - p, sin high, sin low, p (the power of two nearest to cos)
};

inline const Tables& GetTables() {
  static const Tables t = [] {
    Tables r{};
    mpfr_t inv, v, s, c, a, d;
    mpfr_inits2(800, inv, v, s, c, a, d, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(inv, MPFR_RNDN);
    mpfr_mul_2si(inv, inv, 1, MPFR_RNDN);
    mpfr_ui_div(inv, 1, inv, MPFR_RNDN);
    for (int e = 0; e < 256; ++e) {
      // (2^(e-54) / (2 pi)) / 2^96, fractional part, then three words
      mpfr_mul_2si(v, inv, e - 54 - 96, MPFR_RNDN);
      mpfr_frac(v, v, MPFR_RNDN);
      for (int k = 0; k < 3; ++k) {
        mpfr_mul_2si(v, v, 32, MPFR_RNDN);
        mpfr_floor(d, v);
        r.w[e][k] = static_cast<uint32_t>(mpfr_get_ui(d, MPFR_RNDN));
        mpfr_sub(v, v, d, MPFR_RNDN);
      }
    }
    for (int j = 0; j < 256; ++j) {
      mpfr_const_pi(a, MPFR_RNDN);
      mpfr_mul_si(a, a, j, MPFR_RNDN);
      mpfr_div_ui(a, a, 128, MPFR_RNDN);
      mpfr_sin_cos(s, c, a, MPFR_RNDN);
      const float hi = mpfr_get_flt(s, MPFR_RNDN);
      mpfr_sub_d(d, s, hi, MPFR_RNDN);
      const float lo = mpfr_get_flt(d, MPFR_RNDN);
      float p = 0.0f, cm = 0.0f;
      if (j % 128 != 64) {
        const double cd = mpfr_get_d(c, MPFR_RNDN);
        const int k = static_cast<int>(std::floor(std::log2(std::fabs(cd)) + 0.5));
        p = std::copysign(std::ldexp(1.0f, k), static_cast<float>(cd));
        mpfr_sub_d(d, c, p, MPFR_RNDN);
        cm = mpfr_get_flt(d, MPFR_RNDN);
      }
      r.step[j][0] = cm, r.step[j][1] = hi, r.step[j][2] = lo, r.step[j][3] = p;
    }
    mpfr_clears(inv, v, s, c, a, d, static_cast<mpfr_ptr>(nullptr));
    return r;
  }();
  return t;
}

// The reduced argument r + rl of |x| and its step j.
struct Reduced {
  float r, rl;
  int j;
};

// `fusedSums`: the block form of the L9 kernels, whose two inner sums of the conversion to radians are fused.
inline Reduced Reduce(float x, bool fusedSums) {
  const Tables& t = GetTables();
  const uint32_t ab = Bi(x) & 0x7FFFFFFFu;
  const float a = Fl(ab);
  const uint32_t e = ab >> 23, M = (ab & 0x7FFFFFu) | 0x800000u;
  const uint32_t Mh = M >> 16, Ml = M & 0xFFFFu;
  const uint32_t w0h = t.w[e][0] >> 16, w0l = t.w[e][0] & 0xFFFFu, w1h = t.w[e][1] >> 16,
                 w1l = t.w[e][1] & 0xFFFFu, w2h = t.w[e][2] >> 16, w2l = t.w[e][2] & 0xFFFFu;
  const uint32_t K1 = Mh * w2h + ((Mh * w2l) >> 16) + ((Ml * w2h) >> 16) + ((Ml * w1l) & 0xFFFFu);
  const uint32_t K2 = (K1 >> 16) + Mh * w1l + ((Ml * w1l) >> 16) + ((Ml * w1h) & 0xFFFFu);
  const uint32_t K3 = (K2 >> 16) + Mh * w1h + ((Ml * w1h) >> 16) + ((Ml * w0l) & 0xFFFFu);
  const uint32_t K4 = (K3 >> 16) + Mh * w0l + ((Ml * w0l) >> 16) + ((Ml * w0h) & 0xFFFFu);
  const uint32_t H = (K4 << 16) + (K3 & 0xFFFFu), G = (K2 << 16) + (K1 & 0xFFFFu);
  const float F = Fl(0x3F800000u | (H >> 9));
  const float Y = F + 49152.0f;
  const int j = static_cast<int>(Bi(Y) & 0xFFu);
  const float R = Y - 49152.0f;
  const float th = F - R;
  const float tm = Fl(0x34000000u | ((H & 0x1FFu) << 14) | (G >> 18)) - 0x1p-23f;
  const float tl = Fl(0x28800000u | ((G & 0x3FFFFu) << 5)) - 0x1p-46f;
  const float T = th + tm;
  const float eT = tm + (th - T);
  const float tail = eT + tl;
  const float Th = Fl(Bi(T) & 0xFFFFF000u);
  const float Tl = T - Th;
  const float hi = Fl(0x40C91000u), lo = Fl(0xB795777Au), twoPi = Fl(0x40C90FDBu);
  const float p = hi * Th;
  float v;
  if (fusedSums) {
    v = std::fma(Tl, hi, Th * lo) + std::fma(tail, twoPi, Tl * lo);
  } else {
    const float va = hi * Tl + lo * Th;
    const float vb = twoPi * tail + lo * Tl;
    v = va + vb;
  }
  const float rh = p + v;
  const float rl = (p - rh) + v;
  if (a > 0x1p-20f) return {rh, rl, j};
  return {a, 0.0f, 0};
}

// sin(theta_k + r + rl). `fused`: the L9 kernels (steps 9 and 10 fused); `sineCosineCombine`: the sine-cosine
// kernels' order of the small terms, else the sine and cosine kernels' order.
inline float Value(const Reduced& q, int k, bool fused, bool sineCosineCombine) {
  const float* T = GetTables().step[k];
  const float cm = T[0], sh = T[1], sl = T[2], C = T[3];
  const float r = q.r, rl = q.rl;
  const float w = r * r;
  const float s1 = Fl(0xBE2AAAABu), s2 = Fl(0x3C08885Cu), c1 = Fl(0xBF000000u), c2 = Fl(0x3D2AAA7Cu);
  float ps, pc;
  if (fused) {
    ps = (std::fma(s2, w, s1) * w) * r;
    pc = std::fma(c2, w, c1) * w;
  } else {
    ps = ((s2 * w + s1) * w) * r;
    pc = (c2 * w + c1) * w;
  }
  float S, e1, e2, wk;
  if (fused) {
    const float u = std::fma(r, C, sh);
    S = std::fma(cm, r, u);
    e1 = std::fma(r, C, sh - u);
    e2 = std::fma(cm, r, u - S);
    wk = std::fma(-r, sh, cm + C);
  } else {
    const float rC = r * C;
    const float u = sh + rC;
    S = cm * r + u;
    e1 = (sh - u) + rC;
    e2 = (u - S) + cm * r;
    wk = (cm + C) - r * sh;
  }
  auto madd = [fused](float a, float b, float c) { return fused ? std::fma(a, b, c) : a * b + c; };
  if (sineCosineCombine) {
    float g = madd(rl, wk, sl);
    g = madd(pc, sh, g);
    g = madd(ps, wk, g);
    return S + (g + (e2 + e1));
  }
  const float u1 = madd(rl, wk, sl);
  const float u2 = madd(ps, wk, e2 + e1);
  const float u3 = madd(pc, sh, u1);
  return S + (u3 + u2);
}

// The sine and cosine of a finite x on the large path. `fused`: L9; `fusedSums`: the L9 block form.
struct Pair {
  float sin, cos;
};
inline Pair SinCos(float x, bool fused, bool fusedSums, bool sineCosineCombine) {
  const Reduced q = Reduce(x, fusedSums);
  const float s = Value(q, q.j, fused, sineCosineCombine);
  const float c = Value(q, (q.j + 64) % 256, fused, sineCosineCombine);
  return {Fl(Bi(s) ^ (Bi(x) & 0x80000000u)), c};
}

// Arguments that exercise the path's table reads and carries, for tests that place them at every lane of a block:
// one per exponent row 1 to 254 of the bits of 1/(2 pi) (significand from `seed`, alternating signs), arguments
// whose 64-bit turn product carries from its low word into its high word, the largest floats, the boundaries of
// the argument range, tiny nonzero arguments (the path's own branch, denormals included) and arguments just below
// and above a whole period (the step index wraps to 0).
inline std::vector<float> HardArguments(uint32_t seed) {
  std::vector<float> v;
  uint32_t state = seed;
  for (uint32_t e = 1; e <= 254; ++e) {
    state = state * 1664525u + 1013904223u;
    v.push_back(Fl((e & 1) << 31 | e << 23 | (state >> 9)));
  }
  // the low word of the turn product carries into the high word, and a result changes if that carry is lost
  const uint32_t carries[] = {0x46B9377B, 0x49404B70, 0x4B96950D, 0x4E3D860B, 0x509DDC04, 0x536E64E8,
                              0x55AC5EFA, 0x583B0DCC, 0x5A8A8362, 0x5D22FDE6, 0x5FD55C6D, 0x62277FC3,
                              0x64CFB821, 0x676A583B, 0x69BD817F, 0x6C7CA538, 0x6EEAEC89, 0x710B12D6,
                              0x73DF7856, 0x766AD314, 0x78CF5044, 0x7B45D84F, 0x7DA8B290};
  for (uint32_t b : carries) v.push_back(Fl(b)), v.push_back(Fl(b | 0x80000000u));
  for (uint32_t b : {0x7F7FFFFFu, 0xFF7FFFFEu, 0x4B000000u, 0x4AFFFFFFu, 0x4E800000u, 0xCE7FFFFFu, 0x461C4001u,
                     0x35800000u, 0xB5800001u, 0x00000001u, 0x807FFFFFu, 0x2F800000u, 0x40C90FDAu, 0xC0C90FDAu,
                     0x40C90FDBu, 0x42C90FDAu})
    v.push_back(Fl(b));
  return v;
}

}  // namespace quillon::test::sincos_large
