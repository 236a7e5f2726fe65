// IIR records of every kind built through the exported functions and filtered in calls of given lengths, with the
// conversions, signals and comparisons the filter tests share, and the road measurement of the design sweeps (the
// tests of tests/filters/test_iir_designs.cpp and test_iir_heldout.cpp, and tools/iir_road_sweep.cpp). Values travel as complex doubles
// (imaginary parts 0 for the real kinds).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_designs.h"
#include "frame/dispatch.h"
#include "quillon/waveprim.h"

namespace quillon::test {

using cd = std::complex<double>;
using Seq = std::vector<cd>;

// Tap and delay-line types of the records; data are 32f for the real kinds and 32fc for the complex ones.
enum class Kind { k32f, k32fc, k64f, k64fc };
inline const Kind kKinds[] = {Kind::k32f, Kind::k32fc, Kind::k64f, Kind::k64fc};
inline bool IsComplex(Kind k) { return k == Kind::k32fc || k == Kind::k64fc; }
inline bool IsWide(Kind k) { return k == Kind::k64f || k == Kind::k64fc; }
inline const char* Name(Kind k) {
  switch (k) {
    case Kind::k32f: return "32f";
    case Kind::k32fc: return "32fc";
    case Kind::k64f: return "64f";
    default: return "64fc";
  }
}

// A value as a record of kind k holds it (a tap or a delay-line value): rounded to single precision for the 32f
// kinds, the imaginary part dropped for the real ones.
inline cd AsTap(Kind k, cd v) {
  const double im = IsComplex(k) ? v.imag() : 0.0;
  if (IsWide(k)) return cd(v.real(), im);
  return cd(static_cast<float>(v.real()), static_cast<float>(im));
}
inline Seq AsTaps(Kind k, const Seq& v) {
  Seq out;
  for (const cd& x : v) out.push_back(AsTap(k, x));
  return out;
}

// Samples a single-precision signal holds exactly: uniform in [-1, 1), imaginary parts 0 for real data.
inline Seq Signal(size_t n, unsigned seed, bool complex, double scale = 1.0) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Seq x(n);
  for (cd& v : x) {
    const float re = static_cast<float>(scale * u(g));
    const float im = complex ? static_cast<float>(scale * u(g)) : 0.0f;
    v = cd(re, im);
  }
  return x;
}

inline std::vector<float> Re32(const Seq& v) {
  std::vector<float> out;
  for (const cd& x : v) out.push_back(static_cast<float>(x.real()));
  return out;
}
inline std::vector<Complex32f> C32(const Seq& v) {
  std::vector<Complex32f> out;
  for (const cd& x : v) out.push_back({static_cast<float>(x.real()), static_cast<float>(x.imag())});
  return out;
}
inline std::vector<double> Re64(const Seq& v) {
  std::vector<double> out;
  for (const cd& x : v) out.push_back(x.real());
  return out;
}
inline std::vector<Complex64f> C64(const Seq& v) {
  std::vector<Complex64f> out;
  for (const cd& x : v) out.push_back({x.real(), x.imag()});
  return out;
}
inline cd Of(float v) { return cd(v, 0.0); }
inline cd Of(Complex32f v) { return cd(v.re, v.im); }

// The spacing of single-precision values at |v|.
inline double Ulp32(double v) {
  const float f = static_cast<float>(std::fabs(v));
  if (f == 0.0f) return std::ldexp(1.0, -149);
  return static_cast<double>(std::nextafter(f, INFINITY)) - f;
}

// Call lengths covering a signal: 0 stands for one sample through the One function.
inline size_t Total(const std::vector<int>& calls) {
  size_t n = 0;
  for (int c : calls) n += c == 0 ? 1 : static_cast<size_t>(c);
  return n;
}

