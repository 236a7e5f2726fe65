// The direct-form FIR kernels with single-precision taps, called at each level on tables built by that level's Init:
// every output equals, bit for bit (zero signs aside), a scalar sum formed in the level's own order of additions and
// fusing, for the level's grouping of the outputs by the alignment of window and destination; where the level's
// tables hold zero entries the same scalar sums meet them with a zero of the sample's sign (the product 0 * x has
// for finite x), so an infinite or NaN sample reaches only the outputs whose windows hold it. Nothing outside the
// destination is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "filters/fir/fir.h"
#include "support/levels.h"
#include "support/sweep.h"

#define QUILLON_LEVEL_DECLS "filters/fir/fir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {
namespace {

struct Kernels {
  decltype(&mx::tulsFIRInit_32f) init;
  decltype(&mx::tulsFIRInit_32fc) initC;
  decltype(&mx::ownsFIRStateBytes) bytes;
  decltype(&mx::ownsFIRDirect_32f) real;
  decltype(&mx::ownsFIRDirect_32fc) complex;
};

Kernels At(int level) {
#define QUILLON_KERNELS_AT(ns) \
  Kernels { &ns::tulsFIRInit_32f, &ns::tulsFIRInit_32fc, &ns::ownsFIRStateBytes, &ns::ownsFIRDirect_32f, &ns::ownsFIRDirect_32fc }
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_KERNELS_AT);
#undef QUILLON_KERNELS_AT
}

class FirDirect : public LevelTest {
 protected:
  Kernels k = At(GetParam());
  int lv = GetParam();
};

bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b;  // +0 and -0 alike
}

// ---- Real data: scalar sums in each level's order -------------------------------------------------------------

struct RealCase {
  const float* r;  // taps reversed
  int L;
  const float* s;  // window
};

float Tap(const RealCase& c, int k) { return k >= 0 && k < c.L ? c.r[k] : 0.0f; }
// The sample as a table entry of index k meets it: itself where the entry is a tap, a zero of its sign elsewhere.
float Meet(const RealCase& c, int k, float x) { return k >= 0 && k < c.L ? x : std::copysign(0.0f, x); }

// One running sum, products in window order, separate multiply and add.
float InOrder(const RealCase& c, int o) {
  float a = 0.0f;
  for (int m = 0; m < c.L; ++m) a = a + c.r[m] * c.s[o + m];
  return a;
}
// Quads of products added pairwise to the running sum, the last one to three in order.
float PairedQuads(const RealCase& c, int o) {
  float a = 0.0f;
  int m = 0;
  for (; m + 4 <= c.L; m += 4) {
    const float* x = c.s + o + m;
    const float* h = c.r + m;
    a = a + ((h[0] * x[0] + h[1] * x[1]) + (h[2] * x[2] + h[3] * x[3]));
  }
  for (; m < c.L; ++m) a = a + c.r[m] * c.s[o + m];
  return a;
}
// First product rounded, every further one fused.
float FusedChain(const RealCase& c, int o) {
  float a = c.r[0] * c.s[o];
  for (int m = 1; m < c.L; ++m) a = std::fmaf(c.r[m], c.s[o + m], a);
  return a;
}
// Output g + q of a group of four over the shifted rows: lane sums over positions p (row entry tap p - q, sample
// s[g + p]), lane p mod 4, 68 positions a chunk, later chunks added to the first's result.
float ShiftedRows(const RealCase& c, int g, int q) {
  const int P = ((c.L + 3) + 3) / 4 * 4;
  float y = 0.0f;
  for (int c0 = 0; c0 < P; c0 += 68) {
    float A[4] = {0, 0, 0, 0};
    for (int p = c0; p < std::min(P, c0 + 68); ++p) A[p % 4] = A[p % 4] + Tap(c, p - q) * Meet(c, p - q, c.s[g + p]);
    const float res = (A[0] + A[2]) + (A[1] + A[3]);
    y = c0 == 0 ? res : y + res;
  }
  return y;
}
// Lane j of a group that starts at i0 over `rows` skewed rows (lane j of row t: tap t - j), separate multiply and add.
float Skewed(const RealCase& c, int i0, int j, int rows) {
  float a = 0.0f;
  for (int t = 0; t < rows; ++t) a = a + Tap(c, t - j) * Meet(c, t - j, c.s[i0 + t]);
  return a;
}
// Lane j of a run of four at i0 over rows 0 .. L + 2: chains over the even and the odd rows (or one chain), fused
// for the rows taken four at a time, the rows after the last whole four multiplied and added apart.
float Chains(const RealCase& c, int i0, int j, bool two) {
  const int whole = (c.L + 3) / 4 * 4;
  float e = 0.0f, od = 0.0f;
  for (int t = 0; t < c.L + 3; ++t) {
    float& a = two && (t % 2) ? od : e;
    const float h = Tap(c, t - j), x = Meet(c, t - j, c.s[i0 + t]);
    a = t < whole ? std::fmaf(h, x, a) : a + h * x;
  }
  return two ? e + od : e;
}

