// Pow and Powx at every level and in every flavour: the special-value table and its statuses, the integer kinds of
// the exponent, NaN payloads, the constant shortcuts of Powx, hook calls, the caller's control
// register, block and alignment independence, and accuracy against MPFR.
#include <cstdio>

#include "vecmath_test.h"

namespace quillon::test {
namespace {

using PowFn = StatusCode (*)(const float*, const float*, float*, int);
using PowxFn = StatusCode (*)(const float*, float, float*, int);

MathKernelTable* const kPowTables[6] = {&own_tuls_sPow_EX_ttab, &own_tuls_sPow_E7_ttab, &own_tuls_sPow_U8_ttab,
                                        &own_tuls_sPow_Y8_ttab, &own_tuls_sPow_E9_ttab, &own_tuls_sPow_L9_ttab};
MathKernelTable* const kPowxTables[6] = {&own_tuls_sPowx_EX_ttab, &own_tuls_sPowx_E7_ttab, &own_tuls_sPowx_U8_ttab,
                                         &own_tuls_sPowx_Y8_ttab, &own_tuls_sPowx_E9_ttab, &own_tuls_sPowx_L9_ttab};
const char* const kFlavour[3] = {"LA", "HA", "A11"};

constexpr float kInf = INFINITY;
constexpr uint32_t kDomainNaN = 0xFFC00000u;

class PowTest : public VmLevelTest {
 protected:
  int code() const { return kCodeOfLevel[level()]; }
  PowFn pow(int flavour) const { return reinterpret_cast<PowFn>(kPowTables[code()]->slot[flavour]); }
  PowxFn powx(int flavour) const { return reinterpret_cast<PowxFn>(kPowxTables[code()]->slot[flavour]); }
  // Whether a flavour's kernel at this level is a block-loop kernel (the routine writes NaNs unchanged and
  // reports with the texts "vsPow" and "vsPowx").
  bool powBlock(int flavour) const { return code() <= 1 || (code() == 2 && flavour == MathHA); }
  bool powxBlock(int flavour) const { return code() <= 1 || (code() == 2 && flavour != MathA11); }
};

float PowOne(PowFn f, float x, float y, int* status) {
  float out = -1.0f;
  *status = f(&x, &y, &out, 1);
  return out;
}
float PowxOne(PowxFn f, float x, float c, int* status) {
  float out = -1.0f;
  *status = f(&x, c, &out, 1);
  return out;
}

// {x, y, result bits, status, whether every Powx kernel gives it too (false where the low-accuracy and 11-bit
// Powx formulas keep a positive normal base with a finite constant)}.
struct PowCase {
  float x, y;
  uint32_t want;
  int status;
  bool powxAll;
};

const PowCase kTable[] = {
    {NAN, 0.0f, 0x3F800000, 0, true},          {kInf, 0.0f, 0x3F800000, 0, true},
    {-kInf, -0.0f, 0x3F800000, 0, true},       {-0.0f, 0.0f, 0x3F800000, 0, true},
    {1.0f, NAN, 0x3F800000, 0, true},          {1.0f, kInf, 0x3F800000, 0, true},
    {1.0f, 5.0f, 0x3F800000, 0, false},        {2.0f, 0.0f, 0x3F800000, 0, false},
    {-1.0f, kInf, 0x3F800000, 0, true},        {-1.0f, -kInf, 0x3F800000, 0, true},
    {-1.0f, 3.0f, 0xBF800000, 0, true},        {-1.0f, 2.0f, 0x3F800000, 0, true},
    {-1.0f, 1.5f, kDomainNaN, 19, true},       {-1.0f, 16777215.0f, 0xBF800000, 0, true},
    {-1.0f, 16777216.0f, 0x3F800000, 0, true}, {-1.0f, 0.5f, kDomainNaN, 19, true},
    {0.0f, -3.0f, 0x7F800000, 19, true},       {-0.0f, -3.0f, 0xFF800000, 19, true},
    {-0.0f, -2.0f, 0x7F800000, 19, true},      {-0.0f, -0.5f, 0x7F800000, 19, true},
    {0.0f, -kInf, 0x7F800000, 19, true},       {-0.0f, -kInf, 0x7F800000, 19, true},
    {0.0f, kInf, 0x00000000, 0, true},         {-0.0f, 3.0f, 0x80000000, 0, true},
    {-0.0f, 2.0f, 0x00000000, 0, true},        {-0.0f, 0.5f, 0x00000000, 0, true},
    {-2.0f, 0.5f, kDomainNaN, 19, true},       {-3.0f, 2.5f, kDomainNaN, 19, true},
    {-2.0f, 3.0f, 0xC1000000, 0, true},        {-2.0f, 5.0f, 0xC2000000, 0, true},
    {-0.5f, 16777215.0f, 0x80000000, 0, true}, {-0.5f, 16777216.0f, 0x00000000, 0, true},
    {-0.5f, -16777215.0f, 0xFF800000, 0, true}, {-0.5f, -16777216.0f, 0x7F800000, 0, true},
    {-2.0f, 16777216.0f, 0x7F800000, 0, true}, {2.0f, 200.0f, 0x7F800000, 0, true},
    {2.0f, -200.0f, 0x00000000, 0, true},      {10.0f, 39.0f, 0x7F800000, 0, true},
    {-10.0f, 39.0f, 0xFF800000, 0, true},      {2.0f, 128.0f, 0x7F800000, 0, true},
    {-2.0f, 129.0f, 0xFF800000, 0, true},      {-2.0f, 128.0f, 0x7F800000, 0, true},
    {2.0f, -150.0f, 0x00000000, 0, true},      {2.0f, -151.0f, 0x00000000, 0, true},
    {-2.0f, -151.0f, 0x80000000, 0, true},     {-2.0f, -149.0f, 0x80000001, 0, true},
    {-kInf, 3.0f, 0xFF800000, 0, true},        {-kInf, -3.0f, 0x80000000, 0, true},
    {-kInf, 2.0f, 0x7F800000, 0, true},        {-kInf, 0.5f, 0x7F800000, 0, true},
    {-kInf, -0.5f, 0x00000000, 0, true},       {kInf, -0.5f, 0x00000000, 0, true},
    {kInf, 2.5f, 0x7F800000, 0, true},         {0.5f, kInf, 0x00000000, 0, true},
    {0.5f, -kInf, 0x7F800000, 0, true},        {2.0f, kInf, 0x7F800000, 0, true},
    {2.0f, -kInf, 0x00000000, 0, true},        {-3.0f, kInf, 0x7F800000, 0, true},
    {-0.5f, kInf, 0x00000000, 0, true},        {0x1p-140f, 0.5f, 0x1C800000, 0, true},
    {0x1.fffffep127f, 0x1p-70f, 0x3F800000, 0, true},
};

TEST_P(PowTest, SpecialValueTable) {
  for (int f = 0; f < 3; ++f) {
    for (const PowCase& c : kTable) {
      int s;
      const float r = PowOne(pow(f), c.x, c.y, &s);
      EXPECT_EQ(Bits(r), c.want) << "pow " << kFlavour[f] << " " << c.x << "^" << c.y;
      EXPECT_EQ(s, c.status) << "pow " << kFlavour[f] << " " << c.x << "^" << c.y;
      const bool shortcut = Bits(c.y) == 0x40000000u || Bits(c.y) == 0x3F800000u || Bits(c.y) == 0x40400000u;
      if (!c.powxAll || shortcut) continue;
      const float rx = PowxOne(powx(f), c.x, c.y, &s);
      EXPECT_EQ(Bits(rx), c.want) << "powx " << kFlavour[f] << " " << c.x << "^" << c.y;
      EXPECT_EQ(s, c.status) << "powx " << kFlavour[f] << " " << c.x << "^" << c.y;
    }
  }
  int s;
  // the first source holds the bases
  const float src1[2] = {-2.0f, 0.5f}, src2[2] = {0.5f, -2.0f};
  float dst[2];
  EXPECT_EQ(tulsPow_32f_A24(src1, src2, dst, 2), tulStsDomain);
  EXPECT_EQ(Bits(dst[0]), kDomainNaN);
  EXPECT_EQ(dst[1], 4.0f);
  EXPECT_EQ(tulsPow_32f_A24(src2, src1, dst, 1), tulStsNoErr);
  EXPECT_EQ(dst[0], 4.0f);
  EXPECT_NEAR(PowOne(tulsPow_32f_A24, -3.0f, -1.0f, &s), -1.0f / 3.0f, 1e-7f);
}

// NaN operands come back unchanged from the block-loop kernels (mx to n8 on the exported road) and quieted from
// the masked-loop kernels.
TEST_P(PowTest, NaNPayloads) {
  const float snan = FromBits(0x7FA00001), snanY = FromBits(0xFF900002);
  for (int f = 0; f < 3; ++f) {
    int s;
    const uint32_t rx = Bits(PowOne(pow(f), snan, 3.0f, &s));
    EXPECT_EQ(rx, powBlock(f) ? 0x7FA00001u : 0x7FE00001u) << kFlavour[f];
    const uint32_t ry = Bits(PowOne(pow(f), 2.0f, snanY, &s));
    EXPECT_EQ(ry, powBlock(f) ? 0xFF900002u : 0xFFD00002u) << kFlavour[f];
    const uint32_t rxx = Bits(PowxOne(powx(f), snan, 5.0f, &s));
    EXPECT_EQ(rxx, powxBlock(f) ? 0x7FA00001u : 0x7FE00001u) << kFlavour[f];
    EXPECT_EQ(Bits(PowOne(pow(f), 1.0f, snanY, &s)), 0x3F800000u);
    EXPECT_EQ(Bits(PowOne(pow(f), snan, -0.0f, &s)), 0x3F800000u);
  }
}

// Two NaN operands: the base's NaN comes out (x is NaN before y is NaN), unchanged from the block-loop kernels and
// quieted from the masked-loop kernels, alone and among ordinary elements (in blocks and in the head and tail
// chunks).
TEST_P(PowTest, TwoNaNsGiveTheBasesNaN) {
  const uint32_t rows[][2] = {{0x7FC00000u, 0xFFC00000u}, {0x7F800001u, 0x7FC00000u}, {0xFF812345u, 0xFFA00001u},
                              {0xFFC00000u, 0x7F800001u}, {0x7FA00001u, 0xFF900002u}};
  for (int f = 0; f < 3; ++f) {
    for (const auto& r : rows) {
      const uint32_t want = powBlock(f) ? r[0] : r[0] | 0x00400000u;
      for (int n : {1, 40}) {
        for (int at : {0, 5, 17, 39}) {
          if (at >= n) continue;
          std::vector<float> x(n, 1.5f), y(n, 2.25f), out(n);
          x[at] = FromBits(r[0]);
          y[at] = FromBits(r[1]);
          EXPECT_EQ(pow(f)(x.data(), y.data(), out.data(), n), tulStsNoErr);
          EXPECT_EQ(Bits(out[at]), want) << kFlavour[f] << std::hex << " x " << r[0] << " y " << r[1] << std::dec
                                         << " n " << n << " at " << at;
        }
      }
      // Powx by a NaN constant: the base's NaN too (quieted or not, its sign and payload)
      std::vector<float> x(7, 1.5f), out(7);
      x[3] = FromBits(r[0]);
      EXPECT_EQ(powx(f)(x.data(), FromBits(r[1]), out.data(), 7), tulStsNoErr);
      EXPECT_EQ(Bits(out[3]) | 0x00400000u, r[0] | 0x00400000u)
          << "Powx " << kFlavour[f] << std::hex << " x " << r[0] << " c " << r[1];
    }
  }
}

TEST_P(PowTest, PowxConstants) {
  const float snan = FromBits(0x7FA00001);
  const float src[7] = {0.0f, -0.0f, 0.5f, 2.0f, -1.0f, 1.0f, -3.0f};
  for (int f = 0; f < 3; ++f) {
    const PowxFn k = powx(f);
    const bool masked = !powxBlock(f);
    const bool u8Block = code() == 2 && f == MathLA;
    const bool threeFour = u8Block || (masked && f != MathHA);
    float out[7];
    // +2: products, NaN quieted, no status
    const float sq[3] = {-3.0f, kInf, snan};
    EXPECT_EQ(k(sq, 2.0f, out, 3), tulStsNoErr);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], kInf);
    EXPECT_EQ(Bits(out[2]), 0x7FE00001u);
    // +1: a bit copy in the masked kernels; the general road elsewhere keeps the NaN too
    const float one[3] = {-0.0f, snan, 3.5f};
    EXPECT_EQ(k(one, 1.0f, out, 3), tulStsNoErr);
    EXPECT_EQ(Bits(out[0]), masked ? 0x80000000u : 0x80000000u) << kFlavour[f];
    EXPECT_EQ(Bits(out[1]), 0x7FA00001u) << kFlavour[f];
    if (masked) {
      EXPECT_EQ(out[2], 3.5f);
    }
    // +3 and +4: products where named
    const float m2 = -2.0f;
    int s = k(&m2, 3.0f, out, 1);
    EXPECT_EQ(s, tulStsNoErr);
    EXPECT_EQ(out[0], -8.0f) << kFlavour[f];
    s = k(&snan, 3.0f, out, 1);
    EXPECT_EQ(Bits(out[0]), threeFour ? 0x7FE00001u : masked ? 0x7FE00001u : 0x7FA00001u) << kFlavour[f];
    s = k(&m2, 4.0f, out, 1);
    EXPECT_EQ(out[0], 16.0f) << kFlavour[f];
    // -2, -1: the general road
    const float q = 4.0f;
    k(&q, -1.0f, out, 1);
    EXPECT_NEAR(out[0], 0.25f, 0.25f * (f == MathA11 ? 0x1p-11f : 0x1p-21f)) << kFlavour[f];
    k(&q, -2.0f, out, 1);
    EXPECT_NEAR(out[0], 0.0625f, 0.0625f * (f == MathA11 ? 0x1p-11f : 0x1p-21f)) << kFlavour[f];
    // -inf: two domain elements
    {
      HookRecorder hook;
      EXPECT_EQ(k(src, -kInf, out, 7), tulStsDomain);
      const uint32_t want[7] = {0x7F800000, 0x7F800000, 0x7F800000, 0, 0x3F800000, 0x3F800000, 0};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(Bits(out[i]), want[i]) << kFlavour[f] << " " << i;
      ASSERT_EQ(hook.calls().size(), 2u);
      EXPECT_EQ(hook.calls()[0].index, 0);
      EXPECT_EQ(hook.calls()[1].index, 1);
    }
    // NaN: NaN everywhere but 1 (and the bases the table gives +1 regardless)
    EXPECT_EQ(k(src, NAN, out, 7), tulStsNoErr);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(std::isnan(out[i]), i != 5) << kFlavour[f] << " " << i;
    // -0: one for every base
    EXPECT_EQ(k(src, -0.0f, out, 7), tulStsNoErr);
    for (int i : {0, 1, 4, 6}) EXPECT_EQ(out[i], 1.0f) << kFlavour[f] << " " << i;
    // 1e35 splits to a NaN in the low-accuracy kernels: every lane goes to the routine (the 11-bit formula keeps
    // x = 1, where it gives its b0)
    const float big[4] = {1.0f, 2.0f, 0.5f, -0.0f};
    EXPECT_EQ(k(big, 1e35f, out, 4), tulStsNoErr);
    EXPECT_EQ(Bits(out[0]), masked && f == MathA11 ? 0x3F7FFB0Du : 0x3F800000u) << kFlavour[f];
    EXPECT_EQ(out[1], kInf);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(Bits(out[3]), 0u);
    // 1000 on a short array: lanes beyond the end are never written
    float buf[8] = {1.5f, 0.5f, 1.0f, 0.999f, 1.001f, 7.0f, 7.0f, 7.0f};
    EXPECT_EQ(k(buf, 1000.0f, buf, 5), tulStsNoErr);
    EXPECT_EQ(buf[0], kInf);
    EXPECT_EQ(buf[1], 0.0f);
    EXPECT_NEAR(buf[3], std::pow(0.999, 1000.0), 1e-4);
    EXPECT_EQ(buf[5], 7.0f);
  }
}

