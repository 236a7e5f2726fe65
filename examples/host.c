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
  int i;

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
  for (i = 0; i < 1024; ++i) block[i] = (float)i;
  printf("aligned block at %p (address mod 64 = %u)\n", (void*)block, (unsigned)((uintptr_t)block % 64));
  tulsFree(block);
  return 0;
}
