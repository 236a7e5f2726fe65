// Thresholds of real and integer vectors: statuses, and every element against a reference written from the element
// rules (with each level's own treatment of NaN, equal and signed zeros), at many lengths and byte offsets with
// guard bytes, in place, out of place and onto the source.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

// Tests threshold functions on float, 32-bit and 16-bit vectors by driving them through one table
// of type-erased forms. For each form, Params supplies the constants, Fill generates source
// elements and Expected computes the wanted bytes through ExpectF or ExpectI, which the sweep then
// compares with the function's output. ExpectF also depends on the level under test and on whether
// the form works in place, so the expected bytes have to be computed for the level that is
// running. A separate status test walks the same table with bad arguments, and a handful of fixed
// values checks the functions without going through the reference rules.
enum class Kind { LT, GT, LTVal, GTVal, TwoVal, LTAbs, GTAbs, RelLT, RelGT };

// One export on 32-bit or 16-bit elements. p holds the level and the other constants (level, value) or (lowLevel,
// lowValue, highLevel, highValue); relation forms take p[1] as the relation.
struct Form {
  const char* name;
  Kind kind;
  // An in-place form ignores the source pointer given to call, so its input must be put into the
  // destination first.
  bool inPlace;
  char type;  // 'f' 32f, 'i' 32s, 'h' 16s
  // The constants travel as double because it holds each int32_t, int16_t and float value exactly;
  // the wrapper converts them back to the element type.
  StatusCode (*call)(const void* s, void* d, int len, const double* p);
};

// Each use makes two table entries, out of place and in place, for a function whose only constant
// is p[0]. The lambdas capture nothing, which is what lets them convert to the plain function
// pointer in Form.
#define F32(N, K)                                                                                              \
  Form{#N "_32f", Kind::K, false, 'f',                                                                         \
       [](const void* s, void* d, int n, const double* p) {                                                    \
         return tulsThreshold_##N##_32f(static_cast<const float*>(s), static_cast<float*>(d), n, float(p[0])); \
       }},                                                                                                     \
      Form{#N "_32f_I", Kind::K, true, 'f', [](const void*, void* d, int n, const double* p) {                 \
             return tulsThreshold_##N##_32f_I(static_cast<float*>(d), n, float(p[0]));                         \
           }}
#define INT(N, K, code, T, c)                                                                                  \
  Form{#N "_" #code, Kind::K, false, c,                                                                        \
       [](const void* s, void* d, int n, const double* p) {                                                    \
         return tulsThreshold_##N##_##code(static_cast<const T*>(s), static_cast<T*>(d), n, T(p[0]));          \
       }},                                                                                                     \
      Form{#N "_" #code "_I", Kind::K, true, c, [](const void*, void* d, int n, const double* p) {             \
             return tulsThreshold_##N##_##code##_I(static_cast<T*>(d), n, T(p[0]));                           \
           }}

