// Register sets of the standard video modes, as a VGA BIOS programs them.
//
// | mode | picture              | memory         | clock      | refresh  |
// |------|----------------------|----------------|------------|----------|
// | 03h  | text 80 x 25, 9 x 16 | B8000h, 32 KiB | 28.322 MHz | 70.087 Hz|
// | 0Dh  | 320 x 200, 16 colour | A0000h, 64 KiB | 25.175 MHz | 70.086 Hz|
// | 12h  | 640 x 480, 16 colour | A0000h, 64 KiB | 25.175 MHz | 59.940 Hz|
// | 13h  | 320 x 200, 256 colour| A0000h, 64 KiB | 25.175 MHz | 70.086 Hz|
//
// The Vga powers on with the text mode's registers (what the card's own ROM
// leaves after the power-on self test); BiosVideo writes them on a mode set.
#pragma once

#include <array>
#include <cstdint>

namespace glassmag::platform {

struct VgaModeRegisters {
  std::uint8_t mode = 0;
  std::uint8_t misc = 0;
  std::array<std::uint8_t, 4> sequencer{};   // 01h..04h
  std::array<std::uint8_t, 25> crtc{};       // 00h..18h
  std::array<std::uint8_t, 9> graphics{};    // 00h..08h
  std::array<std::uint8_t, 20> attribute{};  // 00h..13h (14h, colour select, is 0)
};

// The register set of `mode`, or nullptr for a mode we do not provide.
const VgaModeRegisters* FindVgaMode(std::uint8_t mode);

}  // namespace glassmag::platform
