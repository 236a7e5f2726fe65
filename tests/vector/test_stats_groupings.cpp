// Dot products and single-precision extremes to the bit: every level's partial sums, final additions, alignment
// heads, minimum/maximum steps and write order, against step-by-step scalar references of each level's grouping,
// over several source offsets; the documented examples as tables; the scaled integer forms' rounding and the caller's
// control register.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/bits.h"
#include "support/control_registers.h"
#include "support/levels.h"
#include "support/placed.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// The numeric order matters: tests such as level() >= kE9 pick e9 and l9 together, and the example
// table in DotProductExamples is indexed directly by level(). Renumbering a level silently moves
// both.
constexpr int kMx = 0, kM7 = 1, kU8 = 2, kN8 = 3, kY8 = 4, kE9 = 5, kL9 = 6;
// This is half the spacing of floats just above 1. 1 + 2^-24 is a tie that rounds back to 1, while
// 2^-24 + 2^-24 = 2^-23 survives next to 1, so the last bit tells whether two of them met before
// reaching the 1.
const float kTiny = 0x1p-24f;

// ------------------------------------------------------------------------------------------------ references
// Single-precision real dot product, as each level groups it (pa, pb: the byte addresses of the sources).
float RefDot32f(int level, uintptr_t pa, uintptr_t pb, const std::vector<float>& a, const std::vector<float>& b) {
  // The elements are read from the vectors. The addresses serve only to choose the route, so they
  // must be the real placement of the operands handed to the library call being checked.
  const int n = static_cast<int>(a.size());
  // The product is rounded to float before it is added. A fused multiply-add here would skip that
  // rounding and change the expected bits.
  auto p = [&](int i) { return a[i] * b[i]; };
  auto running = [&](int from, int to, float s) {
    for (int i = from; i < to; ++i) s += p(i);
    return s;
  };
  if (level == kMx) {
    if (n < 8 || pb % 4 != 0) return running(0, n, 0.0f);
    // h is the number of elements that bring b, not a, to a 16-byte boundary: pb % 16 == 4 gives
    // (16 - 4) / 4 = 3. If fewer than 8 elements would follow the head, the whole vector is one
    // running sum.
    const int h = pb % 16 == 0 ? 0 : static_cast<int>(16 - pb % 16) / 4;
    if (n < h + 8) return running(0, n, 0.0f);
    // The head sum is the starting value of lane 0, so its rounding is shared with elements h, h +
    // 8 and so on. Adding it after the fold would give other bits.
    float sa[4] = {running(0, h, 0.0f), 0, 0, 0}, sb[4] = {0, 0, 0, 0};
    int i = h;
    for (int blk = 0; blk < (n - h) / 8; ++blk, i += 8)
      for (int k = 0; k < 8; ++k) (k < 4 ? sa[k] : sb[k - 4]) += p(i + k);
    float t[4];
    for (int j = 0; j < 4; ++j) t[j] = sa[j] + sb[j];
    // Up to seven leftover elements join the folded total one by one, not the lanes. With n = 12
    // on an aligned b, elements 8 to 11 are added to the finished sum of the first eight.
    return running(i, n, (t[0] + t[2]) + (t[1] + t[3]));
  }
  if (level == kL9) {
    if (n < 16 || pb % 4 != 0) return running(0, n, 0.0f);
    // This has the same shape as mx with the width doubled: pb % 32 == 20 gives a head of 3, and
    // at least 16 elements must follow it or the plain running sum is used.
    const int h = pb % 32 == 0 ? 0 : static_cast<int>(32 - pb % 32) / 4;
    if (n < h + 16) return running(0, n, 0.0f);
    float sa[8] = {running(0, h, 0.0f), 0, 0, 0, 0, 0, 0, 0}, sb[8] = {};
    int i = h;
    for (int blk = 0; blk < (n - h) / 16; ++blk, i += 16)
      for (int k = 0; k < 16; ++k) (k < 8 ? sa[k] : sb[k - 8]) += p(i + k);
    float t[8];
    for (int j = 0; j < 8; ++j) t[j] = sa[j] + sb[j];
    auto fold = [](const float* u) { return ((u[0] + u[4]) + (u[2] + u[6])) + ((u[1] + u[5]) + (u[3] + u[7])); };
    float s = fold(t);
    // A leftover group of eight is not added to the lanes of t, which are already folded. The
    // total so far joins the first product, and the eight values are folded again, so s is rounded
    // together with p(i) before it meets the other seven.
    if (n - i >= 8) {
      float u[8];
      for (int k = 0; k < 8; ++k) u[k] = p(i + k);
      u[0] = s + u[0];
      s = fold(u);
      i += 8;
    }
    return running(i, n, s);
  }
  // m7 to e9.
  if (n <= 15) {
    // e takes the even elements that have a partner, o the odd ones and an unpaired last one. For
    // n = 3 that is e = p0 and o = p1 + p2. With 1, 2^-24, 2^-24 the small ones meet first and the
    // result is 1 + 2^-23, where a running sum gives 1.
    float e = 0, o = 0;
    for (int i = 0; i < n; ++i) {
      if (i % 2 == 0 && i + 1 < n) e += p(i);
      else o += p(i);
    }
    return o + e;
  }
  float S[16] = {};  // A0..A3, B0..B3, C0..C3, D0..D3
  int i = 0;
  // len elements are taken per round for as long as keep remain, so keep > len holds some back for
  // the tail. With blocks(12, 16) and 28 elements left, two rounds run and 4 elements remain. It
  // advances the shared index i, which tail continues from.
  auto blocks = [&](int len, int keep) {
    while (n - i >= keep) {
      for (int k = 0; k < len; ++k) S[k] += p(i + k);
      i += len;
    }
  };
  // Leftovers use only A0 and A1, pair by pair, with an odd last one in A0. Only then are the four
  // groups added lane by lane as (A + B) + (C + D), so groups that were not used contribute zeros.
  auto tail = [&] {
    for (; i + 2 <= n; i += 2) {
      S[0] += p(i);
      S[1] += p(i + 1);
    }
    if (i < n) S[0] += p(i++);
    float t[4];
    for (int j = 0; j < 4; ++j) t[j] = (S[j] + S[4 + j]) + (S[8 + j] + S[12 + j]);
    return (t[0] + t[2]) + (t[1] + t[3]);
  };
  if (level == kM7) {
    // When neither source is on a 4-byte boundary, every product goes to lane 0 and the later
    // block and tail steps find nothing left. Otherwise the head runs until b is 16-byte aligned,
    // or a when b cannot be because it is off the 4-byte grid.
    if (!(pa % 16 == 0 && pb % 16 == 0)) {
      if (pa % 4 != 0 && pb % 4 != 0) {
        for (; i < n; ++i) S[0] += p(i);
      } else {
        const uintptr_t w = pb % 4 != 0 ? pa : pb;
        for (; i < n && (w + 4 * i) % 16 != 0; ++i) S[0] += p(i);
      }
    }
    blocks(16, 16);
    return tail();
  }
  // From u8 to e9 one source off the 4-byte grid is enough to leave the block route. The even and
  // odd elements then form two plain running sums, added once at the end.
  if (pa % 4 != 0 || pb % 4 != 0) {
    float a0 = 0, a1 = 0;
    for (; i + 2 <= n; i += 2) {
      a0 += p(i);
      a1 += p(i + 1);
    }
    if (i < n) a0 += p(i);
    return a0 + a1;
  }
  // shifted means that the sources are not both 16-byte aligned when the blocks start. With pa %
  // 16 == 4 and pb % 16 == 8, two head elements align b and leave a at 12, so it is set. With both
  // at 4, three head elements align both and it stays false.
  bool shifted = false;
  if (pa % 16 == 0 && pb % 16 == 0) {
  } else if (pa % 16 == 0 || pb % 16 == 0) {
    shifted = true;
  } else {
    // The loop needs no check against n: pb is a multiple of 4 here, so at most three elements
    // pass, and n is at least 16.
    for (; (pb + 4 * i) % 16 != 0; ++i) S[0] += p(i);
    shifted = (pa + 4 * i) % 16 != 0;
  }
  // The shifted route puts four elements into group A first and then works in twelves over A, B
  // and C, so D stays zero. The two routes therefore give one element different partners: on the
  // shifted route element 4 joins A0, on the other it starts B0.
  if (shifted) {
    for (int k = 0; k < 4; ++k) S[k] += p(i + k);
    i += 4;
    blocks(12, 16);
  } else {
    blocks(16, 16);
  }
  return tail();
}

