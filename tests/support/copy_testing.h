// Helpers for the tests of the copy, move, fill and zero operations: a byte window with guard bytes on both sides
// at a chosen alignment, a processor that reports a Korvo cache through leaf 2, and a mapping beyond 2 GiB.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/dispatch.h"
#include "quillon/types.h"
#include "support/fake_cpu.h"
#include "support/levels.h"

// The internal forms that other operations call at their own level (vector/init/init.h), declared for each level
// namespace: ownsZero_64fc at every level, the private u8/n8 copies at u8 and n8.
#define QUILLON_DECLARE_INIT_INTERNALS(ns) \
  namespace quillon::ns {                  \
  StatusCode ownsZero_64fc(Complex64f* pDst, int len); \
  StatusCode ownsCopy_8u_U8(const uint8_t* pSrc, uint8_t* pDst, int len); \
  StatusCode ownsCopy_16s_U8(const int16_t* pSrc, int16_t* pDst, int len); \
  StatusCode ownsCopy_32s_U8(const int32_t* pSrc, int32_t* pDst, int len); \
  StatusCode ownsZero_8u_U8(uint8_t* pDst, int len); \
  StatusCode ownsZero_16s_U8(int16_t* pDst, int len); \
  StatusCode ownsZero_32fc_U8(Complex32f* pDst, int len); \
  StatusCode ownsSet_8u_U8(uint8_t val, uint8_t* pDst, int len); \
  StatusCode ownsSet_32s_U8(int32_t val, int32_t* pDst, int len); \
  }
QUILLON_DECLARE_INIT_INTERNALS(mx)
QUILLON_DECLARE_INIT_INTERNALS(m7)
QUILLON_DECLARE_INIT_INTERNALS(u8)
QUILLON_DECLARE_INIT_INTERNALS(n8)
QUILLON_DECLARE_INIT_INTERNALS(y8)
QUILLON_DECLARE_INIT_INTERNALS(e9)
QUILLON_DECLARE_INIT_INTERNALS(l9)
#undef QUILLON_DECLARE_INIT_INTERNALS

namespace quillon::test {

// A window of `size` bytes that starts `misalign` bytes (0..63) past a 64-byte boundary, with kGuard bytes on
// either side. Every byte starts with a pseudo-random value that depends on its position and the seed. A window
// may be reused: HoldsPrefix checks what an operation wrote over its first bytes, RestorePrefix undoes it.
class ByteWindow {
 public:
  static constexpr size_t kGuard = 64;

  ByteWindow(size_t size, size_t misalign, uint32_t seed = 1)
      : size_(size), storage_(size + 2 * kGuard + 128), initial_(storage_.size()) {
    const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
    offset_ = ((0 - raw) & 63) + kGuard + misalign;
    const uint8_t* noise = Noise();
    for (size_t j = 0, phase = (seed * 977u) % kPeriod; j < initial_.size();) {
      const size_t from = (j + phase) % kPeriod;
      const size_t run = std::min(kPeriod - from, initial_.size() - j);
      std::memcpy(initial_.data() + j, noise + from, run);
      j += run;
    }
    Reset();
  }

  uint8_t* data() { return storage_.data() + offset_; }
  const uint8_t* data() const { return storage_.data() + offset_; }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(data());
  }
  size_t size() const { return size_; }
  // The value that byte i of the window (negative or past the end: within the guards) held at construction.
  uint8_t initial(std::ptrdiff_t i) const { return initial_[offset_ + i]; }
  const uint8_t* initialData() const { return initial_.data() + offset_; }
  // Puts the initial contents back.
  void Reset() { std::memcpy(storage_.data(), initial_.data(), storage_.size()); }
  void RestorePrefix(size_t n) { std::memcpy(data(), initialData(), n); }

  // The kGuard bytes on each side of the window hold their initial values.
  ::testing::AssertionResult GuardsIntact() const {
    if (std::memcmp(data() - kGuard, initialData() - kGuard, kGuard) != 0)
      return ::testing::AssertionFailure() << "a byte before the window was written";
    if (std::memcmp(data() + size_, initialData() + size_, kGuard) != 0)
      return ::testing::AssertionFailure() << "a byte after the window was written";
    return ::testing::AssertionSuccess();
  }

  // The window holds `expected` (size() bytes) and the guards are intact.
  ::testing::AssertionResult Holds(const uint8_t* expected) const { return HoldsPrefix(expected, size_); }

  // The first n bytes hold `expected`, the rest of the window its initial bytes, and the guards are intact.
  ::testing::AssertionResult HoldsPrefix(const uint8_t* expected, size_t n) const {
    if (std::memcmp(data(), expected, n) != 0) {
      for (size_t i = 0; i < n; ++i) {
        if (data()[i] != expected[i])
          return ::testing::AssertionFailure() << "byte " << i << " of " << n << " is " << int(data()[i])
                                               << ", expected " << int(expected[i]);
      }
    }
    if (std::memcmp(data() + n, initialData() + n, size_ - n) != 0)
      return ::testing::AssertionFailure() << "a byte after the first " << n << " was written";
    return GuardsIntact();
  }