int Head(uintptr_t a, int bytes) { return static_cast<int>(((bytes - a % bytes) % bytes) / 4); }

std::vector<float> ExpectReal(int level, const RealCase& c, uintptr_t ya, int n) {
  std::vector<float> y(static_cast<size_t>(n));
  const uintptr_t sa = reinterpret_cast<uintptr_t>(c.s);
  auto fill = [&](int a, int b, auto f) {
    for (int o = a; o < b; ++o) y[static_cast<size_t>(o)] = f(o);
  };
  auto order = [&](int o) { return InOrder(c, o); };
  const int L = c.L;
  if (level == 0) {
    fill(0, n, order);
  } else if (level <= 4 && (level == 1 || L < 32)) {
    // Below 32 taps (m7: always) only a destination off its 4-byte grid with five taps or more changes the order:
    // groups of four outputs add the quads pairwise. The order of the passes over aligned destinations is the
    // library's choice; it keeps the reference order.
    const int g = ya % 4 && L >= 5 ? n / 4 * 4 : 0;
    fill(0, g, [&](int o) { return PairedQuads(c, o); });
    fill(g, n, order);
  } else if (level <= 4) {
    const int k = sa % 4 ? n : std::min(n, Head(sa, 16));
    fill(0, k, order);
    const int rest = n - k;
    const int end = rest < 8 ? k : n - (4 + rest % 4);
    for (int g = k; g < end; g += 4)
      for (int q = 0; q < 4; ++q) y[static_cast<size_t>(g + q)] = ShiftedRows(c, g, q);
    fill(end, n, order);
  } else if (L < 32) {
    if (level == 5 || ya % 4 || sa % 4) {
      fill(0, n, order);
    } else {
      const int k = std::min(n, Head(ya, 32));
      fill(0, k, order);
      fill(k, n, [&](int o) { return FusedChain(c, o); });
    }
  } else {
    auto eights = [&](int a, int b) {  // groups of eight from a, up to b
      for (int g = a; g + 8 <= b; g += 8)
        for (int j = 0; j < 8; ++j) y[static_cast<size_t>(g + j)] = Skewed(c, g, j, L + 7);
    };
    if (level == 5) {
      int k = 0;
      if (ya % 4 == 0 && ya % 32 != 0) {
        k = std::min(n, 16 - static_cast<int>(ya % 32) / 4);
        const int g = k >= 8 ? 8 : 0;
        eights(0, g);
        fill(g, k, order);
      }
      const int end = k + (n - k) / 8 * 8;
      eights(k, end);
      fill(end, n, order);
    } else if (sa % 4) {
      eights(0, n / 8 * 8);
      fill(n / 8 * 8, n, order);
    } else {
      int k = 0;
      if (ya % 32) {
        k = std::min(n, 16 - static_cast<int>(ya % 32) / 4);
        for (int g = 0; g + 4 <= k; g += 4)
          for (int j = 0; j < 4; ++j) y[static_cast<size_t>(g + j)] = Skewed(c, g, j, L + 3);
        fill(k / 4 * 4, k, order);
      }
      int i = k;
      for (; i + 16 <= n; i += 16)
        for (int o = i; o < i + 16; ++o) y[static_cast<size_t>(o)] = Chains(c, o - (o - i) % 4, (o - i) % 4, true);
      if (i + 8 <= n) {
        for (int o = i; o < i + 8; ++o) y[static_cast<size_t>(o)] = Chains(c, o - (o - i) % 4, (o - i) % 4, false);
        i += 8;
      }
      fill(i, n, order);
    }
  }
  return y;
}

