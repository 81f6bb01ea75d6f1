// A packed magazine: the program with an asset set appended, so that one file
// runs that magazine alone. After the program's own last byte (where its ELF
// image ends) come
//   a header of 32 bytes: the mark "GMAGPACK", u32 format (2), u32 bytes of
//     the label, u64 bytes of the payload, u32 CRC-32 of the payload, u32
//     CRC-32 of the header's 28 bytes before it;
//   the payload: the label (the name of the folder the set was packed from),
//     then entries (u32 name length, name, u32 data length, data) ...;
//   a footer of 16 bytes: u64 bytes of all three, the mark "GMAGEND2".
// All numbers little-endian. Knowing where the program ends, a cut anywhere,
// bytes added after the end and any changed byte are told apart from a
// program that carries no set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::program {

inline constexpr std::size_t kMaxPackedBytes = 64u << 20;

// The bytes to append to the program for `files`, named `label`.
formats::Bytes PackedSet(const formats::FileMap& files, const std::string& label);

struct Unpacked {
  bool packed = false;  // the program carries a set, whole or not
  std::size_t program_bytes = 0;
  std::string label;                      // the set's name
  std::uint32_t checksum = 0;             // CRC-32 of the payload
  std::optional<formats::FileMap> files;  // when the set is whole
  formats::Report report;                 // files past their limits, names not of a set
  std::string error;                      // the whole message when the set cannot be used as it is
};

// Checks the 32-byte header (or what there is of it) of a packed set of
// `tail_bytes` in all; fills `error` and gives false when it cannot be whole.
bool CheckPackedHeader(std::span<const std::uint8_t> header, std::uint64_t tail_bytes, Unpacked& result);

// The set in `tail`, every byte after the program. Every file is held to the
// limit a folder's file has.
Unpacked UnpackTail(std::span<const std::uint8_t> tail);

// The packed set of the executable at `path` (the running program:
// /proc/self/exe). Reads the program's own headers and the set's header
// first, and the set only when its length is right.
Unpacked ReadPackedSet(const std::string& path);

// For --version: which set the program at `path` carries; empty when none.
std::string DescribePackedSet(const std::string& path);

// Writes `out`: the program at `self` without its own packed set, then
// `files` named `label`, made executable; through a temporary beside `out`
// renamed into place. An existing `out` with other bytes is replaced only
// with `force`; a link or anything but a plain file never. An empty string
// on success.
std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& label,
                               const std::string& out, bool force);

}  // namespace glassmag::program
