// The held-out set of drawn designs (tests/filters/data/iir_designs_heldout.txt, drawn from a seed the road
// decision was never fitted on: tests/filters/iir_design_sets.h) judged as the road decision is asked to meet:
// every record (direct forms of the four kinds and cascades of 32f and 32fc taps, where the held taps are stable),
// at every level with a block method, on HeldOutInputs (noise, noise over 1000, a chirp, an impulse, a step, a square
// wave, a tone at the pole nearest the unit circle, silence then a burst, noise at 1e-20, and the held inputs at
// four sizes), forced onto the block method in one call, in calls of random lengths and in place, and forced onto
// one-sample steps in one call, against the long-double recurrence on its taps (iir_records.h: ClassifyHeldOut).
// Then, as built:
// (1) a record that keeps its blocks is sound on every input and call (no long call non-finite or beyond 16 times
//     the steps' error and the floor);
// (2) of the records whose blocks stray at most 1, 1.5 and 4 times the steps' error on every input and call (or
//     both roads within the floor), at most the shares the decision holds (kHeldOutHeld: 1.6%, 1.6% and 5%) take
//     one-sample steps, over every kind at the level; the table by kind is printed, with the records whose blocks
//     stay within the floor everywhere that take steps.
// Records whose one-sample steps are not finite somewhere are left out. The sanitizer build takes every 40th design
// and asserts (1) alone.
//
// The recurrences do not depend on the level, and make a third of the work: the first case to run judges every
// level with a block method, a few records at a time (their inputs and recurrences made once for all levels), and
// each case asserts its own level's tally. This source is a program of its own (tests/CMakeLists.txt), so that one
// process holds every level's case.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filters/iir_design_data.h"
#include "filters/iir_designs.h"
#include "filters/iir_records.h"
#include "frame/cpu.h"
#include "quillon/waveprim.h"
#include "support/levels.h"
#include "support/sweep.h"

namespace quillon::test {
namespace {

class IirHeldOut : public LevelTest {};

const std::vector<Design>& HeldOutSet() {
  static const std::vector<Design> designs = [] {
    std::vector<Design> all = ReadDesigns(DesignDataPath("iir_designs_heldout.txt"));
    if (!LightSweep()) return all;
    std::vector<Design> some;
    for (size_t i = 0; i < all.size(); i += 40) some.push_back(all[i]);
    return some;
  }();
  return designs;
}

// One level's judging: the tally by kind, and the records that keep blocks which are not sound.
struct LevelJudging {
  bool judged = false;
  std::vector<std::string> failures;    // build failures and unsound records keeping their blocks
  std::vector<std::string> floorSteps;  // records whose blocks stay within the floor everywhere, taking steps
  HeldOutTally rows[kRecordRows];
};

// Every level with a block method, judged once.
const std::vector<LevelJudging>& Judged() {
  static const std::vector<LevelJudging> judged = [] {
    std::vector<LevelJudging> out(kL9 + 1);
    std::vector<int> levels;
    for (int l : SupportedLevels())
      if (l != kMX) levels.push_back(l), out[size_t(l)].judged = true;
    const std::vector<SweepRecord> records = SweepRecords(HeldOutSet());
    // One thread: the test runs on one core. 16 records' inputs and recurrences held at once.
    const std::vector<std::vector<HeldOutOutcome>> outcomes = JudgeHeldOut(records, levels, 1, 16);
    for (int level : levels) {
      LevelJudging& j = out[size_t(level)];
      for (size_t i = 0; i < records.size(); ++i) {
        const SweepRecord& rec = records[i];
        const HeldOutOutcome& o = outcomes[size_t(level)][i];
        if (o.status != tulStsNoErr) {
          j.failures.push_back(rec.Name() + ": status " + std::to_string(o.status));
          continue;
        }
        j.rows[RecordRow(rec)].Add(o.c, o.steps);
        if (o.c.noRoad) continue;
        const std::string line = HeldOutLine(rec, frame::kLevelCode[level], o.steps, o.c);
        if (!o.steps && !o.c.unsound.empty()) j.failures.push_back(line + ": keeps its blocks, not sound");
        if (o.steps && o.c.underFloor) j.floorSteps.push_back(line);
      }
    }
    return out;
  }();
  return judged;
}

TEST_P(IirHeldOut, DesignsTakeTheirRoads) {
  if (level() == kMX) GTEST_SKIP() << "mx has no block method";
  ASSERT_FALSE(HeldOutSet().empty()) << "no held-out designs read";
  const LevelJudging& j = Judged()[size_t(level())];
  ASSERT_TRUE(j.judged);
  const char* const lv = frame::kLevelCode[level()];
  const size_t kShown = 20;  // records told in full; the rest counted
  for (size_t i = 0; i < j.failures.size() && i < kShown; ++i) ADD_FAILURE() << j.failures[i];
  HeldOutTally all;
  std::string table = HeldOutHeader() + "\n";
  for (int row = 0; row < kRecordRows; ++row) {
    table += HeldOutRow(lv, RecordRowName(row), j.rows[row]) + "\n";
    all += j.rows[row];
  }
  table += HeldOutRow(lv, "all", all) + "\n";
  for (const std::string& line : j.floorSteps) table += "within the floor, taking steps: " + line + "\n";
  std::printf("%s", table.c_str());
  EXPECT_EQ(j.failures.size(), 0u) << "records failing to build, or keeping their blocks and not sound, at " << lv;
  EXPECT_EQ(all.faults, 0) << "records keeping their blocks, not sound somewhere, at " << lv;
  if (LightSweep()) return;  // a few dozen records a class: one record moves a share by 2%
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(all.stepping[i], kHeldOutHeld[i] * all.within[i])
        << "of the " << all.within[i] << " records within " << kHeldOutBounds[i] << " times at " << lv << ", "
        << all.stepping[i] << " take one-sample steps (" << 100 * all.Rate(i) << "%)";
}

QUILLON_AT_EVERY_LEVEL(IirHeldOut);

}  // namespace
}  // namespace quillon::test
