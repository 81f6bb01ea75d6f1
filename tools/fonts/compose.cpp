/*
 * Builds a reader font for a chosen code page out of glyph sheets, then produces the settings
 * lines that name its characters. ComposeFont turns the UTF-8 list into page bytes and rejects
 * lists that are malformed, hold characters the page lacks, or have the wrong count. It then asks
 * each sheet in turn, through FindGlyph, for every character and joins the glyph rows into one
 * font. FontSettingsLines takes that result, writes the [font] section and parses it back with the
 * magazine's own settings reader. It returns the lines only when they give back the same page and
 * bytes.
 */
#include "compose.h"

#include <algorithm>
#include <charconv>

#include "formats/finding.h"
#include "formats/layout.h"
#include "formats/own_tables.h"
#include "formats/settings.h"
#include "formats/text.h"

namespace glassmag::tools::fonts {
namespace {

// A blank glyph draws nothing: a sheet that leaves one so has not drawn it
// yet, unless the character is a space.
bool Drawn(const GlyphRows& glyph, char32_t code) {
  constexpr char32_t kSpace = U' ', kNoBreakSpace = U'\u00A0';
  // A space or no-break space counts as drawn even when every row is zero; any other character
  // needs at least one nonzero row.
  return code == kSpace || code == kNoBreakSpace ||
         std::any_of(glyph.begin(), glyph.end(), [](unsigned char row) { return row != 0; });
}

// The glyph a sheet draws for `code`; nothing when it draws none.
const GlyphRows* FindGlyph(const Sheet& sheet, char32_t code) {
  // An index counts only when the sheet defined it with a glyph statement and it is not blank.
  const auto drawn = [&](std::size_t c) { return sheet.defined[c] && Drawn(sheet.glyphs[c], code); };
  if (sheet.format->kind == FontKind::Letters) {
    for (std::size_t c = 0; c < sheet.glyphs.size(); ++c) {
      // Index c is itself the Unicode value. The lowest index that is drawn and either equals code
      // or lower-cases to it wins, so the glyph stored under a capital can serve its lower-case
      // letter.
      if ((c == code || formats::UnicodeLower(static_cast<char32_t>(c)) == code) && drawn(c)) return &sheet.glyphs[c];
    }
    return nullptr;
  }
  // ROM sheets never supply glyphs here.
  if (sheet.format->kind != FontKind::Reader) return nullptr;
  const formats::MagazineTables own = formats::OwnMagazineTables();
  // Reader glyph k shows byte own.charset[k] of the magazine's own code page, so it matches when
  // that byte decodes to the requested character.
  for (std::size_t k = 0; k < own.charset.size(); ++k) {
    if (formats::ByteToUnicode(own.charset[k], own.code_page) == code && drawn(k)) return &sheet.glyphs[k];
  }
  return nullptr;
}

std::string Listed(const std::u32string& codes, formats::CodePage page) {
  std::string out;
  // Each character goes on its own indented line, worded by DescribeCharacter for the page.
  for (char32_t c : codes) out += "\n  " + formats::DescribeCharacter(c, page);
  return out;
}

}  // namespace

ComposedFont ComposeFont(const std::string& characters, formats::CodePage page, const std::vector<Sheet>& sheets) {
  const formats::PageBytes bytes = formats::Utf8ToBytes(characters, page);
  if (!bytes.utf8_error.empty()) throw SheetError("the characters are not UTF-8: " + bytes.utf8_error);
  if (!bytes.missing.empty()) {
    // Names the code pages that hold every missing character, or is empty when no single page
    // does; this picks the wording of the message.
    const std::string holders = formats::PagesNamed(bytes.missing);
    throw SheetError(
        formats::PageName(page) + " lacks these characters (" +
        (holders.empty() ? "no single code page of ours has them all" : formats::PagesHave(holders) + " them all") +
        "):" + Listed(bytes.missing, page));
  }
  // Checked after conversion, so the count is of page bytes, one per character.
  if (bytes.bytes.size() != formats::kCharsetBytes) {
    throw SheetError("the characters are " + std::to_string(bytes.bytes.size()) + "; a font draws exactly " +
                     std::to_string(formats::kCharsetBytes));
  }
  ComposedFont out;
  std::u32string undrawn;
  // Glyph k takes rows k*kGlyphRows onward in font, matching charset[k].
  for (std::size_t k = 0; k < bytes.bytes.size(); ++k) {
    out.charset[k] = bytes.bytes[k];
    const char32_t code = formats::ByteToUnicode(bytes.bytes[k], page);
    const GlyphRows* glyph = nullptr;
    for (const Sheet& sheet : sheets) {
      // Sheets are asked in the order given; the first that draws the character wins.
      if ((glyph = FindGlyph(sheet, code)) != nullptr) break;
    }
    if (glyph == nullptr) {
      undrawn += code;
      // Blank rows keep later glyphs at their offsets while the loop goes on collecting every
      // undrawn character, so one error lists them all.
      out.font.insert(out.font.end(), formats::kGlyphRows, 0);
    } else {
      out.font.insert(out.font.end(), glyph->begin(), glyph->end());
    }
  }
  if (!undrawn.empty()) {
    throw SheetError("no sheet draws these characters (a glyph left blank is not drawn):" + Listed(undrawn, page));
  }
  return out;
}

std::optional<formats::CodePage> PageArgument(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: empty text, a leading '+' or space, and trailing text as in
  // "437x" or "437 " all give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return formats::CodePageNumbered(number);
}

std::string FontSettingsLines(const ComposedFont& font, formats::CodePage page) {
  if (!formats::CharsetFitsSettings(font.charset)) {
    // Only chooses the message: a NUL byte is one cause, otherwise it is the space-then-semicolon
    // case.
    const bool nul = std::find(font.charset.begin(), font.charset.end(), 0) != font.charset.end();
    throw SheetError(nul ? "magazine.ini cannot name these characters: no text file holds a NUL"
                         : "magazine.ini cannot name these characters: a ; right after a space starts a comment "
                           "there; put another character between the space and the ;");
  }
  // The characters are written in quotes, converted from the page bytes back to UTF-8.
  const std::string lines = "[font]\ncode_page = " + std::to_string(formats::Number(page)) + "\ncharacters = \"" +
                            formats::BytesToUtf8(font.charset, page) + "\"\n";
  formats::Report report;
  // A round trip through the same parser the magazine uses, named magazine.ini so its findings
  // read as that file.
  const formats::Settings back = formats::ParseSettings(
      std::span(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()), "magazine.ini", report);
  // Any parser error, or a page or byte list that differs, means the file would not give back this
  // font.
  if (report.HasErrors() || back.code_page != page || back.charset != font.charset) {
    std::string why;
    for (const formats::Finding& f : report.findings()) why += "\n  " + formats::FormatFinding(f);
    throw SheetError("the [font] lines for these characters do not read back as them:" +
                     (why.empty() ? std::string("\n  the characters read back differ") : why));
  }
  return lines;
}

}  // namespace glassmag::tools::fonts
