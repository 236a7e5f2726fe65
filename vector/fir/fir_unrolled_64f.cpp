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
#include <initializer_list>
#include <string>
#include <utility>

#include "frame/simd.h"
#include "vector/fir/fir.h"

namespace quillon::QUILLON_LEVEL_NS {
#include "vector/fir/fir_entries.inc"

#if QUILLON_LEVEL >= 4
namespace {

inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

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
using V2 = simd::Vec<double, 16>;
inline constexpr int kY8Chunk = 66;

// m outputs (a multiple of 12) of one chunk of P pairs; the history lies on a 16-byte boundary.
template <int P>
void BlockY8(const double* a, const double* b, const double* x, double* y, int m, bool add) {
  for (int i0 = 0; i0 < m; i0 += 12) {
    V2 ev[6], od[6];
    for (int p = 0; p < P; ++p) {
      const V2 ap = simd::Load<V2>(a + 2 * p), bp = simd::Load<V2>(b + 2 * p);
      for (int j = 0; j < 6; ++j) {
        const V2 w = simd::Load<V2>(x + i0 + 2 * j + 2 * p);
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
using V4 = simd::Vec<double, 32>;
inline constexpr int kWideChunk = 64;

inline V4 PairOf(const double* t) {
  const V2 v = simd::Load<V2>(t);
  return V4{v[0], v[1], v[0], v[1]};
}
// (a0 + a1, b0 + b1, a2 + a3, b2 + b3): the chunk sums of four neighbouring outputs.
inline V4 PairSums(V4 a, V4 b) { return V4{a[0] + a[1], b[0] + b[1], a[2] + a[3], b[2] + b[3]}; }

inline void Put(double* y, V4 s, bool add) {
  simd::Store(y, add ? simd::Load<V4>(y) + s : s);
}

// Pairs of the last chunk for the taps that remain: 32 from 62 on, else r / 2 + 1.
inline int PairsFor(int r) { return r >= 62 ? 32 : r / 2 + 1; }

// e9: M outputs (a multiple of 8) of one chunk of P pairs, products added from the lowest pair up.
template <int P>
void BlockE9(const double* a, const double* b, const double* x, double* y, int M, bool add) {
  for (int i = 0; i < M; i += 8) {
    V4 w[P + 2];
    for (int u = 0; u < P + 2; ++u) w[u] = simd::Load<V4>(x + i + 2 * u);
    V4 A, B, C, D;
    for (int p = 0; p < P; ++p) {
      const V4 ap = PairOf(a + 2 * p), bp = PairOf(b + 2 * p);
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

#if QUILLON_LEVEL >= 6
// l9: the lane sums of one pair count, as programs of a small stack machine over four-lane vectors. A chain
// [a, b, c] is the product of pair a, rounded, then pairs b and c added by fused multiply-adds; G(p) stands for
// [p+2, p] + [p+3, p+1]; F(S, p) adds pair p to S by one fused multiply-add; + is a rounded addition.
enum : uint8_t { kProd, kFma, kAdd, kEnd };
struct Op {
  uint8_t code, pair;
};
inline constexpr int kMaxOps = 128;
struct Program {
  Op op[kMaxOps];
};

// First half of a group (outputs 0 to 3); the second half (outputs 4 to 7) chains its lowest pairs in the regular
// order where this differs (see Rewrite).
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

// Compiles one tree into postfix operations.
class Compiler {
 public:
  Compiler(const char* s, Program& out) : s_(s), out_(out) {}
  void Run() {
    Sum();
    Emit(kEnd, 0);
  }

 private:
  void Emit(uint8_t code, int pair) { out_.op[n_++] = Op{code, uint8_t(pair)}; }
  int Number() {
    int v = 0;
    while (*s_ >= '0' && *s_ <= '9') v = 10 * v + (*s_++ - '0');
    return v;
  }
  void Chain(std::initializer_list<int> pairs) {
    bool first = true;
    for (int p : pairs) Emit(first ? kProd : kFma, p), first = false;
  }
  void Term() {
    const char c = *s_++;
    if (c == '[') {
      Emit(kProd, Number());
      while (*s_ == ',') ++s_, Emit(kFma, Number());
      ++s_;  // ]
    } else if (c == 'G') {
      ++s_;  // (
      const int p = Number();
      ++s_;  // )
      Chain({p + 2, p});
      Chain({p + 3, p + 1});
      Emit(kAdd, 0);
    } else if (c == 'F') {
      ++s_;  // (
      Sum();
      ++s_;  // ,
      Emit(kFma, Number());
      ++s_;  // )
    } else {  // (
      Sum();
      ++s_;  // )
    }
  }
  void Sum() {
    Term();
    while (*s_ == '+') {
      ++s_;
      Term();
      Emit(kAdd, 0);
    }
  }
  const char* s_;
  Program& out_;
  int n_ = 0;
};

// The second half's tree: the lowest pairs chained in the regular order.
std::string Rewrite(std::string t) {
  const std::pair<const char*, const char*> swaps[] = {
      {"([1,0]+[3,2])", "G(0)"},
      {"[1,2,0]", "[2,1,0]"},
      {"[4,3,1,2,0]", "[4,3,2,1,0]"},
      {"([4,1,0]+[5,3,2])", "([4,2,0]+[5,3,1])"},
  };
  for (const auto& [from, to] : swaps) {
    const size_t at = t.rfind(from);
    if (at != std::string::npos) t.replace(at, std::strlen(from), to);
  }
  return t;
}

struct Programs {
  Program half[2][32];
  Programs() {
    for (int P = 0; P < 32; ++P) {
      Compiler(kTrees[P], half[0][P]).Run();
      const std::string second = Rewrite(kTrees[P]);
      Compiler(second.c_str(), half[1][P]).Run();
    }
  }
};

const Programs& TreePrograms() {
  static const Programs programs;
  return programs;
}

// Runs a program for two accumulators at once: the first copy against windows w[2p + shift ..] and the second copy
// against the same windows (the even and the odd outputs of one half).
inline void RunTree(const Program& prog, const double* a, const double* b, const double* x, V4& ra, V4& rb) {
  V4 sa[16], sb[16];
  int top = -1;
  for (const Op* o = prog.op;; ++o) {
    const int p = o->pair;
    switch (o->code) {
      case kProd: {
        const V4 w = simd::Load<V4>(x + 2 * p);
        ++top;
        sa[top] = simd::Rounded(PairOf(a + 2 * p) * w);
        sb[top] = simd::Rounded(PairOf(b + 2 * p) * w);
        break;
      }
      case kFma: {
        const V4 w = simd::Load<V4>(x + 2 * p);
        sa[top] = simd::Fma(PairOf(a + 2 * p), w, sa[top]);
        sb[top] = simd::Fma(PairOf(b + 2 * p), w, sb[top]);
        break;
      }
      case kAdd:
        sa[top - 1] = sa[top - 1] + sa[top];
        sb[top - 1] = sb[top - 1] + sb[top];
        --top;
        break;
      default:
        ra = sa[0];
        rb = sb[0];
        return;
    }
  }
}

void BlockL9(const double* a, const double* b, const double* x, double* y, int M, int P, bool add) {
  const Programs& progs = TreePrograms();
  const Program& first = progs.half[0][P - 1];
  const Program& second = progs.half[1][P - 1];
  for (int i = 0; i < M; i += 8) {
    V4 A, B, C, D;
    RunTree(first, a, b, x + i, A, B);
    RunTree(second, a, b, x + i + 4, C, D);
    Put(y + i, PairSums(A, B), add);
    Put(y + i + 4, PairSums(C, D), add);
  }
}
#endif

using BlockWideFn = void (*)(const double*, const double*, const double*, double*, int, bool);
template <size_t... I>
constexpr auto BlocksE9(std::index_sequence<I...>) {
  return std::array<BlockWideFn, sizeof...(I)>{&BlockE9<int(I) + 1>...};
}

// The grouped part of the e9 and l9 kernels: M outputs through every chunk of 64 entries.
void Grouped(const double* t, const double* x, double* y, int M, int L) {
  if (M == 0) return;
  const int E = (L + 2) & ~1;
  for (int c = 0; L - kWideChunk * c >= 0; ++c) {
    const int P = PairsFor(L - kWideChunk * c);
    const int at = kWideChunk * c;
#if QUILLON_LEVEL >= 6
    BlockL9(t + at, t + E + at, x + at, y, M, P, c > 0);
#else
    static constexpr auto kBlocks = BlocksE9(std::make_index_sequence<kWideChunk / 2>());
    kBlocks[size_t(P - 1)](t + at, t + E + at, x + at, y, M, c > 0);
#endif
  }
}

// Plain outputs four side by side, then one at a time (grouping changes no result).
void Simple(const double* h, const double* x, double* y, int n, int L) { PlainRun(h, x, y, n, L); }

void UnrolledWide(const double* t, const double* x, double* y, int n, int L) {
  // e9 aligns the destination, l9 the history.
  const uintptr_t a = kLevel == 5 ? Addr(y) : Addr(x);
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
  if constexpr (kLevel == 4) UnrolledY8(table, x, dst, N, L);
  else UnrolledWide(table, x, dst, N, L);
}
#endif

}  // namespace quillon::QUILLON_LEVEL_NS
