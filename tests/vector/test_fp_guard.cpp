// The caller's SSE control register across the signal-processing functions that guard it, at every level: the
// float-to-integer conversions (8-, 16-, 24- and 32-bit, from single, double and half precision), the G.711 float
// encoders and the double-to-single narrowing mask every exception for the call and put the caller's register back
// exactly; the inverse threshold of real data does the same; the square root of real data (at the vector levels)
// and the l9 complex magnitude mask every exception and give back the caller's masks, controls and invalid and
// divide-by-zero flags. A caller with exceptions unmasked and sticky flags set gets no trap from NaNs, signalling
// NaNs, infinities, halves, denormals and out-of-range values. Each level's calls run in a child process, so a
// trap fails the case instead of ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/fp_guard_inputs.h"
#include "support/fp_guard_testing.h"
#include "support/levels.h"

namespace quillon::test {
namespace {

using fpguard::Call;
using fpguard::OffsetBuffer;

// The bits a square root or a magnitude call may leave as its own: the denormal, overflow, underflow and
// precision flags.
constexpr uint32_t kCallsFlags = 0x3A;

// The calls of one function and the register bits they must give back.
struct Group {
  std::vector<Call> calls;
  uint32_t csrKept = 0xFFFFFFFFu;
};
using Groups = std::map<std::string, Group>;

template <class T>
std::shared_ptr<OffsetBuffer<T>> Filled(const std::vector<T>& x) {
  auto b = std::make_shared<OffsetBuffer<T>>(x.size());
  std::copy(x.begin(), x.end(), b->data());
  return b;
}

// Half-precision patterns: NaNs quiet and signalling, infinities, the largest finite, halves, denormals.
std::vector<uint16_t> HalfInputs() {
  std::vector<uint16_t> h = {0x7E00, 0xFE01, 0x7D00, 0xFC01, 0x7C00, 0xFC00, 0x7BFF, 0xFBFF, 0x3800, 0xB800,
                             0x4100, 0xC100, 0x0001, 0x8001, 0x03FF, 0x0000, 0x8000, 0x3C00, 0x34CD, 0x7800};
  for (int i = 0; i < 45; ++i) h.push_back(static_cast<uint16_t>(0x3000 + 37 * i));
  return h;
}

Groups GroupsAt(int level) {
  Groups groups;
  constexpr RoundingMode kModes[] = {RoundTowardZero, RoundNearestEven, RoundHalfAwayFromZero};
  constexpr int kScales[] = {0, -7, 9, INT_MIN, INT_MAX};

  int set = 0;
  for (const std::vector<float>& x : fpguard::FloatInputs()) {
    const int n = static_cast<int>(x.size());
    const std::string tag = " input set " + std::to_string(set++);
    auto src = Filled(x);
    auto d8 = std::make_shared<OffsetBuffer<int8_t>>(x.size());
    auto d16 = std::make_shared<OffsetBuffer<int16_t>>(x.size());
    auto d32 = std::make_shared<OffsetBuffer<int32_t>>(x.size());
    auto d24 = std::make_shared<OffsetBuffer<uint8_t>>(3 * x.size());
    for (RoundingMode m : kModes) {
      for (int sf : kScales) {
        const std::string note = tag + " mode " + std::to_string(m) + " sf " + std::to_string(sf);
        groups["Convert_32f8s_Sfs"].calls.push_back({"Convert_32f8s_Sfs" + note, [=] { tulsConvert_32f8s_Sfs(src->data(), d8->data(), n, m, sf); }});
        groups["Convert_32f8u_Sfs"].calls.push_back({"Convert_32f8u_Sfs" + note, [=] {
                                 tulsConvert_32f8u_Sfs(src->data(), reinterpret_cast<uint8_t*>(d8->data()), n, m, sf);
                               }});
        groups["Convert_32f16s_Sfs"].calls.push_back({"Convert_32f16s_Sfs" + note, [=] { tulsConvert_32f16s_Sfs(src->data(), d16->data(), n, m, sf); }});
        groups["Convert_32f16u_Sfs"].calls.push_back({"Convert_32f16u_Sfs" + note, [=] {
                                 tulsConvert_32f16u_Sfs(src->data(), reinterpret_cast<uint16_t*>(d16->data()), n, m, sf);
                               }});
        groups["Convert_32f32s_Sfs"].calls.push_back({"Convert_32f32s_Sfs" + note, [=] { tulsConvert_32f32s_Sfs(src->data(), d32->data(), n, m, sf); }});
      }
    }
    for (int sf : kScales) {
      const std::string note = tag + " sf " + std::to_string(sf);
      groups["Convert_32f24u_Sfs"].calls.push_back({"Convert_32f24u_Sfs" + note, [=] { tulsConvert_32f24u_Sfs(src->data(), d24->data(), n, sf); }});
      groups["Convert_32f24s_Sfs"].calls.push_back({"Convert_32f24s_Sfs" + note, [=] { tulsConvert_32f24s_Sfs(src->data(), d24->data(), n, sf); }});
    }
    groups["LinToALaw_32f8u"].calls.push_back({"LinToALaw_32f8u" + tag, [=] {
                             tulsLinToALaw_32f8u(src->data(), reinterpret_cast<uint8_t*>(d8->data()), n);
                           }});
    groups["LinToMuLaw_32f8u"].calls.push_back({"LinToMuLaw_32f8u" + tag, [=] {
                             tulsLinToMuLaw_32f8u(src->data(), reinterpret_cast<uint8_t*>(d8->data()), n);
                           }});
    auto f = std::make_shared<OffsetBuffer<float>>(x.size());
    // (The level itself is checked by an ordered comparison before the guard: a NaN or denormal level is left out.)
    for (float lv : {0.0f, -0.0f, 1e-3f, fpguard::F(0x7F800000), 3e38f}) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(lv));
      const std::string note = tag + " level " + text;
      groups["Threshold_LTInv_32f"].calls.push_back({"Threshold_LTInv_32f" + note, [=] { tulsThreshold_LTInv_32f(src->data(), f->data(), n, lv); }});
      groups["Threshold_LTInv_32f_I"].calls.push_back({"Threshold_LTInv_32f_I" + note, [=] {
                               std::copy(src->data(), src->data() + n, f->data());
                               tulsThreshold_LTInv_32f_I(f->data(), n, lv);
                             }});
    }
  }
  set = 0;
  for (const std::vector<double>& x : fpguard::DoubleInputs()) {
    const int n = static_cast<int>(x.size());
    const std::string tag = " input set " + std::to_string(set++);
    auto src = Filled(x);
    auto f = std::make_shared<OffsetBuffer<float>>(x.size());
    auto d32 = std::make_shared<OffsetBuffer<int32_t>>(x.size());
    groups["Convert_64f32f"].calls.push_back({"Convert_64f32f" + tag, [=] { tulsConvert_64f32f(src->data(), f->data(), n); }});
    for (RoundingMode m : kModes) {
      for (int sf : kScales) {
        groups["Convert_64f32s_Sfs"].calls.push_back({"Convert_64f32s_Sfs" + tag + " mode " + std::to_string(m) + " sf " + std::to_string(sf),
                               [=] { tulsConvert_64f32s_Sfs(src->data(), d32->data(), n, m, sf); }});
      }
    }
  }
  {
    const std::vector<uint16_t> h = HalfInputs();
    const int n = static_cast<int>(h.size());
    auto src = Filled(h);
    auto d16 = std::make_shared<OffsetBuffer<int16_t>>(h.size());
    for (RoundingMode m : kModes) {
      for (int sf : kScales) {
        groups["Convert_16f16s_Sfs"].calls.push_back({"Convert_16f16s_Sfs mode " + std::to_string(m) + " sf " + std::to_string(sf),
                               [=] { tulsConvert_16f16s_Sfs(src->data(), d16->data(), n, m, sf); }});
      }
    }
  }

