// The reader's texts: bytes of the set's code page in lines of exactly 64,
// one NUL at the end. In the editable form a text is UTF-8, one line or one paragraph a
// line; long lines are wrapped at spaces to 64 columns.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/code_pages.h"
#include "formats/finding.h"
#include "formats/image.h"
#include "formats/layout.h"

namespace glassmag::formats {

using Charset = std::array<std::uint8_t, kCharsetBytes>;

// Checks a text block as the reader types it: the NUL at the end, the line
// length, the size the 16-bit cursor reaches, and characters the charset
// lacks (warnings: they show as empty cells, named as characters of `page`).
void CheckTextBlock(std::span<const std::uint8_t> block, const Charset& charset, CodePage page, const std::string& file,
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

// UTF-8 source to block of bytes of `page`; lines end at LF, CR LF or CR. A
// character the font lacks is written as its lower case, its letter without
// accents or its plain form where the font has that, else shows as an empty
// cell (a warning). Errors (control characters, bad UTF-8, a text too long)
// give no block.
std::optional<Bytes> ImportText(std::span<const std::uint8_t> utf8, const Charset& charset, CodePage page,
                                const std::string& file, Report& report, const TextRules& rules = {});

// Block to UTF-8: one line a line, trailing spaces dropped, up to the NUL.
std::string ExportText(std::span<const std::uint8_t> block, CodePage page);

// Bytes of `page` as UTF-8.
std::string BytesToUtf8(std::span<const std::uint8_t> bytes, CodePage page);

// UTF-8 as bytes of `page`: every character the page lacks is left out and
// listed once in `missing`; `utf8_error` says what is wrong with bad UTF-8.
struct PageBytes {
  Bytes bytes;
  std::u32string missing;
  std::string utf8_error;
};
PageBytes Utf8ToBytes(std::string_view text, CodePage page);

// As ExportText, but as the reader shows it: a byte the font does not draw
// is the empty cell it shows as (a space). Line k of the result is bytes
// 64k..64k+63 of the block, so a reader's offset finds its line and column.
std::string ShownText(std::span<const std::uint8_t> block, const Charset& charset, CodePage page);

}  // namespace glassmag::formats
