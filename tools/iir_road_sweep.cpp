// Measures, for every record of the IIR design sweep (tests/filters/iir_designs.h: Butterworth, Chebyshev I and II,
// elliptic and Bessel low-, high-, band-pass and band-stop designs, resonators and notches to 1e-4 from the unit
// circle, the audio equaliser's peaking and shelving biquads, DC blockers; direct forms of 32f, 32fc, 64f and 64fc
// taps and cascades of 32f and 32fc taps, where the held taps are stable), at every level, what each road does:
// for every input (noise, noise over 100, slow sines, steps, impulses, an alternating input, a held quarter turn, and
// both with a constant at two more sizes, a tone at the poles' frequency, tones at the band's edges, a chirp; 6000
// samples) the error of one long call forced onto the block method and of one forced onto one-sample steps (the
// record's road word written after it is built) against a long-double recurrence on the record's own taps, their
// ratio and the floor 2^-20 of the larger of the input's and the output's peak. A long call is sound when it is
// finite and within 16 times the steps' error or within the floor. Each record's verdict: "unsound" (forced blocks
// are not sound on some input), "within4" (forced blocks within 4 times the steps' error on every input), "between",
// or "no-road" (its one-sample steps are not finite on some input: stable rounded taps beyond single-precision
// arithmetic; left out of the judging). The summary counts, by level and kind, the within4 records that take
// one-sample steps as built (misses), the unsound records that keep the block method (faults) and the between
// records that keep it. At mx both roads are one-sample steps: its
// rows are listed, its road not judged. The verdicts are the test's (tests/filters/test_iir_designs.cpp), which
// runs the smaller `--designs test` sweep.
//
// With --judge issue the records are judged as the road decision is asked to meet on the drawn sets of designs
// (tests/filters/iir_design_sets.h, stored in tests/filters/data: --designs fit, the set the decision is fitted on,
// or --designs heldout, the one it is judged on), as the held-out test does (tests/filters/test_iir_heldout.cpp,
// iir_records.h: ClassifyHeldOut): at each level with a block method (m7..l9; mx is skipped), every input of
// HeldOutInputs (noise, noise over 1000, a chirp, an impulse, a step, a square wave, a tone at the pole nearest the
// unit circle, silence then a burst, noise at 1e-20, a constant, the alternating input and a quarter turn at 0.3,
// 0.7, 0.9 and a size drawn for the design) forced onto blocks in one call, in calls of random lengths and in place,
// and onto one-sample steps in one call. One line a record-level:
//   design  kind  level  road  r  worst  unsound-on
// (road: as built; r: the largest ratio of the blocks' error to the steps' over every input and call, 0 where both
// are within the floor, "within the floor" where the blocks are everywhere, or "no-road" where the steps are not
// finite somewhere; worst: the input and call of r; unsound-on: where forced blocks are not sound, with their
// ratios), then by level and kind the rates (of the records within r <= 1, 1.5 and 4, those taking steps as built,
// against the limits 0.5%, 1% and 5%), the records within the floor everywhere that take steps, the faults
// (records keeping blocks, unsound somewhere) and the lists of both. The held-out set at six levels takes about
// 50 s on 12 threads of an AMD EPYC Zen 3 (4,270 records, 21 inputs each, four runs an input a level).
//
// Build (from the worktree):   cmake --build build --target iir_road_sweep
// Run:
//   build/tests/iir_road_sweep [-j THREADS] [--summary] [--designs full|test|light|fit|heldout] [--judge issue]
//                              [--grep TEXT] [--draws K] [LEVEL...]
//     -j THREADS   worker threads (default 8)
//     --summary    one line per record (its largest ratio and verdict) instead of one per input; with --judge
//                  issue, the tables and lists alone
//     --designs    the tool's full sweep (default, 1246 designs), the plain build's test sweep (418), the sanitizer
//                  build's light one (101), or the stored drawn sets: the fitting one (813) or the held-out one (813)
//     --judge      issue: the held-out judging above (default: the sweep's, below)
//     --grep TEXT  only the designs whose name contains TEXT (e.g. "peak 1000 Hz", "ellip low order 11")
//     --draws K    K more sizes of each held input (evenly over [0.05, 1)) and K more noises: a held input's rounding
//                  repeats exactly, so each size is one more draw of both roads' rounding, and a record whose blocks
//                  stray near 4 or 16 times the steps' error may cross either on some draw (default 0: the test's
//                  inputs); the summary then also gives, for the records within 4 times on the test's inputs alone
//                  that take one-sample steps, their verdicts with the draws
//     LEVEL...     mx m7 u8 n8 y8 e9 l9 (default: every level the processor has)
// Output: tab-separated lines
//   design  kind  level  road  blocks-error  steps-error  ratio  floor  finite  verdict  input
// (errors and floor absolute; road: the record's own, as built, "blocks" or "steps"; finite: of the forced-blocks
// call; verdict: the record's over all its inputs), then the summary table. The full sweep at seven levels takes
// about 30 s on 8 threads of an AMD EPYC Zen 3 (6,417 records, 110,000 record-inputs a level).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filters/iir/iir_state.h"
#include "filters/iir_design_data.h"
#include "filters/iir_designs.h"
#include "filters/iir_records.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"