// Largest |got - want| and largest |want| over a run.
struct Deviation {
  double err = 0, peak = 0;
  size_t at = 0;
};
inline Deviation Compare(const Seq& got, const Seq& want) {
  Deviation d;
  for (size_t i = 0; i < want.size(); ++i) {
    const double e = std::abs(got[i] - want[i]);
    if (e > d.err) d.err = e, d.at = i;
    d.peak = std::max(d.peak, std::abs(want[i]));
  }
  return d;
}

// Outputs rounded once from double: each part within half an ulp of the double value, plus what the different order
// of the double-precision sums can move it.
inline void ExpectRoundedOnce(const Seq& got, const Seq& want, double peak, const std::string& what,
                              double rel = 1e-12) {
  for (size_t i = 0; i < want.size(); ++i) {
    const double slack = rel * (peak + 1.0);
    ASSERT_LE(std::fabs(got[i].real() - want[i].real()), 0.5 * Ulp32(want[i].real()) + slack) << what << " at " << i;
    ASSERT_LE(std::fabs(got[i].imag() - want[i].imag()), 0.5 * Ulp32(want[i].imag()) + slack) << what << " at " << i;
  }
}

// ---- IIR records --------------------------------------------------------------------------------------------------

// An IIR record of one kind built by InitAlloc, filtered through the exported functions.
class IirRecord {
 public:
  // Order N: taps b0..bN, a0..aN; dly: N values or null.
  IirRecord(Kind k, const Seq& taps, int order, const Seq* dly) : k_(k) {
    switch (k) {
      case Kind::k32f: {
        const std::vector<float> t = Re32(taps), d = dly ? Re32(*dly) : std::vector<float>();
        status = tulsIIRInitAlloc_32f(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k32fc: {
        const std::vector<Complex32f> t = C32(taps), d = dly ? C32(*dly) : std::vector<Complex32f>();
        status = tulsIIRInitAlloc_32fc(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64f: {
        const std::vector<double> t = Re64(taps), d = dly ? Re64(*dly) : std::vector<double>();
        status = tulsIIRInitAlloc64f_32f(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
      case Kind::k64fc: {
        const std::vector<Complex64f> t = C64(taps), d = dly ? C64(*dly) : std::vector<Complex64f>();
        status = tulsIIRInitAlloc64fc_32fc(&s_, t.data(), order, dly ? d.data() : nullptr);
        break;
      }
    }
  }
  // Biquad cascade (32f or 32fc): six taps per section; dly: 2 values per section or null.
  IirRecord(Kind k, const Seq& six, const Seq* dly) : k_(k) {
    const int sections = static_cast<int>(six.size() / 6);
    if (k == Kind::k32f) {
      const std::vector<float> t = Re32(six), d = dly ? Re32(*dly) : std::vector<float>();
      status = tulsIIRInitAlloc_BiQuad_32f(&s_, t.data(), sections, dly ? d.data() : nullptr);
    } else {
      const std::vector<Complex32f> t = C32(six), d = dly ? C32(*dly) : std::vector<Complex32f>();
      status = tulsIIRInitAlloc_BiQuad_32fc(&s_, t.data(), sections, dly ? d.data() : nullptr);
    }
  }
  IirRecord(const IirRecord&) = delete;
  IirRecord& operator=(const IirRecord&) = delete;
  ~IirRecord() {
    if (status != tulStsNoErr) return;
    switch (k_) {
      case Kind::k32f: tulsIIRFree_32f(s_); break;
      case Kind::k32fc: tulsIIRFree_32fc(s_); break;
      case Kind::k64f: tulsIIRFree64f_32f(s_); break;
      case Kind::k64fc: tulsIIRFree64fc_32fc(s_); break;
    }
  }

  // Filters x in calls of the given lengths (0: one sample through the One function).
  Seq Filter(const Seq& x, const std::vector<int>& calls) {
    if (offset >= 0) return FilterStream(x, calls);
    Seq y;
    size_t at = 0;
    for (int c : calls) {
      const int len = c == 0 ? 1 : c;
      const Seq part(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at + len));
      at += static_cast<size_t>(len);
      StatusCode st = tulStsNoErr;
      if (IsComplex(k_)) {
        const std::vector<Complex32f> in = C32(part);
        std::vector<Complex32f> out(static_cast<size_t>(len));
        const bool wide = IsWide(k_);
        if (c == 0) {
          st = wide ? tulsIIROne64fc_32fc(in[0], out.data(), s_) : tulsIIROne_32fc(in[0], out.data(), s_);
        } else if (inPlace) {
          out = in;
          st = wide ? tulsIIR64fc_32fc_I(out.data(), len, s_) : tulsIIR_32fc_I(out.data(), len, s_);
        } else {
          st = wide ? tulsIIR64fc_32fc(in.data(), out.data(), len, s_) : tulsIIR_32fc(in.data(), out.data(), len, s_);
        }
        for (const Complex32f& v : out) y.push_back(Of(v));
      } else {
        const std::vector<float> in = Re32(part);
        std::vector<float> out(static_cast<size_t>(len));
        const bool wide = IsWide(k_);
        if (c == 0) {
          st = wide ? tulsIIROne64f_32f(in[0], out.data(), s_) : tulsIIROne_32f(in[0], out.data(), s_);
        } else if (inPlace) {
          out = in;
          st = wide ? tulsIIR64f_32f_I(out.data(), len, s_) : tulsIIR_32f_I(out.data(), len, s_);
        } else {
          st = wide ? tulsIIR64f_32f(in.data(), out.data(), len, s_) : tulsIIR_32f(in.data(), out.data(), len, s_);
        }
        for (float v : out) y.push_back(Of(v));
      }
      EXPECT_EQ(st, tulStsNoErr);
    }
    return y;
  }

  // The same with the whole stream in one source and one destination array (one array in place), starting `offset`
  // bytes past a 64-byte boundary, each call at its place in the stream: the same addresses in every run, so that
  // the alignment the complex block method's grouping depends on is the same too.
  Seq FilterStream(const Seq& x, const std::vector<int>& calls) {
    const size_t n = x.size(), floats = IsComplex(k_) ? 2 * n : n;
    // Left uncleared: the source is written whole below and the calls cover the whole destination (clearing took
    // a third of the sweeps' time outside the library).
    const std::unique_ptr<float[]> mem(new float[2 * floats + 64]);
    float* const src = mem.get() + (64 - reinterpret_cast<uintptr_t>(mem.get()) % 64) % 64 / 4 + size_t(offset) / 4;
    float* const dst = inPlace ? src : src + (floats + 15) / 16 * 16;
    if (IsComplex(k_)) {
      for (size_t i = 0; i < n; ++i) src[2 * i] = float(x[i].real()), src[2 * i + 1] = float(x[i].imag());
    } else {
      for (size_t i = 0; i < n; ++i) src[i] = float(x[i].real());
    }
    const bool wide = IsWide(k_);
    size_t at = 0;
    for (int c : calls) {
      const int len = c == 0 ? 1 : c;
      StatusCode st = tulStsNoErr;
      if (IsComplex(k_)) {
        Complex32f* const in = reinterpret_cast<Complex32f*>(src) + at;
        Complex32f* const out = reinterpret_cast<Complex32f*>(dst) + at;
        if (c == 0) st = wide ? tulsIIROne64fc_32fc(*in, out, s_) : tulsIIROne_32fc(*in, out, s_);
        else if (inPlace) st = wide ? tulsIIR64fc_32fc_I(out, len, s_) : tulsIIR_32fc_I(out, len, s_);
        else st = wide ? tulsIIR64fc_32fc(in, out, len, s_) : tulsIIR_32fc(in, out, len, s_);
      } else {
        if (c == 0) st = wide ? tulsIIROne64f_32f(src[at], dst + at, s_) : tulsIIROne_32f(src[at], dst + at, s_);
        else if (inPlace) st = wide ? tulsIIR64f_32f_I(dst + at, len, s_) : tulsIIR_32f_I(dst + at, len, s_);
        else st = wide ? tulsIIR64f_32f(src + at, dst + at, len, s_) : tulsIIR_32f(src + at, dst + at, len, s_);
      }
      if (st != tulStsNoErr) ADD_FAILURE() << "status " << st;
      at += size_t(len);
    }
    Seq y;
    y.reserve(at);
    if (IsComplex(k_)) {
      for (size_t i = 0; i < at; ++i) y.emplace_back(dst[2 * i], dst[2 * i + 1]);
    } else {
      for (size_t i = 0; i < at; ++i) y.emplace_back(dst[i]);
    }
    return y;
  }

  const IIRState* state() const { return s_; }

  // Keeps the whole state as built (header, taps, tables, delay line, work buffers: the layout of the level it was
  // built at), so that Restore puts the record back as it was built and one record serves many inputs without
  // being built again. The state lies at the same address, so its pointers stay valid.
  void Keep() {
    const int32_t n = s_->sectionCount > 0 ? s_->sectionCount : s_->order;
    const int64_t bytes = iir::LayoutFor(s_->id, frame::CurrentLevel(), n).end;
    kept_.assign(reinterpret_cast<const uint8_t*>(s_), reinterpret_cast<const uint8_t*>(s_) + bytes);
  }
  void Restore() { std::memcpy(static_cast<void*>(s_), kept_.data(), kept_.size()); }
  // The road the record took when built, and the test seam that forces one: iir::kStepsOnly takes one-sample
  // steps in every block, 0 the block method.
  int32_t road() const { return s_->road; }
  void SetRoad(int32_t road) { s_->road = road; }

  StatusCode status = tulStsNoErr;
  bool inPlace = false;  // block calls through the _I forms
  int offset = -1;       // >= 0 (a multiple of 4): FilterStream, the arrays this many bytes past a 64-byte boundary

 private:
  Kind k_;
  IIRState* s_ = nullptr;
  std::vector<uint8_t> kept_;
};

// ---- The road measurement of the design sweeps ---------------------------------------------------------------------

// One record of a design sweep: a design's taps as a record of kind k holds them (direct form or cascade).
struct SweepRecord {
  const Design* design;
  Kind kind;
  bool cascade;
  std::vector<Seq> held;  // each filter's b0..bN, a0..aN (a0 = 1)
  std::string Name() const {
    return design->name + ", " + quillon::test::Name(kind) + (cascade ? " cascade" : " direct");
  }
  std::unique_ptr<IirRecord> Build() const {
    Seq flat;
    for (const Seq& t : held) flat.insert(flat.end(), t.begin(), t.end());
    std::unique_ptr<IirRecord> r = cascade ? std::make_unique<IirRecord>(kind, flat, nullptr)
                                           : std::make_unique<IirRecord>(kind, flat, int(held[0].size() / 2) - 1, nullptr);
    r->offset = 0;  // the arrays on a 64-byte boundary: the same grouping in every run
    return r;
  }
};
// Every record of the designs whose held taps are stable: direct forms of the four kinds, cascades of 32f and 32fc
// (the kinds with double-precision taps have no cascades); of the designs with complex taps of their own, the
// complex kinds alone.
inline std::vector<SweepRecord> SweepRecords(const std::vector<Design>& designs) {
  std::vector<SweepRecord> out;
  for (const Design& d : designs)
    for (Kind k : kKinds)
      for (bool cascade : {false, true}) {
        if ((cascade && IsWide(k)) || (d.complex && !IsComplex(k))) continue;
        std::vector<Seq> held = HeldTaps(d, cascade, IsComplex(k), IsWide(k));
        if (!held.empty()) out.push_back({&d, k, cascade, std::move(held)});
      }
  return out;
}

constexpr size_t kSweepLength = 6000;

// The sweeps' rows of records: 32f direct, 32f cascade, 32fc direct, 32fc cascade, 64f, 64fc.
constexpr int kRecordRows = 6;
inline int RecordRow(const SweepRecord& r) {
  return IsWide(r.kind) ? 4 + (r.kind == Kind::k64fc) : 2 * IsComplex(r.kind) + r.cascade;
}
inline const char* RecordRowName(int row) {
  const char* const names[kRecordRows] = {"32f direct", "32f cascade", "32fc direct", "32fc cascade", "64f", "64fc"};
  return names[row];
}

// Call lengths covering L: mostly long (crossing the 1024-sample blocks), some short, some One calls (0).
inline std::vector<int> RandomCalls(size_t L, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<int> calls;
  for (size_t left = L; left > 0;) {
    const unsigned pick = g() % 8;
    size_t len = pick == 0 ? 1 : pick < 3 ? 1 + g() % 40 : 100 + g() % 2400;
    int c = pick == 0 ? 0 : int(len);
    if (len > left) len = left, c = int(left);
    calls.push_back(c);
    left -= len;
  }
  return calls;
}

// One input through one record forced onto each road, one long call each, against the recurrence on its taps (the
// recurrence and the floor do not depend on the level: Expect makes them once, RunRoads measures at a level).
struct RoadRun {
  const Input* input = nullptr;
  Seq want;
  double floor = 0;
  Error blocks, steps;
  double Ratio() const { return blocks.err == 0 ? 0 : steps.err == 0 ? INFINITY : blocks.err / steps.err; }
  bool BlocksSound() const { return Sound(blocks, steps, floor); }
  bool BlocksWithin4() const { return blocks.finite && blocks.err <= 4 * steps.err; }
};
inline RoadRun Expect(const SweepRecord& rec, const Input& in) {
  RoadRun run;
  run.input = &in;
  run.want = Recurrence(rec.held, in.x);
  run.floor = SoundFloor(in.x, run.want);
  return run;
}
// The record must have been Kept; it is left restored, on its built road.
inline void RunRoads(IirRecord& r, RoadRun& run) {
  const std::vector<int> whole = {int(run.input->x.size())};
  for (int32_t road : {iir::kStepsOnly, int32_t{0}}) {
    r.Restore();
    r.SetRoad(road);
    (road ? run.steps : run.blocks) = Deviates(r.Filter(run.input->x, whole), run.want);
  }
  r.Restore();
}
// Every input through both roads; the runs point into inputs, which must outlive them.
inline std::vector<RoadRun> RunEveryRoad(const SweepRecord& rec, IirRecord& r, const std::vector<Input>& inputs) {
  std::vector<RoadRun> runs;
  for (const Input& in : inputs) {
    runs.push_back(Expect(rec, in));
    RunRoads(r, runs.back());
  }
  return runs;
}

// What forced blocks do over every input: unsound on some input; within 4 times the steps' error on every one;
// or between. A record whose one-sample steps are not finite on some input has no road that serves it (its
// rounded taps are beyond single-precision arithmetic although stable): the sweeps leave it out.
enum class Verdict { kWithin4, kBetween, kUnsound, kNoRoad };
inline const char* VerdictName(Verdict v) {
  const char* const names[] = {"within4", "between", "unsound", "no-road"};
  return names[int(v)];
}
// draws: with Inputs' more draws (else over the test's own inputs alone).
inline Verdict Judge(const std::vector<RoadRun>& runs, bool draws = true) {
  for (const RoadRun& run : runs)
    if (!run.steps.finite && (draws || !run.input->draw)) return Verdict::kNoRoad;
  bool within4 = true;
  for (const RoadRun& run : runs) {
    if (!draws && run.input->draw) continue;
    if (!run.BlocksSound()) return Verdict::kUnsound;
    within4 = within4 && run.BlocksWithin4();
  }
  return within4 ? Verdict::kWithin4 : Verdict::kBetween;
}

// ---- The held-out judging -----------------------------------------------------------------------------------------

// The judging of the drawn sets (tests/filters/iir_design_sets.h; tools/iir_road_sweep.cpp --judge issue and the
// held-out test): each record, at each level with a block method, is fed every input of HeldOutInputs forced onto the
// block method in each call pattern -- one call; calls of random lengths across the 1024-sample blocks, some through
// the One function; the same in place -- and forced onto one-sample steps in one call, each against the long-double
// recurrence on its taps. Forced blocks are sound where finite and within 16 times the steps' error or within the
// floor (2^-20 of the larger of the input's and the output's peak). A record's class over every input and pattern:
// no road (its steps not finite on some input: left out), or the largest ratio r of the blocks' error to the steps'
// (0 where both are within the floor), whether its blocks stay within the floor everywhere, and where they are not
// sound.
enum { kOneCall, kRandomCalls, kRandomInPlace, kCallPatterns };
inline const char* CallPatternName(int p) {
  const char* const names[kCallPatterns] = {"one call", "random calls", "random calls in place"};
  return names[p];
}

struct HeldOutRun {
  const Input* input = nullptr;
  Seq want;
  double floor = 0;
  std::vector<int> calls[kCallPatterns];
  Error steps, blocks[kCallPatterns];
  double Ratio(int p) const {
    const Error& b = blocks[p];
    if (!b.finite) return INFINITY;
    if (b.err <= floor && steps.err <= floor) return 0;
    return b.err == 0 ? 0 : steps.err == 0 ? INFINITY : b.err / steps.err;
  }
};
// The recurrence, floor and call patterns of each input (the same at every level); the runs point into inputs, which
// must outlive them. The random calls' lengths come from the design's seed.
inline std::vector<HeldOutRun> ExpectHeldOut(const SweepRecord& rec, const std::vector<Input>& inputs) {
  std::vector<HeldOutRun> runs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    HeldOutRun& run = runs[i];
    const Seq& x = inputs[i].x;
    run.input = &inputs[i];
    run.want = Recurrence(rec.held, x);
    run.floor = SoundFloor(x, run.want);
    run.calls[kOneCall] = {int(x.size())};
    run.calls[kRandomCalls] = RandomCalls(x.size(), rec.design->seed + 2 * unsigned(i) + 1);
    run.calls[kRandomInPlace] = RandomCalls(x.size(), rec.design->seed + 2 * unsigned(i) + 2);
  }
  return runs;
}
// Both roads of one input at the current level; the record must have been Kept, and is left restored, on its built
// road.
inline void RunHeldOut(IirRecord& r, HeldOutRun& run) {
  r.Restore();
  r.SetRoad(iir::kStepsOnly);
  run.steps = Deviates(r.Filter(run.input->x, run.calls[kOneCall]), run.want);
  for (int p = 0; p < kCallPatterns; ++p) {
    r.Restore();
    r.SetRoad(0);
    r.inPlace = p == kRandomInPlace;
    run.blocks[p] = Deviates(r.Filter(run.input->x, run.calls[p]), run.want);
  }
  r.inPlace = false;
  r.Restore();
}

struct HeldOutClass {
  bool noRoad = false;
  double r = 0;                      // the largest ratio over every input and pattern
  std::string worst = "-";           // its input and pattern (none where every ratio is 0)
  bool underFloor = true;            // forced blocks finite and within the floor on every input and pattern
  std::vector<std::string> unsound;  // the inputs and patterns where forced blocks are not sound
};
inline HeldOutClass ClassifyHeldOut(const std::vector<HeldOutRun>& runs) {
  HeldOutClass c;
  for (const HeldOutRun& run : runs)
    if (!run.steps.finite) {
      c.noRoad = true, c.worst = run.input->name + " (steps not finite)";
      return c;
    }
  for (const HeldOutRun& run : runs)
    for (int p = 0; p < kCallPatterns; ++p) {
      const Error& b = run.blocks[p];
      const double ratio = run.Ratio(p);
      if (ratio > c.r) c.r = ratio, c.worst = run.input->name + " (" + CallPatternName(p) + ")";
      c.underFloor = c.underFloor && b.finite && b.err <= run.floor;
      if (!Sound(b, run.steps, run.floor)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ": %.3g times%s", ratio, b.finite ? "" : ", not finite");
        c.unsound.push_back(run.input->name + " (" + CallPatternName(p) + buf + ")");
      }
    }
  return c;
}

// Runs f(i) for i in [begin, end) on the threads; with one, on the caller's own (no thread started).
template <typename F>
void Parallel(int threads, size_t begin, size_t end, F f) {
  if (threads <= 1) {
    for (size_t i = begin; i < end; ++i) f(i);
    return;
  }
  std::atomic<size_t> next{begin};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < end;) f(i);
    });
  for (std::thread& t : pool) t.join();
}

