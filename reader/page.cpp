// The background behind the text: the seasonal variant, the frame step, the
// page pause and the wipe.
#include "reader/reader.h"

#include <cstring>

#include "display/vga_ports.h"
#include "platform/pc_ports.h"

namespace glassmag::reader {
namespace {

using reader_layout::kBackgroundPlanes;
using reader_layout::kChristmasFirstByte;
using reader_layout::kChristmasRowBytes;
using reader_layout::kChristmasRows;
using reader_layout::kPlaneBytes;
using reader_layout::kScreenRowBytes;
constexpr std::uint32_t kWipeBandBytes = Reader::kWipeBandRows * kScreenRowBytes;  // 2,560
constexpr std::uint8_t kAllPixels = 0xFF;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

}  // namespace

void Reader::ApplyChristmasVariant() {
  std::uint8_t* plane0 = background_.data();
  std::uint8_t* plane1 = plane0 + kPlaneBytes;
  for (int row = 0; row < kChristmasRows; ++row) {
    const int start = row * kScreenRowBytes + kChristmasFirstByte;
    // Plane 0 goes all ones as 11 words of 32 bits; with plane 2 clear the
    // overlay then shows in colours 3 and 1.
    for (int b = 0; b < kChristmasRowBytes; b += 4) std::memcpy(plane0 + start + b, &kAllOnes, 4);
    std::memcpy(plane1 + start, christmas_.data() + row * kChristmasRowBytes, kChristmasRowBytes);
  }
}

void Reader::ReaderFrame() {
  DrawOverlayBand();
  video_.WaitRetrace();
}

void Reader::PagePause() {
  for (int counter = kPagePauseFrames; counter > 0; --counter) {
    ReaderFrame();
    // The keyboard's last byte is a make code while a key is held down; the
    // port is only looked at, the key stays in the buffer.
    if (!(pc_.In(platform::pc::kKeyboardData) & platform::pc::kBreakCodeBit)) break;
  }
  WipePage();
}

void Reader::WipePage() {
  video_.SetBitMask(kAllPixels);
  for (int band = 0; band < kWipeBands; ++band) {
    ReaderFrame();
    RestoreBackgroundBand(band);
  }
  ReaderFrame();
}

void Reader::RestoreBackgroundBand(int band) {
  if (band < 0 || band >= kWipeBands) return;  // rows 320..479 are never wiped
  const std::uint32_t start = static_cast<std::uint32_t>(band) * kWipeBandBytes;
  for (int plane = 0; plane < kBackgroundPlanes; ++plane) {
    video_.SetMapMask(static_cast<std::uint8_t>(1 << plane));
    const std::uint8_t* source = background_.data() + plane * kPlaneBytes + start;
    for (std::uint32_t i = 0; i < kWipeBandBytes; i += 4) {
      std::uint32_t dword;
      std::memcpy(&dword, source + i, sizeof dword);
      pc_.Poke32(display::vga::kVideoSegment, static_cast<std::uint16_t>(start + i), dword);
    }
  }
}

}  // namespace glassmag::reader
