#pragma once
#include <array>
#include <cstdint>

#include "formats/own_tables.h"
#include "image.h"

namespace glassmag::tools::pictures {

// 6-bit colour as the VGA DAC takes it.
using glassmag::formats::Dac6;

// A DAC value as a screen shows it in 8 bits.
inline std::uint8_t DacTo8Bit(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }
inline Rgb DacToRgb(Dac6 c) { return {DacTo8Bit(c.r), DacTo8Bit(c.g), DacTo8Bit(c.b)}; }

// The 16 reader colours of palette k: 0..7 as stored, 8..15 mixed half and half
// with the tint, rounded down, as the reader prepares them.
inline std::array<Rgb, 16> ReaderColours(int k) {
  // The reader's text palettes (colour 0 is the typed text) and the tint
  // the translucent band mixes into colours 8..15.
  const glassmag::formats::TextColours p = glassmag::formats::OwnMagazineTables().texts[static_cast<std::size_t>(k)];
  std::array<Rgb, 16> out{};
  for (int i = 0; i < 8; ++i) {
    Dac6 c = p.colours[static_cast<std::size_t>(i)];
    Dac6 t{static_cast<std::uint8_t>((c.r + p.tint.r) / 2), static_cast<std::uint8_t>((c.g + p.tint.g) / 2),
           static_cast<std::uint8_t>((c.b + p.tint.b) / 2)};
    out[static_cast<std::size_t>(i)] = DacToRgb(c);
    out[static_cast<std::size_t>(i) + 8] = DacToRgb(t);
  }
  return out;
}

}  // namespace glassmag::tools::pictures
