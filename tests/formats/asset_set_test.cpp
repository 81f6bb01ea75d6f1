// Asset sets of one's own: the exported set comes back as the embedded one,
// and every broken set is refused with its file and place.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "formats/picture_files.h"
#include "formats/png_io.h"
#include "formats/text.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

// True when every part the loader fills matches: palettes are compared as the block PalettesBlock
// builds from the tables, and text colours by their tint alone. std::equal walks b's text colours
// in step with a's, so b must hold at least as many entries as a.
bool SameSet(const AssetSet& a, const AssetSet& b) {
  return a.title == b.title && a.picture == b.picture && a.background == b.background && a.christmas == b.christmas &&
         a.font == b.font && a.texts == b.texts && a.song == b.song && a.tables.charset == b.tables.charset &&
         PalettesBlock(a.tables) == PalettesBlock(b.tables) &&
         a.tables.music_start_orders == b.tables.music_start_orders &&
         a.tables.picture_order == b.tables.picture_order &&
         std::equal(a.tables.texts.begin(), a.tables.texts.end(), b.tables.texts.begin(),
                    [](const TextColours& x, const TextColours& y) { return x.tint == y.tint; });
}

// Keeps only the findings of severity kError, in report order; notes and warnings are dropped, so
// tests can allow those while still requiring a load with no errors.
std::vector<Finding> Errors(const Report& report) {
  std::vector<Finding> errors;
  for (const Finding& f : report.findings()) {
    if (f.severity == Severity::kError) errors.push_back(f);
  }
  return errors;
}

