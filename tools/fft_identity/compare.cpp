// Old-against-new bit comparison of the single-precision FFT engine: loads two shims (shim.cpp linked against two
// builds' core archives) into separate link namespaces and runs the same calls on both: every level and copy,
// complex orders 0..22 and real orders 0..22 in both directions, plain and scaled, in place and out of place, the
// split entries, and the exported users that ride on the engine, on random and on edge data (NaN of both signs,
// +-inf, +-0, denormals, 2^25 beside small values); also the double-precision engine, complex and real, which
// shares the large orders' bit reversal. Prints the counts; exit status 1 on any difference but NaN sign or payload where
// two NaNs meet (values NaN in both builds; NaN positions, every other value and every status must be equal).
//
//   compare <old shim.so> <new shim.so> [max order [min order]]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

struct Side {
  int (*fft)(int, int, int, int, const float*, float*, int);
  int (*split)(int, int, int, const float*, const float*, float*, float*);
  void (*setLevel)(int);
  int (*user)(int, const float*, int, const float*, int, float*, int, int);
  int (*fft64)(int, int, int, const double*, double*);
};
Side Load(const char* path) {
  using quillon::tools::Symbol;
  void* h = quillon::tools::OpenInNewNamespace(path);
  Side s;
  s.fft = reinterpret_cast<decltype(s.fft)>(Symbol(h, "shim_fft"));
  s.split = reinterpret_cast<decltype(s.split)>(Symbol(h, "shim_split"));
  s.setLevel = reinterpret_cast<decltype(s.setLevel)>(Symbol(h, "shim_set_level"));
  s.user = reinterpret_cast<decltype(s.user)>(Symbol(h, "shim_user"));
  s.fft64 = reinterpret_cast<decltype(s.fft64)>(Symbol(h, "shim_fft64"));
  return s;
}

using quillon::tools::Bits;
using quillon::tools::FromBits;

// kind 0: uniform in (-1, 1); 1: the same with about one value in 64 an edge value; 2: integers with 2^25
// and 2^-24 mixed in (exact sums in some orders only); 3: signed zeros and one infinity; 4: dense NaNs (half the
// values NaNs of either sign with distinct payloads, quiet and signalling, an eighth infinities, an eighth signed
// zeros), so that two NaNs meet in most operations and the operand order shows; 5: sparse NaNs (two to four NaNs
// of either sign with distinct payloads, sometimes an infinity, the rest random), where one NaN does not hide
// another that meets it further on.
std::vector<float> Data(size_t n, int kind, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  if (kind == 1) {
    const float edges[] = {NAN, -NAN, FromBits(0x7fa00001), FromBits(0xffc00123), INFINITY, -INFINITY, 0.0f, -0.0f,
                           FromBits(1), FromBits(0x807fffff), 1e-40f, 33554432.0f, -33554432.0f, 0x1p-24f, 3e38f};
    const size_t count = std::max<size_t>(1, n / 64);
    for (size_t i = 0; i < count; ++i) v[rng() % n] = edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
  } else if (kind == 2) {
    for (size_t i = 0; i < n; ++i) v[i] = (i % 7 == 0) ? 33554432.0f : (i % 5 == 0) ? 0x1p-24f : float(int(rng() % 9) - 4);
  } else if (kind == 3) {  // all signed zeros and a single inf: the signs and NaNs the butterflies make
    for (size_t i = 0; i < n; ++i) v[i] = (rng() & 1) ? -0.0f : 0.0f;
    v[rng() % n] = INFINITY;
  } else if (kind == 4) {
    for (float& x : v) {
      const uint32_t r = rng(), payload = 1 + (rng() & 0x3fffff);
      switch (r % 8) {
        case 0: case 1: case 2: case 3: x = FromBits((r & 8 ? 0xff800000u : 0x7f800000u) | (r & 16 ? 0x400000u : 0) | payload); break;
        case 4: x = r & 8 ? -INFINITY : INFINITY; break;
        case 5: x = r & 8 ? -0.0f : 0.0f; break;
        default: break;
      }
    }
  } else if (kind == 5) {
    const int count = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < count; ++i) {
      const uint32_t r = rng(), payload = 1 + (rng() & 0x3fffff);
      v[rng() % n] = FromBits((r & 8 ? 0xff800000u : 0x7f800000u) | (r & 16 ? 0x400000u : 0) | payload);
    }
    if (rng() % 4 == 0) v[rng() % n] = (rng() & 1) ? INFINITY : -INFINITY;
  }
  return v;
}

