// Measures the error function kernels of one or two builds of libQuillon.Elemfun over every float input against
// MPFR: for each table code (EX .. L9) and slot (LA, HA, A11) of own_tuls_s<Fn>_<code>_ttab, the largest error in
// units of the last place of the exact value (subnormal spacing 2^-149 below 2^-126, as the tests measure), the
// largest relative error where the exact value is a normal float, where each occurs, and how many elements exceed
// the slot's bound (HA 1 ulp, LA 4 ulp, A11 2^-11 relative). With a second (old) library every figure is given for
// both, and the elements whose bits differ between the two are counted, in calls of 4096 and again in calls of 7.
//
//   erf_accuracy FUNCTION NEW.so [OLD.so] [--threads N] [--slots EX_HA,E7_LA,..] [--every K]
// FUNCTION: Erf, Erfc or ErfInv; --slots measures only those slots; --every K only every K-th call of 4096, for a
// quick look.
//
// Each element's error is first taken against a long double value (erfl, erfcl; erfinv by two Halley steps on
// them from the first library's EX HA result), good to far below 10^-3 ulp; every element whose error so comes
// within 10^-3 ulp (or 10^-6 relative) of the largest so far or of the bound, and is above 10^-3 ulp (10^-10
// relative), is measured again against the exact value from MPFR (erf, erfc and 2 - erfc rounded once to double; erfinv by Halley steps in MPFR at 128 bits to
// 2^-56), and only those exact errors make the figures and the counts. Each positive input is swept with its
// negation; the domain is every non-NaN float (ErfInv: 0 < |x| < 1); NaN inputs are checked to give NaNs.
//
// Build: tools/common/build.sh build erf_accuracy
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/loader.h"