// A state of the level built in a caller buffer.
struct StateBuf {
  std::vector<uint8_t> mem;
  FIRState* st = nullptr;
};

std::vector<float> RandomFloats(int n, std::mt19937& g) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = d(g);
  return v;
}

// Window of `len` samples at byte offset `off` in a block that ends right after it (the sanitizer build then
// catches a read past the window); destination of n outputs at byte offset `yoff` between guard bytes.
void RealCaseAt(const Kernels& k, int level, const FIRState* st, const std::vector<float>& h,
                const std::vector<float>& win, int n, int soff, int yoff, const char* what) {
  const int L = static_cast<int>(h.size());
  const size_t wbytes = sizeof(float) * win.size();
  std::vector<uint8_t> sbuf(static_cast<size_t>(soff) + wbytes);
  std::memcpy(sbuf.data() + soff, win.data(), wbytes);
  const auto* s = reinterpret_cast<const float*>(sbuf.data() + soff);
  std::vector<uint8_t> ybuf(static_cast<size_t>(yoff) + sizeof(float) * static_cast<size_t>(n) + 64, 0x5A);
  auto* y = reinterpret_cast<float*>(ybuf.data() + yoff);
  k.real(st, s, y, n);
  // The reference reads an aligned copy of the window: same values, and the grouping follows the real addresses.
  std::vector<float> r(h.rbegin(), h.rend());
  std::vector<float> w(win);
  RealCase c{r.data(), L, w.data()};
  // Grouping by the window's address: emulate with the window at the same alignment.
  std::vector<uint8_t> wbuf(wbytes + 32);
  uint8_t* wa = wbuf.data() + ((16 - reinterpret_cast<uintptr_t>(wbuf.data()) % 16) % 16) +
                (reinterpret_cast<uintptr_t>(s) % 16);
  std::memcpy(wa, win.data(), wbytes);
  c.s = reinterpret_cast<const float*>(wa);
  // The same alignment modulo 32 matters for the destination only; modulo 16 for the window.
  const std::vector<float> want = ExpectReal(level, c, reinterpret_cast<uintptr_t>(y), n);
  for (int o = 0; o < n; ++o) {
    float got;
    std::memcpy(&got, reinterpret_cast<const uint8_t*>(y) + 4 * o, 4);
    ASSERT_TRUE(SameFloat(got, want[static_cast<size_t>(o)]))
        << what << " L=" << L << " n=" << n << " s+" << soff << " y+" << yoff << " output " << o << ": " << got
        << " want " << want[static_cast<size_t>(o)];
  }
  for (int b = 0; b < yoff; ++b) ASSERT_EQ(ybuf[static_cast<size_t>(b)], 0x5A);
  for (size_t b = static_cast<size_t>(yoff) + 4 * static_cast<size_t>(n); b < ybuf.size(); ++b)
    ASSERT_EQ(ybuf[b], 0x5A);
}

