// A fresh PC with the card at 240h and the wave-table driver, a recording bus
// and a decoder that turns the card's port accesses into register writes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "sound/sound_driver.h"
#include "tests/sound/tiny_song.h"

namespace glassmag::testing {

inline constexpr std::uint16_t kCardPort = 0x240;

// One GF1 register access as the card sees it.
struct Gf1Write {
  int voice = 0;
  int reg = 0;
  std::uint16_t value = 0;
  bool read = false;
  bool operator==(const Gf1Write&) const = default;
};

class SoundRig {
 public:
  SoundRig() {
    pc.SetTrace([this](const platform::BusEvent& e) {
      if (recording) events.push_back(e);
    });
  }

  void Init() {
    sound::SoundArgs args;
    args.device = 0x41;
    args.port = kCardPort;
    args.mixing_rate = 5;
    driver.Command(sound::SoundCommand::kInit, args);
  }
  bool Load(const std::vector<std::uint8_t>& bytes) {
    module = bytes;
    sound::SoundArgs args;
    args.module = module.data();
    args.module_size = module.size();
    return driver.Command(sound::SoundCommand::kLoadModule, args);
  }
  // Init, load and Start; then interrupts stay off so that the test alone
  // drives the ticks.
  void Play(const TinySong& song) {
    Init();
    Load(song.Build());
    driver.Command(sound::SoundCommand::kStart, {});
    pc.Cli();
  }
  void Tick() { driver.sequencer().SequencerTick(); }
  const sound::ChannelState& Channel(int c) const { return driver.state().channels[static_cast<std::size_t>(c)]; }

  std::vector<platform::BusEvent> Take() {
    std::vector<platform::BusEvent> out;
    out.swap(events);
    return out;
  }

  // The card's register writes (and reads) among the recorded events.
  static std::vector<Gf1Write> Decode(const std::vector<platform::BusEvent>& bus) {
    std::vector<Gf1Write> out;
    int voice = 0;
    int reg = 0;
    bool low_read = false;
    std::uint8_t low = 0;
    for (const platform::BusEvent& e : bus) {
      const int offset = e.port - kCardPort;
      using Kind = platform::BusEvent::Kind;
      if (e.kind == Kind::kOut && offset == 0x102) voice = e.value;
      if (e.kind == Kind::kOut && offset == 0x103) reg = e.value;
      if (e.kind == Kind::kOut && offset == 0x105) out.push_back({voice, reg, e.value, false});
      if (e.kind == Kind::kOutWord && offset == 0x104) out.push_back({voice, reg, e.value, false});
      if (e.kind == Kind::kIn && offset == 0x104) {
        low_read = true;
        low = static_cast<std::uint8_t>(e.value);
      }
      if (e.kind == Kind::kIn && offset == 0x105) {
        out.push_back({voice, reg, e.value, true});
        if (low_read) out.back().value = static_cast<std::uint16_t>(e.value << 8 | low);
        low_read = false;
      }
    }
    return out;
  }
  // Writes of one register of one voice, in order.
  static std::vector<std::uint16_t> Writes(const std::vector<Gf1Write>& log, int voice, int reg) {
    std::vector<std::uint16_t> out;
    for (const Gf1Write& w : log) {
      if (!w.read && w.voice == voice && w.reg == reg) out.push_back(w.value);
    }
    return out;
  }
  // The level of the last ramp started on a voice (its high byte), 0 if none.
  static int RampTarget(const std::vector<Gf1Write>& log, int voice) {
    int start = 0, end = 0, target = 0;
    for (const Gf1Write& w : log) {
      if (w.read || w.voice != voice) continue;
      if (w.reg == 0x07) start = w.value;
      if (w.reg == 0x08) end = w.value;
      if (w.reg == 0x0D && w.value != 0x03) target = w.value == 0x40 ? start : end;
    }
    return target;
  }
  // Port writes only (kOut/kOutWord) at one port.
  static std::vector<std::uint16_t> OutsTo(const std::vector<platform::BusEvent>& bus, std::uint16_t port) {
    std::vector<std::uint16_t> out;
    for (const auto& e : bus) {
      if ((e.kind == platform::BusEvent::Kind::kOut || e.kind == platform::BusEvent::Kind::kOutWord) &&
          e.port == port) {
        out.push_back(e.value);
      }
    }
    return out;
  }

  platform::Pc pc;
  sound::WaveTableDriver driver{pc};
  std::vector<std::uint8_t> module;
  std::vector<platform::BusEvent> events;
  bool recording = true;
};

}  // namespace glassmag::testing