namespace {

using quillon::tools::Bits;
using quillon::tools::FromBits;
using Unary = int (*)(const float*, float*, int);

constexpr int kChunk = 4096;
const char* const kCodes[6] = {"EX", "E7", "U8", "Y8", "E9", "L9"};
const char* const kFlavours[3] = {"LA", "HA", "A11"};

enum Function { kErf, kErfc, kErfInv };

double UlpError(float got, double exact) {
  if (std::isnan(exact)) return std::isnan(got) ? 0.0 : INFINITY;
  if (std::isnan(got) || std::isinf(got)) return got == exact ? 0.0 : INFINITY;
  const double a = std::fabs(exact);
  int e;
  std::frexp(a, &e);
  const double ulp = a < 0x1p-126 ? 0x1p-149 : std::ldexp(1.0, e - 24);
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

struct Figures {
  double ulps = 0, rel = 0;
  uint32_t ulpsAt = 0, relAt = 0;
  uint64_t over = 0, nanWrong = 0, rechecked = 0, blockDiff = 0, tailDiff = 0;
  void Merge(const Figures& o) {
    if (o.ulps > ulps) ulps = o.ulps, ulpsAt = o.ulpsAt;
    if (o.rel > rel) rel = o.rel, relAt = o.relAt;
    over += o.over;
    nanWrong += o.nanWrong;
    rechecked += o.rechecked;
    blockDiff += o.blockDiff;
    tailDiff += o.tailDiff;
  }
};

double RelError(float got, double exact) {
  return std::fabs(exact) >= 0x1p-126 ? std::fabs((static_cast<double>(got) - exact) / exact) : 0.0;
}

// The long double value of the function at x > 0 and at -x (ErfInv: from the start w0, for 0 < x < 1).
void Approximate(Function f, float x, float w0, long double& pos, long double& neg) {
  const long double a = x;
  if (f == kErf) {
    pos = erfl(a), neg = -pos;
  } else if (f == kErfc) {
    pos = erfcl(a), neg = 2.0L - pos;
  } else {
    // Halley on erf(w) = x, through erfc(w) = 1 - x from 0.5 on (1 - x exact)
    long double w = std::isfinite(w0) && w0 > 0 ? w0 : a * 0.886226925452758014L;
    for (int it = 0; it < 2; ++it) {
      const long double fw = a < 0.5L ? erfl(w) - a : (1.0L - a) - erfcl(w);
      const long double r = fw / (1.1283791670955125739L * expl(-w * w));
      w -= r / (1.0L + w * r);
    }
    pos = w, neg = -w;
  }
}

// The exact values of the chunk's positive inputs x and of -x.
struct Exact {
  mpfr_t m, t, w, g, d, two;
  mpfr_t c;  // 2/sqrt(pi)
  Exact() {
    mpfr_inits2(200, m, t, two, c, (mpfr_ptr)0);
    mpfr_inits2(128, w, g, d, (mpfr_ptr)0);
    mpfr_set_ui(two, 2, MPFR_RNDN);
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_rec_sqrt(c, c, MPFR_RNDN);
    mpfr_mul_2ui(c, c, 1, MPFR_RNDN);
  }
  ~Exact() { mpfr_clears(m, t, w, g, d, two, c, (mpfr_ptr)0); }

  void Erf(float x, double& pos, double& neg) {
    if (x >= 6.0f) {  // erfc(6) < 2^-55: 1.0 is within 2^-31 ulp of the exact value
      pos = 1.0, neg = -1.0;
      return;
    }
    if (x < 0x1p-27f) {  // (2/sqrt pi) x (1 - x^2/3), the next term below 2^-100 relative
      mpfr_mul_d(g, c, x, MPFR_RNDN);
      mpfr_mul_d(d, g, static_cast<double>(x) * x / 3, MPFR_RNDN);
      mpfr_sub(g, g, d, MPFR_RNDN);
      pos = mpfr_get_d(g, MPFR_RNDN);
      neg = -pos;
      return;
    }
    mpfr_set_prec(t, 53);
    mpfr_set_flt(m, x, MPFR_RNDN);
    mpfr_erf(t, m, MPFR_RNDN);
    pos = mpfr_get_d(t, MPFR_RNDN);
    neg = -pos;
    mpfr_set_prec(t, 200);
  }
  void Erfc(float x, double& pos, double& neg) {
    if (x >= 11.0f) {  // erfc(11) < 2^-174: +0 and 2.0 are within 2^-25 ulp of the exact values
      pos = 0.0, neg = 2.0;
      return;
    }
    if (x < 0x1p-27f) {  // 1 -+ (2/sqrt pi) x, the next term below 2^-80
      mpfr_mul_d(g, c, x, MPFR_RNDN);
      mpfr_ui_sub(d, 1, g, MPFR_RNDN);
      pos = mpfr_get_d(d, MPFR_RNDN);
      mpfr_add_ui(d, g, 1, MPFR_RNDN);
      neg = mpfr_get_d(d, MPFR_RNDN);
      return;
    }
    mpfr_set_prec(t, 64);
    mpfr_set_prec(m, 64);
    mpfr_set_flt(t, x, MPFR_RNDN);
    mpfr_erfc(m, t, MPFR_RNDN);
    pos = mpfr_get_d(m, MPFR_RNDN);
    mpfr_set_prec(t, 53);
    mpfr_sub(t, two, m, MPFR_RNDN);
    neg = mpfr_get_d(t, MPFR_RNDN);
  }
  // erfinv(x) for 0 < x < 1 from the start value w0
  double ErfInv(float x, double w0) {
    if (x < 0x1p-27f) {  // (sqrt pi / 2) x (1 + (pi/12) x^2), the next term below 2^-100 relative
      mpfr_const_pi(d, MPFR_RNDN);
      mpfr_mul_d(g, d, static_cast<double>(x) * x / 12, MPFR_RNDN);
      mpfr_add_ui(g, g, 1, MPFR_RNDN);
      mpfr_sqrt(d, d, MPFR_RNDN);
      mpfr_mul(g, g, d, MPFR_RNDN);
      mpfr_mul_d(g, g, 0.5 * x, MPFR_RNDN);
      return mpfr_get_d(g, MPFR_RNDN);
    }
    mpfr_set_d(w, w0, MPFR_RNDN);
    for (int it = 0;; ++it) {
      if (it == 40) {
        std::fprintf(stderr, "erfinv(%a): Halley's iteration did not settle\n", x);
        std::exit(3);
      }
      // f = erf(w) - x, f' = (2/sqrt pi) exp(-w^2); step s = (f/f') / (1 + w f/f')
      mpfr_erf(g, w, MPFR_RNDN);
      mpfr_sub_d(g, g, x, MPFR_RNDN);
      mpfr_sqr(d, w, MPFR_RNDN);
      mpfr_neg(d, d, MPFR_RNDN);
      mpfr_exp(d, d, MPFR_RNDN);
      mpfr_div(g, g, d, MPFR_RNDN);
      mpfr_const_pi(d, MPFR_RNDN);
      mpfr_sqrt(d, d, MPFR_RNDN);
      mpfr_mul(g, g, d, MPFR_RNDN);
      mpfr_div_2ui(g, g, 1, MPFR_RNDN);  // f/f'
      mpfr_mul(d, g, w, MPFR_RNDN);
      mpfr_add_ui(d, d, 1, MPFR_RNDN);
      mpfr_div(g, g, d, MPFR_RNDN);
      mpfr_sub(w, w, g, MPFR_RNDN);
      if (mpfr_zero_p(g) || mpfr_get_exp(g) < mpfr_get_exp(w) - 20) break;
    }
    return mpfr_get_d(w, MPFR_RNDN);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int threads = 8;
  uint64_t every = 1;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--slots") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
      every = std::max(1, std::atoi(argv[++i]));
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: erf_accuracy Erf|Erfc|ErfInv NEW.so [OLD.so] [--threads N] [--slots LIST] [--every K]\n");
    return 2;
  }
  const std::string fn = args[0];
  const Function f = fn == "Erf" ? kErf : fn == "Erfc" ? kErfc : fn == "ErfInv" ? kErfInv : Function(-1);
  if (f != kErf && f != kErfc && f != kErfInv) {
    std::fprintf(stderr, "unknown function %s\n", fn.c_str());
    return 2;
  }
  const int libs = static_cast<int>(args.size()) - 1;
  std::vector<void*> handles;
  for (int l = 0; l < libs; ++l)
    handles.push_back(quillon::tools::OpenCopy(args[1 + l].c_str(), l ? "libQuillon.Elemfun.old" : "libQuillon.Elemfun.new"));
  // kernels[l][code][flavour]
  std::vector<std::vector<Unary>> kernels(libs, std::vector<Unary>(18));
  for (int l = 0; l < libs; ++l) {
    for (int c = 0; c < 6; ++c) {
      auto* table = static_cast<void**>(
          quillon::tools::Symbol(handles[l], "own_tuls_s" + fn + "_" + kCodes[c] + "_ttab"));
      for (int fl = 0; fl < 3; ++fl) kernels[l][3 * c + fl] = reinterpret_cast<Unary>(table[fl]);
    }
  }
  const int slots = libs * 18;
  // --slots EX_HA,E7_LA,..: only those are measured (EX HA always runs: it starts the inverse's iteration)
  std::vector<char> chosen(18, 1);
  if (!only.empty()) {
    for (int s = 0; s < 18; ++s) {
      const std::string name = std::string(kCodes[s / 3]) + "_" + kFlavours[s % 3];
      chosen[s] = s == 1 || ("," + only + ",").find("," + name + ",") != std::string::npos;
    }
  }
  std::vector<Figures> total(slots);
  std::mutex lock;
  std::atomic<uint64_t> next{0};
  constexpr uint64_t kChunks = (1ull << 31) / kChunk;  // the positive patterns; each with its negation
  auto work = [&] {
    Exact exact;
    std::vector<Figures> mine(slots);
    std::vector<float> x(2 * kChunk);
    std::vector<float> y(static_cast<size_t>(slots) * 2 * kChunk), tail(2 * 2 * kChunk);
    std::vector<long double> approx(2 * kChunk);
    std::vector<char> in(2 * kChunk);
    for (;;) {
      const uint64_t chunk = next.fetch_add(1) * every;
      if (chunk >= kChunks) break;
      for (int i = 0; i < kChunk; ++i) {
        const uint32_t b = static_cast<uint32_t>(chunk * kChunk + i);
        x[i] = FromBits(b);
        x[kChunk + i] = FromBits(b | 0x80000000u);
      }
      for (int s = 0; s < slots; ++s) {
        if (!chosen[s % 18]) continue;
        float* out = y.data() + static_cast<size_t>(s) * 2 * kChunk;
        (void)kernels[s / 18][s % 18](x.data(), out, kChunk);
        (void)kernels[s / 18][s % 18](x.data() + kChunk, out + kChunk, kChunk);
      }
      if (libs == 2) {  // old against new, in calls of 4096 and of 7
        for (int s = 0; s < 18; ++s) {
          if (!chosen[s]) continue;
          const float* a = y.data() + static_cast<size_t>(s) * 2 * kChunk;
          const float* b = y.data() + static_cast<size_t>(18 + s) * 2 * kChunk;
          for (int l = 0; l < 2; ++l) {
            for (int i = 0; i < 2 * kChunk; i += 7) {
              const int n = std::min(7, kChunk - i % kChunk);  // calls stay within one half
              (void)kernels[l][s](x.data() + i, tail.data() + l * 2 * kChunk + i, n);
              i -= 7 - n;
            }
          }
          for (int i = 0; i < 2 * kChunk; ++i) {
            mine[s].blockDiff += Bits(a[i]) != Bits(b[i]);
            mine[s].tailDiff += Bits(tail[i]) != Bits(tail[2 * kChunk + i]);
          }
        }
      }
      for (int i = 0; i < kChunk; ++i) {
        const float v = x[i];
        long double pos = NAN, neg = NAN;
        bool domain = !std::isnan(v);
        if (f == kErfInv) domain = v > 0 && v < 1;
        if (domain) Approximate(f, v, y[2 * kChunk + i], pos, neg);  // the first library's EX HA result
        in[i] = in[kChunk + i] = domain;
        approx[i] = pos;
        approx[kChunk + i] = neg;
      }
      for (int s = 0; s < slots; ++s) {
        if (!chosen[s % 18]) continue;
        const float* out = y.data() + static_cast<size_t>(s) * 2 * kChunk;
        const int flavour = s % 3;
        Figures& fig = mine[s];
        for (int i = 0; i < 2 * kChunk; ++i) {
          if (std::isnan(x[i])) {
            fig.nanWrong += !std::isnan(out[i]);
            continue;
          }
          if (!in[i]) continue;
          double u = UlpError(out[i], static_cast<double>(approx[i]));
          double r = RelError(out[i], static_cast<double>(approx[i]));
          const double bound = flavour == 0 ? 4.0 : 1.0;
          if (u > std::max(fig.ulps - 1e-3, 1e-3) || r > std::max(fig.rel * (1 - 1e-6), 1e-10) || std::fabs(u - bound) < 1e-3 ||
              std::fabs(r - 0x1p-11) < 1e-9 || !std::isfinite(u)) {
            // measured again against the exact value
            const float v = std::fabs(x[i]);
            double pos = NAN, neg = NAN;
            if (f == kErf) {
              if (std::isinf(v)) pos = 1, neg = -1;
              else exact.Erf(v, pos, neg);
            } else if (f == kErfc) {
              if (std::isinf(v)) pos = 0, neg = 2;
              else exact.Erfc(v, pos, neg);
            } else {
              pos = exact.ErfInv(v, static_cast<double>(std::fabs(approx[i])));
              neg = -pos;
            }
            const double e = i < kChunk ? pos : neg;
            u = UlpError(out[i], e);
            r = RelError(out[i], e);
            ++fig.rechecked;
            if (u > fig.ulps) fig.ulps = u, fig.ulpsAt = Bits(x[i]);
            if (r > fig.rel) fig.rel = r, fig.relAt = Bits(x[i]);
          }
          fig.over += flavour == 0 ? u > 4 : flavour == 1 ? u > 1 : r > 0x1p-11;
        }
      }
    }
    std::lock_guard<std::mutex> g(lock);
    for (int s = 0; s < slots; ++s) total[s].Merge(mine[s]);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  std::printf("%s over every %sfloat (%s), against MPFR\n", fn.c_str(), every > 1 ? "sampled " : "",
              f == kErfInv ? "0 < |x| < 1" : "every non-NaN input");
  for (int s = 0; s < 18; ++s) {
    if (!chosen[s]) continue;
    for (int l = 0; l < libs; ++l) {
      const Figures& fig = total[l * 18 + s];
      std::printf("%s_%s_%-3s %s: %9.4f ulp at %-16.9g (0x%08X)  rel %.4g at %.9g  over bound %llu  NaN wrong %llu"
                  "  (%llu measured against MPFR)\n",
                  fn.c_str(), kCodes[s / 3], kFlavours[s % 3], l ? "old" : "new", fig.ulps,
                  static_cast<double>(FromBits(fig.ulpsAt)), fig.ulpsAt, fig.rel,
                  static_cast<double>(FromBits(fig.relAt)), static_cast<unsigned long long>(fig.over),
                  static_cast<unsigned long long>(fig.nanWrong), static_cast<unsigned long long>(fig.rechecked));
      if (l == 0 && libs == 2)
        std::printf("%s_%s_%-3s old against new: %llu elements differ in calls of 4096, %llu in calls of 7\n",
                    fn.c_str(), kCodes[s / 3], kFlavours[s % 3], static_cast<unsigned long long>(fig.blockDiff),
                    static_cast<unsigned long long>(fig.tailDiff));
    }
  }
  return 0;
}
