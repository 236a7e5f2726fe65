// Double-precision FFT test support: the long-double reference transform and the error measure the suites share.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace quillon::test {

using LComplex = std::complex<long double>;
inline constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Unnormalised DFT in long double (sign -1 forward, +1 inverse); radix 2 over an exact twiddle table.
inline std::vector<LComplex> LongDft(std::vector<LComplex> x, int sign) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  std::vector<LComplex> w(n / 2 + 1);
  for (size_t k = 0; k < n / 2; ++k)
    w[k] = std::polar(1.0L, sign * 2 * kPi * static_cast<long double>(k) / static_cast<long double>(n));
  for (size_t len = 2; len <= n; len <<= 1)
    for (size_t i = 0; i < n; i += len)
      for (size_t j = 0; j < len / 2; ++j) {
        const LComplex b = x[i + j + len / 2], c = w[j * (n / len)];  // plain product (no NaN recovery)
        const LComplex t(b.real() * c.real() - b.imag() * c.imag(), b.real() * c.imag() + b.imag() * c.real());
        x[i + j + len / 2] = x[i + j] - t;
        x[i + j] += t;
      }
  return x;
}

// Relative RMS error of the first `count` interleaved complex values of got against want times scale.
inline double RelErr(const double* got, const std::vector<LComplex>& want, long double scale, size_t count) {
  long double num = 0, den = 0;
  for (size_t k = 0; k < count; ++k) {
    const LComplex w = want[k] * scale;
    const long double dr = got[2 * k] - w.real(), di = got[2 * k + 1] - w.imag();
    num += dr * dr + di * di;
    den += std::norm(w);
  }
  return static_cast<double>(std::sqrt(num / (den > 0 ? den : 1)));
}
inline double RelErr(const double* got, const std::vector<LComplex>& want) {
  return RelErr(got, want, 1, want.size());
}

// The accepted relative RMS error of a transform of 2^order points.
inline double Tol(int order) { return 2e-16 * (order + 3); }

// The index of the first of n doubles where a and b differ in their bits unless both are NaN (which NaN comes out
// where two meet is left to the compiler's operand order); n if none does.
inline size_t FirstDifferenceNaNAsNaN(const double* a, const double* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return i;
  return n;
}

// About one value in 16 of x replaced by an infinity, a NaN, a signed zero, the smallest subnormal, or 2^25 or a
// small integer (so that sums beside 2^25 show their order).
inline void SprinkleSpecials(std::vector<double>& x, unsigned seed) {
  const double special[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0, 4.9e-324, 33554432.0, 3.0, -1.0};
  std::mt19937 gen(seed);
  for (size_t i = 0; i < x.size() / 16 + 1; ++i) x[gen() % x.size()] = special[gen() % std::size(special)];
}

}  // namespace quillon::test