// Real by complex, single precision.
void RefDot32f32fc(int level, uintptr_t pa, uintptr_t pb, const std::vector<float>& a, const std::vector<float>& b,
                   float out[2]) {
  const int n = static_cast<int>(a.size());
  auto r = [&](int i) { return a[i] * b[2 * i]; };
  auto q = [&](int i) { return a[i] * b[2 * i + 1]; };
  float re = 0, im = 0;
  int i = 0;
  if (level == kMx) {
    // The alignment of a, the real operand, sets the head here, whereas the real by real product
    // above follows b. The value is meaningless when pa is not a multiple of 4, which is why the
    // next condition also tests pa % 4.
    const int h = pa % 16 == 0 ? 0 : static_cast<int>(16 - pa % 16) / 4;
    if (n >= 8 && pa % 4 == 0 && n >= h + 8) {
      // The real part has eight lanes but the imaginary part only four. Elements 0 and 4 stay
      // apart in R[0] and R[4] until the fold, yet share I[0] from the start, so the two parts of
      // one result round differently.
      float R[8] = {}, I[4] = {};
      for (; i < h; ++i) R[0] += r(i), I[0] += q(i);
      for (int blk = 0; blk < (n - h) / 8; ++blk, i += 8)
        for (int k = 0; k < 8; ++k) R[k] += r(i + k), I[k % 4] += q(i + k);
      float T[4];
      for (int j = 0; j < 4; ++j) T[j] = R[j] + R[j + 4];
      re = (T[0] + T[2]) + (T[1] + T[3]);
      im = (I[0] + I[2]) + (I[1] + I[3]);
    }
    for (; i < n; ++i) re += r(i), im += q(i);
    out[0] = re;
    out[1] = im;
    return;
  }
  float G[2][4] = {};  // groups A and B
  int len;
  // One element taken alone moves b from 8 past a 16-byte boundary onto it. This reads element 0
  // without a check, so the vectors must not be empty.
  if (pb % 16 == 8) {
    G[0][0] += r(0);
    G[0][1] += q(0);
    i = 1;
    len = (pa + 4) % 4 == 0 ? 12 : 6;
  } else {
    len = pb % 16 == 0 ? 12 : 6;
  }
  // Pairs of elements alternate between groups A and B, and the alternation restarts with each
  // block, so len changes the grouping. With len 12, elements 6 and 7 are the fourth pair and go
  // to B. With len 6 they open the second block and go to A.
  while (n - i >= len) {
    for (int j = 0; j < len / 2; ++j) {
      float* g = G[j % 2];
      g[0] += r(i + 2 * j);
      g[1] += q(i + 2 * j);
      g[2] += r(i + 2 * j + 1);
      g[3] += q(i + 2 * j + 1);
    }
    i += len;
  }
  for (; i < n; ++i) G[0][0] += r(i), G[0][1] += q(i);
  out[0] = (G[0][0] + G[1][0]) + (G[0][2] + G[1][2]);
  out[1] = (G[0][1] + G[1][1]) + (G[0][3] + G[1][3]);
}

// Complex by complex, single precision (a, b interleaved).
void RefDot32fc(int level, uintptr_t pa, uintptr_t pb, const std::vector<float>& a, const std::vector<float>& b,
                float out[2]) {
  const int n = static_cast<int>(a.size() / 2);
  if (level == kMx) {
    float R[4] = {}, I[4] = {}, re = 0, im = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
      for (int k = 0; k < 4; ++k) {
        const int e = i + k;
        const float pr = a[2 * e] * b[2 * e], pi = a[2 * e + 1] * b[2 * e + 1];
        const float qr = a[2 * e] * b[2 * e + 1], qi = a[2 * e + 1] * b[2 * e];
        // Inside the blocks the two products are subtracted first and the difference is added to
        // the lane. The remainder loop below adds one and subtracts the other from the total
        // instead, so the same element can round differently depending on where it falls.
        R[k] += pr - pi;
        I[k] += qr + qi;
      }
    if (n >= 4) {
      re = (R[0] + R[2]) + (R[1] + R[3]);
      im = (I[0] + I[2]) + (I[1] + I[3]);
    }
    for (; i < n; ++i) {
      re = (re + a[2 * i] * b[2 * i]) - a[2 * i + 1] * b[2 * i + 1];
      im = (im + a[2 * i] * b[2 * i + 1]) + a[2 * i + 1] * b[2 * i];
    }
    out[0] = re;
    out[1] = im;
    return;
  }
  const std::vector<float>*d = &a, *e = &b;
  bool head = false, swapAfter = false;
  // The first match wins: a on 16 bytes, b on 16 bytes, a on 8, b on 8. With neither on an 8-byte
  // boundary the plain order of operands is used and no head is taken. With pa % 16 == 4 and pb %
  // 16 == 8 there is a head element, followed by a swap.
  if (pa % 16 == 0) {
  } else if (pb % 16 == 0) {
    d = &b, e = &a;
  } else if (pa % 8 == 0) {
    head = true;
  } else if (pb % 8 == 0) {
    head = true, swapAfter = true;
  }
  float X[4] = {}, Y[4] = {};
  // X collects products with the real part of the first operand, Y those with its imaginary part,
  // and odd selects the second complex lane. Exchanging the operands for a whole run only swaps
  // X[1] with Y[0] and X[3] with Y[2], which are added to each other at the end.
  auto add = [&](int i, bool odd, const std::vector<float>& dd, const std::vector<float>& ee) {
    const int o = odd ? 2 : 0;
    X[o] += dd[2 * i] * ee[2 * i];
    X[o + 1] += dd[2 * i] * ee[2 * i + 1];
    Y[o] += dd[2 * i + 1] * ee[2 * i];
    Y[o + 1] += dd[2 * i + 1] * ee[2 * i + 1];
  };
  int start = 0;
  // The head element is added in the order a, b, and swapping only afterwards mixes both orders
  // inside X[1] and Y[0], which does change the imaginary sum. Moving the swap before this add
  // would hide that.
  if (head && n >= 1) {
    add(0, false, a, b);
    start = 1;
    if (swapAfter) d = &b, e = &a;
  }
  // Lanes are counted from start, not from element 0. After a head element, elements 0 and 1
  // therefore both land in the first lane and element 2 in the second.
  for (int i = start; i < n; ++i) add(i, (i - start) % 2 == 1, *d, *e);
  out[0] = (X[0] - Y[1]) + (X[2] - Y[3]);
  out[1] = (X[1] + Y[0]) + (X[3] + Y[2]);
}

// The product of two floats needs at most 48 significant bits, so after widening it is exact in
// double. In the references that use W only the additions round, and only their order can alter
// the result.
double W(float x) { return static_cast<double>(x); }

