// Complex and real transforms of every order against a double-precision DFT, every flag, in place and out of
// place, with and without a work buffer; bit identities; Pack and Perm; spectrum products.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "fft_testing.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

using Cd = std::complex<double>;

// Runs the transforms of each library copy that belongs to the level under test, comparing results
// with a double-precision DFT or with values worked out by hand. The tests share one path: Orders
// picks the sizes, RandomCase supplies cached input and references, Spec sizes and initialises a
// context, and the function pointers in FftCopy are then called with that context. Where two
// routes should agree, such as in place against out of place, the comparison is bit for bit;
// against the reference it uses Tolerance.
class FftTransform : public LevelTest {};

// Orders to run for one copy and kind: in full every order up to `top`; in the light form every order up to the
// start of the medium range, then the first medium order, the first large order and its neighbour below.
std::vector<int> Orders(const fft::CopyPlan& p, bool real, int top) {
  // Real transforms reach the codelet and medium thresholds one order later than complex ones, so
  // the boundaries move up by one.
  const int shift = real ? 1 : 0;
  std::vector<int> orders;
  if (!LightSweep()) {
    for (int n = 0; n <= top; ++n) orders.push_back(n);
    return orders;
  }
  // This run is not capped by top, so top must be at least codeletMax + 1 + shift for the limit to
  // hold.
  for (int n = 0; n <= p.codeletMax + 1 + shift; ++n) orders.push_back(n);
  // The n > orders.back() test keeps the list ascending and free of duplicates when thresholds
  // meet. With codeletMax 5, mediumMax 13 and top 13, a complex list would be 0..6, 7, 11, 13, and
  // 14 is dropped.
  for (int n : {p.codeletMax + 2 + shift, 11, p.mediumMax + shift, p.mediumMax + 1 + shift})
    if (n <= top && n > orders.back()) orders.push_back(n);
  return orders;
}

// Random input and its references, computed once per (kind, order).
struct Case {
  std::vector<float> x;          // interleaved complex, or real samples
  std::vector<Cd> fwd, inv;      // DFT of x (complex) or of the real samples; inverse DFT of x (complex)
};
const Case& RandomCase(bool real, int order) {
  // Callers keep references into this map while other orders are added; std::map leaves its
  // elements in place on insertion, which a vector or a rehashing flat map would not. Entries stay
  // until the process ends.
  static std::map<std::pair<bool, int>, Case> cache;
  auto it = cache.find({real, order});
  if (it != cache.end()) return it->second;
  Case c;
  const size_t n = size_t{1} << order;
  // The seed differs for each (kind, order) pair and is fixed, so a failure repeats with the same
  // data on the next run.
  std::mt19937 rng(1234 + order * 2 + real);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  c.x.resize(real ? n : 2 * n);
  for (float& v : c.x) v = u(rng);
  std::vector<Cd> xc(n);
  for (size_t i = 0; i < n; ++i) xc[i] = real ? Cd(c.x[i], 0) : Cd(c.x[2 * i], c.x[2 * i + 1]);
  c.fwd = ReferenceDft(xc, -1);
  // For real input inv stays empty; the real inverse is checked by a round trip instead.
  if (!real) c.inv = ReferenceDft(xc, +1);
  return cache.emplace(std::make_pair(real, order), std::move(c)).first->second;
}

// Allowed relative RMS error, growing linearly with the order, as rounding builds up over log2(N)
// stages: 5e-7 at order 0, 3e-6 at order 10.
double Tolerance(int order) { return 2.5e-7 * (order + 2); }

