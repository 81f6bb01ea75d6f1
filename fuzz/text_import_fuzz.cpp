// Any bytes as a text of one's own (UTF-8, imported and wrapped) and as a
// raw text block: errors naming the file and place, never a crash; findings
// of one kind summed up, so that their number stays small whatever the
// input; what the import makes passes the block check, and exporting it and
// importing that again gives the same block. Each input is imported with the
// magazine's charset and, when long enough, once more with its first 58 bytes
// as the charset (a font with capitals, accents or none of either) in a code
// page the first byte chooses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "assets/assets.h"
#include "formats/finding.h"
#include "formats/text.h"

namespace {

namespace formats = glassmag::formats;

// Kinds of findings times what is listed of each, and a few single ones.
constexpr std::size_t kMostFindings = 100;

void ImportAndRoundTrip(std::span<const std::uint8_t> input, const formats::Charset& charset, formats::CodePage page) {
  formats::Report report;
  const std::optional<formats::Bytes> block = formats::ImportText(input, charset, page, "text1.txt", report);
  if (block.has_value() == report.HasErrors()) __builtin_trap();
  if (report.findings().size() > kMostFindings) __builtin_trap();
  for (const auto& f : report.findings()) (void)formats::FormatFinding(f);
  if (!block) return;

  formats::Report check;
  formats::CheckTextBlock(*block, charset, page, "text1.bin", check);
  if (check.HasErrors()) __builtin_trap();
  const std::string exported = formats::ExportText(*block, page);
  formats::Report again;
  const auto reimported =
      formats::ImportText(std::span(reinterpret_cast<const std::uint8_t*>(exported.data()), exported.size()), charset,
                          page, "text1.txt", again);
  if (!reimported || *reimported != *block) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const formats::MagazineTables& tables = glassmag::assets::EmbeddedSet().tables;
  const auto pages = formats::AllCodePages();
  const formats::CodePage page = size == 0 ? tables.code_page : pages[data[0] % pages.size()];

  formats::Report raw;
  formats::CheckTextBlock(input, tables.charset, page, "text1.bin", raw);
  if (raw.findings().size() > kMostFindings) __builtin_trap();
  for (const auto& f : raw.findings()) (void)formats::FormatFinding(f);
  (void)formats::ExportText(input, page);
  (void)formats::BytesToUtf8(input, page);

  ImportAndRoundTrip(input, tables.charset, tables.code_page);
  if (size > tables.charset.size()) {
    formats::Charset own{};
    std::copy_n(data, own.size(), own.begin());
    ImportAndRoundTrip(input.subspan(own.size()), own, page);
  }
  return 0;
}