TEST_P(FirDirect, RealOutputsFollowTheLevelsOrder) {
  std::mt19937 g(11);
  std::vector<int> taps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 31, 32, 33, 34, 35, 40, 64, 65, 66, 67, 69, 133, 134};
  std::vector<int> counts = {1, 2, 5, 8, 9, 15, 16, 17, 23, 31, 33, 40, 47, 64, 100};
  std::vector<int> soffs = {0, 4, 8, 12, 2}, yoffs = {0, 4, 8, 12, 16, 20, 24, 28, 1, 2};
  if (LightSweep()) {
    taps = {1, 4, 5, 31, 32, 35, 66};
    counts = {1, 9, 17, 40};
    yoffs = {0, 4, 12, 28, 2};
  }
  for (int L : taps) {
    const std::vector<float> h = RandomFloats(L, g);
    StateBuf sb;
    sb.mem.resize(static_cast<size_t>(k.bytes(0, L, 0)));
    ASSERT_EQ(k.init(&sb.st, h.data(), L, nullptr, sb.mem.data()), 0);
    for (int n : counts)
      for (int so : soffs)
        for (int yo : yoffs) {
          const std::vector<float> win = RandomFloats(n + L - 1, g);
          RealCaseAt(k, lv, sb.st, h, win, n, so, yo, "finite");
          if (HasFatalFailure()) return;
        }
  }
}

// A NaN or an infinity anywhere in the window: the grouped computation must give what the scalar sums give, which
// meet the zero entries of the level's tables with zeros.
TEST_P(FirDirect, RealNonFiniteSamplesMeetZeroEntriesAsZeros) {
  std::mt19937 g(12);
  for (int L : {5, 31, 32, 33, 66, 70}) {
    const std::vector<float> h = RandomFloats(L, g);
    StateBuf sb;
    sb.mem.resize(static_cast<size_t>(k.bytes(0, L, 0)));
    ASSERT_EQ(k.init(&sb.st, h.data(), L, nullptr, sb.mem.data()), 0);
    for (int n : {9, 17, 40, 57})
      for (int so : {0, 4, 2})
        for (int yo : {0, 4, 20})
          for (int at : {0, 3, L - 1, L + 2, n / 2 + L / 2, n + L - 2}) {
            std::vector<float> win = RandomFloats(n + L - 1, g);
            win[static_cast<size_t>(std::min(at, n + L - 2))] =
                at % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
            RealCaseAt(k, lv, sb.st, h, win, n, so, yo, "non-finite");
            if (HasFatalFailure()) return;
          }
  }
}

// Finite samples whose sums overflow: the outputs that come out infinite or NaN send the call through the guarded
// form, which must give every output the bits of the level's order, finite ones included.
TEST_P(FirDirect, RealOverflowingSumsKeepTheLevelsOrder) {
  std::mt19937 g(13);
  for (int L : {32, 33, 40, 66}) {
    const std::vector<float> h = RandomFloats(L, g);
    StateBuf sb;
    sb.mem.resize(static_cast<size_t>(k.bytes(0, L, 0)));
    ASSERT_EQ(k.init(&sb.st, h.data(), L, nullptr, sb.mem.data()), 0);
    for (int n : {17, 40, 57})
      for (int so : {0, 4})
        for (int yo : {0, 4, 20}) {
          std::vector<float> win = RandomFloats(n + L - 1, g);
          for (size_t i = 0; i < win.size(); i += 7) win[i] = (i % 2 ? 3e38f : -3e38f);
          RealCaseAt(k, lv, sb.st, h, win, n, so, yo, "overflowing");
          if (HasFatalFailure()) return;
        }
  }
}

