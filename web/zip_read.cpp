/*
 * Reads a zip held wholly in memory in two steps: ListZip finds the end-of-central-directory
 * record, walks the central directory and returns a ZipEntry for each usable entry, and
 * ReadZipEntry then copies or inflates one entry under the caller's cap. ListZip bounds-checks
 * every offset it stores, so ReadZipEntry expects an entry listed from the same bytes. Faults
 * become Report findings instead of stopping the read. Fields are read little-endian.
 */
#include "web/zip_read.h"

#include "web/inflate.h"

namespace glassmag::web {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kMostCommentBytes = 65535;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kEncrypted = 1;  // general purpose flag bit 0
constexpr const char* kAsToolsWriteIt = "a zip file as zip tools write it";

std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Little-endian: bytes 0x50 0x4b give 0x4b50. Callers keep at + 1 inside the span.
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16(bytes, at)) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folders a zip or a drop brings along that hold no set files.
bool Ignored(const std::string& path) {
  // "docs/.hidden" has base name ".hidden" and is passed over, as is the folder "docs/".
  return path.starts_with("__MACOSX/") || BaseName(path).starts_with(".") || path.ends_with("/");
}

std::optional<std::size_t> FindEnd(std::span<const std::uint8_t> zip) {
  if (zip.size() < kEndBytes) return std::nullopt;
  // The record lies at most 65535 comment bytes before the end, so the search stops there. For
  // buffers smaller than that, lowest is 0.
  const std::size_t lowest =
      zip.size() > kEndBytes + kMostCommentBytes ? zip.size() - kEndBytes - kMostCommentBytes : 0;
  // Tries size - 22 down to lowest inclusive, so the last signature in the buffer wins. A 100-byte
  // zip tries 78 down to 0.
  for (std::size_t at = zip.size() - kEndBytes + 1; at-- > lowest;) {
    if (U32(zip, at) == kEndSignature) return at;
  }
  return std::nullopt;
}

// One entry of the central directory at `at` (checked to lie before `end`),
// or nothing when it is no set file or is not taken (with a finding).
std::optional<ZipEntry> ReadEntry(std::span<const std::uint8_t> zip, std::size_t at, std::size_t end,
                                  const std::string& zip_name, formats::Report& report) {
  const std::uint16_t flags = U16(zip, at + 8);
  const std::uint16_t method = U16(zip, at + 10);
  const std::size_t name_bytes = U16(zip, at + 28);
  // Clips an overlong name length at the directory's end.
  const std::size_t path_end = std::min(end, at + kCentralBytes + name_bytes);
  const std::string path(zip.begin() + static_cast<std::ptrdiff_t>(at + kCentralBytes),
                         zip.begin() + static_cast<std::ptrdiff_t>(path_end));
  if (Ignored(path)) return std::nullopt;
  ZipEntry entry{BaseName(path), zip_name + ":" + path, U32(zip, at + 24), method, 0, U32(zip, at + 20)};
  if (flags & kEncrypted) {
    report.Error(entry.where, "", "encrypted", "a zip without a password");
    return std::nullopt;
  }
  if (method != kStored && method != kDeflated) {
    report.Error(entry.where, "", "compression method " + std::to_string(method), "stored (0) or deflated (8)");
    return std::nullopt;
  }
  const std::size_t local = U32(zip, at + 42);
  // Testing local > size first keeps the subtraction from wrapping. The 30 bytes then known to be
  // there cover the reads at local + 26 and local + 28.
  if (local > zip.size() || zip.size() - local < kLocalBytes || U32(zip, local) != kLocalSignature) {
    report.Error(entry.where, "byte " + std::to_string(local), "no local header where the directory says",
                 kAsToolsWriteIt);
    return std::nullopt;
  }
  // Uses the local header's own name and extra lengths, which can differ from the directory's.
  entry.data_at = local + kLocalBytes + U16(zip, local + 26) + U16(zip, local + 28);
  // This check is what lets ReadZipEntry take zip.subspan(data_at, packed) without further bounds
  // tests.
  if (entry.data_at > zip.size() || zip.size() - entry.data_at < entry.packed) {
    report.Error(entry.where, "byte " + std::to_string(entry.data_at),
                 std::to_string(entry.packed) + " bytes of data past the end of the zip");
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::vector<ZipEntry> ListZip(std::span<const std::uint8_t> zip, const std::string& zip_name, formats::Report& report) {
  const std::optional<std::size_t> end = FindEnd(zip);
  if (!end) {
    report.Error(zip_name, "", "not a zip file: no end of its central directory", "a .zip of the set's files");
    return {};
  }
  const std::size_t count = U16(zip, *end + 10);
  const std::size_t directory_bytes = U32(zip, *end + 12);
  const std::size_t directory_at = U32(zip, *end + 16);
  // Rejects a directory that starts past the end record or runs into it.
  if (count > kZipMostEntries || directory_at > *end || *end - directory_at < directory_bytes) {
    report.Error(zip_name, "byte " + std::to_string(*end),
                 "a central directory of " + std::to_string(count) + " entries at byte " +
                     std::to_string(directory_at) + " that does not fit",
                 "at most " + std::to_string(kZipMostEntries) + " entries inside the file");
    return {};
  }
  std::vector<ZipEntry> entries;
  std::size_t at = directory_at;
  for (std::size_t n = 1; n <= count; ++n) {
    if (at > *end || *end - at < kCentralBytes || U32(zip, at) != kCentralSignature) {
      report.Error(zip_name, "entry " + std::to_string(n), "broken central directory entry", kAsToolsWriteIt);
      break;
    }
    std::optional<ZipEntry> entry = ReadEntry(zip, at, *end, zip_name, report);
    // Advances even when ReadEntry dropped the entry, so one skipped entry does not stop the walk.
    at += kCentralBytes + U16(zip, at + 28) + U16(zip, at + 30) + U16(zip, at + 32);
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<formats::Bytes> ReadZipEntry(std::span<const std::uint8_t> zip, const ZipEntry& entry, std::size_t cap,
                                           formats::Report& report) {
  const std::span<const std::uint8_t> data = zip.subspan(entry.data_at, entry.packed);
  if (entry.method == kStored) {
    if (data.size() > cap) return std::nullopt;
    return formats::Bytes(data.begin(), data.end());
  }
  // One byte past the cap: a stream that fills it holds more than the cap.
  formats::Bytes out(cap + 1);
  // No zlib header, as zip entries hold bare deflate data.
  const Inflated got = Inflate(data, out, !kZlibHeader);
  // With cap 10 the buffer has 11 bytes. A 10-byte result is returned. One of 11 or more is
  // refused without a finding, like an oversized stored entry.
  if (got.full || got.bytes > cap) return std::nullopt;
  if (!got.whole) {
    report.Error(entry.where, "", "the deflated data is broken", kAsToolsWriteIt);
    // Empty bytes, not nothing, so the caller can tell a broken stream from one over the cap.
    return formats::Bytes();
  }
  out.resize(got.bytes);
  // A mismatch is only reported; the bytes still go back.
  if (out.size() != entry.size) {
    report.Error(entry.where, "",
                 std::to_string(out.size()) + " bytes inflated, the zip says " + std::to_string(entry.size));
  }
  return out;
}

}  // namespace glassmag::web
