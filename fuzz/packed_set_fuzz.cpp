// Any bytes as the set appended to a packed program (UnpackTail: header,
// lengths, checksums, entries, the folder's per-file limits). Never a crash
// or a read past the input. Inputs whose first byte is odd are first made
// into a whole packed set (the rest cut into files, as in the asset_set
// target) and then damaged once, by a cut, bytes added, a changed byte of
// the set or a changed byte of the program before it: the whole set must
// come back as packed, and every damaged one be refused.
//
// Input: [mode, damage, position low, position high, then records of
// [file number, length low, length high, bytes...]].
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/asset_dir.h"
#include "formats/catalogue.h"
#include "glassmag/own_set/pack.h"

namespace {

namespace formats = glassmag::formats;
namespace program = glassmag::program;

std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const formats::CatalogueEntry& e : formats::Catalogue()) {
    names.push_back(e.raw_file);
    names.push_back(e.editable_file);
  }
  names.push_back("notes.txt");  // not part of a set
  return names;
}

formats::FileMap Records(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> names = FileNames();
  formats::FileMap files;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::string& name = names[data[at] % names.size()];
    const std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
    at += 3;
    const std::size_t take = length < size - at ? length : size - at;
    files[name] = formats::Bytes(data + at, data + at + take);
    at += take;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const formats::Bytes kProgram(4096, 0x90);
  const program::ProgramPart program_part = program::MeasureProgram(kProgram);
  if (size < 4 || (data[0] & 1) == 0) {
    const program::Unpacked raw = program::UnpackTail(program_part, {data, size});
    if (raw.files && !raw.error.empty()) __builtin_trap();
    return 0;
  }
  const formats::FileMap files = Records(data + 4, size - 4);
  formats::Bytes tail = program::PackedSet(kProgram, files, "fuzz");
  const std::size_t position = (data[2] | static_cast<std::size_t>(data[3]) << 8) % tail.size();
  const int damage = data[1] % 5;
  if (damage == 1) tail.resize(position);
  if (damage == 2) tail.insert(tail.end(), data[2] % 16 + 1, data[3]);
  if (damage == 3) tail[position] ^= static_cast<std::uint8_t>(data[1] | 1);
  formats::Bytes changed = kProgram;
  if (damage == 4) changed[position % changed.size()] ^= static_cast<std::uint8_t>(data[1] | 1);
  const program::Unpacked unpacked = program::UnpackTail(program::MeasureProgram(changed), tail);
  if (damage != 0) {
    if (unpacked.error.empty() || unpacked.files) __builtin_trap();
    return 0;
  }
  if (!unpacked.error.empty() || !unpacked.files || unpacked.label != "fuzz") __builtin_trap();
  // Every file comes back, unless past its limit or not a set's file.
  for (const auto& [name, bytes] : files) {
    const bool kept = formats::FileLimit(name) >= bytes.size() && formats::FileLimit(name) != 0;
    const auto it = unpacked.files->find(name);
    if (kept != (it != unpacked.files->end()) || (kept && it->second != bytes)) __builtin_trap();
  }
  return 0;
}
