// Any bytes as a folder of one's own: the input is cut into files of the
// set (either form, mixed; what is left out comes from the embedded set),
// the set is loaded and checked. Never a crash; a set that loads without
// errors passes the check and its exports in both forms load back without
// errors: the raw form to the same set, the editable form too when the set
// had no warnings either (a raw text with a NUL inside or a short last line
// comes back as the text it shows).
//
// Input: records of [file number, length low, length high, bytes...]; the
// file number picks one of the catalogue's file names (or a stray one).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "formats/catalogue.h"
#include "formats/finding.h"

namespace {

namespace formats = glassmag::formats;

std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const formats::CatalogueEntry& e : formats::Catalogue()) {
    names.push_back(e.raw_file);
    names.push_back(e.editable_file);
  }
  names.push_back("notes.txt");  // not part of a set
  return names;
}

bool SameSet(const formats::AssetSet& a, const formats::AssetSet& b) {
  return a.title == b.title && a.picture == b.picture && a.background == b.background && a.christmas == b.christmas &&
         a.font == b.font && a.texts == b.texts && a.song == b.song &&
         formats::PalettesBlock(a.tables) == formats::PalettesBlock(b.tables) && a.tables.charset == b.tables.charset &&
         a.tables.music_start_orders == b.tables.music_start_orders && a.tables.picture_order == b.tables.picture_order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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

  const formats::AssetSet& embedded = glassmag::assets::EmbeddedSet();
  formats::Report report;
  const formats::AssetSet set = formats::LoadAssetSet(files, embedded, report);
  for (const auto& f : report.findings()) (void)formats::FormatFinding(f);
  if (report.HasErrors()) return 0;
  bool warned = false;
  for (const auto& f : report.findings()) warned |= f.severity == formats::Severity::kWarning;

  formats::Report check;
  formats::CheckAssetSet(set, check);
  if (check.HasErrors()) __builtin_trap();
  for (const bool raw : {true, false}) {
    formats::Report again;
    const formats::AssetSet back = formats::LoadAssetSet(formats::ExportAssetSet(set, raw), embedded, again);
    if (again.HasErrors()) __builtin_trap();
    if ((raw || !warned) && !SameSet(set, back)) __builtin_trap();
  }
  return 0;
}
