#include "display/video.h"

#include <array>
#include <cstring>

#include "display/vga_ports.h"

namespace glassmag::display {

void Video::WaitRetrace() {
  pc_.InUntil(vga::kInputStatus1, vga::kVerticalRetraceBit, 0);
  pc_.InUntil(vga::kInputStatus1, vga::kVerticalRetraceBit, vga::kVerticalRetraceBit);
}

void Video::WaitRetraceActive() { pc_.InUntil(vga::kInputStatus1, vga::kVerticalRetraceBit, vga::kVerticalRetraceBit); }

void Video::BlankDisplay() {
  pc_.In(vga::kInputStatus1);
  pc_.Out(vga::kAttribute, 0x00);
}

void Video::SetIdentityAttributes() {
  for (int i = 15; i >= 0; --i) {
    pc_.In(vga::kInputStatus1);
    pc_.Out(vga::kAttribute, static_cast<std::uint8_t>(i));
    pc_.Out(vga::kAttribute, static_cast<std::uint8_t>(i));
  }
}

void Video::SetBorderColour(std::uint8_t colour) {
  constexpr std::uint8_t kOverscanIndex = 0x11;
  pc_.Out(vga::kAttribute, kOverscanIndex | vga::kPaletteAddressSource);
  pc_.Out(vga::kAttribute, colour);
}

void Video::SetTitleMode() {
  struct Word {
    std::uint16_t port;
    std::uint8_t index;
    std::uint8_t value;
  };
  // Unchained 320 x 240 from mode 13h: planes addressed separately, byte
  // addressing, 480-line timing with every row scanned twice.
  constexpr std::array<Word, 3> kBeforeReset = {{
      {vga::kSequencer, 0x04, 0x06},  // chain-4 off, odd/even off
      {vga::kCrtc, 0x14, 0x00},       // doubleword addressing off
      {vga::kCrtc, 0x17, 0xE3},       // byte addressing
  }};
  constexpr std::array<Word, 8> kVertical = {{
      {vga::kCrtc, 0x06, 0x0D},  // vertical total
      {vga::kCrtc, 0x07, 0x3E},  // overflow
      {vga::kCrtc, 0x10, 0xEA},  // vertical retrace start
      {vga::kCrtc, 0x11, 0xAC},  // vertical retrace end; locks 0..7 again
      {vga::kCrtc, 0x12, 0xDF},  // vertical display end: 480 lines
      {vga::kCrtc, 0x15, 0xE7},  // start vertical blanking
      {vga::kCrtc, 0x16, 0x06},  // end vertical blanking
      {vga::kCrtc, 0x09, 0x41},  // two scan lines per row
  }};
  auto write = [this](const Word& w) { pc_.OutWord(w.port, static_cast<std::uint16_t>(w.value << 8 | w.index)); };
  for (const Word& w : kBeforeReset) write(w);
  write({vga::kSequencer, 0x00, 0x01});  // synchronous reset
  pc_.Out(vga::kMiscOutput, 0xE3);       // 25.175 MHz, 480-line sync polarity
  write({vga::kSequencer, 0x00, 0x03});  // end of reset
  pc_.Out(vga::kCrtc, 0x11);
  const std::uint8_t retrace_end = pc_.In(vga::kCrtcData);
  pc_.Out(vga::kCrtcData, retrace_end & 0x7F);  // unlock CRTC 0..7
  for (const Word& w : kVertical) write(w);
  SetBorderColour(0x40);
}

void Video::SetReaderMode() {
  pc_.SetVideoMode(0x12);
  SetIdentityAttributes();
}

void Video::CopyPlane(const std::uint8_t*& source) {
  for (std::uint32_t offset = 0; offset < kReaderPlaneBytes; offset += 4) {
    std::uint32_t dword;
    std::memcpy(&dword, source + offset, sizeof dword);
    pc_.Poke32(vga::kVideoSegment, static_cast<std::uint16_t>(offset), dword);
  }
  source += kReaderPlaneBytes;
}

void Video::SetMapMask(std::uint8_t planes) {
  pc_.OutWord(vga::kSequencer, static_cast<std::uint16_t>(planes << 8 | vga::kSeqMapMask));
}

void Video::SetBitMask(std::uint8_t mask) {
  pc_.OutWord(vga::kGraphics, static_cast<std::uint16_t>(mask << 8 | vga::kGcBitMask));
}

}  // namespace glassmag::display