double RefDot32f64f(int level, const std::vector<float>& a, const std::vector<float>& b) {
  const int n = static_cast<int>(a.size());
  auto p = [&](int i) { return W(a[i]) * W(b[i]); };
  if (level == kN8) {
    double S[3] = {};
    // The eight products are spread over three sums: S[0] takes four of them (0, 3, 4 and 7), S[1]
    // and S[2] two each. A leftover group of four follows the first half of the same pattern.
    const int pattern[8] = {0, 1, 2, 0, 0, 1, 2, 0};
    int i = 0;
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) S[pattern[k]] += p(i + k);
    if (n - i >= 4) {
      for (int k = 0; k < 4; ++k) S[pattern[k]] += p(i + k);
      i += 4;
    }
    if (n - i >= 2) {
      S[0] += p(i);
      S[1] += p(i + 1);
      i += 2;
    }
    if (i < n) S[0] += p(i);
    return (S[0] + S[1]) + S[2];
  }
  if (level == kE9 || level == kL9) {
    double A[4] = {}, B[4] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
      for (int k = 0; k < 8; ++k) (k < 4 ? A[k] : B[k - 4]) += p(i + k);
    if (n - i >= 4) {
      for (int k = 0; k < 4; ++k) A[k] += p(i + k);
      i += 4;
    }
    // The last one to three products are summed among themselves first and then join B[0] as a
    // single value. The final fold pairs neighbouring lanes, T0 + T1 and T2 + T3, unlike the float
    // folds, which pair lanes 0 and 2.
    double c = 0;
    for (; i < n; ++i) c += p(i);
    B[0] += c;
    double T[4];
    for (int j = 0; j < 4; ++j) T[j] = A[j] + B[j];
    return (T[0] + T[1]) + (T[2] + T[3]);
  }
  // In each block of six, P takes elements 0, 1, 4 and 5 and Q takes 2 and 3. The whole remainder,
  // up to five elements, goes to Q[0] alone, even where it would fill another pair.
  double P[2] = {}, Q[2] = {};
  int i = 0;
  for (; i + 6 <= n; i += 6) {
    P[0] += p(i), P[1] += p(i + 1);
    Q[0] += p(i + 2), Q[1] += p(i + 3);
    P[0] += p(i + 4), P[1] += p(i + 5);
  }
  for (; i < n; ++i) Q[0] += p(i);
  return (P[0] + Q[0]) + (P[1] + Q[1]);
}

void RefDot32f32fc64fc(int level, uintptr_t pa, const std::vector<float>& a, const std::vector<float>& b,
                       double out[2]) {
  const int n = static_cast<int>(a.size());
  if (level == kN8) {
    out[0] = out[1] = 0;
    for (int i = 0; i < n; ++i) out[0] += W(a[i]) * W(b[2 * i]), out[1] += W(a[i]) * W(b[2 * i + 1]);
    return;
  }
  double P[2] = {}, Q[2] = {};
  auto add = [&](double* s, int i) { s[0] += W(a[i]) * W(b[2 * i]), s[1] += W(a[i]) * W(b[2 * i + 1]); };
  int i = 0;
  // When a lies in the upper half of an 8-byte unit, element 0 goes to P alone and the alternation
  // restarts at element 1. So P takes elements 0, 1 and 3 rather than 0 and 2. An address 2 past
  // the unit takes no head.
  if (pa % 8 >= 4) {
    add(P, 0);
    i = 1;
    if (n == 1) {
      out[0] = P[0], out[1] = P[1];
      return;
    }
  }
  for (; n - i >= 4; i += 4) add(P, i), add(Q, i + 1), add(P, i + 2), add(Q, i + 3);
  // Leftovers after the groups of four all go to Q, whatever their index. With five elements and
  // no head, element 4 joins elements 1 and 3, not 0 and 2.
  for (; i < n; ++i) add(Q, i);
  out[0] = P[0] + Q[0];
  out[1] = P[1] + Q[1];
}

void RefDot32fc64fc(int level, const std::vector<float>& a, const std::vector<float>& b, double out[2]) {
  const int n = static_cast<int>(a.size() / 2);
  // n8 adds and subtracts every product on the running results themselves. The other levels keep
  // four separate sums and subtract rr - ii once, so cancellation between the parts is rounded at
  // a different moment.
  if (level == kN8) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      re = (re + W(a[2 * i]) * W(b[2 * i])) - W(a[2 * i + 1]) * W(b[2 * i + 1]);
      im = (im + W(a[2 * i + 1]) * W(b[2 * i])) + W(a[2 * i]) * W(b[2 * i + 1]);
    }
    out[0] = re, out[1] = im;
    return;
  }
  double rr = 0, ri = 0, ir = 0, ii = 0;
  for (int i = 0; i < n; ++i) {
    rr += W(a[2 * i]) * W(b[2 * i]);
    ri += W(a[2 * i]) * W(b[2 * i + 1]);
    ir += W(a[2 * i + 1]) * W(b[2 * i]);
    ii += W(a[2 * i + 1]) * W(b[2 * i + 1]);
  }
  out[0] = rr - ii;
  out[1] = ri + ir;
}

// The scaled integer forms at m7 to l9 (a sum of doubles, times 2^-sf, to a saturated 32-bit value, ties to even).
int32_t Convert(double sum, int sf) {
  // Limiting sf loses nothing at the low end: at -31 the factor is 2^31, so any whole nonzero sum
  // is already at or beyond the 32-bit limits, and zero stays zero.
  sf = sf < -31 ? -31 : sf > 93 ? 93 : sf;
  const double x = sum * std::ldexp(1.0, -sf);
  // The range is tested before the cast, because casting an out-of-range double to int32_t is
  // undefined. nearbyint follows the current rounding mode, so ties go to even only if this runs
  // in round to nearest. A sum of 5 with sf 1 gives 2.5 and then 2.
  if (x > 2147483647.0) return INT32_MAX;
  if (x < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(x));
}
// An int32_t is exact in double, but a product of two may need 62 bits and is rounded to 53.
// INT32_MAX squared, 2^62 - 2^32 + 1, loses its final 1.
double Wi(int32_t x) { return static_cast<double>(x); }

int32_t RefDot32s(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int sf) {
  const int n = static_cast<int>(a.size());
  double P[2] = {}, Q[2] = {};
  int i = 0;
  // A block of six is taken only while twelve remain, so six to eleven elements are left for P[0]
  // once a block has run. With n = 12 the last six go to P[0]. With n = 11 all eleven do.
  for (; n - i >= 12; i += 6) {
    P[0] += Wi(a[i]) * Wi(b[i]), P[1] += Wi(a[i + 1]) * Wi(b[i + 1]);
    Q[0] += Wi(a[i + 2]) * Wi(b[i + 2]), Q[1] += Wi(a[i + 3]) * Wi(b[i + 3]);
    P[0] += Wi(a[i + 4]) * Wi(b[i + 4]), P[1] += Wi(a[i + 5]) * Wi(b[i + 5]);
  }
  for (; i < n; ++i) P[0] += Wi(a[i]) * Wi(b[i]);
  return Convert((P[0] + Q[0]) + (P[1] + Q[1]), sf);
}

void RefDot32s32sc(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int sf, int32_t out[2]) {
  const int n = static_cast<int>(a.size());
  double P[2] = {}, Q[2] = {};
  auto add = [&](double* s, int i) { s[0] += Wi(a[i]) * Wi(b[2 * i]), s[1] += Wi(a[i]) * Wi(b[2 * i + 1]); };
  int i = 0;
  // The pattern is that of the 32s form: four at a time while eight remain, then four to seven
  // leftovers, all into P. Even elements of a block go to P and odd ones to Q.
  for (; n - i >= 8; i += 4) add(P, i), add(Q, i + 1), add(P, i + 2), add(Q, i + 3);
  for (; i < n; ++i) add(P, i);
  out[0] = Convert(P[0] + Q[0], sf);
  out[1] = Convert(P[1] + Q[1], sf);
}

void RefDot32sc(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int sf, int32_t out[2]) {
  const int n = static_cast<int>(a.size() / 2);
  double rr = 0, ri = 0, ir = 0, ii = 0;
  for (int i = 0; i < n; ++i) {
    rr += Wi(a[2 * i]) * Wi(b[2 * i]);
    ri += Wi(a[2 * i]) * Wi(b[2 * i + 1]);
    ir += Wi(a[2 * i + 1]) * Wi(b[2 * i]);
    ii += Wi(a[2 * i + 1]) * Wi(b[2 * i + 1]);
  }
  out[0] = Convert(rr - ii, sf);
  out[1] = Convert(ri + ir, sf);
}

// Values whose sums show the grouping: 1 and 2^25 beside multiples of 2^-24, signs mixed.
std::vector<float> Mixed(std::mt19937& rng, int n) {
  std::vector<float> v(n);
  for (auto& x : v) {
    const unsigned k = rng() % 8;
    // The values differ so much in size that the order of additions shows in the last bits: 2^25 +
    // 1 is 2^25 again in float, and 1 + 2^-24 is 1. All of them are finite, so the results can be
    // compared as bit patterns.
    x = k == 0 ? 1.0f : k == 1 ? 0x1p25f : k == 2 ? -1.0f : static_cast<float>(static_cast<int>(rng() % 7) - 3) * kTiny;
    if (k == 3) x = 3.0f;
  }
  return v;
}

