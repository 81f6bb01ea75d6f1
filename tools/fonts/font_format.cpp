#include "font_format.h"

#include <array>

namespace glassmag::tools::fonts {
namespace {

// Letters reach as far as the characters of the code pages a set may name.
constexpr int kLetterCodes = 0x3000;

constexpr std::array<FontFormat, 3> kFormats{{
    {FontKind::Reader, "reader", 58, 24},
    {FontKind::Rom, "rom", 256, 16},
    {FontKind::Letters, "letters", kLetterCodes, 24},
}};

constexpr unsigned char kLeftColumnBit = 0x80;
constexpr unsigned char kBlockRowBits = 0x7F;  // columns 1..7

// Reader glyphs that are allowed to break the blank-edge rules.
constexpr int kReaderComma = 31;
constexpr int kReaderBlock = 29;
constexpr int kReaderADiaeresis = 33;
constexpr int kReaderODiaeresis = 34;

// ROM glyphs that must stay blank: NUL, space and the non-breaking space.
constexpr std::array<int, 3> kRomBlankCodes{0x00, 0x20, 0xFF};
constexpr int kFirstPrintableAscii = 0x21;
constexpr int kLastPrintableAscii = 0x7E;

std::string RowName(int row) { return "row " + std::to_string(row); }

std::optional<RuleViolation> CheckReader(int code, const GlyphRows& rows) {
  const int last_row = static_cast<int>(rows.size()) - 1;
  if (code == kReaderBlock) {
    // This position holds a solid block rather than an at sign, and only the exact block will do.
    for (int r = 0; r <= last_row; ++r) {
      if (rows[r] != kBlockRowBits) {
        return RuleViolation{r, RowName(r) + " must be the solid block .#######"};
      }
    }
    return std::nullopt;
  }
  // Column 0 is the gap between neighbouring cells; only a comma tail may reach into it.
  if (code != kReaderComma) {
    for (int r = 0; r <= last_row; ++r) {
      if (rows[r] & kLeftColumnBit) {
        return RuleViolation{r, RowName(r) + " sets the leftmost column, which must stay blank"};
      }
    }
  }
  // Rows 0, 1 and the last row separate text lines; diaeresis dots may use rows 0 and 1.
  const bool dots_allowed = code == kReaderADiaeresis || code == kReaderODiaeresis;
  for (int r : {0, 1, last_row}) {
    if (rows[r] != 0 && !(dots_allowed && r <= 1)) {
      return RuleViolation{r, RowName(r) + " must be blank"};
    }
  }
  return std::nullopt;
}

// As the reader's letters, with room above for any capital's marks.
std::optional<RuleViolation> CheckLetter(const GlyphRows& rows) {
  const int last_row = static_cast<int>(rows.size()) - 1;
  for (int r = 0; r <= last_row; ++r) {
    if (rows[r] & kLeftColumnBit)
      return RuleViolation{r, RowName(r) + " sets the leftmost column, which must stay blank"};
  }
  if (rows[last_row] != 0) return RuleViolation{last_row, RowName(last_row) + " must be blank"};
  return std::nullopt;
}

std::optional<RuleViolation> CheckRom(int code, const GlyphRows& rows) {
  for (int blank_code : kRomBlankCodes) {
    if (code != blank_code) continue;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (rows[r] != 0) {
        return RuleViolation{static_cast<int>(r),
                             RowName(static_cast<int>(r)) + " is set but this glyph must be blank"};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

const FontFormat* FindFormat(std::string_view name) {
  for (const FontFormat& format : kFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

std::optional<RuleViolation> CheckGlyph(const FontFormat& format, int code, const GlyphRows& rows) {
  switch (format.kind) {
    case FontKind::Reader:
      return CheckReader(code, rows);
    case FontKind::Rom:
      return CheckRom(code, rows);
    case FontKind::Letters:
      return CheckLetter(rows);
  }
  return std::nullopt;
}

bool GlyphRequired(const FontFormat& format, int code) {
  if (format.kind == FontKind::Reader) return true;
  if (format.kind == FontKind::Letters) return false;
  return code >= kFirstPrintableAscii && code <= kLastPrintableAscii;
}

}  // namespace glassmag::tools::fonts
