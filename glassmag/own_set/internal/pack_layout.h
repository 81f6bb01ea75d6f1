// The packed set's bytes, shared by the code that writes them (pack.cpp) and
// the code that finds them in a file (packed_file.cpp). pack.h describes the
// layout in words.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "formats/asset_set.h"

namespace glassmag::program::pack_layout {

inline constexpr char kHeaderMark[8] = {'G', 'M', 'A', 'G', 'P', 'A', 'C', 'K'};
inline constexpr char kFooterMark[8] = {'G', 'M', 'A', 'G', 'E', 'N', 'D', '3'};
// The marks of the older forms, which are named as such instead of as damage.
inline constexpr char kFormat2FooterMark[8] = {'G', 'M', 'A', 'G', 'E', 'N', 'D', '2'};
inline constexpr char kFormat1Mark[8] = {'G', 'M', 'A', 'G', 'S', 'E', 'T', '1'};
inline constexpr std::uint32_t kFormat = 3;

// The header's fields (offset in the header).
inline constexpr std::size_t kFormatAt = 8;         // u32
inline constexpr std::size_t kLabelBytesAt = 12;    // u32
inline constexpr std::size_t kPayloadBytesAt = 16;  // u64
inline constexpr std::size_t kPayloadCrcAt = 24;    // u32
inline constexpr std::size_t kProgramBytesAt = 28;  // u64
inline constexpr std::size_t kProgramCrcAt = 36;    // u32
inline constexpr std::size_t kHeaderCrcAt = 40;     // u32, of every byte before it
inline constexpr std::size_t kHeaderBytes = 44;
inline constexpr std::size_t kFooterBytes = 16;
// Format 2's header: 32 bytes, its own CRC-32 at byte 28.
inline constexpr std::size_t kFormat2HeaderCrcAt = 28;

inline std::uint64_t Get(std::span<const std::uint8_t> d, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

inline bool HasMark(std::span<const std::uint8_t> bytes, std::size_t at, const char (&mark)[8]) {
  return bytes.size() >= at + sizeof mark && std::memcmp(bytes.data() + at, mark, sizeof mark) == 0;
}

// zlib's CRC-32, continued from `crc` (0 to start).
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// A whole header of format 2 (32 bytes of `header`, its own CRC-32 right).
inline bool IsFormat2Header(std::span<const std::uint8_t> header) {
  return header.size() >= kFormat2HeaderCrcAt + 4 && HasMark(header, 0, kHeaderMark) &&
         Get(header, kFormatAt, 4) == 2 &&
         Get(header, kFormat2HeaderCrcAt, 4) == Crc32(header.first(kFormat2HeaderCrcAt));
}

// Empty when `header` (kHeaderBytes of it) is whole and of this format; else
// the message: damaged, or of another format.
std::string HeaderFault(std::span<const std::uint8_t> header);
// Header, payload and footer, as a whole header gives them.
std::uint64_t WholeBytes(std::span<const std::uint8_t> header);
// Empty when `tail_bytes` is what a whole `header` gives; else how many
// bytes are missing or were added.
std::string LengthFault(std::span<const std::uint8_t> header, std::uint64_t tail_bytes);

// Fills `out` from byte `at` of `fd`; false when the file ends first or
// cannot be read.
bool ReadAt(int fd, std::uint64_t at, std::span<std::uint8_t> out);

inline std::string Plural(std::uint64_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

inline std::string Damaged(const std::string& what) {
  return "this packed magazine is damaged: " + what + "; pack it again";
}

inline std::string OlderFormat(std::uint32_t format) {
  return "this packed magazine is of an older format (packed set format " + std::to_string(format) +
         ", made by an older glassmag; this one reads format " + std::to_string(kFormat) +
         "): pack it again with this glassmag";
}

}  // namespace glassmag::program::pack_layout