// One tap: y = h * s exactly, at every level and alignment.
TEST_P(FirDirect, OneTapIsOneProduct) {
  const float h = 0.3f;
  std::vector<float> win(77);
  for (size_t i = 0; i < win.size(); ++i) win[i] = 1.0f + 0.001f * static_cast<float>(i);
  for (int yo : {0, 4, 8, 2}) {
    StateBuf sb;
    sb.mem.resize(static_cast<size_t>(k.bytes(0, 1, 0)));
    ASSERT_EQ(k.init(&sb.st, &h, 1, nullptr, sb.mem.data()), 0);
    std::vector<uint8_t> ybuf(4 * 77 + 8);
    auto* y = reinterpret_cast<float*>(ybuf.data() + yo);
    k.real(sb.st, win.data(), y, 77);
    for (int i = 0; i < 77; ++i) {
      float got;
      std::memcpy(&got, ybuf.data() + yo + 4 * i, 4);
      ASSERT_EQ(got, h * win[static_cast<size_t>(i)]) << i;
    }
  }
}

// ---- Complex data ---------------------------------------------------------------------------------------------

struct F2 {
  float re, im;
};
F2 operator+(F2 a, F2 b) { return {a.re + b.re, a.im + b.im}; }
F2 Fma(F2 a, F2 b, F2 c) { return {std::fmaf(a.re, b.re, c.re), std::fmaf(a.im, b.im, c.im)}; }

struct ComplexCase {
  const Complex32f* h;  // caller's order
  int L;
  const Complex32f* w;
  Complex32f S(int o, int j) const { return w[o + L - 1 - j]; }
  // The two factor pairs of each product and the rounded products.
  F2 Pa(int o, int j) const { return {S(o, j).re, S(o, j).im}; }
  F2 Pb(int j) const { return {h[j].re, h[j].re}; }
  F2 Qa(int o, int j) const { return {S(o, j).im, S(o, j).re}; }
  F2 Qb(int j) const { return {-h[j].im, h[j].im}; }
  F2 P(int o, int j) const { return {Pa(o, j).re * Pb(j).re, Pa(o, j).im * Pb(j).im}; }
  F2 Q(int o, int j) const { return {Qa(o, j).re * Qb(j).re, Qa(o, j).im * Qb(j).im}; }
  F2 FP(int o, int j, F2 c) const { return Fma(Pa(o, j), Pb(j), c); }
  F2 FQ(int o, int j, F2 c) const { return Fma(Qa(o, j), Qb(j), c); }
};

