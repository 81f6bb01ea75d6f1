// Any bytes as magazine.ini: every fault named with its file and line, never
// a crash; findings of one kind summed up, so that their number stays small
// whatever the input; what it gives lies inside the ranges the magazine takes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/finding.h"
#include "formats/settings.h"
#include "formats/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace formats = glassmag::formats;
  formats::Report report;
  const formats::Settings settings = formats::ParseSettings(std::span(data, size), "magazine.ini", report);
  constexpr std::size_t kMostFindings = 100;  // kinds of findings times what is listed of each
  if (report.findings().size() > kMostFindings) __builtin_trap();
  for (const auto& f : report.findings()) {
    if (f.file != "magazine.ini") __builtin_trap();
    (void)formats::FormatFinding(f);
  }
  for (const auto& colours : settings.colours) {
    if (!colours) continue;
    for (const formats::Dac6& c : *colours) {
      if (c.r > 63 || c.g > 63 || c.b > 63) __builtin_trap();
    }
  }
  for (const auto& tint : settings.tints) {
    if (tint && (tint->r > 63 || tint->g > 63 || tint->b > 63)) __builtin_trap();
  }
  // A language tag goes into the page's lang attributes: no space, quote or
  // markup character gets through.
  for (const auto& language : settings.languages) {
    if (language && language->find_first_of(" \"'<>&=") != std::string::npos) __builtin_trap();
  }
  // The description is read aloud and shown on the page: whole UTF-8 only.
  if (const auto& description = settings.picture_description) {
    if (description->size() > formats::kDescriptionMaxBytes) __builtin_trap();
    for (std::string_view rest = *description; !rest.empty();) {
      const formats::DecodedChar decoded = formats::DecodeUtf8(rest);
      if (!decoded.error.empty()) __builtin_trap();
      rest.remove_prefix(decoded.length);
    }
  }
  return 0;
}
