/*
 * Supplies comparison loops and high-precision references for complex elementary functions, looked
 * up by function name. A table pairs each one-argument name with a loop over glibc's float
 * function and with the long double function behind the reference values. Where SLEEF is
 * available, three functions also get a vector loop that splits eight interleaved elements into
 * real and imaginary vectors, evaluates a formula with real kernels and interleaves the result
 * again. The power functions take a second operand, so they bypass the table and have their own
 * loops and accessors.
 */
#include "peers/cplx_elemfun_peers.h"

#include <immintrin.h>

#include <cstring>

#ifdef QUILLON_HAVE_SLEEF
#include <sleef.h>
#endif

// glibc's C99 complex functions, declared here: C++'s <complex.h> is <complex>.
extern "C" {
// Declares the float version (suffix f) for the loops and the long double version (suffix l) for
// the references.
#define QUILLON_CPLX_DECL(name) __complex__ float name##f(__complex__ float); __complex__ long double name##l(__complex__ long double);
QUILLON_CPLX_DECL(cexp)
QUILLON_CPLX_DECL(clog)
QUILLON_CPLX_DECL(clog10)
QUILLON_CPLX_DECL(csqrt)
QUILLON_CPLX_DECL(csin)
QUILLON_CPLX_DECL(ccos)
QUILLON_CPLX_DECL(ctan)
QUILLON_CPLX_DECL(csinh)
QUILLON_CPLX_DECL(ccosh)
QUILLON_CPLX_DECL(ctanh)
QUILLON_CPLX_DECL(casin)
QUILLON_CPLX_DECL(cacos)
QUILLON_CPLX_DECL(catan)
QUILLON_CPLX_DECL(casinh)
QUILLON_CPLX_DECL(cacosh)
#undef QUILLON_CPLX_DECL
__complex__ float cpowf(__complex__ float, __complex__ float);
__complex__ long double cpowl(__complex__ long double, __complex__ long double);
}

namespace quillon::peers {
namespace {

using CF = __complex__ float;
using CL = __complex__ long double;

// Setting the parts separately avoids computing re + i * im, where an infinite part could produce
// a NaN and a zero could lose its sign.
CF Make(float re, float im) {
  CF z;
  __real__ z = re;
  __imag__ z = im;
  return z;
}

// F is a template argument, so each instantiation has the plain CplxLoop signature and can sit in
// the table.
template <CF (*F)(CF)>
void GlibcLoop(const float* z, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    // The result is complete before either part is stored, so d may equal z.
    const CF r = F(Make(z[2 * i], z[2 * i + 1]));
    d[2 * i] = __real__ r;
    d[2 * i + 1] = __imag__ r;
  }
}

void PowLoop(const float* a, const float* b, float* d, int n) {
  for (int i = 0; i < n; ++i) {
    const CF r = cpowf(Make(a[2 * i], a[2 * i + 1]), Make(b[2 * i], b[2 * i + 1]));
    d[2 * i] = __real__ r;
    d[2 * i + 1] = __imag__ r;
  }
}
void PowxLoop(const float* a, float re, float im, float* d, int n) {
  // The exponent is the same for all elements and is built once.
  const CF w = Make(re, im);
  for (int i = 0; i < n; ++i) {
    const CF r = cpowf(Make(a[2 * i], a[2 * i + 1]), w);
    d[2 * i] = __real__ r;
    d[2 * i + 1] = __imag__ r;
  }
}

#ifdef QUILLON_HAVE_SLEEF
// Eight interleaved elements split into real and imaginary vectors, and back.
inline void Split(const float* z, __m256& re, __m256& im) {
  // The shuffles work within 128-bit lanes: 0x88 picks the real parts as r0 r1 r4 r5 | r2 r3 r6
  // r7, and 0xdd picks the imaginary parts likewise. Permuting 64-bit pairs with 0xd8 swaps the
  // middle two, which restores the order r0 to r7.
  const __m256 a = _mm256_loadu_ps(z), b = _mm256_loadu_ps(z + 8);
  re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xd8));
  im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xdd)), 0xd8));
}
// Swapping the middle pairs first lets the lane-wise unpacks emit elements 0 to 3 and then 4 to 7
// in order.
inline void Join(__m256 re, __m256 im, float* d) {
  re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(re), 0xd8));
  im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(im), 0xd8));
  _mm256_storeu_ps(d, _mm256_unpacklo_ps(re, im));
  _mm256_storeu_ps(d + 8, _mm256_unpackhi_ps(re, im));
}

