// Compares the kernels of two builds of libQuillon.Elemfun over all 2^32 float inputs: each named kernel slot
// (own_tuls_s<Fn>_<code>_ttab, slot LA, HA or A11) of the old and the new library, loaded side by side, on every bit
// pattern in calls of 4096 elements and again in calls of 7 (the kernels' element-by-element tails), counting the
// elements whose result bits differ (split into NaN and other inputs), and, for these one-input kernels, the calls
// whose returned status or control register at exit (each call starting from the default register) differ.
// With --combine-model, for the sine-cosine slots of the E9 and L9 tables it also checks every element of a block
// that holds an element above 10000 (the large-argument path) against the step-by-step model of tests/vecmath/
// sincos_large_reference.h: the new library against the sine-cosine combine, the old against the sine and cosine
// kernels' combine, and counts where the two combines part (for an old library from before the sine-cosine kernels
// had a combine of their own; without it, SinCos results are compared bit for bit like any other kernel's).
// The power kernels (and the division, Div_<code>_<flavour>: x over y) take two inputs: for Pow_<code>_<flavour>
// every bit pattern of x against each exponent of a fixed set (every special class, integers odd and even, the edges
// of the overflow and underflow ranges, and random exponents), in calls of 4096 and again in calls of 7, then random pairs (--pairs N, default 10^9: random bit
// patterns, exponents near the overflow and underflow edges of each base, bases near 1, moderate exponents); for
// Powx_<code>_<flavour> every x against each constant of the set, then random constants (one per call of 4096
// random bases, N bases in all). Every differing element counts, NaN inputs included, and so does every call whose
// status or control register at exit differ; each call starts from the control register --mxcsr HEX (see below);
// --tail-every K keeps the calls of 7 of the random runs to every K-th chunk of 4096.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_vecmath_kernels
// Run:
//   build/compare_vecmath_kernels OLD.so NEW.so [threads] [--pairs N] [--skip S] [--exponents K] [--no-sweep-tails]
//       [--mxcsr HEX] [--tail-every K]
//       SLOT...  (SLOT: SinCos_E9_LA, Erf_L9_HA, Pow_L9_HA, Powx_L9_HA, ...; --exponents K sweeps the first K of the
//       set, --skip S leaves out its first S;
//       --no-sweep-tails leaves out the calls of 7 in the sweeps of every x, not in the random runs;
//       --scramble mixes the patterns of each call, --every S sweeps every S-th call only (one-input kernels);
//       --mxcsr HEX starts every call from that control register in place of the default 1F80, e.g. 3F80 round
//       down, 5F80 round up, 7F80 toward zero, 9FC0 flush-to-zero and denormals-are-zero;
//       --combine-model checks the SinCos large-path blocks against the two combines, see above)
// The two libraries are copied to temporary files of their own names first, so that both load.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frame/control_registers.h"
#include "sincos_large_reference.h"
#include "tools/common/loader.h"

