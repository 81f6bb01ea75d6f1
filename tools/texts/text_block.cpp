/*
 * Decodes the UTF-8 source line by line, maps each character to one reader byte (a font ASCII
 * character, ä or ö through code page 437, or an ASCII character a blank-cell rule admits), pads
 * each line with spaces to 64 bytes and ends the block with one NUL. Problems are gathered with
 * line and column instead of stopping at the first, and any problem leaves the bytes empty. The
 * line count and each blank-cell rule's count are checked only once the whole source is read.
 * IsFontCharacter and CanBeBlankCell serve both the mapping and the choice of hint in each
 * message.
 */
#include "text_block.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "formats/cp437.h"
#include "formats/utf8.h"

namespace glassmag::texts {
namespace {

using formats::DecodedChar;
using formats::DecodeUtf8;
using formats::EncodeUtf8;

// Everything the reader's font draws, apart from the two letters with dots.
constexpr std::string_view kFontAscii =
    "abcdefghijklmnopqrstuvwxyz0123456789 -+@.,!:;\"#%/()=?'&*";
// These two lower-case letters are the only characters at or above 0x80 that ReaderByte lets in,
// through UnicodeToCp437.
constexpr char32_t kUnicodeAUmlaut = 0x00E4;
constexpr char32_t kUnicodeOUmlaut = 0x00F6;
constexpr unsigned char kPadByte = 0x20;
constexpr unsigned char kTerminator = 0x00;

// "%04X" gives at least four hex digits, so 0x9 reads "U+0009" and 0x1F600 "U+1F600"; 16 bytes
// hold "U+" plus the eight digits of any char32_t.
std::string CodePointName(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// Built by appending: GCC 12 at -O3 takes "'" + std::string for an
// overlapping memcpy (-Wrestrict, a false positive).
std::string Quoted(char32_t code) {
  std::string quoted(1, '\'');
  quoted += EncodeUtf8(code);
  quoted += '\'';
  return quoted;
}

// Messages are chosen in a fixed order: capitals first, so 'Q' yields the hint 'q' by code - 'A' +
// 'a', and Ä (0xC4) or Ö (0xD6) plus 0x20 gives 0xE4 or 0xF6, the ä and ö the font has; then
// control characters, then typographic look-alikes, and the --blank-cell hint last.
std::string Unwanted(char32_t code, bool blank_cell_possible) {
  if (code >= 'A' && code <= 'Z') {
    return "capital letter " + Quoted(code) +
           ": the font has only lower case (it draws it in capital forms); write " +
           Quoted(code - 'A' + 'a');
  }
  if (code == 0x00C4 || code == 0x00D6) {
    return "capital letter " + Quoted(code) + ": write " + Quoted(code + 0x20);
  }
  if (code == '\t') return "tab character: use spaces";
  // A carriage return reaching here lies inside the line, since BuildTextBlock strips only the one
  // just before the newline.
  if (code == '\r') return "carriage return inside a line";
  if (code < 0x20 || code == 0x7F) return "control character " + CodePointName(code);
  std::string what = Quoted(code) + " (" + CodePointName(code) + ") is not in the reader's font";
  if (code == 0x2018 || code == 0x2019) return what + ": use the plain apostrophe '";
  if (code == 0x201C || code == 0x201D) return what + ": use the plain double quote \"";
  if (code == 0x2013 || code == 0x2014) return what + ": use the hyphen -";
  if (code == 0x2026) return what + ": write three full stops";
  if (code == 0x00A0) return what + ": it is a no-break space, use a plain space";
  if (blank_cell_possible) return what + " (allow it with --blank-cell)";
  return what;
}

// Any other code at or above 0x80 is refused before the cast to char, so it can never alias an
// ASCII byte; a blank-cell character passes as its own ASCII byte.
std::optional<unsigned char> ReaderByte(char32_t code,
                                        std::span<const BlankCellRule> blank_cells) {
  if (code == kUnicodeAUmlaut || code == kUnicodeOUmlaut) return formats::UnicodeToCp437(code);
  if (code >= 0x80) return std::nullopt;
  const auto ascii = static_cast<char>(code);
  if (IsFontCharacter(ascii)) return static_cast<unsigned char>(ascii);
  const bool allowed = std::any_of(blank_cells.begin(), blank_cells.end(),
                                   [&](const BlankCellRule& rule) { return rule.ch == ascii; });
  if (allowed) return static_cast<unsigned char>(ascii);
  return std::nullopt;
}

std::string Times(std::size_t count) {
  return count == 1 ? "once" : std::to_string(count) + " times";
}

// Joins line numbers with commas, for example {2, 5} gives "2, 5".
std::string LineList(const std::vector<std::size_t>& lines) {
  std::string out;
  for (std::size_t line : lines) out += (out.empty() ? "" : ", ") + std::to_string(line);
  return out;
}

}  // namespace

bool IsFontCharacter(char ch) {
  return ch != '\0' && kFontAscii.find(ch) != std::string_view::npos;
}

// For example '$' can be a blank cell, while ' ', 'a' and 0x7F (DEL) cannot.
bool CanBeBlankCell(char ch) { return ch > ' ' && ch < 0x7F && !IsFontCharacter(ch); }

TextBlock BuildTextBlock(std::string_view source, std::size_t required_lines,
                         std::span<const BlankCellRule> blank_cells) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (source.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    source.remove_prefix(kByteOrderMark.size());
  }

