// Mode programming and frame timing: the retrace waits are the magazine's one
// clock; every animation counts frames.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace glassmag::display {

class Video {
 public:
  explicit Video(platform::Pc& pc) : pc_(pc) {}

  // Waits for the start of the next vertical retrace, a full frame later when
  // called during one. One call is one frame.
  void WaitRetrace();
  // Returns once a vertical retrace is in progress (at once if one is).
  void WaitRetraceActive();
  // Attribute index 0 with the palette address source clear: the screen shows
  // only the border until the source bit is set again.
  void BlankDisplay();
  // Attribute palette register i = i, for i = 15 down to 0; the display
  // stays blanked.
  void SetIdentityAttributes();
  // Overscan register = DAC entry c; ends any blanking. The flip-flop must be
  // in its index state (every caller has just waited for a retrace).
  void SetBorderColour(std::uint8_t colour);
  // BIOS mode 13h turned into the unchained 320 x 240 mode.
  void SetTitleMode();
  // BIOS mode 12h with the identity attribute mapping, still blanked.
  void SetReaderMode();
  // Copies one 38,400-byte plane from `source` into the planes the map mask
  // selects, as 32-bit moves, and steps `source` past it.
  void CopyPlane(const std::uint8_t*& source);
  void SetMapMask(std::uint8_t planes);
  void SetBitMask(std::uint8_t mask);

  static constexpr std::uint32_t kReaderPlaneBytes = 38'400;

 private:
  platform::Pc& pc_;
};

}  // namespace glassmag::display
