// Bitwise logic (And, Or, Xor, their constant forms, Not) and shifts by a constant: statuses, every element against
// an exact reference at many lengths and byte offsets with guard bytes, overlapping arrays, and vectors beyond
// 2^31 bytes through the zero-constant and count short-cuts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quillon/waveprim.h"
#include "support/copy_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

enum class Shape { Two, TwoI, Const, ConstI, Not, NotI, Shift, ShiftI };
enum class Op { And, Or, Xor, Not, Shl, Shr };

// One export, called through untyped pointers. Two-source forms take (a, b, d); in-place two-source forms take
// (a, d); constant, complement and shift forms take (a, d) out of place and (d) in place. p is the constant or count.
struct Form {
  const char* name;
  int size;  // element bytes
  bool isSigned;
  Op op;
  Shape shape;
  StatusCode (*call)(const void* a, const void* b, void* d, int len, long long p);
};

#define TWO(N, code, T)                                                                                      \
  Form{#N "_" #code, sizeof(T), false, Op::N, Shape::Two,                                                    \
       [](const void* a, const void* b, void* d, int n, long long) {                                         \
         return tuls##N##_##code(static_cast<const T*>(a), static_cast<const T*>(b), static_cast<T*>(d), n); \
       }},                                                                                                   \
      Form{#N "_" #code "_I", sizeof(T), false, Op::N, Shape::TwoI,                                          \
           [](const void* a, const void*, void* d, int n, long long) {                                       \
             return tuls##N##_##code##_I(static_cast<const T*>(a), static_cast<T*>(d), n);                   \
           }},                                                                                               \
      Form{#N "C_" #code, sizeof(T), false, Op::N, Shape::Const,                                             \
           [](const void* a, const void*, void* d, int n, long long p) {                                     \
             return tuls##N##C_##code(static_cast<const T*>(a), static_cast<T>(p), static_cast<T*>(d), n);   \
           }},                                                                                               \
      Form{#N "C_" #code "_I", sizeof(T), false, Op::N, Shape::ConstI,                                       \
           [](const void*, const void*, void* d, int n, long long p) {                                       \
             return tuls##N##C_##code##_I(static_cast<T>(p), static_cast<T*>(d), n);                         \
           }}
#define NOT(code, T)                                                                                         \
  Form{"Not_" #code, sizeof(T), false, Op::Not, Shape::Not,                                                  \
       [](const void* a, const void*, void* d, int n, long long) {                                           \
         return tulsNot_##code(static_cast<const T*>(a), static_cast<T*>(d), n);                             \
       }},                                                                                                   \
      Form{"Not_" #code "_I", sizeof(T), false, Op::Not, Shape::NotI,                                        \
           [](const void*, const void*, void* d, int n, long long) {                                         \
             return tulsNot_##code##_I(static_cast<T*>(d), n);                                               \
           }}
#define SHIFT(N, op, code, T)                                                                                \
  Form{#N "_" #code, sizeof(T), T(-1) < 0, Op::op, Shape::Shift,                                             \
       [](const void* a, const void*, void* d, int n, long long p) {                                         \
         return tuls##N##_##code(static_cast<const T*>(a), static_cast<int>(p), static_cast<T*>(d), n);      \
       }},                                                                                                   \
      Form{#N "_" #code "_I", sizeof(T), T(-1) < 0, Op::op, Shape::ShiftI,                                   \
           [](const void*, const void*, void* d, int n, long long p) {                                       \
             return tuls##N##_##code##_I(static_cast<int>(p), static_cast<T*>(d), n);                        \
           }}

