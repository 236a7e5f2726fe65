// The direct cross-correlation's order of additions at every level, bit for bit: a step-by-step oracle written lag by
// lag from each level's description of its region kernels, fed with data where the order shows (2^25 beside small
// integers), at every destination and source offset within 16 bytes (they change which lags are summed on their own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "quillon/waveprim.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

const float kBig = 33554432.0f;  // 2^25

bool Aligned(const void* p, uintptr_t a) { return reinterpret_cast<uintptr_t>(p) % a == 0; }


// A volatile round trip keeps each operation separate (no contraction, no reassociation across statements).
float Add(float a, float b) {
  volatile float r = a + b;
  return r;
}
float Mul(float a, float b) {
  volatile float r = a * b;
  return r;
}
float Fused(float a, float b, float c) { return std::fma(a, b, c); }

// ---- Real region kernels. term(i, k) gives the two factors of lag i's term k.
struct Fac {
  float a, b;
};

// m7-y8 Full kernel for one lag: `cls` 0 peeled, 1 quad, 2 pair, 3 single.
template <class Term>
float SseFullLag(Term term, int64_t i, int64_t m, int cls, bool bwd) {
  auto p = [&](int64_t k) { const Fac f = term(i, k); return Mul(f.a, f.b); };
  if (cls == 0) {
    float c[4] = {0, 0, 0, 0};
    for (int64_t k = 0; k < m; ++k) {
      const int l = (m % 4 == 3 && k == m - 1) ? 0 : int(k % 4);
      c[l] = Add(c[l], p(k));
    }
    return Add(Add(c[0], c[2]), Add(c[1], c[3]));
  }
  float d = 0;
  for (int64_t k = 0; k + 3 < m; k += 4) {
    const float p0 = p(k), p1 = p(k + 1), p2 = p(k + 2), p3 = p(k + 3);
    if (cls == 1) d = Add(Add(Add(p1, p2), Add(p0, d)), p3);
    if (cls == 2) d = Add(Add(Add(Add(p0, p1), p2), p3), d);
    if (cls == 3) d = Add(Add(Add(p1, p2), p3), Add(p0, d));
  }
  const int64_t r = m % 4, k = m - r;
  if (r == 1) d = Add(p(k), d);
  if (r == 2) d = cls == 2 && bwd ? Add(Add(p(k), p(k + 1)), d) : Add(Add(p(k), d), p(k + 1));
  if (r == 3) {
    if (cls == 1) d = Add(Add(Add(p(k), p(k + 2)), d), p(k + 1));
    else if (cls == 2 && bwd) d = Add(Add(Add(p(k), p(k + 1)), p(k + 2)), d);
    else d = Add(Add(Add(p(k), d), p(k + 1)), p(k + 2));
  }
  return d;
}

