// Whether a record's block method is sound for its taps, decided once when the record is built (every kind, every
// vector level; the generic level has no blocks). A long call is sound when it is finite and strays from the exact
// recurrence on the record's taps at most 16 times as far as one-sample steps do, or at most 2^-20 of the larger of
// the input's and the output's peak. Where the block method would not be, every block of the record takes
// one-sample steps.
//
// The decision is read from the taps and the tables, without running either road (a 32f cascade may run the first 32
// samples of three held tones through its sections in double, below). The block method makes L outputs per step
// (four; eight for real order 2 at the AVX levels) from the N outputs before them and the step's inputs, through
// look-ahead weights F~ formed from the rounded taps and rounded themselves. With y the exact outputs, its
// outputs obey y^[n+j] = sum_m F~[m][j] y^[n-m] + (the inputs' terms) + r_j (r_j the lane's rounding), and the exact
// weights F carry the exact recurrence, so its error is the response of the filter's own feedback 1/A to the lanes'
// forcing f_j = sum_m (F~ - F)[m][j] y[n-m] + (the inputs' terms with their weights' errors) + r_j, which enters the
// recurrence as v'_j = f_j - sum_{k=1..j} c_k f_{j-k} (a lane's error reaches the later lanes of its step only
// through the next step). The one-sample steps round every delay update, and their errors go through the same 1/A.
// So both roads' deviations are computed, for each biquad section or for the order-N filter, for tones at the
// frequencies that tell (each pole's angle, and the held frequencies 0, a quarter and half a turn):
// - the weights' errors, a fixed linear map of the signal: a tone makes an L-periodic forcing whose parts land at
//   w + 2 pi k / L and are multiplied by 1 / |A| there. Near a pole this grows as 1 / |A|^2; a one-sample step has
//   no such error, its taps being the record's own;
// - the rounding, as noise: variance eps^2 / 3 per product and per sum (as large as the sum it makes), through the
//   energy each injection leaves behind (from the autocorrelation of 1/A's impulse response);
// - for held inputs the blocks' rounding repeats with the lanes' period, and its parts away from the input's own
//   frequency (where the steps' repeating rounding lies, with its mirror for real data) are the blocks' alone: a
//   resonance a quarter turn away multiplies only theirs. Each lane's enters the recurrence as its forcing does,
//   less what the later lanes of its step do not see. In a cascade of several real sections both roads' repeating
//   rounding is weighed where it lies instead, each part through 1/A and the later sections at its own frequency
//   (a later section that removes the input need not remove the blocks' parts at 0 or a quarter turn), against a
//   floor of the output's peak with the tone's start (its first samples through the sections, in double); a direct
//   form weighs them both ways;
// - at a pole's angle, for a complex direct form or single section, the weights' part alone against the floor: a
//   tone beside the pole (complex tones lie anywhere) meets that steady part on every draw, while the steps'
//   deviation, mostly the tone's own rounding landing in the resonance, may be a small draw;
// - what the start of an input leaves behind, a free response a p^t of each pole: the rounded weights move the
//   L-step eigenvalue p^L, so the blocks stray by up to a |d lambda| / (L |lambda| e (1 - |p|)), against the steps'
//   noise over the decay.
// A section's errors reach the output through the sections after it, and at each frequency the sections' errors add
// (coherent parts as amplitudes, noise as variances); the floor is a share of the record's own input and output.
// A filter whose recurrence is not finite keeps its blocks (the steps have nothing to keep); one that is not stable,
// or whose poles are not found, takes steps (never worse). Only +, -, *, /, square roots, frexp and ldexp are used, in
// double (long double for the exact weights of double-precision tables), under every exception masked and round to
// nearest: the decision is a function of the taps and the level, the same on every processor, and the caller's
// floating-point environment is restored with its flags. It costs a few microseconds for orders and cascades to 8
// (the building rows of bench/bench_iir.cpp), growing as N^2 in the order and about linearly in the sections.
#include "frame/level.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "filters/iir/iir_state.h"
#include "frame/simd.h"
#include "level_entries/iir.h"

// A hook for measuring the estimates against filtered signals: worst is the largest estimate over its share, but for
// the free responses' looks that their bound keeps within their share (skipped).
#ifndef QUILLON_ROAD_TRACE
#define QUILLON_ROAD_TRACE(worst) (void)(worst)
#endif