// Both main tests loop over this table, so an entry added here gets the status checks and the
// element sweep. It also needs a matching case in Params and in ExpectF or ExpectI, whose default
// branch returns 0.
const Form kForms[] = {
    Form{"Threshold_32f", Kind::RelLT, false, 'f',
         [](const void* s, void* d, int n, const double* p) {
           // The relation is converted without a check, so the status test can pass values such as
           // 5 or -1 through to the function.
           return tulsThreshold_32f(static_cast<const float*>(s), static_cast<float*>(d), n, float(p[0]),
                                    static_cast<CompareOp>(int(p[1])));
         }},
    Form{"Threshold_32f_I", Kind::RelLT, true, 'f',
         [](const void*, void* d, int n, const double* p) {
           return tulsThreshold_32f_I(static_cast<float*>(d), n, float(p[0]), static_cast<CompareOp>(int(p[1])));
         }},
    F32(LT, LT),
    F32(GT, GT),
    F32(LTAbs, LTAbs),
    F32(GTAbs, GTAbs),
    INT(LT, LT, 16s, int16_t, 'h'),
    INT(GT, GT, 16s, int16_t, 'h'),
    INT(LT, LT, 32s, int32_t, 'i'),
    INT(GT, GT, 32s, int32_t, 'i'),
    INT(LTAbs, LTAbs, 32s, int32_t, 'i'),
    INT(GTAbs, GTAbs, 32s, int32_t, 'i'),
    Form{"LTVal_32f", Kind::LTVal, false, 'f',
         [](const void* s, void* d, int n, const double* p) {
           return tulsThreshold_LTVal_32f(static_cast<const float*>(s), static_cast<float*>(d), n, float(p[0]),
                                          float(p[1]));
         }},
    Form{"LTVal_32f_I", Kind::LTVal, true, 'f',
         [](const void*, void* d, int n, const double* p) {
           return tulsThreshold_LTVal_32f_I(static_cast<float*>(d), n, float(p[0]), float(p[1]));
         }},
    Form{"GTVal_32f", Kind::GTVal, false, 'f',
         [](const void* s, void* d, int n, const double* p) {
           return tulsThreshold_GTVal_32f(static_cast<const float*>(s), static_cast<float*>(d), n, float(p[0]),
                                          float(p[1]));
         }},
    Form{"GTVal_32f_I", Kind::GTVal, true, 'f',
         [](const void*, void* d, int n, const double* p) {
           return tulsThreshold_GTVal_32f_I(static_cast<float*>(d), n, float(p[0]), float(p[1]));
         }},
    Form{"LTValGTVal_32f", Kind::TwoVal, false, 'f',
         [](const void* s, void* d, int n, const double* p) {
           return tulsThreshold_LTValGTVal_32f(static_cast<const float*>(s), static_cast<float*>(d), n, float(p[0]),
                                               float(p[1]), float(p[2]), float(p[3]));
         }},
    Form{"LTValGTVal_32f_I", Kind::TwoVal, true, 'f',
         [](const void*, void* d, int n, const double* p) {
           return tulsThreshold_LTValGTVal_32f_I(static_cast<float*>(d), n, float(p[0]), float(p[1]), float(p[2]),
                                                 float(p[3]));
         }},
    Form{"LTValGTVal_32s", Kind::TwoVal, false, 'i',
         [](const void* s, void* d, int n, const double* p) {
           return tulsThreshold_LTValGTVal_32s(static_cast<const int32_t*>(s), static_cast<int32_t*>(d), n,
                                               int32_t(p[0]), int32_t(p[1]), int32_t(p[2]), int32_t(p[3]));
         }},
    Form{"LTValGTVal_32s_I", Kind::TwoVal, true, 'i',
         [](const void*, void* d, int n, const double* p) {
           return tulsThreshold_LTValGTVal_32s_I(static_cast<int32_t*>(d), n, int32_t(p[0]), int32_t(p[1]),
                                                 int32_t(p[2]), int32_t(p[3]));
         }},
};
#undef F32
#undef INT

