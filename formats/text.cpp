#include "formats/text.h"

#include <algorithm>
#include <cstdio>

#include "formats/cp437.h"
#include "formats/text_util.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

constexpr std::uint8_t kPad = 0x20;
constexpr std::uint8_t kEnd = 0x00;
constexpr std::size_t kMaxCharsetWarnings = 12;
constexpr std::size_t kMaxErrors = 12;  // of one file; then a count of the rest

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

std::string CodePoint(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

std::string Shown(std::uint8_t byte) {
  const char32_t code = Cp437ToUnicode(byte);
  if (code < 0x20 || code == 0x7F) return CodePoint(code);
  return "'" + EncodeUtf8(code) + "' (" + CodePoint(code) + ")";
}

bool InCharset(const Charset& charset, std::uint8_t byte) {
  return std::find(charset.begin(), charset.end(), byte) != charset.end();
}

// Warns once a character, naming where it first appears and how often.
void WarnOutsideCharset(const Bytes& bytes, const std::vector<Position>& where, const Charset& charset,
                        const std::string& file, Report& report) {
  std::array<std::size_t, 256> count{};
  std::array<Position, 256> first{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == kEnd || InCharset(charset, b)) continue;
    if (count[b]++ == 0) first[b] = where[i];
  }
  std::size_t reported = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    if (count[b] == 0) continue;
    if (++reported > kMaxCharsetWarnings) continue;
    std::string what = Shown(static_cast<std::uint8_t>(b)) + " is not in the font's characters";
    if (count[b] > 1) what += Say(" (", count[b], " times)");
    std::string allowed = "the characters of magazine.ini [font]; others show as empty cells";
    if (b >= 'A' && b <= 'Z' && InCharset(charset, static_cast<std::uint8_t>(b + 0x20))) {
      allowed = Say("write '", static_cast<char>(b + 0x20), "': the font draws lower-case letters in capital forms");
    }
    report.Warning(file, Say("line ", first[b].line, ", column ", first[b].column), what, allowed);
  }
  if (reported > kMaxCharsetWarnings) {
    report.Warning(file, "", Say(reported - kMaxCharsetWarnings, " more characters that are not in the font"),
                   "they show as empty cells");
  }
}

std::optional<char32_t> Replacement(char32_t code) {
  switch (code) {
    case 0x2018: case 0x2019: return U'\'';
    case 0x201C: case 0x201D: return U'"';
    case 0x2013: case 0x2014: return U'-';
    case 0x00A0: return U' ';
    default: return std::nullopt;
  }
}

}  // namespace

void CheckTextBlock(std::span<const std::uint8_t> block, const Charset& charset, const std::string& file,
                    Report& report) {
  if (block.size() > kTextMaxBytes) {
    report.Error(file, "", Say(block.size(), " bytes"),
                 Say("at most ", kTextMaxBytes, " (", kTextMaxLines, " lines): the reader counts in 16 bits"));
    return;
  }
  if (block.empty() || block.back() != kEnd) {
    report.Error(file, Say("byte ", block.size()), "no NUL byte at the end", "lines of 64 bytes, then one 00h");
    return;
  }
  const auto nul = std::find(block.begin(), block.end(), kEnd);
  const std::size_t length = static_cast<std::size_t>(nul - block.begin());
  if (length + 1 < block.size()) {
    report.Warning(file, Say("byte ", length), "a NUL byte inside the text",
                   "one 00h at the end; the text ends here and what follows is never shown");
  }
  if (length == 0) report.Warning(file, "", "the text is empty", "at least one line; the reader shows empty pages");
  if (length % kTextLineBytes != 0) {
    report.Warning(file, Say("line ", length / kTextLineBytes + 1),
                   Say("the last line is ", length % kTextLineBytes, " bytes long"),
                   "64; it is typed up to its end and the text starts again");
  }
  Bytes bytes(block.begin(), nul);
  std::vector<Position> where(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) where[i] = {i / kTextLineBytes + 1, i % kTextLineBytes + 1};
  WarnOutsideCharset(bytes, where, charset, file, report);
}

