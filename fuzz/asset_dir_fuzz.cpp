// Any bytes as a folder on disk, read by the folder reader (ReadAssetDir):
// the input is cut into entries written into a folder of this process's own,
// each a plain file, a link (to another entry, itself or nowhere), a FIFO or
// a folder, then read and loaded as a set. Never a crash nor a hang on a
// FIFO; every plain file of a set's name within its limit is read exactly,
// and every other entry of a set's name is an error naming that entry.
//
// Input: records of [kind and file number, length low, length high,
// bytes...]; the low 5 bits pick a catalogue file name (or a stray one), the
// top 3 the kind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "formats/catalogue.h"

namespace {

namespace formats = glassmag::formats;
namespace fs = std::filesystem;

std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const formats::CatalogueEntry& e : formats::Catalogue()) {
    names.push_back(e.raw_file);
    names.push_back(e.editable_file);
  }
  names.push_back(formats::kSettingsFile);
  names.push_back("notes.txt");  // not part of a set
  return names;
}

enum Kind { kFile, kLink, kFifo, kFolder };

Kind KindOf(std::uint8_t byte) {
  switch (byte >> 5) {
    case 5:
      return kLink;
    case 6:
      return kFifo;
    case 7:
      return kFolder;
    default:
      return kFile;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> names = FileNames();
  static const fs::path dir = fs::temp_directory_path() / ("glassmag_asset_dir_fuzz_" + std::to_string(getpid()));
  static const struct RemoveAtExit {
    ~RemoveAtExit() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove_at_exit;
  fs::remove_all(dir);
  fs::create_directories(dir);

  std::map<std::string, Kind> made;
  std::map<std::string, formats::Bytes> plain;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::string& name = names[(data[at] & 31) % names.size()];
    const Kind kind = KindOf(data[at]);
    const std::size_t length = data[at + 1] | static_cast<std::size_t>(data[at + 2]) << 8;
    at += 3;
    const std::size_t take = length < size - at ? length : size - at;
    const fs::path path = dir / name;
    if (made.count(name) == 0) {
      std::error_code ec;
      if (kind == kFile) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(take));
        plain[name] = formats::Bytes(data + at, data + at + take);
      } else if (kind == kLink) {
        // To another entry (maybe itself, maybe one never made) or nowhere.
        fs::create_symlink(take > 0 ? names[data[at] % names.size()] : "nowhere", path, ec);
      } else if (kind == kFifo) {
        mkfifo(path.c_str(), 0600);
      } else {
        fs::create_directory(path, ec);
      }
      made[name] = kind;
    }
    at += take;
  }

  formats::Report report;
  const formats::FileMap files = formats::ReadAssetDir(dir.string(), report);
  std::map<std::string, int> errors;
  for (const formats::Finding& f : report.findings()) {
    (void)formats::FormatFinding(f);
    if (f.severity == formats::Severity::kError) ++errors[f.file];
  }
  for (const auto& [name, kind] : made) {
    const std::size_t limit = formats::FileLimit(name);
    if (limit == 0) {
      if (files.count(name) != 0 || errors.count(name) != 0) __builtin_trap();
      continue;
    }
    const bool read = files.count(name) != 0;
    if (read == (errors[name] == 1)) __builtin_trap();  // read, or exactly one error
    if (kind == kFile && (plain[name].size() <= limit) != read) __builtin_trap();
    if (kind == kFile && read && files.at(name) != plain[name]) __builtin_trap();
    if ((kind == kFifo || kind == kFolder) && read) __builtin_trap();
  }
  // As the command line and the page load it: a refused file is its asset's
  // one finding, never also a note that the asset is missing.
  formats::Report load;
  const std::set<std::string> refused = formats::FilesWithErrors(report);
  formats::LoadChecked(files, refused, glassmag::assets::EmbeddedSet(), load);
  for (const formats::Finding& f : load.findings()) {
    if (f.severity == formats::Severity::kNote && refused.count(f.file) != 0) __builtin_trap();
  }
  return 0;
}
