/*
 * Thins test sweeps when the environment asks for it. LightSweep caches that answer for the
 * process, and SweepValues and SweepOffsets both consult it before dropping interior values.
 */
#include "support/sweep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillon::test {

bool LightSweep() {
  static const bool light = [] {
    const char* v = std::getenv("QUILLON_LIGHT_SWEEP");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
  }();
  return light;
}

std::vector<int> SweepValues(int lo, int hi, int edge, int stride, std::initializer_list<int> extra) {
  std::vector<int> v;
  if (hi < lo) return v;
  if (!LightSweep()) {
    v.reserve(static_cast<size_t>(hi) - lo + 1);
    // The wider counter can step past hi even when hi is INT_MAX.
    for (long long x = lo; x <= hi; ++x) v.push_back(static_cast<int>(x));
    return v;
  }
  const long long span = static_cast<long long>(hi) - lo;
  for (long long d = 0; d <= span; ++d) {
    const bool near = d < edge || span - d < edge;
    if (near || d % stride == 0) v.push_back(static_cast<int>(lo + d));
    if (!near && d >= edge && span - d >= edge && stride > 1) {
      // jump to the next multiple of the stride or the upper edge, whichever comes first
      const long long next = std::min((d / stride + 1) * stride, span - edge + 1);
      // The loop's ++d then lands on next: 0..100 with edge 4 and stride 17 gives 0-3, 17, 34, 51,
      // 68, 85 and 97-100.
      d = next - 1;
    }
  }
  for (int x : extra)
    if (x >= lo && x <= hi) v.push_back(x);
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::vector<int> SweepOffsets(int n) {
  std::vector<int> v;
  for (int x = 0; x < n; ++x) {
    bool keep = !LightSweep() || x <= 4 || x >= n - 2;
    // With n = 64 this adds 7-9, 15-17 and 31-33.
    for (int p = 8; p < n && !keep; p *= 2) keep = x >= p - 1 && x <= p + 1;
    if (keep) v.push_back(x);
  }
  return v;
}

}  // namespace quillon::test
