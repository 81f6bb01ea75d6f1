/*
 * Reads a voice's sample from DRAM and moves its address and volume ramp on by one output sample,
 * raising the wave or ramp IRQ flag and looping, bouncing or stopping at a bound. Sample reads 8-
 * or 16-bit data as the voice control's kGf1Data16 bit says. StepVolume changes the volume only
 * once every RampDivisor() calls, counted down in ramp_countdown.
 */
#include "platform/gf1_voice.h"

#include <algorithm>

namespace glassmag::platform {
namespace {

constexpr std::uint32_t kDramAddressMask = 0xFFFFF;
constexpr std::uint32_t kFractionMask = (1u << kGf1FractionBits) - 1;
constexpr int kRampBoundShift = 4;  // an 8-bit ramp bound is a volume's bits 11..4

std::int32_t Byte(std::span<const std::uint8_t> dram, std::uint32_t address) {
  // A signed byte times 256 puts 8-bit data on the same 16-bit scale as Word.
  return static_cast<std::int8_t>(dram[address & kDramAddressMask]) * 256;
}

// 16-bit voices count in samples; the chip finds sample w in the same 256 KB
// bank as w, at twice its offset in the bank.
std::int32_t Word(std::span<const std::uint8_t> dram, std::uint32_t sample) {
  // Bit 17 of the sample number is dropped: sample 0x40005 keeps bank 0x40000 and offset 5, so it
  // reads bytes 0x4000A and 0x4000B.
  const std::uint32_t byte = (sample & 0xC0000) | ((sample & 0x1FFFF) << 1);
  const auto low = dram[byte & kDramAddressMask];
  const auto high = dram[(byte + 1) & kDramAddressMask];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

}  // namespace

std::int32_t Gf1Voice::Sample(std::span<const std::uint8_t> dram) const {
  const std::uint32_t at = address >> kGf1FractionBits;
  const auto fraction = static_cast<std::int32_t>(address & kFractionMask);
  const bool wide = (control & kGf1Data16) != 0;
  const std::int32_t here = wide ? Word(dram, at) : Byte(dram, at);
  const std::int32_t next = wide ? Word(dram, (at + 1) & kDramAddressMask) : Byte(dram, at + 1);
  // Linear interpolation: here 256, next 512 and fraction 256 give 256 + (256 × 256 >> 9) = 384.
  return here + (((next - here) * fraction) >> kGf1FractionBits);
}

void Gf1Voice::StepAddress() {
  if (!Playing()) return;
  const std::uint32_t increment = frequency >> 1;
  bool passed = false;
  std::uint32_t beyond = 0;  // how far the step went past the bound
  if (control & kGf1Decreasing) {
    // Computed in 64 bits, so a step below zero counts as passing start instead of wrapping high.
    passed = static_cast<std::int64_t>(address) - increment < static_cast<std::int64_t>(start);
    if (passed) beyond = static_cast<std::uint32_t>(static_cast<std::int64_t>(start) - address + increment);
    address = (address - increment) & kGf1AddressMask;
  } else {
    const std::uint64_t next = static_cast<std::uint64_t>(address) + increment;
    passed = next > end;
    if (passed) beyond = static_cast<std::uint32_t>(next - end);
    address = static_cast<std::uint32_t>(next) & kGf1AddressMask;
  }
  if (!passed) return;
  if (control & kGf1IrqEnable) wave_irq = true;
  const bool looped = (control & kGf1Loop) != 0;
  // With rollover and no loop, the IRQ is still raised but the address keeps going.
  if (!looped && (volume_control & kGf1Rollover)) return;  // plays on past its end
  if (looped) {
    if (control & kGf1Bidirectional) control ^= kGf1Decreasing;
    // The overshoot carries past the bound: increasing with end 1000, the address reaches 1010 and
    // a plain loop restarts at start + 10, while a bounce turns downward and lands at 990.
    address = ((control & kGf1Decreasing) ? end - beyond : start + beyond) & kGf1AddressMask;
  } else {
    control |= kGf1Stopped;
    address = (control & kGf1Decreasing) ? start : end;
  }
}

bool Gf1Voice::StepVolume() {
  if (!Ramping()) return false;
  if (--ramp_countdown != 0) return false;
  ramp_countdown = RampDivisor();
  const int increment = ramp_rate & 0x3F;
  // Shifting by 4 puts the 8-bit bounds on the 12-bit volume scale: 0x40 becomes 0x400.
  const int low = ramp_start << kRampBoundShift;
  const int high = ramp_end << kRampBoundShift;
  bool down = (volume_control & kGf1Decreasing) != 0;
  int v = down ? volume - increment : volume + increment;
  if (down ? v <= low : v >= high) {
    if (volume_control & kGf1IrqEnable) ramp_irq = true;
    if (volume_control & kGf1Loop) {
      const int beyond = down ? low - v : v - high;
      if (volume_control & kGf1Bidirectional) {
        volume_control ^= kGf1Decreasing;
        down = !down;
      }
      v = down ? high - beyond : low + beyond;
    } else {
      volume_control |= kGf1Stopped;
      v = down ? low : high;
    }
  }
  // A large overshoot can reflect v outside 0..4095, so it is clamped before storing.
  volume = static_cast<std::uint16_t>(std::clamp(v, 0, static_cast<int>(kGf1VolumeMax)));
  return true;
}

}  // namespace glassmag::platform