// The sweeps' loop over records and levels: records in chunks of `chunk`, prepare(i) making what does not depend
// on the level (record i's inputs and recurrences) once for each record of a chunk, then each level in turn set
// and judge(level, i, prepared) called for every record of the chunk; both on `threads` threads (with one, in the
// records' order). Leaves the detected level set.
template <class Prepared, class Prepare, class Judge>
void ByChunkAndLevel(size_t records, const std::vector<int>& levels, int threads, size_t chunk, Prepare prepare,
                     Judge judge) {
  for (size_t begin = 0; begin < records; begin += chunk) {
    const size_t end = std::min(records, begin + chunk);
    std::vector<Prepared> prepared(end - begin);
    Parallel(threads, begin, end, [&](size_t i) { prepared[i - begin] = prepare(i); });
    for (int level : levels) {
      frame::SetLevelForTesting(level);
      Parallel(threads, begin, end, [&](size_t i) { judge(level, i, prepared[i - begin]); });
    }
  }
  frame::SetLevelForTesting(frame::DetectedLevel());
}

// One record judged at one level. A record that fails to build has no road ("build failed" its worst) and takes
// no steps.
struct HeldOutOutcome {
  StatusCode status = tulStsNoErr;  // of the build
  bool steps = false;               // the record as built takes one-sample steps
  HeldOutClass c;
};
// Every record at each of the levels, indexed [level][record] (levels not asked left default), judged a chunk of
// records at a time (ByChunkAndLevel).
inline std::vector<std::vector<HeldOutOutcome>> JudgeHeldOut(const std::vector<SweepRecord>& records,
                                                             const std::vector<int>& levels, int threads,
                                                             size_t chunk) {
  std::vector<std::vector<HeldOutOutcome>> out(7, std::vector<HeldOutOutcome>(records.size()));  // mx..l9
  struct Prepared {
    std::vector<Input> inputs;
    std::vector<HeldOutRun> runs;
  };
  ByChunkAndLevel<Prepared>(
      records.size(), levels, threads, chunk,
      [&](size_t i) {
        Prepared p;
        p.inputs = HeldOutInputs(*records[i].design, IsComplex(records[i].kind), kSweepLength);
        p.runs = ExpectHeldOut(records[i], p.inputs);
        return p;
      },
      [&](int level, size_t i, Prepared& p) {
        HeldOutOutcome& o = out[size_t(level)][i];
        std::unique_ptr<IirRecord> r = records[i].Build();
        o.status = r->status;
        if (r->status != tulStsNoErr) {
          o.c.noRoad = true, o.c.worst = "build failed";
          return;
        }
        r->Keep();
        o.steps = iir::StepsOnly(r->state());
        for (HeldOutRun& run : p.runs) RunHeldOut(*r, run);
        o.c = ClassifyHeldOut(p.runs);
      });
  return out;
}