TEST_P(PowTest, LowAccuracyFormulaValues) {
  int s;
  const int c = code();
  if (c >= 3) {
    EXPECT_EQ(Bits(PowxOne(powx(MathLA), 1.0f, 5.0f, &s)), 0x3F800001u);
    EXPECT_EQ(Bits(PowxOne(powx(MathLA), 4.0f, 0.5f, &s)), 0x40000001u);
    EXPECT_EQ(Bits(PowxOne(powx(MathLA), 2.0f, 0.5f, &s)), 0x3FB504F3u);
    EXPECT_EQ(Bits(PowxOne(powx(MathLA), 2.0f, 126.0f, &s)), 0x7E800000u);
  }
  if (c >= 2) {
    EXPECT_EQ(Bits(PowxOne(powx(MathA11), 1.0f, 5.0f, &s)), 0x3F7FFB0Du);
    EXPECT_EQ(Bits(PowxOne(powx(MathA11), 4.0f, 0.5f, &s)), 0x3FFFFB0Du);
    EXPECT_EQ(Bits(PowxOne(powx(MathA11), 0x1.fffffep127f, 0.5f, &s)), 0x5F7FFFFFu);
    EXPECT_EQ(PowOne(pow(MathA11), 4.0f, 0.5f, &s), 2.0f);
    EXPECT_EQ(Bits(PowOne(pow(MathA11), 2.0f, 126.0f, &s)), 0x7E800000u);
    EXPECT_EQ(PowOne(pow(MathLA), 1.0f, 7.0f, &s), 1.0f);
  }
  // zero constant on ordinary bases: exactly 1 from the block-loop and high-accuracy kernels
  EXPECT_EQ(PowxOne(tulsPowx_32f_A24, 3.0f, 0.0f, &s), 1.0f);
}