// Expected values of the n lags of a Full kernel (lag i pairs x[k + i] or x[k - i] with y[k]) at the level.
std::vector<float> FullOracle(int level, bool bwd, const float* x, const float* y, int64_t m, const float* dst,
                              int64_t n) {
  auto term = [&](int64_t i, int64_t k) { return Fac{bwd ? x[k - i] : x[k + i], y[k]}; };
  std::vector<float> out(n);
  auto seq = [&](int64_t i) {
    float d = 0;
    for (int64_t k = 0; k < m; ++k) d = Add(d, Mul(term(i, k).a, term(i, k).b));
    return d;
  };
  if (level == 0) {
    for (int64_t i = 0; i < n; ++i) out[i] = seq(i);
  } else if (level <= 4) {
    // Lags summed alone until the aligned end: Fwd counts up from dst, Bwd down from dst + n.
    int64_t lo = 0, hi = n;
    if (!bwd) {
      while (lo < hi && !Aligned(dst + lo, 16)) ++lo;
    } else {
      while (lo < hi && !Aligned(dst + hi, 16)) --hi;
    }
    const int64_t e = hi - lo, q = e / 4 * 4, t = e % 4;
    for (int64_t i = 0; i < n; ++i) {
      int cls;
      if (i < lo || i >= hi) cls = 0;
      else if (!bwd) cls = i - lo < q ? 1 : (t >= 2 && i - lo < q + 2) ? 2 : 3;
      else cls = (t % 2 && i == lo) ? 3 : (t >= 2 && i - lo - t % 2 < 2) ? 2 : 1;
      out[i] = SseFullLag(term, i, m, cls, bwd);
    }
  } else {
    int64_t p = 0;
    if (Aligned(dst, 4) && !Aligned(dst, 16)) p = std::min<int64_t>((16 - reinterpret_cast<uintptr_t>(dst) % 16) / 4, n - 1);
    int64_t blocked = 0;  // lags p .. p + blocked - 1 lie in 16- or 8-lag blocks
    for (int64_t e = n - 1 - p; e >= 8; ) {
      const int64_t b = e >= 16 ? 16 : 8;
      blocked += b;
      e -= b;
    }
    for (int64_t i = 0; i < n; ++i) {
      if (i < p || i >= p + blocked) {
        out[i] = seq(i);
        continue;
      }
      float a = 0;
      for (int64_t k = 0; k + 3 < m; k += 4) {
        const Fac f0 = term(i, k), f1 = term(i, k + 1), f2 = term(i, k + 2), f3 = term(i, k + 3);
        if (level == 6) {
          float u = Fused(f1.a, f1.b, Mul(f3.a, f3.b));
          u = Fused(f2.a, f2.b, u);
          u = Fused(f0.a, f0.b, u);
          a = Add(u, a);
        } else {
          a = Add(Add(a, Add(Mul(f0.a, f0.b), Mul(f2.a, f2.b))), Add(Mul(f1.a, f1.b), Mul(f3.a, f3.b)));
        }
      }
      for (int64_t k = m / 4 * 4; k < m; ++k) a = Add(a, Mul(term(i, k).a, term(i, k).b));
      out[i] = a;
    }
  }
  return out;
}

