// The palette engine: every fade goes through here. Working values are 8-bit
// (a stored 6-bit colour times 4); the DAC receives (v * I) div 256 div 4 for
// an intensity I of 0..255, so a stored 63 shows as 62 at full intensity.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "assets/assets.h"
#include "display/video.h"
#include "formats/asset_set.h"
#include "platform/pc.h"

namespace glassmag::display {

inline constexpr int kTextCount = 3;
inline constexpr int kTextPaletteBytes = 48;  // 16 colours x R, G, B

// Text palettes 0, 1, 2 and the black one, in a row.
using TextPalettes = std::array<std::array<std::uint8_t, kTextPaletteBytes>, kTextCount + 1>;
inline constexpr int kBlackPalette = kTextCount;

// Stored colours 0..7 (6-bit) of the three text palettes of `tables`; 8..15
// are zero until the tint fills them at start-up.
TextPalettes StoredTextPalettes(const formats::MagazineTables& tables);

struct Tint {
  std::uint8_t red, green, blue;
};

class PaletteEngine {
 public:
  static constexpr std::uint16_t kDesktopLength = 192;  // 64 colours
  static constexpr std::uint16_t kReaderLength = 48;    // 16 colours
  static constexpr int kFadeFrames = 53;
  static constexpr int kCrossFadeFrames = 25;

  // The text palettes and tints come from `tables`; the magazine's own by default.
  PaletteEngine(platform::Pc& pc, Video& video, const formats::MagazineTables& tables = assets::EmbeddedTables());

  // Colours 8..15 of `palette` = (colour i + tint) / 2, on stored 6-bit values.
  static void TintPalette(std::span<std::uint8_t, kTextPaletteBytes> palette, Tint tint);
  // Tints the three text palettes and scales them to working values.
  void PrepareTextPalettes();

  void SaveDesktopPalette();
  void WritePaletteScaled(const std::uint8_t* palette, int intensity);
  void FadeIn(const std::uint8_t* palette);
  void FadeOut(const std::uint8_t* palette);
  // 24 blended frames, each after `reader_frame` (the band keeps moving),
  // then one plain frame showing `to`.
  void CrossFade(const std::uint8_t* from, const std::uint8_t* to, const std::function<void()>& reader_frame);
  // The DAC bytes of one blended step (exposed for tests).
  static std::uint8_t Blend(std::uint8_t from, std::uint8_t to, int intensity);

  std::uint16_t palette_length() const { return palette_length_; }
  void set_palette_length(std::uint16_t length) { palette_length_ = length; }
  const std::uint8_t* text_palette(int k) const { return text_palettes_[static_cast<std::size_t>(k)].data(); }
  const std::uint8_t* save_buffer() const { return save_buffer_.data(); }

 private:
  platform::Pc& pc_;
  Video& video_;
  TextPalettes text_palettes_;
  std::array<Tint, kTextCount> tints_{};
  std::array<std::uint8_t, 768> save_buffer_{};
  std::uint16_t palette_length_ = kDesktopLength;
};

}  // namespace glassmag::display
