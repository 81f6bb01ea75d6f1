// Little-endian reads of a song's bytes that never leave them: a field past
// the end reads as 0, and callers that must tell the difference check the
// size first.
#pragma once

#include <cstdint>
#include <span>

namespace glassmag::formats {

class S3mBytes {
 public:
  explicit S3mBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> all() const { return bytes_; }
  std::uint8_t Byte(std::uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  std::uint16_t Word(std::uint64_t at) const { return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8); }
  std::uint32_t Dword(std::uint64_t at) const { return Word(at) | static_cast<std::uint32_t>(Word(at + 2)) << 16; }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace glassmag::formats