// Tri kernels, lag i = sum over k < m - i of x[i + k] y[k]; out[i] is lag i (stored at dst[i] or dstLast[-i]).
// `end` is the address the kernel tests (dst, or dstLast + 1).
std::vector<float> TriOracle(int level, bool bwd, const float* x, const float* y, int64_t m, uintptr_t end,
                             int64_t n) {
  std::vector<float> out(n);
  auto p = [&](const float* xx, int64_t i, int64_t k) { return Mul(xx[i + k], y[k]); };
  if (level == 0) {
    for (int64_t i = 0; i < n; ++i) {
      float d = 0;
      for (int64_t k = 0; k + i < m; ++k) d = Add(d, p(x, i, k));
      out[i] = d;
    }
    return out;
  }
  if (level >= 5) {
    for (int64_t i = 0; i < n; ++i) {
      float s[4] = {0, 0, 0, 0};
      const bool special = level == 6 && !bwd && (m == 20 || m == 40) && n >= 8 && i < 8;
      if (special) {
        for (int r = 0; r < 4; ++r) {
          auto idx = [&](int t) { return (i < 4 ? 4 * t : 4 * t + 4) + r; };
          auto has = [&](int t) { return idx(t) >= i && idx(t) < m; };
          auto pt = [&](int t) { return Mul(x[idx(t)], y[idx(t) - i]); };
          auto fm = [&](int t, float c) { return Fused(x[idx(t)], y[idx(t) - i], c); };
          if (m == 20) {
            s[r] = pt(1);
            for (int t : {0, 2, 3, 4}) if (has(t)) s[r] = fm(t, s[r]);
          } else {
            auto FF = [&](int a, int b) { return !has(a) ? pt(b) : !has(b) ? pt(a) : fm(a, pt(b)); };
            s[r] = Add(Add(Add(FF(6, 8), FF(7, 9)), Add(FF(2, 4), FF(3, 5))), FF(0, 1));
          }
        }
      } else {
        // Fused terms: the first four lags of an 8-lag block starting at b (blocks at 0, 8, ... while 8 remain; a
        // TriFwd call with m = 20 or 40 and n >= 8 starts them at 8).
        int64_t fuseFrom = m;
        const int64_t first = (level == 6 && !bwd && (m == 20 || m == 40) && n >= 8) ? 8 : 0;
        if (level == 6 && i >= first) {
          const int64_t b = first + (i - first) / 8 * 8;
          if (b + 8 <= n && i - b < 4) fuseFrom = b + 4 * ((m - b) / 4);
        }
        for (int64_t j = i; j < m; ++j)
          s[j % 4] = j >= fuseFrom ? Fused(x[j], y[j - i], s[j % 4]) : Add(s[j % 4], Mul(x[j], y[j - i]));
      }
      out[i] = Add(Add(s[0], s[1]), Add(s[2], s[3]));
    }
    return out;
  }
  // m7-y8.
  int64_t peel = 0;  // the tested address moves 4 bytes towards the remaining lags per lag summed alone
  while (m - peel >= 7 && n - peel >= 6 && (end + (bwd ? -4 : 4) * peel) % 16 != 0) ++peel;
  for (int64_t i = 0; i < peel; ++i) {
    const int64_t t = m - i;
    float c[4] = {0, 0, 0, 0};
    for (int64_t k = 0; k < t; ++k) {
      const int l = (t % 4 == 3 && k == t - 1) ? 0 : int(k % 4);
      c[l] = Add(c[l], p(x + i, 0, k));
    }
    out[i] = Add(Add(c[0], c[2]), Add(c[1], c[3]));
  }
  const float* xx = x + peel;
  const int64_t mm = m - peel, nn = n - peel;
  if (mm < 7 || nn < 6) {
    for (int64_t i = 0; i < nn; ++i) {
      float d = 0;
      for (int64_t k = 0; k + i < mm; ++k) d = Add(d, p(xx, i, k));
      out[peel + i] = d;
    }
    return out;
  }
  const int64_t T = 3 + (mm - 3) % 4, c = mm - T;
  const int64_t R = mm > nn ? (mm - nn >= 4 ? nn / 4 * 4 : c) : 0, h = mm > nn ? (c - R) / 4 : 0;
  for (int64_t i = 0; i < nn; ++i) {
    auto t = [&](int64_t k) { return p(xx, i, k); };
    float d = 0;
    for (int64_t g = 0; g < c / 4; ++g) {
      const int64_t k = 4 * g;
      if (i + k > mm - 1) break;
      const int64_t q = mm == nn ? c - k : (g <= h ? R : c - k);
      // kind: 0 full, 1 transition, 2 corner
      const int kind = mm == nn ? 2 : (g + 2 <= h ? 0 : g <= h + 1 ? 1 : 2);
      if (i < q) {
        if (q >= 8 && Aligned(xx, 4)) d = Add(Add(Add(t(k), t(k + 1)), Add(t(k + 2), t(k + 3))), d);
        else d = Add(Add(Add(t(k + 1), t(k + 2)), Add(t(k), d)), t(k + 3));
      } else if (kind == 0) {
        if (nn - R >= 2 && i < R + 2) d = Add(Add(Add(Add(t(k), t(k + 1)), t(k + 2)), t(k + 3)), d);
        else d = Add(Add(Add(t(k + 1), t(k + 2)), t(k + 3)), Add(t(k), d));
      } else if (kind == 1) {
        for (int64_t j = k; j < k + 4 && i + j <= mm - 1; ++j) d = Add(d, t(j));
      } else {
        const int64_t l = i - q, s = std::min<int64_t>(4, T - l);
        if (T >= 5 && l < 2) {
          d = Add(Add(Add(Add(t(k), t(k + 1)), t(k + 2)), t(k + 3)), d);
        } else {
          float u = t(k);
          for (int64_t j = 1; j < s; ++j) u = Add(u, t(k + j));
          d = Add(u, d);
        }
      }
    }
    if (i < T) {
      const int64_t l = i;
      float v[6] = {0, 0, 0, 0, 0, 0};
      for (int64_t j = 0; j < T - l; ++j) v[j] = t(c + j);
      auto E = [&]() { float u = v[0]; for (int64_t j = 1; j < T - l; ++j) u = Add(u, v[j]); return Add(u, d); };
      if (bwd) {
        if (T == 6 && l < 4) {
          float w = Add(Add(v[1], v[2]), v[0]);
          if (l != 3) w = Add(w, v[3]);
          d = l == 0 ? Add(Add(Add(v[4], v[5]), w), d) : l == 1 ? Add(Add(v[4], w), d) : Add(w, d);
        } else {
          d = E();
        }
      } else if (T == 3) {
        for (int64_t j = 0; j < T - l; ++j) d = Add(d, v[j]);
      } else if (T == 4) {
        d = l == 0 ? Add(Add(Add(Add(v[0], v[1]), v[2]), d), v[3]) : E();
      } else if (T == 5) {
        if (l == 0) d = Add(Add(Add(Add(Add(v[0], v[1]), v[2]), d), v[3]), v[4]);
        else if (l == 1) d = Add(Add(Add(Add(v[0], v[1]), v[2]), d), v[3]);
        else d = E();
      } else if (l < 4) {
        float w = Add(Add(v[1], v[2]), Add(v[0], d));
        if (l != 3) w = Add(w, v[3]);
        d = l == 0 ? Add(Add(v[4], v[5]), w) : l == 1 ? Add(v[4], w) : w;
      } else {
        d = l == 4 ? Add(Add(d, v[1]), v[0]) : Add(d, v[0]);
      }
    }
    out[peel + i] = d;
  }
  return out;
}