// The Perm spectrum of a reference DFT as interleaved complex values 0..N/2 (for comparison).
std::vector<float> PermAsComplex(const std::vector<float>& perm, int order) {
  const size_t n = size_t{1} << order;
  // Holds n/2 + 1 complex bins. The imaginary parts of bins 0 and N/2 are not stored in Perm and
  // stay zero here. For n = 8, perm[1] goes to out[8] and perm[2..7] keep their places.
  std::vector<float> out(n + 2, 0.0f);
  out[0] = perm[0];
  // With n = 1 there is a single value and no N/2 bin, so perm[1] must not be read.
  if (n > 1) out[n] = perm[1];
  for (size_t k = 1; k < n / 2; ++k) {
    out[2 * k] = perm[2 * k];
    out[2 * k + 1] = perm[2 * k + 1];
  }
  return out;
}

// An initialised transform context together with the memory handed to init for it. block must live
// as long as p is used, so keep the Spec in scope across the calls. Failures are reported with
// EXPECT because googletest's fatal assertions cannot be used in a constructor.
struct Spec {
  std::vector<uint8_t> block;
  void* p = nullptr;
  int work = 0;
  Spec(const FftCopy& c, bool real, int order, int flag) {
    int s, i;
    EXPECT_EQ((real ? c.sizeR : c.sizeC)(order, flag, 0, &s, &i, &work), tulStsNoErr);
    block.resize(s);
    // Scratch for init alone; it is released when the constructor returns, while work is kept so
    // that the caller can size the buffer for each transform.
    std::vector<uint8_t> init(i);
    EXPECT_EQ((real ? c.initR : c.initC)(&p, order, flag, 0, block.data(), init.data()), tulStsNoErr);
  }
};

TEST_P(FftTransform, ComplexAgainstReference) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::Plan(c.copy), false, c.copy == fft::kCopyMX ? 21 : 22)) {
      const Case& k = RandomCase(false, order);
      const size_t n = size_t{1} << order;
      // The largest orders cost the most time and memory, so they run fewer flags and skip some of
      // the in-place checks.
      const bool big = order > 14, huge = order > 18;
      const double scale = 1.0 / static_cast<double>(n);
      struct FlagCase {
        int flag;
        double fwd, inv;
      };
      // Each row gives a flag and the factors it puts on the forward and inverse results: 8 scales
      // neither, 1 the forward by 1/N, 2 the inverse by 1/N, 4 both by 1/sqrt(N).
      const FlagCase flags[] = {{8, 1, 1}, {1, scale, 1}, {2, 1, scale}, {4, std::sqrt(scale), std::sqrt(scale)}};
      std::vector<float> unscaledFwd, unscaledInv;
      for (const FlagCase& f : flags) {
        // Orders 15 to 18 run flags 8 and 4; orders from 19 up run flag 4 only.
        if ((big && f.flag != 8 && f.flag != 4) || (huge && f.flag != 4)) continue;
        Spec spec(c, false, order, f.flag);
        std::vector<float> out(2 * n), inplace(k.x);
        std::vector<uint8_t> work(spec.work + 5);
        // The offset of 5 bytes gives the transform a deliberately misaligned work buffer. A null
        // pointer is passed when the spec asks for no buffer.
        uint8_t* w = spec.work ? work.data() + 5 : nullptr;
        auto* src = reinterpret_cast<const Complex32f*>(k.x.data());
        ASSERT_EQ(c.fwdC(src, reinterpret_cast<Complex32f*>(out.data()), spec.p, w), tulStsNoErr);
        EXPECT_LE(RelativeRms(out.data(), k.fwd, f.fwd), Tolerance(order)) << c.name << " fwd " << order << " " << f.flag;
        if (!huge) {
          // This call passes no work buffer while the one above passed w, so the bit comparison
          // covers both the in-place path and the buffer choice.
          ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(inplace.data()),
                           reinterpret_cast<Complex32f*>(inplace.data()), spec.p, nullptr),
                    tulStsNoErr);
          EXPECT_TRUE(inplace == out) << c.name << " in place differs, fwd " << order << " " << f.flag;
        }
        // Flags 8 and 2 both leave the forward result unscaled and so must give identical bits:
        // the first stores its output, the second is compared with it. At order 0 the scale is 1,
        // so all four flags take part.
        if (f.fwd == 1) {
          if (unscaledFwd.empty()) unscaledFwd = out;
          else EXPECT_TRUE(unscaledFwd == out) << c.name << " unscaled forward differs " << order;
        }
        ASSERT_EQ(c.invC(src, reinterpret_cast<Complex32f*>(out.data()), spec.p, nullptr), tulStsNoErr);
        EXPECT_LE(RelativeRms(out.data(), k.inv, f.inv), Tolerance(order)) << c.name << " inv " << order << " " << f.flag;
        if (big) continue;
        // The forward call overwrote inplace, so the input is loaded again before the inverse.
        inplace = k.x;
        ASSERT_EQ(c.invC(reinterpret_cast<Complex32f*>(inplace.data()), reinterpret_cast<Complex32f*>(inplace.data()),
                         spec.p, w),
                  tulStsNoErr);
        EXPECT_TRUE(inplace == out) << c.name << " in place differs, inv " << order << " " << f.flag;
        if (f.inv == 1) {
          if (unscaledInv.empty()) unscaledInv = out;
          else EXPECT_TRUE(unscaledInv == out) << c.name << " unscaled inverse differs " << order;
        }
      }
    }
  }
}

