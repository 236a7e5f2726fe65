// Double-precision FFT sizes, spec construction and release (level independent).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fft/common/fft_plan.h"
#include "fft/f64/fft_large_plan_64f.h"
#include "fft/f64/fft_plan_64f.h"
#include "quillon/status.h"

namespace quillon::fft::f64 {

// Used with b = 10, so it stands for a 1024-point circle. A quarter wave with both end points
// takes 1024 / 4 + 1 = 257 entries.
const double kSinTable1024[257] = {
#include "fft/common/sine_table_64f.inc"
};

namespace {

// Bytes for the spec (s), init buffer (i) and work buffer (w).
struct Parts {
  int64_t s = 0, i = 0, w = 0;
};

// Splits N = B * R and descends on R, so every level adds tables for its own N and B. The
// innermost R is covered either by plain radix twiddles, when r is at most 10, or by the block
// form.
Parts StepMX(int n) {
  const LevelConst& L = kLevels[kCopyMX];
  const int k = L.P[n], r = n - k;
  const int64_t N = int64_t{1} << n, B = int64_t{1} << k, R = int64_t{1} << r;
  Parts p;
  if (r <= 10) p = {A64(16 * R + 16), 0, 0};
  else if (L.P[r] != 0) p = StepMX(r);
  else p = {A64(4 * R) + 16448, 0, 0};
  // One 16-byte complex double per point, then the twiddles of the B-point columns.
  p.s += 16 * N + A64(16 * B + 16);
  p.i += A64(B + 4) + 64 * B;
  // Taking the maximum rather than the sum means that nested levels reuse a single work area; 64 *
  // B is four complex doubles per row.
  p.w = std::max<int64_t>(p.w, 64 * B);
  return p;
}

Parts StepU8(int n) {
  const LevelConst& L = kLevels[kCopyU8];
  const int k = L.P[n], r = n - k;
  const int64_t N = int64_t{1} << n, R = int64_t{1} << r;
  // Unlike StepMX, this recursion has no block form inside it: it simply continues until r is at
  // most 12.
  Parts p = r <= 12 ? Parts{A64(16 * R + 16), 0, 0} : StepU8(r);
  p.s += 16 * N;
  p.w = std::max<int64_t>(p.w, 16 * (int64_t{1} << L.Q[n]));
  return p;
}

Parts StepSplit(Copy c, int n) {
  const LevelConst& L = kLevels[c];
  const int k = L.P[n], r = n - k;
  const int64_t N = int64_t{1} << n, R = int64_t{1} << r;
  // The innermost transform asks for work space of its own, 16 * R bytes, which the maximum below
  // then weighs against the need of each outer level.
  Parts p = r <= kSplitLarge[c].lim ? Parts{A64(16 * R + 16), 0, 16 * R} : StepSplit(c, r);
  p.s += 8 * N;
  p.w = std::max<int64_t>(p.w, 16 * (int64_t{1} << L.Q[n]));
  return p;
}

// Spec, init and work bytes of the large path of complex order n (alignment slack not included).
Parts LargeSize(Copy c, int n) {
  const LevelConst& L = kLevels[c];
  const int64_t N = int64_t{1} << n;
  Parts p;
  if (c == kCopyMX) {
    p = L.P[n] == 0 ? Parts{A64(4 * N) + 16448, 0, 0} : StepMX(n);
    p.s += A64(N + 4);
  } else if (c == kCopyU8) {
    p = L.P[n] == 0 ? Parts{A64(4 * N) + 65600, 0, 0} : StepU8(n);
    // From order 14 a two-level table replaces the full one. At n = 14 it takes 4 * 16 + 1088 =
    // 1152 bytes, where the full table would take A64(16388) = 16448, but it brings a minimum work
    // size of 32768 bytes.
    if (n >= 14) {
      p.s += 4 * (int64_t{1} << (n - 10)) + 1088;
      p.w = std::max<int64_t>(p.w, 32768);
    } else {
      p.s += A64(N + 4);
    }
  } else {
    const SplitLarge& X = kSplitLarge[c];
    p = L.P[n] == 0 ? Parts{A64(4 * N) + X.blk + 64, 0, X.blk} : StepSplit(c, n);
    if (n >= X.two) {
      p.s += 4 * (int64_t{1} << (n - X.sh)) + X.fine + 64;
      p.w = std::max<int64_t>(p.w, X.brWork);
    } else {
      p.s += A64(N + 4);
    }
  }
  return p;
}

// Tables of complex order m (not a codelet order): spec, init and work bytes without slack.
Parts ComplexTables(Copy c, int m) {
  const LevelConst& L = kLevels[c];
  const int64_t M = int64_t{1} << m;
  // At m = 10 this gives 16448 bytes of twiddles and 1088 of bit reversal. The caller must have
  // ruled out codelet orders, which have no tables.
  if (m <= L.mediumMax) return {A64(16 * M + 16) + A64(M + 4), 0, L.mediumWork ? 16 * M : 0};
  return LargeSize(c, m);
}

// The first checks of GetSize: order range, outputs, flag, level maximum.
int CheckSize(int order, int flag, int maxOrder, const int32_t* a, const int32_t* b, const int32_t* w) {
  // The unsigned comparison also rejects negative orders: -1 becomes 4294967295, which is above
  // 30.
  if (static_cast<unsigned>(order) > 30u) return tulStsFftOrderErr;
  if (!a || !b || !w) return tulStsNullPtrErr;
  if (flag != 1 && flag != 2 && flag != 4 && flag != 8) return tulStsFftFlagErr;
  if (order > maxOrder) return tulStsFftOrderErr;
  return tulStsNoErr;
}

void Store(int64_t s, int64_t i, int64_t w, int32_t* a, int32_t* b, int32_t* c) {
  *a = static_cast<int32_t>(s);
  *b = static_cast<int32_t>(i);
  *c = static_cast<int32_t>(w);
}

// Work bytes a spec of this kind and order records (GetSize work minus the slack).
int64_t SpecWork(Copy c, bool real, int order) {
  const LevelConst& L = kLevels[c];
  const int m = real ? order - 1 : order;
  if (m <= L.codeletMax) return 0;
  return ComplexTables(c, m).w;
}

}  // namespace

// Writes sin(2 * pi * j / N) for the first quarter circle. The upper half of that range is taken
// from the cosine of the complementary angle, which keeps the argument within pi / 4 and makes the
// last entry cos(0), exactly 1.
double* BuildBaseTwiddles(int n, double* dst) {
  const int64_t N = int64_t{1} << n;
  const double x = 6.283185307179586 / static_cast<double>(N);
  for (int64_t j = 0; j <= N / 8; ++j) dst[j] = std::sin(static_cast<double>(j) * x);
  for (int64_t j = N / 8 + 1; j <= N / 4; ++j) dst[j] = std::cos(static_cast<double>(N / 4 - j) * x);
  return fft::Align64(dst + N / 4 + 1);
}

// Lays out twiddles in one of two forms. MX and U8 get w^j, w^2j and w^3j side by side for each j;
// the others get one table per stage, in groups of four real parts followed by four imaginary
// parts.
uint8_t* BuildRadixTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst) {
  const int64_t N = int64_t{1} << k;
  if (c != kCopyMX && c != kCopyU8) {
    if (N <= 8) return dst;
    int radix[20];
    const int count = QuadPlan(k, radix);
    double* w = reinterpret_cast<double*>(dst);
    // The first stage combines single points and needs no twiddles, so the table begins at the
    // second, with radix[0] points already combined.
    int64_t L = radix[0];
    for (int st = 1; st < count; ++st) {
      const int R = radix[st];
      const int64_t d = R * L;
      // Finds log2 of the stage length d; Twiddle takes the logarithm, not the length.
      int logD = 0;
      while ((int64_t{1} << logD) < d) ++logD;
      for (int64_t j0 = 0; j0 < L; j0 += 4)
        for (int s = 1; s < R; ++s, w += 8)
          for (int l = 0; l < 4; ++l) Twiddle(S, b, logD, s * (j0 + l), w + l, w + 4 + l);
      L = d;
    }
    // Stages add up to 2 * (N - radix[0]) doubles. Radices 4, 4, 4 would fill 120 doubles, or 960
    // of the 1024 bytes for N = 64. The step is the fixed 16 * N all the same, so the next table
    // lands where the size formulas put it.
    return fft::Align64(dst + 16 * N);
  }
  const int64_t q = N / 4;
  double* w = reinterpret_cast<double*>(dst);
  // The bound is inclusive, giving N / 4 + 1 records of six doubles, hence the 48 * (q + 1) bytes
  // returned.
  for (int64_t j = 0; j <= q; ++j, w += 6) {
    Twiddle(S, b, k, j, w, w + 1);
    Twiddle(S, b, k, 2 * j, w + 2, w + 3);
    Twiddle(S, b, k, 3 * j, w + 4, w + 5);
  }
  return fft::Align64(dst + 48 * (q + 1));
}