TEST_P(PowTest, HookReportsInIndexOrder) {
  for (int f = 0; f < 3; ++f) {
    // domain elements first and last of a longer call; the hook sees them in index order
    std::vector<float> a(37, 1.5f), b(37, 2.25f), out(37);
    a[0] = -2.0f;
    a[36] = 0.0f;
    b[36] = -1.0f;
    HookRecorder hook;
    EXPECT_EQ(pow(f)(a.data(), b.data(), out.data(), 37), tulStsDomain);
    ASSERT_EQ(hook.calls().size(), 2u);
    const HookCall& h0 = hook.calls()[0];
    EXPECT_EQ(h0.index, 0);
    EXPECT_EQ(h0.status, tulStsDomain);
    EXPECT_EQ(h0.src1, a.data());
    EXPECT_EQ(h0.src2, b.data());
    EXPECT_EQ(h0.dst1, out.data());
    EXPECT_EQ(Bits(h0.elementAtCall), kDomainNaN);
    EXPECT_EQ(std::string(h0.tag), powBlock(f) ? "vsPow" : "") << kFlavour[f];
    EXPECT_EQ(hook.calls()[1].index, 36);
    EXPECT_EQ(out[36], kInf);
    hook.calls().clear();
    EXPECT_EQ(powx(f)(a.data(), 0.5f, out.data(), 37), tulStsDomain);
    ASSERT_EQ(hook.calls().size(), 1u);
    EXPECT_EQ(hook.calls()[0].src2, a.data());
    EXPECT_EQ(std::string(hook.calls()[0].tag), powxBlock(f) ? "vsPowx" : "") << kFlavour[f];
  }
}

