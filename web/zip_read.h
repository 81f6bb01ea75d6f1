// The zip files a set comes in on the page: dropped or chosen, or inside a
// published site. Stored and deflated entries; the container's faults are
// findings in the checker's form ("ZIP:ENTRY: error: what (allowed)"), and
// no entry is inflated past what the caller will take of it, so no zip can
// make the page hold more than the set's own limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/asset_set.h"
#include "formats/finding.h"

namespace glassmag::web {

inline constexpr std::size_t kZipMostEntries = 1000;

struct ZipEntry {
  std::string name;      // the file's own name, without the folders in the zip
  std::string where;     // "ZIP:PATH", for findings
  std::uint32_t size;    // as the zip's directory says
  std::uint16_t method;  // 0 stored, 8 deflated
  std::size_t data_at;   // where its data starts in the zip
  std::size_t packed;    // how many bytes of data
};

// The entries of `zip` that may be files of a set: folders, a Mac's
// __MACOSX/ and hidden files are passed over; an encrypted entry, another
// compression method or a missing local header is a finding and left out.
std::vector<ZipEntry> ListZip(std::span<const std::uint8_t> zip, const std::string& zip_name, formats::Report& report);

// The bytes of `entry`, or nothing when it holds more than `cap` bytes. A
// broken deflate stream is a finding (and no bytes); a size other than the
// directory's is a finding beside the bytes.
std::optional<formats::Bytes> ReadZipEntry(std::span<const std::uint8_t> zip, const ZipEntry& entry, std::size_t cap,
                                           formats::Report& report);

}  // namespace glassmag::web