const Form kForms[] = {
    TWO(And, 8u, uint8_t),        TWO(And, 16u, uint16_t),      TWO(And, 32u, uint32_t),
    TWO(Or, 8u, uint8_t),         TWO(Or, 16u, uint16_t),       TWO(Or, 32u, uint32_t),
    TWO(Xor, 8u, uint8_t),        TWO(Xor, 16u, uint16_t),      TWO(Xor, 32u, uint32_t),
    NOT(8u, uint8_t),             NOT(16u, uint16_t),           NOT(32u, uint32_t),
    SHIFT(LShiftC, Shl, 8u, uint8_t), SHIFT(LShiftC, Shl, 16s, int16_t), SHIFT(LShiftC, Shl, 32s, int32_t),
    SHIFT(RShiftC, Shr, 8u, uint8_t), SHIFT(RShiftC, Shr, 16s, int16_t), SHIFT(RShiftC, Shr, 32s, int32_t),
};
#undef TWO
#undef NOT
#undef SHIFT

bool InPlace(const Form& f) { return f.shape == Shape::TwoI || f.shape == Shape::ConstI || f.shape == Shape::NotI || f.shape == Shape::ShiftI; }
bool HasSecond(const Form& f) { return f.shape == Shape::Two || f.shape == Shape::TwoI; }
bool IsShift(const Form& f) { return f.shape == Shape::Shift || f.shape == Shape::ShiftI; }
int Width(const Form& f) { return 8 * f.size; }

uint64_t Mask(const Form& f) { return f.size == 4 ? 0xFFFFFFFFull : (1ull << Width(f)) - 1; }

uint64_t GetElem(const uint8_t* p, size_t i, int size) {
  uint64_t v = 0;
  std::memcpy(&v, p + i * size, size);  // little-endian
  return v;
}
void PutElem(uint8_t* p, size_t i, int size, uint64_t v) { std::memcpy(p + i * size, &v, size); }

// The element result by exact integer arithmetic. x is the element (the first operand), y the other vector's
// element, p the constant or count; all as unsigned bit patterns of the element width.
uint64_t Reference(const Form& f, uint64_t x, uint64_t y, long long p) {
  const uint64_t m = Mask(f);
  const int w = Width(f);
  switch (f.op) {
    case Op::And: return x & (HasSecond(f) ? y : static_cast<uint64_t>(p) & m);
    case Op::Or: return x | (HasSecond(f) ? y : static_cast<uint64_t>(p) & m);
    case Op::Xor: return x ^ (HasSecond(f) ? y : static_cast<uint64_t>(p) & m);
    case Op::Not: return m - x;
    case Op::Shl: {
      if (p >= w) return 0;
      // x * 2^p reduced modulo 2^w
      uint64_t r = x;
      for (long long k = 0; k < p; ++k) r = (r * 2) % (m + 1);
      return r;
    }
    case Op::Shr: {
      long long v = static_cast<long long>(x);
      if (f.isSigned && (x >> (w - 1))) v -= static_cast<long long>(m + 1);  // two's complement value
      if (p >= w) {
        if (!f.isSigned) return 0;
        p = w - 1;
      }
      const long long d = 1ll << p;
      long long q = v / d;
      if (v % d != 0 && v < 0) --q;  // towards minus infinity
      return static_cast<uint64_t>(q) & m;
    }
  }
  return 0;
}

uint32_t Next(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8 ^ s << 13;
}

// Values with every interesting bit pattern: random, all ones, zero, the top bit alone, alternating bytes.
uint64_t Pattern(const Form& f, size_t i, uint32_t& seed) {
  const uint64_t m = Mask(f);
  switch (i % 11) {
    case 3: return m;
    case 5: return 0;
    case 7: return 1ull << (Width(f) - 1);
    case 9: return 0xFF00FF00FF00FF00ull & m;
    default: return Next(seed) & m;
  }
}

std::vector<long long> Params(const Form& f) {
  if (f.shape == Shape::Const || f.shape == Shape::ConstI) {
    return {0, static_cast<long long>(Mask(f)), static_cast<long long>(0xA5C3965Aull & Mask(f)), 1};
  }
  if (IsShift(f)) {
    std::vector<long long> v{0, 1, Width(f) - 1, Width(f), Width(f) + 1, 4, INT_MAX};
    if (f.size == 1) v.insert(v.end(), {7, 8, 100});
    if (f.size == 2) v.insert(v.end(), {15, 16, 17});
    if (f.size == 4) v.insert(v.end(), {31, 32});
    return v;
  }
  return {0};
}