// The control register after a call: the caller's value when masks were changed for the call, else the caller's
// with the flags 0-4 cleared (the precision flag is left alone).
uint32_t Expected(uint32_t csr) { return (csr & 0x1F80u) == 0x1F80u ? (csr & ~0x3Fu) : csr & ~0x20u; }

TEST_P(PowTest, ControlRegister) {
  for (uint32_t csr : {0x1D80u, 0x1F80u, 0x1F81u, 0x1980u}) {
    for (int f = 0; f < 3; ++f) {
      ScopedMxcsr scope(csr);
      const float x[3] = {0.0f, -1.0f, 3.0f}, y[3] = {-1.0f, 0.5f, 200.0f};
      float d[3];
      EXPECT_EQ(pow(f)(x, y, d, 3), tulStsDomain);
      const uint32_t after = ReadMxcsr();
      EXPECT_EQ(d[0], kInf);
      EXPECT_EQ(d[2], kInf);
      EXPECT_EQ(after & ~0x20u, Expected(csr)) << std::hex << csr;
      WriteMxcsr(csr);
      EXPECT_EQ(powx(f)(x, 2.0f, d, 3), tulStsNoErr);
      EXPECT_EQ(ReadMxcsr() & ~0x20u, Expected(csr)) << std::hex << csr;
      WriteMxcsr(csr);
      EXPECT_EQ(powx(f)(x, -1.0f, d, 3), tulStsDomain);
      EXPECT_EQ(ReadMxcsr() & ~0x20u, Expected(csr)) << std::hex << csr;
    }
  }
}

