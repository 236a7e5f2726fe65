// Declares the contents of a header once in every level namespace (quillon::mx ... quillon::l9), so a test can
// call a level's internal entries directly:
//   #define QUILLON_LEVEL_DECLS "fft/fft_entries.inc"
//   #include "support/in_every_level.h"
// No include guard: each inclusion declares the file it is given.
#ifndef QUILLON_LEVEL_DECLS
#error "define QUILLON_LEVEL_DECLS as the header to declare in every level namespace"
#endif
namespace quillon::mx {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::m7 {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::u8 {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::n8 {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::y8 {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::e9 {
#include QUILLON_LEVEL_DECLS
}
namespace quillon::l9 {
#include QUILLON_LEVEL_DECLS
}
#undef QUILLON_LEVEL_DECLS