int Size(const Form& f) { return f.type == 'h' ? 2 : 4; }
// Relation forms carry RelLT whichever way they compare; the direction is in p[1].
bool IsRelation(const Form& f) { return f.kind == Kind::RelLT; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();


// The float element rules, level by level, as the operations document them.
float ExpectF(Kind k, bool inPlace, int lv, float x, const double* p) {
  const float L = float(p[0]);
  // The two orders differ only when the comparison is false both ways. For LT with level 2 and a
  // NaN element, "x > L" fails and gives 2, while "L > x" fails and keeps the NaN. For level +0
  // and element -0 the first gives +0 and the second keeps -0.
  const bool elementWins = inPlace && (lv == 0 || lv >= 5);
  switch (k) {
    case Kind::LT:  // raise to the level; "level wins": x if x > L else L; "element wins": L if L > x else x
      return elementWins ? (L > x ? L : x) : (x > L ? x : L);
    case Kind::GT:
      return elementWins ? (L < x ? L : x) : (x < L ? x : L);
    case Kind::LTVal: {
      const bool keepTest = !(inPlace && lv == 0);
      // The two tests agree on ordered values and part on NaN: a NaN fails "x >= L" and is
      // replaced, but it also fails "x < L" and is then kept. A NaN level likewise replaces
      // everything under the first test and nothing under the second.
      return keepTest ? (x >= L ? x : float(p[1])) : (x < L ? float(p[1]) : x);
    }
    case Kind::GTVal: {
      const bool keepTest = !inPlace && (lv == 0 || lv >= 5);
      return keepTest ? (x <= L ? x : float(p[1])) : (x > L ? float(p[1]) : x);
    }
    case Kind::TwoVal: {
      const float lo = L, lov = float(p[1]), hi = float(p[2]), hiv = float(p[3]);
      // Vector levels: a lane not at or above the low level (NaN included) takes lowValue. mx: below the low level
      // takes lowValue; out of place anything not at or below the high level (NaN included) takes highValue, in
      // place only what lies above it.
      if (lv != 0) return !(lo <= x) ? lov : (x > hi ? hiv : x);
      if (x < lo) return lov;
      return inPlace ? (x > hi ? hiv : x) : (x <= hi ? x : hiv);
    }
    case Kind::GTAbs: {
      // The lower bound is formed as 0 - L rather than -L, so a zero level gives +0 and not -0. A
      // NaN element fails "x < L", becomes L and so ends at the upper bound.
      const float m = x < L ? x : L, neg = 0.0f - L;
      return m > neg ? m : neg;
    }
    case Kind::LTAbs: {
      const float mag = std::fabs(x);
      // The sign comes from a comparison here, and -0 >= 0 holds, so -0 under level 1.5 becomes
      // +1.5. The code below copies the sign bit instead and gives -1.5. A NaN element is kept
      // here, while below it turns into the level with the sign of the NaN.
      if (lv == 0 || lv >= 5) return L > mag ? (x >= 0.0f ? L : 0.0f - L) : x;
      const float m = mag > L ? mag : L;
      // The OR can set the sign bit but not clear it, so a level of -0 stays -0 even for a +0
      // element.
      return std::bit_cast<float>(std::bit_cast<uint32_t>(m) | (std::bit_cast<uint32_t>(x) & 0x80000000u));
    }
    default: return 0;
  }
}

int64_t ExpectI(Kind k, int64_t x, const double* p) {
  // Working in 64 bits keeps the comparisons and -L exact for the extreme elements and levels.
  const int64_t L = int64_t(p[0]);
  switch (k) {
    case Kind::LT: return x < L ? L : x;
    case Kind::GT: return x > L ? L : x;
    case Kind::TwoVal: return x < L ? int64_t(p[1]) : (x > int64_t(p[2]) ? int64_t(p[3]) : x);
    case Kind::GTAbs: return x > L ? L : (x < -L ? -L : x);
    // Zero counts as positive, so it is raised to +L. With L = INT_MAX, x = INT_MIN is not above
    // -L and stays as it is, its magnitude being already larger.
    case Kind::LTAbs: return x >= 0 ? (x < L ? L : x) : (x > -L ? -L : x);
    default: return 0;
  }
}

// Parameter sets of a form: each is (level, second, third, fourth).
std::vector<std::vector<double>> Params(const Form& f) {
  const double n = kNaN, inf = kInf;
  if (f.type != 'f') {
    const double lo = f.type == 'h' ? -32768 : INT_MIN, hi = f.type == 'h' ? 32767 : INT_MAX;
    switch (f.kind) {
      // Equal levels are allowed: with {5, 1, 5, 9}, 4 becomes 1, 5 stays and 6 becomes 9. With
      // the type's extremes as levels no element lies beyond either, so nothing is replaced.
      case Kind::TwoVal: return {{-100, -7, 100, 7}, {5, 1, 5, 9}, {lo, 3, hi, 4}, {0, lo, 0, hi}};
      // Levels for the absolute forms must not be negative, because the sweep expects tulStsNoErr
      // for each set listed here.
      case Kind::LTAbs:
      case Kind::GTAbs: return {{0}, {100}, {hi}, {1}};
      default: return {{0}, {-100}, {lo}, {hi}, {37}};
    }
  }
  switch (f.kind) {
    // The second number is the relation, 0 for less and 4 for greater. The first set of each list
    // doubles as the valid baseline of the status test, so it must stay free of errors.
    case Kind::RelLT: return {{1.5, 0}, {1.5, 4}, {0.0, 0}, {-0.0, 4}, {n, 0}, {n, 4}, {-inf, 4}};
    case Kind::LTVal:
    case Kind::GTVal: return {{1.5, -9}, {0.0, 7}, {-0.0, 7}, {n, 3}, {inf, -1}};
    case Kind::TwoVal: return {{-1, -5, 1, 5}, {0, 8, 0, 9}, {n, 1, 2, 3}, {-inf, 1, 2, 3}, {-0.0, 1, 0.0, 2}};
    case Kind::LTAbs:
    case Kind::GTAbs: return {{1.5}, {0.0}, {-0.0}, {n}, {inf}};
    default: return {{1.5}, {0.0}, {-0.0}, {n}, {-2.25}, {inf}};
  }
}

// A linear congruential step modulo 2^32. The low bits of such a generator repeat quickly, so the
// high bits are folded into the returned value; the state itself stays unfolded.
uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s ^ (s >> 15);
}

