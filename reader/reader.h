// The text reader: the background picture, typing one character a frame, the
// page pause and wipe, and the tinted band along the right edge.
//
// Video planes while the reader is shown:
// | planes | holds                                  | written by               |
// |--------|----------------------------------------|--------------------------|
// | 0..2   | background picture and the typed text  | TypeNextCharacter, wipe  |
// | 3      | the band (colour c shows as c + 8)     | DrawOverlayBand only     |
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "platform/pc.h"
#include "reader/reader_content.h"
#include "reader/reader_state.h"

namespace glassmag::reader {

class Reader {
 public:
  static constexpr int kPagePauseFrames = 420;
  static constexpr int kWipeBands = 10;
  static constexpr int kWipeBandRows = 32;
  static constexpr int kLineBytes = 64;    // characters per line
  static constexpr int kLinePitch = 28;    // scan lines from line to line
  static constexpr int kPageEndRow = 300;  // TextRow past the 11th line
  static constexpr int kPageTopLine = 14;  // scan line of line 0
  static constexpr int kPageLeftByte = 7;  // pixel 56

  // Reads the embedded texts, font and pictures.
  Reader(platform::Pc& pc, display::Video& video, ReaderState& state);
  // Reads `content`; the texts are read in place and must outlive the reader,
  // the font and pictures are copied here.
  Reader(platform::Pc& pc, display::Video& video, ReaderState& state, const ReaderContent& content);

  // Puts the seasonal overlay into the background picture (24 and 25 December).
  void ApplyChristmasVariant();
  // The background picture as the reader copies it: three planes in a row.
  const std::uint8_t* background() const { return background_.data(); }

  void TypeNextCharacter();
  void ResetReaderCursor();
  void ReaderFrame();
  void PagePause();
  void WipePage();
  void RestoreBackgroundBand(int band);
  void DrawOverlayBand();

  // The band phases, both halves of the one word.
  std::uint32_t band_phases() const { return band_phases_; }
  std::uint16_t BandPhaseA() const { return static_cast<std::uint16_t>(band_phases_); }
  std::uint16_t BandPhaseB() const { return static_cast<std::uint16_t>(band_phases_ >> 16); }

 private:
  void DrawGlyph(int glyph, int column, int row);

  platform::Pc& pc_;
  display::Video& video_;
  ReaderState& state_;
  TextTable texts_;
  ReaderCharset charset_{};
  std::array<std::uint8_t, reader_layout::kFontBytes> font_{};
  std::vector<std::uint8_t> background_;  // the magazine's own, writable copy
  std::array<std::uint8_t, reader_layout::kChristmasBytes> christmas_{};
  // BandPhaseA in the low half, BandPhaseB in the high half; never reset.
  std::uint32_t band_phases_ = 0;
};

}  // namespace glassmag::reader
