// Memory next to inaccessible pages: a page that faults on any access, and a span of readable pages between two
// such pages, for tests that show an operation reads and writes nothing outside its arrays.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon::test {

// One page that may be neither read nor written: a source placed there shows that an operation does not read it.
class NoAccessPage {
 public:
  NoAccessPage() : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    p_ = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~NoAccessPage() {
    if (p_ != MAP_FAILED) munmap(p_, size_);
  }
  NoAccessPage(const NoAccessPage&) = delete;
  NoAccessPage& operator=(const NoAccessPage&) = delete;
  bool ok() const { return p_ != MAP_FAILED; }
  template <class T>
  T* as() const {
    return static_cast<T*>(p_);
  }

 private:
  std::size_t size_;
  void* p_;
};

// `pages` readable pages, zeroed, with an inaccessible page right before lo() and another from hi() on: an array
// that starts at lo() or ends at hi() faults on a read or write past its ends.
class PagesBetweenGuards {
 public:
  explicit PagesBetweenGuards(std::size_t pages = 2)
      : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), bytes_((pages + 2) * page_) {
    void* m = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(m);
    if (mprotect(base_, page_, PROT_NONE) != 0 || mprotect(base_ + bytes_ - page_, page_, PROT_NONE) != 0) {
      munmap(base_, bytes_);
      base_ = nullptr;
      return;
    }
    std::memset(lo(), 0, bytes_ - 2 * page_);
  }
  ~PagesBetweenGuards() {
    if (base_ != nullptr) munmap(base_, bytes_);
  }
  PagesBetweenGuards(const PagesBetweenGuards&) = delete;
  PagesBetweenGuards& operator=(const PagesBetweenGuards&) = delete;
  bool ok() const { return base_ != nullptr; }
  uint8_t* lo() const { return base_ + page_; }
  uint8_t* hi() const { return base_ + bytes_ - page_; }

 private:
  std::size_t page_, bytes_;
  uint8_t* base_ = nullptr;
};

}  // namespace quillon::test