namespace quillon::QUILLON_LEVEL_NS {
#include "filters/iir/iir_entries.inc"

// The analysis's complex products are plain sums of products: left unvectorised, so that no level forms them as
// fused multiply-adds. Where values are put side by side by hand (D4, Z4 below), each lane takes the operations one
// value alone would, in the same order.
#pragma GCC optimize("no-tree-vectorize")

namespace {

// The blocks are kept where each estimate of their deviation (after an impulse, in the free responses, at the held
// frequencies and at the poles' angles) is within its share of the steps' estimate, or that share over kRatio of the
// floor: kRatio = 8 sits between the 4 times below which blocks must be kept and the 16 times above which they must
// not. The shares are what each estimate meets, measured against filtering standard designs, resonators, notches and
// equaliser sections at every level, with a margin of a fifth and at most twice the kind's common share (4.4 for
// 32f, 7.2 for 32fc, 4.6 for 64f, 16 for 64fc), less where calls cut into pieces strayed further (32fc cascades'
// impulses, 64fc held inputs) or where one input did (32f held inputs: a quarter turn into a resonator near 0, whose
// steps' rounding repeats at a quarter turn only; 32fc free responses: a low-pass near 0 started by a quarter turn
// of another size, its own draw of the steps' rounding): the estimates fit some roundings (an impulse's, the complex
// kinds') less closely than others. A real cascade of several sections weighs its held tones where their rounding
// lies (the noise form put a band-stop's steps on an alternating input 80 times above what they make, and passed an
// elliptic low-pass's held rounding at 0 through the later sections' gain at half a turn): its share of 20 misses
// the records any share from 14 to 26 misses, and from 32 the first unsound one (that low-pass, at l9) keeps blocks.
// Each size of a held input is one draw of both roads' rounding, and the steps' deviation on a tone in a resonance
// changes with the draw far more than the blocks' steady part (over 34 sizes of one input, a 32fc resonator's steps
// strayed 0.6 to 4.9 floors, its blocks 11 to 18), so the shares were checked against 32 more sizes of each held
// input: there the 32f direct form's held share of 5 let a Bessel high-pass through (4.1 does not), a direct form
// weighs its held tones where their rounding lies as well (beside a resonator near 0; from 120 it keeps blocks, 90
// here), and complex single sections and direct forms hold the weights' part at a pole within 11 floors (from 15 a
// resonator at 0.005 turn keeps blocks that stray 21 times on a complex constant beside its pole).
constexpr double kRatio = 8;
struct Within {
  double impulse, free, held, pole;
  double heldWhere;  // the share of the held tones weighed where their rounding lies, or 0 where they are not
  double poleSteady;  // the floors the weights' part at a pole may reach, or 0 where it is not held to them
};
// The shares, and the designs each was fitted on: "test" the design sweep of tests/filters/iir_designs.h (with 32
// more draws of each held input), "full" the tool's larger sweep (tools/iir_road_sweep.cpp), "fit" the fitting set
// of drawn designs (tests/filters/data/iir_designs_fit.txt). The held-out set (iir_designs_heldout.txt) judges them
// all: no record that keeps its blocks strays there at any level.
//                       impulse  free  held  pole  held where  pole steady   fitted on
//   32f direct form       8.8    4.9   4.1   8.8      90           -         test
//   32f cascade           5.3    5.3   4.6   8.8      20           -         test; held: full, once the held
//                                                                           tones' lane rounding was weighed by
//                                                                           what the later lanes see (5 let a
//                                                                           low shelf section stray 18 times)
//   32fc direct form     14.4    7.5  14.4  14.4       -          11         test
//   32fc cascade          8.8    8.8  14.4  14.4       -          11         test
//   64f direct form       7.9    7.9   7.9   7.9       -           -         fit, test and full: no unsound
//                                                                           record of the three keeps blocks up
//                                                                           to 9.6 (one does from 10.4); about a
//                                                                           fifth below that (on the held-out
//                                                                           set one would from 8.3)
//   64fc direct form     32     32    22    19         -          11         test
constexpr Within kWithin32f = {8.8, 4.9, 4.1, 8.8, 90, 0}, kWithin32fCascade = {5.3, 5.3, 4.6, 8.8, 20, 0};
constexpr Within kWithin32fc = {14.4, 7.5, 14.4, 14.4, 0, 11}, kWithin32fcCascade = {8.8, 8.8, 14.4, 14.4, 0, 11};
constexpr Within kWithin64f = {7.9, 7.9, 7.9, 7.9, 0, 0}, kWithin64fc = {32, 32, 22, 19, 0, 11};
constexpr double kFloor = 0x1p-20;     // of the signal's size: float rounding, not a fault
constexpr double kNoisePeak = 4;       // a long call's largest deviation over the noise's standard deviation
constexpr double kHeldPeak = 2;        // the same for a repeating error
constexpr double kFreePeak = 2;        // the blocks' noise over a free response's decay
constexpr double kFreeStepsPeak = 0.5; // the steps' noise over it
constexpr double kImpulsePeak = 0.2;     // the blocks' deviation after an impulse over its standard deviation
constexpr int kMaxN = 255;             // orders that can take blocks: 4N < 1024
constexpr int kStartLength = 32;       // samples of a held tone's start through a cascade

// Complex values (the build never fuses a product into a sum, so every level rounds these alike).
struct Z {  // trivial, so that arrays of it are not cleared
  double re, im;
};
inline Z operator+(Z a, Z b) { return {a.re + b.re, a.im + b.im}; }
inline Z operator-(Z a, Z b) { return {a.re - b.re, a.im - b.im}; }
inline Z operator*(Z a, Z b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Z operator*(double s, Z a) { return {s * a.re, s * a.im}; }
inline Z Conj(Z a) { return {a.re, -a.im}; }
inline double Norm(Z a) { return a.re * a.re + a.im * a.im; }
inline double Abs(Z a) { return std::sqrt(Norm(a)); }
inline Z Div(Z a, Z b) {
  const double m = Norm(b);
  const Z p = a * Conj(b);
  return {p.re / m, p.im / m};
}
inline Z Sqrt(Z a) {  // principal branch
  const double r = Abs(a);
  const double re = std::sqrt(0.5 * (r + std::fabs(a.re)));
  if (re == 0) return {0, 0};
  const double im = a.im / (2 * re);
  return a.re >= 0 ? Z{re, im} : Z{std::fabs(im), a.im >= 0 ? re : -re};
}
inline Z Inv(Z a) {
  const double m = 1 / Norm(a);
  return {a.re * m, -a.im * m};
}
// Four values side by side, for the quotients and square roots the analysis makes many of at once (one at a time
// they wait on the divider): each lane is rounded as it would be alone, and no lane mixes with another.
typedef double D4 __attribute__((vector_size(32)));
inline D4 Sqrt4(D4 a) {
#if QUILLON_SIMD_AVX
  return reinterpret_cast<D4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(a)));
#else
  const __m128d lo = _mm_sqrt_pd(__m128d{a[0], a[1]}), hi = _mm_sqrt_pd(__m128d{a[2], a[3]});
  return D4{lo[0], lo[1], hi[0], hi[1]};
#endif
}
struct Z4 {
  D4 re, im;
};
inline Z4 operator+(Z4 a, Z4 b) { return {a.re + b.re, a.im + b.im}; }
inline Z4 operator-(Z4 a, Z4 b) { return {a.re - b.re, a.im - b.im}; }
inline Z4 operator*(Z4 a, Z4 b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Z4 Broadcast(Z a) { return {D4{a.re, a.re, a.re, a.re}, D4{a.im, a.im, a.im, a.im}}; }
inline Z4 Load4(const Z* a) { return {D4{a[0].re, a[1].re, a[2].re, a[3].re}, D4{a[0].im, a[1].im, a[2].im, a[3].im}}; }
inline void Store4(Z* to, Z4 a) {
  for (int l = 0; l < 4; ++l) to[l] = {a.re[l], a.im[l]};
}

// fmax's choice (a NaN loses), without the library call or a branch.
inline double Max(double a, double b) {
  const double m = a > b ? a : b;
  return b != b ? a : m;
}
inline Z Unit1(Z a) {
  const double r = Abs(a);
  return {a.re / r, a.im / r};
}

// e^{i 2 pi / n} from the series of cos and sin (exact to double precision; no library sine, whose last bits may
// differ between processors).
inline Z Turn(int n) {
  if (n == 1) return {1, 0};
  if (n == 2) return {-1, 0};
  if (n == 4) return {0, 1};
  const double x = 2 * 3.14159265358979323846 / n, x2 = x * x;
  double c = 1, s = 1, tc = 1, ts = 1;
  for (int k = 1; k <= 10; ++k) {
    tc = -tc * x2 / ((2 * k - 1) * (2 * k)), c = c + tc;
    ts = -ts * x2 / ((2 * k) * (2 * k + 1)), s = s + ts;
  }
  return {c, x * s};
}

// One filter the analysis looks at: the order-N filter or one biquad section. B[0..N], c[1..N] = -A[1..N] as the
// record holds them (the exact recurrence's), and the block method's weights in its L lanes: wY[m][j] the weight of
// y[n-m] in lane j (m = 1..N), dY its error, aY its size; for the four-lane form the inputs' weights are the
// feed-forward sums v[n+i] times g_{j-i} (g_0 = 1, g_1..g_3 = the weights of y[n-1] in lanes 0..2), for the
// eight-lane order-2 matrix the inputs x[n-2..n+7] times wX[q][j].
struct Unit {
  int N, L;
  bool matrix;  // the eight-lane order-2 matrix
  bool stepsRoundProducts = true;  // the one-sample steps round each product (else fused into its sum)
  Z *B, *c, *roots;  // N + 1 each
  Z (*dY)[8], (*wY)[8];
  double (*aY)[8];
  Z dX[12][8], wX[12][8];
  double aX[12][8];
  Z R[8];              // autocorrelation of 1/A's impulse response at lags 0..min(L - 1, N)
  double laneGain[8];  // energy of what one unit of a lane's error leaves behind
  double pastSize[8], inSize[8], bSize;  // sums of the squared sizes of a lane's weights, and of the taps
  static constexpr int kLocalCap = 16;  // orders to this use the inline store: no allocation
  Z local[size_t(kLocalCap + 1) * 23];
  std::unique_ptr<Z[]> store;
  explicit Unit(int cap) : store(cap > kLocalCap ? new Z[size_t(cap + 1) * 23] : nullptr) {
    Z* p = store ? store.get() : local;
    const size_t n = size_t(cap) + 1;
    B = p, c = p + n, roots = p + 2 * n;
    dY = reinterpret_cast<Z(*)[8]>(p + 3 * n), wY = reinterpret_cast<Z(*)[8]>(p + 11 * n);
    aY = reinterpret_cast<double(*)[8]>(p + 19 * n);  // 8 doubles: 4 Z
  }
};

// Scratch of n values, uncleared: on the stack up to kLocal, else allocated (the orders and cascades of most
// records need no allocation).
template <class T, size_t kLocal>
struct Scratch {
  T local[kLocal];
  std::unique_ptr<T[]> heap;
  T* p;
  explicit Scratch(size_t n) : heap(n > kLocal ? new T[n] : nullptr), p(heap ? heap.get() : local) {}
  T& operator[](size_t i) { return p[i]; }
};

inline Z At(const Z* p, int n, Z zi) {  // sum_k p[k] z^-k, k = 0..n
  Z s = p[n];
  for (int k = n - 1; k >= 0; --k) s = s * zi + p[k];
  return s;
}

// Schur-Cohn: every root of z^N A(z) strictly inside the unit circle.
bool Stable(const Unit& u) {
  Z a[kMaxN + 1], next[kMaxN + 1];
  a[0] = {1, 0};
  for (int k = 1; k <= u.N; ++k) a[k] = Z{0, 0} - u.c[k];
  for (int m = u.N; m >= 1; --m) {
    const Z k = Div(a[m], a[0]);
    const double kk = Norm(k);
    if (!(kk < 1)) return false;
    for (int i = 0; i < m; ++i) next[i] = a[i] - k * Conj(a[m - i]);
    for (int i = 0; i < m; ++i) a[i] = next[i];
  }
  return true;
}

// Roots of z^N A(z) = z^N - c_1 z^{N-1} - ... - c_N: closed form for N <= 2, else Aberth-Ehrlich iterations from a
// circle around the roots' centre c_1 / N, of about their distance from it (a power of two from the polynomial
// there; frexp and ldexp only). Their angles and sizes are wanted to far less than double precision.
bool FindRoots(Unit& u) {
  const int N = u.N;
  if (N == 1) {
    u.roots[0] = u.c[1];
    return true;
  }
  if (N == 2) {  // z^2 - c1 z - c2
    const Z d = Sqrt(u.c[1] * u.c[1] + 4.0 * u.c[2]);
    u.roots[0] = 0.5 * (u.c[1] + d), u.roots[1] = 0.5 * (u.c[1] - d);
    return true;
  }
  const Z mu = (1.0 / N) * u.c[1];
  Z p{1, 0};
  for (int k = 1; k <= N; ++k) p = p * mu - u.c[k];
  int e = 0;
  std::frexp(Abs(p), &e);
  const double rho = std::ldexp(1.0, e / N);
  const Z turn = Turn(N);
  Z w{0.921060994002885, 0.389418342308650};  // e^{0.4 i}: off the real axis
  for (int i = 0; i < N; ++i) u.roots[i] = mu + rho * w, w = w * turn;
  // Aberth-Ehrlich steps: cubic for simple roots.
  double moved = 0, before = INFINITY;
  bool settled[kMaxN] = {};  // a root whose step fell below 1e-8 is at double precision: left as it is
  for (int it = 0; it < 100; ++it) {
    before = moved > 0 ? moved : before;
    moved = 0;
    // Every root's polynomial and derivative at it, four roots at a time: a root moves only at its own turn below,
    // so these are the values its turn would form.
    Z qs[kMaxN + 3], dqs[kMaxN + 3];
    for (int i0 = 0; i0 < N; i0 += 4) {
      Z r[4];
      for (int l = 0; l < 4; ++l) r[l] = u.roots[i0 + l < N ? i0 + l : 0];
      const Z4 z = Load4(r);
      Z4 q = Broadcast(Z{1, 0}), dq = Broadcast(Z{0, 0});
      for (int k = 1; k <= N; ++k) dq = dq * z + q, q = q * z - Broadcast(u.c[k]);
      Store4(qs + i0, q), Store4(dqs + i0, dq);
    }
    for (int i = 0; i < N; ++i) {
      if (settled[i]) continue;
      const Z z = u.roots[i];
      const Z q = qs[i], dq = dqs[i];
      // The reciprocals as Inv forms them, four at a time (their quotients wait on the divider), then summed in
      // the order of j.
      Z inv[kMaxN + 3];
      for (int j0 = 0; j0 < N; j0 += 4) {
        Z r[4];
        for (int l = 0; l < 4; ++l) r[l] = u.roots[j0 + l < N ? j0 + l : 0];
        const Z4 d = Broadcast(z) - Z4{D4{r[0].re, r[1].re, r[2].re, r[3].re}, D4{r[0].im, r[1].im, r[2].im, r[3].im}};
        const D4 m = 1 / (d.re * d.re + d.im * d.im);
        const D4 re = d.re * m, im = -d.im * m;
        for (int l = 0; l < 4; ++l) inv[j0 + l] = {re[l], im[l]};
      }
      Z sum{0, 0};
      for (int j = 0; j < N; ++j)
        if (j != i) sum = sum + inv[j];
      const Z step = Div(q, dq - q * sum);  // (q / dq) / (1 - (q / dq) sum)
      u.roots[i] = z - step;
      moved = Max(moved, Norm(step));
      settled[i] = Norm(step) <= 1e-16;
    }
    // Done when the steps are tiny (past a step of 1e-8, the cubic convergence leaves the roots at double
    // precision), or no longer shrink: the polynomial's own rounding then moves the roots.
    if (!(moved > 1e-16) || (moved < 1e-12 && moved > 0.25 * before)) break;
  }
  if (moved <= 1e-12) return true;
  // Unsettled: the polynomial's own rounding blurs a root of several times (the repeated poles of a gammatone's
  // sections or of an allpass chain of like stages, multiplied out) into a ring of roots around it, which the steps
  // move about without end, the wider the more times it is repeated. A ring's mean is the root: the roots are joined
  // to those within a reach (for real taps never across the real axis, where a ring and its mirror meet) that grows
  // from 1e-3 until every unsettled root has joined a ring, and the record is analysed with the repeated roots. A
  // root still alone could not settle: not found.
  bool real = true;
  for (int k = 1; k <= N; ++k) real = real && u.c[k].im == 0;
  int ring[kMaxN];
  for (double reach = 1e-3; reach < 0.3; reach *= 2) {
    for (int i = 0; i < N; ++i) ring[i] = i;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < i; ++j) {
        const Z a = u.roots[i], b = u.roots[j];
        const bool across = real && (a.im > reach || b.im > reach) && (a.im < -reach || b.im < -reach);
        if (across || !(Norm(a - b) < reach * reach) || ring[i] == ring[j]) continue;
        const int from = ring[i], to = ring[j];
        for (int k = 0; k < N; ++k)
          if (ring[k] == from) ring[k] = to;
      }
    bool alone = false;
    for (int i = 0; i < N && !alone; ++i) {
      int count = 0;
      for (int k = 0; k < N; ++k) count += ring[k] == ring[i];
      alone = count == 1 && !settled[i];
    }
    if (alone) continue;
    for (int i = 0; i < N; ++i) {
      if (ring[i] != i) continue;
      Z sum{0, 0};
      int count = 0;
      for (int k = 0; k < N; ++k)
        if (ring[k] == i) sum = sum + u.roots[k], ++count;
      const Z mean = (1.0 / count) * sum;
      for (int k = 0; k < N; ++k)
        if (ring[k] == i) u.roots[k] = mean;
    }
    return true;
  }
  return false;
}

// The autocorrelation R(m) = sum_t h[t+m] conj(h[t]) of 1/A's impulse response h, which meets the Yule-Walker
// equations R(m) - sum_k c_k R(m-k) = [m = 0], R(-m) = conj(R(m)), by Levinson's recursion run backwards: A's
// reflection coefficients g_j (stepping its polynomial down, as the stability test does) give R(0) =
// 1 / prod (1 - |g_j|^2), and stepping back up, lag j + 1 = -g_{j+1} e_j - sum_{i=1..j} a_j(i) R(j+1-i) with a_j
// the order-j polynomial and e_j its error (only the lags the lanes' gains read, to min(L - 1, N), are formed). And
// what one unit of error in lane j leaves behind: the lanes after it in its step do not see it, so it is the
// recurrence fed 1, -c_1, ..., -c_{L-1-j}, whose output energy is sum_{k,l} w_k conj(w_l) R(k - l).
bool Gains(Unit& u) {
  const int N = u.N;
  Z a[kMaxN + 1], g[kMaxN + 1], next[kMaxN + 1];
  for (int k = 1; k <= N; ++k) a[k] = Z{0, 0} - u.c[k];
  double e = 1;
  for (int j = N; j >= 1; --j) {
    g[j] = a[j];
    const double q = 1 - Norm(g[j]);
    if (!(q > 0)) return false;
    e /= q;
    for (int i = 1; i < j; ++i) {
      const Z v = a[i] - g[j] * Conj(a[j - i]);
      next[i] = {v.re / q, v.im / q};
    }
    for (int i = 1; i < j; ++i) a[i] = next[i];
  }
  u.R[0] = {e, 0};
  const int most = std::min(u.L - 1, N);  // the largest lag read below
  for (int j = 0; j < most; ++j) {  // a: the order-j polynomial
    Z v = Z{0, 0} - e * g[j + 1];
    for (int i = 1; i <= j; ++i) v = v - a[i] * u.R[j + 1 - i];
    u.R[j + 1] = v;
    for (int i = 1; i <= j; ++i) next[i] = a[i] + g[j + 1] * Conj(a[j + 1 - i]);
    for (int i = 1; i <= j; ++i) a[i] = next[i];
    a[j + 1] = g[j + 1];
    e *= 1 - Norm(g[j + 1]);
  }
  if (!(u.R[0].re >= 1) || !std::isfinite(u.R[0].re)) return false;
  // Lane j's feed is the first K + 1 = min(L - j, N + 1) of one sequence, and its energy sums k = 0..K in order:
  // every lane's is a partial sum of the longest, taken where its terms end.
  Z w[8];
  w[0] = {1, 0};
  for (int k = 1; k <= most; ++k) w[k] = Z{0, 0} - u.c[k];
  double upTo[8];
  {
    // A Hermitian form: the terms of (k, l) and (l, k) are conjugates.
    double energy = 0;
    for (int k = 0; k <= most; ++k) {
      energy += Norm(w[k]) * u.R[0].re;
      for (int l = 0; l < k; ++l) energy += 2 * (w[k] * Conj(w[l]) * u.R[k - l]).re;
      upTo[k] = energy;
    }
  }
  for (int j = 0; j < u.L; ++j) u.laneGain[j] = Max(upTo[std::min(u.L - 1 - j, N)], 1);
  return true;
}

// The rounding's variances (over eps^2 / 3) of both roads for a signal of input X, output Y and feed-forward sums V
// at z, and the lanes' forcing from the weights' errors turned into inputs of the recurrence (q_j, times z^-j).
struct Rounding {
  double blocks, steps;  // through the feedback's gains
  double lanes, made;    // as made: the blocks' per lane, the steps' per sample
  double var[8];         // the blocks' in each lane
  Z q[8];
};
// The sizes Round weighs the rounding with, which do not depend on the frequency.
void Sizes(Unit& u) {
  for (int j = 0; j < u.L; ++j) {
    double v = 0, w = 0;
    for (int m = 1; m <= u.N; ++m) v += u.aY[m][j] * u.aY[m][j];
    if (u.matrix) {
      for (int q = 0; q < 10; ++q) w += u.aX[q][j] * u.aX[q][j];
    } else {
      for (int i = 0; i < j; ++i) w += u.aY[1][j - i - 1] * u.aY[1][j - i - 1];
    }
    u.pastSize[j] = v, u.inSize[j] = w;
  }
  double w = 0;
  for (int k = 0; k <= u.N; ++k) w += Norm(u.B[k]);
  u.bSize = w;
}

// The lanes' sums over the past outputs at z, per unit output: the weights' errors and the weights (the signal only
// scales them, so a pole's angle, looked at with a tone and for its free response, forms them once). The lanes'
// sums run side by side, each in the order of m.
struct Past {
  Z s[8], past[8];
};
template <int kN>
Past PastAt(const Unit& u, Z z) {
  const int N = kN ? kN : u.N, L = kN ? 4 : u.L;
  const Z zi = Conj(z);
  Past p;
  for (int j0 = 0; j0 < L; j0 += 4) {  // four lanes at a time, each lane's sum as one at a time forms it
    Z4 s = Broadcast(Z{0, 0}), past = s;
    Z zm = zi;
    for (int m = 1; m <= N; ++m, zm = zm * zi) {
      const Z4 w = Broadcast(zm);
      s = s + Load4(u.dY[m] + j0) * w, past = past + Load4(u.wY[m] + j0) * w;
    }
    Store4(p.s + j0, s), Store4(p.past + j0, past);
  }
  for (int j = L; j < 8; ++j) p.s[j] = p.past[j] = Z{0, 0};
  return p;
}

template <int kN>
Rounding Round(const Unit& u, const Past& ps, Z z, Z X, Z Y, Z V, bool inputs = true) {
  const int N = kN ? kN : u.N, L = kN ? 4 : u.L;
  const Z zi = Conj(z);
  // Each product's rounding, and each sum's as large as the sum it makes: the past outputs' sum, the inputs' sum and
  // the lane's output.
  const Z zi2 = zi * zi;  // x[n-2], the matrix form's first input
  // The inputs' powers of z, alike in every lane: the matrix's x[n+q-2] (z^{q-2}, q = 0..9), else v[n+i] (z^i).
  Z zq[10];
  if (inputs) {
    zq[0] = u.matrix ? zi2 : Z{1, 0};
    for (int q = 1; q < (u.matrix ? 10 : L); ++q) zq[q] = zq[q - 1] * z;
  }
  // The lanes four at a time (L = 4, or 8 for the matrix), each lane's values formed as one lane alone forms them.
  Z f[8];
  double var[8];
  const Z4 Y4 = Broadcast(Y), X4 = Broadcast(X), V4 = Broadcast(V);
  const double nY = Norm(Y), nX = Norm(X), nV = Norm(V);
  for (int j0 = 0; j0 < L; j0 += 4) {
    const Z4 sj = Load4(ps.s + j0) * Y4, pj = Load4(ps.past + j0) * Y4;
    const D4 v = D4{u.pastSize[j0], u.pastSize[j0 + 1], u.pastSize[j0 + 2], u.pastSize[j0 + 3]} * nY;
    const D4 npj = pj.re * pj.re + pj.im * pj.im;
    if (!inputs) {  // a free response: no inputs
      Store4(f + j0, sj);
      const D4 w = v + npj + nY;
      for (int l = 0; l < 4; ++l) var[j0 + l] = w[l];
      continue;
    }
    Z4 in = Broadcast(Z{0, 0}), t = in;
    const D4 size = D4{u.inSize[j0], u.inSize[j0 + 1], u.inSize[j0 + 2], u.inSize[j0 + 3]};
    D4 w;
    if (u.matrix) {
      for (int q = 0; q < 10; ++q) {
        const Z4 x = Broadcast(zq[q]);
        Z dx[4], wx[4];
        for (int l = 0; l < 4; ++l) dx[l] = u.dX[q][j0 + l], wx[l] = u.wX[q][j0 + l];
        t = t + Load4(dx) * x, in = in + Load4(wx) * x;
      }
      const Z4 fj = sj + X4 * t;
      in = in * X4;
      Store4(f + j0, fj);
      w = v + size * nX + npj + (in.re * in.re + in.im * in.im) + nY;
    } else {
      // Lane j sums i = 0..j-1 (v[n+i] with g_{j-i}); the lanes already done keep their sums.
      typedef long long I4 __attribute__((vector_size(32)));
      for (int i = 0; i < 3; ++i) {
        Z dy[4], wy[4];
        for (int l = 0; l < 4; ++l) {
          const int at = l > i ? l - i - 1 : 0;
          dy[l] = u.dY[1][at], wy[l] = u.wY[1][at];
        }
        const Z4 x = Broadcast(zq[i]);
        const Z4 t1 = t + Load4(dy) * x, in1 = in + Load4(wy) * x;
        const I4 use = I4{0, 1, 2, 3} > i;
        t.re = use ? t1.re : t.re, t.im = use ? t1.im : t.im;
        in.re = use ? in1.re : in.re, in.im = use ? in1.im : in.im;
      }
      in = in + Load4(zq);  // v[n+j] itself, g_0 = 1
      const Z4 fj = sj + V4 * t;
      in = in * V4;
      Store4(f + j0, fj);
      w = v + (size + 1) * nV + npj + (in.re * in.re + in.im * in.im) + nY;
    }
    for (int l = 0; l < 4; ++l) var[j0 + l] = w[l];
  }
  // Into inputs of the recurrence; a lane's rounding reaches the output through what it leaves in the state.
  Rounding r;
  r.blocks = 0, r.lanes = 0;
  Z zj{1, 0};
  for (int j = 0; j < L; ++j, zj = zj * zi) {
    Z s = f[j];
    for (int k = 1; k <= j && k <= N; ++k) s = s - u.c[k] * f[j - k];
    r.q[j] = s * zj;
    r.blocks += var[j] * u.laneGain[j];
    r.lanes += var[j], r.var[j] = var[j];
  }
  r.blocks *= 1.0 / L, r.lanes *= 1.0 / L;  // L a power of two: exact
  if (!u.matrix) {  // the feed-forward sums' rounding enters as input
    r.blocks += 2 * u.bSize * Norm(X) * u.R[0].re;
    r.lanes += 2 * u.bSize * Norm(X);
  }
  // One-sample steps: y = B0 x + d0, d_i = (B_{i+1} x - A_{i+1} y) + d_{i+1}; the delay values at the tone.
  const double product = u.stepsRoundProducts ? 1 : 0;
  double steps = product * Norm(u.B[0] * X) + Norm(Y);
  Z d{0, 0};
  for (int i = N - 1; i >= 0; --i) {
    const Z bx = u.B[i + 1] * X, ay = Z{0, 0} - u.c[i + 1] * Y;  // A = -c
    d = (bx - ay + d) * zi;
    steps += product * (Norm(bx) + Norm(ay)) + Norm(bx - ay) + Norm(d);
  }
  r.steps = steps * u.R[0].re;
  r.made = steps;
  return r;
}

// What one unit makes of a tone X at z: each road's largest deviation at its output, and the tone there. The tone
// is held (the same values again after at most four samples: a constant, a quarter or half a turn) or not.
// For a held tone, the repeating rounding is also weighed where it lies (variances): the steps' at the tone's
// frequency alone (with its mirror for a real quarter turn), the blocks' at every frequency of the lanes' period,
// each through this unit's 1 / A there and through the units after it there (through[k], at z omega^k, given where
// the record weighs them so), and the weights' errors with them (an amplitude).
enum { kNotHeld, kHeld, kHeldMirrored };
// The lanes' turns omega^k (omega = e^{i 2 pi / L}) and the powers conj(omega^k)^j the forcing's parts are read
// with, formed by the same products in every call: made once, at the first decision (under its rounding).
struct Turns {
  Z t[8], w[8][8];  // w[j][k] = conj(omega^k)^j
  explicit Turns(int L) {
    const Z omega = L == 4 ? Z{0, 1} : Z{0.70710678118654752, 0.70710678118654752};
    Z tk{1, 0};
    for (int k = 0; k < L; ++k, tk = tk * omega) {
      t[k] = tk;
      Z w{1, 0};
      const Z step = Conj(tk);
      for (int j = 0; j < L; ++j, w = w * step) this->w[j][k] = w;
    }
  }
};
const Turns& TurnsOf(int L) {
  static const Turns four(4), eight(8);
  return L == 4 ? four : eight;
}
struct Estimate {
  double model, noise, steps;  // the blocks' coherent and noise parts; the steps'
  double heldModel, heldBlocks, heldSteps;  // a held tone's, at their frequencies and through the later units
  Z Y;
};
template <int kN>
Estimate Look(const Unit& u, Z z, const Past& ps, Z X, double eps, int held, const double* through) {
  const int N = kN ? kN : u.N, L = kN ? 4 : u.L;
  const Turns& turns = TurnsOf(L);
  // A(z) = 1 - sum c_k z^-k at z omega^k, the L evaluations side by side.
  Z A[8], zk[8];
  for (int k = 0; k < L; ++k) zk[k] = Conj(z * turns.t[k]);
  for (int k0 = 0; k0 < L; k0 += 4) {  // four at a time (L = 4 or 8), each formed as alone
    const Z4 w = Load4(zk + k0);
    Z4 a = Broadcast(Z{0, 0});
    for (int m = N; m >= 1; --m) a = (a - Broadcast(u.c[m])) * w;
    Store4(A + k0, a + Broadcast(Z{1, 0}));
  }
  const Z Bz = At(u.B, N, Conj(z));
  Estimate out;
  out.Y = Div(X * Bz, A[0]);
  const Rounding rd = Round<kN>(u, ps, z, X, out.Y, X * Bz);
  // The weights' errors: the L-periodic forcing's parts at z omega^k, each through 1/A there.
  double model = 0, heldModel = 0, nA[8];
  const double perLane = 1.0 / L;  // L is a power of two: as exact as dividing by it
  double parts[8];
  for (int k0 = 0; k0 < L; k0 += 4) {  // four parts at a time, each formed as alone
    Z4 Q = Broadcast(Z{0, 0});
    for (int j = 0; j < L; ++j) Q = Q + Broadcast(rd.q[j]) * Load4(turns.w[j] + k0);
    const Z4 a = Load4(A + k0);
    const D4 nQ = Q.re * Q.re + Q.im * Q.im, n = a.re * a.re + a.im * a.im;
    const D4 part = Sqrt4(nQ / n) * perLane;
    for (int l = 0; l < 4; ++l) parts[k0 + l] = part[l], nA[k0 + l] = n[l];
  }
  for (int k = 0; k < L; ++k) {
    model += parts[k];
    if (through) heldModel += parts[k] * through[k];
  }
  const double e2 = eps * eps / 3;
  out.heldModel = out.heldBlocks = out.heldSteps = 0;
  if (held != kNotHeld && through) {
    double lanes = 0;
    for (int k = 0; k < L; ++k) lanes += through[k] * through[k] / nA[k];
    const int mirror = held == kHeldMirrored ? L / 2 : 0;
    out.heldModel = heldModel;
    out.heldBlocks = e2 * rd.lanes * lanes * perLane;
    out.heldSteps = e2 * rd.made * through[0] * through[0] / nA[0];
    if (mirror) out.heldSteps += e2 * rd.made * through[mirror] * through[mirror] / nA[mirror];
  }
  if (held != kNotHeld) {
    // Held: the blocks' rounding repeats with the lanes' period. The steps' repeats with the input, and where the
    // input changes sign half its period on (the alternating input, a quarter turn) so does their rounding (rounding
    // to nearest is odd): it lies at the input's frequency alone, with its mirror (half a turn of the lanes' away)
    // for a real quarter turn. The blocks' parts at the lanes' other frequencies are theirs alone.
    // A lane's rounding reaches the recurrence as the lanes' forcing does: the later lanes of its step do not see
    // it, so lane j's enters through P_j(z) = 1 - sum_{m <= L-1-j} c_m z^-m. Below a pole near 0 (a DC blocker, a
    // de-emphasis) only the last lane's meets the full 1 / A(1); the others' are nearly cancelled.
    double alias = 0;
    for (int k = 0; k < L; ++k) {
      if (k == 0 || (held == kHeldMirrored && 2 * k == L)) continue;
      const Z zi = zk[k];  // Conj(z omega^k)
      // Lane j's P_j stops at m = min(L - 1 - j, N): each is a partial sum of the longest, in the order of m.
      double nP[8];
      {
        Z P{1, 0}, zm{1, 0};
        nP[0] = Norm(P);
        for (int m = 1; m <= L - 1 && m <= N; ++m) zm = zm * zi, P = P - u.c[m] * zm, nP[m] = Norm(P);
      }
      double lanes = 0;
      for (int j = 0; j < L; ++j) lanes += rd.var[j] * nP[std::min(L - 1 - j, N)];
      alias += lanes * perLane / nA[k];
    }
    model += kHeldPeak * std::sqrt(e2 * alias * perLane);
  }
  out.model = model;
  out.noise = kNoisePeak * std::sqrt(e2 * rd.blocks);
  out.steps = kNoisePeak * std::sqrt(e2 * rd.steps);
  return out;
}

// The free response a p^t of a pole p (what the start of any input leaves behind): the blocks' rounded weights move
// the L-step eigenvalue lambda = p^L by d = l' dM r / l' r (l, r its left and right eigenvectors), so they stray by
// a (t / L) |d / lambda| |p|^t, at most a |d| / (L |lambda| e (1 - |p|)); both roads' rounding adds its noise over
// the decay. Per unit amplitude a.
struct Free {
  double blocks, steps;
  double noise;  // the blocks' noise part
};
template <int kN>
Free FreeResponse(const Unit& u, Z p, Z angle, const Past& ps, double eps) {  // angle: Unit1(p), as looked at
  const int N = kN ? kN : u.N, L = kN ? 4 : u.L;
  const Z pi = Inv(p);
  Z r[kMaxN], l[kMaxN];
  r[0] = {1, 0};
  for (int m = 1; m < N; ++m) r[m] = r[m - 1] * pi;
  l[N - 1] = u.c[N] * pi;
  for (int m = N - 2; m >= 0; --m) l[m] = (u.c[m + 1] + l[m + 1]) * pi;
  Z lr{0, 0}, num{0, 0};
  double ll = 0, rr = 0;
  for (int m = 0; m < N; ++m) lr = lr + l[m] * r[m], ll += Norm(l[m]), rr += Norm(r[m]);
  for (int i = 0; i < N && i < L; ++i) {  // the new state's rows y[n+L-1-i]: lane L-1-i
    Z row{0, 0};
    for (int m = 1; m <= N; ++m) row = row + u.dY[m][L - 1 - i] * r[m - 1];
    num = num + l[i] * row;
  }
  const double size = Abs(p);
  double lambda = 1;
  for (int k = 0; k < L; ++k) lambda *= size;
  const Rounding rd = Round<kN>(u, ps, angle, Z{0, 0}, Z{1, 0}, Z{0, 0}, false);
  const double e2 = eps * eps / 3;
  Free f;
  // Poles closer together than their decay act as one over it: their eigenvalues' condition is counted up to the
  // decay's length only.
  const double lengthOf = 1 / (1 - size);
  const double moved = Abs(num) / Max(Abs(lr), std::sqrt(ll * rr) / lengthOf);
  f.blocks = moved / (L * lambda * 2.718281828459045 * (1 - size)) +
             kFreePeak * std::sqrt(e2 * rd.blocks);
  f.steps = kFreeStepsPeak * std::sqrt(e2 * rd.steps);
  f.noise = kFreePeak * std::sqrt(e2 * rd.blocks);
  return f;
}

// An impulse: one-sample steps multiply it by the taps exactly (and round only the free response it leaves), while
// the block method's lanes round the products of their feed-forward sums (the taps, for the first unit) with the
// look-ahead rows and take the rows' own errors (the matrix form's lanes take the impulse times its rounded weights),
// wherever in the lanes it falls; what those errors leave in the state rings through the feedback. Per unit impulse.
double Impulse(const Unit& u, double eps) {
  const int L = u.L, N = u.N;
  double worst = 0;
  for (int at = 0; at < (u.matrix ? 10 : L); ++at) {  // the impulse's lane (matrix: its input row)
    double round = 0, model = 0;
    for (int j = u.matrix ? 0 : at; j < L; ++j) {
      if (u.matrix) {
        model += Norm(u.dX[at][j]) * u.laneGain[j];
        continue;
      }
      double w = 0;
      Z in{0, 0}, d{0, 0};
      for (int i = at; i <= j && i - at <= N; ++i) {  // v[n+i] = B_{i-at}, with g_{j-i}
        const Z g = i == j ? Z{1, 0} : u.wY[1][j - i - 1];
        const Z p = g * u.B[i - at];
        w += Norm(p), in = in + p;
        if (i < j) d = d + u.dY[1][j - i - 1] * u.B[i - at];
      }
      round += (w + Norm(in)) * u.laneGain[j];
      model += Norm(d) * u.laneGain[j];
    }
    worst = Max(worst, kImpulsePeak * eps * std::sqrt(round / 3) + std::sqrt(model));
  }
  return worst;
}

// For real taps a pole below the real axis is its mirror's conjugate: looked at once, through the one above.
inline bool Mirror(Z p, bool complex) { return !complex && p.im < -1e-12 * Abs(p); }

// The analysis of a record's units; true where the blocks are sound. Each unit is looked at at the held frequencies
// (0, a quarter and half a turn) and at its own poles' angles, fed the tone as the units
// before it pass it on; its errors reach the output through the units after it. Per frequency the units' errors
// add (the coherent parts as amplitudes, the noise as variances), and the floor is a share of the record's own
// input and output there. The free responses are weighed pole by pole.
// kN: the units' order where it is a constant (a cascade's sections, 2 in four lanes), else 0.
template <int kN, class Make>
bool Analyse(int units, int order, bool complex, double eps, double outRound, const Within& within, Make make) {
  Unit unit(order);
  const size_t most = 16 + size_t(units) * size_t(order);  // frequencies: the grid's and every pole's
  constexpr size_t kMost = 40;  // frequencies without allocation: 12 sections, order 24
  Scratch<Z, 2 * kMost> zs(2 * most);
  Scratch<double, 5 * kMost> ds(5 * most);
  Z* freq = zs.p;
  Z* X = freq + most;
  double* total = ds.p;
  double* sumModel = total + most;
  double* sumNoise = sumModel + most;
  double* sumSteps = sumNoise + most;
  double* after = sumSteps + most;  // for the unit looked at
  // At the held frequencies: their estimates, and the output's peak over their start (looked at where it tells).
  double heldModel[4] = {}, heldBlocks[4] = {}, heldSteps[4] = {}, heldStart[4] = {};
  Scratch<bool, kMost> seen(most);
  Scratch<Past, kMost> past(most);  // at the poles' frequencies
  // The held frequencies: 0, a quarter and half a turn (and three quarters for complex data; real data's lower half
  // mirrors the upper); with the poles' angles these decide (a grid of eighth turns decides no record of the design
  // sweep otherwise).
  const int G = complex ? 4 : 3;
  {
    Z w{1, 0};
    for (int j = 0; j < G; ++j, w = w * Z{0, 1}) freq[j] = w;
  }
  // Every unit's poles (and, for cascades, the sections' taps to evaluate them with).
  int nf = G;
  Scratch<int, 17> first(size_t(units) + 1);
  Scratch<Z, 16 * 7> taps(units > 1 ? size_t(units) * 7 : 0);  // B0 B1 B2 c1 c2, the two poles
  for (int s = 0; s < units; ++s) {
    // A cascade's sections are made again, with their weights, one at a time below.
    if (!make(s, unit, units == 1)) return true;  // not finite: nothing the steps would keep
    if (!Stable(unit) || !FindRoots(unit)) return false;  // the steps are never worse
    if (units > 1) {
      Z* t = taps.p + 7 * s;
      t[0] = unit.B[0], t[1] = unit.B[1], t[2] = unit.B[2], t[3] = unit.c[1], t[4] = unit.c[2];
      t[5] = unit.roots[0], t[6] = unit.roots[1];
    }
    first[s] = nf;
    for (int i = 0; i < unit.N; ++i) {
      const Z p = unit.roots[i];
      if (Abs(p) < 0.5 || Mirror(p, complex)) continue;  // decays within a few samples, or seen as its mirror
      freq[nf] = Unit1(p), ++nf;
    }
  }
  first[units] = nf;
  for (int f = 0; f < nf; ++f) total[f] = 1, sumModel[f] = sumNoise[f] = sumSteps[f] = 0, seen[f] = false;
  // A cascade's sections' responses at every frequency, and the whole's.
  Scratch<Z, 256> H(units > 1 ? size_t(units) * size_t(nf) : 0);
  // Four frequencies at a time (the last group filled up with the first frequency, its lanes not kept), each lane
  // as Div and Abs form it.
  for (int f0 = 0; f0 < nf && units > 1; f0 += 4) {
    Z z[4];
    for (int l = 0; l < 4; ++l) z[l] = Conj(freq[f0 + l < nf ? f0 + l : 0]);
    const Z4 zi = {D4{z[0].re, z[1].re, z[2].re, z[3].re}, D4{z[0].im, z[1].im, z[2].im, z[3].im}};
    const Z4 z2 = zi * zi;
    for (int s = 0; s < units; ++s) {  // the total in the sections' order
      const Z* t = taps.p + 7 * s;
      const Z4 a = Broadcast(t[0]) + Broadcast(t[1]) * zi + Broadcast(t[2]) * z2;
      const Z4 b = Broadcast(Z{1, 0}) - Broadcast(t[3]) * zi - Broadcast(t[4]) * z2;
      const D4 m = b.re * b.re + b.im * b.im;
      const Z4 p = a * Z4{b.re, -b.im};
      const D4 hre = p.re / m, him = p.im / m;
      const D4 size = Sqrt4(hre * hre + him * him);
      for (int l = 0; l < 4 && f0 + l < nf; ++l) {
        H[size_t(s) * nf + f0 + l] = {hre[l], him[l]};
        total[f0 + l] *= size[l];
      }
    }
  }
  // Held tones weighed where their rounding lies: a cascade of several sections in place of the noise form, a direct
  // form beside it (a single section keeps the noise form alone).
  const bool heldInstead = within.heldWhere > 0 && units > 1, heldBeside = within.heldWhere > 0 && kN == 0;
  const bool heldWhere = heldInstead || heldBeside;
  for (int f = 0; f < nf; ++f) X[f] = {1, 0};
  double worst = 0;
  for (int s = 0; s < units; ++s) {
    if (units > 1) {  // one unit: still as the first pass left it
      make(s, unit, true);
      unit.roots[0] = taps[7 * size_t(s) + 5], unit.roots[1] = taps[7 * size_t(s) + 6];
    }
    Sizes(unit);
    if (!Gains(unit)) return false;
    // The gain of the units after this one, at the frequencies it is looked at: the total over this and the earlier
    // ones.
    auto own = [&](int f) { return f < G || (f >= first[s] && f < first[s + 1]); };
    for (int f = 0; f < nf; ++f) {
      if (units == 1 || !own(f)) {
        after[f] = 1;
        continue;
      }
      const double here = Abs(X[f] * H[size_t(s) * nf + f]);
      after[f] = here > 0 ? total[f] / here : 1;
    }
    Free fr[kMaxN];
    bool quiet[kMaxN];
    double res[kMaxN];
    Z inv[kMaxN];
    int looked = 0, poleAt[kMaxN];  // the poles looked at, in the order of their frequencies
    for (int i = 0; i < unit.N; ++i) {  // the free responses: amplitude |residue of H at p| |X| / |1 - z / p|
      const Z p = unit.roots[i];
      res[i] = -1;
      if (Abs(p) < 0.5 || Mirror(p, complex)) continue;
      const Z pi = Inv(p);
      inv[i] = pi;
      // Poles closer together than their decay act as one over it (a double pole rings as t p^t, over about the
      // decay's length): each factor counts as at least the decay 1 - |p|.
      const double decay = 1 - Abs(p);
      double den = 1;
      for (int j = 0; j < unit.N; ++j)
        if (j != i) den *= Max(Abs(Z{1, 0} - unit.roots[j] * pi), decay);
      res[i] = Abs(At(unit.B, unit.N, pi)) / den;
      if (!complex && p.im > 1e-12 * Abs(p)) res[i] *= 2;  // with its mirror: 2 Re(r p^t)
      const int at = first[s] + looked++;  // its frequency
      poleAt[i] = at;
      past[at] = PastAt<kN>(unit, freq[at]);
      fr[i] = FreeResponse<kN>(unit, p, freq[at], past[at], eps);
      // A tone's start weighs the free response's blocks against at least its steps and a share of the floor as
      // large as the response (a / Max(a, size) <= 1): within that bound's share (with room for the ratio's
      // roundings), no start need be weighed.
      quiet[i] = fr[i].blocks <= (1 - 1e-12) * within.free * Max(fr[i].steps, kFloor / kRatio);
    }
    if (s == 0) {
      // An impulse reaches the first unit as it is, and one-sample steps multiply it by the taps exactly: the blocks'
      // errors from it, against the floor or the steps' noise on the free responses it sets ringing (residue times
      // their noise over the decay), whichever is larger.
      double gain = units > 1 ? 0 : 1;  // what rings at this unit's poles reaches the output through the others there
      for (int f = first[0]; f < first[1]; ++f) gain = Max(gain, after[f]);
      double steps = 0;
      for (int i = 0; i < unit.N; ++i)
        if (res[i] >= 0) steps = Max(steps, res[i] * fr[i].steps * (units > 1 ? after[poleAt[i]] : 1));
      // The floor is of the output's peak: at least its first sample after the impulse, B0 (a cascade's sections'
      // B0 multiplied), where that is above the impulse (a shelf or peak with gain).
      Z b0 = unit.B[0];
      for (int k = 1; k < units; ++k) b0 = b0 * taps[7 * size_t(k)];
      const double peak = Max(1, Abs(b0));
      const double w = Impulse(unit, eps) * gain / Max(steps, kFloor * peak / kRatio) / within.impulse;
      worst = Max(worst, w == w ? w : INFINITY);
    }
    for (int f = 0; f < nf; ++f) {
      if (own(f)) {
        const Past ps = f < G ? PastAt<kN>(unit, freq[f]) : past[f];
        // freq[f] = i^f below G: a real quarter turn holds its mirror too
        const int held = f >= G ? kNotHeld : f % 2 == 1 && !complex ? kHeldMirrored : kHeld;
        // A held tone's parts at z i^k go through the later sections there (real taps: three quarters as one); the
        // eight-lane matrix's parts, of a direct form, have no sections after them.
        double through[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        const bool where = heldWhere && held != kNotHeld;
        for (int k = 0; k < 4 && where; ++k) through[k] = after[(f + k) % 4 == 3 ? 1 : (f + k) % 4];
        const Estimate e = Look<kN>(unit, freq[f], ps, X[f], eps, held, where ? through : nullptr);
        if (units == 1) total[f] = Abs(e.Y);
        if (where) heldModel[f] += e.heldModel, heldBlocks[f] += e.heldBlocks, heldSteps[f] += e.heldSteps;
        sumModel[f] += e.model * after[f];
        sumNoise[f] += e.noise * e.noise * after[f] * after[f];
        sumSteps[f] += e.steps * e.steps * after[f] * after[f];
        seen[f] = true;
        const double size = Max(1, total[f]), in = Abs(X[f]) * after[f];
        for (int i = 0; i < unit.N; ++i) {
          if (res[i] < 0 || quiet[i]) continue;
          const double a = res[i] * in / Abs(Z{1, 0} - freq[f] * inv[i]);
          const double w = a * fr[i].blocks / Max(a * fr[i].steps, kFloor * Max(size, a) / kRatio) / within.free;
          worst = Max(worst, w == w ? w : INFINITY);
        }
        X[f] = e.Y;
      } else {
        X[f] = X[f] * H[size_t(s) * nf + f];
      }
    }
  }
  // What a held tone's start leaves at a cascade's output: the first samples of the real tones (1; 1, -1; 1, 0, -1,
  // 0; repeated) through the sections in double, side by side.
  bool started = false;
  auto StartPeaks = [&] {
    Scratch<double, 6 * 16> delay(6 * size_t(units));  // per section: d0 and d1 of each tone
    std::fill(delay.p, delay.p + 6 * size_t(units), 0.0);
    for (int n = 0; n < kStartLength; ++n) {
      double x[3] = {1, n % 2 ? 0.0 : n % 4 ? -1.0 : 1.0, n % 2 ? -1.0 : 1.0};  // 0, a quarter, half a turn
      for (int s = 0; s < units; ++s) {
        const Z* t = taps.p + 7 * s;
        double* q = delay.p + 6 * s;
        for (int f = 0; f < 3; ++f) {
          const double y = t[0].re * x[f] + q[f];
          q[f] = (t[1].re * x[f] + t[3].re * y) + q[3 + f];
          q[3 + f] = t[2].re * x[f] + t[4].re * y;
          x[f] = y;
        }
      }
      for (int f = 0; f < 3; ++f) heldStart[f] = Max(heldStart[f], std::fabs(x[f]));
    }
  };
  for (int f = 0; f < nf; ++f) {
    if (!seen[f]) continue;
    auto weigh = [&](bool where, double size) {  // outRound: outputs rounded to float
      const double blocks = (where ? heldModel[f] + kHeldPeak * std::sqrt(heldBlocks[f])
                                   : sumModel[f] + std::sqrt(sumNoise[f])) + outRound * size;
      const double steps = Max(where ? kHeldPeak * std::sqrt(heldSteps[f]) : std::sqrt(sumSteps[f]), outRound * size);
      return blocks / Max(steps, kFloor * size / kRatio) /
             (f >= G ? within.pole : where ? within.heldWhere : within.held);
    };
    const bool held = f < G;
    double w = weigh(held && heldInstead, Max(1, total[f]));
    if (held && heldBeside) w = Max(w, weigh(true, Max(1, total[f])));
    if (!held && within.poleSteady > 0 && units == 1)  // the weights' part alone, against the floor
      w = Max(w, sumModel[f] / (within.poleSteady * kFloor * Max(1, total[f])));
    if (held && heldInstead && w > 1) {
      // The floor is the output's peak: with the tone's start, where that rises above the tone.
      if (!started) StartPeaks(), started = true;
      w = weigh(true, Max(Max(1, total[f]), heldStart[f]));
    }
    worst = Max(worst, w == w ? w : INFINITY);
  }
  QUILLON_ROAD_TRACE(worst);
  return worst <= 1;
}

// ---- each kind's taps and tables as a unit -----------------------------------------------------------------------

inline Z ZOf(float v) { return {v, 0}; }
inline Z ZOf(double v) { return {v, 0}; }
inline Z ZOf(Complex32f v) { return {v.re, v.im}; }
inline Z ZOf(Complex64f v) { return {v.re, v.im}; }

// Complex values of the precision the exact weights are formed in: double for single-precision tables (their
// errors are some 2^-24 of the weights), long double for double-precision ones.
template <class R>
struct ZR {
  R re, im;
};
template <class R>
inline ZR<R> operator+(ZR<R> a, ZR<R> b) {
  return {a.re + b.re, a.im + b.im};
}
template <class R>
inline ZR<R> operator*(ZR<R> a, ZR<R> b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// Fills wY / dY / aY from the table's weights got(m, j) against the exact ones, row by row:
// F[m][j] = sum_{i=1..j} c_i F[m][j-i] + c_{m+j} (F[m][0] = c_m), in R.
template <class R, class Got>
void Weights(Unit& u, Got got) {
  using ZL = ZR<R>;
  const int N = u.N;
  auto C = [&](int k) { return k <= N ? ZL{u.c[k].re, u.c[k].im} : ZL{0, 0}; };
  for (int m = 1; m <= N; ++m) {
    ZL F[4];
    F[0] = C(m);
    for (int j = 1; j < 4; ++j) {
      ZL s = C(m + j);
      for (int i = 1; i <= j; ++i) s = s + C(i) * F[j - i];
      F[j] = s;
    }
    for (int j = 0; j < 4; ++j) {
      const Z g = got(m, j);
      u.dY[m][j] = {double(g.re - F[j].re), double(g.im - F[j].im)};
      u.wY[m][j] = g, u.aY[m][j] = Abs(g);
    }
  }
}

// The eight-lane order-2 matrix: its exact values by the same recurrence, then its errors.
void MatrixWeights(Unit& u, const float* M) {
  const double B0 = u.B[0].re, B1 = u.B[1].re, B2 = u.B[2].re, c1 = u.c[1].re, c2 = u.c[2].re;
  double E[12][8] = {};  // single-precision weights: double is exact enough
  for (int j = 0; j < 8; ++j) E[j][j] = B2, E[j + 1][j] = B1, E[j + 2][j] = B0;
  E[10][0] = c2, E[11][0] = c1, E[11][1] = c2;
  for (int q = 0; q < 12; ++q) {
    E[q][1] = E[q][1] + c1 * E[q][0];
    for (int j = 2; j < 8; ++j) E[q][j] = E[q][j] + (c1 * E[q][j - 1] + c2 * E[q][j - 2]);
  }
  u.matrix = true, u.L = 8;
  for (int q = 0; q < 12; ++q)
    for (int j = 0; j < 8; ++j) {
      const double g = M[8 * q + j];
      if (q < 10) u.dX[q][j] = {double(g - E[q][j]), 0}, u.wX[q][j] = {g, 0}, u.aX[q][j] = std::fabs(g);
    }
  for (int j = 0; j < 8; ++j) {  // y[n-1]: row 11, y[n-2]: row 10
    u.dY[1][j] = {double(M[8 * 11 + j] - E[11][j]), 0}, u.aY[1][j] = std::fabs(M[8 * 11 + j]);
    u.dY[2][j] = {double(M[8 * 10 + j] - E[10][j]), 0}, u.aY[2][j] = std::fabs(M[8 * 10 + j]);
    u.wY[1][j] = {M[8 * 11 + j], 0}, u.wY[2][j] = {M[8 * 10 + j], 0};
  }
}

template <class Tap>
bool Finite(const Tap* t, int n) {
  for (int i = 0; i < n; ++i) {
    const Z z = ZOf(t[i]);
    if (!std::isfinite(z.re) || !std::isfinite(z.im)) return false;
  }
  return true;
}

// The order-N unit of taps B_0..B_N, A_1..A_N.
template <class Tap>
bool OrderUnit(Unit& u, const Tap* t, int N) {
  if (!Finite(t, 2 * N + 1)) return false;
  u.N = N, u.L = 4, u.matrix = false;
  for (int k = 0; k <= N; ++k) u.B[k] = ZOf(t[k]);
  for (int k = 1; k <= N; ++k) u.c[k] = Z{} - ZOf(t[N + k]);
  return true;
}

bool Sound(const IIRState* st) {
  const int n = iir::IsCascade(st->id) ? st->sectionCount : st->order;
  const float* fbf = static_cast<const float*>(st->fbTable);
  const double* fbd = static_cast<const double*>(st->fbTable);
  constexpr double eF = 0x1p-24, eD = 0x1p-53;
  switch (st->id) {
    case iir::kII01: {
      const float* t = static_cast<const float*>(st->taps);
      return Analyse<0>(1, n, false, eF, 0, kWithin32f, [&](int, Unit& u, bool weights) {
        if (!OrderUnit(u, t, n)) return false;
        if (!weights) return true;
        if (iir::IsWide(kLevel) && n == 2) MatrixWeights(u, fbf);
        else Weights<double>(u, [&](int m, int j) { return ZOf(fbf[4 * (m - 1) + j]); });
        return true;
      });
    }
    case iir::kII02: {
      const float* t = static_cast<const float*>(st->taps);
      return Analyse<2>(n, 2, false, eF, 0, kWithin32fCascade, [&](int s, Unit& u, bool weights) {
        if (!OrderUnit(u, t + 5 * s, 2)) return false;
        if (!weights) return true;
        const float* g = fbf + 20 * s;  // [h1 h2 h3 h4], [c2 c2h1 c2h2 c2h3]
        Weights<double>(u, [&](int m, int j) { return ZOf(g[4 * (m - 1) + j]); });
        return true;
      });
    }
    case iir::kII03: {
      const Complex32f* t = static_cast<const Complex32f*>(st->taps);
      return Analyse<0>(1, n, true, eF, 0, kWithin32fc, [&](int, Unit& u, bool weights) {
        if (!OrderUnit(u, t, n)) return false;
        if (!weights) return true;
        Weights<double>(u, [&](int m, int j) {  // lane forms: x0..x3 of 16 floats per m (two halves of 8 below AVX)
          const float* p = fbf + 16 * (m - 1) + (iir::IsWide(kLevel) ? 2 * j : (j < 2 ? 2 * j : 8 + 2 * (j - 2)));
          return Z{p[0], p[1]};
        });
        return true;
      });
    }
    case iir::kII04: {
      const Complex32f* t = static_cast<const Complex32f*>(st->taps);
      return Analyse<2>(n, 2, true, eF, 0, kWithin32fcCascade, [&](int s, Unit& u, bool weights) {
        if (!OrderUnit(u, t + 5 * s, 2)) return false;
        // l9's complex section steps fuse each product's parts into the sums: only the sums round (counting the
        // products' rounding too let two cascades of the fitting set keep blocks that strayed 19.5 and 22.9 times).
        u.stepsRoundProducts = kLevel != kL9;
        if (!weights) return true;
        Weights<double>(u, [&](int m, int j) {  // (h1..h4), (c2, c2h1, c2h2, c2h3) in lane forms
          const float* p = iir::IsWide(kLevel) ? fbf + 80 * s + 16 * (m - 1) + 2 * j
                                                : fbf + 48 * s + 16 * (m - 1) + 8 * (j / 2) + 2 * (j % 2);
          return Z{p[0], p[1]};
        });
        return true;
      });
    }
    case iir::kII17: {
      const double* t = static_cast<const double*>(st->taps);
      return Analyse<0>(1, n, false, eD, 0x1p-24, kWithin64f, [&](int, Unit& u, bool weights) {
        if (!OrderUnit(u, t, n)) return false;
        if (!weights) return true;
        Weights<long double>(u, [&](int m, int j) { return ZOf(fbd[4 * (m - 1) + j]); });
        return true;
      });
    }
    case iir::kII19: {
      const Complex64f* t = static_cast<const Complex64f*>(st->taps);
      return Analyse<0>(1, n, true, eD, 0x1p-24, kWithin64fc, [&](int, Unit& u, bool weights) {
        if (!OrderUnit(u, t, n)) return false;
        if (!weights) return true;
        Weights<long double>(u, [&](int m, int j) {  // mirrored (re, im, im, re), x0..x3 of 16 doubles per m
          const double* p = fbd + 16 * (m - 1) + 4 * j;
          return Z{p[0], p[1]};
        });
        return true;
      });
    }
    default: return true;
  }
}

}  // namespace

void ownsIIRChooseRoad(IIRState* st) {
  st->road = 0;
  if constexpr (kLevel != kMX) {
    const bool cascade = iir::IsCascade(st->id);
    const int n = cascade ? st->sectionCount : st->order;
    if (4 * int64_t{n} >= iir::kBlock) return;  // no block is ever long enough
    const uint32_t csr = simd::GetCsr();
    simd::SetCsr(0x1F80u);  // every exception masked, round to nearest, no flush to zero
    const bool sound = Sound(st);
    simd::SetCsr(csr);
    // The analysis's four-wide values leave some of its returns with the 256-bit registers' upper halves in use,
    // where the compiler places no vzeroupper of its own.
    simd::EndWide();
    st->road = sound ? 0 : iir::kStepsOnly;
  }
}

}  // namespace quillon::QUILLON_LEVEL_NS
