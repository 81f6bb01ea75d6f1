#include "sound/card_probe.h"

#include <array>

namespace glassmag {
namespace {

constexpr std::uint16_t kRegisterSelect = 0x103;
constexpr std::uint16_t kData16 = 0x104;
constexpr std::uint16_t kData8 = 0x105;
constexpr std::uint16_t kDramData = 0x107;
constexpr std::uint16_t kDelayPort = 0x300;
constexpr int kDelayReads = 7;
constexpr std::uint8_t kRegReset = 0x4C;
constexpr std::uint8_t kRegDramLow = 0x43;
constexpr std::uint8_t kRegDramHigh = 0x44;

constexpr char kNotice[] =
    "No UltraSound found.\r\n\n"
    "Sorry for not supporting other soundcards, but the player\r\n"
    "seems to be kakkad :) $";

}  // namespace

void CardProbe::Gf1Delay() {
  for (int i = 0; i < kDelayReads; ++i) pc_.In(kDelayPort);
}

void CardProbe::WriteRegister8(std::uint16_t base, std::uint8_t reg, std::uint8_t value) {
  pc_.Out(static_cast<std::uint16_t>(base + kRegisterSelect), reg);
  pc_.Out(static_cast<std::uint16_t>(base + kData8), value);
}

void CardProbe::WriteRegister16(std::uint16_t base, std::uint8_t reg, std::uint16_t value) {
  pc_.Out(static_cast<std::uint16_t>(base + kRegisterSelect), reg);
  pc_.OutWord(static_cast<std::uint16_t>(base + kData16), value);
}

void CardProbe::PokeDram(std::uint16_t base, std::uint32_t address, std::uint8_t value) {
  WriteRegister16(base, kRegDramLow, static_cast<std::uint16_t>(address));
  WriteRegister8(base, kRegDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  pc_.Out(static_cast<std::uint16_t>(base + kDramData), value);
}

std::uint8_t CardProbe::PeekDram(std::uint16_t base, std::uint32_t address) {
  WriteRegister16(base, kRegDramLow, static_cast<std::uint16_t>(address));
  WriteRegister8(base, kRegDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  return pc_.In(static_cast<std::uint16_t>(base + kDramData));
}

std::uint16_t CardProbe::FindCard() {
  for (std::uint16_t port = kFirstPort; port <= kLastPort; port = static_cast<std::uint16_t>(port + kPortStep)) {
    WriteRegister8(port, kRegReset, 0x00);  // hold the card in reset
    Gf1Delay();
    Gf1Delay();
    WriteRegister8(port, kRegReset, 0x01);  // let it run
    PokeDram(port, 0x00000, 0xAA);
    PokeDram(port, 0x10000, 0x55);
    const std::uint8_t v = PeekDram(port, 0x00000);
    PokeDram(port, 0x00000, 0x00);
    WriteRegister8(port, kRegReset, 0x00);
    if (v == 0xAA) return port;
  }
  return 0;
}

std::uint16_t CardProbe::NoCardNotice() {
  pc_.PrintString(std::span(reinterpret_cast<const std::uint8_t*>(kNotice), sizeof kNotice - 1));
  for (int i = 0; i < kNoticeFrames; ++i) video_.WaitRetrace();
  return 0;
}

}  // namespace glassmag
