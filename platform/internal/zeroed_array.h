// A fixed-size block of memory that starts as zeros without being written.
// The PC's memories are large and a run touches little of them (the card's
// 1 MB of sample memory, the port table's 64 K entries, the 640 KB of
// conventional memory, the VGA's 256 KB). Zeroing them by hand touched every
// page; calloc hands out fresh pages that the kernel zeroes when first
// touched, so the pages a run never uses cost nothing.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace glassmag::platform {

template <typename T>
class ZeroedArray {
  // All-bits-zero must be the value zero (or the null pointer).
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit ZeroedArray(std::size_t size) : data_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
    if (data_ == nullptr && size != 0) throw std::bad_alloc();
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> data_;
  std::size_t size_;
};

}  // namespace glassmag::platform
