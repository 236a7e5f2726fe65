// Compares the construction of single-rate FIR states by two builds of libQuillon.Waveprim, loaded side by side, at
// every level: each level's own entries (tulsFIRInit*, tulsFIRInitAlloc*, the block filters and Free of the four tap
// types 32f, 32fc, 64f over 32f and 64fc over 32fc, namespace quillon::<level>) build states from the same taps, with
// and without an initial delay line, for 1-80 taps and every seventh count up to 300 (across the FFT thresholds).
// States in the caller's buffer are built by both libraries in turn in one buffer (filled with one pattern first, at
// four offsets from a 64-byte boundary) and compared byte for byte; allocated states are compared by their record
// (pointers as offsets from the state), reversed taps, delay line and transformed taps, then by a run of block calls
// (5, 700 and 3000 samples from 64-byte aligned buffers). The byte counts of every kind (1-20000 taps) are compared
// too. Levels without entries of their own (n8) are left out.
//
// Build (from the worktree):
//   tools/common/build.sh build compare_fir_states
// Run:
//   build/compare_fir_states OLD.so NEW.so
// The exit status is 0 when nothing differs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/fir/fir.h"
#include "tools/common/loader.h"

namespace {

using namespace quillon;

// A build of the library and its level entries (quillon::<level>::<fn>); null where the level has none.
struct Lib {
  tools::Library lib;
  Lib(const char* p, const char* as) : lib(p, as, "tulsCopy_8u") {}
  template <class F>
  F E(const std::string& lv, const std::string& fn) const {
    uint64_t a = lib.symbols.Lookup(tools::LevelEntryPrefix(lv, fn));
    if (!a) return nullptr;
    return reinterpret_cast<F>(lib.bias + intptr_t(a));
  }
};
uint64_t rs = 88172645463325252ull;  // random taps, delay values and samples in [-1, 1)
double Rnd() {
  rs ^= rs << 13;
  rs ^= rs >> 7;
  rs ^= rs << 17;
  return double(int64_t(rs >> 11) - (int64_t(1) << 52)) / double(int64_t(1) << 52);
}
long long compared = 0, differ = 0, bytes = 0;
void Check(bool ok, const char* what, const std::string& lv, int kind, int L, int extra) {
  ++compared;
  if (!ok && differ++ < 20) std::printf("DIFF %s %s kind %d L %d (%d)\n", what, lv.c_str(), kind, L, extra);
}
typedef int (*InitF)(FIRState**, const void*, int, const void*, uint8_t*);
typedef int (*AllocF)(FIRState**, const void*, int, const void*);
typedef int (*FreeF)(FIRState*);
typedef int (*FiltF)(const void*, void*, int, FIRState*);
typedef int64_t (*Bytes3)(int, int, int);
typedef int64_t (*Bytes2)(int, int);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OLD.so NEW.so\n", argv[0]);
    return 2;
  }
  Lib A(argv[1], "old_states"), B(argv[2], "new_states");
  // Init, InitAlloc, Free and the block filter of each tap type.
  const char* kinds[4][4] = {
      {"tulsFIRInit_32f", "tulsFIRInitAlloc_32f", "tulsFIRFree_32f", "tulsFIR_32f"},
      {"tulsFIRInit_32fc", "tulsFIRInitAlloc_32fc", "tulsFIRFree_32fc", "tulsFIR_32fc"},
      {"tulsFIRInit64f_32f", "tulsFIRInitAlloc64f_32f", "tulsFIRFree64f_32f", "tulsFIR64f_32f"},
      {"tulsFIRInit64fc_32fc", "tulsFIRInitAlloc64fc_32fc", "tulsFIRFree64fc_32fc", "tulsFIR64fc_32fc"}};
  const int tapBytes[4] = {4, 8, 8, 16}, sampleBytes[4] = {4, 8, 4, 8};
  for (const char* lv : tools::kLevelNames) {
    long long c0 = compared, d0 = differ;
    for (int k = 0; k < 4; ++k) {
      InitF ia = A.E<InitF>(lv, kinds[k][0]), ib = B.E<InitF>(lv, kinds[k][0]);
      AllocF aa = A.E<AllocF>(lv, kinds[k][1]), ab = B.E<AllocF>(lv, kinds[k][1]);
      FreeF fa = A.E<FreeF>(lv, kinds[k][2]), fb = B.E<FreeF>(lv, kinds[k][2]);
      FiltF xa = A.E<FiltF>(lv, kinds[k][3]), xb = B.E<FiltF>(lv, kinds[k][3]);
      if (!fa) fa = A.E<FreeF>("mx", kinds[k][2]), fb = B.E<FreeF>("mx", kinds[k][2]);
      Bytes3 s3 = B.E<Bytes3>(lv, "ownsFIRStateBytes");
      Bytes2 s2 = B.E<Bytes2>(lv, "ownsFIRStateBytes64");
      if (!ia || !ib || !aa || !ab || !xa || !xb || !s3 || !s2) continue;  // served by another level's entries
      if (k == 0) {                                                        // the byte counts of every kind
        Bytes3 o3 = A.E<Bytes3>(lv, "ownsFIRStateBytes");
        Bytes2 o2 = A.E<Bytes2>(lv, "ownsFIRStateBytes64");
        for (int L = -2; L <= 20000; ++L)
          for (int c = 0; c < 2; ++c)
            Check(o3(c, L, 0) == s3(c, L, 0) && o3(c, L, 1) == s3(c, L, 1) && o2(c, L) == s2(c, L), "state bytes", lv,
                  c, L, 0);
      }
      for (int L = 1; L <= 300; L += (L < 80 ? 1 : 7)) {
        std::vector<double> taps(2 * L + 2), dly(2 * L + 2);
        for (auto& t : taps) t = Rnd();
        std::vector<float> tf(2 * L + 2), df(2 * L + 2);
        for (size_t i = 0; i < tf.size(); ++i) tf[i] = float(taps[i]), df[i] = float(Rnd());
        const void* T = k >= 2 ? (const void*)taps.data() : (const void*)tf.data();
        for (int withDly = 0; withDly < 2; ++withDly) {
          const void* D = withDly ? (const void*)df.data() : nullptr;
          // Init: one buffer, both builds in turn.
          const int64_t need = k >= 2 ? s2(k == 3, L) : s3(k == 1, L, 0);
          for (int off : {0, 4, 8, 20}) {
            std::vector<uint8_t> buf(size_t(need) + 128), saved;
            uint8_t* p =
                reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buf.data()) + 63) & ~uintptr_t(63)) + off;
            std::memset(buf.data(), 0xA5, buf.size());
            FIRState* sa = nullptr;
            int ra = ia(&sa, T, L, D, p);
            saved = buf;
            std::memset(buf.data(), 0xA5, buf.size());
            FIRState* sb = nullptr;
            int rb = ib(&sb, T, L, D, p);
            Check(ra == rb && sa == sb, "Init status/state", lv, k, L, off);
            size_t nd = 0, first = 0;
            for (size_t i = 0; i < buf.size(); ++i)
              if (buf[i] != saved[i]) {
                if (!nd) first = i;
                ++nd;
              }
            bytes += buf.size();
            Check(nd == 0, "Init bytes", lv, k, L, int(first));
          }
          // InitAlloc: the record, the delay line and the FFT taps, then a filtering run.
          FIRState *sa = nullptr, *sb = nullptr;
          int ra = aa(&sa, T, L, D), rb = ab(&sb, T, L, D);
          Check(ra == rb, "InitAlloc status", lv, k, L, 0);
          if (ra != 0 || rb != 0) continue;
          auto off = [](FIRState* s, void* q) { return q ? (long long)((uint8_t*)q - (uint8_t*)s) : -1LL; };
          bool same = sa->id == sb->id && sa->tapsLen == sb->tapsLen && sa->fftLen == sb->fftLen &&
                      sa->dlyPos == sb->dlyPos && sa->phaseLen == sb->phaseLen && sa->owned == sb->owned &&
                      sa->tmpBytes == sb->tmpBytes && sa->stageLen == sb->stageLen &&
                      (k != 1 || !sa->tapsLanes || sa->swapOfs == sb->swapOfs) && sa->fftWorkSize == sb->fftWorkSize &&
                      (sa->fftSpec == nullptr) == (sb->fftSpec == nullptr);
          void* pa[] = {sa->tapsRev, sa->dlyLine,   sa->fftTaps,
                        sa->tmpBuf,  sa->tapsLanes, sa->fftBlock,
                        sa->fftWork, sa->fftArea,   k == 2 ? sa->tmpBuf2 : nullptr};
          void* pb[] = {sb->tapsRev, sb->dlyLine,   sb->fftTaps,
                        sb->tmpBuf,  sb->tapsLanes, sb->fftBlock,
                        sb->fftWork, sb->fftArea,   k == 2 ? sb->tmpBuf2 : nullptr};
          for (int q = 0; q < 9; ++q) same = same && off(sa, pa[q]) == off(sb, pb[q]);
          Check(same, "InitAlloc record", lv, k, L, 0);
          const size_t db = size_t(tapBytes[k]) * L;
          Check(std::memcmp(sa->dlyLine, sb->dlyLine, db) == 0 && std::memcmp(sa->tapsRev, sb->tapsRev, db) == 0,
                "InitAlloc taps/delay", lv, k, L, 0);
          if (sa->fftLen > 0 && sb->fftLen == sa->fftLen)
            Check(std::memcmp(sa->fftTaps, sb->fftTaps, size_t(tapBytes[k]) * sa->fftLen) == 0, "InitAlloc fft taps",
                  lv, k, L, 0);
          for (int n : {5, 700, 3000}) {
            const size_t cap = (size_t(2 * n + 16) * 4 + 63) / 64 * 64;
            float* x = static_cast<float*>(std::aligned_alloc(64, cap));
            float* ya = static_cast<float*>(std::aligned_alloc(64, cap));
            float* yb = static_cast<float*>(std::aligned_alloc(64, cap));
            for (int i = 0; i < 2 * n + 16; ++i) x[i] = float(Rnd()), ya[i] = 0.f, yb[i] = 1.f;
            int qa = xa(x, ya, n, sa), qb = xb(x, yb, n, sb);
            const bool eq = std::memcmp(ya, yb, size_t(sampleBytes[k]) * n) == 0;
            std::free(x), std::free(ya), std::free(yb);
            Check(qa == qb && eq && std::memcmp(sa->dlyLine, sb->dlyLine, db) == 0, "filter after InitAlloc", lv, k, L,
                  n);
          }
          fa(sa);
          fb(sb);
        }
      }
    }
    std::printf("%s: %lld compared, %lld differ\n", lv, compared - c0, differ - d0);
  }
  std::printf("total: %lld compared (%lld caller-buffer bytes), %lld differ\n", compared, bytes, differ);
  return differ != 0;
}
