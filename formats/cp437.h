// Code page 437: the character set of the magazine's texts and charset.
#pragma once

#include <cstdint>
#include <optional>

namespace glassmag::formats {

// The Unicode character a byte stands for: 01h..1Fh and 7Fh as the symbols
// the code page draws for them (a text file of them keeps its lines), 00h as
// NUL.
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte for a character, or nothing when code page 437 lacks it. Control
// characters below 80h map to themselves; the caller refuses them in texts.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code);

}  // namespace glassmag::formats
