// The IIR entries of one level, for the IIR state and filter tests.
#pragma once

#include <gtest/gtest.h>

#include "filters/iir/iir_state.h"
#include "support/levels.h"

// Has to stay ahead of the include below, since a macro defined after it would not be visible
// while that header is read.
#define QUILLON_LEVEL_DECLS "filters/iir/iir_entries.inc"
#include "support/in_every_level.h"

namespace quillon::test {

// Types come from the mx entries, so an entry with another signature at some level fails to
// compile in IirAt. Member order is a contract too: IirAt fills the struct by position, and two
// swapped members of equal type would still compile.
struct Iir {
  decltype(&mx::tulsIIRInit_32f) init;
  decltype(&mx::tulsIIRInit_32fc) initC;
  decltype(&mx::tulsIIRInit64f_32f) init64;
  decltype(&mx::tulsIIRInit64fc_32fc) init64C;
  decltype(&mx::tulsIIRInitAlloc_32f) alloc;
  decltype(&mx::tulsIIRInitAlloc_32fc) allocC;
  decltype(&mx::tulsIIRInitAlloc64f_32f) alloc64;
  decltype(&mx::tulsIIRInitAlloc64fc_32fc) alloc64C;
  decltype(&mx::tulsIIRInitAlloc_BiQuad_32f) biquad;
  decltype(&mx::tulsIIRInitAlloc_BiQuad_32fc) biquadC;
  // Biquad records are released here as well; there is no separate biquad free.
  decltype(&mx::tulsIIRFree_32f) free;
  decltype(&mx::tulsIIRFree_32fc) freeC;
  decltype(&mx::tulsIIRFree64f_32f) free64;
  decltype(&mx::tulsIIRFree64fc_32fc) free64C;
  decltype(&mx::ownsIIRStateBytes) bytes;
  decltype(&mx::tulsIIR_32f) iir;
  decltype(&mx::tulsIIR_32f_I) iirI;
  decltype(&mx::tulsIIR_32fc) iirC;
  decltype(&mx::tulsIIR_32fc_I) iirCI;
  decltype(&mx::tulsIIROne_32f) one;
  decltype(&mx::tulsIIROne_32fc) oneC;
};

inline Iir IirAt(int level) {
// A namespace can't be a function or template argument, so a macro pastes it before each name.
#define QUILLON_IIR_AT(ns)                                                                                          \
  Iir{&ns::tulsIIRInit_32f,          &ns::tulsIIRInit_32fc,        &ns::tulsIIRInit64f_32f,                          \
      &ns::tulsIIRInit64fc_32fc,     &ns::tulsIIRInitAlloc_32f,    &ns::tulsIIRInitAlloc_32fc,                       \
      &ns::tulsIIRInitAlloc64f_32f,  &ns::tulsIIRInitAlloc64fc_32fc, &ns::tulsIIRInitAlloc_BiQuad_32f,              \
      &ns::tulsIIRInitAlloc_BiQuad_32fc, &ns::tulsIIRFree_32f,     &ns::tulsIIRFree_32fc,                            \
      &ns::tulsIIRFree64f_32f,       &ns::tulsIIRFree64fc_32fc,    &ns::ownsIIRStateBytes,      \
      &ns::tulsIIR_32f,              &ns::tulsIIR_32f_I,           &ns::tulsIIR_32fc,                                \
      &ns::tulsIIR_32fc_I,           &ns::tulsIIROne_32f,          &ns::tulsIIROne_32fc}
  // The macro is passed by name, which keeps the commas of its braced list from splitting the
  // arguments; the #undef must therefore follow this line.
  QUILLON_RETURN_AT_LEVEL(level, QUILLON_IIR_AT);
#undef QUILLON_IIR_AT
}

}  // namespace quillon::test