std::string Where(const Form& f, int len, size_t dOff, long long p) {
  return std::string(f.name) + " len=" + std::to_string(len) + " dst+" + std::to_string(dOff) +
         " p=" + std::to_string(p);
}

class Logic : public LevelTest {};

// Any null pointer gives -8, then a length below 1 gives -6, then a negative count -32: for every constant and
// count, short-cuts included. Nothing is written on an error.
TEST_P(Logic, StatusOrderForEveryParameter) {
  for (const Form& f : kForms) {
    std::vector<long long> ps = Params(f);
    if (IsShift(f)) ps.insert(ps.end(), {-1, INT_MIN});
    for (long long p : ps) {
      for (int len : {5, 0, -1, INT_MIN}) {
        for (int nullAt = -1; nullAt < 3; ++nullAt) {
          if (nullAt == 0 && InPlace(f) && !HasSecond(f)) continue;  // no source operand
          if (nullAt == 1 && (!HasSecond(f) || f.shape == Shape::TwoI)) continue;
          ByteWindow a(64, 1, 1), b(64, 2, 2), d(64, 3, 3);
          const StatusCode st = f.call(nullAt == 0 ? nullptr : a.data(), nullAt == 1 ? nullptr : b.data(),
                                       nullAt == 2 ? nullptr : d.data(), len, p);
          StatusCode want = tulStsNoErr;
          if (nullAt >= 0) want = tulStsNullPtrErr;
          else if (len < 1) want = tulStsSizeErr;
          else if (IsShift(f) && p < 0) want = tulStsShiftErr;
          ASSERT_EQ(st, want) << Where(f, len, 3, p) << " null at " << nullAt;
          if (want != tulStsNoErr) {
            ASSERT_TRUE(d.Holds(d.initialData())) << Where(f, len, 3, p);
          }
          ASSERT_TRUE(a.Holds(a.initialData()));
          ASSERT_TRUE(b.Holds(b.initialData()));
        }
      }
    }
  }
}

// Every length 1-40 and the lengths around the vector blocks, at destination offsets 0-31 (the sources at other
// offsets), against the exact reference; nothing outside the destination changes.
TEST_P(Logic, EveryElementAtEveryOffset) {
  std::vector<int> lengths = SweepValues(1, 40, 8, 7);
  for (int n : {63, 64, 65, 127, 128, 129, 130, 255, 256, 257, 300}) lengths.push_back(n);
  const std::vector<int> offsets = SweepValues(0, 31, 4, 5, {15, 16, 17});
  uint32_t seed = 7;
  for (const Form& f : kForms) {
    for (long long p : Params(f)) {
      if (IsShift(f) && LightSweep() && p != 1 && p != Width(f) - 1 && p != Width(f)) continue;
      for (int len : lengths) {
        const size_t bytes = static_cast<size_t>(len) * f.size;
        std::vector<uint64_t> x(len), y(len);
        for (int i = 0; i < len; ++i) {
          x[i] = Pattern(f, i, seed);
          y[i] = Pattern(f, i + 5, seed);
        }
        for (int off : offsets) {
          const size_t aOff = (off * 7 + 3) % 32, bOff = (off * 13 + 1) % 32;
          ByteWindow a(bytes, aOff, off), b(bytes, bOff, off + 1), d(bytes, off, off + 2);
          // In place the destination holds the first operand.
          ByteWindow& first = InPlace(f) && !HasSecond(f) ? d : a;
          for (int i = 0; i < len; ++i) {
            PutElem(first.data(), i, f.size, x[i]);
            PutElem(f.shape == Shape::TwoI ? d.data() : b.data(), i, f.size, y[i]);
          }
          const std::vector<uint8_t> before(d.data(), d.data() + bytes);
          ASSERT_EQ(f.call(a.data(), b.data(), d.data(), len, p), tulStsNoErr) << Where(f, len, off, p);
          std::vector<uint8_t> want(bytes);
          const bool untouched = (f.shape == Shape::ConstI && p == 0 && f.op != Op::And);
          for (int i = 0; i < len; ++i) PutElem(want.data(), i, f.size, Reference(f, x[i], y[i], p));
          if (untouched) want = before;
          ASSERT_TRUE(d.HoldsPrefix(want.data(), bytes)) << Where(f, len, off, p);
          if (!(InPlace(f) && !HasSecond(f))) {
            for (int i = 0; i < len; ++i) ASSERT_EQ(GetElem(a.data(), i, f.size), x[i]) << Where(f, len, off, p);
          }
        }
      }
    }
  }
}

