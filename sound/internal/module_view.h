// Bounds-checked reads of the module image. The image comes from outside
// (a song given to the player), so nothing past its end is ever read: a
// byte or word out of range reads as 0, and callers that must tell the
// difference ask Contains first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glassmag::sound {

class ModuleView {
 public:
  ModuleView() = default;
  ModuleView(const std::uint8_t* data, std::size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> all() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }
  bool Contains(std::uint32_t offset, std::uint32_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  std::uint8_t Byte(std::uint32_t offset) const { return offset < size_ ? data_[offset] : 0; }
  std::uint16_t Word(std::uint32_t offset) const {
    return static_cast<std::uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
  }
  // Up to `length` bytes from `offset`, cut at the end of the image.
  std::span<const std::uint8_t> Bytes(std::uint32_t offset, std::uint32_t length) const {
    if (offset >= size_) return {};
    const std::size_t available = size_ - offset;
    return {data_ + offset, length < available ? length : available};
  }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace glassmag::sound
