#include "reader/reader.h"

#include <algorithm>

#include "assets/assets.h"
#include "display/vga_ports.h"

namespace glassmag {
namespace {

constexpr std::uint32_t kBandBytes = 2'560;  // 32 rows of 80 bytes

}  // namespace

Reader::Reader(platform::Pc& pc, Video& video, ReaderState& state)
    : pc_(pc), video_(video), state_(state) {
  const auto picture = assets::BackgroundPicture();
  background_.assign(picture.begin(), picture.end());
  background_.resize(3 * Video::kReaderPlaneBytes, 0);
}

void Reader::ApplyChristmasVariant() {}

void Reader::ResetReaderCursor() { state_.cursor = ReaderCursor{}; }

void Reader::TypeNextCharacter() {
  const auto text = assets::Text(state_.current_text);
  ReaderCursor& c = state_.cursor;
  const std::uint8_t byte = c.text_offset < text.size() ? text[c.text_offset] : 0;
  if (byte == 0) {
    PagePause();
    ResetReaderCursor();
    return;
  }
  ++c.text_offset;
  if (++c.text_column >= kLineBytes) {
    c.text_column = 0;
    c.text_row = static_cast<std::uint16_t>(c.text_row + kLinePitch);
  }
  if (c.text_row >= kPageEndRow) {
    PagePause();
    c.text_row = 0;
  }
}

void Reader::ReaderFrame() {
  DrawOverlayBand();
  video_.WaitRetrace();
}

void Reader::PagePause() {
  for (int counter = kPagePauseFrames; counter > 0; --counter) {
    ReaderFrame();
    if (!(pc_.In(platform::KeyboardController::kDataPort) & 0x80)) break;  // a key is held down
  }
  WipePage();
}

void Reader::WipePage() {
  video_.SetBitMask(0xFF);
  for (int band = 0; band < kWipeBands; ++band) {
    ReaderFrame();
    RestoreBackgroundBand(band);
  }
  ReaderFrame();
}

void Reader::RestoreBackgroundBand(int band) {
  for (int plane = 0; plane < 3; ++plane) {
    video_.SetMapMask(static_cast<std::uint8_t>(1 << plane));
    const std::uint8_t* source = background_.data() + plane * Video::kReaderPlaneBytes + band * kBandBytes;
    const std::uint32_t start = static_cast<std::uint32_t>(band) * kBandBytes;
    for (std::uint32_t i = 0; i < kBandBytes; ++i) {
      pc_.Poke8(vga::kVideoSegment, static_cast<std::uint16_t>(start + i), source[i]);
    }
  }
}

void Reader::DrawOverlayBand() {
  video_.SetMapMask(0x08);
  video_.SetBitMask(0xFF);
}

}  // namespace glassmag
