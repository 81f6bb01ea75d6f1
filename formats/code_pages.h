// The DOS code pages a set's texts and font characters may be written in.
// The magazine reads bytes and looks each up in its charset; the page only
// says which character a byte is for the maker, the checks and the export.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glassmag::formats {

enum class CodePage : std::uint16_t { k437 = 437, k737 = 737, k850 = 850, k852 = 852, k866 = 866 };

// Every page a set may name, in order of number.
std::span<const CodePage> AllCodePages();
// The page of that number, or nothing when it is not one of ours.
std::optional<CodePage> CodePageNumbered(int number);
int Number(CodePage page);
// "code page 866".
std::string PageName(CodePage page);
// "437, 737, 850, 852 or 866".
std::string PageNumbersListed();

// The Unicode character a byte stands for: 01h..1Fh and 7Fh as the symbols
// DOS draws for them in every page (a text file of them keeps its lines),
// 00h as NUL.
char32_t ByteToUnicode(std::uint8_t byte, CodePage page);
// The byte for a character, or nothing when the page lacks it. Control
// characters below 80h map to themselves; the caller refuses them in texts.
std::optional<std::uint8_t> UnicodeToByte(char32_t code, CodePage page);
// The pages that hold every one of `codes`.
std::vector<CodePage> PagesHolding(std::span<const char32_t> codes);

// Unicode's name of a character ("CYRILLIC CAPITAL LETTER ZHE"), for the
// characters of our pages and the typography a text may bring; empty for
// others.
std::string UnicodeName(char32_t code);
// The lower case of a capital, or the character itself.
char32_t UnicodeLower(char32_t code);
// The letter under a letter's accents, or 0 when it has none to drop.
char32_t UnicodeBase(char32_t code);

// A character as the findings name it: "'Ж' U+0416 CYRILLIC CAPITAL LETTER
// ZHE, byte 86h in code page 866", without the byte where the page lacks it
// and without the glyph for a control character.
std::string DescribeCharacter(char32_t code, CodePage page);
// The pages that hold every one of `codes`, named: "code page 866" or
// "code pages 437, 850 and 852"; empty when none does.
std::string PagesNamed(std::span<const char32_t> codes);
// "code page 866 has" or "code pages 437 and 850 have", for PagesNamed.
std::string PagesHave(const std::string& pages_named);

}  // namespace glassmag::formats