// Copies the characters byte for byte and adds no terminator; text files and magazine.ini in the
// tests are built this way.
Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// An RGB PNG whose every pixel has its own colour up to `colours`.
Bytes RgbPng(int width, int height, int colours) {
  // Colour index c is stored as red = low byte and green = high byte, with blue fixed at 7. For
  // example, with 300 colours pixel 257 gets c = 257, which is red 1, green 1, blue 7. With one
  // colour every pixel is 0,0,7, the colour the background and christmas cases expect in their
  // findings.
  std::vector<png_byte> rows(static_cast<std::size_t>(width * height * 3));
  for (int i = 0; i < width * height; ++i) {
    const int c = i % colours;
    rows[static_cast<std::size_t>(3 * i)] = static_cast<png_byte>(c & 0xFF);
    rows[static_cast<std::size_t>(3 * i + 1)] = static_cast<png_byte>(c >> 8);
    rows[static_cast<std::size_t>(3 * i + 2)] = 7;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call passes no buffer, so libpng only reports the size it needs; the second call
  // writes into a buffer of that size. The resize then keeps only the bytes actually written.
  png_image_write_to_memory(&image, nullptr, &size, 0, rows.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, rows.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// Every pixel holds `fill` and all palette entries share one colour. IndexedPng(320, 240, 64, 64)
// therefore points every pixel one past a 64-entry palette.
Bytes IndexedPng(int width, int height, std::uint8_t fill, std::size_t palette_size) {
  return WriteIndexedPng(IndexedImage(width, height, fill), std::vector<Rgb>(palette_size, Rgb{1, 2, 3}));
}

// Each form is exported, then loaded with the embedded set as the fallback, so a file the export
// left out would not show up as a difference here.
TEST(AssetSetRoundTrip, BothExportedFormsLoadBackAsTheEmbeddedSetWithoutErrors) {
  const AssetSet& embedded = assets::EmbeddedSet();
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "editable");
    Report report;
    const AssetSet loaded = LoadAssetSet(ExportAssetSet(embedded, raw), embedded, report);
    // The streamed message runs only when the check fails, so front() is reached only when at
    // least one error exists.
    EXPECT_TRUE(Errors(report).empty()) << FormatFinding(Errors(report).front());
    for (const Finding& f : report.findings()) {
      // Text 3 holds two characters the font lacks on purpose; nothing else is said.
      EXPECT_EQ(f.file, raw ? "text3.bin" : "text3.txt") << FormatFinding(f);
    }
    EXPECT_TRUE(SameSet(loaded, embedded));
  }
}

// Setting position 6 to a space makes the change at 7 a space followed by ';'. The change at 5
// puts a NUL in the charset instead. Both must come back unchanged after an editable round trip.
TEST(AssetSetRoundTrip, CharactersThatCannotStandInTheSettingsGoToCharsetBin) {
  // A NUL (no text file holds one) and a ; after a space (a comment in
  // magazine.ini): the editable export keeps them in charset.bin instead.
  struct Change {
    std::size_t at;
    std::uint8_t to;
  };
  for (const Change& change : {Change{5, 0x00}, Change{7, ';'}}) {
    AssetSet set = assets::EmbeddedSet();
    set.tables.charset[change.at] = change.to;
    // Applied in both runs, so the ';' case always has its preceding space.
    set.tables.charset[6] = ' ';
    Report report;
    const AssetSet loaded = LoadAssetSet(ExportAssetSet(set, /*raw=*/false), assets::EmbeddedSet(), report);
    EXPECT_TRUE(Errors(report).empty()) << FormatFinding(Errors(report).front());
    EXPECT_EQ(loaded.tables.charset, set.tables.charset) << int{change.to};
  }
}

// Only text1.txt is given; every other file must come from the fallback without any error.
TEST(AssetSetRoundTrip, MissingFilesComeFromTheFallbackWithANote) {
  const AssetSet& embedded = assets::EmbeddedSet();
  FileMap files;
  files["text1.txt"] = AsBytes("hello, world\n");
  Report report;
  const AssetSet loaded = LoadAssetSet(files, embedded, report);
  EXPECT_FALSE(report.HasErrors());
  EXPECT_EQ(loaded.title, embedded.title);
  // The trailing newline only ends the line. "hello, world" is 12 bytes, so 52 spaces pad it to
  // 64, and the NUL ends the block at 65 bytes.
  Bytes expected = AsBytes("hello, world");
  expected.resize(64, ' ');
  expected.push_back(0);
  EXPECT_EQ(loaded.texts[0], expected);
  const auto note = std::find_if(report.findings().begin(), report.findings().end(),
                                 [](const Finding& f) { return f.file == "title.png"; });
  ASSERT_NE(note, report.findings().end());
  EXPECT_EQ(note->severity, Severity::kNote);
  EXPECT_NE(note->what.find("not in the folder"), std::string::npos);
}

TEST(TextImport, WrapsAtSpacesPadsLinesAndKeepsShortLinesAsTheyAre) {
  Report report;
  const std::string word8 = "abcdefg ";
  std::string paragraph;
  for (int i = 0; i < 10; ++i) paragraph += word8;  // 80 characters
  const auto block = ImportText(AsBytes(paragraph + "\n\n  indented\n"), assets::EmbeddedTables().charset,
                                CodePage::k437, "t.txt", report);
  ASSERT_TRUE(block);
  // Four 64-byte lines: two for the paragraph, one for the blank line and one for the indented
  // line, followed by the NUL.
  ASSERT_EQ(block->size(), 4 * 64 + 1u);
  const std::string text(block->begin(), block->end() - 1);
  EXPECT_EQ(text.substr(0, 64), (word8 + word8 + word8 + word8 + word8 + word8 + word8 + "abcdefg").append(1, ' '));
  // The two leftover words are 16 bytes; their trailing space is dropped, leaving 15 characters
  // and 49 spaces of padding.
  EXPECT_EQ(text.substr(64, 64), (word8 + word8).substr(0, 15) + std::string(49, ' '));
  EXPECT_EQ(text.substr(128, 64), std::string(64, ' '));
  EXPECT_EQ(text.substr(192, 10), "  indented");
  // Export strips each line's padding spaces. The full first line therefore comes back as 63
  // characters, and the blank line as an empty line.
  EXPECT_EQ(ExportText(*block, CodePage::k437),
            paragraph.substr(0, 63) + "\n" + (word8 + word8).substr(0, 15) + "\n\n  indented\n");
}

// A text as written and what the magazine's font makes of it: the lines as
// the block holds them (exported back to UTF-8) and every finding; for a
// long list, how many findings and the last one.
struct TextCase {
  const char* name;
  std::string source;
  // Compared only as a prefix of the exported text, so a long result can be checked by its first
  // lines and an empty value checks nothing.
  std::string shown;
  std::vector<std::string> findings;
  std::size_t finding_count = 0;  // when set, `findings` holds only the last one
};

// `count` different characters from `first` on.
std::string DifferentCharacters(char32_t first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += EncodeUtf8(first + static_cast<char32_t>(i));
  return out;
}

TEST(TextImport, EachCharacterShowsAsTheFontCanDrawItWithItsFindings) {
  // Shared endings of the notes and warnings, joined to each expected finding below.
  const std::string unaccented = " (the font has no such letter; it is written without its accent)";
  const std::string plain = " (typography in the plain form the font has)";
  const std::string not_in_font = " (the characters of magazine.ini [font]; others show as empty cells)";
  // Folding turns capitals to lower case with no finding, while missing accents and typography
  // each get a note. A character repeated on a line is reported once, with a count. For 1000 '$'
  // with no space, cutting every 64 columns gives 15 cuts and 16 lines, so the cut is one finding
  // with "15 times".
  const std::vector<TextCase> cases = {
      {"capitals fold silently, accents the font lacks with a note",
       "Café ÉTÉ, Äiti ÖLJY",
       "cafe ete, äiti öljy\n",
       {"text1.txt:line 1, column 4: note: 'é' U+00E9 LATIN SMALL LETTER E WITH ACUTE, byte 82h in code page 437 is "
        "written as 'e'" +
            unaccented,
        "text1.txt:line 1, column 6: note: 'É' U+00C9 LATIN CAPITAL LETTER E WITH ACUTE, byte 90h in code page 437 is "
        "written as 'e', 2 times" +
            unaccented}},
      {"typography in its plain forms",
       "\u201Cso\u201D \u2013 it\u2019s\u2026\u00A0\u2022 x",
       "\"so\" - it's... * x\n",
       {"text1.txt:line 1, column 1: note: '\u201C' U+201C LEFT DOUBLE QUOTATION MARK is written as '\"'" + plain,
        "text1.txt:line 1, column 4: note: '\u201D' U+201D RIGHT DOUBLE QUOTATION MARK is written as '\"'" + plain,
        "text1.txt:line 1, column 6: note: '\u2013' U+2013 EN DASH is written as '-'" + plain,
        "text1.txt:line 1, column 10: note: '\u2019' U+2019 RIGHT SINGLE QUOTATION MARK is written as '''" + plain,
        "text1.txt:line 1, column 12: note: '\u2026' U+2026 HORIZONTAL ELLIPSIS is written as '...'" + plain,
        "text1.txt:line 1, column 13: note: '\u00A0' U+00A0 NO-BREAK SPACE, byte FFh in code page 437 is written as ' "
        "'" +
            plain,
        "text1.txt:line 1, column 14: note: '\u2022' U+2022 BULLET, byte 07h in code page 437 is written as '*'" +
            plain}},
      {"no code page 437 form: an empty cell, and the rest still shown",
       "costs 5 \u20AC, or 6 $",
       "costs 5  , or 6 $\n",
       {"text1.txt:line 1, column 9: warning: '\u20AC' U+20AC EURO SIGN is in none of code pages 437, 737, 850, 852 "
        "or 866 (characters of code page 437; it shows as an empty cell)",
        "text1.txt:line 1, column 17: warning: '$' U+0024 DOLLAR SIGN, byte 24h in code page 437 is not in the font's "
        "characters" +
            not_in_font}},
      {"CR alone ends a line", "one\rtwo\r\rthree", "one\ntwo\n\nthree\n", {}},
      {"CR LF ends a line", "one\r\ntwo\r\n\r\nthree\r\n", "one\ntwo\n\nthree\n", {}},
      {"one character a thousand times is one finding",
       std::string(1000, '$'),
       std::string(64, '$') + "\n" + std::string(64, '$') + "\n",  // and so on
       {"text1.txt:line 1, column 1: warning: a word longer than 64 characters, 15 times (it is cut at column 64)",
        "text1.txt:line 1, column 1: warning: '$' U+0024 DOLLAR SIGN, byte 24h in code page 437 is not in the font's "
        "characters, 1000 times" +
            not_in_font}},
      {"a thousand characters code page 437 lacks are summed up",
       DifferentCharacters(0x4E00, 1000),
       "",
       {"text1.txt: warning: ... and 992 more characters the code page lacks like those above (characters of code "
        "page 437; it shows as an empty cell)"},
       9},
  };
  // Each case gets a fresh report, so findings never carry over from one case to the next.
  for (const TextCase& c : cases) {
    Report report;
    const auto block =
        ImportText(AsBytes(c.source), assets::EmbeddedTables().charset, CodePage::k437, "text1.txt", report);
    ASSERT_TRUE(block) << c.name;
    std::vector<std::string> lines;
    for (const Finding& f : report.findings()) lines.push_back(FormatFinding(f));
    // Export in code page 437 turns the block back into UTF-8 lines, showing what the font made of
    // the source.
    EXPECT_EQ(ExportText(*block, CodePage::k437).substr(0, c.shown.size()), c.shown) << c.name;
    // A nonzero count means `findings` holds only the last expected line; otherwise the full list
    // must match in order.
    if (c.finding_count != 0) {
      ASSERT_EQ(lines.size(), c.finding_count) << c.name;
      EXPECT_EQ(lines.back(), c.findings.back()) << c.name;
    } else {
      EXPECT_EQ(lines, c.findings) << c.name;
    }
  }
}

// A raw text may hold bytes below 20h and 7Fh (empty cells in the reader);
// its editable export must load back to the same block, not break lines at
// 0Ah or write control characters the import refuses.
TEST(TextExport, BytesBelow20hAnd7FhComeBackAsTheSameBlock) {
  // One 64-byte line of spaces with seven control bytes at offsets 3 to 9, then the NUL that ends
  // a block.
  Bytes block(64, ' ');
  const std::uint8_t odd[] = {0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x1F, 0x7F};
  std::copy(std::begin(odd), std::end(odd), block.begin() + 3);
  block.push_back(0);
  const std::string exported = ExportText(block, CodePage::k437);
  // Only the line end may become a newline: the 0Ah byte inside the line must not split it.
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 1);
  // The control bytes are written as the code page 437 picture characters, which the import maps
  // back to the same byte values.
  EXPECT_NE(exported.find("\u263A\u25CB\u25D9\u266A\u2190\u25BC\u2302"), std::string::npos);
  Report report;
  const auto back =
      ImportText(AsBytes(exported), assets::EmbeddedTables().charset, CodePage::k437, "text1.txt", report);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, block);
  EXPECT_FALSE(report.HasErrors());
}