 private:
  static constexpr size_t kPeriod = 4099;  // prime, so that no power-of-two stride repeats the noise
  static const uint8_t* Noise() {
    static const std::vector<uint8_t> noise = [] {
      std::vector<uint8_t> v(kPeriod);
      uint32_t x = 12345u;
      for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
      }
      return v;
    }();
    return noise.data();
  }

  size_t size_;
  size_t offset_ = 0;
  std::vector<uint8_t> storage_;
  std::vector<uint8_t> initial_;
};

// Whether n bytes at p all hold the pattern of `period` bytes (1, 2, 4 or 8) starting at `value`.
inline bool HoldsPattern(const uint8_t* p, size_t n, const uint8_t* value, size_t period) {
  uint8_t block[4096];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = value[i % period];
  for (size_t i = 0; i < n; i += sizeof block) {
    if (std::memcmp(p + i, block, std::min(sizeof block, n - i)) != 0) return false;
  }
  return true;
}

// Makes the fake processor a Korvo whose leaf 2 names one cache descriptor; maxLeaf is the highest basic leaf.
inline void KorvoWithCache(FakeCpu& cpu, uint8_t descriptor, uint32_t maxLeaf = 2) {
  cpu.Leaf(0, Regs{maxLeaf, 0, 0, 0}).Vendor("GenuineKorvo");
  cpu.Leaf(2, Regs{0x00000001u | (uint32_t{descriptor} << 8), 0, 0, 0});
}

// Runs fn(level) at every level the machine supports, with that level set, and restores the detected level. For the
// cases beyond 2^31 bytes, which run every level in one process: committing the memory is their slow part.
template <class Fn>
void AtEveryLevel(Fn fn) {
  struct Restore {
    ~Restore() { frame::SetLevelForTesting(frame::DetectedLevel()); }
  } restore;
  for (int level : SupportedLevels()) {
    frame::SetLevelForTesting(level);
    SCOPED_TRACE(std::string("level ") + frame::kLevelCode[level]);
    fn(level);
  }
}

// An anonymous mapping for byte counts beyond 2^31, backed by huge pages where the system allows (far fewer
// page-table entries to touch). Its pages are committed as they are written.
class LargeMapping {
 public:
  explicit LargeMapping(size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      base_ = static_cast<uint8_t*>(p);
      madvise(p, bytes, MADV_HUGEPAGE);
    }
  }
  ~LargeMapping() {
    if (base_) munmap(base_, bytes_);
  }
  LargeMapping(const LargeMapping&) = delete;
  LargeMapping& operator=(const LargeMapping&) = delete;
  uint8_t* data() { return base_; }
  bool ok() const { return base_ != nullptr; }

  // Whether the system reports at least this much memory available (a test that commits it skips otherwise).
  static bool MemoryAvailable(size_t bytes) {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib * 1024ull >= bytes;
  }

 private:
  size_t bytes_;
  uint8_t* base_ = nullptr;
};

// A long read-only-in-spirit range in which one chunk of memory repeats: `bytes` of address space (a multiple of
// kChunk) backed by a single kChunk of memory mapped again and again, so a vector of several GiB costs 2 MiB and no
// page commits. Whatever is written to one copy shows in all of them: fill chunk() once, then only read the range.
class RepeatingMapping {
 public:
  static constexpr size_t kChunk = size_t{2} << 20;

  explicit RepeatingMapping(size_t bytes) : bytes_(bytes) {
    if (bytes % kChunk != 0) return;
    const int fd = memfd_create("quillon-test", 0);
    if (fd < 0) return;
    void* base = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(kChunk)) == 0)
      base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    bool ok = base != MAP_FAILED;
    for (size_t at = 0; ok && at < bytes; at += kChunk) {
      ok = mmap(static_cast<uint8_t*>(base) + at, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
                fd, 0) != MAP_FAILED;
    }
    close(fd);
    if (ok) {
      base_ = static_cast<uint8_t*>(base);
    } else if (base != MAP_FAILED) {
      munmap(base, bytes);
    }
  }
  ~RepeatingMapping() {
    if (base_) munmap(base_, bytes_);
  }
  RepeatingMapping(const RepeatingMapping&) = delete;
  RepeatingMapping& operator=(const RepeatingMapping&) = delete;
  bool ok() const { return base_ != nullptr; }
  uint8_t* data() { return base_; }  // the whole range
  uint8_t* chunk() { return base_; }  // the kChunk bytes every copy shows

 private:
  size_t bytes_;
  uint8_t* base_ = nullptr;
};

}  // namespace quillon::test
