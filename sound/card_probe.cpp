/*
 * Probes each candidate base port for a card whose memory keeps a test byte, and otherwise prints
 * a notice and waits before giving no port.
 */
#include "sound/card_probe.h"

namespace glassmag::sound {
namespace {

constexpr char kNotice[] =
    "No UltraSound found.\r\n\n"
    "Sorry for not supporting other soundcards, but the player\r\n"
    "seems to be kakkad :) $";

}  // namespace

std::uint16_t CardProbe::FindCard() {
  // The candidates are 210h, 220h and so on up to 260h, six in all.
  for (std::uint16_t port = kFirstPort; port <= kLastPort; port = static_cast<std::uint16_t>(port + kPortStep)) {
    card_.set_port(port);
    card_.Gf1SetReset(0x00);  // hold the card in reset
    card_.Gf1Delay();
    card_.Gf1Delay();
    card_.Gf1SetReset(0x01);  // let it run
    card_.Gf1PokeDram(0x00000, 0xAA);
    card_.Gf1PokeDram(0x10000, 0x55);  // another bank: byte 0 must still read back AAh
    const std::uint8_t v = card_.Gf1PeekDram(0x00000);
    // The test byte is cleared and the card is put back in reset before the result is judged, so a
    // card that is found is left in reset.
    card_.Gf1PokeDram(0x00000, 0x00);
    card_.Gf1SetReset(0x00);
    if (v == 0xAA) return port;
  }
  return 0;
}

std::uint16_t CardProbe::NoCardNotice() {
  // Only the array's NUL is dropped from the length, so the closing $ is part of the span.
  pc_.PrintString(std::span(reinterpret_cast<const std::uint8_t*>(kNotice), sizeof kNotice - 1));
  for (int i = 0; i < kNoticeFrames; ++i) video_.WaitRetrace();
  return 0;
}

}  // namespace glassmag::sound