class Groupings : public LevelTest {};

// ------------------------------------------------------------------------------------------------ dot products
TEST_P(Groupings, SinglePrecisionDotProductsFollowTheLevelsGrouping) {
  std::mt19937 rng(11);
  const std::vector<int> lens = SweepValues(1, 72, 8, 3, {100, 257, 1000});
  // Multiples of 4 step through the alignment heads, while 1 and 2 put a source off the float grid
  // and reach the routes without blocks. The short list keeps one such offset.
  const std::vector<int> offs = LightSweep() ? std::vector<int>{0, 4, 8, 20, 2}
                                             : std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 1, 2};
  for (int n : lens) {
    const std::vector<float> a = Mixed(rng, n), b = Mixed(rng, n), bc = Mixed(rng, 2 * n), ac = Mixed(rng, 2 * n);
    for (int oa : offs)
      for (int ob : {0, 4, 8, 12, 28, 2}) {
        // Each pair is placed afresh for every combination of offsets, and the references receive
        // the addresses actually used, so the route they choose matches the one for the same data
        // in the call.
        const Placed<float> A(a, oa), B(b, ob), BC(bc, ob), AC(ac, oa);
        float r = 0;
        ASSERT_EQ(tulsDotProd_32f(A.get(), B.get(), n, &r), tulStsNoErr);
        EXPECT_EQ(Bits(r), Bits(RefDot32f(level(), A.addr(), B.addr(), a, b))) << "32f n=" << n << " offsets " << oa
                                                                              << "," << ob;
        Complex32f c{};
        float want[2];
        ASSERT_EQ(tulsDotProd_32f32fc(A.get(), reinterpret_cast<const Complex32f*>(BC.get()), n, &c), tulStsNoErr);
        RefDot32f32fc(level(), A.addr(), BC.addr(), a, bc, want);
        EXPECT_EQ(Bits(c.re), Bits(want[0])) << "32f32fc n=" << n << " offsets " << oa << "," << ob;
        EXPECT_EQ(Bits(c.im), Bits(want[1])) << "32f32fc n=" << n << " offsets " << oa << "," << ob;
        ASSERT_EQ(tulsDotProd_32fc(reinterpret_cast<const Complex32f*>(AC.get()),
                                   reinterpret_cast<const Complex32f*>(BC.get()), n, &c),
                  tulStsNoErr);
        RefDot32fc(level(), AC.addr(), BC.addr(), ac, bc, want);
        EXPECT_EQ(Bits(c.re), Bits(want[0])) << "32fc n=" << n << " offsets " << oa << "," << ob;
        EXPECT_EQ(Bits(c.im), Bits(want[1])) << "32fc n=" << n << " offsets " << oa << "," << ob;
      }
  }
}

TEST_P(Groupings, DoubleAndIntegerDotProductsFollowTheLevelsGrouping) {
  if (level() == kMx) GTEST_SKIP() << "mx computes these forms with its own sums (covered in test_stats)";
  std::mt19937 rng(12);
  // 2^60-sized products beside small ones make every reordering visible in double precision.
  auto big = [&](int n) {
    std::vector<float> v(n);
    for (auto& x : v) {
      const unsigned k = rng() % 6;
      x = k == 0 ? 0x1p30f : k == 1 ? -0x1p30f : static_cast<float>(static_cast<int>(rng() % 9) - 4);
    }
    return v;
  };
  auto bigInt = [&](int n) {
    std::vector<int32_t> v(n);
    for (auto& x : v) {
      // Products of the extreme integers are near 2^62, where doubles lie 512 or 1024 apart, so
      // the small values beside them survive only if they are summed in another lane first.
      const unsigned k = rng() % 6;
      x = k == 0 ? INT32_MIN : k == 1 ? INT32_MAX - static_cast<int32_t>(rng() % 3)
                                      : static_cast<int32_t>(rng() % 1025) - 512;
    }
    return v;
  };
  const std::vector<int> lens = SweepValues(1, 40, 8, 3, {64, 101});
  for (int n : lens) {
    const std::vector<float> a = big(n), b = big(n), ac = big(2 * n), bc = big(2 * n);
    for (int oa : {0, 4, 8, 12, 2}) {
      // Only the offset of the first operand varies. In these references a's address is the only
      // one that takes part, so b stays at one offset.
      const Placed<float> A(a, oa), B(b, 4), AC(ac, oa), BC(bc, 8);
      double d = 0;
      ASSERT_EQ(tulsDotProd_32f64f(A.get(), B.get(), n, &d), tulStsNoErr);
      EXPECT_EQ(Bits(d), Bits(RefDot32f64f(level(), a, b))) << "32f64f n=" << n << " offset " << oa;
      Complex64f c{};
      double want[2];
      ASSERT_EQ(tulsDotProd_32f32fc64fc(A.get(), reinterpret_cast<const Complex32f*>(BC.get()), n, &c), tulStsNoErr);
      RefDot32f32fc64fc(level(), A.addr(), a, bc, want);
      EXPECT_EQ(Bits(c.re), Bits(want[0])) << "32f32fc64fc n=" << n << " offset " << oa;
      EXPECT_EQ(Bits(c.im), Bits(want[1])) << "32f32fc64fc n=" << n << " offset " << oa;
      ASSERT_EQ(tulsDotProd_32fc64fc(reinterpret_cast<const Complex32f*>(AC.get()),
                                     reinterpret_cast<const Complex32f*>(BC.get()), n, &c),
                tulStsNoErr);
      RefDot32fc64fc(level(), ac, bc, want);
      EXPECT_EQ(Bits(c.re), Bits(want[0])) << "32fc64fc n=" << n << " offset " << oa;
      EXPECT_EQ(Bits(c.im), Bits(want[1])) << "32fc64fc n=" << n << " offset " << oa;
    }
    const std::vector<int32_t> ia = bigInt(n), ib = bigInt(n), ibc = bigInt(2 * n), iac = bigInt(2 * n);
    // The scale factors cover different ends of Convert: 0 saturates whenever a large product is
    // left uncancelled, -3 multiplies by 8, and 31 brings sums near 2^61 down to about 2^30, where
    // rounding is visible.
    for (int sf : {0, 2, 31, -3}) {
      int32_t r = 0;
      ASSERT_EQ(tulsDotProd_32s_Sfs(ia.data(), ib.data(), n, &r, sf), tulStsNoErr);
      EXPECT_EQ(r, RefDot32s(ia, ib, sf)) << "32s n=" << n << " sf " << sf;
      Complex32s c{};
      int32_t want[2];
      ASSERT_EQ(tulsDotProd_32s32sc_Sfs(ia.data(), reinterpret_cast<const Complex32s*>(ibc.data()), n, &c, sf),
                tulStsNoErr);
      RefDot32s32sc(ia, ibc, sf, want);
      EXPECT_EQ(c.re, want[0]) << "32s32sc n=" << n << " sf " << sf;
      EXPECT_EQ(c.im, want[1]) << "32s32sc n=" << n << " sf " << sf;
      ASSERT_EQ(tulsDotProd_32sc_Sfs(reinterpret_cast<const Complex32s*>(iac.data()),
                                     reinterpret_cast<const Complex32s*>(ibc.data()), n, &c, sf),
                tulStsNoErr);
      RefDot32sc(iac, ibc, sf, want);
      EXPECT_EQ(c.re, want[0]) << "32sc n=" << n << " sf " << sf;
      EXPECT_EQ(c.im, want[1]) << "32sc n=" << n << " sf " << sf;
    }
  }
}