// e^x (cos y + i sin y)
inline void ExpBlock(const float* z, float* d) {
  __m256 x, y;
  Split(z, x, y);
  const __m256 e = Sleef_expf8_u10avx2(x);
  const Sleef___m256_2 sc = Sleef_sincosf8_u10avx2(y);
  // SLEEF returns the sine in sc.x and the cosine in sc.y, hence y for the real part.
  Join(_mm256_mul_ps(e, sc.y), _mm256_mul_ps(e, sc.x), d);
}
// ln |z| + i atan2(y, x)
inline void LnBlock(const float* z, float* d) {
  __m256 x, y;
  Split(z, x, y);
  // Taking the logarithm of the hypotenuse avoids squaring x and y, which could overflow for large
  // inputs.
  Join(Sleef_logf8_u10avx2(Sleef_hypotf8_u05avx2(x, y)), Sleef_atan2f8_u10avx2(y, x), d);
}
// t = sqrt((|x| + |z|) / 2); x >= 0: (t, y / 2t), else (|y| / 2t, t with the sign of y); t = 0 gives (0, y).
inline void SqrtBlock(const float* z, float* d) {
  __m256 x, y;
  Split(z, x, y);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 ax = _mm256_andnot_ps(sign, x);
  // Adding |x| rather than x avoids cancellation for negative x. For z = -3 + 4i, |z| is 5, t is 2
  // and q is 4 / 4 = 1; x is negative, so the result is (1, 2).
  const __m256 t = Sleef_sqrtf8_u05avx2(_mm256_mul_ps(_mm256_add_ps(ax, Sleef_hypotf8_u05avx2(x, y)), _mm256_set1_ps(0.5f)));
  const __m256 q = _mm256_div_ps(y, _mm256_add_ps(t, t));
  const __m256 aq = _mm256_andnot_ps(sign, q);
  const __m256 neg = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ);
  __m256 re = _mm256_blendv_ps(t, aq, neg);
  __m256 im = _mm256_blendv_ps(q, _mm256_or_ps(t, _mm256_and_ps(sign, y)), neg);
  // When t is 0 the quotient q is 0 / 0, a NaN, so this blend has to come after the sign selection
  // to replace it.
  const __m256 zero = _mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_EQ_OQ);
  re = _mm256_blendv_ps(re, _mm256_setzero_ps(), zero);
  im = _mm256_blendv_ps(im, y, zero);
  Join(re, im, d);
}

template <void (*Block)(const float*, float*)>
void SleefLoop(const float* z, float* d, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) Block(z + 2 * i, d + 2 * i);
  // The tail still runs a full block on local buffers, so nothing past n is read or written. With
  // n = 11, one block covers 8 elements and the other 3 are copied as 24 bytes each way; the ones
  // fill the unused lanes with ordinary values.
  if (i < n) {
    float in[16], out[16];
    for (float& v : in) v = 1.0f;
    std::memcpy(in, z + 2 * i, (n - i) * 8);
    Block(in, out);
    std::memcpy(d + 2 * i, out, (n - i) * 8);
  }
}
#endif

struct Entry {
  const char* name;
  CplxLoop glibc;
  CL (*reference)(CL);
};
const Entry kEntries[] = {
    {"Exp", GlibcLoop<cexpf>, cexpl},       {"Ln", GlibcLoop<clogf>, clogl},
    {"Log10", GlibcLoop<clog10f>, clog10l}, {"Sqrt", GlibcLoop<csqrtf>, csqrtl},
    {"Sin", GlibcLoop<csinf>, csinl},       {"Cos", GlibcLoop<ccosf>, ccosl},
    {"Tan", GlibcLoop<ctanf>, ctanl},       {"Sinh", GlibcLoop<csinhf>, csinhl},
    {"Cosh", GlibcLoop<ccoshf>, ccoshl},    {"Tanh", GlibcLoop<ctanhf>, ctanhl},
    {"Asin", GlibcLoop<casinf>, casinl},    {"Acos", GlibcLoop<cacosf>, cacosl},
    {"Atan", GlibcLoop<catanf>, catanl},    {"Asinh", GlibcLoop<casinhf>, casinhl},
    {"Acosh", GlibcLoop<cacoshf>, cacoshl},
};

}  // namespace

CplxPeers CplxPeersOf(const char* function) {
  // A name outside the table, including Pow and Powx, leaves glibc null.
  CplxPeers p{nullptr, nullptr};
  for (const Entry& e : kEntries)
    if (std::strcmp(e.name, function) == 0) p.glibc = e.glibc;
#ifdef QUILLON_HAVE_SLEEF
  if (std::strcmp(function, "Exp") == 0) p.sleefU10 = SleefLoop<ExpBlock>;
  if (std::strcmp(function, "Ln") == 0) p.sleefU10 = SleefLoop<LnBlock>;
  if (std::strcmp(function, "Sqrt") == 0) p.sleefU10 = SleefLoop<SqrtBlock>;
#endif
  return p;
}
CplxPowLoop CplxPowGlibc() { return PowLoop; }
CplxPowxLoop CplxPowxGlibc() { return PowxLoop; }

// wre and wim matter only for Pow and Powx. A name that matches nothing returns the input z
// unchanged.
void CplxReference(const char* function, long double re, long double im, long double wre, long double wim,
                   long double* outRe, long double* outIm) {
  CL z, r;
  __real__ z = re;
  __imag__ z = im;
  if (std::strcmp(function, "Pow") == 0 || std::strcmp(function, "Powx") == 0) {
    CL w;
    __real__ w = wre;
    __imag__ w = wim;
    r = cpowl(z, w);
  } else {
    r = z;
    for (const Entry& e : kEntries)
      if (std::strcmp(e.name, function) == 0) r = e.reference(z);
  }
  *outRe = __real__ r;
  *outIm = __imag__ r;
}

}  // namespace quillon::peers
