// An independent step-by-step reference of the in-place Perm spectrum product and its test data, shared by the
// single- and double-precision engine tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace quillon::test::perm_ref {

// One operation: the rounded result, or a NaN where an operand is NaN or the operation is invalid. Which NaN comes out
// where two meet is not fixed; this reference gives the first operand's, quieted, and the tests compare NaN as NaN
// (FirstDifference).
template <class T>
T Quiet(T x) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  U u;
  std::memcpy(&u, &x, sizeof u);
  u |= U{1} << (std::numeric_limits<T>::digits - 2);
  std::memcpy(&x, &u, sizeof u);
  return x;
}
template <class T>
T Op(T x, T y, char op) {
  if (std::isnan(x)) return Quiet(x);
  if (std::isnan(y)) return Quiet(y);
  volatile T r = op == '*' ? x * y : op == '+' ? x + y : x - y;
  return r;
}

// srcDst = src * srcDst: the real bins as reals, each complex bin (a, b) * (c, d) as (a c - b d, b c + a d), the
// products rounded one by one, then the difference and the sum.
template <class T>
void MulPerm(const T* src, T* sd, int len) {
  sd[0] = Op(src[0], sd[0], '*');
  int first = 1;
  if (len % 2 == 0) {
    sd[1] = Op(src[1], sd[1], '*');
    first = 2;
  }
  for (int i = first; i + 1 < len; i += 2) {
    const T a = src[i], b = src[i + 1], c = sd[i], d = sd[i + 1];
    sd[i] = Op(Op(a, c, '*'), Op(b, d, '*'), '-');
    sd[i + 1] = Op(Op(b, c, '*'), Op(a, d, '*'), '+');
  }
}

// Conjugate Pack product srcDst = src * conj(srcDst) bin by bin, in order, each bin read from memory just before
// it is written (so overlapping arrays see the values the bins before them wrote): the real bins as reals, each
// complex bin (a, b), (c, d) as (a c + b d, b c - a d), the products rounded one by one, or with fused, a c and
// b c fused with the rounded b d and -(a d).
template <class T>
void MulPackConj(const T* src, T* sd, int len, bool fused) {
  sd[0] = Op(src[0], sd[0], '*');
  if (len % 2 == 0) sd[len - 1] = Op(sd[len - 1], src[len - 1], '*');
  const int pairs = len % 2 == 0 ? (len - 2) / 2 : (len - 1) / 2;
  for (int i = 1; i < 2 * pairs; i += 2) {
    const T a = src[i], b = src[i + 1], c = sd[i], d = sd[i + 1];
    const T bd = Op(b, d, '*'), ad = Op(a, d, '*');
    if (fused) {
      volatile T re = std::fma(a, c, bd), im = std::fma(b, c, -ad);
      sd[i] = re;
      sd[i + 1] = im;
    } else {
      sd[i] = Op(Op(a, c, '*'), bd, '+');
      sd[i + 1] = Op(Op(b, c, '*'), ad, '-');
    }
  }
}

// Equal bit for bit where the reference is not NaN, NaN where it is: the index of the first element that differs,
// or -1.
template <class T>
std::ptrdiff_t FirstDifference(const T* got, const T* want, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(want[i]) ? !std::isnan(got[i]) : std::memcmp(&got[i], &want[i], sizeof(T)) != 0)
      return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// Mostly ordinary values over a wide range, mixed with zeros of both signs, infinities, NaNs of both signs and
// several payloads, denormals, the largest and smallest normals, and arbitrary bit patterns.
template <class T>
std::vector<T> Data(int n, uint64_t seed) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  using L = std::numeric_limits<T>;
  std::mt19937_64 rng(seed);
  const T special[] = {T(0), -T(0), L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(),
                       L::signaling_NaN(), L::denorm_min(), -L::denorm_min(), L::min(), -L::min(), L::max(),
                       -L::max(), T(1), T(-1)};
  std::vector<T> v(n);
  for (T& e : v) {
    const int k = static_cast<int>(rng() % 16);
    if (k < 10) {
      e = std::ldexp(static_cast<T>(static_cast<int64_t>(rng() % 2000001) - 1000000) / T(1000000),
                     static_cast<int>(rng() % 60) - 30);
    } else if (k < 12) {
      const U u = static_cast<U>(rng());
      std::memcpy(&e, &u, sizeof e);
    } else {
      e = special[rng() % (sizeof special / sizeof special[0])];
    }
  }
  return v;
}

}  // namespace quillon::test::perm_ref