F2 TapByTap(const ComplexCase& c, int o, int form) {  // 0: (s + P) + Q, 1: s + (P + Q), 2: s + P, Q fused
  F2 a{0, 0};
  for (int j = c.L - 1; j >= 0; --j) {
    if (form == 0) a = (a + c.P(o, j)) + c.Q(o, j);
    else if (form == 1) a = a + (c.P(o, j) + c.Q(o, j));
    else a = c.FQ(o, j, a + c.P(o, j));
  }
  return a;
}
// The narrow levels: one to four taps.
F2 ShortForm(const ComplexCase& c, int o) {
  auto P = [&](int j) { return c.P(o, j); };
  auto Q = [&](int j) { return c.Q(o, j); };
  switch (c.L) {
    case 1: return P(0) + Q(0);
    case 2: return (P(1) + Q(1)) + (P(0) + Q(0));
    case 3: return (P(2) + P(1)) + ((P(0) + Q(2)) + (Q(1) + Q(0)));
    default: return ((P(3) + P(2)) + (P(1) + P(0))) + ((Q(3) + Q(2)) + (Q(1) + Q(0)));
  }
}
// The narrow levels from five taps, outputs in pairs.
F2 PairForm(const ComplexCase& c, int o) {
  auto P = [&](int j) { return c.P(o, j); };
  auto Q = [&](int j) { return c.Q(o, j); };
  F2 a{0, 0};
  int j = c.L - 1;
  for (; j >= 3; j -= 4) a = (a + ((P(j) + P(j - 1)) + (P(j - 2) + P(j - 3)))) + ((Q(j) + Q(j - 1)) + (Q(j - 2) + Q(j - 3)));
  if (j == 2) a = (a + (Q(1) + Q(0))) + ((P(2) + P(1)) + (P(0) + Q(2)));
  if (j == 1) a = a + ((P(1) + P(0)) + (Q(1) + Q(0)));
  if (j == 0) a = a + (P(0) + Q(0));
  return a;
}
// The wide levels' chunk passes: chunks of four from the top; e9 sums a chunk pairwise and adds it to the value
// the earlier passes left; l9 uses the fused chains of its four-output step (the library uses them for the pairs
// and single outputs of a pass too).
F2 ChunkForm(const ComplexCase& c, int o, bool fused) {
  auto P = [&](int j) { return c.P(o, j); };
  auto Q = [&](int j) { return c.Q(o, j); };
  auto FP = [&](int j, F2 x) { return c.FP(o, j, x); };
  auto FQ = [&](int j, F2 x) { return c.FQ(o, j, x); };
  F2 D{0, 0};
  for (int a = c.L - 1; a >= 0; a -= 4) {
    const int n = std::min(4, a + 1);
    const bool first = a == c.L - 1;
    F2 S;
    if (!fused) {
      if (n == 4) S = ((P(a) + P(a - 1)) + (P(a - 2) + P(a - 3))) + ((Q(a) + Q(a - 1)) + (Q(a - 2) + Q(a - 3)));
      else if (n == 3) S = ((P(a) + P(a - 1)) + P(a - 2)) + ((Q(a) + Q(a - 1)) + Q(a - 2));
      else if (n == 2) S = (P(a) + P(a - 1)) + (Q(a) + Q(a - 1));
      else S = P(a) + Q(a);
      D = first ? S : S + D;
      continue;
    }
    if (n == 1) {
      D = first ? FP(a, Q(a)) : FP(a, FQ(a, D));
    } else if (n == 2) {
      S = FP(a, FP(a - 1, FQ(a, Q(a - 1))));
      D = first ? S : S + D;
    } else if (n == 3) {
      S = FP(a, FP(a - 1, FP(a - 2, FQ(a - 2, FQ(a, Q(a - 1))))));
      D = first ? S : S + D;
    } else {
      const F2 q = FQ(a - 3, FQ(a - 2, FQ(a - 1, Q(a))));
      if (first) {
        D = FP(a - 3, FP(a - 2, FP(a - 1, P(a)))) + q;
      } else {
        const F2 c1 = FP(a - 1, FP(a - 3, D));
        const F2 c2 = FP(a, FP(a - 2, q));
        D = c2 + c1;
      }
    }
  }
  return D;
}

std::vector<F2> ExpectComplex(int level, const ComplexCase& c, uintptr_t da, int n) {
  std::vector<F2> y(static_cast<size_t>(n));
  const uintptr_t wa = reinterpret_cast<uintptr_t>(c.w);
  auto fill = [&](int a, int b, auto f) {
    for (int o = a; o < b; ++o) y[static_cast<size_t>(o)] = f(o);
  };
  if (level <= 4) {
    int k = 0;
    if (da % 16 == 8) {
      y[0] = TapByTap(c, 0, 1);
      k = 1;
    }
    if (c.L <= 4) {
      fill(k, n, [&](int o) { return ShortForm(c, o); });
    } else {
      const int end = n - (n - k) % 2;
      fill(k, end, [&](int o) { return PairForm(c, o); });
      fill(end, n, [&](int o) { return TapByTap(c, o, 0); });
    }
    return y;
  }
  const int tap = level == 6 ? 2 : 0;
  if (da % 8 || wa % 8) {
    fill(0, n, [&](int o) { return TapByTap(c, o, tap); });
    return y;
  }
  const int m = std::min(n, static_cast<int>((32 - da % 32) / 8 % 4));
  fill(0, m, [&](int o) { return TapByTap(c, o, tap); });
  fill(m, n, [&](int o) { return ChunkForm(c, o, level == 6); });
  return y;
}

