/*
 * Checks the BIOS video emulation on a bare Vga through its ports and planes. A mode set must load
 * that mode's default attribute registers and DAC, clear video memory, load the 8×16 font into
 * plane 2 and leave the display visible; an unsupported mode must change nothing. Teletype output
 * must handle backspace, bell, carriage return and line feed, wrap at column 80, scroll at row 25
 * and keep the CRTC cursor in step with the BIOS cursor. The fixture's helpers read these back the
 * way a program on the machine would.
 */
#include "platform/bios_video.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vga.h"

// The ROM font, 16 bytes per glyph; plane 2 holds each glyph at a stride of 32 bytes.
extern "C" const unsigned char glassmag_rom_font8x16[];

namespace glassmag::platform {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

class BiosVideoTest : public ::testing::Test {
 protected:
  // Sets the DAC read index, then reads the red, green and blue bytes of that one entry.
  Rgb Dac(std::uint8_t index) {
    vga.WritePort(0x3C7, index);
    Rgb c{};
    for (auto& v : c) v = vga.ReadPort(0x3C9);
    return c;
  }
  // A status read resets the flip-flop, and bit 5 keeps the display on. The second status read
  // leaves the flip-flop ready for an index again.
  std::uint8_t Attribute(std::uint8_t index) {
    vga.ReadPort(0x3DA);
    vga.WritePort(0x3C0, static_cast<std::uint8_t>(index | 0x20));
    std::uint8_t v = vga.ReadPort(0x3C1);
    vga.ReadPort(0x3DA);
    return v;
  }
  // CRTC registers 0Eh and 0Fh hold the high and low bytes of the cursor's cell number, row * 80 +
  // column.
  std::uint16_t CursorLocation() {
    vga.WritePort(0x3D4, 0x0E);
    unsigned hi = vga.ReadPort(0x3D5);
    vga.WritePort(0x3D4, 0x0F);
    return static_cast<std::uint16_t>(hi << 8 | vga.ReadPort(0x3D5));
  }
  std::string Row(int row) {
    std::string s;
    // In text mode, plane 0 holds the character codes at even offsets, 2 * (row * 80 + column).
    for (int c = 0; c < 80; ++c) s += static_cast<char>(vga.Plane(0)[2 * (row * 80 + c)]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Every byte goes through Teletype, so control characters are sent as well.
  void Type(const std::string& text) {
    for (char ch : text) bios.Teletype(static_cast<std::uint8_t>(ch));
  }

  // Declared in dependency order: vga is built from clock, and bios from vga.
  Clock clock;
  Vga vga{clock};
  BiosVideo bios{vga};
};

TEST_F(BiosVideoTest, ModeSetLoadsTheDefaultPalettes) {
  struct Case {
    std::uint8_t mode;
    std::uint8_t attribute_index, attribute;  // one palette register
    std::uint8_t dac_index;
    Rgb dac;
  };
  const Case cases[] = {
      {0x03, 0x06, 0x14, 0x14, {0x2A, 0x15, 0x00}},  // EGA brown
      {0x03, 0x0F, 0x3F, 0x3F, {0x3F, 0x3F, 0x3F}},
      {0x12, 0x08, 0x38, 0x38, {0x15, 0x15, 0x15}},
      {0x12, 0x0E, 0x3E, 0x2D, {0x3F, 0x00, 0x3F}},  // rgbRGB = 101101
      {0x0D, 0x06, 0x06, 0x06, {0x2A, 0x15, 0x00}},  // CGA brown
      {0x0D, 0x0C, 0x14, 0x14, {0x3F, 0x15, 0x15}},  // bit 4 is intensity
      {0x0D, 0x00, 0x00, 0x4C, {0x00, 0x00, 0x00}},  // beyond the 64 entries
      {0x13, 0x0B, 0x0B, 0x06, {0x2A, 0x15, 0x00}},
      {0x13, 0x0B, 0x0B, 0x18, {0x1C, 0x1C, 0x1C}},  // grey ramp
      {0x13, 0x0B, 0x0B, 0x1F, {0x3F, 0x3F, 0x3F}},
      {0x13, 0x0B, 0x0B, 0x20, {0x00, 0x00, 0x3F}},  // hue ring starts at blue
      {0x13, 0x0B, 0x0B, 0x37, {0x00, 0x10, 0x3F}},
      {0x13, 0x0B, 0x0B, 0x3A, {0x2F, 0x1F, 0x3F}},  // half saturation
      {0x13, 0x0B, 0x0B, 0x51, {0x31, 0x2D, 0x3F}},  // five-sevenths white
      {0x13, 0x0B, 0x0B, 0x68, {0x00, 0x00, 0x1C}},  // second intensity
      {0x13, 0x0B, 0x0B, 0xF7, {0x0B, 0x0C, 0x10}},  // last ring entry
      {0x13, 0x0B, 0x0B, 0xF8, {0x00, 0x00, 0x00}},
  };
  // All cases run on one BiosVideo in sequence, so every SetMode must reload its palettes fully
  // rather than rely on a fresh state.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " DAC " << int(c.dac_index));
    bios.SetMode(c.mode);
    EXPECT_EQ(bios.Mode(), c.mode);
    EXPECT_EQ(Attribute(c.attribute_index), c.attribute);
    EXPECT_EQ(Dac(c.dac_index), c.dac);
  }
}

TEST_F(BiosVideoTest, ModeSetClearsMemoryLoadsFontAndShowsTheScreen) {
  // Filling with A5h shows which bytes the mode set actually clears.
  for (int p = 0; p < 4; ++p) std::memset(vga.Plane(p), 0xA5, Vga::kPlaneBytes);
  bios.SetMode(0x03);
  // Cell 1999 is the last one of 80 × 25: a space with attribute 07h.
  EXPECT_EQ(vga.Plane(0)[2 * 1999], ' ');
  EXPECT_EQ(vga.Plane(1)[2 * 1999], 0x07);
  // Glyph 'g' must be copied into plane 2 from its 16-byte slot to its 32-byte slot.
  EXPECT_EQ(std::memcmp(vga.Plane(2) + 'g' * 32, glassmag_rom_font8x16 + 'g' * 16, 16), 0);
  EXPECT_EQ(vga.Plane(2)['g' * 32 + 16], 0);  // rows past the glyph cleared
  EXPECT_EQ(vga.Plane(3)[0], 0);

  // Flip-flop at index, palette source set: a write of 31h, 05h sets the
  // overscan colour without blanking.
  vga.WritePort(0x3C0, 0x31);
  vga.WritePort(0x3C0, 0x05);
  // Reading 3C0h returns the index last written; 3C1h returns that register's value.
  EXPECT_EQ(vga.ReadPort(0x3C0), 0x31);
  EXPECT_EQ(vga.ReadPort(0x3C1), 0x05);

  for (int p = 0; p < 4; ++p) std::memset(vga.Plane(p), 0xA5, Vga::kPlaneBytes);
  bios.SetMode(0x12);
  // Mode 12h uses 640 × 480 / 8 = 38400 bytes per plane, so byte 38399 is the last one it must
  // clear.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.Plane(p)[38399], 0) << p;
  std::vector<std::uint32_t> px(640 * 480);
  vga.Render(px.data());
  EXPECT_EQ(px[0], 0xFF000000u);  // colour 0, not a blanked screen's overscan
}

TEST_F(BiosVideoTest, UnknownModeIsIgnored) {
  bios.SetMode(0x12);
  // Mode 07h is not supported, so the mode and the 640-pixel width of mode 12h stay.
  bios.SetMode(0x07);
  EXPECT_EQ(bios.Mode(), 0x12);
  EXPECT_EQ(vga.DisplaySize().width, 640);
}

TEST_F(BiosVideoTest, TeletypeHandlesControlCharactersAndMovesTheCursor) {
  bios.SetMode(0x03);
  // The backspace moves back so that 'c' overwrites 'b', and the bell writes nothing.
  Type("ab\bc\a\r\nxy");
  EXPECT_EQ(Row(0), "ac");
  EXPECT_EQ(Row(1), "xy");
  EXPECT_EQ(bios.CursorRow(), 1);
  EXPECT_EQ(bios.CursorColumn(), 2);
  // Row 1, column 2 gives 1 * 80 + 2 = 82.
  EXPECT_EQ(CursorLocation(), 82);

  Type("\r\b\b");  // backspace stops at column 0
  EXPECT_EQ(bios.CursorColumn(), 0);

  // From row 1, column 0, the 81st 'z' wraps to row 2, column 0, leaving the cursor at 2 * 80 + 1.
  Type(std::string(81, 'z'));  // wraps onto the next row
  EXPECT_EQ(Row(1), std::string(80, 'z'));
  EXPECT_EQ(Row(2), "z");
  EXPECT_EQ(CursorLocation(), 2 * 80 + 1);
  // The wrapped character keeps attribute 07h.
  EXPECT_EQ(vga.Plane(1)[2 * 80], 0x07);
}

TEST_F(BiosVideoTest, TeletypeScrollsAtTheBottom) {
  bios.SetMode(0x03);
  for (int i = 0; i < 25; ++i) Type("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(Row(0), "line 1");
  EXPECT_EQ(Row(23), "line 24");
  EXPECT_EQ(Row(24), "");
  // The row that scrolls in is blank and keeps attribute 07h.
  EXPECT_EQ(vga.Plane(1)[2 * (24 * 80)], 0x07);
  EXPECT_EQ(bios.CursorRow(), 24);
  EXPECT_EQ(CursorLocation(), 24 * 80);

  // Filling the last row moves the cursor past column 79, which scrolls the screen again and puts
  // the cursor back at the start of row 24.
  Type(std::string(80, 'q'));  // a full last row scrolls too
  EXPECT_EQ(Row(23), std::string(80, 'q'));
  EXPECT_EQ(Row(22), "line 24");
  EXPECT_EQ(CursorLocation(), 24 * 80);
}

}  // namespace
}  // namespace glassmag::platform
