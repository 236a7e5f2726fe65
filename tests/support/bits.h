// Bit views of floating-point values for the tests (and the comparison tools that share their references).
#pragma once

#include <bit>
#include <cstdint>

namespace quillon::test {

constexpr uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }
constexpr uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
constexpr float FromBits(uint32_t b) { return std::bit_cast<float>(b); }
constexpr double FromBits64(uint64_t b) { return std::bit_cast<double>(b); }

}  // namespace quillon::test