// An impulse and a single complex exponential: exact shapes, checked element by element.
TEST_P(FftTransform, ComplexImpulseAndExponential) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::Plan(c.copy), false, 13)) {
      const size_t n = size_t{1} << order;
      Spec spec(c, false, order, 8);
      std::vector<float> x(2 * n, 0.0f), y(2 * n);
      // An off-centre position makes the expected phases vary from bin to bin; for n = 8 it is 24
      // / 7 = 3. For n of 1 or 2 it falls to 0 and every output is 1.
      const size_t at = (3 * n) / 7;
      x[2 * at] = 1.0f;
      ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), spec.p, nullptr),
                tulStsNoErr);
      for (size_t k = 0; k < n; ++k) {
        // Reducing at * k modulo n before the division keeps the angle within one turn, so the
        // expected cosine and sine stay accurate for large k.
        const double a = -2 * 3.14159265358979323846 * static_cast<double>((at * k) % n) / static_cast<double>(n);
        ASSERT_NEAR(y[2 * k], std::cos(a), 1e-6) << c.name << " " << order << " " << k;
        ASSERT_NEAR(y[2 * k + 1], std::sin(a), 1e-6) << c.name << " " << order << " " << k;
      }
      // The bin just below N/2, for example 3 when n = 8. Sizes 1 and 2 use bin 0, a constant
      // input.
      const size_t f = n > 2 ? n / 2 - 1 : 0;
      for (size_t j = 0; j < n; ++j) {
        const double a = 2 * 3.14159265358979323846 * static_cast<double>((f * j) % n) / static_cast<double>(n);
        x[2 * j] = static_cast<float>(std::cos(a));
        x[2 * j + 1] = static_cast<float>(std::sin(a));
      }
      ASSERT_EQ(c.fwdC(reinterpret_cast<Complex32f*>(x.data()), reinterpret_cast<Complex32f*>(y.data()), spec.p, nullptr),
                tulStsNoErr);
      for (size_t k = 0; k < n; ++k) {
        // All the energy lands in bin f with value n, so the absolute tolerance is scaled by n as
        // well.
        ASSERT_NEAR(y[2 * k], k == f ? static_cast<double>(n) : 0.0, 2e-6 * n) << c.name << " " << order << " " << k;
        ASSERT_NEAR(y[2 * k + 1], 0.0, 2e-6 * n) << c.name << " " << order << " " << k;
      }
    }
  }
}