TEST_P(FirDirect, ComplexOutputsFollowTheLevelsOrder) {
  std::mt19937 g(13);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<int> taps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 17, 33, 64};
  std::vector<int> counts = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 40};
  std::vector<int> offs = {0, 8, 16, 24, 4};
  if (LightSweep()) {
    taps = {1, 3, 4, 5, 7, 8, 17};
    counts = {1, 2, 5, 9, 17};
  }
  for (int L : taps) {
    std::vector<Complex32f> h(static_cast<size_t>(L));
    for (auto& v : h) v = {u(g), u(g)};
    StateBuf sb;
    sb.mem.resize(static_cast<size_t>(k.bytes(1, L, 0)));
    ASSERT_EQ(k.initC(&sb.st, h.data(), L, nullptr, sb.mem.data()), 0);
    for (int n : counts)
      for (int wo : offs)
        for (int d0 : offs) {
          std::vector<Complex32f> win(static_cast<size_t>(n + L - 1));
          for (auto& v : win) v = {u(g), u(g)};
          const size_t wbytes = sizeof(Complex32f) * win.size();
          std::vector<uint8_t> wbuf(32 + wbytes);
          uint8_t* wp = wbuf.data() + (32 - reinterpret_cast<uintptr_t>(wbuf.data()) % 32) % 32 + wo;
          if (wp + wbytes > wbuf.data() + wbuf.size()) wp -= 32;
          std::memcpy(wp, win.data(), wbytes);
          std::vector<uint8_t> ybuf(64 + 8 * static_cast<size_t>(n) + 64, 0x5A);
          uint8_t* yp = ybuf.data() + (32 - reinterpret_cast<uintptr_t>(ybuf.data()) % 32) % 32 + d0;
          k.complex(sb.st, reinterpret_cast<const Complex32f*>(wp), reinterpret_cast<Complex32f*>(yp), n);
          std::vector<Complex32f> got(static_cast<size_t>(n));
          std::memcpy(got.data(), yp, 8 * static_cast<size_t>(n));
          for (uint8_t* b = ybuf.data(); b < yp; ++b) ASSERT_EQ(*b, 0x5A);
          for (uint8_t* b = yp + 8 * n; b < ybuf.data() + ybuf.size(); ++b) ASSERT_EQ(*b, 0x5A);
          if (lv == 0) {  // the generic level's order is its own: within rounding of the exact sum
            for (int o = 0; o < n; ++o) {
              std::complex<double> e = 0;
              double bound = 0;
              for (int j = 0; j < L; ++j) {
                const Complex32f s = win[static_cast<size_t>(o + L - 1 - j)], t = h[static_cast<size_t>(j)];
                e += std::complex<double>(t.re, t.im) * std::complex<double>(s.re, s.im);
                bound += (std::fabs(t.re) + std::fabs(t.im)) * (std::fabs(s.re) + std::fabs(s.im));
              }
              ASSERT_LE(std::abs(std::complex<double>(got[o].re, got[o].im) - e), 2.5e-7 * 2 * L * bound + 1e-30);
            }
            continue;
          }
          ComplexCase c{h.data(), L, reinterpret_cast<const Complex32f*>(wp)};
          const std::vector<F2> want = ExpectComplex(lv, c, reinterpret_cast<uintptr_t>(yp), n);
          for (int o = 0; o < n; ++o)
            ASSERT_TRUE(SameFloat(got[o].re, want[o].re) && SameFloat(got[o].im, want[o].im))
                << "L=" << L << " n=" << n << " w+" << wo << " d+" << d0 << " output " << o << ": (" << got[o].re
                << ", " << got[o].im << ") want (" << want[o].re << ", " << want[o].im << ")";
        }
  }
}

QUILLON_AT_EVERY_LEVEL(FirDirect);

}  // namespace
}  // namespace quillon::test