// The block is checked as a raw block, without any import. Its one line holds 5 bytes before the
// NUL, which is short of 64 and gives exactly one warning.
TEST(TextBlock, ALastLineShorterThan64IsTypedAsItIsWithAWarning) {
  Report report;
  Bytes block = AsBytes("short");
  block.push_back(0);
  CheckTextBlock(block, assets::EmbeddedTables().charset, CodePage::k437, "text1.bin", report);
  ASSERT_EQ(report.findings().size(), 1u);
  EXPECT_EQ(FormatFinding(report.findings()[0]),
            "text1.bin:line 1: warning: the last line is 5 bytes long (64; it is typed up to its end and the text "
            "starts again)");
}

// A font that still plays but draws the wrong thing: warned with the glyph's
// number and character; glyphs the reader's search never reaches are let be.
TEST(FontGlyphs, AnInkedSpaceAndAnEmptyLetterAreWarnedUnreachedGlyphsAreNot) {
  const AssetSet& embedded = assets::EmbeddedSet();
  const auto& charset = embedded.tables.charset;
  // Index of the first space in the charset; the search for a character stops at its first match.
  const std::size_t space = static_cast<std::size_t>(std::find(charset.begin(), charset.end(), ' ') - charset.begin());
  const std::size_t letter = static_cast<std::size_t>(std::find(charset.begin(), charset.end(), 'e') - charset.begin());
  // Making the last charset entry a space puts a later duplicate behind the first one, so the
  // glyph at that index is never used for a space.
  const std::size_t second_space = charset.size() - 1;  // a second space the search never reaches
  ASSERT_LT(space, second_space);
  ASSERT_LT(letter, second_space);

  FileMap files = ExportAssetSet(embedded, /*raw=*/true);
  files["charset.bin"][second_space] = ' ';
  Bytes& font = files["font.bin"];
  // Each glyph takes kGlyphRows bytes, and this sets row 10 of the space's glyph. The same row of
  // the unreached duplicate gets full ink, which must not be warned.
  font[space * kGlyphRows + 10] = 0x18;
  font[second_space * kGlyphRows + 10] = 0xFF;
  // Clears every row of the 'e' glyph, so it draws nothing.
  std::fill_n(font.begin() + static_cast<std::ptrdiff_t>(letter * kGlyphRows), kGlyphRows, 0);
  Report report;
  LoadAssetSet(files, embedded, report);
  std::vector<std::string> font_findings;
  for (const Finding& f : report.findings()) {
    if (f.file == "font.bin") font_findings.push_back(FormatFinding(f));
  }
  // Exactly two font findings: the empty letter first, then the inked space; nothing is said for
  // the duplicate space.
  ASSERT_EQ(font_findings.size(), 2u);
  EXPECT_EQ(font_findings[0], "font.bin:glyph " + std::to_string(letter) +
                                  " ('e' U+0065 LATIN SMALL LETTER E, byte 65h in code page 437): warning: the "
                                  "glyph is empty (ink for a character the texts can use; it "
                                  "shows as a gap)");
  EXPECT_EQ(font_findings[1], "font.bin:glyph " + std::to_string(space) +
                                  " (' ' U+0020 SPACE, byte 20h in code page 437): warning: the space's glyph "
                                  "is not blank (no ink: every space in the texts "
                                  "draws it)");
  EXPECT_TRUE(Errors(report).empty());
}

