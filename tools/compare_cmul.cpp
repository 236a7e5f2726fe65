// Compares two builds of libQuillon.Waveprim, loaded side by side, on the level entries of the complex products
// Mul_32fc, Mul_32fc_I and MulC_32fc at every level: separate arrays, the out-of-place forms used in place (dst equal
// to either source or to both), the in-place forms with src equal to srcDst, and destinations that start inside a
// source (byte distances -72 to +72: case overlap for multiples of 4 bytes, overlap-bytes for the others). Every call runs on one 64-byte aligned buffer
// that holds all its arrays; the destination is compared float by float and the rest of the buffer byte by byte
// (stray stores). Differences are counted as:
//   nan-only  both NaN (the sign and payload of a NaN result are not fixed for these products)
//   fixed     an overlapping call where the old build missed the element-by-element result and the new one gives it
//   cascade   a destination above a source at a distance that is not a multiple of 4 bytes: results are spliced
//             into later inputs, so a NaN of another sign passes on into other values (both builds are checked
//             against the element-by-element result there, see below)
//   other     anything else
// Where the arrays overlap at mx, e9 and l9, each build is also checked against the element-by-element result: a
// one-element call of the same build per element, in ascending order, on the live buffer (for MulC_32fc with dst
// equal to src, so that the overlap formula of l9 applies); NaN as NaN, and with spliced bytes only up to the first
// NaN that differs. Columns old-seq and new-seq count the calls where a build misses it, new-only those where the new
// build misses it and the old one does not.
// Data: any bit pattern, zeros of both signs, infinities, quiet and signalling NaNs with payloads of both signs,
// subnormals, huge and tiny values and values within +-4 (where l9's fused steps show). Lengths 0-64 and a few long
// ones, at byte offsets 0-31 of the arrays.
//
// Build: tools/common/build.sh build compare_cmul
// Run:   build/compare_cmul OLD.so NEW.so [rounds] [levels...]   (default 40 rounds, all levels)
// The exit status is 0 when there is no difference of class other, no status difference and no new-only call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/common/loader.h"

namespace {

struct C32f {
  float re, im;
};

using quillon::tools::Bits;
using quillon::tools::FromBits;

using quillon::tools::Rng;

float Edge(Rng& r) {
  static const uint32_t e[] = {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u,
                               0x7fc12345u, 0xffd54321u, 0x7f800001u, 0xff812345u, 0x7fbfffffu, 0x00000001u,
                               0x80000001u, 0x007fffffu, 0x807fffffu, 0x00400000u, 0x00800000u, 0x7f7fffffu,
                               0xff7fffffu, 0x3f800000u, 0xbf800000u, 0x3f800800u, 0x5f000000u, 0x1e3ce508u,
                               0x0d000000u, 0x72000000u};
  return FromBits(e[r.Next() % (sizeof e / sizeof e[0])]);
}
float Part(Rng& r) {
  switch (r.Next() % 8) {
    case 0: return Edge(r);
    case 1: return FromBits(uint32_t(r.Next()));
    case 2: return (r.Next() & 1 ? 1.0f : -1.0f) * std::ldexp(r.Uniform(1.0f, 2.0f), 40 + int(r.Next() % 88));
    case 3: return (r.Next() & 1 ? 1.0f : -1.0f) * std::ldexp(r.Uniform(1.0f, 2.0f), -149 + int(r.Next() % 100));
    case 4: return 1.0f + std::ldexp(float(int(r.Next() % 64) - 32), -12);  // the fused steps' last bits
    default: return r.Uniform(-4.0f, 4.0f);
  }
}

using MulF = int (*)(const C32f*, const C32f*, C32f*, int);
using MulIF = int (*)(const C32f*, C32f*, int);
using MulCF = int (*)(const C32f*, C32f, C32f*, int);

struct Lib {
  quillon::tools::Library lib;
  Lib(const char* path, const char* as) : lib(path, as, "tulsCopy_8u") {}
  template <class F>
  F Entry(const std::string& level, const std::string& fn) const {
    return lib.template Internal<F>(quillon::tools::LevelEntryPrefix(level, fn) + "P");
  }
};

struct Tally {
  long long calls = 0, words = 0, nanOnly = 0, other = 0, status = 0;
  long long seqCalls = 0, oldSeqOff = 0, newSeqOff = 0, newSeqOffOnly = 0, fixed = 0, cascade = 0;
};
std::map<std::string, Tally> tally;

bool SameOrBothNaN(uint32_t a, uint32_t b) {
  return a == b || ((a & 0x7fffffffu) > 0x7f800000u && (b & 0x7fffffffu) > 0x7f800000u);
}

// One call: the arrays are byte offsets into one buffer.
struct Call {
  int kind;  // 0 Mul_32fc (a, b -> d), 1 Mul_32fc_I (a -> d), 2 MulC_32fc (a -> d)
  size_t a, b, d;
  int len;
  C32f val;
};

struct Side {
  MulF mul;
  MulIF mulI;
  MulCF mulC;
  int Run(const Call& c, uint8_t* buf) const {
    auto* a = reinterpret_cast<C32f*>(buf + c.a);
    auto* b = reinterpret_cast<C32f*>(buf + c.b);
    auto* d = reinterpret_cast<C32f*>(buf + c.d);
    switch (c.kind) {
      case 0: return mul(a, b, d, c.len);
      case 1: return mulI(a, d, c.len);
      default: return mulC(a, c.val, d, c.len);
    }
  }
  // Element after element on the live buffer through one-element calls.
  void Sequential(const Call& c, uint8_t* buf) const {
    for (int i = 0; i < c.len; ++i) {
      C32f x, y, r;
      std::memcpy(&x, buf + c.a + 8 * size_t(i), 8);
      std::memcpy(&y, buf + c.b + 8 * size_t(i), 8);
      switch (c.kind) {
        case 0: mul(&x, &y, &r, 1); break;
        case 1: std::memcpy(&r, buf + c.d + 8 * size_t(i), 8), mulI(&x, &r, 1); break;
        default: r = x, mulC(&r, c.val, &r, 1); break;
      }
      std::memcpy(buf + c.d + 8 * size_t(i), &r, 8);
    }
  }
};

bool Overlaps(const Call& c) {
  const long long bytes = 8LL * c.len;
  auto near = [bytes](size_t p, size_t q) { return std::llabs((long long)p - (long long)q) < bytes; };
  return near(c.d, c.a) || (c.kind == 0 && near(c.d, c.b));
}

// Counts of one result against another: floats of the destination that differ as NaN of both (`nan`) or otherwise
// (`value`), and bytes outside the destination that differ (`stray`).
// A 64-byte aligned buffer: the arrays' offsets into it fix their alignment, so that both builds (and the
// element-by-element runs) take the same paths.
class Buf {
 public:
  explicit Buf(size_t n) : raw_(n + 64), n_(n) {}
  Buf(const Buf& o) : raw_(o.n_ + 64), n_(o.n_) { std::copy(o.data(), o.data() + n_, data()); }
  Buf& operator=(const Buf&) = delete;
  uint8_t* data() { return raw_.data() + (64 - reinterpret_cast<uintptr_t>(raw_.data()) % 64) % 64; }
  const uint8_t* data() const { return const_cast<Buf*>(this)->data(); }
  size_t size() const { return n_; }
  uint8_t operator[](size_t i) const { return data()[i]; }