// The destination the very array of a source, both sources one array, and a destination that starts k elements
// before its source: the result of the ascending element-by-element pass. At mx the logic operations give that
// result for a destination that starts after its source too.
TEST_P(Logic, OverlappingArrays) {
  uint32_t seed = 99;
  for (const Form& f : kForms) {
    if (InPlace(f) && !HasSecond(f)) continue;
    for (long long p : Params(f)) {
      // A zero constant or count hands the call to Copy, which leaves partly overlapping arrays undefined.
      const bool copies = p == 0 && (f.op == Op::Or || f.op == Op::Xor || IsShift(f));
      for (int len : {1, 7, 33, 100, 257}) {
        // k > 0: the destination k elements before the source; k < 0: after it; 0: the same array
        for (int k : {0, 1, 3, 16, 40, -1, -3, -16}) {
          if (copies && k != 0) continue;
          if (k < 0 && (level() != 0 || IsShift(f))) continue;
          const int gap = k < 0 ? -k : k;
          for (bool sameSources : {false, true}) {
            if (sameSources && !HasSecond(f)) continue;
            const size_t bytes = static_cast<size_t>(len + gap) * f.size;
            ByteWindow buf(bytes, (gap * 5 + len) % 32, len), other(static_cast<size_t>(len) * f.size, 9, gap);
            std::vector<uint8_t> mem(buf.data(), buf.data() + bytes);
            const size_t srcAt = static_cast<size_t>(k > 0 ? k : 0) * f.size;
            const size_t dstAt = static_cast<size_t>(k < 0 ? -k : 0) * f.size;
            for (int i = 0; i < len + gap; ++i) PutElem(mem.data(), i, f.size, Pattern(f, i, seed));
            std::memcpy(buf.data(), mem.data(), bytes);
            // Ascending reference: element i reads the source(s) at i, then writes the destination at i.
            const uint8_t* second = sameSources ? mem.data() + srcAt : other.data();
            for (int i = 0; i < len; ++i) {
              const uint64_t x = GetElem(mem.data() + srcAt, i, f.size);
              const uint64_t y = HasSecond(f) ? GetElem(second, i, f.size) : 0;
              PutElem(mem.data() + dstAt, i, f.size, Reference(f, x, y, p));
            }
            const void* b = sameSources ? buf.data() + srcAt : other.data();
            const StatusCode st = f.shape == Shape::TwoI ? f.call(b, nullptr, buf.data() + dstAt, len, p)
                                                          : f.call(buf.data() + srcAt, b, buf.data() + dstAt, len, p);
            ASSERT_EQ(st, tulStsNoErr);
            if (f.shape == Shape::TwoI && k != 0) continue;  // in place the destination is the operand
            ASSERT_TRUE(buf.Holds(mem.data())) << Where(f, len, 0, p) << " k=" << k << " same=" << sameSources;
          }
        }
      }
    }
  }
}