TEST_P(FftTransform, RealAgainstReference) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    for (int order : Orders(fft::Plan(c.copy), true, 21)) {
      const Case& k = RandomCase(true, order);
      const size_t n = size_t{1} << order;
      const bool big = order > 15, huge = order > 18;
      const double scale = 1.0 / static_cast<double>(n);
      // The spectrum of real input is conjugate symmetric, so only bins 0..N/2 are compared,
      // matching what PermAsComplex produces.
      std::vector<Cd> half(k.fwd.begin(), k.fwd.begin() + n / 2 + 1);
      struct FlagCase {
        int flag;
        double fwd, inv;
      };
      const FlagCase flags[] = {{8, 1, 1}, {1, scale, 1}, {2, 1, scale}, {4, std::sqrt(scale), std::sqrt(scale)}};
      for (const FlagCase& f : flags) {
        // Above order 15 only flag 2 runs: an unscaled forward with an inverse scaled by 1/N, so
        // the round trip returns the input itself.
        if (big && f.flag != 2) continue;
        Spec spec(c, true, order, f.flag);
        std::vector<uint8_t> work(spec.work + 9);
        uint8_t* w = spec.work ? work.data() + 9 : nullptr;
        std::vector<float> perm(n), pack(n), inplace(k.x);
        ASSERT_EQ(c.fwdPerm(k.x.data(), perm.data(), spec.p, w), tulStsNoErr);
        EXPECT_LE(RelativeRms(PermAsComplex(perm, order).data(), half, f.fwd), Tolerance(order))
            << c.name << " real fwd " << order << " " << f.flag;
        if (!huge) {
          ASSERT_EQ(c.fwdPack(inplace.data(), inplace.data(), spec.p, nullptr), tulStsNoErr);
          // Pack is Perm with X[N/2] moved to the end, bit for bit, in place or not.
          pack = perm;
          // Rotating everything after element 0 left by one turns {13, -11, 5, 2} into {13, 5, 2,
          // -11}. For n of 1 or 2 the two layouts are the same.
          if (n >= 4) std::rotate(pack.begin() + 1, pack.begin() + 2, pack.end());
          EXPECT_TRUE(pack == inplace) << c.name << " pack " << order << " " << f.flag;
        }
        // Inverse of the forward result returns the input times N (unscaled) or the input.
        const double round = f.fwd * f.inv * static_cast<double>(n);
        // backPack starts as the Pack spectrum left in inplace. Above order 18 the forward Pack
        // step was skipped, so it still holds the input and is not used.
        std::vector<float> back(n), backPack(inplace);
        ASSERT_EQ(c.invPerm(perm.data(), back.data(), spec.p, nullptr), tulStsNoErr);
        if (!huge) {
          ASSERT_EQ(c.invPack(backPack.data(), backPack.data(), spec.p, w), tulStsNoErr);
          EXPECT_TRUE(back == backPack) << c.name << " PackToR and PermToR differ " << order;
        }
        // Error relative to the energy of the expected signal. The bound is twice Tolerance
        // because the data has passed through two transforms.
        double err = 0, ref = 0;
        for (size_t i = 0; i < n; ++i) {
          err += (back[i] - round * k.x[i]) * (back[i] - round * k.x[i]);
          ref += round * k.x[i] * round * k.x[i];
        }
        EXPECT_LE(std::sqrt(err / ref), 2 * Tolerance(order)) << c.name << " real inv " << order << " " << f.flag;
        if (big) continue;
        // Works on a copy of the spectrum, since the in-place inverse overwrites its argument.
        std::vector<float> again(perm);
        ASSERT_EQ(c.invPerm(again.data(), again.data(), spec.p, w), tulStsNoErr);
        EXPECT_TRUE(again == back) << c.name << " in place inverse differs " << order;
      }
    }
  }
}

