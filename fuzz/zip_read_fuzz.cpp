// Any bytes as a zip dropped on the page: every fault is a finding naming
// the zip, never a crash; no entry comes out larger than the cap it was
// read with, whatever its directory or its deflate stream says.
#include <cstddef>
#include <cstdint>
#include <span>

#include "web/zip_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace web = glassmag::web;
  constexpr std::size_t kCapBytes = 1 << 20;
  const std::span<const std::uint8_t> zip(data, size);
  glassmag::formats::Report report;
  const std::vector<web::ZipEntry> entries = web::ListZip(zip, "x.zip", report);
  if (entries.size() > web::kZipMostEntries) __builtin_trap();
  for (const web::ZipEntry& entry : entries) {
    if (entry.data_at > size || size - entry.data_at < entry.packed) __builtin_trap();
    const auto bytes = web::ReadZipEntry(zip, entry, kCapBytes, report);
    if (bytes && bytes->size() > kCapBytes) __builtin_trap();
  }
  for (const auto& f : report.findings()) {
    if (!f.file.starts_with("x.zip")) __builtin_trap();
  }
  return 0;
}
