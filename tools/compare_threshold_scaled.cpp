// Compares two builds of libQuillon.Waveprim, loaded side by side, on the level entries of the thresholds (every
// Threshold_* form, out of place and in place) and of the operations that scale integers by 2^-sf into floats,
// doubles or through doubles: Convert_16s32f_Sfs, Convert_32s32f_Sfs, Convert_16s64f_Sfs, Convert_32s64f_Sfs,
// Magnitude_32sc_Sfs, MagSquared_32sc32s_Sfs, Mul_32s_Sfs, Mul_32s_ISfs and AddProduct_32s_Sfs. Each level's own entry (namespace quillon::<level>, found in the symbol
// tables) is called on the same inputs in both builds: lengths 1-70 and 4096 at varying element offsets, plus the
// error cases (length 0 and -1, null pointers); data random (any bit pattern for floats, NaNs with payloads
// included) mixed with edge values (signed zeros, infinities, NaNs, denormals, the integer limits); threshold levels
// and values drawn from the same mix, both relations and an invalid one; every scale factor from below to above the
// range each operation accepts. Outputs (with guard elements behind them), statuses and the floating-point control
// and status register after the call are compared bit for bit; the counts are printed per operation.
//
// Build: tools/common/build.sh build compare_threshold_scaled
// Run:
//   build/compare_threshold_scaled OLD.so NEW.so [levels...]        (levels: mx m7 u8 n8 y8 e9 l9; default all)
// The exit status is 0 when no bit differs.
#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/common/loader.h"

