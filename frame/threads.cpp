// The thread-count calls. Both libraries compile this unit; neither runs threads of its own.
#include "quillon/status.h"
#include "quillon/types.h"

extern "C" QUILLON_API StatusCode tulGetNumThreads(int* pNumThr) {
  if (!pNumThr) return tulStsNullPtrErr;
  *pNumThr = 1;
  return tulStsNoOperation;
}

extern "C" QUILLON_API StatusCode tulSetNumThreads(int numThr) {
  (void)numThr;
  return tulStsNoOperation;
}
