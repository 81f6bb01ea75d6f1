// An own asset set given to the page (a dropped folder or .zip): its files
// come in one by one, bounded by the catalogue's limits, then the formats
// library checks and builds the set (formats::LoadChecked), with the same
// report as the native --check-assets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "formats/asset_load.h"

namespace glassmag::web {

class PageAssets {
 public:
  // Starts a new set of files.
  void Begin();
  // Room for a file of `size` bytes, to be filled by the caller; null when
  // the file is not taken (not a set's file, or too large: noted in the report).
  std::uint8_t* Add(const std::string& name, std::size_t size);
  // A file the page itself refused unread (it reported why): it is no
  // missing file.
  void Refuse(const std::string& name) { refused_.insert(name); }
  // Checks the files and builds the set. True when it is usable; the report
  // has every finding either way.
  bool Finish();
  // Back to the magazine's own set.
  void UseEmbedded();

  // The set to run: an own set, or the embedded one.
  const formats::AssetSet& Current() const;
  // The last check, one finding a line.
  std::string ReportText() const;

 private:
  formats::FileMap files_;
  std::set<std::string> refused_;  // not read: the refusal is their one finding
  formats::Report report_;
  std::optional<formats::AssetSet> own_;
};

}  // namespace glassmag::web