namespace {

struct C32f {
  float re, im;
};
struct C32s {
  int32_t re, im;
};

struct Lib {
  quillon::tools::Library lib;
  Lib(const char* path, const char* as) : lib(path, as, "tulsCopy_8u") {}
  template <class F>
  F Entry(const std::string& level, const std::string& fn) const {
    return lib.template Internal<F>(quillon::tools::LevelEntryPrefix(level, fn) + "P");
  }
};

using quillon::tools::Rng;

float EdgeF(Rng& r) {
  static const float e[] = {0.0f,   -0.0f,    INFINITY, -INFINITY, NAN,     -NAN,   1e-40f, -1e-40f, 1.4e-45f,
                            -1.4e-45f, 1.17549435e-38f, -1.17549435e-38f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, 3e38f,
                            -3e38f, 3.4028235e38f, -3.4028235e38f, 1e-30f, 0.25f, 100.0f};
  return e[r.Next() % (sizeof e / sizeof e[0])];
}
float DataF(Rng& r) {
  switch (r.Next() % 4) {
    case 0: return EdgeF(r);
    case 1: return quillon::tools::FromBits(uint32_t(r.Next()));
    default: return float(int32_t(r.Next() >> 40) - (1 << 23)) * (1.0f / (1 << 21));  // within +-4
  }
}
template <class I>
I DataI(Rng& r) {
  static const int64_t e[] = {0, 1, -1, 2, -2, 3, 100, -100, 32767, -32768, 32766, -32767, INT32_MAX, INT32_MIN,
                              INT32_MAX - 1, INT32_MIN + 1, 46340, -46341, 65535, 65536, 1 << 30, -(1 << 30)};
  const uint64_t k = r.Next();
  if (k % 3 == 0) return I(e[(k >> 8) % (sizeof e / sizeof e[0])]);
  if (k % 3 == 1) return I(int64_t(r.Next() % 2001) - 1000);
  return I(r.Next());
}
template <class T>
T Data(Rng& r) {
  if constexpr (std::is_same_v<T, float>) return DataF(r);
  else if constexpr (std::is_same_v<T, C32f>) return C32f{DataF(r), DataF(r)};
  else if constexpr (std::is_same_v<T, C32s>) return C32s{DataI<int32_t>(r), DataI<int32_t>(r)};
  else return DataI<T>(r);
}

long long compared = 0, elements = 0, differ = 0;
std::map<std::string, std::pair<long long, long long>> tally;  // calls, differing calls

void Check(bool same, const std::string& what, const std::string& lv, long n, long extra) {
  ++compared;
  auto& t = tally[what + " " + lv];
  ++t.first;
  if (!same) {
    ++t.second;
    if (differ++ < 20) std::printf("DIFF %s %s len %ld (%ld)\n", what.c_str(), lv.c_str(), n, extra);
  }
}

constexpr int kGuard = 16;
constexpr unsigned kCsr = 0x1F80;  // round to nearest, all exceptions masked, no flags

template <class F, class... A>
std::pair<int, unsigned> Call(F f, A... a) {
  _mm_setcsr(kCsr);
  const int st = f(a...);
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(kCsr);
  return {st, csr};
}

std::vector<long> Lengths() {
  std::vector<long> l;
  for (long n = 1; n <= 70; ++n) l.push_back(n);
  l.push_back(4096);
  return l;
}

// One out-of-place operation S -> D with extra arguments P (drawn by `params`), and its in-place form (S == D) if
// `nameI` is given. `reps(n)` calls per length.
template <class S, class D, class... P, class Gen>
void Unary(const Lib& A, const Lib& B, const std::string& lv, const std::string& name, const std::string& nameI, Gen params,
           int repsSmall, int repsBig, Rng& r) {
  using F = int (*)(const S*, D*, int, P...);
  using FI = int (*)(S*, int, P...);
  const F fa = A.Entry<F>(lv, name), fb = B.Entry<F>(lv, name);
  FI ia = nullptr, ib = nullptr;
  if (!nameI.empty()) ia = A.Entry<FI>(lv, nameI), ib = B.Entry<FI>(lv, nameI);
  const size_t cap = 4096 + 64 + kGuard;
  std::vector<S> src(cap), ja(cap), jb(cap);
  std::vector<D> da(cap), db(cap);
  for (long n : Lengths()) {
    const int reps = n > 100 ? repsBig : repsSmall;
    for (int k = 0; k < reps; ++k) {
      const size_t off = r.Next() % 16, used = off + size_t(n) + kGuard;
      for (size_t i = 0; i < used; ++i) src[i] = Data<S>(r);
      const std::tuple<P...> p = params(r);
      std::memset(da.data(), 0xA5, used * sizeof(D));
      std::memset(db.data(), 0xA5, used * sizeof(D));
      const auto ra = std::apply([&](P... q) { return Call(fa, src.data() + off, da.data() + off, int(n), q...); }, p);
      const auto rb = std::apply([&](P... q) { return Call(fb, src.data() + off, db.data() + off, int(n), q...); }, p);
      Check(ra == rb && std::memcmp(da.data(), db.data(), used * sizeof(D)) == 0, name, lv, n, k);
      elements += n;
      if (ia) {
        std::memcpy(ja.data(), src.data(), used * sizeof(S));
        std::memcpy(jb.data(), src.data(), used * sizeof(S));
        const auto qa = std::apply([&](P... q) { return Call(ia, ja.data() + off, int(n), q...); }, p);
        const auto qb = std::apply([&](P... q) { return Call(ib, jb.data() + off, int(n), q...); }, p);
        Check(qa == qb && std::memcmp(ja.data(), jb.data(), used * sizeof(S)) == 0, nameI, lv, n, k);
        elements += n;
      }
    }
  }
  // Errors: empty and negative lengths, null pointers.
  Rng e{0x1234567ull};
  for (int len : {0, -1, 5}) {
    const std::tuple<P...> p = params(e);
    for (int nul = 0; nul < 3; ++nul) {
      const S* s = nul == 1 ? nullptr : src.data();
      D* d = nul == 2 ? nullptr : da.data();
      const auto ra = std::apply([&](P... q) { return Call(fa, s, d, len, q...); }, p);
      D* d2 = nul == 2 ? nullptr : db.data();
      const auto rb = std::apply([&](P... q) { return Call(fb, s, d2, len, q...); }, p);
      Check(ra == rb, name + " (errors)", lv, len, nul);
      if (ia) {
        S* j = nul == 1 ? nullptr : ja.data();
        S* j2 = nul == 1 ? nullptr : jb.data();
        const auto qa = std::apply([&](P... q) { return Call(ia, j, len, q...); }, p);
        const auto qb = std::apply([&](P... q) { return Call(ib, j2, len, q...); }, p);
        Check(qa == qb, nameI + " (errors)", lv, len, nul);
      }
    }
  }
}

// Mul_32s_Sfs (two sources), AddProduct_32s_Sfs (the destination also read) and Mul_32s_ISfs (one source and the
// destination) at every scale factor.
enum class Mode { kMul, kAddProduct, kInPlace };
void Binary32s(const Lib& A, const Lib& B, const std::string& lv, const char* name, Mode mode, Rng& r) {
  using F = int (*)(const int32_t*, const int32_t*, int32_t*, int, int);
  using FI = int (*)(const int32_t*, int32_t*, int, int);
  const size_t cap = 4096 + 64 + kGuard;
  std::vector<int32_t> a(cap), b(cap), da(cap), db(cap);
  auto both = [&](const int32_t* x, int32_t* pa, int32_t* pb, int n, int sf) {
    if (mode == Mode::kInPlace) {
      const FI fa = A.Entry<FI>(lv, name), fb = B.Entry<FI>(lv, name);
      return Call(fa, x, pa, n, sf) == Call(fb, x, pb, n, sf);
    }
    const F fa = A.Entry<F>(lv, name), fb = B.Entry<F>(lv, name);
    return Call(fa, x, b.data() + (pa - da.data()), pa, n, sf) == Call(fb, x, b.data() + (pb - db.data()), pb, n, sf);
  };
  std::vector<int> sfs = {INT_MIN, -1000, INT_MAX, 1000};
  for (int sf = -40; sf <= 70; ++sf) sfs.push_back(sf);
  for (int sf : sfs) {
    for (long n : Lengths()) {
      const int reps = n > 100 ? 1 : 3;
      for (int k = 0; k < reps; ++k) {
        const size_t off = r.Next() % 16, used = off + size_t(n) + kGuard;
        for (size_t i = 0; i < used; ++i) a[i] = DataI<int32_t>(r), b[i] = DataI<int32_t>(r);
        for (size_t i = 0; i < used; ++i) da[i] = mode != Mode::kMul ? DataI<int32_t>(r) : int32_t(0xA5A5A5A5u);
        std::memcpy(db.data(), da.data(), used * 4);
        const bool st = both(a.data() + off, da.data() + off, db.data() + off, int(n), sf);
        Check(st && std::memcmp(da.data(), db.data(), used * 4) == 0, name, lv, n, sf);
        elements += n;
      }
    }
  }
  for (int len : {0, -1}) Check(both(a.data(), da.data(), db.data(), len, 3), std::string(name) + " (errors)", lv, len, 0);
  Check(both(nullptr, da.data(), db.data(), 4, 3), std::string(name) + " (errors)", lv, 4, 1);
}

template <class T>
std::tuple<T> One(Rng& r) {
  return {Data<T>(r)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [levels...]\n", argv[0]);
    return 2;
  }
  Lib A(argv[1], "old_thresh"), B(argv[2], "new_thresh");
  std::vector<std::string> levels(quillon::tools::kLevelNames, quillon::tools::kLevelNames + 7);
  if (argc > 3) levels.assign(argv + 3, argv + argc);
  Rng rng{0x9e3779b97f4a7c15ull};
  const int R = 300, RB = 30;
  auto op = [](Rng& r) { const uint64_t k = r.Next() % 9; return k == 8 ? 2 : (k % 2 ? 4 : 0); };
  for (const auto& lv : levels) {
    // ---- thresholds
    Unary<float, float, float, int>(A, B, lv, "tulsThreshold_32f", "tulsThreshold_32f_I",
                                    [&](Rng& r) { return std::tuple<float, int>{DataF(r), op(r)}; }, R, RB, rng);
    Unary<C32f, C32f, float, int>(A, B, lv, "tulsThreshold_32fc", "tulsThreshold_32fc_I",
                                  [&](Rng& r) { return std::tuple<float, int>{DataF(r), op(r)}; }, R, RB, rng);
    for (const char* rel : {"LT", "GT"}) {
      const std::string p = std::string("tulsThreshold_") + rel + "_";
      auto N = [&](const char* t, bool inPlace) { return p + t + (inPlace ? "_I" : ""); };
      Unary<int16_t, int16_t, int16_t>(A, B, lv, N("16s", 0), N("16s", 1), One<int16_t>, R, RB, rng);
      Unary<int32_t, int32_t, int32_t>(A, B, lv, N("32s", 0), N("32s", 1), One<int32_t>, R, RB, rng);
      Unary<float, float, float>(A, B, lv, N("32f", 0), N("32f", 1), One<float>, R, RB, rng);
      Unary<C32f, C32f, float>(A, B, lv, N("32fc", 0), N("32fc", 1), One<float>, R, RB, rng);
      const std::string v = std::string("tulsThreshold_") + rel + "Val_";
      auto NV = [&](const char* t, bool inPlace) { return v + t + (inPlace ? "_I" : ""); };
      Unary<float, float, float, float>(A, B, lv, NV("32f", 0), NV("32f", 1),
                                        [](Rng& r) { return std::tuple<float, float>{DataF(r), DataF(r)}; }, R, RB,
                                        rng);
      Unary<C32f, C32f, float, C32f>(A, B, lv, NV("32fc", 0), NV("32fc", 1),
                                     [](Rng& r) { return std::tuple<float, C32f>{DataF(r), Data<C32f>(r)}; }, R, RB,
                                     rng);
      const std::string b = std::string("tulsThreshold_") + rel + "Abs_";
      auto NA = [&](const char* t, bool inPlace) { return b + t + (inPlace ? "_I" : ""); };
      Unary<float, float, float>(A, B, lv, NA("32f", 0), NA("32f", 1), One<float>, R, RB, rng);
      Unary<int32_t, int32_t, int32_t>(A, B, lv, NA("32s", 0), NA("32s", 1), One<int32_t>, R, RB, rng);
    }
    Unary<float, float, float, float, float, float>(
        A, B, lv, "tulsThreshold_LTValGTVal_32f", "tulsThreshold_LTValGTVal_32f_I",
        [](Rng& r) {
          float lo = DataF(r), hi = DataF(r);
          if (r.Next() % 4 && lo > hi) std::swap(lo, hi);
          return std::tuple<float, float, float, float>{lo, DataF(r), hi, DataF(r)};
        },
        R, RB, rng);
    Unary<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>(
        A, B, lv, "tulsThreshold_LTValGTVal_32s", "tulsThreshold_LTValGTVal_32s_I",
        [](Rng& r) {
          int32_t lo = DataI<int32_t>(r), hi = DataI<int32_t>(r);
          if (r.Next() % 4 && lo > hi) std::swap(lo, hi);
          return std::tuple<int32_t, int32_t, int32_t, int32_t>{lo, DataI<int32_t>(r), hi, DataI<int32_t>(r)};
        },
        R, RB, rng);
    Unary<float, float, float>(A, B, lv, "tulsThreshold_LTInv_32f", "tulsThreshold_LTInv_32f_I", One<float>, R, RB,
                               rng);
    Unary<C32f, C32f, float>(A, B, lv, "tulsThreshold_LTInv_32fc", "tulsThreshold_LTInv_32fc_I", One<float>, R, RB,
                             rng);
    // ---- scaled: every scale factor, a few calls per length at each
    std::vector<int> wide = {INT_MIN, INT_MIN + 1, -100000, INT_MAX, 100000};
    for (int sf = -1100; sf <= 1100; ++sf) wide.push_back(sf);
    std::vector<int> single = {INT_MIN, INT_MIN + 1, -100000, INT_MAX, 100000};
    for (int sf = -300; sf <= 300; ++sf) single.push_back(sf);
    std::vector<int> narrow = {INT_MIN, -1000, -100, INT_MAX, 1000, 100};
    for (int sf = -40; sf <= 70; ++sf) narrow.push_back(sf);
    auto sfFrom = [](const std::vector<int>& list) {
      return [&list, i = size_t(0)](Rng&) mutable { return std::tuple<int>{list[i++ % list.size()]}; };
    };
    // Each length is called once per scale factor of the list (the generator walks the list).
    Unary<int16_t, double, int>(A, B, lv, "tulsConvert_16s64f_Sfs", "", sfFrom(wide), int(wide.size()), int(wide.size()), rng);
    Unary<int32_t, double, int>(A, B, lv, "tulsConvert_32s64f_Sfs", "", sfFrom(wide), int(wide.size()), int(wide.size()), rng);
    Unary<int16_t, float, int>(A, B, lv, "tulsConvert_16s32f_Sfs", "", sfFrom(single), int(single.size()), int(single.size()), rng);
    Unary<int32_t, float, int>(A, B, lv, "tulsConvert_32s32f_Sfs", "", sfFrom(single), int(single.size()), int(single.size()), rng);
    Unary<C32s, int32_t, int>(A, B, lv, "tulsMagnitude_32sc_Sfs", "", sfFrom(narrow), 4 * int(narrow.size()), int(narrow.size()), rng);
    Unary<C32s, int32_t, int>(A, B, lv, "tulsMagSquared_32sc32s_Sfs", "", sfFrom(narrow), 4 * int(narrow.size()), int(narrow.size()), rng);
    Binary32s(A, B, lv, "tulsMul_32s_Sfs", Mode::kMul, rng);
    Binary32s(A, B, lv, "tulsMul_32s_ISfs", Mode::kInPlace, rng);
    Binary32s(A, B, lv, "tulsAddProduct_32s_Sfs", Mode::kAddProduct, rng);
    std::printf("%s done: %lld calls, %lld elements so far, %lld differ\n", lv.c_str(), compared, elements, differ);
    std::fflush(stdout);
  }
  for (const auto& [k, v] : tally) std::printf("%-48s %10lld calls %lld differ\n", k.c_str(), v.first, v.second);
  std::printf("total: %lld calls, %lld elements, %lld differing calls\n", compared, elements, differ);
  return differ ? 1 : 0;
}
