// libQuillon.Elemfun is its core static library linked whole, with the generated export list; this unit only gives
// the shared-library target a source of its own.
#include "quillon/elemfun.h"