// Elements with the specials every rule treats apart: NaN, both zeros, infinities, denormals, the level itself and
// its negative, the extreme integers.
void Fill(const Form& f, uint8_t* p, int n, const double* params, uint32_t& seed) {
  for (int i = 0; i < n; ++i) {
    const uint32_t r = Next(seed);
    if (f.type == 'f') {
      static const float kSpecial[] = {kNaN, -0.0f, 0.0f, kInf, -kInf, 1e-40f, -1e-40f, 1.5f, -1.5f, 1e30f};
      // About a third of the elements are specials. The others fall between -3.9 and about 3.9 in
      // steps of 1/128, close to the finite levels in use, so both sides of a threshold occur.
      float x = (r % 3 == 0) ? kSpecial[(r >> 8) % 10] : float(int(r >> 8) % 1000) / 128.0f - 3.9f;
      // This and the next line overwrite the earlier choice, so the level itself turns up often
      // enough to exercise equality, and a NaN level also occurs as an element.
      if (r % 17 == 1) x = float(params[0]);
      if (r % 19 == 2) x = std::bit_cast<float>(0xFFC00001u + (r >> 20));  // NaN with payload and sign
      std::memcpy(p + 4 * i, &x, 4);
    } else if (f.type == 'i') {
      static const int32_t kSpecial[] = {INT_MIN, INT_MAX, 0, -1, 1, 100, -100, 37};
      // The second draw happens only for ordinary elements, so the amount of seed consumed depends
      // on the data.
      int32_t x = (r % 3 == 0) ? kSpecial[(r >> 8) % 8] : int32_t(Next(seed));
      if (r % 17 == 1) x = int32_t(params[0]);
      std::memcpy(p + 4 * i, &x, 4);
    } else {
      static const int16_t kSpecial[] = {-32768, 32767, 0, -1, 1, -100, 37};
      int16_t x = (r % 3 == 0) ? kSpecial[(r >> 8) % 7] : int16_t(r >> 5);
      std::memcpy(p + 2 * i, &x, 2);
    }
  }
}

void Expected(const Form& f, int lv, const uint8_t* src, uint8_t* out, int n, const double* p) {
  Kind k = f.kind;
  // Relation kinds are resolved to plain GT or LT before the loop, since ExpectF and ExpectI have
  // no case for them.
  if (k == Kind::RelLT && int(p[1]) == 4) k = Kind::GT;
  if (k == Kind::RelLT) k = Kind::LT;
  for (int i = 0; i < n; ++i) {
    if (f.type == 'f') {
      float x, e;
      // memcpy is used because the buffers are plain bytes, and it carries NaN payloads and zero
      // signs over unchanged.
      std::memcpy(&x, src + 4 * i, 4);
      e = ExpectF(k, f.inPlace, lv, x, p);
      std::memcpy(out + 4 * i, &e, 4);
    } else if (f.type == 'i') {
      int32_t x;
      std::memcpy(&x, src + 4 * i, 4);
      const int32_t e = int32_t(ExpectI(k, x, p));
      std::memcpy(out + 4 * i, &e, 4);
    } else {
      int16_t x;
      std::memcpy(&x, src + 2 * i, 2);
      const int16_t e = int16_t(ExpectI(k, x, p));
      std::memcpy(out + 2 * i, &e, 2);
    }
  }
}

std::string Where(const Form& f, int len, int off, const std::vector<double>& p) {
  std::string s = std::string(f.name) + " len=" + std::to_string(len) + " off=" + std::to_string(off) + " p=";
  // std::to_string prints six decimals, so levels of -1e-40 and -0.0 look the same in a failure
  // message.
  for (double x : p) s += std::to_string(x) + ",";
  return s;
}

class Threshold : public LevelTest {};