  // The square root of real data guards from m7 on; the complex magnitude at l9.
  set = 0;
  for (const std::vector<float>& x : fpguard::FloatInputs()) {
    const int n = static_cast<int>(x.size());
    const std::string tag = " input set " + std::to_string(set++);
    auto src = Filled(x);
    auto f = std::make_shared<OffsetBuffer<float>>(x.size());
    if (level >= 1) {
      groups["Sqrt_32f"].calls.push_back({"Sqrt_32f" + tag, [=] { tulsSqrt_32f(src->data(), f->data(), n); }});
      groups["Sqrt_32f_I"].calls.push_back({"Sqrt_32f_I" + tag, [=] {
                             std::copy(src->data(), src->data() + n, f->data());
                             tulsSqrt_32f_I(f->data(), n);
                           }});
    }
    if (level == 6) {
      groups["Magnitude_32fc"].calls.push_back({"Magnitude_32fc" + tag, [=] {
                             tulsMagnitude_32fc(reinterpret_cast<const Complex32f*>(src->data()), f->data(), n / 2);
                           }});
    }
  }
  for (const char* name : {"Sqrt_32f", "Sqrt_32f_I", "Magnitude_32fc"}) {
    if (groups.count(name)) groups[name].csrKept = ~kCallsFlags;
  }
  return groups;
}

class FpGuardTest : public LevelTest {};

TEST_P(FpGuardTest, GuardedFunctionsNeverTrapAndGiveTheCallersRegisterBack) {
  const std::vector<uint32_t> states(std::begin(fpguard::kUnmaskedStates), std::end(fpguard::kUnmaskedStates));
  // Each rule's functions in one child; when that fails, each function in a child of its own, so that every
  // failing function is named.
  const Groups groups = GroupsAt(level());
  for (uint32_t kept : {0xFFFFFFFFu, ~kCallsFlags}) {
    fpguard::Rule rule;
    rule.csrKept = kept;
    std::vector<Call> all;
    for (const auto& [name, g] : groups) {
      if (g.csrKept == kept) all.insert(all.end(), g.calls.begin(), g.calls.end());
    }
    if (fpguard::RunInChild(all, states, fpguard::kQuietX87, rule).empty()) continue;
    for (const auto& [name, g] : groups) {
      if (g.csrKept == kept) {
        EXPECT_EQ(fpguard::RunInChild(g.calls, states, fpguard::kQuietX87, rule), "") << name;
      }
    }
  }
}

QUILLON_AT_EVERY_LEVEL(FpGuardTest);

}  // namespace
}  // namespace quillon::test
