// magazine.ini as people write it: lines of any length, keys given twice,
// names misspelt; every finding names its line, and what can be read is.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/settings.h"

namespace glassmag::formats {
namespace {

// One row of the table: the file's text, every finding it must give (formatted and in order), and
// the tint text 1 must end with.
struct IniCase {
  const char* name;
  std::string ini;
  std::vector<std::string> findings;
  std::optional<Dac6> text1_tint;  // what the file gives text 1's tint
};

TEST(Settings, EachLineIsReadAndEveryFaultNamesItsLine) {
  // The list of sections that closes each message about an unknown section.
  const std::string sections = "the sections are [font], [text1], [text2], [text3], [picture]";
  // Columns count characters from 1 across the whole line. In `  description = "Café été"` the
  // stray 0xE9 is the 23rd character, because the é before it counts once although it is two
  // bytes. Unquoted `caf` puts the byte at 18, the font case's 0xFF is at 17, and an unclosed
  // quote is placed at the quote itself, 15.
  const std::vector<IniCase> cases = {
      {"lines far past 200 bytes",
       "; " + std::string(500, '=') + "\n[text1]\ntint = 1," + std::string(300, ' ') + "2,3\n",
       {},
       Dac6{1, 2, 3}},
      {"CR alone ends a line", "[text1]\rtint = 1,2,3\r", {}, Dac6{1, 2, 3}},
      {"a key twice: the later one",
       "[text1]\ntint = 1,2,3\nTint = 4,5,6\n",
       {"magazine.ini:line 3: warning: [text1] tint again, first at line 2 (each key once; this later one is used)"},
       Dac6{4, 5, 6}},
      {"a section twice: both read",
       "[text1]\ntint = 1,2,3\n[picture]\n[text1]\nmusic_order = 2\n",
       {"magazine.ini:line 4: warning: [text1] again, first at line 1 (each section once; the keys of both are read, a "
        "later key over an earlier one)"},
       Dac6{1, 2, 3}},
      {"a misspelt key",
       "[text1]\ntnit = 1,2,3\n",
       {"magazine.ini:line 2: warning: [text1] `tnit` is not a setting; ignored (did you mean `tint`? [text1] takes "
        "`colours`, `tint`, `music_order`, `language`)"},
       std::nullopt},
      {"a misspelt section",
       "[txet1]\ntint = 1,2,3\n",
       {"magazine.ini:line 1: warning: [txet1] is not a section; its keys are ignored (did you mean `text1`? " +
        sections + ")"},
       std::nullopt},
      {"nothing near to suggest",
       "[text1]\nbrightness = 9\n",
       {"magazine.ini:line 2: warning: [text1] `brightness` is not a setting; ignored ([text1] takes `colours`, "
        "`tint`, `music_order`, `language`)"},
       std::nullopt},
      {"a key before any section",
       "tint = 1,2,3\n",
       {"magazine.ini:line 1: warning: `tint` is outside any section; ignored (keys go under [font], [text1], "
        "[text2], [text3], [picture])"},
       std::nullopt},
      {"a language that is no tag",
       "[text1]\nlanguage = en us\n[text2]\nlanguage = x\n[text3]\nlanguage = fi-\n",
       {"magazine.ini:line 2: error: [text1] language `en us` is not a language tag (a tag such as en, fi or pt-BR)",
        "magazine.ini:line 4: error: [text2] language `x` is not a language tag (a tag such as en, fi or pt-BR)",
        "magazine.ini:line 6: error: [text3] language `fi-` is not a language tag (a tag such as en, fi or pt-BR)"},
       std::nullopt},
      {"a description past 1000 bytes",
       "[picture]\ndescription = " + std::string(1001, 'a') + "\n",
       {"magazine.ini:line 2: error: [picture] description is 1001 bytes (at most 1000, a sentence or two)"},
       std::nullopt},
      {"a long bad value is quoted in part",
       "[text1]\ntint = " + std::string(100, '9') + "\n",
       {"magazine.ini:line 2: error: [text1] tint `9999999999999999999999999999999999999999...` (100 bytes) "
        "(red,green,blue, each 0..63)"},
       std::nullopt},
      {"font characters that are not UTF-8",
       "[font]\ncharacters = \"ab\xff\"\n",
       {"magazine.ini:line 2, column 17: error: [font] characters are not UTF-8: invalid utf-8 at byte 0xFF (not the "
        "first byte of a character); save the file as utf-8 (a UTF-8 text file)"},
       std::nullopt},
      {"a description that is not UTF-8: its column counts characters",
       "[picture]\n  description = \"Caf\u00e9 \xe9t\u00e9\"\n",
       {"magazine.ini:line 2, column 23: error: [picture] description is not UTF-8: invalid utf-8 at byte 0xE9 "
        "(character cut short); save the file as utf-8 (a UTF-8 text file)"},
       std::nullopt},
      {"a description saved in Latin-1, without quotes",
       "[picture]\ndescription = caf\xe9\n",
       {"magazine.ini:line 2, column 18: error: [picture] description is not UTF-8: invalid utf-8 at byte 0xE9 "
        "(character cut short); save the file as utf-8 (a UTF-8 text file)"},
       std::nullopt},
      {"a description whose quote a comment cut",
       "[picture]\ndescription = \"A cat ; and a dog\"\n",
       {"magazine.ini:line 2, column 15: error: [picture] description has no closing double quote (description = "
        "\"...\" on one line; a ; after a space starts a comment, so keep none inside)"},
       std::nullopt},
      {"a description of one quote",
       "[picture]\ndescription = \"\n",
       {"magazine.ini:line 2, column 15: error: [picture] description has no closing double quote (description = "
        "\"...\" on one line; a ; after a space starts a comment, so keep none inside)"},
       std::nullopt},
      {"a font character without a code page 437 form",
       "[font]\ncharacters = \"ab\u20ac\"\n",
       {"magazine.ini:line 2: error: [font] characters hold characters code page 437 lacks: '\u20ac' U+20AC EURO "
        "SIGN (characters of code page 437; no single one of code pages 437, 737, 850, 852 or 866 has them all)"},
       std::nullopt},
      {"a bidirectional override in a value is shown escaped",
       "[text1]\ntint = \u202e1,2,3\n",
       {"magazine.ini:line 2: error: [text1] tint `<U+202E>1,2,3` (red,green,blue, each 0..63)"},
       std::nullopt},
  };
  // Every case is read from raw bytes under the name magazine.ini, which begins each finding; the
  // findings must match exactly, so an extra or a missing one fails the case as surely as a
  // changed word.
  for (const IniCase& c : cases) {
    Report report;
    const Settings settings = ParseSettings(
        std::span(reinterpret_cast<const std::uint8_t*>(c.ini.data()), c.ini.size()), "magazine.ini", report);
    std::vector<std::string> lines;
    for (const Finding& f : report.findings()) lines.push_back(FormatFinding(f));
    EXPECT_EQ(lines, c.findings) << c.name;
    // Index 0 is text 1; nullopt expects the file to leave that tint unset, as happens wherever
    // the tint line is misspelt, misplaced or bad.
    EXPECT_TRUE(settings.tints[0] == c.text1_tint) << c.name;
  }
}

// What a reader who does not see the page is told: the languages and the
// picture's description, read as given and written back the same way.
TEST(Settings, LanguagesAndTheDescriptionGoThroughTheFile) {
  // The ; inside the quotes is kept, while the ; a note after a space is a comment; the quotes
  // around fi are dropped, and [text2] is absent, so its language stays unset.
  const std::string ini =
      "[text1]\nlanguage = pt-BR\n[text3]\nlanguage = \"fi\"\n[picture]\ndescription = \"Blue; green\" ; a note\n";
  Report report;
  const Settings settings =
      ParseSettings(std::span(reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size()), "magazine.ini", report);
  EXPECT_TRUE(report.findings().empty());
  EXPECT_EQ(settings.languages[0], "pt-BR");
  EXPECT_EQ(settings.languages[1], std::nullopt);
  EXPECT_EQ(settings.languages[2], "fi");
  EXPECT_EQ(settings.picture_description, "Blue; green");

  // Round trip: whatever WriteSettings writes, with or without blocks, must read back to the same
  // values, and the empty language of text 2 must come back unset rather than as an empty tag.
  MagazineTables tables;
  tables.languages = {"en", "", "fi"};
  tables.picture_description = "A sphere, a table, a window";
  for (const bool with_blocks : {true, false}) {
    const std::string written = WriteSettings(tables, with_blocks);
    Report again;
    const Settings back = ParseSettings(
        std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()), "magazine.ini", again);
    // Only errors fail here; a warning in the written file would still pass.
    EXPECT_FALSE(again.HasErrors());
    EXPECT_EQ(back.languages[0], "en");
    EXPECT_EQ(back.languages[1], std::nullopt);
    EXPECT_EQ(back.languages[2], "fi");
    EXPECT_EQ(back.picture_description, tables.picture_description);
  }
}

}  // namespace
}  // namespace glassmag::formats