namespace {

namespace ref = quillon::test::sincos_large;
using quillon::frame::ReadMxcsr;
using quillon::frame::WriteMxcsr;
using quillon::tools::Bits;
using quillon::tools::FromBits;

using Unary = int (*)(const float*, float*, int);
using Pair = int (*)(const float*, float*, float*, int);
struct Table {
  void* slot[3];
};

void* Slot(void* lib, const std::string& fn, const std::string& code, int flavour) {
  const std::string name = "own_tuls_s" + fn + "_" + code + "_ttab";
  return static_cast<Table*>(quillon::tools::Symbol(lib, name))->slot[flavour];
}

struct Counts {
  std::atomic<uint64_t> nanDiff{0}, otherDiff{0}, otherDiffSmallBlock{0}, largeElems{0}, combinesPart{0},
      newOffModel{0}, oldOffModel{0}, diffNotPredicted{0}, predictedNotDiff{0}, tailNaN{0}, tailOther{0},
      tailUnexplained{0}, statusDiff{0};
};

// The control register is set to its default (or the value of --mxcsr) before each call and read after it.
uint32_t g_startMxcsr = 0x1F80;

constexpr int kChunk = 4096;

// --scramble: the calls take the patterns in the order of an odd multiplier (a bijection of the 32-bit patterns), so
// that each call mixes inputs of every class as random full-range data does; --every S: only every S-th call of
// 4096 (a 1/S subset, with --scramble spread over the whole range).
bool g_scramble = false;
uint64_t g_every = 1;
uint32_t Pattern(uint64_t k) {
  const uint32_t b = static_cast<uint32_t>(k);
  return g_scramble ? b * 0x9E3779B1u : b;
}

// ---- the power kernels ----------------------------------------------------------------------------------------------

using Binary = int (*)(const float*, const float*, float*, int);
using WithConstant = int (*)(const float*, float, float*, int);

uint64_t SplitMix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The exponents swept against every base: the special classes first, then integers, the edges of the ranges where
// x^y overflows or vanishes for the bases' extremes, and random finite exponents.
std::vector<float> Exponents() {
  std::vector<float> e;
  // first those that reach both edges for a wide span of bases, odd and even integers (negative bases), the
  // largest finite, a NaN and an infinity
  for (uint32_t b : {0x43010000u, 0xC3170000u, 0xCB000001u, 0x3FD9999Au, 0xC0600000u, 0x3F970A3Du, 0xC2C90000u,
                     0x7F7FFFFFu, 0x4B800001u, 0xFF7FFFFFu, 0x3F000000u, 0xBFA00000u, 0x7FC00000u, 0xFF800000u,
                     0x00000001u, 0x4B000001u}) {
    e.push_back(FromBits(b));
  }
  for (uint32_t b : {0x00000000u, 0x7F800000u, 0x7FC00000u, 0x7FA00000u, 0xFFC00001u, 0x00000001u, 0x00800000u,
                     0x7F7FFFFFu, 0x3F800000u, 0x3F000000u, 0x40000000u, 0x40400000u, 0x40800000u, 0x3FD9999Au,
                     0x4B800000u, 0x4B800001u, 0x4B7FFFFFu, 0x4B000001u, 0x4F000000u, 0x7149F2CAu, 0x3F800001u,
                     0x3F7FFFFFu, 0x33800000u, 0x3DCCCCCDu}) {
    e.push_back(FromBits(b));
    e.push_back(FromBits(b ^ 0x80000000u));
  }
  for (float v : {5.0f, 7.0f, 9.0f, 11.0f, 17.0f, 33.0f, 65.0f, 127.0f, 128.0f, 129.0f, 149.0f, 150.0f, 151.0f,
                  255.0f, 1001.0f, 65537.0f, 1.18f, 1.2f, 1.25f, 0.75f, 2.5f, 3.5f, 4.5f, 10.5f, 100.5f, 1e-3f}) {
    e.push_back(v);
    e.push_back(-v);
  }
  uint64_t seed = 17;
  while (e.size() < 400) {
    const float v = FromBits(static_cast<uint32_t>(SplitMix(seed)));
    if (std::isfinite(v)) e.push_back(v);
  }
  return e;
}

struct BinaryCounts {
  std::atomic<uint64_t> blockDiff{0}, tailDiff{0}, elements{0}, calls{0}, callDiff{0};
};

// The random runs compare calls of 7 on every g_tailEvery-th chunk (--tail-every K; default every chunk).
uint64_t g_tailEvery = 1;

// Old and new over one chunk: in calls of 4096 and of 7; `call(kernel, x, y, out, n)` runs one call. Each call
// starts from g_startMxcsr; the calls whose returned status or control register at exit differ are counted too.
template <class Call>
void CompareChunk(Call call, void* oldK, void* newK, const float* x, const float* y, float* a, float* b,
                  uint64_t& blockDiff, uint64_t& tailDiff, uint64_t& calls, uint64_t& callDiff, bool tails) {
  auto both = [&](int off, int n) {
    WriteMxcsr(g_startMxcsr);
    const int sOld = call(oldK, x + off, y + off, a + off, n);
    const uint32_t mOld = ReadMxcsr();
    WriteMxcsr(g_startMxcsr);
    const int sNew = call(newK, x + off, y + off, b + off, n);
    const uint32_t mNew = ReadMxcsr();
    WriteMxcsr(g_startMxcsr);
    ++calls;
    callDiff += sOld != sNew || mOld != mNew;
  };
  both(0, kChunk);
  for (int i = 0; i < kChunk; ++i) blockDiff += Bits(a[i]) != Bits(b[i]);
  if (!tails) return;
  for (int k = 0; k < kChunk; k += 7) both(k, kChunk - k < 7 ? kChunk - k : 7);
  for (int i = 0; i < kChunk; ++i) tailDiff += Bits(a[i]) != Bits(b[i]);
}

// Random pair j of chunk `chunk` (four kinds in turn by chunk).
void RandomPairs(uint64_t chunk, float* x, float* y) {
  uint64_t s = chunk * 0x2545F4914F6CDD1Dull + 1;
  const int kind = static_cast<int>(chunk % 4);
  for (int i = 0; i < kChunk; ++i) {
    const uint64_t r = SplitMix(s);
    uint32_t bx = static_cast<uint32_t>(r), by = static_cast<uint32_t>(r >> 32);
    if (kind == 3) bx = (bx & 0x807FFFFFu) | ((bx & 0x00800000u) ? 0x3F000000u : 0x3F800000u);  // |x| in [0.5, 2)
    x[i] = FromBits(bx);
    if (kind == 1) {
      // |y ln|x|| from 95 to 115, either sign: around the edges of the overflow and vanishing ranges
      const double ln = std::log(std::fabs(static_cast<double>(x[i])));
      const double t = (95.0 + 20.0 * (by >> 8) * 0x1p-24) * ((by & 1) ? -1 : 1);
      y[i] = (std::isfinite(ln) && ln != 0) ? static_cast<float>(t / ln) : FromBits(by);
      if ((by & 6) == 0) y[i] = std::nearbyint(y[i]);  // integers too, for the negative bases
    } else if (kind == 2) {
      y[i] = FromBits((by & 0x807FFFFFu) | ((124u + (by >> 23) % 14u) << 23));  // |y| from 2^-3 to 2^10
    } else {
      y[i] = FromBits(by);
    }
  }
}

int ComparePower(void* oldK, void* newK, bool powx, const std::string& spec, int threads, uint64_t pairs,
                 size_t skip, size_t exponents, bool sweepTails) {
  auto call = [powx](void* k, const float* x, const float* y, float* out, int n) {
    return powx ? reinterpret_cast<WithConstant>(k)(x, y[0], out, n) : reinterpret_cast<Binary>(k)(x, y, out, n);
  };
  const std::vector<float> ys = Exponents();
  const size_t nY = std::min(exponents, ys.size());
  int failures = 0;
  auto run = [&](uint64_t chunks, auto fill, const char* what, bool tails) {
    BinaryCounts c;
    std::atomic<uint64_t> next{0};
    auto work = [&] {
      std::vector<float> x(kChunk), y(kChunk), a(kChunk), b(kChunk);
      uint64_t blockDiff = 0, tailDiff = 0, elements = 0, calls = 0, callDiff = 0;
      for (;;) {
        const uint64_t chunk = next.fetch_add(1);
        if (chunk >= chunks) break;
        fill(chunk, x.data(), y.data());
        CompareChunk(call, oldK, newK, x.data(), y.data(), a.data(), b.data(), blockDiff, tailDiff, calls, callDiff,
                     tails && chunk % g_tailEvery == 0);
        elements += kChunk;
      }
      c.blockDiff += blockDiff, c.tailDiff += tailDiff, c.elements += elements, c.calls += calls,
          c.callDiff += callDiff;
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::printf("%-16s [mxcsr %04X] %s: %llu elements, differing %llu in calls of 4096, %s %llu in calls of 7; "
                "calls %llu, status or control register at exit differing in %llu\n",
                spec.c_str(), g_startMxcsr, what, static_cast<unsigned long long>(c.elements.load()),
                static_cast<unsigned long long>(c.blockDiff.load()), tails ? "" : "(not run)",
                static_cast<unsigned long long>(c.tailDiff.load()), static_cast<unsigned long long>(c.calls.load()),
                static_cast<unsigned long long>(c.callDiff.load()));
    std::fflush(stdout);
    failures += c.blockDiff != 0 || c.tailDiff != 0 || c.callDiff != 0;
  };
  constexpr uint64_t kAll = (1ull << 32) / kChunk;
  for (size_t e = skip; e < nY; ++e) {
    const float yv = ys[e];
    char what[64];
    std::snprintf(what, sizeof what, "all x, y = %a (0x%08X)", static_cast<double>(yv), Bits(yv));
    run(kAll, [yv](uint64_t chunk, float* x, float* y) {
      for (int i = 0; i < kChunk; ++i) {
        x[i] = FromBits(static_cast<uint32_t>(chunk * kChunk + i));
        y[i] = yv;
      }
    }, what, sweepTails);
  }
  const uint64_t chunks = (pairs + kChunk - 1) / kChunk;
  if (powx) {
    run(chunks, [](uint64_t chunk, float* x, float* y) {
      uint64_t s = chunk * 0x9E3779B97F4A7C15ull + 7;
      const float c = FromBits(static_cast<uint32_t>(SplitMix(s)));
      for (int i = 0; i < kChunk; ++i) x[i] = FromBits(static_cast<uint32_t>(SplitMix(s))), y[i] = c;
    }, "random constants, random x", true);
  } else {
    run(chunks, RandomPairs, "random pairs", true);
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [threads] SLOT...\n", argv[0]);
    return 2;
  }
  void* oldLib = quillon::tools::OpenCopy(argv[1], "quillon_elemfun_old");
  void* newLib = quillon::tools::OpenCopy(argv[2], "quillon_elemfun_new");
  int argi = 3, threads = 4;
  if (std::isdigit(static_cast<unsigned char>(argv[3][0]))) threads = std::atoi(argv[argi++]);
  uint64_t pairs = 1000000000ull;
  size_t exponents = static_cast<size_t>(-1), skip = 0;
  bool sweepTails = true, combineModel = false;
  for (;;) {
    if (argi < argc && std::string(argv[argi]) == "--combine-model") {
      combineModel = true;
      ++argi;
      continue;
    }
    if (argi < argc && std::string(argv[argi]) == "--no-sweep-tails") {
      sweepTails = false;
      ++argi;
      continue;
    }
    if (argi < argc && std::string(argv[argi]) == "--scramble") {
      g_scramble = true;
      ++argi;
      continue;
    }
    if (argi + 1 < argc && std::string(argv[argi]) == "--every") {
      g_every = std::strtoull(argv[argi + 1], nullptr, 10);
      argi += 2;
      continue;
    }
    if (argi + 1 < argc && std::string(argv[argi]) == "--pairs") {
      pairs = std::strtoull(argv[argi + 1], nullptr, 10);
      argi += 2;
    } else if (argi + 1 < argc && std::string(argv[argi]) == "--mxcsr") {
      g_startMxcsr = static_cast<uint32_t>(std::strtoul(argv[argi + 1], nullptr, 16));
      argi += 2;
    } else if (argi + 1 < argc && std::string(argv[argi]) == "--skip") {
      skip = std::strtoull(argv[argi + 1], nullptr, 10);
      argi += 2;
    } else if (argi + 1 < argc && std::string(argv[argi]) == "--tail-every") {
      g_tailEvery = std::max<uint64_t>(1, std::strtoull(argv[argi + 1], nullptr, 10));
      argi += 2;
    } else if (argi + 1 < argc && std::string(argv[argi]) == "--exponents") {
      exponents = std::strtoull(argv[argi + 1], nullptr, 10);
      argi += 2;
    } else {
      break;
    }
  }
  ref::GetTables();
  int failures = 0;
  for (; argi < argc; ++argi) {
    const std::string spec = argv[argi];
    const size_t u1 = spec.find('_'), u2 = spec.rfind('_');
    const std::string fn = spec.substr(0, u1), code = spec.substr(u1 + 1, u2 - u1 - 1), fl = spec.substr(u2 + 1);
    const int flavour = fl == "LA" ? 0 : fl == "HA" ? 1 : 2;
    void* oldK = Slot(oldLib, fn, code, flavour);
    void* newK = Slot(newLib, fn, code, flavour);
    if (fn == "Pow" || fn == "Powx" || fn == "Div") {
      failures += ComparePower(oldK, newK, fn == "Powx", spec, threads, pairs, skip, exponents, sweepTails);
      continue;
    }
    const bool pair = fn == "SinCos";
    const bool model = combineModel && pair && (code == "E9" || code == "L9");
    const bool l9 = code == "L9";
    const int block = l9 ? 32 : 16;
    Counts c;
    std::atomic<uint64_t> next{0};
    auto work = [&] {
      std::vector<float> in(kChunk), a1(kChunk), a2(kChunk), b1(kChunk), b2(kChunk);
      for (;;) {
        const uint64_t base = next.fetch_add(kChunk);
        if (base >= (1ull << 32)) break;
        if ((base / kChunk) % g_every != 0) continue;
        for (int i = 0; i < kChunk; ++i) {
          const uint32_t b = Pattern(base + i);
          std::memcpy(&in[i], &b, 4);
        }
        uint64_t statusDiff = 0;
        // one call of each library from the default control register: the statuses and the control registers at
        // exit must agree
        auto both = [&](int off, int n) {
          uint32_t mOld, mNew;
          int sOld, sNew;
          if (pair) {
            WriteMxcsr(g_startMxcsr);
            sOld = reinterpret_cast<Pair>(oldK)(in.data() + off, a1.data() + off, a2.data() + off, n);
            mOld = ReadMxcsr();
            WriteMxcsr(g_startMxcsr);
            sNew = reinterpret_cast<Pair>(newK)(in.data() + off, b1.data() + off, b2.data() + off, n);
            mNew = ReadMxcsr();
          } else {
            WriteMxcsr(g_startMxcsr);
            sOld = reinterpret_cast<Unary>(oldK)(in.data() + off, a1.data() + off, n);
            mOld = ReadMxcsr();
            WriteMxcsr(g_startMxcsr);
            sNew = reinterpret_cast<Unary>(newK)(in.data() + off, b1.data() + off, n);
            mNew = ReadMxcsr();
          }
          statusDiff += sOld != sNew || mOld != mNew;
        };
        both(0, kChunk);
        uint64_t nanDiff = 0, otherDiff = 0, smallBlock = 0, large = 0, part = 0, newOff = 0, oldOff = 0,
                 notPredicted = 0, notDiff = 0, tailNaN = 0, tailOther = 0, tailUnexplained = 0;
        for (int k = 0; k < kChunk; k += block) {
          bool largeBlock = false;
          for (int i = k; i < k + block; ++i) {
            const float a = std::fabs(in[i]);
            largeBlock |= a > 10000.0f;
          }
          for (int i = k; i < k + block; ++i) {
            const bool d1 = Bits(a1[i]) != Bits(b1[i]), d2 = pair && Bits(a2[i]) != Bits(b2[i]);
            const bool isNaN = std::isnan(in[i]);
            if (d1 || d2) {
              if (isNaN) {
                ++nanDiff;
              } else {
                ++otherDiff;
                smallBlock += !largeBlock;
              }
            }
            if (!model || !largeBlock || !std::isfinite(in[i])) continue;
            ++large;
            const ref::Pair wantNew = ref::SinCos(in[i], l9, l9, true);
            const ref::Pair wantOld = ref::SinCos(in[i], l9, l9, false);
            const bool parts = Bits(wantNew.sin) != Bits(wantOld.sin) || Bits(wantNew.cos) != Bits(wantOld.cos);
            part += parts;
            newOff += Bits(b1[i]) != Bits(wantNew.sin) || Bits(b2[i]) != Bits(wantNew.cos);
            oldOff += Bits(a1[i]) != Bits(wantOld.sin) || Bits(a2[i]) != Bits(wantOld.cos);
            const bool differ = d1 || d2;
            notPredicted += differ && !parts;
            notDiff += parts && !differ;
          }
        }
        // the same inputs again as tails: calls of 7 elements, shorter than any kernel's block
        for (int k = 0; k < kChunk; k += 7) {
          const int n = kChunk - k < 7 ? kChunk - k : 7;
          both(k, n);
        }
        for (int i = 0; i < kChunk; ++i) {
          const bool differ = Bits(a1[i]) != Bits(b1[i]) || (pair && Bits(a2[i]) != Bits(b2[i]));
          if (!differ) continue;
          if (std::isnan(in[i])) {
            ++tailNaN;
            continue;
          }
          ++tailOther;
          // a tail element may differ only on the large path (unfused sums), where the two combines part
          if (model && std::fabs(in[i]) > 10000.0f && std::isfinite(in[i])) {
            const ref::Pair wantNew = ref::SinCos(in[i], l9, false, true);
            const ref::Pair wantOld = ref::SinCos(in[i], l9, false, false);
            if (Bits(b1[i]) == Bits(wantNew.sin) && Bits(b2[i]) == Bits(wantNew.cos) &&
                Bits(a1[i]) == Bits(wantOld.sin) && Bits(a2[i]) == Bits(wantOld.cos))
              continue;
          }
          ++tailUnexplained;
        }
        c.statusDiff += statusDiff;
        c.tailNaN += tailNaN, c.tailOther += tailOther, c.tailUnexplained += tailUnexplained;
        c.nanDiff += nanDiff, c.otherDiff += otherDiff, c.otherDiffSmallBlock += smallBlock, c.largeElems += large,
            c.combinesPart += part, c.newOffModel += newOff, c.oldOffModel += oldOff,
            c.diffNotPredicted += notPredicted, c.predictedNotDiff += notDiff;
      }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::printf("%-16s differing elements: %llu non-NaN (%llu outside large-path blocks), %llu NaN", spec.c_str(),
                static_cast<unsigned long long>(c.otherDiff.load()),
                static_cast<unsigned long long>(c.otherDiffSmallBlock.load()),
                static_cast<unsigned long long>(c.nanDiff.load()));
    if (model) {
      std::printf(
          "; large-path elements %llu, combines part at %llu, new off the new combine %llu, old off the old "
          "combine %llu, differing but not parting %llu, parting but not differing %llu",
          static_cast<unsigned long long>(c.largeElems.load()), static_cast<unsigned long long>(c.combinesPart.load()),
          static_cast<unsigned long long>(c.newOffModel.load()), static_cast<unsigned long long>(c.oldOffModel.load()),
          static_cast<unsigned long long>(c.diffNotPredicted.load()),
          static_cast<unsigned long long>(c.predictedNotDiff.load()));
      failures += c.newOffModel || c.oldOffModel || c.diffNotPredicted || c.predictedNotDiff || c.otherDiffSmallBlock;
    } else {
      failures += c.otherDiff != 0 || c.nanDiff != 0;
    }
    std::printf("; as tails: %llu non-NaN (%llu not large-path parting combines), %llu NaN; calls whose status or "
                "control register at exit differ: %llu\n",
                static_cast<unsigned long long>(c.tailOther.load()),
                static_cast<unsigned long long>(c.tailUnexplained.load()),
                static_cast<unsigned long long>(c.tailNaN.load()),
                static_cast<unsigned long long>(c.statusDiff.load()));
    failures += model ? c.tailUnexplained != 0 : c.tailOther != 0 || c.tailNaN != 0;
    failures += c.statusDiff != 0;
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}