// The per-stage layout of BuildRadixTwiddles in groups of two: both real parts, then both
// imaginary parts. The radices come from PairPlan, so the tables suit only code that follows the
// same plan.
uint8_t* BuildPairTwiddles(Copy c, int k, const double* S, int b, uint8_t* dst) {
  const int64_t N = int64_t{1} << k;
  if (N <= 8) return dst;
  int radix[24];
  const int count = PairPlan(c, k, radix);
  double* w = reinterpret_cast<double*>(dst);
  int64_t a = radix[0];
  for (int st = 1; st < count; ++st) {
    const int R = radix[st];
    int logD = 0;
    while ((int64_t{1} << logD) < R * a) ++logD;
    for (int64_t j = 0; j < a; j += 2)
      for (int s = 1; s < R; ++s, w += 4) {
        Twiddle(S, b, logD, s * j, w, w + 2);
        Twiddle(S, b, logD, s * (j + 1), w + 1, w + 3);
      }
    a *= R;
  }
  return fft::Align64(dst + 16 * N);
}

double* BuildRealTwiddles(Copy c, bool fwd, int order, const double* S, int b, double* dst) {
  const int64_t N = int64_t{1} << order, d = N / 4;
  const int s = b - order;
  const bool grouped = c != kCopyMX && c != kCopyU8;
  // Cosines are read backwards from the quarter sine table, since cos(x) = sin(pi / 2 - x). k must
  // therefore lie between 0 and d; the shift s steps over the entries a finer table has in
  // between.
  auto cosk = [&](int64_t k) { return S[(d - k) << s]; };
  auto sink = [&](int64_t k) { return S[k << s]; };
  if (order >= kLevels[c].realTwoLevel) {
    // Fine part (512 bins), then the coarse values w_N^(512 q); no halving, one table for both directions.
    double* coarse;
    if (grouped) {
      // Grouped levels store bins 1 to 512, the others 0 to 511. Bin 1024 is thus 512 * 1 + 512 in
      // the first form and 512 * 2 + 0 in the second.
      for (int64_t g = 0; g < 256; ++g) {
        const int64_t k = 2 * g + 1;
        double* e = dst + 4 * g;
        e[0] = cosk(k), e[1] = cosk(k + 1), e[2] = 0.0 - sink(k), e[3] = 0.0 - sink(k + 1);
      }
      coarse = dst + 1024;
    } else {
      // Subtracting from 0.0 instead of negating keeps the zero sine at f = 0 a positive zero.
      for (int64_t f = 0; f < 512; ++f) dst[2 * f] = cosk(f), dst[2 * f + 1] = 0.0 - sink(f);
      coarse = dst + 1024;
    }
    const int64_t count = N / 2048;
    for (int64_t t = 0; t < count; ++t) coarse[2 * t] = cosk(512 * t), coarse[2 * t + 1] = 0.0 - sink(512 * t);
    // Fine and coarse parts take 8192 + N / 128 bytes, the split size GetSizeReal counts for each
    // direction.
    return fft::Align64(coarse + 2 * count);
  }
  // The forward table has the halving folded in. At an angle of pi / 4 it holds 0.3536 and 0.5 -
  // 0.3536 = 0.1464, while the inverse table holds 0.7071 and -0.7071.
  auto re = [&](int64_t k) { return fwd ? 0.5 * cosk(k) : cosk(k); };
  auto im = [&](int64_t k) { return fwd ? 0.5 - 0.5 * sink(k) : 0.0 - sink(k); };
  if (grouped) {
    for (int64_t g = 0; g < N / 8; ++g) {
      const int64_t k = 2 * g + 1;
      double* e = dst + 4 * g;
      e[0] = re(k), e[1] = re(k + 1), e[2] = im(k), e[3] = im(k + 1);
    }
  } else {
    for (int64_t k = 0; k < d; ++k) dst[2 * k] = re(k), dst[2 * k + 1] = im(k);
  }
  return fft::Align64(dst + 2 * d);
}

