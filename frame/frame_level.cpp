// Per-level entries of the allocator and of the version query.
#include "frame/level.h"

#include "frame/alloc.h"
#include "frame/cpu.h"

namespace quillon::QUILLON_LEVEL_NS {

int32_t* tulsMalloc_32s(int len) { return static_cast<int32_t*>(frame::ownMallocElements(len, 4)); }
float* tulsMalloc_32f(int len) { return static_cast<float*>(frame::ownMallocElements(len, 4)); }
Complex32s* tulsMalloc_32sc(int len) { return static_cast<Complex32s*>(frame::ownMallocElements(len, 8)); }
Complex32f* tulsMalloc_32fc(int len) { return static_cast<Complex32f*>(frame::ownMallocElements(len, 8)); }
void tulsFree(void* ptr) { frame::ownFree(ptr); }

uint8_t* ownsMalloc_8u(int len) { return static_cast<uint8_t*>(frame::ownMalloc(len)); }

namespace {

constexpr const char* kVersionText = "8.0.1 (r40318)";
constexpr const char* kBuildDate = "Jul 11 2013";

constexpr VersionRecord Record(const char (&code)[3], const char* name) {
  return VersionRecord{8, 0, 1, 40318, {code[0], code[1], 0, 0}, name, kVersionText, kBuildDate};
}

#if QUILLON_LEVEL == QUILLON_MX
constexpr VersionRecord kVersion = Record("mx", "tulSP PX (mx)");
#elif QUILLON_LEVEL == QUILLON_M7
constexpr VersionRecord kVersion = Record("m7", "tulSP SSE3 (m7)");
#elif QUILLON_LEVEL == QUILLON_U8
constexpr VersionRecord kVersion = Record("u8", "tulSP SSSE3 (u8)");
#elif QUILLON_LEVEL == QUILLON_N8
constexpr VersionRecord kVersion = Record("n8", "tulSP Wisp (n8)");
#elif QUILLON_LEVEL == QUILLON_Y8
constexpr VersionRecord kVersion = Record("y8", "tulSP SSE4.1/4.2 (y8)");
constexpr VersionRecord kVersionSse42 = Record("y8", "tulSP SSE4.1/4.2 (y8)+");
#elif QUILLON_LEVEL == QUILLON_E9
constexpr VersionRecord kVersion = Record("e9", "tulSP AVX (e9)");
#else
constexpr VersionRecord kVersion = Record("l9", "tulSP AVX2 (l9)");
#endif

}  // namespace

const VersionRecord* tulsGetLibVersion(void) {
#if QUILLON_LEVEL == QUILLON_Y8
  if (frame::ownHasCpuFeatures(QUILLON_CPU_SSE42)) return &kVersionSse42;
#endif
  return &kVersion;
}

}  // namespace quillon::QUILLON_LEVEL_NS
