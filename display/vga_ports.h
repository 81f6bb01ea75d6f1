// The VGA ports and register indexes the magazine programs.
#pragma once

#include <cstdint>

namespace glassmag::display::vga {

// Index and data share this port; a read of kInputStatus1 returns its flip-flop to the index
// state, as BlankDisplay and SetIdentityAttributes do before writing.
inline constexpr std::uint16_t kAttribute = 0x3C0;
inline constexpr std::uint16_t kMiscOutput = 0x3C2;
inline constexpr std::uint16_t kSequencer = 0x3C4;
inline constexpr std::uint16_t kDacReadIndex = 0x3C7;
inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;
inline constexpr std::uint16_t kGraphics = 0x3CE;
inline constexpr std::uint16_t kCrtc = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;
// Set in an attribute index to hand the palette back to the display; left clear, only the border
// shows.
inline constexpr std::uint8_t kPaletteAddressSource = 0x20;
inline constexpr std::uint8_t kSeqMapMask = 0x02;
inline constexpr std::uint8_t kGcBitMask = 0x08;
inline constexpr std::uint16_t kVideoSegment = 0xA000;

}  // namespace glassmag::display::vga
