// The table of every vector-math function for the checks that hold for all of them (argument checks, the caller's
// floating-point environment): how to call a function of each argument shape, its exported entry, its kernel
// tables by code, the order of its argument checks per kernel slot and the codes whose kernel guards the SSE
// control register.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "vecmath_test.h"

namespace quillon::test::contract {

// The argument shapes of the vector-math functions.
enum class Shape {
  kUnary,     // (const float* src, float* dst, int len)
  kBinary,    // (const float* src1, const float* src2, float* dst, int len)
  kConst,     // (const float* src, float value, float* dst, int len)
  kTwoDst,    // (const float* src, float* dst1, float* dst2, int len)
  kCUnary,    // the same over Complex32f
  kCBinary,
  kCConst,
};

using Unary = StatusCode (*)(const float*, float*, int);
using Binary = StatusCode (*)(const float*, const float*, float*, int);
using WithConst = StatusCode (*)(const float*, float, float*, int);
using TwoDst = StatusCode (*)(const float*, float*, float*, int);
using CUnary = StatusCode (*)(const Complex32f*, Complex32f*, int);
using CBinary = StatusCode (*)(const Complex32f*, const Complex32f*, Complex32f*, int);
using CWithConst = StatusCode (*)(const Complex32f*, Complex32f, Complex32f*, int);

// Table codes by bit (EX = bit 0 ... L9 = bit 5).
inline constexpr unsigned kAllCodes = 0x3F;
inline constexpr unsigned kFromE7 = 0x3E;
inline constexpr unsigned kE9L9 = 0x30;
inline constexpr unsigned kNoCode = 0;

// How a function reports elements with a status: an ordinary argument and the range of ordinary arguments, the
// special inputs with the status each gives, and the flavours (bits) whose e9 kernel is not a masked loop (the
// masked-loop kernels of e9 and l9 report each element with a status to the hook). Empty for the functions whose
// reports are tested with them alone.
struct Reports {
  float regular = 0, lo = 0, hi = 0;
  std::vector<std::pair<float, int>> specials;
  int notMaskedAtE9 = 0;
};

struct Function {
  const char* name;
  Shape shape;
  void* exported;
  std::array<MathKernelTable*, 6> tables;
  // Which check comes first in each kernel slot, by code (EX E7 U8 Y8 E9 L9) and flavour (LA HA A11), groups of
  // three separated by spaces: 'P' the pointers (a null pointer with a length below 1 gives tulStsNullPtrErr), 'L'
  // the length (tulStsSizeErr).
  const char* checkOrder;
  // The codes whose kernel of the exported function keeps the caller's SSE control register exactly (exceptions
  // masked for the call, flags put back); the others run under the caller's masks.
  unsigned guardedCodes;
  Reports reports;

  bool complex() const { return shape >= Shape::kCUnary; }
  // The rounding functions (Ceil ... NearbyInt, Modf): no accuracy suffix.
  bool rounding() const { return std::string(name).find("_A24") == std::string::npos; }
  int pointers() const {
    return shape == Shape::kUnary || shape == Shape::kConst || shape == Shape::kCUnary || shape == Shape::kCConst ? 2
                                                                                                                  : 3;
  }
  // 'P' or 'L' for a kernel slot.
  char order(int code, int flavour) const { return checkOrder[code * 4 + flavour]; }
};

// Every vector-math function of the library.
const std::vector<Function>& Functions();
// The row of an exported name ("tulsExp_32f_A24"); the program stops on an unknown name.
const Function& Named(const std::string& exportName);

// Calls `fn` (of `shape`) with the given arrays (of floats, or of complex pairs for the complex shapes) and length;
// a constant argument is 0.5 (0.5 + 0i).
StatusCode Call(Shape shape, void* fn, void* const arrays[3], int len);

}  // namespace quillon::test::contract
