// Mode set and teletype output of our video BIOS.
#include "platform/bios_video.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/internal/vga_modes.h"

extern "C" const unsigned char glassmag_rom_font8x16[];

namespace glassmag::platform {
namespace {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr std::uint8_t kBlankAttribute = 0x07;
constexpr std::uint8_t kSpace = 0x20;
constexpr int kFontGlyphs = 256;
constexpr int kFontRows = 16;
constexpr int kFontGlyphStride = 32;  // bytes per glyph in plane 2

using Rgb = std::array<std::uint8_t, 3>;  // 6-bit components

constexpr std::uint8_t kTwoThirds = 0x2A;
constexpr std::uint8_t kOneThird = 0x15;

// EGA colour number rgbRGB: the low three bits add 2/3, the high three 1/3.
constexpr Rgb EgaColour(unsigned i) {
  auto c = [&](unsigned hi_bit, unsigned lo_bit) {
    return static_cast<std::uint8_t>(kTwoThirds * ((i >> hi_bit) & 1) + kOneThird * ((i >> lo_bit) & 1));
  };
  return {c(2, 5), c(1, 4), c(0, 3)};
}

// CGA colour IRGB; colour 6 is brown (green at 1/3), not dark yellow.
constexpr Rgb CgaColour(unsigned i) {
  const std::uint8_t bright = (i & 8) ? kOneThird : 0;
  auto c = [&](unsigned bit) { return static_cast<std::uint8_t>(kTwoThirds * ((i >> bit) & 1) + bright); };
  Rgb rgb{c(2), c(1), c(0)};
  if ((i & 0x0F) == 6) rgb[1] = kOneThird;
  return rgb;
}

// The 256-colour default: 16 CGA colours, a 16-step grey ramp, then a hue
// ring of 24 steps for each of 3 intensities x 3 saturations, then black.
constexpr std::array<std::uint8_t, 15> kGreySteps = {5, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 6, 7};
constexpr std::array<std::uint8_t, 3> kRingIntensities = {63, 28, 16};
constexpr int kHueSteps = 24;

// One of the five component levels of a ring from `low` to `high`: quarter
// steps, rounded to nearest with halves down.
constexpr std::uint8_t RingLevel(unsigned low, unsigned high, unsigned k) {
  return static_cast<std::uint8_t>((4 * low + (high - low) * k + 1) / 4);
}

// Hue step s goes blue -> magenta -> red -> yellow -> green -> cyan -> blue,
// moving one component a quarter of the way per step.
constexpr Rgb RingColour(unsigned low, unsigned high, unsigned s) {
  const unsigned f = s % 4;
  unsigned r = 0, g = 0, b = 0;  // level numbers 0..4
  switch (s / 4) {
    case 0:
      r = f;
      g = 0;
      b = 4;
      break;
    case 1:
      r = 4;
      g = 0;
      b = 4 - f;
      break;
    case 2:
      r = 4;
      g = f;
      b = 0;
      break;
    case 3:
      r = 4 - f;
      g = 4;
      b = 0;
      break;
    case 4:
      r = 0;
      g = 4;
      b = f;
      break;
    default:
      r = 0;
      g = 4 - f;
      b = 4;
      break;
  }
  return {RingLevel(low, high, r), RingLevel(low, high, g), RingLevel(low, high, b)};
}

constexpr std::array<Rgb, 256> MakeDefault256() {
  std::array<Rgb, 256> t{};
  for (unsigned i = 0; i < 16; ++i) t[i] = CgaColour(i);
  std::uint8_t grey = 0;
  t[16] = {0, 0, 0};
  for (unsigned i = 0; i < kGreySteps.size(); ++i) {
    grey = static_cast<std::uint8_t>(grey + kGreySteps[i]);
    t[17 + i] = {grey, grey, grey};
  }
  unsigned n = 32;
  for (unsigned high : kRingIntensities) {
    // Saturation is the share of white: none, half, five sevenths.
    const unsigned lows[3] = {0, high / 2, high * 5 / 7};
    for (unsigned low : lows) {
      for (unsigned s = 0; s < kHueSteps; ++s) t[n++] = RingColour(low, high, s);
    }
  }
  return t;  // entries 248..255 stay black
}

constexpr auto kDefault256 = MakeDefault256();

void Out(Vga& vga, std::uint16_t port, std::uint8_t value) { vga.WritePort(port, value); }
void Out(Vga& vga, std::uint16_t port, std::uint8_t index, std::uint8_t value) {
  vga.WritePort(port, index);
  vga.WritePort(static_cast<std::uint16_t>(port + 1), value);
}

}  // namespace

BiosVideo::BiosVideo(Vga& vga) : vga_(vga) {}

std::uint8_t BiosVideo::Mode() const { return mode_; }

// An unknown mode number is ignored, as a BIOS without that mode does.
void BiosVideo::SetMode(std::uint8_t mode) {
  if (!FindVgaMode(mode)) return;
  mode_ = mode;
  LoadRegisters(mode);
  LoadDac(mode);
  const bool text = mode == 0x03;
  ClearMemory(text);
  if (text) LoadFont();
  row_ = 0;
  column_ = 0;
  MoveHardwareCursor();
  // Show the picture: palette address source on, flip-flop back at index.
  vga_.ReadPort(Vga::kStatusPort);
  Out(vga_, 0x3C0, 0x20);
  vga_.ReadPort(Vga::kStatusPort);
}

void BiosVideo::LoadRegisters(std::uint8_t mode) {
  const VgaModeRegisters& m = *FindVgaMode(mode);
  // Hold the sequencer in reset while the clock changes.
  Out(vga_, 0x3C4, 0x00, 0x01);
  for (unsigned i = 0; i < m.sequencer.size(); ++i) {
    Out(vga_, 0x3C4, static_cast<std::uint8_t>(i + 1), m.sequencer[i]);
  }
  Out(vga_, 0x3C2, m.misc);
  Out(vga_, 0x3C4, 0x00, 0x03);

  // Unlock CRTC 00h..07h; the table's 11h locks them again after they are set.
  Out(vga_, 0x3D4, 0x11, static_cast<std::uint8_t>(m.crtc[0x11] & 0x7F));
  for (unsigned i = 0; i < m.crtc.size(); ++i) {
    Out(vga_, 0x3D4, static_cast<std::uint8_t>(i), m.crtc[i]);
  }
  for (unsigned i = 0; i < m.graphics.size(); ++i) {
    Out(vga_, 0x3CE, static_cast<std::uint8_t>(i), m.graphics[i]);
  }
  // Palette registers take writes only with the palette address source off.
  vga_.ReadPort(Vga::kStatusPort);
  for (unsigned i = 0; i < m.attribute.size(); ++i) {
    Out(vga_, 0x3C0, static_cast<std::uint8_t>(i));
    Out(vga_, 0x3C0, m.attribute[i]);
  }
  Out(vga_, 0x3C0, 0x14);
  Out(vga_, 0x3C0, 0x00);
}

void BiosVideo::LoadDac(std::uint8_t mode) {
  Out(vga_, 0x3C6, 0xFF);
  Out(vga_, 0x3C8, 0x00);
  for (unsigned i = 0; i < 256; ++i) {
    Rgb c{};
    if (mode == 0x13) {
      c = kDefault256[i];
    } else if (i < 64) {
      // 0Dh: the CGA colours in the 64-entry layout, bit 4 as intensity.
      c = mode == 0x0D ? CgaColour((i & 7) | ((i >> 1) & 8)) : EgaColour(i);
    }
    for (std::uint8_t v : c) Out(vga_, 0x3C9, v);
  }
}

void BiosVideo::ClearMemory(bool text) {
  for (int p = 0; p < 4; ++p) std::memset(vga_.Plane(p), 0, Vga::kPlaneBytes);
  if (text) {
    std::memset(vga_.Plane(0), kSpace, Vga::kPlaneBytes);
    std::memset(vga_.Plane(1), kBlankAttribute, Vga::kPlaneBytes);
  }
}

void BiosVideo::LoadFont() {
  std::uint8_t* plane2 = vga_.Plane(2);
  for (int g = 0; g < kFontGlyphs; ++g) {
    std::memcpy(plane2 + g * kFontGlyphStride, glassmag_rom_font8x16 + g * kFontRows, kFontRows);
  }
}

// Text cell (row, column) of page 0: character in plane 0, attribute in
// plane 1, at the even offset the odd/even mapping gives it.
void BiosVideo::Teletype(std::uint8_t ch) {
  if (mode_ != 0x03) return;  // graphics-mode teletype is not provided
  switch (ch) {
    case 0x07:
      return;  // bell: no speaker here
    case 0x08:
      if (column_ > 0) --column_;
      break;
    case 0x0D:
      column_ = 0;
      break;
    case 0x0A:
      if (++row_ == kTextRows) {
        ScrollUp();
        row_ = kTextRows - 1;
      }
      break;
    default: {
      const std::size_t at = 2u * static_cast<std::size_t>(row_ * kTextColumns + column_);
      vga_.Plane(0)[at] = ch;
      vga_.Plane(1)[at] = kBlankAttribute;
      if (++column_ == kTextColumns) {
        column_ = 0;
        if (++row_ == kTextRows) {
          ScrollUp();
          row_ = kTextRows - 1;
        }
      }
      break;
    }
  }
  MoveHardwareCursor();
}

void BiosVideo::ScrollUp() {
  constexpr std::size_t kRowBytes = 2 * kTextColumns;
  constexpr std::size_t kScreenBytes = kRowBytes * kTextRows;
  for (int p = 0; p < 2; ++p) {
    std::uint8_t* plane = vga_.Plane(p);
    std::memmove(plane, plane + kRowBytes, kScreenBytes - kRowBytes);
    std::memset(plane + kScreenBytes - kRowBytes, p == 0 ? kSpace : kBlankAttribute, kRowBytes);
  }
}

void BiosVideo::MoveHardwareCursor() {
  const unsigned location = static_cast<unsigned>(row_ * kTextColumns + column_);
  Out(vga_, 0x3D4, 0x0E, static_cast<std::uint8_t>(location >> 8));
  Out(vga_, 0x3D4, 0x0F, static_cast<std::uint8_t>(location & 0xFF));
}

}  // namespace glassmag::platform
