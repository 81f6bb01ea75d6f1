// The PC's own ports as a program on it uses them (the VGA's are in
// display/vga_ports.h). Here, below the magazine, so that the app, the reader
// and the sound driver share them with every include pointing down.
//
// | port | device                  | use here                                   |
// |------|-------------------------|--------------------------------------------|
// | 20h  | interrupt controller    | end of interrupt (20h)                     |
// | 21h  | interrupt controller    | mask: 00h unmasks IRQ 0..7                 |
// | 40h  | timer counter 0         | divisor, low byte then high                |
// | 43h  | timer control           | counter 0 mode                             |
// | 60h  | keyboard controller     | the last byte from the keyboard            |
// | 61h  | system control port B   | a pulse on bit 7 acknowledges a key byte   |
#pragma once

#include <cstdint>

namespace glassmag::platform::pc {

inline constexpr std::uint16_t kPicCommand = 0x20;
inline constexpr std::uint16_t kPicMask = 0x21;
inline constexpr std::uint8_t kEndOfInterrupt = 0x20;
inline constexpr std::uint8_t kAllLinesUnmasked = 0x00;
inline constexpr std::uint16_t kPitCounter0 = 0x40;
inline constexpr std::uint16_t kPitControl = 0x43;
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint16_t kSystemControl = 0x61;
inline constexpr std::uint8_t kBreakCodeBit = 0x80;

}  // namespace glassmag::platform::pc