// The constant meets floating-point arithmetic only under the guard, after the argument checks: with exceptions
// unmasked no trap is taken and the register comes back exactly; with all masked the caller's flags are as they were
// (the split of 1.7 is inexact, that of an infinity, of a signalling NaN or of a constant beyond 8.3e34 invalid or
// overflowing); an argument error leaves the register alone. The results are those of a call under the default
// register. Every Powx kernel.
TEST_P(PowTest, PowxConstantOnlyUnderTheGuard) {
  struct Row {
    uint32_t csr, c;
    int len;
    bool nullSource;
    int status;
  };
  const Row rows[] = {
      {0x0F80u, 0x3FD9999Au, 20, false, 0},  // precision unmasked, 1.7
      {0x0000u, 0x7F800000u, 20, false, 0},  // all unmasked, +inf
      {0x1F00u, 0x7F800000u, 20, false, 0},  // invalid unmasked, +inf
      {0x0000u, 0xFF800000u, 20, false, 0},  // -inf
      {0x1F00u, 0xFF800000u, 20, false, 0},
      {0x0000u, 0x7FA00001u, 20, false, 0},  // a signalling NaN
      {0x1F00u, 0x7FA00001u, 20, false, 0},
      {0x0000u, 0x007FFFFFu, 20, false, 0},  // a denormal (a denormal operand of the split)
      {0x0000u, 0x7980092Cu, 20, false, 0},  // 8.31e34, beyond the split's reach
      {0x1F00u, 0xF980092Cu, 20, false, 0},
      {0x1F00u, 0x799A130Cu, 20, false, 0},  // 1e35
      {0x1D80u, 0x3FD9999Au, 20, false, 0},  // divide-by-zero unmasked: everything put back, flags clear
      {0x1D80u, 0x7F800000u, 20, false, 0},
      {0x1F80u, 0x3FD9999Au, 0, false, tulStsSizeErr},  // argument errors: the register untouched
      {0x1F80u, 0x7F800000u, -3, false, tulStsSizeErr},
      {0x1F80u, 0x3FD9999Au, 4, true, tulStsNullPtrErr},
      {0x0F80u, 0x3FD9999Au, 0, false, tulStsSizeErr},
  };
  std::vector<float> x(20);
  for (int i = 0; i < 20; ++i) x[i] = 0.25f + 0.375f * static_cast<float>(i);  // 0.25 to 7.375, 1 among them
  for (int f = 0; f < 3; ++f) {
    for (const Row& r : rows) {
      const float c = FromBits(r.c);
      std::vector<float> want(20, -7.0f), out(20, -7.0f);
      if (r.status == 0) {
        ASSERT_EQ(powx(f)(x.data(), c, want.data(), r.len), tulStsNoErr);
      }
      uint32_t after;
      int status;
      {
        ScopedMxcsr scope(r.csr);
        status = powx(f)(r.nullSource ? nullptr : x.data(), c, out.data(), r.len);
        after = ReadMxcsr();
      }
      SCOPED_TRACE(testing::Message() << kFlavour[f] << std::hex << " csr " << r.csr << " c " << r.c << std::dec
                                      << " len " << r.len);
      EXPECT_EQ(status, r.status);
      EXPECT_EQ(after, r.csr);
      for (int i = 0; i < 20; ++i) EXPECT_EQ(Bits(out[i]), Bits(want[i])) << i;
    }
  }
}

