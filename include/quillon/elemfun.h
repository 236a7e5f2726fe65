/* Public interface of libQuillon.Elemfun: single-precision vector math (sine, cosine, exponential, logarithms, ...).
   Compiles as C99 and as C++. */
#ifndef QUILLON_ELEMFUN_H
#define QUILLON_ELEMFUN_H

#include <stdint.h>

#include "quillon/types.h"
#include "quillon/status.h"

/* Accuracy flavours: the slots of a kernel table. Every exported function computes with its HA kernel; the others
   are reached through the exported tables. */
typedef enum MathAccuracy { MathLA = 0, MathHA = 1, MathA11 = 2 } MathAccuracy;

/* A kernel: cast to the argument list of its function before calling it. */
typedef void (*MathKernel)(void);

/* own_tuls_<s|c><Fn>_<code>_ttab: the LA, HA and A11 kernels of one function for one table code (EX E7 U8 Y8 E9 L9).
   The tables are writable: a slot a host rewrites (one aligned 8-byte store) is what the function's entries call
   from then on. A slot may hold the HA kernel itself: every complex function's L9 table does in all three slots, and
   of the complex functions only Exp, Ln and Sqrt have LA and A11 kernels of their own (docs/reference). */
typedef struct MathKernelTable { MathKernel slot[3]; } MathKernelTable;

/* own_tuls_<s|c><Fn>_<code>_ctab: the cost figures of the three kernels, then a zero word. */
typedef struct MathCostTable { float cost[3]; uint32_t zero; } MathCostTable;

#include "quillon/elemfun_ops.h"

#endif /* QUILLON_ELEMFUN_H */