TEST_P(FftTransform, RealSmallOrdersExactly) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    Spec s0(c, true, 0, 1), s1(c, true, 1, 2), s2(c, true, 2, 8);
    // Small integers, so that sums and halves are exact in float and EXPECT_EQ is justified. Order
    // 1 forward gives 3 + 5 = 8 and 3 - 5 = -2; read as a spectrum with the inverse scaled by 1/2,
    // the same pair gives 4 and -1.
    float x[4] = {3.0f, 5.0f, -2.0f, 7.0f}, y[4];
    ASSERT_EQ(c.fwdPerm(x, y, s0.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 3.0f);
    ASSERT_EQ(c.fwdPack(x, y, s1.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 8.0f);
    EXPECT_EQ(y[1], -2.0f);
    ASSERT_EQ(c.invPack(x, y, s1.p, nullptr), tulStsNoErr);
    EXPECT_EQ(y[0], 4.0f);
    EXPECT_EQ(y[1], -1.0f);
    ASSERT_EQ(c.fwdPerm(x, y, s2.p, nullptr), tulStsNoErr);
    // X[0] = 3 + 5 - 2 + 7 = 13, X[2] = 3 - 5 - 2 - 7 = -11, and X[1] = (3 + 2) + i(7 - 5) = 5 +
    // 2i.
    const float perm[4] = {13.0f, -11.0f, 5.0f, 2.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], perm[i]) << c.name << " " << i;
    ASSERT_EQ(c.fwdPack(x, y, s2.p, nullptr), tulStsNoErr);
    const float pack[4] = {13.0f, 5.0f, 2.0f, -11.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(y[i], pack[i]) << c.name << " " << i;
    // Impulse: every X[k] is 1.
    for (int order : {3, 6, 9}) {
      Spec s(c, true, order, 8);
      const int n = 1 << order;
      std::vector<float> imp(n, 0.0f), out(n);
      imp[0] = 1.0f;
      ASSERT_EQ(c.fwdPack(imp.data(), out.data(), s.p, nullptr), tulStsNoErr);
      // In Pack order the real parts sit at odd indices and X[N/2] at n - 1; the remaining even
      // indices above 0 hold imaginary parts, which are zero.
      for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], (i == 0 || i == n - 1 || i % 2 == 1) ? 1.0f : 0.0f) << order << " " << i;
    }
  }
}

// Source and destination at any float offset give the same bits as aligned arrays.
TEST_P(FftTransform, UnalignedData) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    const fft::CopyPlan& plan = fft::Plan(c.copy);
    for (int order : {plan.codeletMax, plan.codeletMax + 1, 10, LightSweep() ? 11 : plan.mediumMax + 1}) {
      // The complex case serves both kinds: a real run takes its first n floats as samples, or as
      // a Perm spectrum for the inverse. That is enough because results are compared only with the
      // aligned run, not with a reference.
      const Case& k = RandomCase(false, order);
      const size_t n = size_t{1} << order;
      for (bool real : {false, true}) {
        Spec spec(c, real, order, 4);
        const size_t floats = real ? n : 2 * n;
        std::vector<float> want(floats), a(floats + 8), b(floats + 8);
        auto run = [&](bool inv, const float* in, float* out) {
          if (real) return (inv ? c.invPerm : c.fwdPerm)(in, out, spec.p, nullptr);
          return (inv ? c.invC : c.fwdC)(reinterpret_cast<const Complex32f*>(in), reinterpret_cast<Complex32f*>(out),
                                         spec.p, nullptr);
        };
        for (bool inv : {false, true}) {
          ASSERT_EQ(run(inv, k.x.data(), want.data()), tulStsNoErr);
          // The source starts at float 1 or 3 and the destination at 4 - off, so 3 or 1: the two
          // are misaligned differently. The 8 spare floats leave room for both.
          for (int off : {1, 3}) {
            std::copy(k.x.begin(), k.x.begin() + floats, a.begin() + off);
            ASSERT_EQ(run(inv, a.data() + off, b.data() + 4 - off), tulStsNoErr);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin() + 4 - off)) << c.name << " " << order;
            // Runs last for this offset because it overwrites a, which is filled again on the next
            // pass.
            ASSERT_EQ(run(inv, a.data() + off, a.data() + off), tulStsNoErr);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), a.begin() + off)) << c.name << " in place " << order;
          }
        }
      }
    }
  }
}

