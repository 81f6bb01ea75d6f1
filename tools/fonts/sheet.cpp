/*
 * Parses the text sheet format into a Sheet. A `font` statement picks the format, each `glyph
 * <code>` opens a glyph, and the '#'/'.' rows that follow fill it. Parser walks the lines in order
 * and keeps the open glyph and the sheet line of each of its rows. Each glyph is checked against
 * its format's rules when the next glyph opens or the text ends, so errors point at the offending
 * line. After the last line it fails on an empty sheet and on required glyphs never drawn. Every
 * error is a SheetError prefixed with file:line.
 */
#include "sheet.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace glassmag::tools::fonts {
namespace {

constexpr char kSetPixel = '#';
constexpr char kClearPixel = '.';
constexpr char kCommentMark = ';';

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  // A line of only spaces and tabs trims to empty and is skipped.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Returns the whole string when it has no space or tab.
std::string_view FirstWord(std::string_view s) { return s.substr(0, s.find_first_of(" \t")); }

std::string_view RestAfterWord(std::string_view s) {
  const auto space = s.find_first_of(" \t");
  // Empty when the line is a single word, which FindFormat and the code parser then reject.
  return space == std::string_view::npos ? std::string_view{} : Trim(s.substr(space));
}

// Sheet text echoed in a message: shortened, and unprintable bytes shown as '?'.
std::string Quoted(std::string_view s) {
  constexpr size_t kMaxQuotedChars = 24;
  std::string text = "`";
  for (size_t i = 0; i < s.size() && i < kMaxQuotedChars; ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    // Bytes outside printable ASCII become '?', so control and UTF-8 bytes from the sheet never
    // reach the message raw.
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '?';
  }
  // Only the first 24 bytes are shown; longer text is followed by "...".
  if (s.size() > kMaxQuotedChars) text += "...";
  return text + "`";
}

// Decides by the first character alone; AddRow checks the rest.
bool LooksLikeRow(std::string_view s) { return !s.empty() && (s.front() == kSetPixel || s.front() == kClearPixel); }

std::string HexCode(int code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  // Two hex digits from the low byte, e.g. 255 gives "0xFF"; ROM codes stay below 256.
  text += kDigits[(code >> 4) & 0xF];
  text += kDigits[code & 0xF];
  return text;
}

class Parser {
 public:
  Parser(const std::string& text, const std::string& file_name) : text_(text), file_(file_name) {}

