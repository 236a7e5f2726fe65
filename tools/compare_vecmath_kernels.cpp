// Compares the kernels of two builds of libQuillon.Elemfun over all 2^32 float inputs: each named kernel slot
// (own_tuls_s<Fn>_<code>_ttab, slot LA, HA or A11) of the old and the new library, loaded side by side, on every bit
// pattern in calls of 4096 elements and again in calls of 7 (the kernels' element-by-element tails), counting the
// elements whose result bits differ (split into NaN and other inputs). For the sine-cosine slots of the E9 and L9 tables it also checks every element of a block that holds an
// element above 10000 (the large-argument path) against the step-by-step model of tests/vecmath/
// sincos_large_reference.h: the new library against the sine-cosine combine, the old against the sine and cosine
// kernels' combine, and counts where the two combines part.
//
// Build (from the worktree):
//   g++ -std=c++20 -O2 -ffp-contract=off -mfma -pthread -Itests/vecmath -o build/compare_vecmath_kernels
//       tools/compare_vecmath_kernels.cpp -lmpfr -lgmp -ldl
// Run:
//   build/compare_vecmath_kernels OLD.so NEW.so [threads] SLOT...      (SLOT: SinCos_E9_LA, Erf_L9_HA, ...)
// The two libraries are copied to temporary files of their own names first, so that both load.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sincos_large_reference.h"

namespace {

namespace ref = quillon::test::sincos_large;

using Unary = int (*)(const float*, float*, int);
using Pair = int (*)(const float*, float*, float*, int);
struct Table {
  void* slot[3];
};

void* Load(const char* path, const char* as) {
  const std::string copy = std::string("/tmp/") + as + "." + std::to_string(getpid()) + ".so";
  const std::string cmd = "cp '" + std::string(path) + "' '" + copy + "'";
  if (std::system(cmd.c_str()) != 0) std::exit(2);
  void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  unlink(copy.c_str());
  return h;
}

void* Slot(void* lib, const std::string& fn, const std::string& code, int flavour) {
  const std::string name = "own_tuls_s" + fn + "_" + code + "_ttab";
  auto* t = static_cast<Table*>(dlsym(lib, name.c_str()));
  if (!t) {
    std::fprintf(stderr, "no %s\n", name.c_str());
    std::exit(2);
  }
  return t->slot[flavour];
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct Counts {
  std::atomic<uint64_t> nanDiff{0}, otherDiff{0}, otherDiffSmallBlock{0}, largeElems{0}, combinesPart{0},
      newOffModel{0}, oldOffModel{0}, diffNotPredicted{0}, predictedNotDiff{0}, tailNaN{0}, tailOther{0},
      tailUnexplained{0};
};

constexpr int kChunk = 4096;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so [threads] SLOT...\n", argv[0]);
    return 2;
  }
  void* oldLib = Load(argv[1], "quillon_elemfun_old");
  void* newLib = Load(argv[2], "quillon_elemfun_new");
  int argi = 3, threads = 4;
  if (std::isdigit(static_cast<unsigned char>(argv[3][0]))) threads = std::atoi(argv[argi++]);
  ref::GetTables();
  int failures = 0;
  for (; argi < argc; ++argi) {
    const std::string spec = argv[argi];
    const size_t u1 = spec.find('_'), u2 = spec.rfind('_');
    const std::string fn = spec.substr(0, u1), code = spec.substr(u1 + 1, u2 - u1 - 1), fl = spec.substr(u2 + 1);
    const int flavour = fl == "LA" ? 0 : fl == "HA" ? 1 : 2;
    void* oldK = Slot(oldLib, fn, code, flavour);
    void* newK = Slot(newLib, fn, code, flavour);
    const bool pair = fn == "SinCos";
    const bool model = pair && (code == "E9" || code == "L9");
    const bool l9 = code == "L9";
    const int block = l9 ? 32 : 16;
    Counts c;
    std::atomic<uint64_t> next{0};
    auto work = [&] {
      std::vector<float> in(kChunk), a1(kChunk), a2(kChunk), b1(kChunk), b2(kChunk);
      for (;;) {
        const uint64_t base = next.fetch_add(kChunk);
        if (base >= (1ull << 32)) break;
        for (int i = 0; i < kChunk; ++i) {
          const uint32_t b = static_cast<uint32_t>(base + i);
          std::memcpy(&in[i], &b, 4);
        }
        if (pair) {
          reinterpret_cast<Pair>(oldK)(in.data(), a1.data(), a2.data(), kChunk);
          reinterpret_cast<Pair>(newK)(in.data(), b1.data(), b2.data(), kChunk);
        } else {
          reinterpret_cast<Unary>(oldK)(in.data(), a1.data(), kChunk);
          reinterpret_cast<Unary>(newK)(in.data(), b1.data(), kChunk);
        }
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
          if (pair) {
            reinterpret_cast<Pair>(oldK)(in.data() + k, a1.data() + k, a2.data() + k, n);
            reinterpret_cast<Pair>(newK)(in.data() + k, b1.data() + k, b2.data() + k, n);
          } else {
            reinterpret_cast<Unary>(oldK)(in.data() + k, a1.data() + k, n);
            reinterpret_cast<Unary>(newK)(in.data() + k, b1.data() + k, n);
          }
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
      failures += c.otherDiff != 0;
    }
    std::printf("; as tails: %llu non-NaN (%llu not large-path parting combines), %llu NaN\n",
                static_cast<unsigned long long>(c.tailOther.load()),
                static_cast<unsigned long long>(c.tailUnexplained.load()),
                static_cast<unsigned long long>(c.tailNaN.load()));
    failures += model ? c.tailUnexplained != 0 : c.tailOther != 0;
    std::fflush(stdout);
  }
  return failures ? 1 : 0;
}