// The split-format transforms with the tables of a complex spec of the same order.
TEST_P(FftTransform, SplitFormat) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    // Copies without split-format entry points leave this pointer null and have nothing to test
    // here.
    if (!c.splitFwd) continue;
    const fft::CopyPlan& plan = fft::Plan(c.copy);
    for (int order : {plan.codeletMax + 1, 9, plan.mediumMax - (LightSweep() ? 5 : 2)}) {
      const Case& k = RandomCase(false, order);
      const int n = 1 << order;
      Spec spec(c, false, order, 8);
      // The split functions take raw tables rather than a context, so the twiddles and the
      // bit-reversal table are read from the spec's header. spec must stay alive while they are
      // used.
      const auto* h = static_cast<const fft::SpecHeader*>(spec.p);
      std::vector<float> re(n), im(n), outRe(n), outIm(n), work(2 * n), got(2 * n);
      for (int i = 0; i < n; ++i) {
        re[i] = k.x[2 * i];
        im[i] = k.x[2 * i + 1];
      }
      c.splitBitRevFwd(re.data(), im.data(), outRe.data(), outIm.data(), n, h->radixTwiddles, h->bitRev, work.data());
      for (int i = 0; i < n; ++i) {
        got[2 * i] = outRe[i];
        got[2 * i + 1] = outIm[i];
      }
      EXPECT_LE(RelativeRms(got.data(), k.fwd, 1.0), Tolerance(order)) << c.name << " " << order;
      // Reads re and im again without reloading them, so this also relies on the forward call
      // leaving its source arrays unchanged.
      c.splitBitRevInv(re.data(), im.data(), outRe.data(), outIm.data(), n, h->radixTwiddles, h->bitRev, work.data());
      for (int i = 0; i < n; ++i) {
        got[2 * i] = outRe[i];
        got[2 * i + 1] = outIm[i];
      }
      EXPECT_LE(RelativeRms(got.data(), k.inv, 1.0), Tolerance(order)) << c.name << " " << order;
      // In place from bit-reversed order.
      for (int dir = 0; dir < 2; ++dir) {
        for (int i = 0; i < n; ++i) {
          // These entry points expect their input already permuted: at order 3, position 1 takes
          // sample 4 and position 3 takes sample 6. The arrays are refilled for each direction
          // since the transform overwrites them.
          const uint32_t r = fft::ReverseBits(i, order);
          re[i] = k.x[2 * r];
          im[i] = k.x[2 * r + 1];
        }
        (dir ? c.splitInv : c.splitFwd)(re.data(), im.data(), n, h->radixTwiddles, work.data());
        for (int i = 0; i < n; ++i) {
          got[2 * i] = re[i];
          got[2 * i + 1] = im[i];
        }
        EXPECT_LE(RelativeRms(got.data(), dir ? k.inv : k.fwd, 1.0), Tolerance(order)) << c.name << " " << order;
      }
    }
  }
}