// ---- Complex kernels (one order at m7-l9; mx ascending complex products).
struct UV {
  float ur, vr, ui, vi;
};
UV Parts(bool bwd, Complex32f a, Complex32f b) {  // a: the x element, b: the y element
  const float rr = Mul(a.re, b.re), ii = Mul(a.im, b.im), ir = Mul(a.im, b.re), ri = Mul(a.re, b.im);
  return bwd ? UV{rr, ii, -ir, ri} : UV{rr, ii, ir, -ri};
}
// kind 'A' 'B' 'C' on two terms, 'D' on one, 'P' adds P.
void Apply(char kind, bool bwd, Complex32f& d, Complex32f a0, Complex32f b0, Complex32f a1 = {}, Complex32f b1 = {}) {
  const UV t = Parts(bwd, a0, b0), s = Parts(bwd, a1, b1);
  auto one = [&](float dd, float u0, float v0, float u1, float v1) {
    switch (kind) {
      case 'A': return Add(Add(dd, Add(u0, v0)), Add(u1, v1));
      case 'B': return Add(dd, Add(Add(Add(u0, u1), v0), v1));
      case 'C': return Add(Add(Add(u1, v0), v1), Add(u0, dd));
      case 'D': return Add(Add(dd, u0), v0);
      default: return Add(dd, Add(u0, v0));
    }
  };
  d = Complex32f{one(d.re, t.ur, t.vr, s.ur, s.vr), one(d.im, t.ui, t.vi, s.ui, s.vi)};
}

// Full: lag i pairs x[k + i] (Fwd) or x[k - i] (Bwd) with y[k].
std::vector<Complex32f> CxFullOracle(int level, bool bwd, const Complex32f* x, const Complex32f* y, int64_t m,
                                     const Complex32f* dst, int64_t n) {
  std::vector<Complex32f> out(n);
  const int64_t sx = bwd ? -1 : 1;
  const bool paired = bwd ? Aligned(x - (n - 1), 16) && Aligned(dst + n, 16) : Aligned(x, 16) && Aligned(dst, 16);
  for (int64_t i = 0; i < n; ++i) {
    Complex32f d{0, 0};
    if (level == 0) {
      for (int64_t k = 0; k < m; ++k) Apply('P', bwd, d, x[k + sx * i], y[k]);
    } else {
      const bool c = paired && (bwd ? i >= n % 2 : i < n / 2 * 2);
      for (int64_t k = 0; k + 1 < m; k += 2) Apply(c ? 'C' : 'B', bwd, d, x[k + sx * i], y[k], x[k + 1 + sx * i], y[k + 1]);
      if (m % 2) Apply('D', bwd, d, x[m - 1 + sx * i], y[m - 1]);
    }
    out[i] = d;
  }
  return out;
}

