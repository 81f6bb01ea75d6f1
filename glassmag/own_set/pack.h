// A packed magazine: the program with an asset set appended, so that one file
// runs that magazine alone. After the program's own last byte (where its ELF
// image ends) come
//   a header of 44 bytes: the mark "GMAGPACK", u32 format (3), u32 bytes of
//     the label, u64 bytes of the payload, u32 CRC-32 of the payload, u64
//     bytes of the program, u32 CRC-32 of the program, u32 CRC-32 of the
//     header's 40 bytes before it;
//   the payload: the label (the name of the folder the set was packed from),
//     then entries (u32 name length, name, u32 data length, data) ...;
//   a footer of 16 bytes: u64 bytes of all three, the mark "GMAGEND3".
// All numbers little-endian. Every byte of the file is covered: the program
// and the payload by their CRCs, the header by its own, the footer by
// having to lead back to that header. The footer finds the set from the end
// even when the program's own headers changed; where it is gone, the ELF
// image's end tells a cut set, bytes added after it and a changed header
// apart from a program that carries no set (whose file ends where its image
// does).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::program {

inline constexpr std::size_t kMaxPackedBytes = 64u << 20;

inline constexpr const char* kSelfPath = "/proc/self/exe";

// The bytes to append to `program` for `files`, named `label`.
formats::Bytes PackedSet(std::span<const std::uint8_t> program, const formats::FileMap& files,
                         const std::string& label);

struct Unpacked {
  bool packed = false;  // the program carries a set, whole or not
  std::size_t program_bytes = 0;
  std::string label;                      // the set's name
  std::uint32_t checksum = 0;             // CRC-32 of the payload
  std::uint32_t program_checksum = 0;     // CRC-32 of the program before it
  std::optional<formats::FileMap> files;  // when the set is whole
  formats::Report report;                 // files past their limits, names not of a set
  std::string error;                      // the whole message when the set cannot be used as it is
};

// The part of the file before the set, as the reader found it.
struct ProgramPart {
  std::uint64_t bytes = 0;
  std::uint32_t crc = 0;  // CRC-32 of those bytes
};
ProgramPart MeasureProgram(std::span<const std::uint8_t> program);

// The set in `tail`, every byte after `program`. Every file is held to the
// limit a folder's file has.
Unpacked UnpackTail(const ProgramPart& program, std::span<const std::uint8_t> tail);

// The packed set of the executable at `path` (the running program:
// kSelfPath). A program that carries no set costs a few small reads; a
// packed one is read whole, since every byte is checked.
Unpacked ReadPackedSet(const std::string& path);

// For --version: which set `set` (read by ReadPackedSet) is; empty when the
// program carries none.
std::string DescribePackedSet(const Unpacked& set);

// Writes `out`: the program at `self` without its own packed set, then
// `files` named `label`, made executable; through a temporary beside `out`
// renamed into place. An existing `out` with other bytes is replaced only
// with `force`; a link or anything but a plain file never. An empty string
// on success.
std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& label,
                               const std::string& out, bool force);

}  // namespace glassmag::program
