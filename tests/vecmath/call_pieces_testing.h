// The pieces of a call before its first 32-byte boundary and after its last whole block, for the unary kernels
// whose 8-lane forms run those pieces apart from the main loop: one check over every level's slots of a function,
// given its special elements and how to draw its ordinary ones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test {

// What sets a function's call pieces apart: its special elements (any of them may land in a piece) and a draw of
// ordinary elements from the range the function is used on.
struct CallPieceInputs {
  std::span<const uint32_t> specials;
  float (*ordinary)(Rng&);
};

// For every start from 0 to 7 floats past a 32-byte boundary and lengths around the blocks, with special elements
// at the first element and among the last two: each element gives the result of the element inside an aligned block
// of 32 copies of it (taken with the precision flag up, so in registers), the 8-lane kernels (`wide`) return the
// status of the last element that has one (the others: a status when some element has one), and the control
// register at exit is the caller's with the flags 0-4 cleared and the precision flag up (every rounding, flushing,
// flags up or down at entry), or exactly the caller's when exceptions are unmasked; a call with the hook's test seam
// installed checks its arguments first. `kernel(f)` and `wide(f)` for the flavours f = 0, 1, 2 of the level `code`.
template <class Kernel, class Wide>
void ExpectCallPiecesAgreeWithBlocks(const CallPieceInputs& inputs, Kernel kernel, Wide wide, int code,
                                     uint64_t seed) {
  const std::span<const uint32_t> specials = inputs.specials;
  const uint32_t kinds = static_cast<uint32_t>(specials.size());
  alignas(64) float block[32];
  auto alone = [&](UnaryFn k, uint32_t b, uint32_t csr, int* status) {
    for (float& v : block) v = FromBits(b);
    ScopedMxcsr start(csr | 0x20u);  // a main-loop block, taken in registers once the flag is up
    *status = k(block, block, 32);
    return Bits(block[0]);
  };
  const uint32_t entries[] = {0x1F80u, 0x1FA0u, 0x9FC0u, 0x3F80u, 0x5F80u, 0x7F80u, 0x1F9Fu, 0x1D00u};
  Rng rng(seed);
  alignas(64) float x[8 + 104], y[8 + 104];
  for (int f = 0; f < 3; ++f) {
    for (const uint32_t entry : entries) {
      for (int start = 0; start < 8; ++start) {
        for (const int len : {1, 5, 8, 9, 31, 33, 40, 71, 96}) {
          float* in = x + start;
          for (int i = 0; i < len; ++i) in[i] = inputs.ordinary(rng);
          // specials in the head piece (from element 0) and the tail piece (the last elements)
          const uint32_t a = specials[rng.Next() % kinds], b = specials[rng.Next() % kinds];
          const uint32_t c = specials[rng.Next() % kinds];
          in[0] = FromBits(a);
          if (len > 2) in[len - 2] = FromBits(b);
          in[len - 1] = FromBits(c);
          int want = tulStsNoErr;
          std::vector<uint32_t> expected(len);
          for (int i = 0; i < len; ++i) {
            int s;
            expected[i] = alone(kernel(f), Bits(in[i]), entry & ~0x3Fu, &s);
            if (s != tulStsNoErr) want = s;
          }
          uint32_t after;
          int status;
          {
            ScopedMxcsr call(entry);
            status = kernel(f)(in, y + start, len);
            after = ReadMxcsr();
          }
          const bool unmasked = (entry & 0x1F80u) != 0x1F80u;
          const uint32_t seen = len == 1 ? ~0x20u : ~0u;  // a lone special element may be exact
          EXPECT_EQ(after & seen, (unmasked ? entry : (entry & ~0x1Fu) | 0x20u) & seen)
              << kCodeName[code] << f << std::hex << " entry " << entry << std::dec << " start " << start
              << " length " << len;
          if (wide(f)) {
            EXPECT_EQ(status, want) << f << " start " << start << " length " << len;
          } else {
            EXPECT_EQ(status != tulStsNoErr, want != tulStsNoErr) << f << " start " << start << " length " << len;
          }
          for (int i = 0; i < len; ++i) {
            ASSERT_EQ(Bits(y[start + i]), expected[i])
                << kCodeName[code] << f << std::hex << " entry " << entry << " x " << Bits(in[i]) << std::dec
                << " start " << start << " length " << len << " at " << i;
          }
        }
      }
    }
  }
  // the argument checks of a call taken whole through the masked loop (test seam installed)
  HookRecorder rec;
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(kernel(f)(x, y, 0), tulStsSizeErr) << f;
    EXPECT_EQ(kernel(f)(nullptr, y, 7), tulStsNullPtrErr) << f;
    EXPECT_EQ(kernel(f)(x, nullptr, 7), tulStsNullPtrErr) << f;
    EXPECT_TRUE(HookRecorder::calls().empty()) << f;
  }
}

}  // namespace quillon::test
