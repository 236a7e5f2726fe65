// Standard filter designs and common sections through every IIR record kind at every level, on both roads. The
// designs (tests/filters/iir_designs.h) are made as scipy.signal makes them: Butterworth, Chebyshev I (1 dB ripple),
// Chebyshev II (40 dB stopband), elliptic (both) and Bessel (phase-normalised) analog prototypes, low-, high-,
// band-pass and band-stop, by the bilinear transform with the cutoffs prewarped (fractions of the Nyquist
// frequency; the gain 1 in the passband); two-pole resonators and notches with poles to 1e-4 from the unit circle;
// the audio equaliser's peaking and shelving biquads (the usual cookbook formulas, 20 Hz to 20 kHz at 48 kHz); DC
// blockers. Each design is taken as a direct-form record (order N) and as a biquad cascade (poles paired with the
// nearest zeros), with single-precision taps rounded from the design and with double-precision taps straight from
// it (direct forms only), real and complex (the complex taps turn the response by 0.3 rad per sample, the inputs
// with them), and only where the taps the record holds are stable. tools/iir_road_sweep.cpp prints what each road
// does over a wider sweep of the same families. test_iir_heldout.cpp judges the road decision on the stored held-out
// set of drawn designs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_design_data.h"
#include "filters/iir_designs.h"
#include "filters/iir_records.h"
#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class IirDesigns : public LevelTest {};

// The records are fed the sweep's inputs (noise, noise over 100, slow sines, steps, impulses, an alternating
// input, a held quarter turn, and both with a constant at two more sizes, a tone at the poles' frequency, tones at
// the band's edges, a chirp). Each record is measured on both roads through the test seam (its road word written
// after it is built): a long call forced onto the block method and one forced onto one-sample steps, against the
// long-double recurrence on its own taps. Then, as built:
// (1) every long call -- one call, calls of random lengths across the 1024-sample blocks (some through the One
//     function), the same in place -- is sound: finite, and within 16 times the error of one-sample steps or within
//     2^-20 of the larger of the input's and the output's peak;
// (2) how many records whose forced blocks stay within 4 times the steps' error on every input take one-sample
//     steps all the same is printed: the decision keeps the blocks of most of them, not all (it reads the taps and
//     tables and must never keep unsound ones), and such a record is still sound, only slower.
// mx takes one-sample steps on both roads: there every call need only be finite. Records whose one-sample steps
// are not finite on some input (stable rounded taps beyond single-precision arithmetic) are left out: no road
// serves them. One call on the built road is the forced run of that road (the road word is all they differ in).
// The plain build runs the Butterworth and Chebyshev grid (orders 2 to 8 and 12, 16; cutoffs 0.002 to 0.45) and a
// few of each other family; the sanitizer build's light form a few of each.

const std::vector<Design>& SweepSet() {
  static const std::vector<Design> designs = SweepDesigns(LightSweep() ? Sweep::kLight : Sweep::kTest);
  return designs;
}

// One level's long calls over the sweep: the counts it prints and the failures it tells in full.
struct LongCallsAtLevel {
  bool judged = false;
  size_t records = 0;
  int unsound = 0, misses = 0, calls = 0, stepping = 0, verdicts[4] = {};
  std::vector<std::string> failures;  // build failures, then the first unsound long calls
};