// The documented examples, 16- and 32-byte aligned sources: per level the expected bit pattern.
TEST_P(Groupings, DotProductExamples) {
  struct Row {
    const char* what;
    std::vector<float> a, b;
    uint32_t want[7];  // mx, m7, u8, n8, y8, e9, l9
  };
  std::vector<float> tiny16(16, kTiny);
  // One of the fifteen small values meets the 1 alone and is lost. The other fourteen reach it
  // already paired, 14 * 2^-24 = 7 * 2^-23, which gives the final 7 in the pattern. This holds for
  // each level's grouping, hence the equal row.
  tiny16[0] = 1;
  const Row rows[] = {
      {"(p1 + p2) + p0", {1, kTiny, kTiny}, {1, 1, 1},
       {0x3F800000, 0x3F800001, 0x3F800001, 0x3F800001, 0x3F800001, 0x3F800001, 0x3F800000}},
      {"1 beside fifteen 2^-24", tiny16, std::vector<float>(16, 1.0f),
       {0x3F800007, 0x3F800007, 0x3F800007, 0x3F800007, 0x3F800007, 0x3F800007, 0x3F800007}},
  };
  for (const Row& row : rows) {
    const Placed<float> A(row.a, 0), B(row.b, 0);
    float r = 0;
    ASSERT_EQ(tulsDotProd_32f(A.get(), B.get(), static_cast<int>(row.a.size()), &r), tulStsNoErr);
    EXPECT_EQ(Bits(r), row.want[level()]) << row.what;
  }
  // Complex: (X0 - Y1) + (X2 - Y3) keeps the two 2^-24 apart from the 1.
  const Complex32f ca[2] = {{1, 0}, {kTiny, 0x1p-12f}}, cb[2] = {{1, 0}, {1, -0x1p-12f}};
  const Placed<Complex32f> CA(std::vector<Complex32f>(ca, ca + 2), 0), CB(std::vector<Complex32f>(cb, cb + 2), 0);
  Complex32f c{};
  ASSERT_EQ(tulsDotProd_32fc(CA.get(), CB.get(), 2, &c), tulStsNoErr);
  // Element 1 gives 2^-24 - (-2^-24) = 2^-23 in its own lane, which survives the addition to 1. At
  // mx two elements are too few for the lanes, so each 2^-24 is added to the running 1 and rounded
  // away.
  EXPECT_EQ(Bits(c.re), level() == kMx ? 0x3F800000u : 0x3F800001u);
  // Double precision: 2^60, 1, -2^60, 1, 1, 1, 1.
  if (level() != kMx) {
    const std::vector<float> big = {0x1p60f, 1, -0x1p60f, 1, 1, 1, 1}, ones(7, 1.0f);
    double d = -1;
    ASSERT_EQ(tulsDotProd_32f64f(big.data(), ones.data(), 7, &d), tulStsNoErr);
    // With pairs, 2^60 and -2^60 meet in P[0] + Q[0] after swallowing the ones beside them, and
    // P[1] + Q[1] = 2 + 1 is left. At n8, e9 and l9 every 1 has been absorbed by one of the large
    // values before they cancel, so 0 remains.
    EXPECT_EQ(d, level() == kN8 || level() >= kE9 ? 0.0 : 3.0);
    // Scaled integers: (P0 + Q0) + (P1 + Q1) with products beyond 2^53.
    std::vector<int32_t> a = {INT32_MIN, 1, 1, 1, INT32_MAX, 1, 0, 0, 0, 0, 0, 0};
    std::vector<int32_t> b = {INT32_MIN, 512, 512, 512, -INT32_MAX, 512, 0, 0, 0, 0, 0, 0};
    int32_t r = 0;
    ASSERT_EQ(tulsDotProd_32s_Sfs(a.data(), b.data(), 12, &r, 2), tulStsNoErr);
    // P[0] is 2^62 - (2^62 - 2^32) = 2^32, and the four 512s stay in Q[0], P[1] and Q[1], giving
    // 2^32 + 2048. Divided by 4 that is 2^30 + 512. A single running sum would lose the 512s added
    // to 2^62.
    EXPECT_EQ(r, 1073742336);
  }
  // Both at every level: squares of 2^24 - 1, the single-precision one rounded.
  const float m = 16777215.0f;
  float r32 = 0;
  double r64 = 0;
  tulsDotProd_32f(&m, &m, 1, &r32);
  tulsDotProd_32f64f(&m, &m, 1, &r64);
  // The exact square is 2^48 - 2^25 + 1. Floats just below 2^48 lie 2^24 apart, so the final 1 is
  // lost in single precision, while double holds all 48 bits.
  EXPECT_EQ(r32, 0x1p48f - 0x1p25f);
  EXPECT_EQ(r64, 0x1p48 - 0x1p25 + 1);
}

// The scaled integer forms round to nearest whatever the caller's mode; a caller running another mode finds its
// control and status register exactly as it was (the flags raised meanwhile dropped), one running round to nearest
// keeps its mode and masks.
TEST_P(Groupings, ScaledDotProductsKeepTheCallersControlRegister) {
  // Bits 13 and 14 of MXCSR select the rounding: nearest, down, up and toward zero, in this order.
  // 0x1F80 below masks all six exceptions, and the low six bits are the sticky flags.
  const uint32_t modes[] = {0x0000, 0x2000, 0x4000, 0x6000};
  const int32_t a[3] = {5, 1, 3}, b[3] = {1, 0, 0};
  const Complex32s ca[1] = {{5, 1}}, cb[1] = {{1, 0}};
  for (uint32_t mode : modes)
    for (uint32_t flags : {0x00u, 0x3Fu, 0x20u})
      for (int form = 0; form < 3; ++form) {
        const uint32_t before = 0x1F80u | mode | flags;
        uint32_t after = 0;
        int32_t r[2] = {0, 0};
        // The test's own register is saved first and written back before any assertion, so neither
        // the checks nor later tests run in the altered rounding mode. The value after the call is
        // read at once, before other floating-point work can raise flags.
        const uint32_t saved = ReadMxcsr();
        WriteMxcsr(before);
        StatusCode st;
        if (form == 0) st = tulsDotProd_32s_Sfs(a, b, 3, r, 1);
        else if (form == 1) st = tulsDotProd_32s32sc_Sfs(a, cb, 1, reinterpret_cast<Complex32s*>(r), 1);
        else st = tulsDotProd_32sc_Sfs(ca, cb, 1, reinterpret_cast<Complex32s*>(r), 1);
        after = ReadMxcsr();
        WriteMxcsr(saved);
        ASSERT_EQ(st, tulStsNoErr);
        // The sum is 5 in all three forms, so scaling by 2^-1 gives exactly 2.5. Rounding up would
        // return 3, which shows that the caller's mode was not used.
        EXPECT_EQ(r[0], 2) << "5 / 2 to even, form " << form << " mode " << mode;
        // 2.5 is inexact and would raise the precision flag, so full equality also proves that
        // this flag was dropped. In the other cases only mode and masks must match, and flags set
        // beforehand must still be set.
        if (mode != 0 && level() != kMx) {
          EXPECT_EQ(after, before) << std::hex << "form " << form << " csr " << before;
        } else {
          EXPECT_EQ(after & ~0x3Fu, before & ~0x3Fu) << std::hex << "form " << form << " csr " << before;
          EXPECT_EQ(after & flags, flags);
        }
      }
}

// ------------------------------------------------------------------------------------------------ extremes
template <bool kMax>
float Step(float r, float x) {
  // r stays only if it wins strictly, so on a tie or a NaN the result is x. A NaN in x replaces r,
  // and the next element replaces the NaN, which forgets everything seen before. For zeros of both
  // signs the later one is kept.
  return (kMax ? r > x : r < x) ? r : x;
}
template <bool kMax>
bool Beyond(float x, float r) {
  // This comparison is strict as well, but false for ties and NaN, so it keeps the earlier
  // element. Using Step for values and Beyond for positions is what lets the two disagree on zeros
  // and NaNs.
  return kMax ? x > r : x < r;
}

// Element by element, strict: mx, and the index forms below 34 elements.
template <bool kMax>
float RefStrict(const std::vector<float>& x, int* pos) {
  // The first occurrence wins, and a NaN in x[0] stays to the end, since nothing compares beyond
  // it. NaNs further on are passed over. x must not be empty; pos may be null.
  float r = x[0];
  int at = 0;
  for (int i = 1; i < static_cast<int>(x.size()); ++i)
    if (Beyond<kMax>(x[i], r)) r = x[i], at = i;
  if (pos) *pos = at;
  return r;
}

