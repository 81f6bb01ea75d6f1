// Sets in other alphabets: magazine.ini names the code page, the texts and
// the font's characters go through it both ways, and the fold rules that
// serve code page 437 serve the others the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "formats/code_pages.h"
#include "formats/settings.h"
#include "formats/text.h"
#include "formats/text_util.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

// Copies the characters byte for byte with no encoding step, so a UTF-8 string goes in as its raw
// octets and AsText gives them back unchanged.
Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Keeps every error and warning, and a note only when it has a place; the lists compared below
// therefore hold placed notes but never the notes about the folder as a whole.
std::vector<std::string> Lines(const Report& report) {
  std::vector<std::string> lines;
  for (const Finding& f : report.findings()) {
    if (f.severity != Severity::kNote || !f.place.empty())
      lines.push_back(FormatFinding(f));  // not "not in the folder"
  }
  return lines;
}

// 58 characters: the sample's own, then padding with digits and signs.
std::string FontCharacters(const std::u32string& sample) {
  // Keeps each character's first appearance and drops newlines, so a letter repeated in the sample
  // takes one cell; the sample's letters come first and the signs only fill what is left.
  std::u32string list;
  for (char32_t c : sample + U" .,!?0123456789-+:()/%'\"*=#&@") {
    if (list.find(c) == std::u32string::npos && c != U'\n') list += c;
  }
  // Resizing also cuts the list when the sample and the signs together hold more than
  // kCharsetBytes characters, so the last signs are the first to go.
  list.resize(kCharsetBytes, U'#');  // only the first is looked up; padding never reached
  std::string out;
  // Written back as UTF-8 because the list goes into magazine.ini as quoted text; the loader turns
  // it into page bytes through the named code_page.
  for (char32_t c : list) out += EncodeUtf8(c);
  return out;
}

// One page and a sentence whose non-ASCII letters belong to that page, so reading it through any
// other page would change or lose them.
struct PageCase {
  CodePage page;
  std::u32string text;  // lower case: what the font draws
};

// UTF-8 to bytes, exported back to UTF-8 and read again: the same text, the
// same block, the page written back; the raw form keeps the bytes.
TEST(CodePages, EachPagesTextsAndCharactersComeBackThroughExport) {
  // Each sentence uses letters specific to its page (umlauts and ½ for 437, tonos vowels for 737,
  // ø and þ for 850, Polish and Czech marks for 852, Cyrillic and № for 866).
  const std::vector<PageCase> cases = {
      {CodePage::k437, U"grüße aus köln, ½ café für ¢5"},
      {CodePage::k737, U"καλημέρα, ψυχή! άέήίόύώ ϊϋ"},
      {CodePage::k850, U"ñandú, øre, þorn; ãõ ©"},
      {CodePage::k852, U"zażółć gęślą jaźń; čeština, ľúbim"},
      {CodePage::k866, U"съешь же ещё этих мягких булок, да выпей чаю №1"},
  };
  // The font's characters are built from the sentence itself, so the import finds its letters in
  // the font and has nothing to fold or warn about.
  for (const PageCase& c : cases) {
    std::string text;
    for (char32_t ch : c.text) text += EncodeUtf8(ch);
    const std::string ini =
        Say("[font]\ncode_page = ", Number(c.page), "\ncharacters = \"", FontCharacters(c.text), "\"\n");
    const FileMap files = {{"magazine.ini", AsBytes(ini)}, {"text1.txt", AsBytes(text + "\n")}};
    Report report;
    const AssetSet set = LoadAssetSet(files, assets::EmbeddedSet(), report);
    // front() is only read when the assertion fails, and then HasErrors has just said there is at
    // least one finding.
    ASSERT_FALSE(report.HasErrors()) << PageName(c.page) << ": " << FormatFinding(report.findings().front());
    EXPECT_EQ(set.tables.code_page, c.page);
    // An empty list means no warning and no placed note: no letter was folded, dropped or left as
    // an empty cell.
    EXPECT_EQ(Lines(report), std::vector<std::string>{}) << PageName(c.page);

    // Both export forms are checked: the text form writes UTF-8 text1.txt, the raw form writes the
    // block's bytes as text1.bin, and magazine.ini names the page either way.
    for (const bool raw : {false, true}) {
      const FileMap exported = ExportAssetSet(set, raw);
      EXPECT_NE(AsText(exported.at("magazine.ini")).find(Say("code_page = ", Number(c.page))), std::string::npos);
      if (raw) {
        EXPECT_EQ(exported.at("text1.bin"), set.texts[0]) << PageName(c.page);
      } else {
        // The text form must give back the original UTF-8 with its trailing newline, which proves
        // every byte went back through the same page.
        EXPECT_EQ(AsText(exported.at("text1.txt")), text + "\n") << PageName(c.page);
      }
      Report again;
      // Loading the export again must give the same page, charset and block as the first load, so
      // no information is lost in either direction.
      const AssetSet back = LoadAssetSet(exported, assets::EmbeddedSet(), again);
      EXPECT_FALSE(again.HasErrors()) << PageName(c.page);
      EXPECT_EQ(back.tables.code_page, c.page);
      EXPECT_EQ(back.tables.charset, set.tables.charset) << PageName(c.page) << (raw ? " raw" : "");
      EXPECT_EQ(back.texts[0], set.texts[0]) << PageName(c.page) << (raw ? " raw" : "");
    }
  }
}