  Sheet Run() {
    std::istringstream lines(text_);
    std::string raw;
    // line_ counts from 1 and stays at the last line after the loop, where end-of-sheet errors are
    // reported.
    while (std::getline(lines, raw)) {
      ++line_;
      // Drops the carriage return of CRLF files so rows keep exactly 8 characters.
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      HandleLine(Trim(raw));
    }
    // The last glyph has no following `glyph` to close it, so it is checked here.
    FinishGlyph();
    if (sheet_.format == nullptr) Fail("sheet is empty: expected `font reader` or `font rom`");
    CheckRequired();
    return std::move(sheet_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { FailAt(line_, what); }
  [[noreturn]] void FailAt(int line, const std::string& what) const {
    throw SheetError(file_ + ":" + std::to_string(line) + ": " + what);
  }

  void HandleLine(std::string_view line) {
    // A comment starts with ';' only as the first non-blank character.
    if (line.empty() || line.front() == kCommentMark) return;
    if (LooksLikeRow(line)) {
      AddRow(line);
      return;
    }
    const std::string_view word = FirstWord(line);
    if (word == "font") {
      SetFormat(RestAfterWord(line));
    } else if (word == "glyph") {
      StartGlyph(RestAfterWord(line));
    } else {
      Fail("unknown statement " + Quoted(word) + " (expected `font`, `glyph` or a pixel row of '#' and '.')");
    }
  }

  void SetFormat(std::string_view name) {
    if (sheet_.format != nullptr) Fail("`font` given twice");
    sheet_.format = FindFormat(name);
    if (sheet_.format == nullptr) {
      Fail("unknown font " + Quoted(name) + " (expected `reader`, `rom` or `letters`)");
    }
    // Every glyph starts blank and undefined, so glyphs the sheet never draws stay all-zero rows.
    const auto count = static_cast<size_t>(sheet_.format->glyph_count);
    sheet_.glyphs.assign(count, GlyphRows(static_cast<size_t>(sheet_.format->rows_per_glyph), 0));
    sheet_.defined.assign(count, false);
    defined_at_.assign(count, 0);
    row_lines_.assign(static_cast<size_t>(sheet_.format->rows_per_glyph), 0);
  }

  void StartGlyph(std::string_view args) {
    if (sheet_.format == nullptr) Fail("`glyph` before `font reader` or `font rom`");
    FinishGlyph();
    const std::string_view number = FirstWord(args);
    int code = 0;
    int base = 10;
    std::string_view digits = number;
    if (digits.size() > 2 &&
        ((digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) || (digits[0] == 'U' && digits[1] == '+'))) {
      base = 16;
      digits.remove_prefix(2);
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
    if (number.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
      // Also rejects text after the digits, such as "12a".
      Fail("glyph code " + Quoted(number) + " is not a decimal, 0x hex or U+ hex number");
    }
    // Also catches negative codes, which from_chars accepts with a leading minus.
    if (code < 0 || code >= sheet_.format->glyph_count) {
      Fail("glyph code " + std::string(number) + " is out of range 0.." +
           std::to_string(sheet_.format->glyph_count - 1) + " for font " + std::string(sheet_.format->name));
    }
    const auto index = static_cast<size_t>(code);
    // A code may be drawn only once; the error cites the line of its first drawing.
    if (sheet_.defined[index]) {
      Fail("glyph " + Describe(code) + " is already drawn at line " + std::to_string(defined_at_[index]));
    }
    sheet_.defined[index] = true;
    defined_at_[index] = line_;
    // AddRow fills this glyph; -1 means no glyph is open.
    current_ = code;
    rows_read_ = 0;
  }

  void AddRow(std::string_view row) {
    if (current_ < 0) Fail("pixel row outside a glyph (start one with `glyph <code>`)");
    if (rows_read_ == sheet_.format->rows_per_glyph) {
      Fail("glyph " + Describe(current_) + " has more than " + std::to_string(sheet_.format->rows_per_glyph) + " rows");
    }
    if (row.size() != kGlyphWidthPx) {
      Fail("pixel row " + Quoted(row) + " has " + std::to_string(row.size()) + " characters, expected exactly " +
           std::to_string(kGlyphWidthPx));
    }
    unsigned char bits = 0;
    for (size_t column = 0; column < row.size(); ++column) {
      const char pixel = row[column];
      if (pixel != kSetPixel && pixel != kClearPixel) {
        Fail("pixel row has " + Quoted(std::string_view(&pixel, 1)) + " in column " + std::to_string(column) +
             ": only '#' and '.' are allowed");
      }
      // Column 0 is bit 7: "#......#" becomes 0x81.
      if (pixel == kSetPixel) bits |= static_cast<unsigned char>(0x80u >> column);
    }
    sheet_.glyphs[static_cast<size_t>(current_)][static_cast<size_t>(rows_read_)] = bits;
    // Kept so that a rule broken in row r is reported at the sheet line that drew that row.
    row_lines_[static_cast<size_t>(rows_read_)] = line_;
    ++rows_read_;
  }

  void FinishGlyph() {
    if (current_ < 0) return;
    const auto index = static_cast<size_t>(current_);
    if (rows_read_ != sheet_.format->rows_per_glyph) {
      // A glyph with too few rows is reported at its `glyph` line, since no single row is at
      // fault.
      FailAt(defined_at_[index], "glyph " + Describe(current_) + " has " + std::to_string(rows_read_) +
                                     " rows, expected " + std::to_string(sheet_.format->rows_per_glyph));
    }
    if (const auto violation = CheckGlyph(*sheet_.format, current_, sheet_.glyphs[index])) {
      // A row of -1 means the glyph as a whole, reported at its `glyph` line.
      const int line = violation->row >= 0 ? row_lines_[static_cast<size_t>(violation->row)] : defined_at_[index];
      FailAt(line, "glyph " + Describe(current_) + ": " + violation->message);
    }
    // Closing the glyph makes any row before the next `glyph` an error.
    current_ = -1;
  }

  void CheckRequired() const {
    for (int code = 0; code < sheet_.format->glyph_count; ++code) {
      // Reported at the last line, since the sheet ended without the glyph.
      if (!sheet_.defined[static_cast<size_t>(code)] && GlyphRequired(*sheet_.format, code)) {
        FailAt(line_,
               "glyph " + Describe(code) + " is missing; font " + std::string(sheet_.format->name) + " needs it");
      }
    }
  }

  std::string Describe(int code) const {
    if (sheet_.format->kind == FontKind::Letters) {
      char text[16];
      // Letters codes are Unicode values, e.g. 228 prints as U+00E4.
      std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
      return text;
    }
    // ROM codes print as two hex digits, reader codes in decimal.
    return sheet_.format->kind == FontKind::Rom ? HexCode(code) : std::to_string(code);
  }

  // References to the caller's strings, which ParseSheet keeps alive for the whole of Run.
  const std::string& text_;
  const std::string& file_;
  Sheet sheet_;
  // Sheet line of each glyph's `glyph` statement, used by duplicate, row-count and whole-glyph
  // messages.
  std::vector<int> defined_at_;
  int line_ = 0;
  int current_ = -1;
  int rows_read_ = 0;
  std::vector<int> row_lines_;  // sheet line of each row of the current glyph
};

}  // namespace

Sheet ParseSheet(const std::string& text, const std::string& file_name) { return Parser(text, file_name).Run(); }

Sheet LoadSheet(const std::string& path) {
  // Binary mode leaves the bytes unchanged; the parser strips carriage returns itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SheetError(path + ": cannot open sheet for reading");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw SheetError(path + ": read error");
  // An empty file reaches the parser, which reports it as an empty sheet.
  return ParseSheet(text.str(), path);
}

}  // namespace glassmag::tools::fonts