// Four lanes: m7 to e9 Min/Max.
template <bool kMax>
float RefExtreme4(uintptr_t pa, const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  // Each lane starts from x[0], so a lane that receives no element still holds a real one and
  // cannot win with an invented value.
  float R[4] = {x[0], x[0], x[0], x[0]};
  int i = 0;
  // The helper advances the shared i by four, so each call, including those in the loops over P,
  // consumes the next group.
  auto group = [&](float* g) {
    for (int j = 0; j < 4; ++j) g[j] = Step<kMax>(g[j], x[i + j]);
    i += 4;
  };
  if (pa % 4 != 0) {
    while (n - i >= 4) group(R);
  } else {
    for (; i < n && (pa + 4 * i) % 16 != 0; ++i) R[0] = Step<kMax>(R[0], x[i]);
    // Lane 0 is returned alone, because folding would bring x[0] back from the untouched lanes.
    // {5, NaN, 1} at offset 4 for the maximum leaves 1 in lane 0, and a fold with the other lanes
    // would give 5.
    if (i == n) return R[0];
    bool more = true;
    if ((pa + 4 * i) % 32 != 0) {
      if (n - i < 4) {
        for (; i < n; ++i) R[0] = Step<kMax>(R[0], x[i]);
        return R[0];
      }
      group(R);
      more = i < n;
    }
    if (more) {
      if (n - i >= 16) {
        float P[4][4];
        // The four running vectors start from what R has gathered and take groups of four in turn.
        // They are merged as (P0, P2) and (P1, P3) before the remaining groups of four continue in
        // R.
        for (auto& p : P) std::memcpy(p, R, sizeof R);
        while (n - i >= 16)
          for (auto& p : P) group(p);
        for (int j = 0; j < 4; ++j) R[j] = Step<kMax>(Step<kMax>(P[0][j], P[2][j]), Step<kMax>(P[1][j], P[3][j]));
      }
      while (n - i >= 4) group(R);
    }
  }
  // The last one to three elements are applied after the fold, so they act on the overall result:
  // a NaN there discards the extreme found so far, and the elements after it decide.
  float r = Step<kMax>(Step<kMax>(R[0], R[2]), Step<kMax>(R[1], R[3]));
  for (; i < n; ++i) r = Step<kMax>(r, x[i]);
  return r;
}

// Eight lanes: l9 Min/Max and the e9/l9 MinMax (two running vectors per extreme).
template <bool kMax>
float RefExtreme8(uintptr_t pa, const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  float R[8], S[8], T[8];
  for (int j = 0; j < 8; ++j) R[j] = S[j] = x[0];
  int i = 0;
  if (pa % 4 == 0 && pa % 32 != 0) {
    // Head elements are spread one to a lane rather than fed to lane 0. With pa % 32 == 20, k is 3
    // and elements 0 to 2 go to lanes 0 to 2.
    const int k = static_cast<int>(32 - pa % 32) / 4;
    if (n >= k) {
      for (int j = 0; j < k; ++j) R[j] = Step<kMax>(R[j], x[j]);
      i = k;
    }
  }
  for (int blk = (n - i) / 16; blk > 0; --blk, i += 16)
    for (int j = 0; j < 8; ++j) R[j] = Step<kMax>(R[j], x[i + j]), S[j] = Step<kMax>(S[j], x[i + 8 + j]);
  for (int j = 0; j < 8; ++j) T[j] = Step<kMax>(R[j], S[j]);
  if ((n - i) & 8) {
    for (int j = 0; j < 8; ++j) T[j] = Step<kMax>(T[j], x[i + j]);
    i += 8;
  }
  // The remainder also goes one to a lane and before the fold, so a NaN there spoils one lane
  // only. For {1, 2, 3, 4, 5, NaN, 0.5} the NaN sits in lane 5, is dropped when folded with lane
  // 4's neighbours, and the maximum is still 5.
  for (int j = 0; i + j < n; ++j) T[j] = Step<kMax>(T[j], x[i + j]);
  float U[4];
  for (int j = 0; j < 4; ++j) U[j] = Step<kMax>(T[j], T[j + 4]);
  return Step<kMax>(Step<kMax>(U[0], U[2]), Step<kMax>(U[1], U[3]));
}

// Four-lane MinMax (lanes by groups of four, the rest into lane 0; f(f(R3, R1), f(R2, R0))).
template <bool kMax>
float RefMinMax4(const std::vector<float>& x) {
  const int n = static_cast<int>(x.size());
  float R[4] = {x[0], x[0], x[0], x[0]};
  int i = 0;
  // Groups are taken only in eights, so up to seven leftovers all pass through lane 0, even when
  // four would fill the lanes. The address plays no part.
  for (; n - i >= 8; i += 8)
    for (int g = 0; g < 2; ++g)
      for (int j = 0; j < 4; ++j) R[j] = Step<kMax>(R[j], x[i + 4 * g + j]);
  for (; i < n; ++i) R[0] = Step<kMax>(R[0], x[i]);
  // Lane 0 is the last operand of the fold, so on a tie or NaN it prevails. {-1, NaN} leaves NaN
  // in lane 0 and the result is NaN for both extremes.
  return Step<kMax>(Step<kMax>(R[3], R[1]), Step<kMax>(R[2], R[0]));
}

// Index forms from 34 elements: the one-pass eight-lane kernel (e9, l9) and the block route (m7 to y8).
template <bool kMax>
float RefIndx8(uintptr_t pa, const std::vector<float>& x, int* pos) {
  const int n = static_cast<int>(x.size());
  float R[8];
  int I[8] = {}, P[8];
  for (int j = 0; j < 8; ++j) R[j] = x[0], P[j] = j;
  auto take = [&](int from, int lanes, int shift) {
    for (int j = 0; j < lanes; ++j) {
      const float e = x[from + j];
      // The position moves only on a strict win, while the value below also changes on a tie or
      // NaN. After a NaN the value goes on to the next element but the position remains where it
      // was.
      if (Beyond<kMax>(e, R[j])) I[j] = P[j] + shift;
      R[j] = Step<kMax>(R[j], e);
    }
  };
  int i = 0;
  if (pa % 32 != 0) {
    const int k = static_cast<int>(32 - pa % 32) / 4;
    take(0, k, 0);
    // All eight positions move by k, including lanes the head did not reach, because after the
    // head lane j reads element k + j.
    for (int& p : P) p += k;
    i = k;
  }
  for (; n - i >= 16; i += 16) {
    take(i, 8, 0);
    take(i + 8, 8, 8);
    for (int& p : P) p += 16;
  }
  if (n - i >= 8) {
    take(i, 8, 0);
    for (int& p : P) p += 8;
    i += 8;
  }
  take(i, n - i, 0);
  for (int half = 4; half >= 1; half /= 2)
    for (int j = 0; j < half; ++j) {
      const float a = R[j], b = R[j + half];
      // On equal values the lower position is kept, while Step returns the second value. With -0
      // at 8 in one lane and +0 at 9 in the next, the result is +0 with position 8.
      if (Beyond<kMax>(b, a) || (a == b && I[j + half] < I[j])) I[j] = I[j + half];
      R[j] = Step<kMax>(a, b);
    }
  *pos = I[0];
  return R[0];
}

template <bool kMax>
float RefIndxBlocks(uintptr_t pa, const std::vector<float>& x, int* pos) {
  const int n = static_cast<int>(x.size());
  if (pa % 4 != 0) return RefStrict<kMax>(x, pos);
  float best = x[0];
  int at = 0, i = 0;
  for (; (pa + 4 * i) % 16 != 0; ++i)
    if (i > 0 && Beyond<kMax>(x[i], best)) best = x[i], at = i;
  // The blocks cover a multiple of eight elements from the aligned start, so every block length c
  // is a multiple of eight too, and its first eight elements can seed A and B.
  const int end = i + (n - i) / 8 * 8;
  for (int s = i; s < end; s += 2048) {
    const int c = std::min(2048, end - s);
    float A[4], B[4];
    for (int j = 0; j < 4; ++j) A[j] = x[s + j], B[j] = x[s + 4 + j];
    for (int g = 8; g < c; g += 8)
      for (int j = 0; j < 4; ++j) A[j] = Step<kMax>(A[j], x[s + g + j]), B[j] = Step<kMax>(B[j], x[s + g + 4 + j]);
    for (int j = 0; j < 4; ++j) A[j] = Step<kMax>(A[j], B[j]);
    const float bm = Step<kMax>(Step<kMax>(A[0], A[2]), Step<kMax>(A[1], A[3]));
    // The strict comparison lets the earlier block keep a tie and ignores a block whose result is
    // NaN. The search therefore runs only for a value copied from this block and must end inside
    // it.
    if (Beyond<kMax>(bm, best)) {
      best = bm;
      int k = 0;
      while (Bits(x[s + k]) != Bits(bm)) ++k;
      // The match is by bits, so -0 and +0 are different here. With ones, -0 at 8 and +0 at 9, the
      // fold yields +0 and the search passes over 8 and reports 9.
      at = s + k;
    }
  }
  for (i = end; i < n; ++i)
    if (Beyond<kMax>(x[i], best)) best = x[i], at = i;
  *pos = at;
  return best;
}

