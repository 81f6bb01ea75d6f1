#include "compose.h"

#include "formats/layout.h"
#include "formats/own_tables.h"
#include "formats/text.h"

namespace glassmag::tools::fonts {
namespace {

// The glyph a sheet draws for `code`; nothing when it draws none.
const GlyphRows* FindGlyph(const Sheet& sheet, char32_t code) {
  if (sheet.format->kind == FontKind::Letters) {
    for (std::size_t c = 0; c < sheet.glyphs.size(); ++c) {
      if (sheet.defined[c] && (c == code || formats::UnicodeLower(static_cast<char32_t>(c)) == code))
        return &sheet.glyphs[c];
    }
    return nullptr;
  }
  if (sheet.format->kind != FontKind::Reader) return nullptr;
  const formats::MagazineTables own = formats::OwnMagazineTables();
  for (std::size_t k = 0; k < own.charset.size(); ++k) {
    if (formats::ByteToUnicode(own.charset[k], own.code_page) == code) return &sheet.glyphs[k];
  }
  return nullptr;
}

std::string Listed(const std::u32string& codes, formats::CodePage page) {
  std::string out;
  for (char32_t c : codes) out += "\n  " + formats::DescribeCharacter(c, page);
  return out;
}

}  // namespace

ComposedFont ComposeFont(const std::string& characters, formats::CodePage page, const std::vector<Sheet>& sheets) {
  const formats::PageBytes bytes = formats::Utf8ToBytes(characters, page);
  if (!bytes.utf8_error.empty()) throw SheetError("the characters are not UTF-8: " + bytes.utf8_error);
  if (!bytes.missing.empty()) {
    const std::string holders = formats::PagesNamed(bytes.missing);
    throw SheetError(
        formats::PageName(page) + " lacks these characters (" +
        (holders.empty() ? "no single code page of ours has them all" : formats::PagesHave(holders) + " them all") +
        "):" + Listed(bytes.missing, page));
  }
  if (bytes.bytes.size() != formats::kCharsetBytes) {
    throw SheetError("the characters are " + std::to_string(bytes.bytes.size()) + "; a font draws exactly " +
                     std::to_string(formats::kCharsetBytes));
  }
  ComposedFont out;
  std::u32string undrawn;
  for (std::size_t k = 0; k < bytes.bytes.size(); ++k) {
    out.charset[k] = bytes.bytes[k];
    const char32_t code = formats::ByteToUnicode(bytes.bytes[k], page);
    const GlyphRows* glyph = nullptr;
    for (const Sheet& sheet : sheets) {
      if ((glyph = FindGlyph(sheet, code)) != nullptr) break;
    }
    if (glyph == nullptr) {
      undrawn += code;
      out.font.insert(out.font.end(), formats::kGlyphRows, 0);
    } else {
      out.font.insert(out.font.end(), glyph->begin(), glyph->end());
    }
  }
  if (!undrawn.empty()) throw SheetError("no sheet draws these characters:" + Listed(undrawn, page));
  return out;
}

}  // namespace glassmag::tools::fonts