int GetSizeComplex(Copy c, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes) {
  const LevelConst& L = kLevels[c];
  if (int st = CheckSize(order, flag, L.maxComplex, specBytes, initBytes, workBytes)) return st;
  if (order <= L.codeletMax) {
    Store(208, 0, 0, specBytes, initBytes, workBytes);
    return tulStsNoErr;
  }
  const int64_t N = int64_t{1} << order;
  const Parts p = ComplexTables(c, order);
  // The base table takes N / 4 + 1 doubles, or 2 * N + 8 bytes. Order 11 needs 4160 + 64 = 4224
  // bytes, and order 10 none, because kSinTable1024 is used.
  const int64_t init = order <= 10 ? 0 : p.i + A64(2 * N + 8) + 64;
  Store(p.s + 256, init, p.w > 0 ? p.w + 64 : 0, specBytes, initBytes, workBytes);
  return tulStsNoErr;
}

int GetSizeReal(Copy c, int order, int flag, int32_t* specBytes, int32_t* initBytes, int32_t* workBytes) {
  const LevelConst& L = kLevels[c];
  if (int st = CheckSize(order, flag, L.maxReal, specBytes, initBytes, workBytes)) return st;
  if (order <= L.realBareMax) {
    Store(208, 0, 0, specBytes, initBytes, workBytes);
    return tulStsNoErr;
  }
  const int m = order - 1;
  const int64_t N = int64_t{1} << order;
  // An order just above realBareMax can still have a codelet as its half-length transform; then
  // only the two split tables take space.
  const Parts p = m <= L.codeletMax ? Parts{} : ComplexTables(c, m);
  const int64_t split = order < L.realTwoLevel ? A64(4 * N) : N / 128 + 8192;
  const int64_t init = order <= 10 ? 0 : p.i + A64(2 * N + 8) + 64;
  Store(p.s + 2 * split + 256, init, p.w > 0 ? p.w + 64 : 0, specBytes, initBytes, workBytes);
  return tulStsNoErr;
}