TEST(AssetSetSong, ASongPastTheMagazinesSizeIsAWarningAndTheSetStaysUsable) {
  const AssetSet& embedded = assets::EmbeddedSet();
  FileMap files = ExportAssetSet(embedded, /*raw=*/true);
  Bytes& song = files["song.s3m"];
  // The stock song must be below the limit, so the warning comes only from the padding added here.
  ASSERT_LT(song.size(), 48'000u);
  // Zero bytes after the song's own data grow the file past 48,000 without changing what the song
  // plays.
  song.resize(60'000, 0);  // room the song does not use, as a tracker may leave it
  Report report;
  LoadAssetSet(files, embedded, report);
  EXPECT_TRUE(Errors(report).empty());
  std::string all;
  for (const Finding& f : report.findings()) all += FormatFinding(f) + "\n";
  EXPECT_NE(all.find("song.s3m: warning: a song past 48,000 bytes: this one takes 60000 (the DOS magazine's limit; "
                     "ours plays it)"),
            std::string::npos)
      << all;
}

// A broken set: a change to an exported set, and the error it must give.
struct Broken {
  const char* name;
  bool raw;
  // Edits the exported files in place before the set is loaded.
  std::function<void(FileMap&)> change;
  const char* file;
  const char* place;  // a prefix of the finding's place
  const char* what;   // part of the finding's text
};

void Truncate(Bytes& b, std::size_t n) { b.resize(n); }
// Stores v as a little-endian 16-bit word; for example 0xFFF0 becomes F0h at `at` and FFh at at+1.
void SetWord(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Reads the little-endian 16-bit word that SetWord writes.
int Word(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// Raw cases break the files of the raw export; the other cases break the editable form's PNG, INI
// and UTF-8 text files.
const Broken kBroken[] = {
    {"title cut short", true, [](FileMap& f) { Truncate(f["title.pcx"], 500); }, "title.pcx", "",
     "500 bytes, too short"},
    {"title stream cut short", true, [](FileMap& f) { Truncate(f["title.pcx"], 2000 + 769); }, "title.pcx", "byte",
     "the pixel data ends after"},
    {"title without its palette marker", true, [](FileMap& f) { f["title.pcx"][128 + kTitleRleBytes] = 0; },
     "title.pcx", "byte 22085", "where the palette marker belongs"},
    {"title pixel above 63", true,
     [](FileMap& f) {
       // Picture data starts after the 128-byte header.
       Bytes& t = f["title.pcx"];
       std::size_t at = 128;
       while (t[at] & 0x80) at += 2;  // the first literal pixel
       t[at] = 70;
     },
     "title.pcx", "byte", "pixel value 70"},
    {"title run past the last pixel", true,
     [](FileMap& f) {
       Bytes& t = f["title.pcx"];
       // The last two bytes of the pixel data become a run item followed by its value, so the run
       // reaches beyond the final pixel.
       t[128 + kTitleRleBytes - 2] = 0xFF;  // the last item becomes a run of 63
       t[128 + kTitleRleBytes - 1] = 1;
     },
     "title.pcx", "byte", "carries past the last pixel"},
    {"picture one byte short", true, [](FileMap& f) { Truncate(f["picture.rix"], kRixBytes - 1); }, "picture.rix", "",
     "32057 bytes"},
    {"picture without RIX3", true, [](FileMap& f) { f["picture.rix"][3] = '4'; }, "picture.rix", "byte 0", "RIX3"},
    {"picture with plane 3", true, [](FileMap& f) { f["picture.rix"][kRixHeaderBytes + 120] = 1; }, "picture.rix",
     "byte 178", "plane 3"},
    {"background with colour 0", true,
     [](FileMap& f) {
       Bytes& b = f["background.bin"];
       // At 80 bytes per row, byte 81 is row 1, byte 1, which covers pixels 8 to 15; clearing its
       // top bit in all three planes makes pixel 8,1 colour 0.
       for (int p = 0; p < 3; ++p) b[static_cast<std::size_t>(p) * kPlaneBytes + 81] &= 0x7F;
     },
     "background.bin", "pixel 8,1", "colour 0"},
    {"background too long", true, [](FileMap& f) { f["background.bin"].push_back(0); }, "background.bin", "",
     "115201 bytes"},
    {"christmas short", true, [](FileMap& f) { Truncate(f["christmas.bin"], 100); }, "christmas.bin", "", "100 bytes"},
    {"font short", true, [](FileMap& f) { Truncate(f["font.bin"], 1391); }, "font.bin", "", "1391 bytes"},
    {"text without its NUL", true, [](FileMap& f) { f["text2.bin"].pop_back(); }, "text2.bin", "byte", "no NUL"},
    {"text past the 16-bit cursor", true, [](FileMap& f) { f["text1.bin"] = Bytes(70'000, 'a'); }, "text1.bin", "",
     "70000 bytes"},
    {"palette above 63", true, [](FileMap& f) { f["palettes.bin"][4] = 64; }, "palettes.bin", "byte 4", "value 64"},
    {"song cut short", true, [](FileMap& f) { Truncate(f["song.s3m"], 50); }, "song.s3m", "", ""},
    {"song order naming a missing pattern", true, [](FileMap& f) { f["song.s3m"][0x60] = 200; }, "song.s3m", "", ""},
    {"song pattern parapointer past the end", true,
     [](FileMap& f) {
       Bytes& s = f["song.s3m"];
       // In the S3M header, the word at 20h is the order count and the word at 22h is the
       // instrument count. Order bytes start at 60h, followed by the 2-byte instrument
       // parapointers.
       const int orders = Word(s, 0x20);
       const int instruments = Word(s, 0x22);
       // Skipping the orders and the instrument parapointers lands on the first pattern
       // parapointer, which is set to FFFFh.
       SetWord(s, 0x60 + static_cast<std::size_t>(orders + 2 * instruments), 0xFFFF);
     },
     "song.s3m", "", ""},
    {"song instrument parapointer past the end", true,
     [](FileMap& f) {
       Bytes& s = f["song.s3m"];
       // The first instrument parapointer sits right after the orders. S3M parapointers count
       // 16-byte units, so FFF0h lies far beyond the file.
       SetWord(s, 0x60 + static_cast<std::size_t>(Word(s, 0x20)), 0xFFF0);
     },
     "song.s3m", "", ""},
    {"tint above 63", false, [](FileMap& f) { f["magazine.ini"] = AsBytes("[text2]\ntint = 99,0,0\n"); },
     "magazine.ini", "line 2", "[text2] tint `99,0,0`"},
    {"charset of the wrong length", false,
     [](FileMap& f) { f["magazine.ini"] = AsBytes("[font]\ncharacters = \"abc\"\n"); }, "magazine.ini", "line 2",
     "[font] characters are 3 characters"},
    {"ini line that is no setting", false, [](FileMap& f) { f["magazine.ini"] = AsBytes("[font]\njust words\n"); },
     "magazine.ini", "line 2", "not a [section]"},
    {"title with 300 colours", false, [](FileMap& f) { f["title.png"] = RgbPng(320, 240, 300); }, "title.png", "",
     "300 colours"},
    {"title pixel past its palette", false, [](FileMap& f) { f["title.png"] = IndexedPng(320, 240, 64, 64); },
     "title.png", "pixel 0,0", "colour index 64 past the palette's 64 colours (indexes below 64"},
    {"picture of 9 colours", false,
     [](FileMap& f) {
       IndexedImage image(320, 200, 0);
       // Pixel values cycle through 0 to 8, so all nine palette entries are in use.
       for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i % 9);
       std::vector<Rgb> palette;
       // Nine distinct reds, from 0 to 160 in steps of 20.
       for (std::uint8_t c = 0; c < 9; ++c) palette.push_back({static_cast<std::uint8_t>(c * 20), 0, 0});
       f["picture.png"] = WriteIndexedPng(image, palette);
     },
     "picture.png", "", "9 colours (at most 8"},
    {"background of a colour not in text 1's palette", false,
     [](FileMap& f) { f["background.png"] = RgbPng(640, 480, 1); }, "background.png", "pixel 0,0",
     "colour 0,0,7 (colours 1..7 of text 1's palette"},
    {"background of the wrong size", false, [](FileMap& f) { f["background.png"] = IndexedPng(10, 10, 1, 8); },
     "background.png", "", "10 x 10 pixels"},
    {"background png with colour 0", false, [](FileMap& f) { f["background.png"] = IndexedPng(640, 480, 0, 8); },
     "background.png", "pixel 0,0", "colour index 0"},
    {"christmas in RGB with a third colour", false, [](FileMap& f) { f["christmas.png"] = RgbPng(352, 332, 3); },
     "christmas.png", "pixel 0,0", "colour 0,0,7"},
    {"png cut short", false, [](FileMap& f) { Truncate(f["font.png"], 100); }, "font.png", "", "unreadable PNG"},
    {"not a png", false, [](FileMap& f) { f["picture.png"] = AsBytes("GIF89a"); }, "picture.png", "byte 0",
     "not a PNG"},
    {"text in Latin-1", false, [](FileMap& f) { f["text2.txt"] = AsBytes("b\xE4r\n"); }, "text2.txt",
     "line 1, column 2", "invalid utf-8"},
};

// Parameterised over kBroken; each entry runs as its own test.
class BrokenSets : public ::testing::TestWithParam<Broken> {};

// Passes when some error names the expected file, has a place starting with `place`, and has text
// containing `what`. An empty place or what matches any finding.
TEST_P(BrokenSets, AreRefusedNamingTheFileAndPlace) {
  const Broken& broken = GetParam();
  const AssetSet& embedded = assets::EmbeddedSet();
  FileMap files = ExportAssetSet(embedded, broken.raw);
  broken.change(files);
  Report report;
  LoadAssetSet(files, embedded, report);
  const std::vector<Finding> errors = Errors(report);
  ASSERT_FALSE(errors.empty());
  const auto match = std::find_if(errors.begin(), errors.end(), [&](const Finding& f) {
    return f.file == broken.file && f.place.rfind(broken.place, 0) == 0 &&
           FormatFinding(f).find(broken.what) != std::string::npos;
  });
  // Every finding, not only the errors, is listed if no error matches.
  std::string all;
  for (const Finding& f : report.findings()) all += FormatFinding(f) + "\n";
  EXPECT_NE(match, errors.end()) << all;
}

// Test names may hold only letters, digits and underscores, so each other character becomes '_';
// for example "title cut short" becomes title_cut_short.
INSTANTIATE_TEST_SUITE_P(Table, BrokenSets, ::testing::ValuesIn(kBroken), [](const auto& info) {
  std::string name = info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// The file's size must stop the read: the file is never opened for its contents.
TEST(AssetDir, AFileBeyondItsLimitIsRefusedUnread) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "glassmag_huge_set";
  std::filesystem::create_directories(dir);
  {
    std::ofstream huge(dir / "title.png", std::ios::binary);
    // Seeking to (64 << 20) - 1 and writing one byte gives 67108864 bytes, four times the 16777216
    // limit the finding names.
    huge.seekp((64 << 20) - 1);  // sparse: 64 MB on paper, nothing on disk
    huge.put(0);
  }
  std::ofstream(dir / "notes.md") << "mine";
  Report report;
  const FileMap files = ReadAssetDir(dir.string(), report);
  // Removed before the checks, so a failed ASSERT cannot leave the folder behind.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(files.count("title.png"), 0u);
  // Exactly two findings, in the expected order: the note for notes.md, then the error for
  // title.png.
  ASSERT_EQ(report.findings().size(), 2u);
  EXPECT_EQ(FormatFinding(report.findings()[0]), "notes.md: note: not a file of an asset set; left alone");
  EXPECT_EQ(FormatFinding(report.findings()[1]), "title.png: error: 67108864 bytes, not read (at most 16777216)");
}

// A folder named wrong, and a set file named in other capitals, are said so
// with what to do: the stock file would otherwise run without a word.
TEST(AssetDir, AMissingFolderAndNamesInOtherCapitalsAreSaid) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "glassmag_capitals_set";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "TEXT1.TXT") << "mine";
  std::ofstream(dir / "Title.png") << "mine";
  std::ofstream(dir / "notes.md") << "mine";
  Report report;
  const FileMap files = ReadAssetDir(dir.string(), report);
  Report file_report;
  // A plain file given where a folder is expected gives a single "not a folder" finding.
  ReadAssetDir((dir / "notes.md").string(), file_report);
  Report missing_report;
  ReadAssetDir((dir / "nosuchdir").string(), missing_report);
  std::filesystem::remove_all(dir);
  // Names in other capitals are not read at all, and notes.md is no set file, so nothing is read.
  EXPECT_TRUE(files.empty());
  std::vector<std::string> lines;
  for (const Finding& f : report.findings()) lines.push_back(FormatFinding(f));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "TEXT1.TXT: warning: not read: names are lower case; did you mean text1.txt?",
                       "Title.png: warning: not read: names are lower case; did you mean title.png?",
                       "notes.md: note: not a file of an asset set; left alone",
                   }));
  ASSERT_EQ(file_report.findings().size(), 1u);
  EXPECT_EQ(file_report.findings()[0].what, "not a folder");
  ASSERT_EQ(missing_report.findings().size(), 1u);
  EXPECT_EQ(FormatFinding(missing_report.findings()[0]),
            (dir / "nosuchdir").string() + ": error: does not exist (a folder of asset files)");
}

// What a file holds reaches the terminal only as text: characters that
// would steer it are written out, everything else is left as it is.
TEST(Findings, CharactersThatSteerATerminalAreShownEscaped) {
  // Each pair gives a text and how it must appear. Ordinary text, including accents and the euro
  // sign, is unchanged. Bidirectional marks, ESC, C1 controls, tab, CR, LF and DEL become <U+...>,
  // and bytes that are not valid UTF-8 become <0x..>.
  const std::pair<std::string, std::string> cases[] = {
      {"plain words, caf\u00e9, 20 \u20ac", "plain words, caf\u00e9, 20 \u20ac"},
      {"right\u202eleft", "right<U+202E>left"},
      {"\u2066isolate\u2069 \u200f \u061c", "<U+2066>isolate<U+2069> <U+200F> <U+061C>"},
      {"\x1b[31mred\x1b[0m", "<U+001B>[31mred<U+001B>[0m"},
      {"c1 csi \u009b2J", "c1 csi <U+009B>2J"},
      {"raw byte \x9b"
       "2J",
       "raw byte <0x9B>2J"},
      {"tab\tnew\nline\rdel\x7f", "tab<U+0009>new<U+000A>line<U+000D>del<U+007F>"},
      {"cut \xe2\x80", "cut <0xE2><0x80>"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(ShownSafely(text), shown);
    // A Finding built from the same text in every string field: each field must be escaped in the
    // formatted line.
    EXPECT_EQ(FormatFinding({text, text, Severity::kWarning, text, text}),
              shown + ":" + shown + ": warning: " + shown + " (" + shown + ")");
  }
  // Through a reader: a text holding an override and a C1 control.
  Report report;
  // U+202E and U+009B, placed in a text file, may reach the findings through the reader.
  const std::string text = "abc\u202edef\u009b\n";
  ImportText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
             assets::EmbeddedSet().tables.charset, CodePage::k437, "text1.txt", report);
  ASSERT_FALSE(report.findings().empty());
  for (const Finding& f : report.findings()) {
    const std::string line = FormatFinding(f);
    // Neither raw character may appear in any formatted finding.
    EXPECT_EQ(line.find("\u202e"), std::string::npos) << line;
    EXPECT_EQ(line.find("\u009b"), std::string::npos) << line;
  }
}

// What --print-texts and the page's text layer give: the folded text as the
// reader types it, line k being bytes 64k.. of the block, with a byte the
// font does not draw as the empty cell it shows as.
TEST(TextShown, IsTheReadersPageLineForLine) {
  struct Case {
    const char* name;
    std::string source;
    std::string shown;
  };
  // Sixty a's plus " bb" fill 63 columns, and " cc" would reach 66, so "cc" moves to the second
  // line.
  const std::string long_paragraph = std::string(60, 'a') + " bb cc";
  const Case cases[] = {
      {"typography and accents folded", "\u201cTalviy\u00f6\u201d \u2014 caf\u00e9\u2026",
       "\"talviy\u00f6\" - cafe...\n"},
      {"characters the font lacks are empty cells", "a$b \u20ac5", "a b  5\n"},
      {"a wrapped paragraph keeps the reader's lines", long_paragraph, std::string(60, 'a') + " bb\ncc\n"},
      {"blank lines and indents stay", "one\n\n   two", "one\n\n   two\n"},
  };
  for (const Case& c : cases) {
    Report report;
    const auto block =
        ImportText(AsBytes(c.source), assets::EmbeddedTables().charset, CodePage::k437, "text1.txt", report);
    ASSERT_TRUE(block) << c.name;
    EXPECT_EQ(ShownText(*block, assets::EmbeddedTables().charset, CodePage::k437), c.shown) << c.name;
  }
  // A raw block may carry bytes past the font and stops at its NUL.
  Bytes raw = AsBytes(std::string("ab\x01\x7f") + std::string(60, ' ') + "tail");
  raw.push_back(0);
  // A byte after the NUL must not be shown.
  raw.push_back('z');
  // The two control bytes show as empty cells, and with the trailing spaces they drop from the
  // line end, leaving only "ab".
  EXPECT_EQ(ShownText(raw, assets::EmbeddedTables().charset, CodePage::k437), "ab\ntail\n");
}

}  // namespace
}  // namespace glassmag::formats
