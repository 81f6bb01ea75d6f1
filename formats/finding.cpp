/*
 * Turns findings into the single-line text a report prints. ShownSafely walks a string one UTF-8
 * character at a time, copying what displays and escaping invalid bytes and terminal-steering
 * characters. FormatFinding joins file, place, severity, what and allowance, passing each through
 * ShownSafely. Report counts its findings by severity and prints them in the order they were
 * added.
 */
#include "formats/finding.h"

#include <cstdio>

#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

bool SteersTerminal(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string ShownSafely(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const DecodedChar d = DecodeUtf8(text);
    // Either escape fits in 16 bytes with its NUL; the longest is eight characters, such as
    // "<U+2069>".
    char escape[16] = "";
    if (!d.error.empty()) {
      std::snprintf(escape, sizeof escape, "<0x%02X>", static_cast<unsigned>(static_cast<unsigned char>(text[0])));
    } else if (SteersTerminal(d.code)) {
      std::snprintf(escape, sizeof escape, "<U+%04X>", static_cast<unsigned>(d.code));
    }
    if (escape[0] != '\0') {
      shown += escape;
    } else {
      shown.append(text.substr(0, d.length));
    }
    text.remove_prefix(d.length);
  }
  return shown;
}

std::string FormatFinding(const Finding& f) {
  std::string line = ShownSafely(f.file);
  if (!f.place.empty()) line += ":" + ShownSafely(f.place);
  line += ": ";
  // Any severity other than error and warning prints as note.
  line += f.severity == Severity::kError ? "error" : f.severity == Severity::kWarning ? "warning" : "note";
  line += ": " + ShownSafely(f.what);
  if (!f.allowed.empty()) line += " (" + ShownSafely(f.allowed) + ")";
  return line;
}

std::size_t Report::Count(Severity severity) const {
  std::size_t n = 0;
  for (const Finding& f : findings_) n += f.severity == severity ? 1 : 0;
  return n;
}

std::string Report::Text() const {
  std::string text;
  for (const Finding& f : findings_) text += FormatFinding(f) + "\n";
  return text;
}

}  // namespace glassmag::formats