// Float storage at a 64-byte boundary plus `shift` floats: both sides get the same alignment (some kernels choose
// their path by the alignment of the buffers, and NaN signs may differ between such paths).
struct Buf {
  std::vector<float> store;
  float* p;
  size_t n;
  Buf(size_t len, float fill, int shift = 0) : store(len + 32, fill), n(len) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
    p = store.data() + ((64 - a % 64) % 64) / 4 + shift;
  }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  Buf(const std::vector<float>& v, int shift = 0) : Buf(v.size(), 0.0f, shift) { std::memcpy(p, v.data(), 4 * n); }
  float* data() { return p; }
  const float& operator[](size_t i) const { return p[i]; }
};

struct Counts {
  long calls = 0, values = 0, diffs = 0, nanDiffs = 0, statusDiffs = 0;
};

// Where a NaN is fixed: only at order 0, whose plain transform copies the element bit for bit and whose scaled one
// multiplies it by a finite factor (one NaN in, that NaN out, quieted); with nanFixed a NaN-only difference counts
// as a difference. Everywhere else in the engines and their users two NaNs meet in the butterflies, and which one
// comes out is not fixed: values that are NaN in both builds and differ only in sign or payload are counted apart.
template <class A>
void Compare(Counts& c, const char* what, const A& a, const A& b, int sa, int sb, size_t len, bool nanFixed = false) {
  ++c.calls;
  if (sa != sb) {
    ++c.statusDiffs;
    std::printf("STATUS %s: old %d new %d\n", what, sa, sb);
  }
  long d = 0, nd = 0;
  for (size_t i = 0; i < len; ++i) {
    if (Bits(a[i]) == Bits(b[i])) continue;
    if (std::isnan(a[i]) && std::isnan(b[i]) && !nanFixed) ++nd;  // both NaN, sign or payload differ
    else ++d;
  }
  c.values += static_cast<long>(len);
  c.nanDiffs += nd;
  c.diffs += d;
  if (d || nd) std::printf("DIFF %s: %ld values, %ld NaN sign/payload only, of %zu\n", what, d, nd, len);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: compare <old shim.so> <new shim.so> [max order [min order]]\n");
    return 2;
  }
  const Side oldS = Load(argv[1]), newS = Load(argv[2]);
  const int maxOrder = argc > 3 ? std::atoi(argv[3]) : 22, minOrder = argc > 4 ? std::atoi(argv[4]) : 0;
  static const char* kKindNames[9] = {"mx", "m7", "u8", "n8", "y8", "e9", "l9", "u8/U8B", "n8/U8B"};
  constexpr int kDenseSeeds = 24;
  Counts engine, split, users, engine64;
  char what[160];

  // Engine entries.
  for (int order = minOrder; order <= maxOrder; ++order) {
    const bool big = order >= 17;
    for (int kind = 0; kind < 9; ++kind)
      for (int op = 0; op < 6; ++op) {
        const bool real = op >= 2;
        const size_t len = real ? (size_t{1} << order) + (op == 2 || op == 3 ? 0 : 0) : size_t{2} << order;
        const int flags[4] = {8, 1, 2, 4};
        for (int fi = 0; fi < (big ? 2 : 4); ++fi) {
          const int flag = big ? (fi == 0 ? 8 : (op & 1 ? 2 : 1)) : flags[fi];
          // Dense and sparse NaN data (several seeds) up to order 10, where a call holds few values.
          const int kinds = big ? 2 : order <= 10 ? 4 + 2 * kDenseSeeds : 4;
          for (int dk = 0; dk < kinds; ++dk) {
            const int dataKind = dk < 4 ? dk : dk < 4 + kDenseSeeds ? 4 : 5;
            const std::vector<float> in = Data(len, dataKind, 1000u * order + 10u * op + dk);
            for (int inPlace = 0; inPlace < 2; ++inPlace) {
              const int shift = (order + dk) % 3 == 2 ? 2 : 0;  // mostly aligned, some 8-byte aligned
              Buf srcA(in, shift), srcB(in, shift), dstA(len + 8, 7.0f, shift), dstB(len + 8, 7.0f, shift);
              int sa, sb;
              if (inPlace) {
                sa = oldS.fft(kind, op, order, flag, srcA.data(), srcA.data(), (order + dk) & 1);
                sb = newS.fft(kind, op, order, flag, srcB.data(), srcB.data(), (order + dk) & 1);
              } else {
                sa = oldS.fft(kind, op, order, flag, srcA.data(), dstA.data(), (order + dk) & 1);
                sb = newS.fft(kind, op, order, flag, srcB.data(), dstB.data(), (order + dk) & 1);
                // the source stays untouched in both
                Compare(engine, "source", srcA, srcB, 0, 0, len);
              }
              std::snprintf(what, sizeof what, "%s op %d order %d flag %d data %d %s", kKindNames[kind], op, order,
                            flag, dk, inPlace ? "in place" : "out of place");
              if (inPlace) Compare(engine, what, srcA, srcB, sa, sb, len, order == 0);
              else Compare(engine, what, dstA, dstB, sa, sb, len + 8, order == 0);
            }
          }
        }
      }
    if (order >= 2 && order <= 18)
      for (int kind = 1; kind < 9; ++kind)
        for (int op = 0; op < 4; ++op)
          for (int dk = 0; dk < (order <= 10 ? 4 + kDenseSeeds : 4); ++dk) {
            const size_t n = size_t{1} << order;
            const int dataKind = std::min(dk, 4);
            const std::vector<float> re = Data(n, dataKind, 77u * order + op + 1000u * (dk - dataKind)),
                                     im = Data(n, dataKind, 91u * order + op + 1000u * (dk - dataKind));
            const std::vector<float> zero(n, 0.0f);
            Buf ra(re), ia(im), rb(re), ib(im), dra(op < 2 ? zero : re), dia(op < 2 ? zero : im),
                drb(op < 2 ? zero : re), dib(op < 2 ? zero : im);
            int sa, sb;
            if (op < 2) {
              sa = oldS.split(kind, op, order, ra.data(), ia.data(), dra.data(), dia.data());
              sb = newS.split(kind, op, order, rb.data(), ib.data(), drb.data(), dib.data());
            } else {
              sa = oldS.split(kind, op, order, nullptr, nullptr, dra.data(), dia.data());
              sb = newS.split(kind, op, order, nullptr, nullptr, drb.data(), dib.data());
            }
            std::snprintf(what, sizeof what, "split %s op %d order %d data %d", kKindNames[kind], op, order, dk);
            Compare(split, what, dra, drb, sa, sb, n);
            Compare(split, what, dia, dib, 0, 0, n);
          }
    // The double-precision engine, complex and real (it shares the bit reversal of the large orders).
    for (int level = 0; level < 7; ++level)
      for (int op = 0; op < 4; ++op)
        for (int dk = 0; dk < 4; ++dk)
          for (int inPlace = 0; inPlace < 2; ++inPlace) {
            const size_t len = op < 2 ? size_t{2} << order : size_t{1} << order;
            const std::vector<float> f = Data(len, dk, 555u * order + op + 7u * dk);
            std::vector<double> in(f.begin(), f.end());
            if (dk == 0)  // all 53 bits in use, so that every product rounds
              for (size_t i = 0; i < len; ++i) in[i] += std::ldexp(static_cast<double>(f[(i + 1) % len]), -27);
            if (dk == 1) in[len / 3] = 1e-310;  // a double denormal
            std::vector<double> a = in, b = in, da(len, 7.0), db(len, 7.0);
            int sa, sb;
            if (inPlace) {
              sa = oldS.fft64(level, op, order, a.data(), a.data());
              sb = newS.fft64(level, op, order, b.data(), b.data());
              da = a, db = b;
            } else {
              sa = oldS.fft64(level, op, order, a.data(), da.data());
              sb = newS.fft64(level, op, order, b.data(), db.data());
            }
            ++engine64.calls;
            engine64.values += static_cast<long>(len);
            if (sa != sb) ++engine64.statusDiffs;
            long d = 0, nd = 0;
            for (size_t i = 0; i < len; ++i) {
              if (std::memcmp(&da[i], &db[i], 8) == 0) continue;
              if (std::isnan(da[i]) && std::isnan(db[i])) ++nd;
              else ++d;
            }
            engine64.diffs += d;
            engine64.nanDiffs += nd;
            if (d || nd || sa != sb)
              std::printf("DIFF 64f level %s op %d order %d data %d %s: %ld values, %ld NaN only\n", kKindNames[level], op,
                          order, dk, inPlace ? "in place" : "out of place", d, nd);
          }
    std::fprintf(stderr, "order %d done\n", order);
  }

  // Exported users at every level.
  struct UserCase {
    int op, n1, n2, dstLen, lag;
  };
  const UserCase cases[] = {
      {0, 100, 1000, 0, 0},     {0, 2000, 3000, 0, 0},     {0, 40000, 300, 0, 0},    {0, 70000, 65000, 0, 0},
      {1, 1000, 2000, 3000, -500}, {1, 30000, 5000, 20000, -100}, {2, 1000, 2000, 3000, -500}, {2, 30000, 5000, 20000, -100},
      {3, 4000, 0, 4000, 0},    {3, 60000, 0, 30000, 0},   {4, 4000, 0, 4000, 0},    {4, 60000, 0, 30000, 0},
      {5, 64, 0, 0, 0},         {5, 1024, 0, 0, 0},        {5, 1000, 0, 0, 0},       {5, 65536, 0, 0, 0},
      {5, 100000, 0, 0, 0},     {6, 64, 0, 0, 0},          {6, 1024, 0, 0, 0},       {6, 1000, 0, 0, 0},
      {6, 65536, 0, 0, 0},      {6, 100000, 0, 0, 0},      {7, 64, 5000, 0, 0},      {7, 700, 20000, 0, 0},
      {7, 4000, 70000, 0, 0},   {8, 64, 5000, 0, 0},       {8, 700, 20000, 0, 0},    {8, 4000, 70000, 0, 0},
  };
  for (int level = 0; level < 7; ++level) {
    oldS.setLevel(level);
    newS.setLevel(level);
    for (const UserCase& uc : cases)
      for (int dk = 0; dk < 4; ++dk) {
        const bool cx = uc.op == 2 || uc.op == 4 || uc.op == 8;
        const size_t w = cx ? 2 : 1;
        const Buf a(Data(w * uc.n1 + 2, dk, uc.op * 31 + uc.n1)), b(Data(w * uc.n2 + 2, dk, uc.n2 + 5));
        size_t outLen = uc.op == 0 ? uc.n1 + uc.n2 - 1 : uc.op <= 4 ? uc.dstLen : uc.op <= 6 ? uc.n1 : uc.n2;
        outLen *= w;
        Buf da(outLen + 4, 3.0f), db(outLen + 4, 3.0f);
        const int sa = oldS.user(uc.op, a.p, uc.n1, b.p, uc.n2, da.data(), uc.dstLen, uc.lag);
        const int sb = newS.user(uc.op, a.p, uc.n1, b.p, uc.n2, db.data(), uc.dstLen, uc.lag);
        std::snprintf(what, sizeof what, "user op %d n1 %d n2 %d level %s data %d", uc.op, uc.n1, uc.n2,
                      kKindNames[level], dk);
        Compare(users, what, da, db, sa, sb, outLen + 4);
      }
  }

  const Counts* all[4] = {&engine, &split, &users, &engine64};
  const char* names[4] = {"engine entries", "split entries", "exported users", "64f engine"};
  long diffs = 0;
  for (int i = 0; i < 4; ++i) {
    std::printf("%-16s calls %9ld  values %12ld  differing values %ld  NaN sign/payload only %ld  status "
                "differences %ld\n",
                names[i], all[i]->calls, all[i]->values, all[i]->diffs, all[i]->nanDiffs, all[i]->statusDiffs);
    diffs += all[i]->diffs + all[i]->statusDiffs;
  }
  // Which NaN an FFT passes on where two NaN meet is not fixed (see Compare): NaN sign/payload differences are
  // counted apart and do not fail the comparison.
  return diffs ? 1 : 0;
}
