/* A small host program: loads libQuillon.Waveprim, reports which processor variant serves it and uses what the
   library offers. */
#include <stdio.h>
#include <string.h>

#include "quillon/waveprim.h"

int main(void) {
  const VersionRecord* v = tulsGetLibVersion();
  uint64_t features = 0;
  int cache = 0;
  int mhzStatus;
  StatusCode st;
  float* block;

  printf("Quillon.Waveprim %d.%d.%d build %d (%s, %s)\n", v->major, v->minor, v->majorBuild, v->build, v->version,
         v->buildDate);
  printf("variant level: %s  [%s]\n", v->targetCpu, v->name);

  st = tulGetCpuFeatures(&features, NULL);
  printf("feature mask: 0x%llx (%s)\n", (unsigned long long)features, tulGetStatusString(st));
  printf("processor class: %d, cores on die: %d\n", tulGetCpuType(), tulGetNumCoresOnDie());
  st = tulGetMaxCacheSizeB(&cache);
  printf("largest cache: %d bytes (%s)\n", cache, tulGetStatusString(st));
  (void)mhzStatus;

  block = tulsMalloc_32f(1024);
  if (!block) {
    fprintf(stderr, "allocation failed\n");
    return 1;
  }
  printf("aligned block at %p (address mod 64 = %u)\n", (void*)block, (unsigned)((uintptr_t)block % 64));

  /* A small pipeline on the block: x = 0, 0.25, 0.5, ...; y = sqrt(x * x + 1); z = x / y. */
  {
    float* y = tulsMalloc_32f(1024);
    float* zero = tulsMalloc_32f(4);
    if (!y || !zero) {
      fprintf(stderr, "allocation failed\n");
      return 1;
    }
    tulsVectorSlope_32f(block, 1024, 0.0f, 0.25f);
    tulsMul_32f(block, block, y, 1024);
    tulsAddC_32f_I(1.0f, y, 1024);
    tulsSqrt_32f_I(y, 1024);
    st = tulsDiv_32f(y, block, y, 1024);
    printf("x / sqrt(x*x + 1) at x = 0, 1, 255.75: %.6f %.6f %.6f (%s)\n", y[0], y[4], y[1023],
           tulGetStatusString(st));
    /* Dividing by zero is reported as a warning: the quotients become infinities or NaN. */
    tulsZero_32f(zero, 4);
    st = tulsDiv_32f(zero, block + 1, y, 4);
    printf("division by zero: %g (status %d: %s)\n", y[0], (int)st, tulGetStatusString(st));
    st = tulsDiv_32f(block, block, NULL, 4);
    printf("missing destination: status %d: %s\n", (int)st, tulGetStatusString(st));
    tulsFree(zero);
    tulsFree(y);
  }
  tulsFree(block);
  return 0;
}
