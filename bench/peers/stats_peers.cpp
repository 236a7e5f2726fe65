// Plain loops for the statistics benchmarks.
#include "peers/stats_peers.h"

#include <cmath>

namespace quillon::peers {
namespace {

template <int kTag>
struct Loops {
  static float Sum(const float* a, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i];
    return s;
  }
  static float Dot(const float* a, const float* b, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
  }
  static void DotC(const float* a, const float* b, int n, float out[2]) {
    float re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      re += a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
      im += a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];
    }
    out[0] = re;
    out[1] = im;
  }
  static int MaxIndx(const float* a, int n, float* value) {
    float m = a[0];
    int at = 0;
    for (int i = 1; i < n; ++i)
      if (a[i] > m) {
        m = a[i];
        at = i;
      }
    *value = m;
    return at;
  }
  static float NormL2(const float* a, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * a[i];
    return std::sqrt(s);
  }
  static float StdDev(const float* a, int n) {
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
      s1 += a[i];
      s2 += static_cast<double>(a[i]) * a[i];
    }
    return static_cast<float>(std::sqrt((n * s2 - s1 * s1) / (static_cast<double>(n) * (n - 1))));
  }
};

}  // namespace

float Sum32f(const float* a, int n) { return Loops<0>::Sum(a, n); }
float Dot32f(const float* a, const float* b, int n) { return Loops<0>::Dot(a, b, n); }
void Dot32fc(const float* a, const float* b, int n, float out[2]) { Loops<0>::DotC(a, b, n, out); }
int MaxIndx32f(const float* a, int n, float* value) { return Loops<0>::MaxIndx(a, n, value); }
float NormL2_32f(const float* a, int n) { return Loops<0>::NormL2(a, n); }
float StdDev32f(const float* a, int n) { return Loops<0>::StdDev(a, n); }

#define QUILLON_AVX2 __attribute__((target("arch=haswell")))
QUILLON_AVX2 float Sum32fAvx2(const float* a, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += a[i];
  return s;
}
QUILLON_AVX2 float Dot32fAvx2(const float* a, const float* b, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}
QUILLON_AVX2 void Dot32fcAvx2(const float* a, const float* b, int n, float out[2]) {
  float re = 0, im = 0;
  for (int i = 0; i < n; ++i) {
    re += a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
    im += a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];
  }
  out[0] = re;
  out[1] = im;
}
QUILLON_AVX2 int MaxIndx32fAvx2(const float* a, int n, float* value) {
  float m = a[0];
  int at = 0;
  for (int i = 1; i < n; ++i)
    if (a[i] > m) {
      m = a[i];
      at = i;
    }
  *value = m;
  return at;
}
QUILLON_AVX2 float NormL2_32fAvx2(const float* a, int n) {
  float s = 0;
  for (int i = 0; i < n; ++i) s += a[i] * a[i];
  return std::sqrt(s);
}
QUILLON_AVX2 float StdDev32fAvx2(const float* a, int n) {
  double s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    s1 += a[i];
    s2 += static_cast<double>(a[i]) * a[i];
  }
  return static_cast<float>(std::sqrt((n * s2 - s1 * s1) / (static_cast<double>(n) * (n - 1))));
}

}  // namespace quillon::peers
