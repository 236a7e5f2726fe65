/* Element types, complex types, enums and records shared by the Quillon libraries.
   Compiles as C99 and as C++. */
#ifndef QUILLON_TYPES_H
#define QUILLON_TYPES_H

#include <stdint.h>

#if defined(__GNUC__)
#define QUILLON_API __attribute__((visibility("default")))
#else
#define QUILLON_API
#endif

/* Every operation returns a status: 0 success, negative error, positive warning (see quillon/status.h). */
typedef int StatusCode;

/* IEEE 754 half-precision value, held as its 16 bits. */
typedef uint16_t Float16;

/* Interleaved complex numbers. */
typedef struct Complex16s { int16_t re; int16_t im; } Complex16s;
typedef struct Complex32s { int32_t re; int32_t im; } Complex32s;
typedef struct Complex64s { int64_t re; int64_t im; } Complex64s;
typedef struct Complex32f { float re; float im; } Complex32f;
typedef struct Complex64f { double re; double im; } Complex64f;

/* Rounding argument of the conversions. */
typedef enum RoundingMode {
  RoundTowardZero = 0,
  RoundNearestEven = 1,
  RoundHalfAwayFromZero = 2
} RoundingMode;

/* Relation argument of the thresholding operations. */
typedef enum CompareOp {
  CompareLess = 0,
  CompareGreater = 4
} CompareOp;

/* Speed-or-accuracy hint of the summing statistics and the tone generators. */
typedef enum ComputeHint {
  ComputeHintDefault = 0,
  ComputeHintFast = 1 /* any other value selects double-precision work */
} ComputeHint;

/* Processor variant levels. */
typedef enum VariantLevel {
  VariantMx = 0, /* generic x86-64 (SSE2) */
  VariantM7 = 1, /* SSE3 */
  VariantU8 = 2, /* SSSE3 */
  VariantN8 = 3, /* SSSE3 with MOVBE */
  VariantY8 = 4, /* SSE4.1 */
  VariantE9 = 5, /* AVX */
  VariantL9 = 6  /* AVX2 with FMA and BMI */
} VariantLevel;

/* Processor class codes returned by tulGetCpuType. */
typedef enum CpuClass {
  CpuClassUnknown = 0,
  CpuClassF6M15Dual = 33,
  CpuClassF6M15Quad = 34,
  CpuClassF6M23 = 35,
  CpuClassWisp = 36,
  CpuClassF6M26 = 37,
  CpuClassSse = 64,
  CpuClassSse2 = 65,
  CpuClassSse3 = 66,
  CpuClassSsse3 = 67,
  CpuClassSse41 = 68,
  CpuClassSse42 = 69,
  CpuClassAvx = 70,
  CpuClassAvx2 = 74,
  CpuClassX8664 = 96
} CpuClass;

/* Bits of the processor feature mask reported by tulGetCpuFeatures. */
#define QUILLON_CPU_MMX        (1ull << 0)
#define QUILLON_CPU_SSE        (1ull << 1)
#define QUILLON_CPU_SSE2       (1ull << 2)
#define QUILLON_CPU_SSE3       (1ull << 3)
#define QUILLON_CPU_SSSE3      (1ull << 4)
#define QUILLON_CPU_MOVBE      (1ull << 5)
#define QUILLON_CPU_SSE41      (1ull << 6)
#define QUILLON_CPU_SSE42      (1ull << 7)
#define QUILLON_CPU_AVX        (1ull << 8)
#define QUILLON_CPU_AVX_OS     (1ull << 9)
#define QUILLON_CPU_AES        (1ull << 10)
#define QUILLON_CPU_PCLMULQDQ  (1ull << 11)
#define QUILLON_CPU_COPROC     (1ull << 12)
#define QUILLON_CPU_RDRAND     (1ull << 13)
#define QUILLON_CPU_F16C       (1ull << 14)
#define QUILLON_CPU_AVX2_CLASS (1ull << 15)
#define QUILLON_CPU_ADX        (1ull << 16)
#define QUILLON_CPU_RDSEED     (1ull << 17)
#define QUILLON_CPU_PREFETCHW  (1ull << 18)
#define QUILLON_CPU_F0B_M1     (1ull << 31)

/* Which build of the library is loaded and which variant level serves it. */
typedef struct VersionRecord {
  int major;
  int minor;
  int majorBuild;
  int build;
  char targetCpu[4];
  const char* name;
  const char* version;
  const char* buildDate;
} VersionRecord;

/* Records created by the Init calls and owned by the caller; their layout is private. The bytes an Init call needs in
   caller memory depend on the arguments and on the level serving the process; the descriptions give them for IIR
   records and for single-precision FIR records below the FFT threshold. Build every other record with InitAlloc. */
typedef struct DCTSpec_32f DCTSpec_32f;
typedef struct FIRState FIRState;
typedef FIRState FIRMRState; /* a multi-rate FIR state is used wherever a FIR state is */
typedef struct IIRState IIRState;

#endif /* QUILLON_TYPES_H */
