// Tap-count-unrolled real-tap kernels on the double history: the non-zero mode of the y8 direct kernel and of the
// e9 and l9 direct kernels. They compute the sums of mode 0, y[i] = sum over k < L of h[k] * x[i+k], but read the
// paired tap table and add in an order of their own:
//
//   paired table for L taps, E = (L + 2) & ~1 doubles per copy: copy A = h[0..L-1] then zeros (two for even L,
//   one for odd L); copy B, directly behind A = 0, h[0..L-1], then one zero for even L.
//
// In the grouped part two neighbouring outputs share every history pair: an output at an even position of its
// group applies A to its window x[i..], one at an odd position applies B to x[i-1..]. Each output sums its even
// and its odd table entries separately (its two lanes) and adds the lanes at the end, chunk by chunk for long
// filters (y8: 66 entries a chunk, e9 and l9: 64), chunk sums added into the destination in chunk order. The zero
// entries meet the samples that border a window (after it through A; before it, and after it for even L, through
// B), so an infinite or NaN neighbour makes such an output NaN; for even L the e9 and l9 grouped parts read
// x[N+L-1], one sample past the last window, when they end at the last output. Outputs outside the grouped part
// are plain sums from +0.0 in tap order over their window only.
//
//   y8: aligns on the history (16 bytes); twelve outputs an iteration in two-lane vectors, products added from
//       the lowest pair up; the grouped part stops 12 to 23 outputs before the end.
//   e9: aligns on the destination (32 bytes); eight outputs an iteration in four-lane vectors, products added from
//       the lowest pair up.
//   l9: aligns on the history (32 bytes); eight outputs an iteration, each lane sum a fixed tree of fused
//       multiply-add chains per pair count.
#include "frame/level.h"

#include <cstdint>
#include <array>
#include <cstring>
#include <utility>

#include "filters/fir/fir.h"
#include "frame/simd.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/fir/fir_entries.inc"