 private:
  std::vector<uint8_t> raw_;
  size_t n_;
};

struct Diff {
  long long nan = 0, value = 0, stray = 0;
  bool firstIsNaN = false;  // the lowest differing float of the destination differs as NaN of both
  bool Any() const { return value || stray; }
  // A difference that is not a NaN's sign or payload passed on: with `splices`, value differences that follow a
  // first NaN-only one in element order are taken as passed on.
  bool Real(bool splices) const { return stray || (value && !(splices && firstIsNaN)); }
};
Diff Compare(const Call& c, const Buf& x, const Buf& y) {
  Diff r;
  const size_t lo = c.d, hi = c.d + 8 * size_t(c.len);
  for (size_t i = 0; i < x.size(); ++i)
    if ((i < lo || i >= hi) && x[i] != y[i]) ++r.stray;
  for (size_t p = lo; p < hi; p += 4) {
    uint32_t a, b;
    std::memcpy(&a, x.data() + p, 4);
    std::memcpy(&b, y.data() + p, 4);
    if (a == b) continue;
    if (r.nan + r.value == 0) r.firstIsNaN = SameOrBothNaN(a, b);
    if (SameOrBothNaN(a, b)) ++r.nan;
    else ++r.value;
  }
  return r;
}

// Whether results feed later elements' inputs at a distance that is not a multiple of 4 bytes (the destination above
// a source it overlaps): a NaN of another sign or payload then turns into other values downstream.
bool SplicesNaNs(const Call& c) {
  auto look = [&](size_t s) {
    const long dist = long(c.d) - long(s);
    return dist > 0 && dist < 8L * c.len && dist % 4 != 0;
  };
  return look(c.a) || (c.kind == 0 && look(c.b));
}

// `ordered`: the level promises the element-by-element result for overlapping arrays (mx, e9, l9).
void Check(const std::string& key, const Call& c, const Side& A, const Side& B, const Buf& init, bool ordered) {
  Tally& t = tally[key];
  Buf ba = init, bb = init;
  const int sa = A.Run(c, ba.data()), sb = B.Run(c, bb.data());
  ++t.calls;
  t.status += sa != sb;
  t.words += 2LL * c.len;
  bool oldOff = false, newOff = false;
  if (ordered && c.len > 0 && Overlaps(c)) {
    Buf sqa = init, sqb = init;
    A.Sequential(c, sqa.data());
    B.Sequential(c, sqb.data());
    ++t.seqCalls;
    oldOff = Compare(c, ba, sqa).Real(SplicesNaNs(c));
    newOff = Compare(c, bb, sqb).Real(SplicesNaNs(c));
    t.oldSeqOff += oldOff;
    t.newSeqOff += newOff;
    if (newOff && !oldOff) {
      ++t.newSeqOffOnly;
      std::printf("SEQ %s len %d a %zu b %zu d %zu: new differs from the element-by-element result\n", key.c_str(),
                  c.len, c.a, c.b, c.d);
    }
  }
  const Diff d = Compare(c, ba, bb);
  t.nanOnly += d.nan;
  if (d.Any()) {
    if (oldOff && !newOff) {
      t.fixed += d.value + d.stray;  // the old build missed the element-by-element result here, the new one gives it
    } else if (d.stray == 0 && SplicesNaNs(c)) {
      // Spliced bytes: both builds were checked against the element-by-element result above; which NaN each path
      // gives, passed on into other values, is all that can tell them apart here.
      t.cascade += d.value;
    } else {
      if (t.other < 5)
        std::printf("DIFF %s len %d a %zu b %zu d %zu: %lld floats, %lld bytes outside\n", key.c_str(), c.len, c.a,
                    c.b, c.d, d.value, d.stray);
      t.other += d.value + d.stray;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [rounds] [levels...]\n", argv[0]);
    return 2;
  }
  Lib LA(argv[1], "old_cmul"), LB(argv[2], "new_cmul");
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 40;
  std::vector<std::string> levels(quillon::tools::kLevelNames, quillon::tools::kLevelNames + 7);
  if (argc > 4) levels.assign(argv + 4, argv + argc);
  Rng rng{0x9E3779B97F4A7C15ull};
  std::vector<int> lens;
  for (int n = 0; n <= 64; ++n) lens.push_back(n);
  for (int n : {100, 255, 256, 1000, 1023, 4099}) lens.push_back(n);
  const char* names[3] = {"tulsMul_32fc", "tulsMul_32fc_I", "tulsMulC_32fc"};
  for (const auto& lv : levels) {
    Side A{LA.Entry<MulF>(lv, names[0]), LA.Entry<MulIF>(lv, names[1]), LA.Entry<MulCF>(lv, names[2])};
    Side B{LB.Entry<MulF>(lv, names[0]), LB.Entry<MulIF>(lv, names[1]), LB.Entry<MulCF>(lv, names[2])};
    const bool ordered = lv == "mx" || lv == "e9" || lv == "l9";
    for (int round = 0; round < rounds; ++round) {
      for (int len : lens) {
        const bool longOne = len > 64;
        if (longOne && round % 8 != 0) continue;
        const size_t span = 8 * size_t(len) + 128;
        Buf init(4 * span + 64);
        for (size_t w = 0; w < init.size() / 4; ++w) {
          const float f = Part(rng);
          std::memcpy(init.data() + 4 * w, &f, 4);
        }
        const C32f val{Part(rng), Part(rng)};
        const size_t o1 = rng.Next() % 32, o2 = rng.Next() % 32, o3 = rng.Next() % 32;
        const size_t s1 = 64 + o1, s2 = span + 64 + o2, s3 = 2 * span + 64 + o3;
        for (int kind = 0; kind < 3; ++kind) {
          const std::string key = std::string(names[kind]) + " " + lv;
          // separate arrays
          Check(key + " separate", Call{kind, s1, s2, s3, len, val}, A, B, init, ordered);
          // used in place
          Check(key + " dst=src", Call{kind, s1, s2, s1, len, val}, A, B, init, ordered);
          if (kind == 0) {
            Check(key + " dst=src", Call{kind, s1, s2, s2, len, val}, A, B, init, ordered);
            Check(key + " dst=src", Call{kind, s1, s1, s1, len, val}, A, B, init, ordered);
          }
          if (kind == 1) Check(key + " dst=src", Call{kind, s1, s1, s1, len, val}, A, B, init, ordered);
          // destination starting inside a source, every byte distance within +-72 in turn over the rounds
          const long dist = long(round % 145) - 72;
          const long spread = long(rng.Next() % 145) - 72;
          for (long dd : {dist, spread}) {
            const size_t d = size_t(long(s2) + dd);
            const std::string ov = key + (dd % 4 == 0 ? " overlap" : " overlap-bytes");  // floats apart, or not
            Check(ov, Call{kind, s2, s3, d, len, val}, A, B, init, ordered);
            if (kind == 0) Check(ov, Call{kind, s1, s2, d, len, val}, A, B, init, ordered);
          }
        }
      }
    }
    std::printf("%s done\n", lv.c_str());
    std::fflush(stdout);
  }
  std::printf("%-34s %7s %10s %8s %7s %7s %6s %6s | %7s %7s %7s %8s\n", "entry level case", "calls", "floats",
              "nan-only", "cascade", "fixed", "other", "status", "overlap", "old-seq", "new-seq", "new-only");
  long long bad = 0;
  for (const auto& [k, t] : tally) {
    std::printf("%-34s %7lld %10lld %8lld %7lld %7lld %6lld %6lld | %7lld %7lld %7lld %8lld\n", k.c_str(), t.calls,
                t.words, t.nanOnly, t.cascade, t.fixed, t.other, t.status, t.seqCalls, t.oldSeqOff, t.newSeqOff,
                t.newSeqOffOnly);
    bad += t.other + t.status + t.newSeqOffOnly;
  }
  return bad ? 1 : 0;
}
