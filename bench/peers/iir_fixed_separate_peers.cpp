// The plain loops of bench/peers/iir_fixed.inc, compiled with -ffp-contract=off (bench/CMakeLists.txt): the compiler
// rounds every product and sum on its own.
#include <complex>
#include <utility>

#include "peers/iir_peers.h"

namespace quillon::peers::separate {
#include "peers/iir_fixed.inc"
}  // namespace quillon::peers::separate