// Every supported level judged once, a few records at a time: a record's inputs and long-double recurrences do not
// depend on the level, so they are made once for all of them.
const std::vector<LongCallsAtLevel>& LongCalls() {
  static const std::vector<LongCallsAtLevel> judged = [] {
    const size_t kShown = 20;  // failures told in full; the rest counted
    const size_t kChunk = 16;  // records whose inputs and recurrences are held at once
    const size_t L = kSweepLength;
    const std::vector<int> whole = {int(L)};
    std::vector<LongCallsAtLevel> out(kL9 + 1);
    const std::vector<int> levels = SupportedLevels();
    const std::vector<SweepRecord> records = SweepRecords(SweepSet());
    for (int l : levels) out[size_t(l)].judged = true, out[size_t(l)].records = records.size();
    struct Prepared {
      std::vector<Input> inputs;
      std::vector<RoadRun> runs;
    };
    ByChunkAndLevel<Prepared>(
        records.size(), levels, 1, kChunk,
        [&](size_t i) {
          Prepared p;
          p.inputs = Inputs(*records[i].design, IsComplex(records[i].kind), L, 7u);
          for (const Input& in : p.inputs) p.runs.push_back(Expect(records[i], in));
          return p;
        },
        [&](int level, size_t i, Prepared& p) {
          LongCallsAtLevel& j = out[size_t(level)];
          const char* const lv = frame::kLevelCode[level];
          const SweepRecord& rec = records[i];
          std::unique_ptr<IirRecord> r = rec.Build();
          if (r->status != tulStsNoErr) {
            j.failures.push_back(rec.Name() + ": status " + std::to_string(r->status));
            return;
          }
          r->Keep();
          const bool steps = iir::StepsOnly(r->state());
          std::vector<RoadRun>& rs = p.runs;
          for (RoadRun& run : rs) RunRoads(*r, run);
          const Verdict v = Judge(rs);
          ++j.verdicts[int(v)];
          if (v == Verdict::kNoRoad) return;  // one-sample steps not finite: no road serves these taps
          j.stepping += steps;
          for (size_t k = 0; k < rs.size(); ++k) {
            const RoadRun& run = rs[k];
            const std::vector<int> random = RandomCalls(L, 11u + unsigned(k)),
                                   randomInPlace = RandomCalls(L, 97u + unsigned(k));
            const struct {
              const char* name;
              const std::vector<int>* calls;
              bool inPlace;
            } patterns[] = {{"one call", &whole, false}, {"random calls", &random, false},
                            {"random calls in place", &randomInPlace, true}};
            for (const auto& pattern : patterns) {
              Error e = steps ? run.steps : run.blocks;  // one call on the built road: the forced run of that road
              if (pattern.calls != &whole) {
                r->Restore();
                r->inPlace = pattern.inPlace;
                e = Deviates(r->Filter(run.input->x, *pattern.calls), run.want);
                r->inPlace = false;
              }
              ++j.calls;
              // mx has no road to choose: a cut of odd length mixes its two-sample steps with one-sample steps,
              // which round differently; there a call need only be finite.
              if (level == 0 ? e.finite : Sound(e, run.steps, run.floor)) continue;
              if (size_t(++j.unsound) > kShown) continue;
              std::ostringstream m;
              m << rec.Name() << " at " << lv << " (" << (steps ? "one-sample steps" : "blocks") << " as built), "
                << run.input->name << ", " << pattern.name << ": error " << e.err << ", " << e.err / run.steps.err
                << " times the one-sample steps' " << run.steps.err << ", floor " << run.floor
                << (e.finite ? "" : ", not finite");
              j.failures.push_back(m.str());
            }
          }
          j.misses += level > 0 && v == Verdict::kWithin4 && steps;
        });
    return out;
  }();
  return judged;
}

TEST_P(IirDesigns, LongCallsAreSound) {
  const LongCallsAtLevel& j = LongCalls()[size_t(level())];
  ASSERT_TRUE(j.judged);
  const char* const lv = frame::kLevelCode[level()];
  for (const std::string& f : j.failures) ADD_FAILURE() << f;
  EXPECT_EQ(j.unsound, 0) << "long calls not sound at " << lv << ", of " << j.calls;
  std::printf("%s: %zu records (%d within 4x, %d between, %d unsound in blocks, %d left out: steps not finite), %d "
              "take one-sample steps; %d of %d long calls not sound, %d records within 4x taking steps\n",
              lv, j.records, j.verdicts[0], j.verdicts[1], j.verdicts[2], j.verdicts[3],
              j.stepping, j.unsound, j.calls, j.misses);
}

// Each size of a held input is one draw of both roads' rounding, and the steps' deviation on a tone that lies in a
// resonance changes with the draw far more than the blocks' steady part: records whose blocks stray 6 to 12 times as
// far as their steps on the sweep's inputs may pass 16 times on another size. These did at some level before their
// blocks were weighed so (resonators beside 0 and, with complex data, beside the turned constants; a Bessel
// high-pass on the alternating input): 8 and 32 more sizes of each held input and as many more noises, one call on
// the road each record takes, every long call sound.
TEST_P(IirDesigns, MoreDrawsOfHeldInputsAreSound) {
  static const std::vector<Design> designs = {
      MakeResonator(false, 0.9, 0.002), MakeResonator(false, 0.99, 0.002), MakeResonator(false, 0.9, 0.01),
      MakeResonator(false, 0.95, 0.01), MakeStandard(Proto::kBessel, Band::kHigh, 3, 0.2)};
  static const std::vector<SweepRecord> records = SweepRecords(designs);
  const char* const lv = frame::kLevelCode[level()];
  int calls = 0, unsound = 0;
  for (const SweepRecord& rec : records) {
    std::unique_ptr<IirRecord> r = rec.Build();
    ASSERT_EQ(r->status, tulStsNoErr) << rec.Name();
    r->Keep();
    const bool steps = iir::StepsOnly(r->state());
    for (int draws : {8, 32}) {
      const std::vector<Input> inputs = Inputs(*rec.design, IsComplex(rec.kind), kSweepLength, 7u, draws);
      const std::vector<RoadRun> runs = RunEveryRoad(rec, *r, inputs);
      if (Judge(runs) == Verdict::kNoRoad) continue;  // one-sample steps not finite: no road serves these taps
      for (const RoadRun& run : runs) {
        const Error& e = steps ? run.steps : run.blocks;
        ++calls;
        if (level() == 0 ? e.finite : Sound(e, run.steps, run.floor)) continue;
        ++unsound;
        ADD_FAILURE() << rec.Name() << " at " << lv << " (" << (steps ? "one-sample steps" : "blocks")
                      << " as built), " << run.input->name << ": error " << e.err << ", " << e.err / run.steps.err
                      << " times the one-sample steps' " << run.steps.err << ", floor " << run.floor;
      }
    }
  }
  EXPECT_EQ(unsound, 0) << "long calls not sound at " << lv << ", of " << calls;
}