template <bool kMax>
float RefValue(int level, uintptr_t pa, const std::vector<float>& x) {
  if (level == kMx) return RefStrict<kMax>(x, nullptr);
  if (level == kL9) return RefExtreme8<kMax>(pa, x);
  return RefExtreme4<kMax>(pa, x);
}
template <bool kMax>
float RefIndx(int level, uintptr_t pa, const std::vector<float>& x, int* pos) {
  // Below 34 elements, and from e9 on when the data is off the float grid, the strict scan gives
  // both value and position. RefIndx8 relies on both checks.
  if (level == kMx || x.size() < 34) return RefStrict<kMax>(x, pos);
  if (level >= kE9) return pa % 4 == 0 ? RefIndx8<kMax>(pa, x, pos) : RefStrict<kMax>(x, pos);
  return RefIndxBlocks<kMax>(pa, x, pos);
}
// -0 equals +0 here, and a NaN equals nothing, so a NaN extreme gets position 0 from the final
// return.
int RefFirstEqual(const std::vector<float>& x, float v) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] == v) return static_cast<int>(i);
  return 0;
}

// Vectors of ones and twos with zeros of both signs, NaNs and infinities here and there.
std::vector<float> Specials(std::mt19937& rng, int n, bool nan) {
  std::vector<float> v(n);
  for (auto& x : v) {
    const unsigned k = rng() % 16;
    x = k == 0 ? -0.0f : k == 1 ? 0.0f : k == 2 && nan ? std::nanf("1") : k == 3 ? -INFINITY : k == 4 ? INFINITY
                                                                                   : static_cast<float>(1 + k % 2);
  }
  return v;
}

TEST_P(Groupings, SinglePrecisionExtremesFollowTheLevelsSteps) {
  std::mt19937 rng(13);
  std::vector<int> lens = SweepValues(1, 80, 8, 3, {33, 34, 35});
  // These lengths surround the 2048-element blocks of the index route. On aligned data 2056 is one
  // full block and a block of eight, and 4100 is two full blocks and four scalar elements.
  for (int n : {2047, 2056, 4100}) lens.push_back(n);
  const std::vector<int> offs = LightSweep() ? std::vector<int>{0, 4, 16, 2}
                                             : std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 2};
  for (int n : lens)
    for (bool nan : {false, true}) {
      std::vector<float> x = Specials(rng, n, nan);
      if (n > 40 && !nan) {  // the extremes only once, in a late block
        for (auto& e : x) e = e == INFINITY || e == -INFINITY ? 1.0f : e;
        // For n = 4100 on aligned data the minimum is at 4095, the last element of the second
        // block, and the maximum at 4097 in the scalar remainder, so both ways of finding a
        // position are used.
        x[n - 5] = -INFINITY;
        x[n - 3] = INFINITY;
      }
      for (int off : offs) {
        const Placed<float> X(x, off);
        const uintptr_t pa = X.addr();
        float v = 0, lo = 0, hi = 0;
        int pos = -1, plo = -1, phi = -1;
        const std::string where = "n=" + std::to_string(n) + " offset " + std::to_string(off);
        tulsMin_32f(X.get(), n, &v);
        EXPECT_EQ(Bits(v), Bits(RefValue<false>(level(), pa, x))) << "Min " << where;
        tulsMax_32f(X.get(), n, &v);
        EXPECT_EQ(Bits(v), Bits(RefValue<true>(level(), pa, x))) << "Max " << where;
        tulsMinIndx_32f(X.get(), n, &v, &pos);
        float want = RefIndx<false>(level(), pa, x, &plo);
        EXPECT_EQ(Bits(v), Bits(want)) << "MinIndx " << where;
        EXPECT_EQ(pos, plo) << "MinIndx " << where;
        tulsMaxIndx_32f(X.get(), n, &v, &pos);
        want = RefIndx<true>(level(), pa, x, &phi);
        EXPECT_EQ(Bits(v), Bits(want)) << "MaxIndx " << where;
        EXPECT_EQ(pos, phi) << "MaxIndx " << where;
        tulsMinMax_32f(X.get(), n, &lo, &hi);
        float wlo, whi;
        if (level() == kMx) {
          wlo = RefStrict<false>(x, nullptr), whi = RefStrict<true>(x, nullptr);
        } else if (level() >= kE9) {
          wlo = RefExtreme8<false>(pa, x), whi = RefExtreme8<true>(pa, x);
        } else {
          wlo = RefMinMax4<false>(x), whi = RefMinMax4<true>(x);
        }
        EXPECT_EQ(Bits(lo), Bits(wlo)) << "MinMax " << where;
        EXPECT_EQ(Bits(hi), Bits(whi)) << "MinMax " << where;
        tulsMinMaxIndx_32f(X.get(), n, &lo, &plo, &hi, &phi);
        if (level() != kMx) {
          // Value and position follow separate rules in this form: the four-lane extreme gives the
          // value, and a scan for the first equal element gives the position. That element can be
          // a zero of the other sign.
          wlo = RefMinMax4<false>(x), whi = RefMinMax4<true>(x);
          EXPECT_EQ(Bits(lo), Bits(wlo)) << "MinMaxIndx " << where;
          EXPECT_EQ(Bits(hi), Bits(whi)) << "MinMaxIndx " << where;
          EXPECT_EQ(plo, RefFirstEqual(x, wlo)) << "MinMaxIndx " << where;
          EXPECT_EQ(phi, RefFirstEqual(x, whi)) << "MinMaxIndx " << where;
        }
      }
    }
}