// Null pointers (-8) before the length (-6) before the relation (-5), the negative level (-19, ordered) and the
// crossed levels (-18, ordered); nothing is written on an error.
TEST_P(Threshold, StatusOrder) {
  struct Case {
    std::vector<double> p;
    bool nullSrc, nullDst;
    int len;
    StatusCode want;
  };
  for (const Form& f : kForms) {
    std::vector<Case> cases;
    // Starting from a valid set means that only the argument altered in a case can cause its
    // status.
    std::vector<double> ok = Params(f)[0];
    const auto withLevel = [&](double l) {
      std::vector<double> v = ok;
      v[0] = l;
      return v;
    };
    // Cases that break two rules at once pin the order of the checks: a null pointer with length 0
    // must report the pointer, and a bad relation with length 0 must report the length.
    cases.push_back({ok, true, 0, 0, tulStsNullPtrErr});
    cases.push_back({ok, false, true, -1, tulStsNullPtrErr});
    cases.push_back({ok, false, false, 0, tulStsSizeErr});
    cases.push_back({ok, false, false, INT_MIN, tulStsSizeErr});
    if (IsRelation(f)) {
      for (int r : {1, 2, 3, 5, -1}) {
        std::vector<double> v{1.0, double(r)};
        cases.push_back({v, false, false, 5, tulStsBadArgErr});
        cases.push_back({v, false, false, 0, tulStsSizeErr});
        cases.push_back({v, false, true, 0, tulStsNullPtrErr});
      }
    }
    if (f.kind == Kind::LTAbs || f.kind == Kind::GTAbs) {
      cases.push_back({withLevel(-1), false, false, 5, tulStsThreshNegLevelErr});
      cases.push_back({withLevel(-1), false, false, 0, tulStsSizeErr});
      cases.push_back({withLevel(-1), true, false, 5, tulStsNullPtrErr});
      if (f.type == 'f') {
        cases.push_back({withLevel(-0.0), false, false, 5, tulStsNoErr});
        cases.push_back({withLevel(kNaN), false, false, 5, tulStsNoErr});
        // This level is still a negative denormal after the conversion to float, so it is
        // rejected, whereas -0.0 and NaN are not less than zero and pass.
        cases.push_back({withLevel(-1e-40), false, false, 5, tulStsThreshNegLevelErr});
      } else {
        cases.push_back({withLevel(INT_MIN), false, false, 5, tulStsThreshNegLevelErr});
      }
    }
    if (f.kind == Kind::TwoVal) {
      // Low level 2 above high level 1 is the crossed case. Equal levels, a NaN level and +0
      // against -0 do not compare as crossed and are accepted below.
      cases.push_back({{2, 0, 1, 0}, false, false, 5, tulStsThresholdErr});
      cases.push_back({{2, 0, 1, 0}, false, false, 0, tulStsSizeErr});
      cases.push_back({{2, 0, 1, 0}, true, false, 5, tulStsNullPtrErr});
      cases.push_back({{1, 0, 1, 0}, false, false, 5, tulStsNoErr});
      if (f.type == 'f') {
        cases.push_back({{kNaN, 0, 1, 0}, false, false, 5, tulStsNoErr});
        cases.push_back({{0.0, 0, -0.0, 0}, false, false, 5, tulStsNoErr});
      }
    }
    for (const Case& c : cases) {
      // An in-place form has no source argument to be null.
      if (c.nullSrc && f.inPlace) continue;
      ByteWindow s(32, 1, 1), d(32, 3, 3);
      const StatusCode st = f.call(c.nullSrc ? nullptr : s.data(), c.nullDst ? nullptr : d.data(), c.len,
                                   c.p.data());
      ASSERT_EQ(st, c.want) << Where(f, c.len, 0, c.p) << " null " << c.nullSrc << c.nullDst;
      // Only a failing call must leave the destination alone; the source is checked after each
      // call.
      if (st != tulStsNoErr) {
        ASSERT_TRUE(d.Holds(d.initialData())) << Where(f, c.len, 0, c.p);
      }
      ASSERT_TRUE(s.Holds(s.initialData()));
    }
  }
}

