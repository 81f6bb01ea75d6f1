// The wave-table card's primitives: the only code that talks to the GF1.
//
// | port       | width | use                                              |
// |------------|-------|--------------------------------------------------|
// | base+000h  | 8     | mix control (write)                              |
// | base+006h  | 8     | interrupt status (read)                          |
// | base+102h  | 8     | voice select                                     |
// | base+103h  | 8     | register select (voice registers read at +80h)  |
// | base+104h  | 16    | register data, 16-bit registers                  |
// | base+105h  | 8     | register data, 8-bit registers                   |
// | base+107h  | 8     | DRAM data at the current DRAM address            |
// | 300h       | 8     | read seven times as a delay between reset steps  |
//
// A 16-bit register is read as two byte reads, low byte at base+104h, high
// byte at base+105h (the bus has no 16-bit input).
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc.h"

namespace glassmag::sound {

namespace gf1 {
inline constexpr std::uint16_t kMixControl = 0x000;
inline constexpr std::uint16_t kIrqStatus = 0x006;
inline constexpr std::uint16_t kVoiceSelect = 0x102;
inline constexpr std::uint16_t kRegisterSelect = 0x103;
inline constexpr std::uint16_t kData16 = 0x104;
inline constexpr std::uint16_t kData8 = 0x105;
inline constexpr std::uint16_t kDramData = 0x107;
inline constexpr std::uint16_t kDelayPort = 0x300;

inline constexpr std::uint8_t kVoiceControl = 0x00;
inline constexpr std::uint8_t kFrequency = 0x01;
inline constexpr std::uint8_t kLoopStartHigh = 0x02;
inline constexpr std::uint8_t kLoopStartLow = 0x03;
inline constexpr std::uint8_t kEndHigh = 0x04;
inline constexpr std::uint8_t kEndLow = 0x05;
inline constexpr std::uint8_t kRampRate = 0x06;
inline constexpr std::uint8_t kRampStart = 0x07;
inline constexpr std::uint8_t kRampEnd = 0x08;
inline constexpr std::uint8_t kCurrentVolume = 0x09;
inline constexpr std::uint8_t kCurrentHigh = 0x0A;
inline constexpr std::uint8_t kCurrentLow = 0x0B;
inline constexpr std::uint8_t kPan = 0x0C;
inline constexpr std::uint8_t kVolumeControl = 0x0D;
inline constexpr std::uint8_t kActiveVoices = 0x0E;
inline constexpr std::uint8_t kDmaControl = 0x41;
inline constexpr std::uint8_t kDramLow = 0x43;
inline constexpr std::uint8_t kDramHigh = 0x44;
inline constexpr std::uint8_t kTimerControl = 0x45;
inline constexpr std::uint8_t kSamplingControl = 0x49;
inline constexpr std::uint8_t kReset = 0x4C;
inline constexpr std::uint8_t kIrqSource = 0x8F;
inline constexpr std::uint8_t kReadVoice = 0x80;  // added to a voice register to read it

inline constexpr std::uint8_t kVoiceStopped = 0x03;  // stopped | stop
inline constexpr std::uint8_t kRampStopped = 0x03;
inline constexpr std::uint8_t kRampUp = 0x00;
inline constexpr std::uint8_t kRampDown = 0x40;
inline constexpr std::uint8_t kFastestRamp = 0x3F;
inline constexpr std::uint8_t kSixteenVoices = 0xCF;
inline constexpr std::uint8_t kRunWithOutput = 0x07;
inline constexpr std::uint8_t kLineOutOnly = 0x01;
inline constexpr int kVoices = 32;
inline constexpr int kActiveVoiceCount = 16;
inline constexpr int kDelayReads = 7;
}  // namespace gf1

// Where an instrument's sample lies in card memory and how it plays.
struct SamplePlacement {
  std::uint32_t start = 0;  // DRAM byte address
  std::uint32_t loop_start = 0;
  std::uint32_t end = 0;
  std::uint8_t voice_mode = 0;  // 0x00 one-shot, 0x08 looped
};

class Gf1Layer {
 public:
  explicit Gf1Layer(platform::Pc& pc) : pc_(pc) {}

  void set_port(std::uint16_t port) { port_ = port; }
  std::uint16_t port() const { return port_; }

  void Gf1Delay();
  void Gf1Reset();
  // Register 4Ch alone: 00h holds the card in reset, 01h lets it run.
  void Gf1SetReset(std::uint8_t value) { Write8(gf1::kReset, value); }
  void Gf1PokeDram(std::uint32_t address, std::uint8_t value);
  std::uint8_t Gf1PeekDram(std::uint32_t address);
  // Copies count bytes, each plus 80h, from `source`; bytes past the end of
  // `source` go up as 80h (silence once signed). Gives the next address.
  std::uint32_t Gf1Upload(std::span<const std::uint8_t> source, std::uint16_t count, std::uint32_t address);
  void Gf1SetFrequency(int voice, std::uint16_t period);
  void Gf1SetPan(int voice, std::uint8_t pan);
  void Gf1RampVolume(int voice, std::uint16_t target);
  void Gf1StartVoice(int voice, const SamplePlacement& sample, std::uint32_t offset);
  void Gf1StopVoice(int voice);
  // The selected voice's current volume (register 89h).
  std::uint16_t ReadCurrentVolume();

  // Voice address registers hold A >> 7 in the high part and (A & 7Fh) << 9
  // in the low part.
  static std::uint16_t AddressHigh(std::uint32_t a) { return static_cast<std::uint16_t>(a >> 7); }
  static std::uint16_t AddressLow(std::uint32_t a) { return static_cast<std::uint16_t>((a & 0x7F) << 9); }

 private:
  std::uint16_t Port(std::uint16_t offset) const { return static_cast<std::uint16_t>(port_ + offset); }
  void SelectVoice(int voice);
  void Write8(std::uint8_t reg, std::uint8_t value);
  void Write16(std::uint8_t reg, std::uint16_t value);
  std::uint8_t Read8(std::uint8_t reg);
  std::uint16_t Read16(std::uint8_t reg);

  platform::Pc& pc_;
  std::uint16_t port_ = 0;
};

}  // namespace glassmag::sound
