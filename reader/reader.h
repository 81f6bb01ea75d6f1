// The text reader: the background picture, typing one character a frame, the
// page pause and wipe, and the tinted band along the right edge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "platform/pc.h"
#include "reader/reader_state.h"

namespace glassmag {

class Reader {
 public:
  static constexpr int kPagePauseFrames = 420;
  static constexpr int kWipeBands = 10;
  static constexpr int kLineBytes = 64;
  static constexpr int kLinePitch = 28;
  static constexpr int kPageEndRow = 300;

  Reader(platform::Pc& pc, Video& video, ReaderState& state);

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

 private:
  platform::Pc& pc_;
  Video& video_;
  ReaderState& state_;
  std::vector<std::uint8_t> background_;
};

}  // namespace glassmag
