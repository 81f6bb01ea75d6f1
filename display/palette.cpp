/*
 * Turns stored 6-bit text colours and their tints into 8-bit working palettes, and writes them to
 * the VGA DAC at a chosen intensity to fade pictures in and out or blend one palette into another.
 * Each DAC write sets the write index to 0 and then sends palette_length_ bytes in a row, relying
 * on the DAC's auto-increment. The per-text palettes are built at construction;
 * PrepareTextPalettes must run once before they are shown. palette_length_ decides how many bytes
 * every read, write and fade touches.
 */
#include "display/palette.h"

#include "display/vga_ports.h"

namespace glassmag::display {
namespace {

constexpr int kFadeStep = 5;
constexpr int kCrossFadeStep = 11;
constexpr int kFullIntensity = 255;

// Scales one working value by an intensity and drops it back to 6 bits, e.g. 128 at intensity 128
// gives 16384 / 256 / 4 = 16; intensity 0 always gives 0.
std::uint8_t Scaled(std::uint8_t value, int intensity) {
  return static_cast<std::uint8_t>((value * intensity) / 256 / 4);
}

}  // namespace

TextPalettes StoredTextPalettes(const formats::MagazineTables& tables) {
  TextPalettes palettes{};
  // Only the stored colours are copied; the rest of each palette, and the whole black palette,
  // stay zero from the value-initialised array.
  for (std::size_t t = 0; t < kTextCount; ++t) {
    for (std::size_t c = 0; c < formats::kStoredColours; ++c) {
      const formats::Dac6 colour = tables.texts[t].colours[c];
      palettes[t][c * 3] = colour.r;
      palettes[t][c * 3 + 1] = colour.g;
      palettes[t][c * 3 + 2] = colour.b;
    }
  }
  return palettes;
}

PaletteEngine::PaletteEngine(platform::Pc& pc, Video& video, const formats::MagazineTables& tables)
    : pc_(pc), video_(video), text_palettes_(StoredTextPalettes(tables)) {
  for (std::size_t t = 0; t < kTextCount; ++t) {
    const formats::Dac6 tint = tables.texts[t].tint;
    tints_[t] = {tint.r, tint.g, tint.b};
  }
}

void PaletteEngine::TintPalette(std::span<std::uint8_t, kTextPaletteBytes> palette, Tint tint) {
  const std::uint8_t t[3] = {tint.red, tint.green, tint.blue};
  // The tint mixes 6-bit values, so it must run before PrepareTextPalettes scales them; stored 63
  // with tint 0 gives colour 8+i of 31.
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      palette[static_cast<std::size_t>((8 + i) * 3 + k)] =
          static_cast<std::uint8_t>((palette[static_cast<std::size_t>(i * 3 + k)] + t[k]) / 2);
    }
  }
}

void PaletteEngine::PrepareTextPalettes() {
  for (int t = 0; t < kTextCount; ++t) {
    TintPalette(text_palettes_[static_cast<std::size_t>(t)], tints_[static_cast<std::size_t>(t)]);
    // The shift to working values comes after the tint so that colours 8..15 are scaled too.
    for (std::uint8_t& v : text_palettes_[static_cast<std::size_t>(t)]) v = static_cast<std::uint8_t>(v << 2);
  }
}

void PaletteEngine::SaveDesktopPalette() {
  pc_.Out(vga::kDacReadIndex, 0x00);
  // palette_length_ must not exceed the 768-byte save buffer.
  for (std::uint16_t j = 0; j < palette_length_; ++j) {
    save_buffer_[j] = static_cast<std::uint8_t>(pc_.In(vga::kDacData) << 2);
  }
}

void PaletteEngine::WritePaletteScaled(const std::uint8_t* palette, int intensity) {
  pc_.Out(vga::kDacWriteIndex, 0x00);
  // The retrace wait falls between setting the index and the data, so the whole palette lands
  // during one retrace.
  video_.WaitRetrace();
  for (std::uint16_t j = 0; j < palette_length_; ++j) pc_.Out(vga::kDacData, Scaled(palette[j], intensity));
}

void PaletteEngine::FadeIn(const std::uint8_t* palette) {
  // Intensities 0, 5, ..., 255 are 52 writes; the final full write makes the 53 of kFadeFrames.
  for (int i = 0; i <= kFullIntensity; i += kFadeStep) WritePaletteScaled(palette, i);
  WritePaletteScaled(palette, kFullIntensity);
}

void PaletteEngine::FadeOut(const std::uint8_t* palette) {
  for (int i = kFullIntensity; i >= 0; i -= kFadeStep) WritePaletteScaled(palette, i);
  video_.WaitRetrace();
  pc_.Out(vga::kDacWriteIndex, 0x00);
  // After 52 scaled writes, one retrace more and all zeros: 53 frames ending on a black DAC.
  for (std::uint16_t j = 0; j < palette_length_; ++j) pc_.Out(vga::kDacData, 0x00);
}

std::uint8_t PaletteEngine::Blend(std::uint8_t from, std::uint8_t to, int intensity) {
  // Each side is divided before adding, e.g. from 252, to 0, intensity 0 gives 252 * 255 / 256 =
  // 251, then 62.
  return static_cast<std::uint8_t>(((to * intensity) / 256 + (from * (kFullIntensity - intensity)) / 256) / 4);
}

void PaletteEngine::CrossFade(const std::uint8_t* from, const std::uint8_t* to,
                              const std::function<void()>& reader_frame) {
  // Steps 0, 11, ..., 253 are 24 blends; nothing here waits for the retrace, so the pacing comes
  // from reader_frame.
  for (int i = 0; i <= kFullIntensity; i += kCrossFadeStep) {
    reader_frame();
    pc_.Out(vga::kDacWriteIndex, 0x00);
    for (std::uint16_t j = 0; j < palette_length_; ++j) pc_.Out(vga::kDacData, Blend(from[j], to[j], i));
  }
  WritePaletteScaled(to, kFullIntensity);
}

}  // namespace glassmag::display
