/*
 * Maps bytes of the supported DOS code pages to Unicode and back, and puts characters and lists of
 * pages into words for messages. Bytes below 80h come from rules shared by every page, while bytes
 * from 80h up come from the page's own half table. Names, lower-case forms and bases come from a
 * facts table searched by code point. PagesHolding and PagesNamed build on UnicodeToByte to tell
 * which pages can hold a given set of characters.
 */
#include "formats/code_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "formats/internal/code_page_tables.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

// The pages in the order that PageNumbersListed and PagesHolding give them.
constexpr std::array<CodePage, kPageCount> kPages = {CodePage::k437, CodePage::k737, CodePage::k850, CodePage::k852,
                                                     CodePage::k866};

// Bytes 01h..1Fh as DOS draws them. A text block may hold them (the reader
// shows them as empty cells unless the font has them); written as control
// characters they would break lines or be refused on the way back.
constexpr std::array<char32_t, 32> kLow = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHouse = 0x2302;  // byte 7Fh
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kHighFirst = 0x80;

// A linear search of kPageHalves by page number.
const std::array<char32_t, 128>& High(CodePage page) {
  for (const PageHalf& half : kPageHalves) {
    if (half.number == Number(page)) return half.high;
  }
  return kPageHalves[0].high;  // every CodePage value has its half
}

const CharacterFacts* Facts(char32_t code) {
  const auto all = AllCharacterFacts();
  // A binary search, so AllCharacterFacts must be sorted by code in ascending order. A code absent
  // from it gives null.
  const auto it =
      std::lower_bound(all.begin(), all.end(), code, [](const CharacterFacts& f, char32_t c) { return f.code < c; });
  return it != all.end() && it->code == code ? &*it : nullptr;
}

}  // namespace

std::span<const CodePage> AllCodePages() { return kPages; }

std::optional<CodePage> CodePageNumbered(int number) {
  for (CodePage page : kPages) {
    if (Number(page) == number) return page;
  }
  return std::nullopt;
}

// The page number is the enumerator's value itself; CodePageNumbered and PageName rely on that.
int Number(CodePage page) { return static_cast<int>(page); }

std::string PageName(CodePage page) { return "code page " + std::to_string(Number(page)); }

std::string PageNumbersListed() {
  std::string out;
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    // Commas go between items, with " or " before the last, so five pages give three commas and
    // one "or".
    if (i > 0) out += i + 1 == kPages.size() ? " or " : ", ";
    out += std::to_string(Number(kPages[i]));
  }
  return out;
}

char32_t ByteToUnicode(std::uint8_t byte, CodePage page) {
  // Bytes 00h..1Fh come from kLow and 7Fh is kHouse. Bytes 20h..7Eh stand for themselves, and
  // 80h..FFh come from the page's half at index byte - 80h.
  if (byte < kLow.size()) return kLow[byte];
  if (byte == kDelete) return kHouse;
  return byte < kHighFirst ? byte : High(page)[byte - kHighFirst];
}

std::optional<std::uint8_t> UnicodeToByte(char32_t code, CodePage page) {
  // Every code below 80h goes back to its own byte, control codes and 7Fh included, so only higher
  // code points reach the table searches.
  if (code < kHighFirst) return static_cast<std::uint8_t>(code);
  if (code == kHouse) return kDelete;
  // kLow[0] is skipped, because code 0 was handled above.
  for (std::size_t i = 1; i < kLow.size(); ++i) {
    if (kLow[i] == code) return static_cast<std::uint8_t>(i);
  }
  const auto& high = High(page);
  // A code point found twice in a half maps back to the first byte that holds it.
  const auto it = std::find(high.begin(), high.end(), code);
  if (it == high.end()) return std::nullopt;
  return static_cast<std::uint8_t>(kHighFirst + (it - high.begin()));
}

std::vector<CodePage> PagesHolding(std::span<const char32_t> codes) {
  std::vector<CodePage> pages;
  for (CodePage page : kPages) {
    // An empty list of codes is held by every page.
    if (std::all_of(codes.begin(), codes.end(), [&](char32_t c) { return UnicodeToByte(c, page).has_value(); }))
      pages.push_back(page);
  }
  return pages;
}

std::string UnicodeName(char32_t code) {
  const CharacterFacts* facts = Facts(code);
  return facts ? facts->name : "";
}

char32_t UnicodeLower(char32_t code) {
  const CharacterFacts* facts = Facts(code);
  // A lower of 0 in the facts means there is no lower-case form, so the code is returned
  // unchanged.
  return facts && facts->lower != 0 ? facts->lower : code;
}

char32_t UnicodeBase(char32_t code) {
  const CharacterFacts* facts = Facts(code);
  // Gives 0 for a code the facts table lacks.
  return facts ? facts->base : 0;
}

std::string DescribeCharacter(char32_t code, CodePage page) {
  char point[16];
  std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(code));
  std::string out;
  // The character itself is quoted only if it is at least 20h and not 7Fh. The output reads like
  // "'A' U+0041", then the name if the facts have one, then ", byte 41h in code page 437" when the
  // page holds the character.
  if (code >= 0x20 && code != 0x7F) {
    out += '\'';
    out += EncodeUtf8(code);
    out += "' ";
  }
  out += point;
  const std::string name = UnicodeName(code);
  if (!name.empty()) out += " " + name;
  if (const auto byte = UnicodeToByte(code, page)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02Xh", static_cast<unsigned>(*byte));
    out += std::string(", byte ") + hex + " in " + PageName(page);
  }
  return out;
}

std::string PagesHave(const std::string& pages_named) {
  // A list joined with " and " names more than one page, so the verb is plural: "code page 437
  // has", "code pages 850 and 852 have".
  return pages_named + (pages_named.find(" and ") == std::string::npos ? " has" : " have");
}

std::string PagesNamed(std::span<const char32_t> codes) {
  const std::vector<CodePage> pages = PagesHolding(codes);
  // Gives an empty string when no page holds all of the codes.
  if (pages.empty()) return {};
  std::string out = pages.size() == 1 ? "code page " : "code pages ";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) out += i + 1 == pages.size() ? " and " : ", ";
    out += std::to_string(Number(pages[i]));
  }
  return out;
}

}  // namespace glassmag::formats