std::optional<Bytes> ImportText(std::span<const std::uint8_t> utf8, const Charset& charset, const std::string& file,
                                Report& report) {
  const std::size_t first_finding = report.findings().size();
  std::string_view source(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (source.substr(0, kByteOrderMark.size()) == kByteOrderMark) source.remove_prefix(kByteOrderMark.size());

  Bytes block;
  std::vector<Position> where;
  std::size_t line_number = 0;
  std::size_t errors = 0;
  // Past the first few, errors of one file are only counted.
  auto error = [&](const std::string& place, const std::string& what, const std::string& allowed) {
    if (errors++ < kMaxErrors) report.Error(file, place, what, allowed);
  };
  bool replaced_warned = false;
  bool tab_warned = false;
  while (!source.empty()) {
    ++line_number;
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // One source line in code page 437, with where each byte came from.
    Bytes bytes;
    std::vector<Position> from;
    std::size_t column = 0;
    while (!line.empty()) {
      ++column;
      const DecodedChar decoded = DecodeUtf8(line);
      line.remove_prefix(decoded.length);
      const Position here{line_number, column};
      const std::string place = Say("line ", line_number, ", column ", column);
      if (!decoded.error.empty()) {
        error(place, decoded.error, "UTF-8");
        continue;
      }
      char32_t code = decoded.code;
      if (code == U'\t') {
        if (!tab_warned) report.Warning(file, place, "a tab", "spaces; each tab is taken as one space");
        tab_warned = true;
        code = U' ';
      }
      if (const auto replacement = Replacement(code)) {
        if (!replaced_warned) {
          report.Warning(file, place, "'" + EncodeUtf8(code) + "' (" + CodePoint(code) + ")",
                         "code page 437; written as '" + EncodeUtf8(*replacement) + "' (and so on for the rest)");
        }
        replaced_warned = true;
        code = *replacement;
      }
      if (code < 0x20 || code == 0x7F) {
        error(place, "control character " + CodePoint(code), "printable characters");
        continue;
      }
      const auto byte = UnicodeToCp437(code);
      if (!byte) {
        error(place, "'" + EncodeUtf8(code) + "' (" + CodePoint(code) + ") has no code page 437 form",
              "characters of code page 437, as the font's characters in magazine.ini");
        continue;
      }
      bytes.push_back(*byte);
      from.push_back(here);
    }

    // Wrap at the last space that keeps a line within 64 columns; the space
    // at the break is dropped, as a word processor does.
    std::size_t start = 0;
    do {
      std::size_t take = bytes.size() - start;
      std::size_t next = bytes.size();
      if (take > kTextLineBytes) {
        std::size_t space = kTextLineBytes;
        while (space > 0 && bytes[start + space] != kPad) --space;
        if (space == 0) {
          take = kTextLineBytes;
          next = start + take;
          report.Warning(file, Say("line ", line_number, ", column ", from[start].column),
                         "a word longer than 64 characters", "it is cut at column 64");
        } else {
          take = space;
          next = start + space + 1;
        }
      }
      block.insert(block.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(start + take));
      where.insert(where.end(), from.begin() + static_cast<std::ptrdiff_t>(start),
                   from.begin() + static_cast<std::ptrdiff_t>(start + take));
      block.insert(block.end(), kTextLineBytes - take, kPad);
      where.insert(where.end(), kTextLineBytes - take, Position{line_number, 0});
      start = next;
      if (block.size() > kTextMaxBytes) break;
    } while (start < bytes.size());
    if (block.size() > kTextMaxBytes) break;
  }
  if (errors > kMaxErrors) {
    report.Error(file, "", Say(errors - kMaxErrors, " more errors like those above"), "a UTF-8 text file");
  }
  if (block.size() + 1 > kTextMaxBytes) {
    report.Error(file, Say("line ", line_number), "the text is longer than the reader can count",
                 Say("at most ", kTextMaxLines, " lines of 64 characters after wrapping"));
    return std::nullopt;
  }
  if (ErrorsSince(report, first_finding)) return std::nullopt;
  if (block.empty()) report.Warning(file, "", "the text is empty", "at least one line; the reader shows empty pages");
  WarnOutsideCharset(block, where, charset, file, report);
  block.push_back(kEnd);
  return block;
}

std::string ExportText(std::span<const std::uint8_t> block) {
  std::string out;
  const auto nul = std::find(block.begin(), block.end(), kEnd);
  const std::size_t length = static_cast<std::size_t>(nul - block.begin());
  for (std::size_t at = 0; at < length; at += kTextLineBytes) {
    std::size_t end = std::min(length, at + kTextLineBytes);
    while (end > at && block[end - 1] == kPad) --end;
    out += Cp437ToUtf8(block.subspan(at, end - at));
    out += '\n';
  }
  return out;
}

std::string Cp437ToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += EncodeUtf8(Cp437ToUnicode(b));
  return out;
}

std::optional<Bytes> Utf8ToCp437(std::string_view text, std::string* bad) {
  Bytes out;
  while (!text.empty()) {
    const DecodedChar decoded = DecodeUtf8(text);
    text.remove_prefix(decoded.length);
    const auto byte = decoded.error.empty() ? UnicodeToCp437(decoded.code) : std::nullopt;
    if (!byte) {
      if (bad) *bad = decoded.error.empty() ? "'" + EncodeUtf8(decoded.code) + "'" : decoded.error;
      return std::nullopt;
    }
    out.push_back(*byte);
  }
  return out;
}

}  // namespace glassmag::formats