// The rates asked of the road decision: among the records whose largest ratio is within each bound, the share
// that take one-sample steps as built should stay within the limit, and records whose blocks stay within the floor
// everywhere should keep them; records that keep their blocks must be sound (faults). kHeldOutHeld: the shares the
// decision holds on the held-out set at every level, which the test asserts (the limit within 4 times at every
// level; the first two at none yet: the tool prints FAILS beside a level's line).
constexpr double kHeldOutBounds[3] = {1, 1.5, 4};
constexpr double kHeldOutLimits[3] = {0.005, 0.01, 0.05};
constexpr double kHeldOutHeld[3] = {0.016, 0.016, 0.05};
struct HeldOutTally {
  int records = 0, noRoad = 0, steps = 0;
  int within[3] = {}, stepping[3] = {};  // records within each bound, and of them those taking steps
  int under = 0, underSteps = 0;         // records within the floor everywhere, and of them those taking steps
  int faults = 0;                        // records keeping blocks that are unsound somewhere
  void Add(const HeldOutClass& c, bool takesSteps) {
    ++records;
    if (c.noRoad) {
      ++noRoad;
      return;
    }
    steps += takesSteps;
    for (int i = 0; i < 3; ++i)
      if (c.r <= kHeldOutBounds[i]) ++within[i], stepping[i] += takesSteps;
    under += c.underFloor, underSteps += c.underFloor && takesSteps;
    faults += !takesSteps && !c.unsound.empty();
  }
  HeldOutTally& operator+=(const HeldOutTally& o) {
    records += o.records, noRoad += o.noRoad, steps += o.steps;
    for (int i = 0; i < 3; ++i) within[i] += o.within[i], stepping[i] += o.stepping[i];
    under += o.under, underSteps += o.underSteps, faults += o.faults;
    return *this;
  }
  double Rate(int i) const { return within[i] ? double(stepping[i]) / within[i] : 0; }
  bool Meets() const {
    for (int i = 0; i < 3; ++i)
      if (stepping[i] > kHeldOutLimits[i] * within[i]) return false;
    return underSteps == 0 && faults == 0;
  }
};
inline std::string HeldOutHeader() {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%-5s %-13s %7s %7s %7s  %-20s %-20s %-20s %-13s %6s", "level", "kind", "records",
                "no-road", "steps", "r<=1: steps/n", "r<=1.5: steps/n", "r<=4: steps/n", "floor: steps/n", "faults");
  return buf;
}
inline std::string HeldOutRow(const char* level, const char* kind, const HeldOutTally& t) {
  char cell[3][40], under[40], buf[256];
  for (int i = 0; i < 3; ++i)
    std::snprintf(cell[i], sizeof cell[i], "%d/%d %.2f%%", t.stepping[i], t.within[i], 100 * t.Rate(i));
  std::snprintf(under, sizeof under, "%d/%d", t.underSteps, t.under);
  std::snprintf(buf, sizeof buf, "%-5s %-13s %7d %7d %7d  %-20s %-20s %-20s %-13s %6d", level, kind, t.records,
                t.noRoad, t.steps, cell[0], cell[1], cell[2], under, t.faults);
  return buf;
}
// A record's line: design, kind, level, road as built, r, where r is largest, where forced blocks are unsound.
inline std::string HeldOutLine(const SweepRecord& rec, const char* level, bool takesSteps, const HeldOutClass& c) {
  std::string s = rec.design->name + "\t" + quillon::test::Name(rec.kind) + (rec.cascade ? " cascade" : " direct") +
                  "\t" + level + "\t" + (takesSteps ? "steps" : "blocks") + "\t";
  char buf[64];
  if (c.noRoad) std::snprintf(buf, sizeof buf, "no-road");
  else std::snprintf(buf, sizeof buf, "r %.3g%s", c.r, c.underFloor ? " (within the floor)" : "");
  s += buf + std::string("\t") + c.worst + "\t";
  for (size_t i = 0; i < c.unsound.size(); ++i) s += (i ? "; " : "") + c.unsound[i];
  if (c.unsound.empty()) s += "-";
  return s;
}

}  // namespace quillon::test
