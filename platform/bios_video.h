// The video part of our BIOS (int 10h): mode set and teletype output.
//
// | int 10h | service                                                      |
// |---------|--------------------------------------------------------------|
// | AH=00h  | set mode 03h, 0Dh, 12h or 13h: register tables, attribute    |
// |         | registers, DAC table, memory clear, font load in text mode   |
// | AH=0Eh  | teletype output of one character (CR, LF, BS, BEL handled)   |
#pragma once

#include <cstdint>

#include "platform/vga.h"

namespace glassmag::platform {

class BiosVideo {
 public:
  explicit BiosVideo(Vga& vga);

  // Programs every register of the mode from its table, loads the default
  // attribute registers and DAC table (EGA 64 colours for 03h and 12h, CGA
  // 16 for 0Dh, the 256-colour table for 13h), clears video memory, loads
  // the 8 x 16 ROM font in text mode, and leaves the attribute flip-flop in
  // its index state with the palette address source bit set.
  void SetMode(std::uint8_t mode);
  std::uint8_t Mode() const;

  // Writes one character at the cursor of text mode 03h, scrolling up at the
  // bottom; moves the hardware cursor.
  void Teletype(std::uint8_t ch);

  // The teletype's cursor (row 0..24, column 0..79).
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

 private:
  void LoadRegisters(std::uint8_t mode);
  void LoadDac(std::uint8_t mode);
  void ClearMemory(bool text);
  void LoadFont();
  void ScrollUp();
  void MoveHardwareCursor();

  Vga& vga_;
  std::uint8_t mode_ = 0x03;
  int row_ = 0;
  int column_ = 0;
};

}  // namespace glassmag::platform