namespace {

using namespace quillon::test;
namespace frame = quillon::frame;


struct Outcome {
  std::string lines;
  Verdict verdict = Verdict::kWithin4;
  Verdict own = Verdict::kWithin4;  // over the test's own inputs alone (the same as verdict without --draws)
  bool steps = false;  // the record as built takes one-sample steps
};

// A record's inputs and their recurrences, made once for every level.
struct Prepared {
  std::vector<Input> inputs;
  std::vector<RoadRun> runs;
};
Prepared Prepare(const SweepRecord& rec, int draws) {
  Prepared p;
  p.inputs = Inputs(*rec.design, IsComplex(rec.kind), kSweepLength, 7u, draws);
  for (const Input& in : p.inputs) p.runs.push_back(Expect(rec, in));
  return p;
}

Outcome Measure(const SweepRecord& rec, Prepared& p, const char* level, bool perInput) {
  Outcome o;
  std::unique_ptr<IirRecord> r = rec.Build();
  const std::string kind = std::string(Name(rec.kind)) + (rec.cascade ? " cascade" : " direct");
  if (r->status != tulStsNoErr) {
    o.lines = rec.design->name + "\t" + kind + "\t" + level + "\tbuild failed\n";
    o.verdict = o.own = Verdict::kNoRoad;
    return o;
  }
  r->Keep();
  o.steps = quillon::iir::StepsOnly(r->state());
  for (RoadRun& run : p.runs) RunRoads(*r, run);
  o.verdict = Judge(p.runs), o.own = Judge(p.runs, false);
  char buf[512];
  double worst = 0;
  for (const RoadRun& run : p.runs) {
    worst = std::max(worst, run.Ratio());
    if (!perInput) continue;
    std::snprintf(buf, sizeof buf, "%s\t%s\t%s\t%s\t%.3e\t%.3e\t%.3g\t%.3e\t%s\t%s\t%s\n", rec.design->name.c_str(),
                  kind.c_str(), level, o.steps ? "steps" : "blocks", run.blocks.err, run.steps.err, run.Ratio(),
                  run.floor, run.blocks.finite ? "finite" : "NOT-FINITE", VerdictName(o.verdict),
                  run.input->name.c_str());
    o.lines += buf;
  }
  if (!perInput) {
    std::snprintf(buf, sizeof buf, "%s\t%s\t%s\t%s\tworst ratio %.3g\t%s\n", rec.design->name.c_str(), kind.c_str(),
                  level, o.steps ? "steps" : "blocks", worst, VerdictName(o.verdict));
    o.lines = buf;
  }
  return o;
}

// --judge issue: every record of the designs at each level with a block method (HeldOutInputs, both roads forced,
// the blocks in three call patterns), one line a record-level, then the rates by level and kind and the faults.
int JudgeIssue(const std::vector<Design>& designs, const std::vector<int>& asked, int threads, bool quiet) {
  std::vector<int> levels;
  for (int l : asked)
    if (l > 0) levels.push_back(l);  // mx has no block method
  const std::vector<SweepRecord> records = SweepRecords(designs);
  std::printf("# %zu designs, %zu records with stable taps\n", designs.size(), records.size());
  if (!quiet) std::printf("design\tkind\tlevel\troad\tr\tworst\tunsound-on\n");
  const std::vector<std::vector<HeldOutOutcome>> out = JudgeHeldOut(records, levels, threads, size_t(threads) * 4);

  std::vector<std::vector<HeldOutTally>> tally(7, std::vector<HeldOutTally>(kRecordRows));
  std::vector<std::string> faults, floorSteps;
  for (int level : levels)
    for (size_t i = 0; i < records.size(); ++i) {
      const HeldOutOutcome& o = out[size_t(level)][i];
      const std::string line = HeldOutLine(records[i], frame::kLevelCode[level], o.steps, o.c);
      if (!quiet) std::printf("%s\n", line.c_str());
      tally[size_t(level)][size_t(RecordRow(records[i]))].Add(o.c, o.steps);
      if (o.c.noRoad) continue;
      if (!o.steps && !o.c.unsound.empty()) faults.push_back(line);
      if (o.steps && o.c.underFloor) floorSteps.push_back(line);
    }
  std::printf("\n# rates: of the records whose blocks stray at most r times the steps' error (or both roads within "
              "the floor) on every input and call, those taking one-sample steps as built (limits 0.5%%, 1%%, 5%%); "
              "floor: records whose blocks stay within the floor everywhere, taking steps (limit 0); faults: records "
              "keeping blocks, unsound somewhere (limit 0)\n%s\n", HeldOutHeader().c_str());
  HeldOutTally all;
  for (int level : levels) {
    HeldOutTally sum;
    for (int row = 0; row < kRecordRows; ++row) {
      const HeldOutTally& t = tally[size_t(level)][size_t(row)];
      std::printf("%s\n", HeldOutRow(frame::kLevelCode[level], RecordRowName(row), t).c_str());
      sum += t;
    }
    std::printf("%s%s\n", HeldOutRow(frame::kLevelCode[level], "all", sum).c_str(), sum.Meets() ? "" : "   FAILS");
    all += sum;
  }
  std::printf("%s%s\n", HeldOutRow("m7-l9", "all", all).c_str(), all.Meets() ? "" : "   FAILS");
  std::printf("\n# faults (%zu): records keeping blocks, unsound on some input or call\n", faults.size());
  for (const std::string& f : faults) std::printf("%s\n", f.c_str());
  std::printf("\n# records within the floor everywhere taking steps (%zu)\n", floorSteps.size());
  for (const std::string& f : floorSteps) std::printf("%s\n", f.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 8, draws = 0;
  bool perInput = true, issue = false;
  Sweep size = Sweep::kFull;
  std::string dataSet;  // fit or heldout: the stored drawn sets
  std::string grep;
  std::vector<int> levels;
  uint64_t mask = 0;
  frame::ownGetFeatureMask(&mask);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-j" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--summary") {
      perInput = false;
    } else if (a == "--designs" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v == "fit" || v == "heldout") dataSet = v;
      else if (v == "light") size = Sweep::kLight;
      else if (v == "test") size = Sweep::kTest;
      else if (v == "full") size = Sweep::kFull;
      else {
        std::fprintf(stderr, "unknown design set %s\n", v.c_str());
        return 2;
      }
    } else if (a == "--judge" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "issue" && v != "sweep") {
        std::fprintf(stderr, "unknown judging %s\n", v.c_str());
        return 2;
      }
      issue = v == "issue";
    } else if (a == "--grep" && i + 1 < argc) {
      grep = argv[++i];
    } else if (a == "--draws" && i + 1 < argc) {
      draws = std::max(0, std::atoi(argv[++i]));
    } else {
      int level = -1;
      for (int l = 0; l < 7; ++l)
        if (a == frame::kLevelCode[l]) level = l;
      if (level < 0) {
        std::fprintf(stderr, "unknown argument %s\n", a.c_str());
        return 2;
      }
      if ((mask & frame::kLevelRequires[level]) != frame::kLevelRequires[level]) {
        std::fprintf(stderr, "this processor lacks level %s\n", a.c_str());
        return 2;
      }
      levels.push_back(level);
    }
  }
  if (levels.empty())
    for (int l = 0; l < 7; ++l)
      if ((mask & frame::kLevelRequires[l]) == frame::kLevelRequires[l]) levels.push_back(l);

  std::vector<Design> designs =
      dataSet.empty() ? SweepDesigns(size) : ReadDesigns(DesignDataPath("iir_designs_" + dataSet + ".txt"));
  if (designs.empty()) return 1;  // the stored set not read (the reason on stderr)
  if (!grep.empty())
    designs.erase(std::remove_if(designs.begin(), designs.end(),
                                 [&](const Design& d) { return d.name.find(grep) == std::string::npos; }),
                  designs.end());
  (void)Chirp(false, kSweepLength), (void)Chirp(true, kSweepLength);  // made once, before the threads
  if (issue) return JudgeIssue(designs, levels, threads, !perInput);
  const std::vector<SweepRecord> records = SweepRecords(designs);
  std::printf("# %zu designs, %zu records with stable taps\n", designs.size(), records.size());
  std::printf("design\tkind\tlevel\troad\tblocks-error\tsteps-error\tratio\tfloor\tfinite\tverdict\tinput\n");

  // Chunks of records: their recurrences made once (in parallel), then each level in turn sets the level and
  // measures the chunk's records in parallel.
  std::vector<std::vector<Outcome>> out(7, std::vector<Outcome>(records.size()));
  ByChunkAndLevel<Prepared>(
      records.size(), levels, threads, size_t(threads) * 8, [&](size_t i) { return Prepare(records[i], draws); },
      [&](int level, size_t i, Prepared& p) {
        out[size_t(level)][i] = Measure(records[i], p, frame::kLevelCode[level], perInput);
      });

  // counts[level][row]: records, within4, between, unsound, no road, steps, misses, faults, between keeping blocks
  enum { kRecords, kWithin4, kBetween, kUnsound, kNoRoad, kSteps, kMisses, kFaults, kBetweenBlocks, kCounts };
  std::vector<std::vector<std::array<int, kCounts>>> counts(7, std::vector<std::array<int, kCounts>>(6));
  for (int level : levels)
    for (size_t i = 0; i < records.size(); ++i) {
      const Outcome& o = out[size_t(level)][i];
      std::fputs(o.lines.c_str(), stdout);
      std::array<int, kCounts>& c = counts[size_t(level)][size_t(RecordRow(records[i]))];
      ++c[kRecords];
      ++c[kWithin4 + int(o.verdict)];
      if (o.verdict == Verdict::kNoRoad) continue;
      c[kSteps] += o.steps;
      c[kMisses] += o.verdict == Verdict::kWithin4 && o.steps;
      c[kFaults] += o.verdict == Verdict::kUnsound && !o.steps;
      c[kBetweenBlocks] += o.verdict == Verdict::kBetween && !o.steps;
    }
  std::printf("\n# summary (mx: one-sample steps on both roads, its road not judged)\n");
  std::printf("%-5s %-13s %8s %8s %8s %8s %8s %8s %8s %8s %15s\n", "level", "kind", "records", "within4", "between",
              "unsound", "no-road", "steps", "misses", "faults", "between-blocks");
  int misses = 0, faults = 0;
  for (int level : levels)
    for (int row = 0; row < 6; ++row) {
      const std::array<int, kCounts>& c = counts[size_t(level)][size_t(row)];
      if (level > 0) misses += c[kMisses], faults += c[kFaults];
      std::printf("%-5s %-13s %8d %8d %8d %8d %8d %8d %8d %8d %15d\n", frame::kLevelCode[level], RecordRowName(row),
                  c[kRecords], c[kWithin4], c[kBetween], c[kUnsound], c[kNoRoad], c[kSteps], c[kMisses], c[kFaults],
                  c[kBetweenBlocks]);
    }
  std::printf("# m7..l9: %d misses (within4, taking steps), %d faults (unsound, keeping blocks)\n", misses, faults);
  if (draws > 0) {
    // A record within 4 times on the test's inputs may cross 4 times on another draw of the held inputs' rounding:
    // what the records that take steps although within 4 times there do over the more draws.
    std::printf("\n# records within4 on the test's inputs alone that take steps, by their verdict with the %d more "
                "draws\n%-5s %8s %8s %8s %8s %8s\n", draws, "level", "misses", "within4", "between", "unsound",
                "no-road");
    for (int level : levels) {
      if (level == 0) continue;
      int by[4] = {}, n = 0;
      for (size_t i = 0; i < records.size(); ++i) {
        const Outcome& o = out[size_t(level)][i];
        if (o.own != Verdict::kWithin4 || !o.steps) continue;
        ++n, ++by[int(o.verdict)];
      }
      std::printf("%-5s %8d %8d %8d %8d %8d\n", frame::kLevelCode[level], n, by[0], by[1], by[2], by[3]);
    }
  }
  return 0;
}