// Every length 1-40 and around the vector blocks, at destination offsets 0-63 (odd ones too), out of place, in
// place and onto the source, against the element rules (NaN signs and zero signs included); nothing outside the
// destination changes.
TEST_P(Threshold, EveryElementAtEveryOffset) {
  std::vector<int> lengths = SweepValues(1, 40, 9, 6);
  for (int n : {56, 57, 63, 64, 65, 100, 129, 300}) lengths.push_back(n);
  const std::vector<int> offsets = SweepValues(0, 63, 5, 5, {8, 16, 17, 32, 33});
  // One seed runs through all the loops, so the data vary between combinations yet repeat from run
  // to run. Adding a form, a parameter set or a length changes the data of whatever follows it.
  uint32_t seed = 5;
  for (const Form& f : kForms) {
    const int size = Size(f);
    for (const std::vector<double>& p : Params(f)) {
      for (int len : lengths) {
        const size_t bytes = size_t(len) * size;
        std::vector<uint8_t> src(bytes), want(bytes);
        Fill(f, src.data(), len, p.data(), seed);
        Expected(f, level(), src.data(), want.data(), len, p.data());
        for (int off : offsets) {
          // The source offset differs from off by an odd number modulo 64, so the two never
          // coincide: 0 pairs with 5 and 8 with 61. Equal addresses are covered by the
          // onto-the-source call below.
          ByteWindow s(bytes, (off * 7 + 5) % 64, off), d(bytes, off, off + 1);
          std::memcpy(f.inPlace ? d.data() : s.data(), src.data(), bytes);
          ASSERT_EQ(f.call(s.data(), d.data(), len, p.data()), tulStsNoErr) << Where(f, len, off, p);
          ASSERT_TRUE(d.HoldsPrefix(want.data(), bytes)) << Where(f, len, off, p);
          if (!f.inPlace) {
            ASSERT_EQ(std::memcmp(s.data(), src.data(), bytes), 0) << "source changed: " << Where(f, len, off, p);
            // the destination the source itself: the out-of-place rule
            ByteWindow same(bytes, off, off + 2);
            std::memcpy(same.data(), src.data(), bytes);
            // The wanted bytes are still those of the out-of-place rule, so a function that
            // changed to its in-place rule on equal pointers would fail on NaN or signed zeros at
            // levels where the two differ.
            ASSERT_EQ(f.call(same.data(), same.data(), len, p.data()), tulStsNoErr);
            ASSERT_TRUE(same.HoldsPrefix(want.data(), bytes)) << "onto the source: " << Where(f, len, off, p);
          }
        }
      }
    }
  }
}

// A few values fixed independently of the rule tables above.
TEST_P(Threshold, KnownValues) {
  const float a[3] = {1.0f, 2.0f, 3.0f};
  float d[3];
  ASSERT_EQ(tulsThreshold_32f(a, d, 3, 2.0f, CompareLess), tulStsNoErr);
  EXPECT_EQ(d[0], 2.0f);
  EXPECT_EQ(d[2], 3.0f);
  ASSERT_EQ(tulsThreshold_GT_32f(a, d, 3, 2.0f), tulStsNoErr);
  EXPECT_EQ(d[0], 1.0f);
  EXPECT_EQ(d[2], 2.0f);
  // The magnitude of INT_MIN does not fit in 32 bits, so an implementation that took a wrapped
  // absolute value would see a negative number and leave the element unclamped.
  int32_t m[2] = {INT_MIN, INT_MIN + 1};
  ASSERT_EQ(tulsThreshold_GTAbs_32s_I(m, 2, 5), tulStsNoErr);
  EXPECT_EQ(m[0], -5);
  // The call above overwrote this element with -5, so it is set again.
  m[0] = INT_MIN;
  ASSERT_EQ(tulsThreshold_LTAbs_32s_I(m, 1, INT_MAX), tulStsNoErr);
  EXPECT_EQ(m[0], INT_MIN);
  int32_t z[2] = {0, -3};
  ASSERT_EQ(tulsThreshold_LTAbs_32s_I(z, 2, 7), tulStsNoErr);
  EXPECT_EQ(z[0], 7);
  EXPECT_EQ(z[1], -7);
  int16_t h[3] = {-1, 32767, 1};
  ASSERT_EQ(tulsThreshold_LT_16s_I(h, 3, 0), tulStsNoErr);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 32767);
  // A NaN element: level-wins out of place at every level.
  const float n[1] = {kNaN};
  ASSERT_EQ(tulsThreshold_LT_32f(n, d, 1, 2.0f), tulStsNoErr);
  EXPECT_EQ(d[0], 2.0f);
  // -0 against +0 out of place gives the level's zero.
  const float mz[1] = {-0.0f};
  ASSERT_EQ(tulsThreshold_GT_32f(mz, d, 1, 0.0f), tulStsNoErr);
  // EXPECT_EQ cannot tell -0 from +0, hence the test of the sign bit.
  EXPECT_FALSE(std::signbit(d[0]));
}

QUILLON_AT_EVERY_LEVEL(Threshold);

}  // namespace
}  // namespace quillon::test
