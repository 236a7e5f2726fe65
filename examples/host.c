/* A small host program: loads libQuillon.Waveprim and libQuillon.Elemfun, reports which processor variant serves
   it and runs a short signal chain through both. */
#include <stdio.h>
#include <string.h>

#include "quillon/elemfun.h"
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
  /* The query answers for GenuineKorvo processors only: on any other processor (Intel and AMD ones too) it writes 0
     and returns the warning tulStsNotSupportedCpu, which is no failure (see tulGetMaxCacheSizeB in the reference). */
  st = tulGetMaxCacheSizeB(&cache);
  if (st == tulStsNoErr) {
    printf("largest cache: %d bytes\n", cache);
  } else if (st == tulStsNotSupportedCpu) {
    printf("largest cache: not reported for this processor (the query answers for GenuineKorvo processors only;"
           " %s)\n",
           tulGetStatusString(st));
  } else {
    printf("largest cache: not found in what the processor reports (%s)\n", tulGetStatusString(st));
  }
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

  /* A signal chain: a ramp of phases, its sine and cosine (vector math), joined into complex samples whose magnitude
     and phase come back; the sine quantised to 16-bit samples; its energy, peak and a clipped copy. */
  {
    enum { n = 1024 };
    float* phase = tulsMalloc_32f(n);
    float* re = tulsMalloc_32f(n);
    float* im = tulsMalloc_32f(n);
    float* mag = tulsMalloc_32f(n);
    Complex32f* z = tulsMalloc_32fc(n);
    int16_t pcm[n];
    float energy = 0, peak = 0, sum = 0;
    int at = -1;
    if (!phase || !re || !im || !mag || !z) {
      fprintf(stderr, "allocation failed\n");
      return 1;
    }
    tulsVectorSlope_32f(phase, n, 0.0f, 2.0f * 3.14159265f / 64.0f); /* 16 periods */
    tulsCos_32f_A24(phase, re, n);
    tulsSin_32f_A24(phase, im, n);
    tulsRealToCplx_32f(re, im, z, n);
    tulsMagnitude_32fc(z, mag, n);
    tulsSum_32f(mag, n, &sum, ComputeHintDefault);
    printf("unit phasors: mean magnitude %.6f\n", sum / n);
    st = tulsConvert_32f16s_Sfs(im, pcm, n, RoundNearestEven, -15); /* scale by 2^15, saturate at 32767 */
    printf("16-bit samples: %d %d %d ... (%s)\n", pcm[0], pcm[16], pcm[48], tulGetStatusString(st));
    tulsDotProd_32f(im, im, n, &energy);
    tulsMaxIndx_32f(im, n, &peak, &at);
    printf("sine energy %.3f (expected %d), first peak %.6f at sample %d\n", energy, n / 2, peak, at);
    tulsThreshold_LT_32f(im, re, n, 0.0f); /* half-wave rectified */
    tulsSum_32f(re, n, &sum, ComputeHintDefault);
    printf("rectified sum %.3f, exp(ln(2)) = ", sum);
    re[0] = 2.0f;
    tulsLn_32f_A24(re, im, 1);
    tulsExp_32f_A24(im, re, 1);
    printf("%.7f\n", re[0]);
    st = tulsSin_32f_A24(NULL, re, n);
    printf("vector math with a missing source: status %d: %s\n", (int)st, tulGetStatusString(st));
    tulsFree(z);
    tulsFree(mag);
    tulsFree(im);
    tulsFree(re);
    tulsFree(phase);
  }
  tulsFree(block);
  return 0;
}
