// make_font --compose: a font is put together only from glyphs that are
// drawn, for a code page named whole, and its [font] lines are printed only
// once the magazine's own reader reads them back as the same characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/code_pages.h"
#include "formats/own_tables.h"
#include "formats/text.h"
#include "tools/fonts/compose.h"

namespace glassmag::tools::fonts {
namespace {

// The magazine's own 58 characters, in code page 437.
const std::string kOwnCharacters = "abcdefghijklmnopqrstuvwxyz-+ @.,&\u00e4\u00f6!1234567890:;\"#%*/()=?'";

std::string ReaderSheetText() {
  std::ifstream in(std::string(GLASSMAG_SOURCE_DIR) + "/tools/fonts/reader_font.sheet");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reader sheet with the glyph that starts with `heading` left blank.
std::string WithBlankGlyph(std::string sheet, const std::string& heading) {
  std::size_t at = sheet.find(heading + "\n");
  EXPECT_NE(at, std::string::npos) << heading;
  at += heading.size() + 1;
  for (int row = 0; row < 24; ++row, at += 9) sheet.replace(at, 8, "........");
  return sheet;
}

// A letters sheet with one glyph: blank, or a bar down column 3.
std::string LettersSheet(const std::string& code, bool drawn) {
  std::string sheet = "font letters\nglyph " + code + "\n........\n........\n........\n";
  for (int row = 3; row < 20; ++row) sheet += drawn ? "...##...\n" : "........\n";
  return sheet + "........\n........\n........\n........\n";
}

TEST(Compose, AGlyphLeftBlankIsNotDrawn) {
  struct Case {
    const char* name;
    std::vector<std::string> sheets;  // texts, the first asked first
    std::string characters;
    const char* refused;  // part of the message; empty when it composes
  };
  const std::string reader = ReaderSheetText();
  std::string with_e_acute = kOwnCharacters;
  with_e_acute.replace(0, 1, "\u00e9");
  const Case cases[] = {
      {"the reader sheet, space and all", {reader}, kOwnCharacters, ""},
      {"a reader glyph left blank",
       {WithBlankGlyph(reader, "glyph 0 'a' (drawn as a capital)")},
       kOwnCharacters,
       "no sheet draws these characters (a glyph left blank is not drawn):\n  'a' U+0061"},
      {"a letter left blank, drawn on no other sheet",
       {LettersSheet("U+00C9", false), reader},
       with_e_acute,
       "no sheet draws these characters (a glyph left blank is not drawn):\n  '\u00e9' U+00E9"},
      {"a letter left blank, drawn on the next sheet",
       {LettersSheet("U+00C9", false), LettersSheet("U+00E9", true), reader},
       with_e_acute,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Sheet> sheets;
    for (const std::string& text : c.sheets) sheets.push_back(ParseSheet(text, "test.sheet"));
    if (*c.refused == '\0') {
      const ComposedFont font = ComposeFont(c.characters, formats::CodePage::k437, sheets);
      for (std::size_t k = 0; k < font.charset.size(); ++k) {
        const bool blank = std::all_of(font.font.begin() + static_cast<std::ptrdiff_t>(24 * k),
                                       font.font.begin() + static_cast<std::ptrdiff_t>(24 * k + 24),
                                       [](std::uint8_t row) { return row == 0; });
        EXPECT_EQ(blank, font.charset[k] == ' ') << "glyph " << k;
      }
      continue;
    }
    try {
      ComposeFont(c.characters, formats::CodePage::k437, sheets);
      ADD_FAILURE() << "composed";
    } catch (const SheetError& error) {
      EXPECT_NE(std::string(error.what()).find(c.refused), std::string::npos) << error.what();
    }
  }
}

TEST(Compose, APageIsTakenWholeAndOnlyOneTheMagazineKnows) {
  const struct {
    const char* text;
    std::optional<int> page;
  } cases[] = {
      {"866", 866},
      {"437", 437},
      {"737", 737},
      {"866abc", std::nullopt},
      {"", std::nullopt},
      {" 866", std::nullopt},
      {"+866", std::nullopt},
      {"-866", std::nullopt},
      {"999", std::nullopt},
      {"8660000000000", std::nullopt},
      {"cp866", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto page = PageArgument(c.text);
    EXPECT_EQ(page ? std::optional<int>(formats::Number(*page)) : std::nullopt, c.page) << "`" << c.text << "`";
  }
}

TEST(Compose, TheFontLinesAreThoseThatReadBack) {
  const std::vector<Sheet> sheets = {ParseSheet(ReaderSheetText(), "reader_font.sheet")};
  const ComposedFont own = ComposeFont(kOwnCharacters, formats::CodePage::k437, sheets);
  EXPECT_EQ(FontSettingsLines(own, formats::CodePage::k437),
            "[font]\ncode_page = 437\ncharacters = \"" + kOwnCharacters + "\"\n");

  // The same characters, with the ; moved after the space: magazine.ini
  // would read the rest of the line as a comment.
  std::string moved = kOwnCharacters;
  moved.erase(moved.find(';'), 1);
  moved.insert(moved.find(' ') + 1, ";");
  const ComposedFont commented = ComposeFont(moved, formats::CodePage::k437, sheets);
  try {
    FontSettingsLines(commented, formats::CodePage::k437);
    ADD_FAILURE() << "printed lines that do not read back";
  } catch (const SheetError& error) {
    EXPECT_NE(std::string(error.what()).find("a ; right after a space starts a comment there"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace glassmag::tools::fonts