// Results far beyond the float range (|y ln|x|| above 105) in long calls, whose blocks hold them beside ordinary
// elements, under every rounding mode the caller may set: to nearest +-inf and +-0; toward zero the largest finite
// value with the sign (not checked where y ln|x| passes 708: the block-loop kernels' routine gives inf there in
// every mode); upward the smallest positive denormal for a vanishing positive result. The sign is negative for a
// negative base with an odd exponent.
struct FarCase {
  float x, y;
  uint32_t nearest, towardZero, upward;  // 0xFFFFFFFF: not checked in that mode
};
constexpr uint32_t kSkip = 0xFFFFFFFFu;
const FarCase kFar[] = {
    {2.0f, 200.0f, 0x7F800000, 0x7F7FFFFF, 0x7F800000},       {1e10f, 20.0f, 0x7F800000, 0x7F7FFFFF, 0x7F800000},
    {0.5f, -161.0f, 0x7F800000, 0x7F7FFFFF, 0x7F800000},      {-3.0f, 101.0f, 0xFF800000, 0xFF7FFFFF, kSkip},
    {-3.0f, 102.0f, 0x7F800000, 0x7F7FFFFF, 0x7F800000},      {-0.25f, -77.0f, 0xFF800000, 0xFF7FFFFF, kSkip},
    {-5.0f, 3e7f, 0x7F800000, kSkip, 0x7F800000},           {2.0f, -200.0f, 0x00000000, 0x00000000, 0x00000001},
    {1e10f, -20.0f, 0x00000000, 0x00000000, 0x00000001},      {0.5f, 300.0f, 0x00000000, 0x00000000, 0x00000001},
    {-3.0f, -102.0f, 0x00000000, 0x00000000, 0x00000001},     {-3.0f, -101.0f, 0x80000000, 0x80000000, kSkip},
    {-0.5f, 16777215.0f, 0x80000000, 0x80000000, kSkip},      {0x1p-100f, 1.6f, 0x00000000, 0x00000000, 0x00000001},
    {0x1.fffffcp127f, 1.3f, 0x7F800000, 0x7F7FFFFF, 0x7F800000},
};

