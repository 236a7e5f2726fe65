// Writes the drawn sets of IIR designs (tests/filters/iir_design_sets.h) as data: the set the records' road decision
// is fitted on (tests/filters/data/iir_designs_fit.txt) and the held-out set it is judged on
// (tests/filters/data/iir_designs_heldout.txt), each from its own seed. Every value is written as a hex float and
// read back to check that the data hold the designs exactly. Prints each set's count by family.
//
// Build (from the worktree):   cmake --build build --target gen_iir_design_sets
// Run:                         build/tests/gen_iir_design_sets [OUTPUT_DIR]   (default: tests/filters/data)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filters/iir_design_data.h"
#include "filters/iir_design_sets.h"

namespace {

using namespace quillon::test;

// The seeds of the two sets: the fitting set's is the only one the fitting ever sees.
constexpr unsigned kFitSeed = 0x1f17a001u;
constexpr unsigned kHeldOutSeed = 0x4e1d0b07u;

bool Same(const Seq& x, const Seq& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::memcmp(&x[i], &y[i], sizeof(cd)) != 0 && x[i] != y[i]) return false;  // a -0 imaginary part reads as +0
  return true;
}

bool Write(const std::string& path, unsigned seed, const char* what) {
  const std::vector<Design> designs = DesignSet(seed);
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(f, "# The %s set of IIR designs, drawn by tests/filters/iir_design_sets.h (seed %#x) and written by\n"
               "# tools/gen_iir_design_sets.cpp: %zu designs. Format: tests/filters/iir_design_data.h.\n",
               what, seed, designs.size());
  WriteDesigns(f, designs);
  std::fclose(f);
  const std::vector<Design> back = ReadDesigns(path);
  bool ok = back.size() == designs.size();
  for (size_t i = 0; ok && i < designs.size(); ++i) {
    const Design &d = designs[i], &r = back[i];
    ok = d.name == r.name && d.seed == r.seed && d.complex == r.complex && d.edges == r.edges && Same(d.b, r.b) &&
         Same(d.a, r.a) && Same(d.poles, r.poles) && d.sections.size() == r.sections.size();
    for (size_t s = 0; ok && s < d.sections.size(); ++s) ok = Same(d.sections[s], r.sections[s]);
    if (!ok) std::fprintf(stderr, "%s: design %zu (%s) does not read back\n", path.c_str(), i, d.name.c_str());
  }
  std::printf("%s: %zu designs\n", path.c_str(), designs.size());
  size_t at = 0;
  for (const DesignFamily& fam : DesignFamilies()) {
    const long n = std::max(1L, std::lround(double(fam.count)));
    std::printf("  %-24s %ld  e.g. %s\n", fam.name, n, designs[at].name.c_str());
    at += size_t(n);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = QUILLON_IIR_DESIGN_DATA;
  if (argc > 1) dir = argv[1];
  const bool ok = Write(dir + "/iir_designs_fit.txt", kFitSeed, "fitting") &&
                  Write(dir + "/iir_designs_heldout.txt", kHeldOutSeed, "held-out");
  return ok ? 0 : 1;
}
