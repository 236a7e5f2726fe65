// The drawn sets of IIR designs as data (tests/filters/data/iir_designs_fit.txt and iir_designs_heldout.txt, written
// by tools/gen_iir_design_sets.cpp from iir_design_sets.h): every value a C99 hex float, so that the designs read
// back are exactly the ones drawn, on every processor. One block a design:
//   design NAME
//   seed S complex C                 (the seed of its inputs; C 1: complex taps of its own)
//   edges K V1 .. VK
//   b K V1 .. VK                     (the direct form; real designs: real parts, complex ones: re im pairs)
//   a K V1 .. VK
//   section V1 .. V6                 (one line a section, b0 b1 b2 a0 a1 a2, as b and a)
//   poles K RE1 IM1 .. REK IMK
//   end
// Lines starting with # are comments.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filters/iir_designs.h"

namespace quillon::test {

// Where the stored sets lie (the source tree's tests/filters/data, set by tests/CMakeLists.txt).
#ifdef QUILLON_IIR_DESIGN_DATA
inline std::string DesignDataPath(const std::string& file) { return std::string(QUILLON_IIR_DESIGN_DATA) + "/" + file; }
#endif

inline void WriteDesigns(std::FILE* f, const std::vector<Design>& designs) {
  auto values = [f](const char* tag, const Seq& v, bool complex, bool count) {
    std::fprintf(f, "%s", tag);
    if (count) std::fprintf(f, " %zu", v.size());
    for (const cd& x : v) {
      std::fprintf(f, " %a", x.real());
      if (complex) std::fprintf(f, " %a", x.imag());
    }
    std::fprintf(f, "\n");
  };
  for (const Design& d : designs) {
    std::fprintf(f, "design %s\nseed %u complex %d\nedges %zu", d.name.c_str(), d.seed, int(d.complex), d.edges.size());
    for (double e : d.edges) std::fprintf(f, " %a", e);
    std::fprintf(f, "\n");
    values("b", d.b, d.complex, true);
    values("a", d.a, d.complex, true);
    for (const Seq& s : d.sections) values("section", s, d.complex, false);
    values("poles", d.poles, true, true);
    std::fprintf(f, "end\n");
  }
}

// The designs of a stored set; none, with the reason on stderr, where the file cannot be read or is not well formed.
inline std::vector<Design> ReadDesigns(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return {};
  }
  std::vector<Design> out;
  std::string line;
  Design d;
  size_t lineNo = 0;
  const char* bad = nullptr;  // the first fault
  auto fail = [&](const char* what) {
    if (!bad) bad = what;
  };
  auto number = [&](std::istringstream& s) {
    std::string t;
    if (!(s >> t)) {
      fail("missing value");
      return 0.0;
    }
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (*end != 0) fail("bad value");
    return v;
  };
  auto values = [&](std::istringstream& s, size_t n, bool complex) {
    Seq v;
    for (size_t i = 0; i < n; ++i) {
      const double re = number(s);
      v.push_back(cd(re, complex ? number(s) : 0.0));
    }
    return v;
  };
  while (!bad && std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "design") {
      d = Design();
      d.name = line.size() > 7 ? line.substr(7) : "";
    } else if (tag == "seed") {
      std::string c;
      int complex = 0;
      if (!(s >> d.seed >> c >> complex) || c != "complex") fail("bad seed line");
      d.complex = complex != 0;
    } else if (tag == "edges") {
      size_t n = 0;
      if (!(s >> n)) fail("bad count");
      for (const cd& v : values(s, n, false)) d.edges.push_back(v.real());
    } else if (tag == "b" || tag == "a" || tag == "poles") {
      size_t n = 0;
      if (!(s >> n)) fail("bad count");
      Seq v = values(s, n, d.complex || tag == "poles");
      (tag == "b" ? d.b : tag == "a" ? d.a : d.poles) = std::move(v);
    } else if (tag == "section") {
      d.sections.push_back(values(s, 6, d.complex));
    } else if (tag == "end") {
      if (d.a.empty() || d.b.empty()) fail("design without taps");
      out.push_back(std::move(d));
      d = Design();
    } else {
      fail("unknown line");
    }
  }
  if (bad) {
    std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), lineNo, bad);
    return {};
  }
  return out;
}

}  // namespace quillon::test