TEST_P(PowTest, FarBeyondTheRangeInEveryRoundingMode) {
  const int n = 80;
  for (int mode = 0; mode < 3; ++mode) {
    const uint32_t csr = mode == 0 ? 0x1F80u : mode == 1 ? 0x7F80u : 0x5F80u;
    for (int f = 0; f < 3; ++f) {
      for (const FarCase& c : kFar) {
        const uint32_t want = mode == 0 ? c.nearest : mode == 1 ? c.towardZero : c.upward;
        if (want == kSkip) continue;
        // the case at every third element, ordinary elements (1.5^2.25) between, so that blocks hold both
        std::vector<float> x(n, 1.5f), y(n, 2.25f), out(n), outx(n);
        for (int i = 1; i < n; i += 3) x[i] = c.x, y[i] = c.y;
        ScopedMxcsr scope(csr);
        EXPECT_EQ(pow(f)(x.data(), y.data(), out.data(), n), tulStsNoErr);
        const bool shortcut = c.y == 2.0f || c.y == 3.0f || c.y == 4.0f;
        if (!shortcut) {
          for (int i = 0; i < n; ++i) x[i] = i % 3 == 1 ? c.x : 1.5f;
          EXPECT_EQ(powx(f)(x.data(), c.y, outx.data(), n), tulStsNoErr);
        }
        WriteMxcsr(0x1F80u);
        for (int i = 1; i < n; i += 3) {
          EXPECT_EQ(Bits(out[i]), want) << "pow " << kFlavour[f] << " mode " << mode << " " << c.x << "^" << c.y
                                        << " at " << i;
          if (!shortcut) {
            EXPECT_EQ(Bits(outx[i]), want) << "powx " << kFlavour[f] << " mode " << mode << " " << c.x << "^" << c.y
                                           << " at " << i;
          }
        }
      }
    }
  }
}

// Under the caller's denormals-are-zero mode the masked-loop kernels' routines read a denormal base as zero.
TEST_P(PowTest, DenormalsAreZero) {
  for (int f = 0; f < 3; ++f) {
    const float x[2] = {1e-40f, -1e-40f}, y[2] = {-1.0f, 3.0f};
    float d[2];
    ScopedMxcsr scope(0x1FC0);
    if (!powBlock(f)) {
      EXPECT_EQ(pow(f)(x, y, d, 2), tulStsDomain) << kFlavour[f];
      EXPECT_EQ(d[0], kInf);
      EXPECT_EQ(Bits(d[1]), 0x80000000u);
    }
    if (!powxBlock(f)) {
      EXPECT_EQ(powx(f)(x, -1.0f, d, 2), tulStsDomain) << kFlavour[f];
      EXPECT_EQ(d[0], kInf);
      EXPECT_EQ(d[1], -kInf);
    }
  }
}

// Position and alignment independence through one-source views of both functions.
PowFn g_pow;
PowxFn g_powx;
float g_y;
StatusCode PowView(const float* s, float* d, int n) {
  static std::vector<float> ys;
  ys.assign(static_cast<size_t>(n) + 8, g_y);
  return g_pow(s, ys.data() + (n % 5), d, n);
}
StatusCode PowxView(const float* s, float* d, int n) { return g_powx(s, g_y, d, n); }

TEST_P(PowTest, PositionIndependent) {
  std::vector<float> x(70);
  Rng rng(7);
  for (float& v : x) v = rng.Uniform(0.01f, 30.0f);
  for (int f = 0; f < 3; ++f) {
    g_pow = pow(f);
    g_powx = powx(f);
    g_y = 1.7f;
    SCOPED_TRACE(kFlavour[f]);
    // a special element moves its block of a block-loop kernel to the double routine: there it is an ordinary one
    ExpectPositionIndependent(PowView, x, powBlock(f) ? 1.25f : -0.0f);
    ExpectPositionIndependent(PowxView, x, powxBlock(f) ? 1.25f : -0.0f);
    g_y = 3.0f;  // a shortcut at some kernels
    ExpectPositionIndependent(PowxView, x, -0.0f);
  }
}