int InitSpec(Copy c, bool real, void** ppSpec, int order, int flag, int hint, uint8_t* specBlock,
             uint8_t* initBuffer) {
  const LevelConst& L = kLevels[c];
  if (!ppSpec) return tulStsNullPtrErr;
  if (static_cast<unsigned>(order) > 30u || order > (real ? L.maxReal : L.maxComplex)) return tulStsFftOrderErr;
  if (!specBlock) return tulStsNullPtrErr;
  // The header is placed at the first 64-byte boundary, so *ppSpec need not equal specBlock.
  SpecHeader* spec = reinterpret_cast<SpecHeader*>(fft::Align64(specBlock));
  std::memset(static_cast<void*>(spec), 0, kHeaderBytes);
  spec->order = order;
  spec->hint = hint;
  spec->allocated = 0;
  // ldexp yields the power of two exactly, so 1 / N is exact as well.
  const double N = std::ldexp(1.0, order);
  switch (flag) {
    case 8:
      break;
    case 4:
      spec->fwdScaled = spec->invScaled = 1;
      spec->normFactor = 1.0 / std::sqrt(N);
      break;
    case 1:
      spec->fwdScaled = 1;
      spec->normFactor = 1.0 / N;
      break;
    case 2:
      spec->invScaled = 1;
      spec->normFactor = 1.0 / N;
      break;
    default:
      return tulStsFftFlagErr;
  }
  // The identification word is stored last, once every table stands: a spec that failed on the way keeps 0.
  const int32_t id = real ? kSpecIdReal : kSpecIdComplex;
  if (order > (real ? L.realBareMax : L.codeletMax)) {
    const double* S = kSinTable1024;
    int b = 10;
    if (order > 10) {
      // This return comes after the header was cleared, but before *ppSpec is set, so the caller's
      // pointer keeps its old value.
      if (!initBuffer) return tulStsNullPtrErr;
      double* table = reinterpret_cast<double*>(fft::Align64(initBuffer));
      BuildBaseTwiddles(order, table);
      S = table;
      b = order;
    }
    uint8_t* const area = reinterpret_cast<uint8_t*>(spec) + kHeaderBytes;
    const int m = real ? order - 1 : order;
    // If the half-length transform is a codelet, nothing moves this pointer and the real twiddles
    // follow the header directly.
    uint8_t* next = fft::Align64(area);
    if (m > L.codeletMax) {
      // The bit-reversal table comes first and the twiddles begin at its aligned end, so the
      // builders have to run in this order.
      spec->bitRevTable = reinterpret_cast<int32_t*>(area);
      if (m <= L.mediumMax) {
        const bool swap = c == kCopyMX || c == kCopyU8;
        uint8_t* tw = reinterpret_cast<uint8_t*>(swap ? fft::BuildBitRevSwapList(m, spec->bitRevTable)
                                                      : fft::BuildBitRevIndexTable(m, spec->bitRevTable));
        spec->radixTwiddles = reinterpret_cast<double*>(tw);
        // M7 and Y8 use the two-wide tables, the other levels those of BuildRadixTwiddles. This
        // choice has to match the kernels' layout, as nothing in the spec records which one was
        // built.
        next = c == kCopyM7 || c == kCopyY8 ? BuildPairTwiddles(c, m, S, b, tw) : BuildRadixTwiddles(c, m, S, b, tw);
      } else {
        next = BuildLargeTables(c, spec, m, S, b, area);
      }
    }
    if (real) {
      spec->realTwiddlesFwd = reinterpret_cast<double*>(next);
      // The aligned end of the forward table becomes the start of the inverse one.
      spec->realTwiddlesInv = BuildRealTwiddles(c, true, order, S, b, spec->realTwiddlesFwd);
      BuildRealTwiddles(c, false, order, S, b, spec->realTwiddlesInv);
    }
    // Stored after the tables are built, so for table-based orders this value is the one that
    // stands.
    spec->workBytes = static_cast<int32_t>(SpecWork(c, real, order));
  }
  spec->id = id;
  *ppSpec = spec;
  return tulStsNoErr;
}

int InitAllocSpec(Copy c, bool real, void** ppSpec, int order, int flag, int hint) {
  // The size query and the constructor are bound to the same arguments, so the buffers match what
  // InitSpec writes without checking lengths.
  return fft::InitAllocWith<SpecHeader>(
      ppSpec,
      [&](int32_t* s, int32_t* i, int32_t* w) {
        return real ? GetSizeReal(c, order, flag, s, i, w) : GetSizeComplex(c, order, flag, s, i, w);
      },
      [&](void** pp, uint8_t* block, uint8_t* init) {
        return InitSpec(c, real, pp, order, flag, hint, block, init);
      });
}

int FreeSpec(void* p, int32_t id) { return fft::FreeWith<SpecHeader>(p, id); }

}  // namespace quillon::fft::f64