std::vector<Complex32f> CxTriOracle(int level, bool bwd, const Complex32f* x, const Complex32f* y, int64_t m,
                                    uintptr_t end, int64_t n) {
  std::vector<Complex32f> out(n, Complex32f{0, 0});
  if (level == 0 || m < 4 || n < 4) {
    for (int64_t i = 0; i < n; ++i)
      for (int64_t k = 0; k + i < m; ++k) Apply(level == 0 ? 'P' : 'D', bwd, out[i], x[k + i], y[k]);
    return out;
  }
  int64_t o = 0;
  if (end & 8) {
    for (int64_t k = 0; k < m; ++k) Apply('P', bwd, out[0], x[k], y[k]);
    o = 1;
    end += bwd ? -8 : 8;
  }
  const Complex32f* xx = x + o;
  const int64_t mm = m - o, nn = n - o, t = mm % 2 ? 1 : 2;
  const char step = Aligned(xx, 8) && end % 8 == 0 ? 'A' : 'B';
  for (int64_t i = 0; i < nn; ++i) {
    Complex32f& d = out[o + i];
    for (int64_t k = 0; k < mm - t; k += 2) {
      if (i < std::min(nn / 2 * 2, mm - t - k)) {
        Apply(step, bwd, d, xx[k + i], y[k], xx[k + 1 + i], y[k + 1]);
      } else if (k + i <= mm - 1) {
        Apply('P', bwd, d, xx[k + i], y[k]);
        if (k + 1 + i <= mm - 1) Apply('P', bwd, d, xx[k + 1 + i], y[k + 1]);
      }
    }
    if (t == 2 && i == 0) Apply('B', bwd, d, xx[mm - 2], y[mm - 2], xx[mm - 1], y[mm - 1]);
    if (t == 2 && i == 1) Apply('P', bwd, d, xx[mm - 1], y[mm - 2]);
    if (t == 1 && i == 0) Apply('D', bwd, d, xx[mm - 1], y[mm - 1]);
  }
  return out;
}

// Values where the order shows: 2^25 and 2^24 beside small integers.
template <class T>
std::vector<T> Mixed(int64_t n, uint32_t seed);
template <>
std::vector<float> Mixed<float>(int64_t n, uint32_t seed) {
  static const float pick[] = {kBig, -kBig, 16777216.0f, -16777216.0f, 1, -1, 3, -5, 2, 0.5f, 7, -3};
  std::mt19937 rng(seed);
  std::vector<float> v(n);
  for (float& x : v) x = pick[rng() % 12];
  return v;
}
template <>
std::vector<Complex32f> Mixed<Complex32f>(int64_t n, uint32_t seed) {
  const std::vector<float> a = Mixed<float>(2 * n, seed);
  std::vector<Complex32f> v(n);
  for (int64_t i = 0; i < n; ++i) v[i] = Complex32f{a[2 * i], a[2 * i + 1]};
  return v;
}

