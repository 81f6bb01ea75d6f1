// Turns the UTF-8 source of one reader text into its code page 437 block:
// lines of exactly 64 bytes, no line breaks, one NUL at the end.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glassmag::texts {

inline constexpr std::size_t kLineWidthChars = 64;

// A character outside the font that is still wanted in a text (the reader
// leaves its cell empty); it must then appear exactly `count` times.
struct BlankCellRule {
  char ch = 0;
  std::size_t count = 0;
};

// line and column are 1-based; 0 means the problem belongs to the whole file.
struct TextProblem {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string what;
};

struct TextBlock {
  std::vector<unsigned char> bytes;  // empty whenever problems is not
  std::vector<TextProblem> problems;
};

// True for the ASCII characters the reader's font draws.
bool IsFontCharacter(char ch);

// True for printable ASCII characters the font lacks: they may be let in
// as blank cells.
bool CanBeBlankCell(char ch);

TextBlock BuildTextBlock(std::string_view utf8_source, std::size_t required_lines,
                         std::span<const BlankCellRule> blank_cells);

}  // namespace glassmag::texts
