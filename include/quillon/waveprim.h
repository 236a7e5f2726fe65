/* Public interface of libQuillon.Waveprim: signal-processing vector primitives.
   Compiles as C99 and as C++. */
#ifndef QUILLON_WAVEPRIM_H
#define QUILLON_WAVEPRIM_H

#include "quillon/types.h"
#include "quillon/status.h"
#include "quillon/waveprim_ops.h"

#endif /* QUILLON_WAVEPRIM_H */
