// The band: every frame the edge of all 480 lines is rewritten in plane 3
// inside a 64-pixel window, then the phases move on.
#include "reader/reader.h"

#include <array>

#include "display/vga_ports.h"
#include "reader/band_shape.h"

namespace glassmag::reader {
namespace {

using reader_layout::kScreenRowBytes;
using reader_layout::kScreenRows;
using reader_layout::kTextCount;
constexpr std::uint8_t kBandPlane = 0x08;
constexpr std::uint8_t kAllPixels = 0xFF;
constexpr int kRightmostEdgeByte = 72;  // v = 0
constexpr int kWindowBytesLeft = 4;     // cleared left of the edge byte
// Edge byte low, then three set bytes (the word is stored low byte first).
constexpr std::uint32_t kSetRightOfEdge = 0xFFFFFF00u;

}  // namespace

void Reader::DrawOverlayBand() {
  video_.SetMapMask(kBandPlane);
  video_.SetBitMask(kAllPixels);
  // The band only exists beside one of the three texts; the phases keep
  // counting frames either way.
  if (state_.current_text < kTextCount) {
    std::array<std::uint8_t, kScreenRows> offsets;
    BandLineOffsets(state_.current_text, BandPhaseA(), BandPhaseB(), offsets);
    for (int y = 0; y < kScreenRows; ++y) {
      const int v = offsets[static_cast<std::size_t>(y)];
      const int col = kRightmostEdgeByte - (v >> 3);
      const auto edge = static_cast<std::uint8_t>(0xFF >> (7 - (v & 7)));
      const int line = y * kScreenRowBytes;
      pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(line + col - kWindowBytesLeft), 0);
      pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(line + col), kSetRightOfEdge | edge);
    }
  }
  band_phases_ += kBandPhaseStepPerFrame;
}

}  // namespace glassmag::reader
