/*
 * Binds the engine entries of each level into tables of function pointers and supplies the
 * double-precision references the float results are measured against. A test takes the copies of
 * its level, picks orders for each one, builds a spec and runs the entries on cached random input.
 * The results then go through the relative error measure, with real spectra first unpacked into
 * plain complex bins. The random cases are the only state kept between calls.
 */
#include "fft_testing.h"

#include <map>
#include <numbers>
#include <random>

#include "support/sweep.h"

namespace quillon::test {
namespace {

template <class F, class G>
F Cast(G g) {
  return reinterpret_cast<F>(g);
}
// reinterpret_cast does not accept nullptr, so an entry a copy lacks needs this overload, which
// partial ordering prefers over the general one.
template <class F>
F Cast(std::nullptr_t) {
  return nullptr;
}

// SUF is pasted onto the entry names and may be empty. The free and buffer-size entries take no
// suffix, so both copies built from one namespace share them. allocC is a separate argument
// because the _U8B copies pass nullptr there.
#define QUILLON_FFT_COPY(ns, label, copyId, SUF, allocC)                                                          \
  FftCopy {                                                                                                       \
    label, copyId, ns::ownsFFTGetSize_C_32fc##SUF, ns::ownsFFTGetSize_R_32f##SUF,                                 \
        Cast<InitFn>(ns::ownsFFTInit_C_32fc##SUF), Cast<InitFn>(ns::ownsFFTInit_R_32f##SUF),                      \
        Cast<InitAllocFn>(allocC), Cast<InitAllocFn>(ns::ownsFFTInitAlloc_R_32f##SUF),                            \
        Cast<FreeFn>(ns::ownsFFTFree_C_32fc), Cast<FreeFn>(ns::ownsFFTFree_R_32f),                                \
        Cast<BufFn>(ns::ownsFFTGetBufSize_C_32fc), Cast<BufFn>(ns::ownsFFTGetBufSize_R_32f),                      \
        Cast<ComplexFn>(ns::ownsFFTFwd_CToC_32fc##SUF), Cast<ComplexFn>(ns::ownsFFTInv_CToC_32fc##SUF),           \
        Cast<RealFn>(ns::ownsFFTFwd_RToPerm_32f##SUF), Cast<RealFn>(ns::ownsFFTInv_PermToR_32f##SUF),             \
        Cast<RealFn>(ns::ownsFFTFwd_RToPack_32f##SUF), Cast<RealFn>(ns::ownsFFTInv_PackToR_32f##SUF),             \
        ns::ownsMulPackConj_32f_I, ns::ownsMulPerm_32f_I                                                          \
  }

}  // namespace

// Expands to four bare statements, the last without its semicolon, so it must not stand as the
// body of an unbraced if.
#define QUILLON_FFT_SPLIT(c, ns, SUF)                  \
  c.splitBitRevFwd = ns::ownsRadix4BitRevFwd_32fc_Split##SUF; \
  c.splitBitRevInv = ns::ownsRadix4BitRevInv_32fc_Split##SUF; \
  c.splitFwd = ns::ownsRadix4Fwd_32fc_Split##SUF;             \
  c.splitInv = ns::ownsRadix4Inv_32fc_Split##SUF

// Level 0 sets no split kernels, so those pointers stay null and a caller must check them. Levels
// 2 and 3 give the same labels and copy ids from different namespaces. Any level outside 0 to 5
// gets the l9 entries.
std::vector<FftCopy> CopiesOfLevel(int level) {
  std::vector<FftCopy> v;
  switch (level) {
    case 0:
      v = {QUILLON_FFT_COPY(mx, "MX", fft::kCopyMX, , mx::ownsFFTInitAlloc_C_32fc)};
      break;
    case 1:
      v = {QUILLON_FFT_COPY(m7, "M7", fft::kCopyM7, , m7::ownsFFTInitAlloc_C_32fc)};
      QUILLON_FFT_SPLIT(v[0], m7, );
      break;
    case 2:
      v = {QUILLON_FFT_COPY(u8, "U8", fft::kCopyU8, , u8::ownsFFTInitAlloc_C_32fc),
           QUILLON_FFT_COPY(u8, "U8B", fft::kCopyU8B, _U8B, nullptr)};
      QUILLON_FFT_SPLIT(v[0], u8, );
      QUILLON_FFT_SPLIT(v[1], u8, _U8B);
      break;
    case 3:
      v = {QUILLON_FFT_COPY(n8, "U8", fft::kCopyU8, , n8::ownsFFTInitAlloc_C_32fc),
           QUILLON_FFT_COPY(n8, "U8B", fft::kCopyU8B, _U8B, nullptr)};
      QUILLON_FFT_SPLIT(v[0], n8, );
      QUILLON_FFT_SPLIT(v[1], n8, _U8B);
      break;
    case 4:
      v = {QUILLON_FFT_COPY(y8, "Y8", fft::kCopyY8, , y8::ownsFFTInitAlloc_C_32fc)};
      QUILLON_FFT_SPLIT(v[0], y8, );
      break;
    case 5:
      v = {QUILLON_FFT_COPY(e9, "E9", fft::kCopyE9, , e9::ownsFFTInitAlloc_C_32fc)};
      QUILLON_FFT_SPLIT(v[0], e9, );
      break;
    default:
      v = {QUILLON_FFT_COPY(l9, "L9", fft::kCopyL9, , l9::ownsFFTInitAlloc_C_32fc)};
      QUILLON_FFT_SPLIT(v[0], l9, );
      break;
  }
  return v;
}

// Up to 256 points the sum is taken directly and any length works; above that the radix-2 path
// needs a power of two.
std::vector<std::complex<double>> ReferenceDft(const std::vector<std::complex<double>>& x, int sign) {
  // Products written out: std::complex multiplication checks for infinities on every call.
  const size_t n = x.size();
  std::vector<double> wr(n), wi(n);
  for (size_t k = 0; k < n; ++k) {
    const double a = sign * 2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    wr[k] = std::cos(a);
    wi[k] = std::sin(a);
  }
  std::vector<std::complex<double>> y(n);
  if (n <= 256) {
    for (size_t k = 0; k < n; ++k) {
      double sr = 0, si = 0;
      for (size_t j = 0; j < n; ++j) {
        // Reducing the exponent keeps it inside the table: n = 8, j = 3, k = 5 gives 15 % 8 = 7.
        const size_t e = (j * k) % n;
        sr += x[j].real() * wr[e] - x[j].imag() * wi[e];
        si += x[j].real() * wi[e] + x[j].imag() * wr[e];
      }
      y[k] = {sr, si};
    }
    return y;
  }
  int bits = 0;
  while ((size_t{1} << bits) < n) ++bits;
  for (size_t i = 0, r = 0; i < n; ++i) {
    y[r] = x[i];
    // Adds one from the top bit down, so for n = 8 r runs 0, 4, 2, 6, 1, 5, 3, 7. After the last
    // point d reaches 0 and r wraps to 0.
    size_t d = n / 2;  // reversed increment of r
    while (d && (r & d)) {
      r ^= d;
      d /= 2;
    }
    r |= d;
  }
  double* z = reinterpret_cast<double*>(y.data());
  for (size_t len = 2; len <= n; len *= 2) {
    // The table holds n-th roots, so a stage of length len reads every step-th one: n = 512, len =
    // 4, j = 1 reads entry 128, a quarter turn.
    const size_t step = n / len, half = len / 2;
    for (size_t base = 0; base < n; base += len)
      for (size_t j = 0; j < half; ++j) {
        double* a = z + 2 * (base + j);
        double* b = a + 2 * half;
        const double cr = wr[j * step], ci = wi[j * step];
        const double tr = b[0] * cr - b[1] * ci, ti = b[0] * ci + b[1] * cr;
        // b is written first because both outputs need the old a.
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
      }
  }
  return y;
}

// The length comes from want, so got must hold twice that many floats. With an all-zero reference
// the result is the absolute root of the summed squares, which avoids dividing by zero.
double RelativeRms(const float* got, const std::vector<std::complex<double>>& want, double scale) {
  double err = 0, ref = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const double wr = want[i].real() * scale, wi = want[i].imag() * scale;
    const double er = got[2 * i] - wr, ei = got[2 * i + 1] - wi;
    err += er * er + ei * ei;
    ref += wr * wr + wi * wi;
  }
  return ref > 0 ? std::sqrt(err / ref) : std::sqrt(err);
}

std::vector<int> Orders(const fft::f32::CopyPlan& p, bool real, int top) {
  const int shift = real ? 1 : 0;
  std::vector<int> orders;
  if (!LightSweep()) {
    for (int n = 0; n <= top; ++n) orders.push_back(n);
    return orders;
  }
  for (int n = 0; n <= p.codeletMax + 1 + shift; ++n) orders.push_back(n);
  // Only values above the last one pushed are kept, so the list stays ascending without
  // duplicates. With codeletMax 5, mediumMax 15, top 16 and complex data it is 0 to 6, then 7, 11,
  // 15, 16.
  for (int n : {p.codeletMax + 2 + shift, 11, p.mediumMax + shift, p.mediumMax + 1 + shift})
    if (n <= top && n > orders.back()) orders.push_back(n);
  return orders;
}

// The returned reference stays valid as further cases are added, since std::map does not move its
// elements. inv is left empty for real cases.
const Case& RandomCase(bool real, int order) {
  static std::map<std::pair<bool, int>, Case> cache;
  auto it = cache.find({real, order});
  if (it != cache.end()) return it->second;
  Case c;
  const size_t n = size_t{1} << order;
  // Each kind and order has its own seed, so the data does not depend on which tests ran before:
  // real order 3 uses 1241.
  std::mt19937 rng(1234 + order * 2 + real);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  c.x.resize(real ? n : 2 * n);
  for (float& v : c.x) v = u(rng);
  std::vector<std::complex<double>> xc(n);
  for (size_t i = 0; i < n; ++i) xc[i] = real ? std::complex<double>(c.x[i], 0) : std::complex<double>(c.x[2 * i], c.x[2 * i + 1]);
  c.fwd = ReferenceDft(xc, -1);
  if (!real) c.inv = ReferenceDft(xc, +1);
  return cache.emplace(std::make_pair(real, order), std::move(c)).first->second;
}

// perm[1] holds the real value of bin N/2 and moves to the end: for n = 8 it lands in out[8]. The
// imaginary parts of the first and last bins keep the zero fill.
std::vector<float> PermAsComplex(const std::vector<float>& perm, int order) {
  const size_t n = size_t{1} << order;
  std::vector<float> out(n + 2, 0.0f);
  out[0] = perm[0];
  if (n > 1) out[n] = perm[1];
  for (size_t k = 1; k < n / 2; ++k) {
    out[2 * k] = perm[2 * k];
    out[2 * k + 1] = perm[2 * k + 1];
  }
  return out;
}

// The init buffer lives only for this constructor, while block is a member and must last as long
// as p is used. GoogleTest's ASSERT macros cannot be used in a constructor, hence EXPECT.
Spec::Spec(const FftCopy& c, bool real, int order, int flag) {
  int s, i;
  EXPECT_EQ((real ? c.sizeR : c.sizeC)(order, flag, 0, &s, &i, &work), tulStsNoErr);
  block.resize(s);
  std::vector<uint8_t> init(i);
  EXPECT_EQ((real ? c.initR : c.initC)(&p, order, flag, 0, block.data(), init.data()), tulStsNoErr);
}

}  // namespace quillon::test
