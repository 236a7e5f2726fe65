// Declares a list of level-namespace declarations in every level namespace, for tests that call the internal
// kernels or entries of each level directly. Name the list, then include this header (once per list; no guard):
//   #define QUILLON_LEVEL_LIST "vector/win/kaiser_kernels.inc"
//   #include "support/per_level_list.h"
namespace quillon::mx {
#include QUILLON_LEVEL_LIST
}
namespace quillon::m7 {
#include QUILLON_LEVEL_LIST
}
namespace quillon::u8 {
#include QUILLON_LEVEL_LIST
}
namespace quillon::n8 {
#include QUILLON_LEVEL_LIST
}
namespace quillon::y8 {
#include QUILLON_LEVEL_LIST
}
namespace quillon::e9 {
#include QUILLON_LEVEL_LIST
}
namespace quillon::l9 {
#include QUILLON_LEVEL_LIST
}
#undef QUILLON_LEVEL_LIST