// Bases over the whole normal range with exponents that keep |y ln x| below 80, and a Powx grid of five
// constants, with their MPFR values (computed once for every level).
struct PowGrid {
  std::vector<float> x, y, xc;
  std::vector<double> ref, refc;
};
const float kConstants[] = {0.5f, -1.5f, 3.3f, 17.25f, -0.3f};

const PowGrid& Grid() {
  static const PowGrid g = [] {
    PowGrid g;
    const int n = LightSweep() ? 2000 : 8000;
    Rng rng(11);
    mpfr_t a, b;
    mpfr_inits2(100, a, b, (mpfr_ptr)0);
    auto exact = [&](float x, float y) {
      mpfr_set_flt(a, x, MPFR_RNDN);
      mpfr_set_flt(b, y, MPFR_RNDN);
      mpfr_pow(a, a, b, MPFR_RNDN);
      return mpfr_get_d(a, MPFR_RNDN);
    };
    for (int i = 0; i < n; ++i) {
      const float x = FromBits(0x00800000u + rng.Next() % 0x7E000000u);
      const float lim = 80.0f / std::fabs(std::log(x));
      const float y = rng.Uniform(-1.0f, 1.0f) * std::min(lim, 1000.0f);
      g.x.push_back(x), g.y.push_back(y), g.ref.push_back(exact(x, y));
    }
    for (int i = 0; i < n / 5; ++i) g.xc.push_back(rng.Uniform(0.05f, 40.0f));
    for (float c : kConstants) {
      for (float x : g.xc) g.refc.push_back(exact(x, c));
    }
    mpfr_clears(a, b, (mpfr_ptr)0);
    return g;
  }();
  return g;
}

// The largest error of each flavour, in ulps and relative. Bounds: high accuracy 1 ulp, low accuracy 4, 11 bits
// 2^-11 relative; checked with some room (the figures are printed), never met by changing a formula.
TEST_P(PowTest, Accuracy) {
  const PowGrid& g = Grid();
  const int n = static_cast<int>(g.x.size()), nc = static_cast<int>(g.xc.size());
  const double ulpBound[3] = {8.0, 1.5, 1e9};
  const double relBound[3] = {1.0, 1.0, 0x1p-11};
  for (int f = 0; f < 3; ++f) {
    std::vector<float> out(n);
    (void)pow(f)(g.x.data(), g.y.data(), out.data(), n);
    double worst = 0, worstRel = 0;
    for (int i = 0; i < n; ++i) {
      worst = std::max(worst, UlpError(out[i], g.ref[i]));
      if (std::fabs(g.ref[i]) >= 0x1p-126 && std::fabs(g.ref[i]) < 0x1p127) {
        worstRel = std::max(worstRel, RelError(out[i], g.ref[i]));
      }
    }
    std::printf("[ pow %s %s ] max %.3f ulp, rel %.3g\n", LevelCodeName(level()), kFlavour[f], worst, worstRel);
    EXPECT_LE(worst, ulpBound[f]) << kFlavour[f];
    EXPECT_LE(worstRel, relBound[f]) << kFlavour[f];
    double worstX = 0, worstXRel = 0;
    for (int k = 0; k < 5; ++k) {
      std::vector<float> o(nc);
      (void)powx(f)(g.xc.data(), kConstants[k], o.data(), nc);
      for (int i = 0; i < nc; ++i) {
        worstX = std::max(worstX, UlpError(o[i], g.refc[k * nc + i]));
        worstXRel = std::max(worstXRel, RelError(o[i], g.refc[k * nc + i]));
      }
    }
    std::printf("[ powx %s %s ] max %.3f ulp, rel %.3g\n", LevelCodeName(level()), kFlavour[f], worstX, worstXRel);
    EXPECT_LE(worstX, ulpBound[f]) << kFlavour[f];
    EXPECT_LE(worstXRel, relBound[f]) << kFlavour[f];
  }
}

QUILLON_AT_EVERY_LEVEL(PowTest);

}  // namespace
}  // namespace quillon::test