TEST_P(FftTransform, DriverStatuses) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    Spec cs(c, false, 7, 1), rs(c, true, 7, 1);
    std::vector<float> x(256, 1.0f), y(256, 2.0f);
    auto* cx = reinterpret_cast<Complex32f*>(x.data());
    auto* cy = reinterpret_cast<Complex32f*>(y.data());
    EXPECT_EQ(c.fwdC(cx, cy, nullptr, nullptr), tulStsNullPtrErr);
    // The data pointers are null as well, yet the context error is expected: the kind of the spec
    // is checked before the data pointers, while a null spec yields the null pointer status.
    EXPECT_EQ(c.fwdC(nullptr, nullptr, rs.p, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(c.invC(cx, nullptr, cs.p, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.fwdPerm(nullptr, nullptr, cs.p, nullptr), tulStsContextMatchErr);
    EXPECT_EQ(c.invPack(x.data(), y.data(), nullptr, nullptr), tulStsNullPtrErr);
    EXPECT_EQ(c.fwdPack(nullptr, y.data(), rs.p, nullptr), tulStsNullPtrErr);
    // A call that fails must leave the destination untouched.
    for (float v : y) ASSERT_EQ(v, 2.0f);
  }
}

TEST_P(FftTransform, SpectrumProducts) {
  for (const FftCopy& c : CopiesOfLevel(level())) {
    float a[9] = {2, 3, -1, 0.5f, 4, -2, 1.5f, 7, 3};
    for (int len = 1; len <= 9; ++len) {
      // Both products write over their second operand, so each function gets its own copy of the
      // same values and d keeps the originals for the expected results.
      float pc[9] = {1, -2, 5, 0.25f, -3, 6, 2, -1, 0.5f}, pm[9];
      std::memcpy(pm, pc, sizeof pm);
      ASSERT_EQ(c.mulPackConj(a, pc, len), tulStsNoErr);
      ASSERT_EQ(c.mulPerm(a, pm, len), tulStsNoErr);
      const float d[9] = {1, -2, 5, 0.25f, -3, 6, 2, -1, 0.5f};
      // Pack: element 0 real, pairs from element 1, element len-1 real when len is even.
      EXPECT_EQ(pc[0], a[0] * d[0]);
      // Number of complex pairs after element 0: length 9 has 4, length 8 has 3 with element 7
      // left as the real one, and lengths 1 and 2 have none.
      const int packPairs = len % 2 == 0 ? (len - 2) / 2 : (len - 1) / 2;
      for (int k = 1; k <= packPairs; ++k) {
        // Expected value is a times the conjugate of d, (ar + i ai)(cr - i ci).
        const double ar = a[2 * k - 1], ai = a[2 * k], cr = d[2 * k - 1], ci = d[2 * k];
        EXPECT_NEAR(pc[2 * k - 1], ar * cr + ai * ci, 1e-5) << len << " " << k;
        EXPECT_NEAR(pc[2 * k], ai * cr - ar * ci, 1e-5) << len << " " << k;
      }
      if (len % 2 == 0 && len > 1) {
        EXPECT_EQ(pc[len - 1], a[len - 1] * d[len - 1]);
      }
      // Perm: element 0 (and 1 when len is even) real, then pairs.
      EXPECT_EQ(pm[0], a[0] * d[0]);
      const int first = len % 2 == 0 ? 2 : 1;
      if (len % 2 == 0) {
        EXPECT_EQ(pm[1], a[1] * d[1]);
      }
      for (int e = first; e + 1 < len; e += 2) {
        // Expected value here is the plain product a times d, with no conjugate.
        const double ar = a[e], ai = a[e + 1], cr = d[e], ci = d[e + 1];
        EXPECT_NEAR(pm[e], ar * cr - ai * ci, 1e-5) << len << " " << e;
        EXPECT_NEAR(pm[e + 1], ar * ci + ai * cr, 1e-5) << len << " " << e;
      }
    }
    // With both operands the same array, each pair becomes its squared magnitude with a zero
    // imaginary part: 9 + 16 = 25 and 4 + 25 = 29. It also shows that full aliasing is allowed.
    float p[5] = {1, 3, 4, -2, 5};
    ASSERT_EQ(c.mulPackConj(p, p, 5), tulStsNoErr);  // power spectrum
    EXPECT_EQ(p[1], 25.0f);
    EXPECT_EQ(p[3], 29.0f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_EQ(c.mulPerm(nullptr, p, 3), tulStsNullPtrErr);
    EXPECT_EQ(c.mulPackConj(p, p, 0), tulStsSizeErr);
    EXPECT_EQ(c.mulPerm(p, p, -1), tulStsSizeErr);
  }
}

QUILLON_AT_EVERY_LEVEL(FftTransform);

}  // namespace
}  // namespace quillon::test
