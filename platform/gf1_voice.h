// One voice of the GF1 wave-table chip: where it plays in DRAM, how fast, at
// what volume, and how its address and volume move from one output sample to
// the next.
//
// | field            | format                                                   |
// |------------------|----------------------------------------------------------|
// | address, start,  | 20.9 fixed point: DRAM byte address in bits 28..9, the   |
// | end              | fraction in bits 8..0 (start and end keep only the top   |
// |                  | four fraction bits, 8..5, as the chip does)              |
// | frequency        | the register as written: bits 15..1 are the address     |
// |                  | increment per output sample in 6.9 fixed point; bit 0 is |
// |                  | not used                                                 |
// | volume           | 12-bit log: bits 11..8 exponent, bits 7..0 mantissa      |
// | ramp_start/end   | the 8-bit ramp bounds (a volume's bits 11..4)            |
// | pan              | 0 full left .. 15 full right                             |
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace glassmag::platform {

// Voice control (register 00h) and volume control (register 0Dh) bits.
inline constexpr std::uint8_t kGf1Stopped = 0x01;   // set by the chip at the end (or written)
inline constexpr std::uint8_t kGf1Stop = 0x02;      // written to stop
inline constexpr std::uint8_t kGf1Data16 = 0x04;    // voice control only: 16-bit samples
inline constexpr std::uint8_t kGf1Rollover = 0x04;  // volume control only: the voice passes its end
inline constexpr std::uint8_t kGf1Loop = 0x08;
inline constexpr std::uint8_t kGf1Bidirectional = 0x10;
inline constexpr std::uint8_t kGf1IrqEnable = 0x20;
inline constexpr std::uint8_t kGf1Decreasing = 0x40;  // the address or the volume moves down
inline constexpr std::uint8_t kGf1IrqPending = 0x80;  // read only

inline constexpr int kGf1FractionBits = 9;
inline constexpr std::uint32_t kGf1AddressMask = (1u << (20 + kGf1FractionBits)) - 1;
inline constexpr std::uint32_t kGf1StartEndLowMask = 0xFFE0;  // start/end keep fraction bits 8..5 only
inline constexpr std::uint16_t kGf1VolumeMax = 0x0FFF;

struct Gf1Voice {
  std::uint8_t control = kGf1Stopped;
  std::uint16_t frequency = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t address = 0;
  std::uint8_t ramp_rate = 0;
  std::uint8_t ramp_start = 0;
  std::uint8_t ramp_end = 0;
  std::uint16_t volume = 0;
  std::uint8_t volume_control = kGf1Stopped;
  std::uint8_t pan = 7;
  // Output samples until the next ramp update (the rate's divisor apart).
  std::uint16_t ramp_countdown = 1;
  bool wave_irq = false;
  bool ramp_irq = false;

  bool Playing() const { return (control & (kGf1Stopped | kGf1Stop)) == 0; }
  bool Ramping() const { return (volume_control & (kGf1Stopped | kGf1Stop)) == 0; }
  // Output samples between two ramp updates: 1, 8, 64 or 512 (rate bits 7..6).
  std::uint16_t RampDivisor() const { return static_cast<std::uint16_t>(1u << (3 * (ramp_rate >> 6))); }

  // The sample at the current address, interpolated between it and the next
  // one by the address fraction, on a 16-bit scale.
  std::int32_t Sample(std::span<const std::uint8_t> dram) const;
  // Moves the address on by one output sample: end, loop, bounce or stop.
  void StepAddress();
  // One output sample of the volume ramp (it updates every RampDivisor()).
  // Returns true when the volume changed.
  bool StepVolume();
};

// Adds the voice's next accumulator.size() / 2 output samples, at its volume
// and pan, to interleaved stereo sums, and steps the voice on by as many
// samples (gf1_mix.cpp, where the volume and pan laws are).
void MixGf1Voice(Gf1Voice& voice, std::span<const std::uint8_t> dram, std::span<std::int32_t> accumulator);
// Steps the voice on by `frames` output samples exactly as MixGf1Voice does,
// without computing a sample (when nobody listens).
void AdvanceGf1Voice(Gf1Voice& voice, std::size_t frames);

}  // namespace glassmag::platform
