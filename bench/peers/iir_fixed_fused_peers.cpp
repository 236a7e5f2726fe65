// The plain loops of bench/peers/iir_fixed.inc, compiled with -ffp-contract=fast (bench/CMakeLists.txt): the compiler
// fuses the products into multiply-adds where it can.
#include <complex>
#include <utility>

#include "peers/iir_peers.h"

namespace quillon::peers::fused {
#include "peers/iir_fixed.inc"
}  // namespace quillon::peers::fused