// characters and source are UTF-8; shown is the expected ExportText result, and findings are the
// expected lines as Lines formats them, in order.
struct FoldCase {
  const char* name;
  CodePage page;
  std::string characters;  // the font's, before padding
  std::string source;
  std::string shown;
  std::vector<std::string> findings;
};

TEST(CodePages, TheFoldRulesWorkThroughThePageNamed) {
  const std::string unaccented = " (the font has no such letter; it is written without its accent)";
  const std::string plain = " (typography in the plain form the font has)";
  // The 31 lower-case letters without ё and й, so the cases below can show those two folding to е
  // and и.
  const std::string russian = "абвгдежзиклмнопрстуфхцчшщъыьэюя";
  const std::vector<FoldCase> cases = {
      {"Cyrillic capitals fold to the font's lower case silently",
       CodePage::k866,
       russian,
       "ЖУРНАЛ и Шрифт",
       "журнал и шрифт\n",
       {}},
      {"letters with marks the font lacks, with a note naming them in the page",
       CodePage::k866,
       russian + ",",
       "Ёлка, йод",
       "елка, иод\n",
       {"text1.txt:line 1, column 1: note: 'Ё' U+0401 CYRILLIC CAPITAL LETTER IO, byte F0h in code page 866 is "
        "written as 'е'" +
            unaccented,
        "text1.txt:line 1, column 7: note: 'й' U+0439 CYRILLIC SMALL LETTER SHORT I, byte A9h in code page 866 is "
        "written as 'и'" +
            unaccented}},
      {"typography in plain forms",
       CodePage::k866,
       russian + "\"-.",
       "«да» — нет…",
       "\"да\" - нет...\n",
       {"text1.txt:line 1, column 1: note: '«' U+00AB LEFT-POINTING DOUBLE ANGLE QUOTATION MARK is written as '\"'" +
            plain,
        "text1.txt:line 1, column 4: note: '»' U+00BB RIGHT-POINTING DOUBLE ANGLE QUOTATION MARK is written as '\"'" +
            plain,
        "text1.txt:line 1, column 6: note: '—' U+2014 EM DASH is written as '-'" + plain,
        "text1.txt:line 1, column 11: note: '…' U+2026 HORIZONTAL ELLIPSIS is written as '...'" + plain}},
      {"a character of the page the font lacks: an empty cell naming its byte",
       CodePage::k866,
       "абв",
       "аж",
       "аж\n",
       {"text1.txt:line 1, column 2: warning: 'ж' U+0436 CYRILLIC SMALL LETTER ZHE, byte A6h in code page 866 is not "
        "in the font's characters (the characters of magazine.ini [font]; others show as empty cells)"}},
      {"a character the page lacks: the pages that hold it",
       CodePage::k866,
       russian,
       "ц€ é ц",
       "ц    ц\n",
       {"text1.txt:line 1, column 2: warning: '€' U+20AC EURO SIGN is in none of code pages 437, 737, 850, 852 or 866 "
        "(characters of code page 866; it shows as an empty cell)",
        "text1.txt:line 1, column 4: warning: 'é' U+00E9 LATIN SMALL LETTER E WITH ACUTE is not in code page 866 (code "
        "pages 437, 850 and 852 have it) (characters of code page 866; it shows as an empty cell)"}},
      {"Polish on 852: capitals down, an ogonek the font lacks dropped",
       CodePage::k852,
       "łódźabcdefghijklmnoprstuwyz",
       "ŁÓDŹ Ę",
       "łódź e\n",
       {"text1.txt:line 1, column 6: note: 'Ę' U+0118 LATIN CAPITAL LETTER E WITH OGONEK, byte A8h in code page 852 "
        "is written as 'e'" +
        unaccented}},
      {"Greek on 737: tonos dropped where the font has only the plain vowel",
       CodePage::k737,
       "αβγδεζηθικλμνξοπρστυφχψω",
       "ΆΛΦΑ ώ",
       "αλφα ω\n",
       {"text1.txt:line 1, column 1: note: 'Ά' U+0386 GREEK CAPITAL LETTER ALPHA WITH TONOS, byte EAh in code page "
        "737 is written as 'α'" +
            unaccented,
        "text1.txt:line 1, column 6: note: 'ώ' U+03CE GREEK SMALL LETTER OMEGA WITH TONOS, byte E9h in code page 737 "
        "is written as 'ω'" +
            unaccented}},
  };
  // For "Ёлка, йод" the note columns count characters, not bytes: Ё is column 1, and й is column 7
  // after л, к, а, the comma and the space.
  for (const FoldCase& c : cases) {
    // The font list must itself be writable in the page: a character the page lacks, or bad UTF-8,
    // would make the case mean nothing, so it stops here.
    const PageBytes list = Utf8ToBytes(c.characters + " ", c.page);
    ASSERT_TRUE(list.missing.empty() && list.utf8_error.empty()) << c.name;
    // Cells the list does not reach hold the space byte; for "абв" plus the space, four cells are
    // set and all the rest are spaces.
    Charset charset{};
    charset.fill(' ');
    std::copy_n(list.bytes.begin(), std::min(list.bytes.size(), charset.size()), charset.begin());
    Report report;
    // ImportText folds capitals and marks against this charset and page, and records its findings
    // under the name text1.txt.
    const auto block = ImportText(AsBytes(c.source), charset, c.page, "text1.txt", report);
    ASSERT_TRUE(block) << c.name;
    // The expected text shows three outcomes: a page character missing from the font keeps its
    // byte and exports as itself ('ж'), a character outside the page becomes a space ('€', 'é'),
    // and ExportText adds a final newline the source lacked.
    EXPECT_EQ(ExportText(*block, c.page), c.shown) << c.name;
    EXPECT_EQ(Lines(report), c.findings) << c.name;
  }
}

