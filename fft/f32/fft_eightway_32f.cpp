// Eight-way decimated complex transforms of the u8 level (u8 and n8): N = 8c points as eight c-point
// sub-transforms of the residues x[8n + r] (four per call, in the split-block layout: blocks of four points, four
// real parts then four imaginary parts) and one closing radix-8 pass. No driver composes them; they are complete
// kernels for callers that keep their own tables.
#include "frame/level.h"
#include "frame/simd.h"

#if QUILLON_LEVEL == QUILLON_U8 || QUILLON_LEVEL == QUILLON_N8

#include <cstdint>
#include <cstring>

#include "fft/fft.h"

namespace quillon::QUILLON_LEVEL_NS {
namespace {

// sqrt(1/2) of the radix-8 butterflies: one unit in the last place above the nearest value.
constexpr float kH = 0x1.6a09e8p-1f;

struct Z {
  VF4 re, im;
};
inline Z Add(Z a, Z b) { return {a.re + b.re, a.im + b.im}; }
inline Z Sub(Z a, Z b) { return {a.re - b.re, a.im - b.im}; }
// u - i v (MinusI) or u + i v: swaps and sign changes only.
inline Z AddTimesI(Z u, Z v, bool minusI) {
  return minusI ? Z{u.re + v.im, u.im - v.re} : Z{u.re - v.im, u.im + v.re};
}
// x w forward, x conj(w) inverse; every product rounded before the sum.
template <bool Inv>
inline Z Twiddle(Z x, VF4 wr, VF4 wi) {
  if constexpr (Inv) return {x.re * wr + x.im * wi, x.im * wr - x.re * wi};
  else return {x.re * wr - x.im * wi, x.im * wr + x.re * wi};
}

template <bool Inv>
inline void Butterfly4(const Z* y, Z* x) {
  const Z s = Add(y[0], y[2]), t = Add(y[1], y[3]), d = Sub(y[0], y[2]), e = Sub(y[1], y[3]);
  x[0] = Add(s, t);
  x[2] = Sub(s, t);
  x[1] = AddTimesI(d, e, !Inv);
  x[3] = AddTimesI(d, e, Inv);
}

template <bool Inv>
inline void Butterfly8(const Z* y, Z* x) {
  const VF4 h = simd::Splat<VF4>(kH), mh = simd::Splat<VF4>(-kH);
  const Z a0 = Add(y[0], y[4]), a1 = Sub(y[0], y[4]), b0 = Add(y[2], y[6]), b1 = Sub(y[2], y[6]);
  const Z c0 = Add(y[1], y[5]), c1 = Sub(y[1], y[5]), d0 = Add(y[3], y[7]), d1 = Sub(y[3], y[7]);
  const Z ab = Add(a0, b0), cd = Add(c0, d0), amb = Sub(a0, b0), cmd = Sub(c0, d0);
  x[0] = Add(ab, cd);
  x[4] = Sub(ab, cd);
  x[2] = AddTimesI(amb, cmd, !Inv);
  x[6] = AddTimesI(amb, cmd, Inv);
  const Z p = AddTimesI(a1, b1, !Inv), q = AddTimesI(a1, b1, Inv);
  const Z u = AddTimesI(c1, d1, !Inv), v = AddTimesI(c1, d1, Inv);
  Z r1, r3;
  if constexpr (Inv) {
    r1 = {u.re * h - u.im * h, u.im * h + u.re * h};
    r3 = {v.re * mh + v.im * mh, v.im * mh - v.re * mh};
  } else {
    r1 = {u.re * h + u.im * h, u.im * h - u.re * h};
    r3 = {v.re * mh - v.im * mh, v.im * mh + v.re * mh};
  }
  x[1] = Add(p, r1);
  x[5] = Sub(p, r1);
  x[3] = Add(q, r3);
  x[7] = Sub(q, r3);
}

// Points of a split-block array: element e at block e / 4, lane e % 4 (e a multiple of 4 here).
inline Z LoadBlock(const float* a, int64_t e) { return {simd::Load<VF4>(a + 2 * e), simd::Load<VF4>(a + 2 * e + 4)}; }
inline void StoreBlock(float* a, int64_t e, Z z) {
  simd::Store(a + 2 * e, z.re);
  simd::Store(a + 2 * e + 4, z.im);
}

constexpr int kRev4[4] = {0, 2, 1, 3};
constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The radices of the passes after the gather pass of a c-point sub-transform.
int PassPlan(int64_t c, int* radix) {
  int count = 0;
  int64_t len;  // sub-length after the passes so far
  if (c == 256 || c == 2048 || c == 16384 || c == 131072) {
    len = 4;
  } else {
    radix[count++] = 4;
    len = 16;
    if (c == 64) {
      radix[count++] = 4;
      return count;
    }
    if (c == 128) {
      radix[count++] = 8;
      return count;
    }
    if (c == 512 || c == 4096 || c == 32768) {
      radix[count++] = 4;
      len = 64;
      if (c == 512) {
        radix[count++] = 8;
        return count;
      }
    }
  }
  for (;;) {
    radix[count++] = 8;
    len *= 8;
    const int64_t g = c / len;
    if (g == 4) {
      radix[count++] = 4;
      return count;
    }
    if (g == 8) {
      radix[count++] = 8;
      return count;
    }
  }
}

// One pass of radix R over sub-length L on the c points of x (in place), or from x into out when out differs.
template <bool Inv, int R>
void Pass(const float* x, float* out, int64_t c, int64_t L, const float* tw) {
  const int* rev = R == 4 ? kRev4 : kRev8;
  for (int64_t g0 = 0; g0 < c; g0 += R * L) {
    for (int64_t k = 0; k < L; k += 4) {
      const float* rec = tw + 8 * (R - 1) * (k / 4);
      Z y[R], X[R];
      for (int s = 0; s < R; ++s) {
        const Z v = LoadBlock(x, g0 + rev[s] * L + k);
        y[s] = s == 0 ? v : Twiddle<Inv>(v, simd::Load<VF4>(rec + 8 * (s - 1)), simd::Load<VF4>(rec + 8 * (s - 1) + 4));
      }
      if constexpr (R == 4) Butterfly4<Inv>(y, X);
      else Butterfly8<Inv>(y, X);
      for (int m = 0; m < R; ++m) StoreBlock(out, g0 + m * L + k, X[m]);
    }
  }
}

// The passes after the gather on area `area` (c points), the last one writing `dst`.
template <bool Inv>
void Passes(float* area, float* dst, int64_t c, const float* tw) {
  int radix[8];
  const int count = PassPlan(c, radix);
  int64_t L = 4;
  for (int i = 0; i < count; ++i) {
    float* out = i == count - 1 ? dst : area;
    if (radix[i] == 4) Pass<Inv, 4>(area, out, c, L, tw);
    else Pass<Inv, 8>(area, out, c, L, tw);
    tw += 8 * (radix[i] - 1) * (L / 4);
    L *= radix[i];
  }
}

// Gather and first radix-4 pass: for each group g (chunk e_g), lane j takes x_t = element 4 e_g + j + 2 c t of
// the source (Load(t, e, j) returns it); the 4-point results go to block g of area j.
template <bool Inv, class Load>
void Gather(float* work, int64_t c, const int32_t* idx, Load load) {
  for (int64_t g = 0;; ++g) {
    const int64_t e = g == 0 ? 0 : idx[g];
    float re[4][4], im[4][4];
    for (int t = 0; t < 4; ++t)
      for (int j = 0; j < 4; ++j) load(4 * e + j + 2 * c * t, re[t][j], im[t][j]);
    Z x[4], X[4];
    for (int t = 0; t < 4; ++t) x[t] = {simd::Load<VF4>(re[t]), simd::Load<VF4>(im[t])};
    Butterfly4<Inv>(x, X);
    for (int j = 0; j < 4; ++j) {
      float* b = work + 2 * (j * c + 4 * g);
      for (int m = 0; m < 4; ++m) {
        b[m] = X[m].re[j];
        b[4 + m] = X[m].im[j];
      }
    }
    if (idx[g + 1] == 0) break;
  }
}

template <bool Inv>
void SubTransform(const float* src, float* dst, int64_t c, const float* tw, const int32_t* idx, float* work) {
  float* w = src != dst && (reinterpret_cast<uintptr_t>(dst) & 15) == 0 ? dst : work;
  Gather<Inv>(w, c, idx, [src](int64_t e, float& re, float& im) {
    re = src[2 * e];
    im = src[2 * e + 1];
  });
  for (int j = 0; j < 4; ++j) Passes<Inv>(w + 2 * j * c, dst + 2 * j * c, c, tw);
}

template <bool Inv>
void SubTransformSplit(const float* re, const float* im, float* dst, int64_t c, const float* tw, const int32_t* idx) {
  Gather<Inv>(dst, c, idx, [re, im](int64_t e, float& r, float& i) {
    r = re[e];
    i = im[e];
  });
  for (int j = 0; j < 4; ++j) Passes<Inv>(dst + 2 * j * c, dst + 2 * j * c, c, tw);
}

// The closing radix-8 pass for k = 0 .. count - 1; Put(k, z) writes the eight outputs X[k + m c].
template <bool Inv, class Put>
void LastPass(const float* y, int64_t c, int64_t count, const float* tw, Put put) {
  for (int64_t k = 0; k < count; k += 4) {
    const float* rec = tw + 56 * (k / 4);
    Z a[8], X[8];
    for (int r = 0; r < 8; ++r) {
      const Z v = LoadBlock(y, r * c + k);
      a[r] = r == 0 ? v : Twiddle<Inv>(v, simd::Load<VF4>(rec + 8 * (r - 1)), simd::Load<VF4>(rec + 8 * (r - 1) + 4));
    }
    Butterfly8<Inv>(a, X);
    put(k, X);
  }
}

template <bool Inv>
void LastPassInterleaved(const float* y, float* dst, int64_t c, int64_t count, const float* tw) {
  LastPass<Inv>(y, c, count, tw, [dst, c](int64_t k, const Z* X) {
    for (int m = 0; m < 8; ++m) {
      float* d = dst + 2 * (k + m * c);
      for (int l = 0; l < 4; ++l) {
        d[2 * l] = X[m].re[l];
        d[2 * l + 1] = X[m].im[l];
      }
    }
  });
}

template <bool Inv>
void LastPassSplit(const float* y, float* re, float* im, int64_t c, int64_t count, const float* tw) {
  LastPass<Inv>(y, c, count, tw, [re, im, c](int64_t k, const Z* X) {
    for (int m = 0; m < 8; ++m) {
      simd::Store(re + k + m * c, X[m].re);
      simd::Store(im + k + m * c, X[m].im);
    }
  });
}

}  // namespace

void ownsMixedRadixBitRevFwd_32fc(const Complex32f* src, float* dst, int64_t c, const float* tw, const int32_t* idx,
                                  float* work) {
  SubTransform<false>(reinterpret_cast<const float*>(src), dst, c, tw, idx, work);
}
void ownsMixedRadixBitRevInv_32fc(const Complex32f* src, float* dst, int64_t c, const float* tw, const int32_t* idx,
                                  float* work) {
  SubTransform<true>(reinterpret_cast<const float*>(src), dst, c, tw, idx, work);
}
void ownsMixedRadixBitRevSplitFwd_32f(const float* re, const float* im, float* dst, int64_t c, const float* tw,
                                      const int32_t* idx) {
  SubTransformSplit<false>(re, im, dst, c, tw, idx);
}
void ownsMixedRadixBitRevSplitInv_32f(const float* re, const float* im, float* dst, int64_t c, const float* tw,
                                      const int32_t* idx) {
  SubTransformSplit<true>(re, im, dst, c, tw, idx);
}
void ownsRadix8LastPassFwd_32fc(const float* src, Complex32f* dst, int64_t c, int64_t count, const float* tw) {
  LastPassInterleaved<false>(src, reinterpret_cast<float*>(dst), c, count, tw);
}
void ownsRadix8LastPassInv_32fc(const float* src, Complex32f* dst, int64_t c, int64_t count, const float* tw) {
  LastPassInterleaved<true>(src, reinterpret_cast<float*>(dst), c, count, tw);
}
void ownsRadix8LastPassSplitFwd_32f(const float* src, float* re, float* im, int64_t c, int32_t count,
                                    const float* tw) {
  LastPassSplit<false>(src, re, im, c, count, tw);
}
void ownsRadix8LastPassSplitInv_32f(const float* src, float* re, float* im, int64_t c, int32_t count,
                                    const float* tw) {
  LastPassSplit<true>(src, re, im, c, count, tw);
}

}  // namespace quillon::QUILLON_LEVEL_NS

#endif
