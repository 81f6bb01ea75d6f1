// Code page 437: the character set of the magazine's texts and charset.
#pragma once

#include <cstdint>
#include <optional>

namespace glassmag::formats {

// The Unicode character a byte stands for (0x00..0x1F and 0x7F as the
// control codes they are in a text file).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte for a character, or nothing when code page 437 lacks it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code);

}  // namespace glassmag::formats