TEST(CodePages, MagazineIniNamesThePageAndACharacterListThatDoesNotFitSaysWhichPageWould) {
  struct IniCase {
    std::string ini;
    std::optional<CodePage> page;
    std::vector<std::string> findings;
  };
  // The 32 Cyrillic letters with й but without ё, then ASCII letters; code page 866 holds all of
  // them, code page 437 none of the Cyrillic ones.
  const std::string cyrillic = "абвгдежзийклмнопрстуфхцчшщъыьэюяabcdefghijklmnopqrstuvwxyz";
  // The key is matched without regard to case, "CP852" and a trailing "; comment" are accepted,
  // and a list placed before code_page is still checked against 866; with no page it is checked
  // against 437, which names 8 lacking letters and "24 more" for the 32.
  const std::vector<IniCase> cases = {
      {"[font]\ncode_page = 866\n", CodePage::k866, {}},
      {"[font]\nCode_Page = CP852 ; Polish\n", CodePage::k852, {}},
      {"[font]\ncode_page = 1251\n",
       std::nullopt,
       {"magazine.ini:line 2: error: [font] code_page `1251` is not a code page glassmag knows (the DOS code pages "
        "437, 737, 850, 852 or 866; 437 when left out)"}},
      {"[font]\ncharacters = \"" + cyrillic + "\"\ncode_page = 866\n", CodePage::k866, {}},
      {"[font]\ncharacters = \"" + cyrillic + "\"\n",
       std::nullopt,
       {"magazine.ini:line 2: error: [font] characters hold characters code page 437 lacks: 'а' U+0430 CYRILLIC "
        "SMALL LETTER A, 'б' U+0431 CYRILLIC SMALL LETTER BE, 'в' U+0432 CYRILLIC SMALL LETTER VE, 'г' U+0433 "
        "CYRILLIC SMALL LETTER GHE, 'д' U+0434 CYRILLIC SMALL LETTER DE, 'е' U+0435 CYRILLIC SMALL LETTER IE, 'ж' "
        "U+0436 CYRILLIC SMALL LETTER ZHE, 'з' U+0437 CYRILLIC SMALL LETTER ZE and 24 more (characters of code page "
        "437; code page 866 has them all: name it as [font] code_page)"}},
  };
  for (const IniCase& c : cases) {
    Report report;
    const Settings settings = ParseSettings(AsBytes(c.ini), "magazine.ini", report);
    // code_page stays empty both when the value is refused (1251) and when it is not given at all,
    // even though 437 is then used for the check.
    EXPECT_EQ(settings.code_page, c.page) << c.ini;
    std::vector<std::string> lines;
    // Unlike Lines, every finding is kept here, including notes without a place.
    for (const Finding& f : report.findings()) lines.push_back(FormatFinding(f));
    EXPECT_EQ(lines, c.findings) << c.ini;
  }
}

// A page named without characters reads the magazine's own font characters
// as other letters; the maker is told which.
TEST(CodePages, APageWithoutItsCharactersIsWarned) {
  Report report;
  // Only magazine.ini is given, so the font stays the embedded one and only its characters'
  // meaning changes.
  const FileMap files = {{"magazine.ini", AsBytes("[font]\ncode_page = 866\n")}};
  const AssetSet set = LoadAssetSet(files, assets::EmbeddedSet(), report);
  // The charset bytes stay the embedded ones; the warning names the bytes whose letter reads
  // differently under 866, and only warnings are compared.
  EXPECT_EQ(set.tables.charset, assets::EmbeddedSet().tables.charset);
  std::vector<std::string> warnings;
  for (const Finding& f : report.findings()) {
    if (f.severity == Severity::kWarning) warnings.push_back(FormatFinding(f));
  }
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "magazine.ini:[font] code_page: warning: no [font] characters: the magazine's own font "
                          "characters are read in code page 866 as 'Д' U+0414 CYRILLIC CAPITAL LETTER DE, byte 84h in "
                          "code page 866, 'Ф' U+0424 CYRILLIC CAPITAL LETTER EF, byte 94h in code page 866 ([font] "
                          "characters naming the letters of font.png in code page 866)"});
}

}  // namespace
}  // namespace glassmag::formats