// The documented zero cases, and the value one pointer for both extremes keeps.
TEST_P(Groupings, ExtremesOfSignedZerosAndSharedResults) {
  const std::vector<float> mz = {-0.0f, 0.0f};
  // In the four-lane steps +0 comes last through lane 0 and replaces -0. In eight lanes it sits in
  // lane 1 and the fold with a seed lane of -0 puts -0 back. e9 is wide for MinMax only.
  const bool wide = level() == kL9, wideBoth = level() >= kE9;
  for (int off : {0, 4, 8, 16, 28}) {
    const Placed<float> X(mz, off);
    float v = 1, lo = 1, hi = 1;
    int p = -1, q = -1;
    tulsMin_32f(X.get(), 2, &v);
    EXPECT_EQ(std::signbit(v), level() == kMx || wide) << "Min offset " << off;
    tulsMinMax_32f(X.get(), 2, &lo, &hi);
    EXPECT_EQ(std::signbit(lo), level() == kMx || wideBoth) << "MinMax offset " << off;
    EXPECT_EQ(std::signbit(hi), level() == kMx || wideBoth) << "MinMax offset " << off;
    tulsMinMaxIndx_32f(X.get(), 2, &lo, &p, &hi, &q);
    EXPECT_EQ(std::signbit(lo), level() == kMx);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 0);
  }
  // MinIndx over forty ones with -0 at 8 and +0 at 9 (16-byte aligned): +0 at e9 and l9 with the first zero's
  // position; the block route of m7 to y8 reports the first element with the block's zero bits.
  std::vector<float> ones(40, 1.0f);
  ones[8] = -0.0f;
  ones[9] = 0.0f;
  const Placed<float> O(ones, 16);
  float v = 1;
  int p = -1;
  tulsMinIndx_32f(O.get(), 40, &v, &p);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(std::signbit(v), level() == kMx);
  EXPECT_EQ(p, level() == kMx || level() >= kE9 ? 8 : 9);
  // MinMaxIndx: the first element equal to the minimum by an ordered comparison.
  const std::vector<float> z = {1, -0.0f, 0.0f, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  float lo = 1, hi = 0;
  int plo = -1, phi = -1;
  tulsMinMaxIndx_32f(z.data(), 12, &lo, &plo, &hi, &phi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(plo, 1);
  EXPECT_EQ(hi, 10.0f);
  EXPECT_EQ(phi, 11);
  // One pointer for both results.
  const float f[5] = {3, -1, 7, 2, 5};
  const int16_t h[5] = {3, -1, 7, 2, 5};
  const int32_t s[5] = {3, -1, 7, 2, 5};
  float fr = 0;
  int16_t hr = 0;
  int32_t sr = 0;
  tulsMinMax_32f(f, 5, &fr, &fr);
  tulsMinMax_16s(h, 5, &hr, &hr);
  tulsMinMax_32s(s, 5, &sr, &sr);
  // With one destination the value left is the one stored last: 7 means the maximum was written
  // after the minimum, -1 the reverse. For the integer forms only mx ends with the maximum.
  EXPECT_EQ(fr, level() == kMx || level() >= kE9 ? 7.0f : -1.0f);
  EXPECT_EQ(hr, level() == kMx ? 7 : -1);
  EXPECT_EQ(sr, level() == kMx ? 7 : -1);
}

// The infinity norm of complex data as each level's steps give it: mx keeps one float running maximum of the
// squared moduli (rounded from double) that a NaN never replaces; m7 to l9 feed element 4j+k to lane k (the last
// len mod 4 to lane 0) with max(u, v) = u > v ? u : v, then combine (M2, M0), (M3, M1) and the two.
float RefNormInf32fc(int level, const std::vector<float>& re, const std::vector<float>& im) {
  const int n = static_cast<int>(re.size());
  // mx squares and adds in double and rounds once to float, while pf below rounds each square and
  // the sum in float, so the two can differ in the last bit even without NaNs.
  auto p = [&](int i) { return static_cast<float>(double{re[i]} * re[i] + double{im[i]} * im[i]); };
  if (level == kMx) {
    float m = 0;
    for (int i = 0; i < n; ++i) m = p(i) > m ? p(i) : m;
    return std::sqrt(m);
  }
  auto mx = [](float u, float v) { return u > v ? u : v; };
  auto pf = [&](int i) { return re[i] * re[i] + im[i] * im[i]; };
  float M[4] = {0, 0, 0, 0};
  const int body = n / 4 * 4;
  for (int i = 0; i < body; ++i) M[i % 4] = mx(M[i % 4], pf(i));
  // For {-5, NaN, 3} there is no full group, so lane 0 goes 25, NaN, 9 and the norm is 3. The
  // running maximum of mx passes over the NaN and gives 5.
  for (int i = body; i < n; ++i) M[0] = mx(M[0], pf(i));
  const float n0 = mx(M[2], M[0]), n1 = mx(M[3], M[1]);
  return std::sqrt(mx(n1, n0));
}

// The documented NaN rows, against each level's rule at several source offsets.
TEST_P(Groupings, DocumentedNaNExtremes) {
  const float nan = std::nanf("");
  const std::vector<std::vector<float>> rows = {{1, 2, 3, 4, 5, nan, 0.5f}, {-1, nan}, {nan, 1, 2}, {1, nan, 2},
                                                 {2, nan, 1, 4, 3, 9, nan, 0, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}};
  for (const std::vector<float>& x : rows) {
    const int n = static_cast<int>(x.size());
    for (int off : {0, 4, 8, 12, 16, 28}) {
      const Placed<float> X(x, off);
      const uintptr_t pa = X.addr();
      const std::string where = "n=" + std::to_string(n) + " offset " + std::to_string(off);
      float v = 0;
      int pos = -1;
      tulsMax_32f(X.get(), n, &v);
      EXPECT_EQ(Bits(v), Bits(RefValue<true>(level(), pa, x))) << "Max " << where;
      tulsMin_32f(X.get(), n, &v);
      EXPECT_EQ(Bits(v), Bits(RefValue<false>(level(), pa, x))) << "Min " << where;
      int want = -1;
      const float wv = RefIndx<true>(level(), pa, x, &want);
      tulsMaxIndx_32f(X.get(), n, &v, &pos);
      EXPECT_EQ(Bits(v), Bits(wv)) << "MaxIndx " << where;
      EXPECT_EQ(pos, want) << "MaxIndx " << where;
      float lo = 0, hi = 0;
      int plo = -1, phi = -1;
      tulsMinMaxIndx_32f(X.get(), n, &lo, &plo, &hi, &phi);
      if (level() == kMx) {
        int wlo = -1, whi = -1;
        const float l = RefStrict<false>(x, &wlo), h = RefStrict<true>(x, &whi);
        EXPECT_EQ(Bits(lo), Bits(l)) << "MinMaxIndx " << where;
        EXPECT_EQ(Bits(hi), Bits(h)) << "MinMaxIndx " << where;
        EXPECT_EQ(plo, wlo) << "MinMaxIndx " << where;
        EXPECT_EQ(phi, whi) << "MinMaxIndx " << where;
      } else {
        const float l = RefMinMax4<false>(x), h = RefMinMax4<true>(x);
        EXPECT_EQ(Bits(lo), Bits(l)) << "MinMaxIndx " << where;
        EXPECT_EQ(Bits(hi), Bits(h)) << "MinMaxIndx " << where;
        EXPECT_EQ(plo, RefFirstEqual(x, l)) << "MinMaxIndx " << where;
        EXPECT_EQ(phi, RefFirstEqual(x, h)) << "MinMaxIndx " << where;
      }
    }
  }
  // The examples as the reference gives them.
  float v = 0;
  const Placed<float> seven({1, 2, 3, 4, 5, nan, 0.5f}, 0);  // on a 64-byte boundary
  tulsMax_32f(seven.get(), 7, &v);
  // On this boundary the first four elements fold to 4, then 5, NaN and 0.5 are applied in turn
  // and 0.5 remains. At offset 4 the same four-lane steps give 5, so the address is part of the
  // example.
  EXPECT_EQ(v, level() == kMx || level() == kL9 ? 5.0f : 0.5f);
  const float two[2] = {-1, nan};
  float lo = 0, hi = 0;
  int plo = -1, phi = -1;
  tulsMinMaxIndx_32f(two, 2, &lo, &plo, &hi, &phi);
  EXPECT_EQ(plo, 0);
  if (level() == kMx) {
    EXPECT_EQ(lo, -1.0f);
    EXPECT_EQ(hi, -1.0f);
  } else {
    EXPECT_TRUE(std::isnan(lo));
    EXPECT_TRUE(std::isnan(hi));
    // The maximum is a NaN, which equals no element, so its position falls back to 0 although the
    // NaN stands at 1.
    EXPECT_EQ(phi, 0);
  }
  // The complex infinity norm of {-5, NaN, 3}, and longer mixes.
  const std::vector<std::vector<float>> reals = {{-5, nan, 3}, {1, 2, nan, 4, 5, 6, 7, nan, 2}, {nan, 3, 4, 1, 1}};
  for (const std::vector<float>& re : reals) {
    const std::vector<float> im(re.size(), 0.0f);
    std::vector<Complex32f> c(re.size());
    for (size_t i = 0; i < re.size(); ++i) c[i] = {re[i], im[i]};
    float r = 0;
    ASSERT_EQ(tulsNorm_Inf_32fc32f(c.data(), static_cast<int>(c.size()), &r), tulStsNoErr);
    EXPECT_EQ(Bits(r), Bits(RefNormInf32fc(level(), re, im))) << "Norm_Inf_32fc32f n=" << re.size();
  }
  const Complex32f ex[3] = {{-5, 0}, {nan, 0}, {3, 0}};
  float r = 0;
  tulsNorm_Inf_32fc32f(ex, 3, &r);
  EXPECT_EQ(r, level() == kMx ? 5.0f : 3.0f);
}

QUILLON_AT_EVERY_LEVEL(Groupings);

}  // namespace
}  // namespace quillon::test