// Full-precision values in [-1, 1): their products are inexact, so a multiply-add fused where the order keeps it
// separate (or the reverse) shows in the last bits.
std::vector<float> Inexact(int64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// 64-byte aligned storage with the array placed `off` elements in.
template <class T>
struct Placed {
  std::vector<T> store;
  T* p;
  Placed(const std::vector<T>& v, int off) : store(v.size() + off + 32) {
    uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
    const int64_t skip = ((64 - a % 64) % 64) / sizeof(T);
    p = store.data() + skip + off;
    std::copy(v.begin(), v.end(), p);
  }
};

bool Same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
bool Same(Complex32f a, Complex32f b) { return Same(a.re, b.re) && Same(a.im, b.im); }

class CrossOrder : public LevelTest {};

StatusCode Cross(const float* a, int la, const float* b, int lb, float* d, int ld, int lag) {
  return tulsCrossCorr_32f(a, la, b, lb, d, ld, lag);
}
StatusCode Cross(const Complex32f* a, int la, const Complex32f* b, int lb, Complex32f* d, int ld, int lag) {
  return tulsCrossCorr_32fc(a, la, b, lb, d, ld, lag);
}

// One region at a time: region 0 TriFwd (len1 = len2, lags 0 ..), 1 TriBwd (len1 = len2, lags .. -1), 2 FullFwd
// (src2 longer), 3 FullBwd (src1 longer). Compares every lag with the oracle.
template <class T>
void CheckRegion(int level, int region, int64_t m, int64_t n, int offX, int offY, int offD, uint32_t seed,
                 bool inexact = false) {
  int64_t len1, len2, lag;
  if (region == 0) { len1 = len2 = m; lag = 0; }
  else if (region == 1) { len1 = len2 = m + 1; lag = -n; }
  else if (region == 2) { len1 = m; len2 = m + n; lag = 0; }
  else { len1 = m + n; len2 = m; lag = -n; }
  auto data = [&](int64_t len, uint32_t sd) {
    if constexpr (sizeof(T) == 4) {
      if (inexact) return Inexact(len, sd);
    }
    return Mixed<T>(len, sd);
  };
  const Placed<T> s1(data(len1, seed), region % 2 == 1 ? offX : offY);
  const Placed<T> s2(data(len2, seed + 7), region % 2 == 1 ? offY : offX);
  Placed<T> d(std::vector<T>(n), offD);
  ASSERT_EQ(Cross(s1.p, int(len1), s2.p, int(len2), d.p, int(n), int(lag)), tulStsNoErr);
  std::vector<T> want;
  const T* x = region % 2 == 1 ? s1.p : s2.p;
  const T* y = region % 2 == 1 ? s2.p : s1.p;
  if constexpr (sizeof(T) == 4) {
    if (region == 0) want = TriOracle(level, false, x, y, m, reinterpret_cast<uintptr_t>(d.p), n);
    if (region == 1) want = TriOracle(level, true, x + 1, y, m, reinterpret_cast<uintptr_t>(d.p + n), n);
    if (region == 2) want = FullOracle(level, false, x, y, m, d.p, n);
    if (region == 3) want = FullOracle(level, true, x + n, y, m, d.p, n);
  } else {
    if (region == 0) want = CxTriOracle(level, false, x, y, m, reinterpret_cast<uintptr_t>(d.p), n);
    if (region == 1) want = CxTriOracle(level, true, x + 1, y, m, reinterpret_cast<uintptr_t>(d.p + n), n);
    if (region == 2) want = CxFullOracle(level, false, x, y, m, d.p, n);
    if (region == 3) want = CxFullOracle(level, true, x + n, y, m, d.p, n);
  }
  for (int64_t i = 0; i < n; ++i) {
    const int64_t at = region == 1 ? n - 1 - i : i;  // TriBwd: lag i of the kernel is the i-th below the highest
    ASSERT_TRUE(Same(d.p[at], want[i])) << "region " << region << " m " << m << " n " << n << " offsets " << offX
                                        << "," << offY << "," << offD << " lag " << i;
  }
}

TEST_P(CrossOrder, IssueExampleComplex) {
  const Complex32f s1[2] = {{kBig, 1}, {3, -4096}}, s2[2] = {{-1, -kBig}, {-1, -4096}};
  Complex32f d[3];
  ASSERT_EQ(tulsCrossCorr_32fc(s1, 2, s2, 2, d, 3, -1), tulStsNoErr);
  // Lag 0, term by term: (0 + -2^25) + -2^25 = -2^26, then (-2^26 + -3) rounds to -2^26, then + 2^24.
  // mx adds whole complex products (its order is its own): (-2^26) + (2^24 - 3) rounds to -50331652.
  EXPECT_EQ(d[1].re, level() >= 1 ? -50331648.0f : -50331652.0f);
}

TEST_P(CrossOrder, RealRegionsAgainstOracle) {
  struct Case { int64_t m, n; };
  // Tri: small case, T = 3..6 (m - 3 mod 4), m = n, m - n < 4 and >= 4 (full, transition and corner rows); the l9
  // TriFwd first block at m = 20 and 40; long rows through several blocks of eight lags, each with its fused end.
  // Full: with and without remainders, blocks of 16 and 8, and long sums through blocks of 32.
  const Case tri[] = {{5, 5}, {7, 6}, {8, 8}, {9, 9}, {10, 10}, {20, 20}, {20, 9}, {40, 12}, {40, 40}, {23, 21},
                      {37, 14}, {61, 29}, {62, 30}, {45, 45}, {64, 19}, {103, 40}, {130, 17}};
  const Case full[] = {{1, 5}, {3, 9}, {4, 12}, {5, 25}, {7, 40}, {13, 11}, {18, 33}, {33, 26}, {2, 3}, {131, 75}};
  for (int offD = 0; offD < 4; ++offD)
    for (int offX = 0; offX < 4; offX += 3) {
      for (const Case& c : tri)
        for (int r = 0; r < 2; ++r) CheckRegion<float>(level(), r, c.m, c.n, offX, 1, offD, uint32_t(c.m * 31 + c.n));
      for (const Case& c : full)
        for (int r = 2; r < 4; ++r) CheckRegion<float>(level(), r, c.m, c.n, offX, 2, offD, uint32_t(c.m * 17 + c.n));
      if (HasFatalFailure()) return;
    }
}

// The same kernels on full-precision data, where the fused steps show: blocks of eight lags alone and in pairs, with
// and without terms past the last multiple of four, and the Full blocks of 32, 16 and 8 lags.
TEST_P(CrossOrder, RealRegionsFusedStepsAgainstOracle) {
  struct Case { int64_t m, n; };
  const Case tri[] = {{20, 20}, {40, 40}, {23, 21}, {45, 45}, {61, 29}, {103, 40}, {130, 17}, {64, 33}};
  const Case full[] = {{5, 25}, {7, 40}, {18, 33}, {131, 75}};
  for (int offD = 0; offD < 4; ++offD) {
    for (const Case& c : tri)
      for (int r = 0; r < 2; ++r) CheckRegion<float>(level(), r, c.m, c.n, 0, 1, offD, uint32_t(c.m * 13 + c.n), true);
    for (const Case& c : full)
      for (int r = 2; r < 4; ++r) CheckRegion<float>(level(), r, c.m, c.n, 3, 2, offD, uint32_t(c.m * 11 + c.n), true);
    if (HasFatalFailure()) return;
  }
}

TEST_P(CrossOrder, ComplexRegionsAgainstOracle) {
  struct Case { int64_t m, n; };
  const Case tri[] = {{3, 3}, {4, 4}, {5, 4}, {6, 6}, {7, 5}, {12, 12}, {13, 7}, {20, 9}};
  const Case full[] = {{1, 3}, {2, 4}, {3, 5}, {6, 7}, {9, 8}};
  for (int offD = 0; offD < 2; ++offD)
    for (int offX = 0; offX < 2; ++offX) {
      for (const Case& c : tri)
        for (int r = 0; r < 2; ++r) CheckRegion<Complex32f>(level(), r, c.m, c.n, offX, 1, offD, uint32_t(c.m * 5 + c.n));
      for (const Case& c : full)
        for (int r = 2; r < 4; ++r) CheckRegion<Complex32f>(level(), r, c.m, c.n, offX, 0, offD, uint32_t(c.m * 3 + c.n));
      if (HasFatalFailure()) return;
    }
}

QUILLON_AT_EVERY_LEVEL(CrossOrder);

}  // namespace
}  // namespace quillon::test
