// The reader's texts: code page 437 bytes in lines of exactly 64, one NUL at
// the end. In the editable form a text is UTF-8, one line or one paragraph a
// line; long lines are wrapped at spaces to 64 columns.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/finding.h"
#include "formats/image.h"
#include "formats/layout.h"

namespace glassmag::formats {

using Charset = std::array<std::uint8_t, kCharsetBytes>;

// Checks a text block as the reader types it: the NUL at the end, the line
// length, the size the 16-bit cursor reaches, and characters the charset
// lacks (warnings: they show as empty cells).
void CheckTextBlock(std::span<const std::uint8_t> block, const Charset& charset, const std::string& file,
                    Report& report);

// A printable character the font lacks that our own text still wants, as
// an empty cell, exactly `count` times.
struct BlankCell {
  char character = 0;
  std::size_t count = 0;
};

// How a text is taken in. A user's text is wrapped and its characters
// written as the font can show them. Our own texts (tools/texts) are written
// for the font as it is: a line longer than 64 characters, a character the
// font lacks (other than the blank cells) or a tab is an error, and the text
// has exactly `lines` lines.
struct TextRules {
  Strictness strictness = Strictness::kUserSet;
  std::size_t lines = 0;
  std::vector<BlankCell> blank_cells;
};

// True for printable ASCII characters the font lacks: the ones a blank cell
// may be.
bool CanBeBlankCell(const Charset& charset, char ch);

// UTF-8 source to block; lines end at LF, CR LF or CR. A character the
// font lacks is written as its lower case, its letter without accents or its
// plain form where the font has that, else shows as an empty cell (a
// warning). Errors (control characters, bad UTF-8, a text too long) give no
// block.
std::optional<Bytes> ImportText(std::span<const std::uint8_t> utf8, const Charset& charset, const std::string& file,
                                Report& report, const TextRules& rules = {});

// Block to UTF-8: one line a line, trailing spaces dropped, up to the NUL.
std::string ExportText(std::span<const std::uint8_t> block);

// As ExportText, but as the reader shows it: a byte the font does not draw
// is the empty cell it shows as (a space). Line k of the result is bytes
// 64k..64k+63 of the block, so a reader's offset finds its line and column.
std::string ShownText(std::span<const std::uint8_t> block, const Charset& charset);

// A byte string in code page 437 as UTF-8, and back (nothing when a
// character has no code page 437 form; `bad` gets the first such character).
std::string Cp437ToUtf8(std::span<const std::uint8_t> bytes);
std::optional<Bytes> Utf8ToCp437(std::string_view text, std::string* bad = nullptr);

}  // namespace glassmag::formats