// High shelves with gain lift the output after an impulse above the impulse itself, and so the floor the blocks'
// errors from it are weighed against: wherever their forced blocks stay within 4 times the steps' error on every
// input, these records keep their blocks (the complex ones once took steps for an impulse's errors within the floor).
TEST_P(IirDesigns, ShelvesWithGainKeepTheirBlocks) {
  if (level() == 0) GTEST_SKIP() << "mx has no block method";
  static const std::vector<Design> designs = {MakeEq(Eq::kHighShelf, 2000, 0.707, 18),
                                              MakeEq(Eq::kHighShelf, 2000, 0.5, 18),
                                              MakeEq(Eq::kHighShelf, 2000, 0.707, 6)};
  static const std::vector<SweepRecord> records = SweepRecords(designs);
  int within4 = 0;
  for (const SweepRecord& rec : records) {
    std::unique_ptr<IirRecord> r = rec.Build();
    ASSERT_EQ(r->status, tulStsNoErr) << rec.Name();
    r->Keep();
    const std::vector<Input> inputs = Inputs(*rec.design, IsComplex(rec.kind), kSweepLength, 7u);
    if (Judge(RunEveryRoad(rec, *r, inputs)) != Verdict::kWithin4) continue;
    ++within4;
    EXPECT_FALSE(iir::StepsOnly(r->state())) << rec.Name() << " at " << frame::kLevelCode[level()]
                                             << ": within 4 times on every input, yet takes one-sample steps";
  }
  EXPECT_GT(within4, 0);
}

// The reference's table of records taking one-sample steps by cutoff: Butterworth and Chebyshev I and II low- and
// high-passes of orders 2, 3, 4, 6 and 8 (the designs of tools/compare_iir_designs), as 32f direct forms, 32f
// cascades and 64f direct forms, counted where their held taps are stable. u8, n8 and y8 decide as m7 does; e9 and
// l9 have counts of their own.
TEST_P(IirDesigns, StepsByCutoffAsTheReferenceCountsThem) {
  if (level() == kMX) GTEST_SKIP() << "mx has no block method";
  constexpr double kCutoffs[8] = {0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.45};
  struct Row {
    int steps[8], records[8];
  };
  // m7 (and u8, n8, y8); rows: 32f direct form, 32f cascade, 64f.
  Row want[3] = {{{11, 16, 17, 17, 22, 25, 21, 4}, {11, 16, 17, 18, 24, 29, 30, 30}},
                 {{30, 30, 29, 28, 26, 24, 2, 1}, {30, 30, 30, 30, 30, 30, 30, 30}},
                 {{12, 7, 12, 12, 6, 1, 0, 0}, {24, 25, 30, 30, 30, 30, 30, 30}}};
  if (level() == kE9) want[0].steps[2] = 16;
  if (level() == kL9) {
    const Row l9[3] = {{{11, 16, 17, 17, 21, 24, 20, 5}, {}}, {{30, 30, 29, 28, 24, 20, 2, 0}, {}},
                       {{12, 8, 12, 12, 6, 0, 0, 0}, {}}};
    for (int k = 0; k < 3; ++k) std::copy(l9[k].steps, l9[k].steps + 8, want[k].steps);
  }
  Row got[3] = {};
  for (Type type : {Type::kButter, Type::kCheby1, Type::kCheby2})
    for (bool highPass : {false, true})
      for (int n : {2, 3, 4, 6, 8})
        for (int c = 0; c < 8; ++c) {
          const Design d = Make(type, highPass, n, kCutoffs[c]);
          const struct {
            Kind kind;
            bool cascade;
          } kinds[3] = {{Kind::k32f, false}, {Kind::k32f, true}, {Kind::k64f, false}};
          for (int k = 0; k < 3; ++k) {
            SweepRecord rec{&d, kinds[k].kind, kinds[k].cascade, HeldTaps(d, kinds[k].cascade, false, k == 2)};
            if (rec.held.empty()) continue;
            const std::unique_ptr<IirRecord> r = rec.Build();
            ASSERT_EQ(r->status, tulStsNoErr) << rec.Name();
            ++got[k].records[c];
            got[k].steps[c] += iir::StepsOnly(r->state());
          }
        }
  const char* const rows[3] = {"32f direct form", "32f cascade", "64f"};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 8; ++c) {
      EXPECT_EQ(got[k].records[c], want[k].records[c]) << rows[k] << " at " << kCutoffs[c];
      EXPECT_EQ(got[k].steps[c], want[k].steps[c]) << rows[k] << " at " << kCutoffs[c];
    }
}

QUILLON_AT_EVERY_LEVEL(IirDesigns);

}  // namespace
}  // namespace quillon::test
