#pragma once
#include <array>
#include <cstdint>

#include "image.hpp"

namespace pictures {

// 6-bit colour as the VGA DAC takes it.
using glassmag::formats::Dac6;

// The reader's three text palettes (colours 0..7, colour 0 is the typed text)
// and the tint that the translucent band mixes into colours 8..15.
struct TextPalette {
    std::array<Dac6, 8> colours;
    Dac6 tint;
};

inline const std::array<TextPalette, 3>& text_palettes() {
    static const std::array<TextPalette, 3> palettes{{
        {{{{63, 63, 63}, {18, 6, 13}, {38, 14, 27}, {58, 22, 41}, {49, 15, 32}, {54, 22, 36}, {58, 29, 41}, {63, 37, 47}}},
         {21, 35, 52}},
        {{{{63, 63, 63}, {2, 3, 4}, {5, 7, 10}, {8, 12, 16}, {10, 13, 21}, {12, 14, 27}, {14, 13, 33}, {20, 14, 39}}},
         {47, 15, 22}},
        {{{{0, 0, 0}, {0, 22, 38}, {0, 25, 44}, {0, 29, 50}, {0, 36, 53}, {0, 44, 56}, {0, 53, 59}, {0, 63, 63}}},
         {63, 63, 12}},
    }};
    return palettes;
}

// A DAC value as a screen shows it in 8 bits.
inline std::uint8_t dac_to_8bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }
inline Rgb dac_to_rgb(Dac6 c) { return {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)}; }

// The 16 reader colours of palette k: 0..7 as stored, 8..15 mixed half and half
// with the tint, rounded down, as the reader prepares them.
inline std::array<Rgb, 16> reader_colours(int k) {
    const TextPalette& p = text_palettes()[static_cast<std::size_t>(k)];
    std::array<Rgb, 16> out{};
    for (int i = 0; i < 8; ++i) {
        Dac6 c = p.colours[static_cast<std::size_t>(i)];
        Dac6 t{static_cast<std::uint8_t>((c.r + p.tint.r) / 2), static_cast<std::uint8_t>((c.g + p.tint.g) / 2),
               static_cast<std::uint8_t>((c.b + p.tint.b) / 2)};
        out[static_cast<std::size_t>(i)] = dac_to_rgb(c);
        out[static_cast<std::size_t>(i) + 8] = dac_to_rgb(t);
    }
    return out;
}

} // namespace pictures