#if QUILLON_LEVEL >= QUILLON_Y8
namespace {

using fir::Addr;

// Sequential sum from +0.0 over one window, products rounded (never fused).
inline double Plain(const double* h, const double* x, int L) {
  double s = 0.0;
  for (int k = 0; k < L; ++k) s = s + simd::Rounded(simd::LoadOne(h + k) * simd::LoadOne(x + k));
  return s;
}
inline void PlainRun(const double* h, const double* x, double* y, int n, int L) {
  for (int i = 0; i < n; ++i) simd::StoreOne(y + i, Plain(h, x + i, L));
}

// y8 ---------------------------------------------------------------------------------------------------------------
inline constexpr int kY8Chunk = 66;

// m outputs (a multiple of 12) of one chunk of P pairs; the history lies on a 16-byte boundary.
template <int P>
void BlockY8(const double* a, const double* b, const double* x, double* y, int m, bool add) {
  for (int i0 = 0; i0 < m; i0 += 12) {
    VD2 ev[6], od[6];
    for (int p = 0; p < P; ++p) {
      const VD2 ap = simd::Load<VD2>(a + 2 * p), bp = simd::Load<VD2>(b + 2 * p);
      for (int j = 0; j < 6; ++j) {
        const VD2 w = simd::Load<VD2>(x + i0 + 2 * j + 2 * p);
        if (p == 0) {
          ev[j] = ap * w;
          od[j] = bp * w;
        } else {
          ev[j] = ev[j] + simd::Rounded(ap * w);
          od[j] = od[j] + simd::Rounded(bp * w);
        }
      }
    }
    for (int j = 0; j < 6; ++j) {
      double* o = y + i0 + 2 * j;
      const double se = ev[j][0] + ev[j][1], so = od[j][0] + od[j][1];
      simd::StoreOne(o, add ? simd::LoadOne(o) + se : se);
      simd::StoreOne(o + 1, add ? simd::LoadOne(o + 1) + so : so);
    }
  }
}

using BlockY8Fn = void (*)(const double*, const double*, const double*, double*, int, bool);
template <size_t... I>
constexpr auto BlocksY8(std::index_sequence<I...>) {
  return std::array<BlockY8Fn, sizeof...(I)>{&BlockY8<int(I) + 1>...};
}

void UnrolledY8(const double* t, const double* x, double* y, int N, int L) {
  const int E = (L + 2) & ~1;
  const double* A = t;
  // Prologue: plain outputs until the history is on a 16-byte boundary with more than 24 outputs left.
  while (N > 0 && (Addr(x) % 16 != 0 || N <= 24)) {
    simd::StoreOne(y, Plain(A, x, L));
    ++x, ++y, --N;
  }
  if (N == 0) return;
  static constexpr auto kBlocks = BlocksY8(std::make_index_sequence<kY8Chunk / 2>());
  const int m = 12 * (N / 12 - 1);
  for (int c = 0; kY8Chunk * c < E; ++c) {
    const int rest = E - kY8Chunk * c;
    const int P = rest >= kY8Chunk ? kY8Chunk / 2 : rest / 2;
    kBlocks[size_t(P - 1)](A + kY8Chunk * c, A + E + kY8Chunk * c, x + kY8Chunk * c, y, m, c > 0);
  }
  PlainRun(A, x + m, y + m, N - m, L);
}

// e9 and l9 ---------------------------------------------------------------------------------------------------------
inline constexpr int kWideChunk = 64;

inline VD4 PairOf(const double* t) {
  const VD2 v = simd::Load<VD2>(t);
  return VD4{v[0], v[1], v[0], v[1]};
}
// (a0 + a1, b0 + b1, a2 + a3, b2 + b3): the chunk sums of four neighbouring outputs.
inline VD4 PairSums(VD4 a, VD4 b) { return VD4{a[0] + a[1], b[0] + b[1], a[2] + a[3], b[2] + b[3]}; }

inline void Put(double* y, VD4 s, bool add) {
  simd::Store(y, add ? simd::Load<VD4>(y) + s : s);
}

// Pairs of the last chunk for the taps that remain: 32 from 62 on, else r / 2 + 1.
inline int PairsFor(int r) { return r >= 62 ? 32 : r / 2 + 1; }

// e9: M outputs (a multiple of 8) of one chunk of P pairs, products added from the lowest pair up.
template <int P>
void BlockE9(const double* a, const double* b, const double* x, double* y, int M, bool add) {
  for (int i = 0; i < M; i += 8) {
    VD4 w[P + 2];
    for (int u = 0; u < P + 2; ++u) w[u] = simd::Load<VD4>(x + i + 2 * u);
    VD4 A, B, C, D;
    for (int p = 0; p < P; ++p) {
      const VD4 ap = PairOf(a + 2 * p), bp = PairOf(b + 2 * p);
      if (p == 0) {
        A = ap * w[0], B = bp * w[0], C = ap * w[2], D = bp * w[2];
      } else {
        A = A + ap * w[p], B = B + bp * w[p];
        C = C + ap * w[p + 2], D = D + bp * w[p + 2];
      }
    }
    Put(y + i, PairSums(A, B), add);
    Put(y + i + 4, PairSums(C, D), add);
  }
}

#if QUILLON_LEVEL >= QUILLON_L9
// l9: the lane sums of one pair count, compiled (at compile time) into straight-line programs of a small stack
// machine over four-lane vectors. A chain [a, b, c] is the product of pair a, rounded, then pairs b and c added by
// fused multiply-adds; G(p) stands for [p+2, p] + [p+3, p+1]; F(S, p) adds pair p to S by one fused multiply-add;
// + is a rounded addition.
enum : uint8_t { kProd, kFma, kAdd };
struct Op {
  uint8_t code, pair, top;  // top: the stack slot the operation leaves its result in
};
inline constexpr int kMaxOps = 128;
struct Program {
  Op op[kMaxOps];
  int n;
};

// First half of a group (outputs 0 to 3); the second half (outputs 4 to 7) chains its lowest pairs in the regular
// order where this differs (see kRegular).
constexpr const char* kTrees[32] = {
    "[0]",
    "[1,0]",
    "[1,0,2]",
    "[1,0,2,3]",
    "[1,0,2,3,4]",
    "[1,0,2,3,4,5]",
    "G(3)+[1,2,0]",
    "G(4)+([1,0]+[3,2])",
    "F([3,0]+[4,2],1)+G(5)",
    "(G(6)+G(2))+[1,0]",
    "(G(7)+G(3))+[1,2,0]",
    "(G(8)+G(4))+([1,0]+[3,2])",
    "(G(9)+G(5))+[4,3,1,2,0]",
    "(G(10)+G(6))+([4,1,0]+[5,3,2])",
    "(G(11)+G(7))+(G(3)+[1,2,0])",
    "(G(12)+G(8))+(G(4)+([1,0]+[3,2]))",
    "(F(G(9),1)+(G(5)+([3,0]+[4,2])))+G(13)",
    "((G(14)+G(10))+(G(6)+G(2)))+[1,0]",
    "((G(15)+G(11))+(G(7)+G(3)))+[1,2,0]",
    "((G(16)+G(12))+(G(8)+G(4)))+([1,0]+[3,2])",
    "((G(17)+G(13))+(G(9)+G(5)))+[4,3,1,2,0]",
    "((G(18)+G(14))+(G(10)+G(6)))+([4,1,0]+[5,3,2])",
    "((G(19)+G(15))+(G(11)+G(7)))+(G(3)+[1,2,0])",
    "((G(20)+G(16))+(G(12)+G(8)))+(G(4)+([1,0]+[3,2]))",
    "((G(21)+G(17))+(G(13)+G(9)))+(F([3,0]+[4,2],1)+G(5))",
    "((G(22)+G(18))+(G(14)+G(10)))+((G(6)+G(2))+[1,0])",
    "((G(23)+G(19))+(G(15)+G(11)))+((G(7)+G(3))+[1,2,0])",
    "((G(24)+G(20))+(G(16)+G(12)))+((G(8)+G(4))+([1,0]+[3,2]))",
    "((G(25)+G(21))+(G(17)+G(13)))+((G(9)+G(5))+[4,3,1,2,0])",
    "((G(26)+G(22))+(G(18)+G(14)))+((G(10)+G(6))+([4,1,0]+[5,3,2]))",
    "((G(27)+G(23))+(G(19)+G(15)))+((G(11)+G(7))+(G(3)+[1,2,0]))",
    "((G(28)+G(24))+(G(20)+G(16)))+((G(12)+G(8))+(G(4)+([1,0]+[3,2])))",
};

// The second half's lowest pairs: the first pattern of each row found in a tree (searched from the right) is
// replaced by the second.
inline constexpr const char* kRegular[4][2] = {
    {"([1,0]+[3,2])", "G(0)"},
    {"[1,2,0]", "[2,1,0]"},
    {"[4,3,1,2,0]", "[4,3,2,1,0]"},
    {"([4,1,0]+[5,3,2])", "([4,2,0]+[5,3,1])"},
};

struct Text {
  char c[96] = {};
  int n = 0;
};

constexpr int Length(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

constexpr Text TreeText(int P, bool second) {
  Text t;
  const char* s = kTrees[P - 1];
  t.n = Length(s);
  for (int i = 0; i < t.n; ++i) t.c[i] = s[i];
  if (!second) return t;
  for (const auto& row : kRegular) {
    const int fl = Length(row[0]), tl = Length(row[1]);
    for (int at = t.n - fl; at >= 0; --at) {
      bool match = true;
      for (int i = 0; i < fl && match; ++i) match = t.c[at + i] == row[0][i];
      if (!match) continue;
      Text r;
      for (int i = 0; i < at; ++i) r.c[r.n++] = t.c[i];
      for (int i = 0; i < tl; ++i) r.c[r.n++] = row[1][i];
      for (int i = at + fl; i < t.n; ++i) r.c[r.n++] = t.c[i];
      t = r;
      break;
    }
  }
  return t;
}

// Compiles one tree into postfix operations.
class Compiler {
 public:
  constexpr explicit Compiler(const Text& t) : t_(t) {}
  constexpr Program Run() {
    Sum();
    return out_;
  }

 private:
  constexpr char Peek() const { return t_.c[i_]; }
  constexpr char Next() { return t_.c[i_++]; }
  constexpr void Emit(uint8_t code, int pair) {
    if (code == kProd) ++top_;
    if (code == kAdd) --top_;
    out_.op[out_.n++] = Op{code, uint8_t(pair), uint8_t(top_)};
  }
  constexpr int Number() {
    int v = 0;
    while (Peek() >= '0' && Peek() <= '9') v = 10 * v + (Next() - '0');
    return v;
  }
  constexpr void Term() {
    const char c = Next();
    if (c == '[') {
      Emit(kProd, Number());
      while (Peek() == ',') Next(), Emit(kFma, Number());
      Next();  // ]
    } else if (c == 'G') {
      Next();  // (
      const int p = Number();
      Next();  // )
      Emit(kProd, p + 2), Emit(kFma, p);
      Emit(kProd, p + 3), Emit(kFma, p + 1);
      Emit(kAdd, 0);
    } else if (c == 'F') {
      Next();  // (
      Sum();
      Next();  // ,
      Emit(kFma, Number());
      Next();  // )
    } else {  // (
      Sum();
      Next();  // )
    }
  }
  constexpr void Sum() {
    Term();
    while (Peek() == '+') {
      Next();
      Term();
      Emit(kAdd, 0);
    }
  }
  Text t_;
  Program out_{};
  int i_ = 0, top_ = -1;
};

template <int P, bool kSecond>
inline constexpr Program kProgram = Compiler(TreeText(P, kSecond)).Run();

// One operation for both accumulators of a half: the first copy (even outputs) and the second copy (odd outputs),
// both against the windows from x.
template <Op o>
inline void Step(const double* a, const double* b, const double* x, VD4* sa, VD4* sb) {
  const int p = o.pair;
  if constexpr (o.code == kAdd) {
    sa[o.top] = sa[o.top] + sa[o.top + 1];
    sb[o.top] = sb[o.top] + sb[o.top + 1];
  } else {
    const VD4 w = simd::Load<VD4>(x + 2 * p);
    if constexpr (o.code == kProd) {
      sa[o.top] = simd::Rounded(PairOf(a + 2 * p) * w);
      sb[o.top] = simd::Rounded(PairOf(b + 2 * p) * w);
    } else {
      sa[o.top] = simd::Fma(PairOf(a + 2 * p), w, sa[o.top]);
      sb[o.top] = simd::Fma(PairOf(b + 2 * p), w, sb[o.top]);
    }
  }
}

template <const Program& kProg, size_t... I>
inline void RunTree(const double* a, const double* b, const double* x, VD4& ra, VD4& rb,
                    std::index_sequence<I...>) {
  VD4 sa[16], sb[16];
  (Step<kProg.op[I]>(a, b, x, sa, sb), ...);
  ra = sa[0];
  rb = sb[0];
}

template <int P>
void BlockL9(const double* a, const double* b, const double* x, double* y, int M, bool add) {
  constexpr const Program& first = kProgram<P, false>;
  constexpr const Program& second = kProgram<P, true>;
  for (int i = 0; i < M; i += 8) {
    VD4 A, B, C, D;
    RunTree<first>(a, b, x + i, A, B, std::make_index_sequence<size_t(first.n)>());
    RunTree<second>(a, b, x + i + 4, C, D, std::make_index_sequence<size_t(second.n)>());
    Put(y + i, PairSums(A, B), add);
    Put(y + i + 4, PairSums(C, D), add);
  }
}
#endif

using BlockWideFn = void (*)(const double*, const double*, const double*, double*, int, bool);
template <size_t... I>
constexpr auto BlocksWide(std::index_sequence<I...>) {
#if QUILLON_LEVEL >= QUILLON_L9
  return std::array<BlockWideFn, sizeof...(I)>{&BlockL9<int(I) + 1>...};
#else
  return std::array<BlockWideFn, sizeof...(I)>{&BlockE9<int(I) + 1>...};
#endif
}

// The grouped part of the e9 and l9 kernels: M outputs through every chunk of 64 entries.
void Grouped(const double* t, const double* x, double* y, int M, int L) {
  if (M == 0) return;
  static constexpr auto kBlocks = BlocksWide(std::make_index_sequence<kWideChunk / 2>());
  const int E = (L + 2) & ~1;
  for (int c = 0; L - kWideChunk * c >= 0; ++c) {
    const int at = kWideChunk * c;
    kBlocks[size_t(PairsFor(L - at) - 1)](t + at, t + E + at, x + at, y, M, c > 0);
  }
}

// Plain outputs four side by side, then one at a time (grouping changes no result).
void Simple(const double* h, const double* x, double* y, int n, int L) { PlainRun(h, x, y, n, L); }

void UnrolledWide(const double* t, const double* x, double* y, int n, int L) {
  // e9 aligns the destination, l9 the history.
  const uintptr_t a = kLevel == kE9 ? Addr(y) : Addr(x);
  if (a % 4 != 0) {
    Simple(t, x, y, n, L);
    return;
  }
  int lead = int((8 - (a % 32) / 8) % 8);
  if (lead > n) lead = n;
  Simple(t, x, y, lead, L);
  x += lead, y += lead, n -= lead;
  const int M = n & ~7;
  Grouped(t, x, y, M, L);
  Simple(t, x + M, y + M, n - M, L);
}

}  // namespace

void ownsFIRDirectUnrolled_64f(const double* table, const double* x, double* dst, int N, int L, int /*mode*/) {
  if (N <= 0) return;
  if constexpr (kLevel == kY8) UnrolledY8(table, x, dst, N, L);
  else UnrolledWide(table, x, dst, N, L);
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
