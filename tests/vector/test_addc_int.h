// Checks shared by the scaled integer constant operations (AddC, SubC, SubCRev on 8u, 16s, 32s and 32sc): every
// result against the exact reference, for many layouts, scale factors and constants.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "support/sweep.h"
#include "test_addc_common.h"

namespace quillon::test::addc {

enum class Kind { Add, Sub, Rev };

inline int64_t ExactOf(Kind k, int64_t s, int64_t c) {
  return k == Kind::Add ? s + c : (k == Kind::Sub ? s - c : c - s);
}

// One operation over parts of type T; complex data (group 2) has the constant (c0, c1).
template <class T>
struct Forms {
  std::string name;
  Kind kind;
  int group;
  int upper, lower;  // the last rounding and the last shifting scale factor
  std::function<StatusCode(const T*, T, T, T*, int, int)> out;
  std::function<StatusCode(T, T, T*, int, int)> in;
};

template <class T>
T Expected(const Forms<T>& f, T s, std::size_t part, T c0, T c1, int sf) {
  return Ref<T>(ExactOf(f.kind, s, (part & 1) ? c1 : c0), sf);
}

// Out of place, in place and out of place onto the source, at the given byte offsets; every part, the status,
// the bytes around the arrays and the source are checked. Returns false after the first failure.
template <class T>
bool CheckLayout(const Forms<T>& f, const std::vector<T>& src, T c0, T c1, int sf, std::size_t srcOff,
                 std::size_t dstOff) {
  const std::size_t parts = src.size(), bytes = parts * sizeof(T);
  const int len = static_cast<int>(parts / f.group);
  Guarded in(bytes, srcOff), out(bytes, dstOff), same(bytes, dstOff), inPlace(bytes, dstOff);
  for (std::size_t i = 0; i < parts; ++i) {
    Put(in.data(), i, src[i]);
    Put(same.data(), i, src[i]);
    Put(inPlace.data(), i, src[i]);
  }
  const std::string where = f.name + " sf=" + std::to_string(sf) + " c=(" + std::to_string(+c0) + "," +
                            std::to_string(+c1) + ") len=" + std::to_string(len) + " src+" + std::to_string(srcOff) +
                            " dst+" + std::to_string(dstOff);
  EXPECT_EQ(f.out(in.as<T>(), c0, c1, out.as<T>(), len, sf), tulStsNoErr) << where;
  EXPECT_EQ(f.out(same.as<T>(), c0, c1, same.as<T>(), len, sf), tulStsNoErr) << where;
  EXPECT_EQ(f.in(c0, c1, inPlace.as<T>(), len, sf), tulStsNoErr) << where;
  for (std::size_t i = 0; i < parts; ++i) {
    const T e = Expected(f, src[i], i, c0, c1, sf);
    const T a = Get<T>(out.data(), i), b = Get<T>(same.data(), i), d = Get<T>(inPlace.data(), i);
    if (a != e || b != e || d != e) {
      ADD_FAILURE() << where << ": part " << i << " of " << +src[i] << " gives " << +a << " (onto source " << +b
                    << ", in place " << +d << "), expected " << +e;
      return false;
    }
    if (Get<T>(in.data(), i) != src[i]) {
      ADD_FAILURE() << where << ": source part " << i << " changed";
      return false;
    }
  }
  if (!in.GuardsIntact() || !out.GuardsIntact() || !same.GuardsIntact() || !inPlace.GuardsIntact()) {
    ADD_FAILURE() << where << ": bytes outside the arrays changed";
    return false;
  }
  return !::testing::Test::HasFailure();
}

template <class T>
std::vector<T> RandomParts(std::size_t parts) {
  std::vector<T> v(parts);
  for (auto& x : v) x = EdgyValue<T>();
  return v;
}

// Destination offsets within 32 bytes: every multiple of 4 (each alignment of 4- and 8-byte elements against
// 16- and 32-byte vectors) and some off the element grid.
inline constexpr std::size_t kOffsets[] = {0, 1, 2, 4, 6, 8, 12, 16, 20, 24, 28, 30, 31};

// Lengths on both sides of the vector block sizes at every destination offset, for one scale factor of each
// class.
template <class T>
void LayoutSweep(const Forms<T>& f) {
  static const int kLengths[] = {1,  2,  3,  4,  5,  7,  8,  9,  11, 15,  16,  17,
                                 23, 31, 32, 33, 47, 63, 64, 65, 79, 100, 129, 257};
  const int sfs[] = {0, 1, 2, f.upper, f.lower, f.lower - 1};
  for (int sf : sfs) {
    for (int len : kLengths) {
      for (std::size_t off : kOffsets) {
        const auto src = RandomParts<T>(static_cast<std::size_t>(len) * f.group);
        const T c0 = EdgyValue<T>(), c1 = EdgyValue<T>();
        if (!CheckLayout(f, src, c0, f.group == 2 ? c1 : c0, sf, (off * 7 + 3) % 32, off)) return;
      }
    }
  }
}

// Every class boundary and the extremes of the scale factor, with edge constants and edge data.
template <class T>
void ValueSweep(const Forms<T>& f) {
  using L = std::numeric_limits<T>;
  const T constants[] = {T{0},
                         T{1},
                         static_cast<T>(L::is_signed ? -1 : 2),
                         L::max(),
                         L::min(),
                         static_cast<T>(L::max() - 1),
                         static_cast<T>(L::min() + 1),
                         EdgyValue<T>()};
  for (int sf : ScaleFactors(f.upper, f.lower)) {
    for (T c0 : constants) {
      for (T c1 : {c0, c0 == L::min() ? L::max() : L::min()}) {
        if (f.group == 1 && c1 != c0) continue;
        if (!CheckLayout(f, RandomParts<T>(150 * f.group), c0, c1, sf, 0, 0)) return;
        if (!CheckLayout(f, RandomParts<T>(37 * f.group), c0, c1, sf, 5, 2)) return;
      }
    }
  }
}

// An example of the operation: source part s, constant part c and scale factor sf give r, in every position of
// a vector long enough for the vector blocks. The reference must agree too.
template <class T>
struct Example {
  int64_t s, c;
  int sf;
  int64_t r;
};

template <class T>
void CheckExamples(const Forms<T>& f, std::initializer_list<Example<T>> rows) {
  for (const auto& ex : rows) {
    const T s = static_cast<T>(ex.s), c = static_cast<T>(ex.c), r = static_cast<T>(ex.r);
    ASSERT_EQ(s, ex.s);
    ASSERT_EQ(c, ex.c);
    ASSERT_EQ(r, ex.r);
    ASSERT_EQ(Ref<T>(ExactOf(f.kind, s, c), ex.sf), r) << "reference, s=" << ex.s << " c=" << ex.c << " sf=" << ex.sf;
    const std::vector<T> src(70 * f.group, s);
    for (std::size_t off : {0, 4}) {
      Guarded in(src.size() * sizeof(T), off), out(src.size() * sizeof(T), off);
      for (std::size_t i = 0; i < src.size(); ++i) Put(in.data(), i, s);
      ASSERT_EQ(f.out(in.as<T>(), c, c, out.as<T>(), 70, ex.sf), tulStsNoErr);
      ASSERT_EQ(f.in(c, c, in.as<T>(), 70, ex.sf), tulStsNoErr);
      for (std::size_t i = 0; i < src.size(); ++i) {
        if (Get<T>(out.data(), i) != r || Get<T>(in.data(), i) != r) {
          FAIL() << f.name << " s=" << ex.s << " c=" << ex.c << " sf=" << ex.sf << ": part " << i << " gives "
                 << +Get<T>(out.data(), i) << " (in place " << +Get<T>(in.data(), i) << "), expected " << +r;
        }
      }
    }
  }
}

// Every source byte against every constant at every class of scale factor, out of place and in place: once as
// one 256-byte vector (the vector blocks) and once in pieces of 7 bytes, shorter than any vector (the single
// elements).
inline void ExhaustiveBytes(const Forms<uint8_t>& f) {
  constexpr int kPiece = 7;
  std::vector<uint8_t> all(256), out(256), in(256), outPieces(256), inPieces(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (int sf : ScaleFactors(f.upper, f.lower)) {
    uint8_t ref[766];  // by exact value -255..510
    for (int v = -255; v <= 510; ++v) ref[v + 255] = Ref<uint8_t>(v, sf);
    for (int c : SweepValues(0, 255, 4, 7, {1, 2, 127, 128, 129})) {  // every constant (light: the edges)
      const auto cv = static_cast<uint8_t>(c);
      in = all;
      inPieces = all;
      ASSERT_EQ(f.out(all.data(), cv, cv, out.data(), 256, sf), tulStsNoErr);
      ASSERT_EQ(f.in(cv, cv, in.data(), 256, sf), tulStsNoErr);
      for (int at = 0; at < 256; at += kPiece) {
        const int n = std::min(kPiece, 256 - at);
        ASSERT_EQ(f.out(all.data() + at, cv, cv, outPieces.data() + at, n, sf), tulStsNoErr);
        ASSERT_EQ(f.in(cv, cv, inPieces.data() + at, n, sf), tulStsNoErr);
      }
      for (int s = 0; s < 256; ++s) {
        const uint8_t e = ref[ExactOf(f.kind, s, c) + 255];
        ASSERT_EQ(+out[s], +e) << f.name << " s=" << s << " c=" << c << " sf=" << sf;
        ASSERT_EQ(+in[s], +e) << f.name << " in place, s=" << s << " c=" << c << " sf=" << sf;
        ASSERT_EQ(+outPieces[s], +e) << f.name << " short call, s=" << s << " c=" << c << " sf=" << sf;
        ASSERT_EQ(+inPieces[s], +e) << f.name << " short call in place, s=" << s << " c=" << c << " sf=" << sf;
      }
    }
  }
}

// A complex example: source (s0, s1), constant (c0, c1) and scale factor sf give (r0, r1).
struct ComplexExample {
  int64_t s0, s1, c0, c1;
  int sf;
  int64_t r0, r1;
};

// Each row over 9 elements (one vector block and single elements at every level), out of place, onto the source
// and in place, with the reference checked too.
inline void CheckComplexExamples(const Forms<int32_t>& f, std::initializer_list<ComplexExample> rows) {
  constexpr int kLen = 9;
  for (const auto& ex : rows) {
    const int32_t s0 = static_cast<int32_t>(ex.s0), s1 = static_cast<int32_t>(ex.s1);
    const int32_t c0 = static_cast<int32_t>(ex.c0), c1 = static_cast<int32_t>(ex.c1);
    ASSERT_TRUE(s0 == ex.s0 && s1 == ex.s1 && c0 == ex.c0 && c1 == ex.c1);
    ASSERT_EQ(Ref<int32_t>(ExactOf(f.kind, s0, c0), ex.sf), ex.r0) << "reference, real part, sf=" << ex.sf;
    ASSERT_EQ(Ref<int32_t>(ExactOf(f.kind, s1, c1), ex.sf), ex.r1) << "reference, imaginary part, sf=" << ex.sf;
    std::vector<int32_t> src(2 * kLen), out(2 * kLen, 0x5A5A5A5A);
    for (int i = 0; i < kLen; ++i) {
      src[2 * i] = s0;
      src[2 * i + 1] = s1;
    }
    std::vector<int32_t> same = src, inPlace = src;
    ASSERT_EQ(f.out(src.data(), c0, c1, out.data(), kLen, ex.sf), tulStsNoErr);
    ASSERT_EQ(f.out(same.data(), c0, c1, same.data(), kLen, ex.sf), tulStsNoErr);
    ASSERT_EQ(f.in(c0, c1, inPlace.data(), kLen, ex.sf), tulStsNoErr);
    for (int i = 0; i < 2 * kLen; ++i) {
      const int64_t e = (i & 1) ? ex.r1 : ex.r0;
      ASSERT_TRUE(out[i] == e && same[i] == e && inPlace[i] == e)
          << f.name << " (" << ex.s0 << ", " << ex.s1 << ") with (" << ex.c0 << ", " << ex.c1 << ") sf=" << ex.sf
          << ": part " << i << " gives " << out[i] << " (onto source " << same[i] << ", in place " << inPlace[i]
          << "), expected " << e;
    }
  }
}

// Calls that end in a zero or 255 fill: the source lies on a page that faults on any access, and the destination
// is filled whole with `fill`, status 0, nothing around it touched.
template <class T>
void CheckFillReadsNoSource(const Forms<T>& f, std::initializer_list<int64_t> constants, std::initializer_list<int> sfs,
                            T fill) {
  constexpr int kLen = 100;
  ReadOnlyPage page;
  ASSERT_NE(page.data(), nullptr);
  page.Forbid();
  const T* src = reinterpret_cast<const T*>(page.data());
  for (int64_t c : constants) {
    for (int sf : sfs) {
      Guarded dst(kLen * f.group * sizeof(T), 4);
      ASSERT_EQ(f.out(src, static_cast<T>(c), static_cast<T>(c), dst.as<T>(), kLen, sf), tulStsNoErr)
          << f.name << " c=" << c << " sf=" << sf;
      for (int i = 0; i < kLen * f.group; ++i) {
        ASSERT_EQ(+Get<T>(dst.data(), i), +fill) << f.name << " c=" << c << " sf=" << sf << " part " << i;
      }
      ASSERT_TRUE(dst.GuardsIntact()) << f.name << " c=" << c << " sf=" << sf;
    }
  }
}

// Argument errors: a null pointer (even with a bad length) gives -8, a length below 1 gives -6, and neither
// writes anything.
template <class T>
void CheckErrors(const Forms<T>& f) {
  Guarded a(64, 0), b(64, 0);
  for (int sf : {0, 1, -1, 100, -100}) {
    EXPECT_EQ(f.out(nullptr, 1, 1, b.as<T>(), 4, sf), tulStsNullPtrErr);
    EXPECT_EQ(f.out(a.as<T>(), 1, 1, nullptr, 4, sf), tulStsNullPtrErr);
    EXPECT_EQ(f.out(nullptr, 1, 1, nullptr, 0, sf), tulStsNullPtrErr);
    EXPECT_EQ(f.in(1, 1, nullptr, 0, sf), tulStsNullPtrErr);
    EXPECT_EQ(f.in(1, 1, nullptr, -3, sf), tulStsNullPtrErr);
    for (int len : {0, -1, INT32_MIN}) {
      EXPECT_EQ(f.out(a.as<T>(), 1, 1, b.as<T>(), len, sf), tulStsSizeErr);
      EXPECT_EQ(f.in(1, 1, b.as<T>(), len, sf), tulStsSizeErr);
    }
  }
  std::vector<uint8_t> untouched(64, 0xA5);
  EXPECT_EQ(std::memcmp(b.data(), untouched.data(), 64), 0);
  EXPECT_TRUE(b.GuardsIntact());
}

// Real forms from the exported functions.
template <class T>
Forms<T> Real(std::string name, Kind kind, StatusCode (*out)(const T*, T, T*, int, int),
              StatusCode (*in)(T, T*, int, int)) {
  const bool bytes = sizeof(T) == 1;
  const int upper = bytes ? (kind == Kind::Add ? 9 : 8) : (sizeof(T) == 2 ? 16 : 32);
  const int lower = bytes ? -7 : (sizeof(T) == 2 ? -15 : -30);
  return Forms<T>{std::move(name),
                  kind,
                  1,
                  upper,
                  lower,
                  [out](const T* s, T c, T, T* d, int n, int sf) { return out(s, c, d, n, sf); },
                  [in](T c, T, T* a, int n, int sf) { return in(c, a, n, sf); }};
}

inline Forms<int32_t> Cplx(std::string name, Kind kind,
                           StatusCode (*out)(const Complex32s*, Complex32s, Complex32s*, int, int),
                           StatusCode (*in)(Complex32s, Complex32s*, int, int)) {
  return Forms<int32_t>{
      std::move(name),
      kind,
      2,
      32,
      -30,
      [out](const int32_t* s, int32_t c0, int32_t c1, int32_t* d, int n, int sf) {
        return out(reinterpret_cast<const Complex32s*>(s), Complex32s{c0, c1}, reinterpret_cast<Complex32s*>(d), n, sf);
      },
      [in](int32_t c0, int32_t c1, int32_t* a, int n, int sf) {
        return in(Complex32s{c0, c1}, reinterpret_cast<Complex32s*>(a), n, sf);
      }};
}

}  // namespace quillon::test::addc
