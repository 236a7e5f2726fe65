/* A host that names the kernel tables in its own code, as a C program built the ordinary way: the executable then
   holds its own copy of each table it names (a copy relocation), and a slot it rewrites must still be what the
   function's entries call. Exits 0 when the rewritten HA slot of every table code is called, and when putting the
   original kernel back restores the result. */
#include <stdio.h>

#include "quillon/elemfun.h"

static int probe_calls;

static StatusCode Probe(const float* src, float* dst, int len) {
  for (int i = 0; i < len; ++i) dst[i] = src[i] + 1000.0f;
  ++probe_calls;
  return tulStsNoErr;
}

int main(void) {
  MathKernelTable* const tables[6] = {&own_tuls_sInv_EX_ttab, &own_tuls_sInv_E7_ttab, &own_tuls_sInv_U8_ttab,
                                      &own_tuls_sInv_Y8_ttab, &own_tuls_sInv_E9_ttab, &own_tuls_sInv_L9_ttab};
  MathKernel saved[6];
  for (int t = 0; t < 6; ++t) {
    saved[t] = tables[t]->slot[MathHA];
    tables[t]->slot[MathHA] = (MathKernel)Probe;
  }
  const float src[3] = {2.0f, 4.0f, 0.5f};
  float dst[3] = {0.0f, 0.0f, 0.0f};
  const StatusCode probed = tulsInv_32f_A24(src, dst, 3);
  if (probe_calls != 1 || probed != tulStsNoErr || dst[0] != 1002.0f || dst[2] != 1000.5f) {
    fprintf(stderr, "a rewritten slot was not called: %d calls, status %d, dst[0] %g\n", probe_calls, (int)probed,
            (double)dst[0]);
    return 1;
  }
  for (int t = 0; t < 6; ++t) tables[t]->slot[MathHA] = saved[t];
  const StatusCode restored = tulsInv_32f_A24(src, dst, 3);
  if (probe_calls != 1 || restored != tulStsNoErr || dst[0] != 0.5f || dst[1] != 0.25f || dst[2] != 2.0f) {
    fprintf(stderr, "the restored slot does not give 1/x: status %d, %g %g %g\n", (int)restored, (double)dst[0],
            (double)dst[1], (double)dst[2]);
    return 1;
  }
  return 0;
}