  TextBlock block;
  std::vector<std::vector<std::size_t>> blank_cell_lines(blank_cells.size());
  std::size_t line_number = 0;
  // Each pass takes one line up to '\n'; a last line without a newline still counts, and a final
  // '\n' adds no empty line, so "a\nb\n" has 2 lines and an empty source 0.
  while (!source.empty()) {
    ++line_number;
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    // Removing one '\r' before the newline lets files with CRLF line endings through.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::size_t column = 0;
    while (!line.empty()) {
      // Columns count decoded characters, not bytes, so a two-byte ä takes one column.
      ++column;
      const DecodedChar decoded = DecodeUtf8(line);
      line.remove_prefix(decoded.length);
      // Reported once per line, at column 65, with the full length found by decoding the rest: a
      // 70-character line gives one problem at column 65 saying 70 characters; later characters
      // are still checked.
      if (column == kLineWidthChars + 1) {
        std::size_t length = column;
        for (std::string_view rest = line; !rest.empty(); ++length) {
          rest.remove_prefix(DecodeUtf8(rest).length);
        }
        block.problems.push_back({line_number, column,
                                  "line is " + std::to_string(length) +
                                      " characters long; a screen line holds " +
                                      std::to_string(kLineWidthChars)});
      }
      // Malformed UTF-8 is reported with the decoder's message and contributes no byte.
      if (!decoded.error.empty()) {
        block.problems.push_back({line_number, column, decoded.error});
        continue;
      }
      const auto byte = ReaderByte(decoded.code, blank_cells);
      if (!byte) {
        const bool could_blank = decoded.code < 0x80 && CanBeBlankCell(static_cast<char>(decoded.code));
        block.problems.push_back({line_number, column, Unwanted(decoded.code, could_blank)});
        continue;
      }
      for (std::size_t i = 0; i < blank_cells.size(); ++i) {
        if (blank_cells[i].ch == static_cast<char>(*byte)) {
          blank_cell_lines[i].push_back(line_number);
        }
      }
      block.bytes.push_back(*byte);
    }
    // An empty line becomes 64 pad bytes; a line over 64 gets none, but it has already raised a
    // problem.
    if (column < kLineWidthChars) block.bytes.insert(block.bytes.end(), kLineWidthChars - column, kPadByte);
  }

  // Checked once for the whole file, so it goes in with line and column 0.
  if (line_number != required_lines) {
    block.problems.push_back({0, 0,
                              "the text has " + std::to_string(line_number) +
                                  " lines; it must have exactly " + std::to_string(required_lines)});
  }
  for (std::size_t i = 0; i < blank_cells.size(); ++i) {
    const auto& found = blank_cell_lines[i];
    if (found.size() == blank_cells[i].count) continue;
    std::string what = Quoted(static_cast<unsigned char>(blank_cells[i].ch)) + " appears " +
                       (found.empty() ? "nowhere" : Times(found.size()));
    if (!found.empty()) what += (found.size() == 1 ? " (line " : " (lines ") + LineList(found) + ")";
    block.problems.push_back({0, 0, what + "; it must appear exactly " + Times(blank_cells[i].count)});
  }

  // Callers never get a partial block: any problem clears the bytes, and the NUL terminator is
  // added only on success.
  if (!block.problems.empty()) {
    block.bytes.clear();
    return block;
  }
  block.bytes.push_back(kTerminator);
  return block;
}

}  // namespace glassmag::texts
