// A copy of a vector placed at a chosen distance from a 64-byte boundary, for results that depend on where the
// source starts (the heads before the first vector boundary of the reductions).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon::test {

// Elements of T placed `offset` bytes past a 64-byte boundary (the offset need not be a multiple of sizeof(T)).
template <class T>
class Placed {
 public:
  Placed(const std::vector<T>& v, int offset) : raw_(v.size() * sizeof(T) + 128) {
    uintptr_t a = reinterpret_cast<uintptr_t>(raw_.data());
    a = (a + 63) & ~uintptr_t{63};
    p_ = reinterpret_cast<unsigned char*>(a) + offset;
    if (!v.empty()) std::memcpy(p_, v.data(), v.size() * sizeof(T));
  }
  const T* get() const { return reinterpret_cast<const T*>(p_); }
  uintptr_t addr() const { return reinterpret_cast<uintptr_t>(p_); }

 private:
  std::vector<unsigned char> raw_;
  unsigned char* p_;
};

}  // namespace quillon::test