// Values the element formulas fix independently of any loop.
TEST_P(Logic, KnownValues) {
  int16_t s16[3] = {16384, -1, -7};
  ASSERT_EQ(tulsLShiftC_16s_I(1, s16, 1), tulStsNoErr);
  EXPECT_EQ(s16[0], -32768);
  ASSERT_EQ(tulsRShiftC_16s_I(1, s16 + 2, 1), tulStsNoErr);
  EXPECT_EQ(s16[2], -4);
  ASSERT_EQ(tulsRShiftC_16s_I(1000, s16 + 1, 1), tulStsNoErr);
  EXPECT_EQ(s16[1], -1);
  int32_t s32[2] = {1, INT_MIN};
  ASSERT_EQ(tulsLShiftC_32s_I(31, s32, 1), tulStsNoErr);
  EXPECT_EQ(s32[0], INT_MIN);
  ASSERT_EQ(tulsRShiftC_32s(s32 + 1, 31, s32 + 1, 1), tulStsNoErr);
  EXPECT_EQ(s32[1], -1);
  uint8_t u8[32];
  for (int i = 0; i < 32; ++i) u8[i] = (i / 4) % 2 ? 0x00 : 0xFF;
  uint8_t l[32], r[32];
  ASSERT_EQ(tulsLShiftC_8u(u8, 4, l, 32), tulStsNoErr);
  ASSERT_EQ(tulsRShiftC_8u(u8, 4, r, 32), tulStsNoErr);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(l[i], u8[i] ? 0xF0 : 0x00) << i;
    EXPECT_EQ(r[i], u8[i] ? 0x0F : 0x00) << i;
  }
}

QUILLON_AT_EVERY_LEVEL(Logic);

// Vectors beyond 2^31 bytes through the short-cuts (count 0 copies, a count of the width or more and an AND with
// zero clear) are done whole at every level.
TEST(LogicLarge, ShortCutsCoverTheWholeVector) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the shadow of a 2 GiB range makes this case too slow under the address sanitizer";
#endif
  constexpr int kLen = (1 << 30) + 8;  // 16-bit elements: 2 GiB + 16 bytes
  constexpr size_t kBytes = size_t{kLen} * 2, kTail = 65536;
  if (!LargeMapping::MemoryAvailable(size_t{5} << 30)) GTEST_SKIP() << "needs about 4 GiB of free memory";
  LargeMapping ms(kBytes + 4096), md(kBytes + 4096);
  if (!ms.ok() || !md.ok()) GTEST_SKIP() << "no address space for the range";
  uint8_t* s = ms.data();
  uint8_t* d = md.data();
  for (size_t off = 4093; off < kBytes; off += 4096) s[off] = static_cast<uint8_t>(off >> 12 | 1);
  std::memset(s + kBytes - kTail, 0x5A, kTail);
  auto marks = [&](uint8_t* p) {
    for (size_t off = 4093; off < kBytes; off += 4096) p[off] = 0xA5;
    std::memset(p + kBytes - kTail, 0xA5, kTail);
    p[kBytes] = 0xC3;
  };
  auto cleared = [&](uint8_t* p) {
    for (size_t off = 4093; off < kBytes; off += 4096) ASSERT_EQ(p[off], 0) << off;
    for (size_t i = kBytes - kTail; i < kBytes; ++i) ASSERT_EQ(p[i], 0) << i;
    ASSERT_EQ(p[kBytes], 0xC3);
  };
  AtEveryLevel([&](int) {
    marks(d);
    ASSERT_EQ(tulsLShiftC_16s(reinterpret_cast<int16_t*>(s), 0, reinterpret_cast<int16_t*>(d), kLen), tulStsNoErr);
    for (size_t off = 4093; off < kBytes; off += 4096) ASSERT_EQ(d[off], s[off]) << off;
    ASSERT_EQ(std::memcmp(d + kBytes - kTail, s + kBytes - kTail, kTail), 0);
    ASSERT_EQ(d[kBytes], 0xC3);
    marks(d);
    ASSERT_EQ(tulsLShiftC_16s(reinterpret_cast<int16_t*>(s), 16, reinterpret_cast<int16_t*>(d), kLen), tulStsNoErr);
    cleared(d);
    marks(d);
    ASSERT_EQ(tulsAndC_16u(reinterpret_cast<uint16_t*>(s), 0, reinterpret_cast<uint16_t*>(d), kLen), tulStsNoErr);
    cleared(d);
  });
}

}  // namespace
}  // namespace quillon::test
