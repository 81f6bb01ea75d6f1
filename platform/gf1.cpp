// The GF1's ports, registers and DRAM.
#include "platform/gf1.h"

namespace glassmag::platform {
namespace {

// Voice registers are written as 00h..0Dh and read back as 80h..8Dh.
constexpr std::uint8_t kVoiceReadOffset = 0x80;  // voice registers read back at number + 80h
constexpr std::uint8_t kLastVoiceRegister = 0x0D;
constexpr std::uint8_t kActiveVoicesReadBits = 0xE0;
constexpr std::uint8_t kResetRun = 0x01;
constexpr std::uint8_t kResetDac = 0x02;
constexpr std::uint8_t kResetBits = 0x07;
constexpr std::uint8_t kMixLineOutOff = 0x02;
constexpr std::uint8_t kIrqWave = 0x20;
constexpr std::uint8_t kIrqRamp = 0x40;
// In the IRQ source byte these bits are set when that IRQ is absent.
constexpr std::uint8_t kIrqSourceNoWave = 0x80;
constexpr std::uint8_t kIrqSourceNoRamp = 0x40;
constexpr std::uint8_t kIrqSourceUnused = 0x20;
constexpr std::uint8_t kVoiceControlWritable = 0x7F;

// High puts 13 bits of a value at bits 16..28, and WithLow keeps those bits while replacing the
// low 16. Example: WithHigh(0x00012345, 0x0003) gives 0x00032345.
std::uint32_t High(std::uint16_t value) { return static_cast<std::uint32_t>(value & 0x1FFF) << 16; }
std::uint32_t WithHigh(std::uint32_t address, std::uint16_t value) { return (address & 0xFFFF) | High(value); }
std::uint32_t WithLow(std::uint32_t address, std::uint16_t value) { return (address & 0x1FFF0000) | value; }

}  // namespace

Gf1::Gf1(const Clock& clock, std::uint16_t base_port)
    : clock_(clock),
      base_(base_port),
      dram_(kDramBytes),
      block_(kBlockFrames * 2, 0),
      accumulator_(kBlockFrames * 2, 0) {
  ResetChip();
  StartEpoch();
}

// The seven absolute port numbers are base_ plus each offset, in the order listed.
std::array<std::uint16_t, 7> Gf1::Ports() const {
  std::array<std::uint16_t, 7> ports{};
  const std::uint16_t offsets[] = {kMixControl, kIrqStatus, kVoiceSelect, kRegisterSelect,
                                   kDataLow,    kDataHigh,  kDramData};
  for (std::size_t i = 0; i < ports.size(); ++i) ports[i] = static_cast<std::uint16_t>(base_ + offsets[i]);
  return ports;
}

std::uint8_t Gf1::ReadPort(std::uint16_t port) {
  // Both ReadPort and WritePort call CatchUp before touching any state and UpdateNextEvent after
  // it. The port offset is computed in 16 bits, so a port below base_ wraps to a large offset and
  // falls to the default case, which reads 0xFF.
  CatchUp();
  std::uint8_t value = 0xFF;
  switch (static_cast<std::uint16_t>(port - base_)) {
    case kIrqStatus:
      value = IrqStatus();
      break;
    case kVoiceSelect:
      value = voice_select_;
      break;
    case kRegisterSelect:
      value = register_select_;
      break;
    case kDataLow:
      value = static_cast<std::uint8_t>(ReadRegister(register_select_));
      break;
    case kDataHigh:
      value = static_cast<std::uint8_t>(ReadRegister(register_select_) >> 8);
      break;
    case kDramData:
      // Reading does not move dram_address_; only registers 43h and 44h do.
      value = dram_[dram_address_];
      break;
    default:
      break;  // the mix control register cannot be read
  }
  UpdateNextEvent();
  return value;
}

void Gf1::WritePort(std::uint16_t port, std::uint8_t value) {
  CatchUp();
  switch (static_cast<std::uint16_t>(port - base_)) {
    case kMixControl:
      mix_control_ = value;
      break;
    case kVoiceSelect:
      voice_select_ = value & (kVoices - 1);
      break;
    case kRegisterSelect:
      register_select_ = value;
      // Selecting a register clears the latch, so writing the high byte alone stores a value whose
      // low byte is 0.
      data_latch_ = 0;
      break;
    case kDataLow:
      // The low byte is only latched; the register is written when the high byte arrives. Example:
      // register 01h, low 34h, then high 12h sets frequency 1234h.
      data_latch_ = static_cast<std::uint16_t>((data_latch_ & 0xFF00) | value);
      break;
    case kDataHigh:
      data_latch_ = static_cast<std::uint16_t>((data_latch_ & 0x00FF) | value << 8);
      WriteRegister(register_select_, data_latch_);
      break;
    case kDramData:
      dram_[dram_address_] = value;
      break;
    default:
      break;
  }
  UpdateNextEvent();
}

std::uint16_t Gf1::ReadRegister(std::uint8_t reg) {
  auto high_byte = [](unsigned v) { return static_cast<std::uint16_t>((v & 0xFF) << 8); };
  if (reg >= kVoiceReadOffset && reg <= kVoiceReadOffset + kLastVoiceRegister) {
    const Gf1Voice& v = voices_[voice_select_];
    switch (reg - kVoiceReadOffset) {
      case 0x00:
        // Eight-bit values sit in the high byte, so they read through the data-high port; the
        // pending flag is added to control on read.
        return high_byte(v.control | (v.wave_irq ? kGf1IrqPending : 0));
      case 0x01:
        return v.frequency;
      case 0x02:
        return static_cast<std::uint16_t>(v.start >> 16);
      case 0x03:
        return static_cast<std::uint16_t>(v.start);
      case 0x04:
        return static_cast<std::uint16_t>(v.end >> 16);
      case 0x05:
        return static_cast<std::uint16_t>(v.end);
      case 0x06:
        return high_byte(v.ramp_rate);
      case 0x07:
        return high_byte(v.ramp_start);
      case 0x08:
        return high_byte(v.ramp_end);
      case 0x09:
        // Volume is stored as 12 bits, so the low four bits always read back as 0.
        return static_cast<std::uint16_t>(v.volume << 4);
      case 0x0A:
        return static_cast<std::uint16_t>(v.address >> 16);
      case 0x0B:
        return static_cast<std::uint16_t>(v.address);
      case 0x0C:
        return high_byte(v.pan);
      case 0x0D:
        return high_byte(v.volume_control | (v.ramp_irq ? kGf1IrqPending : 0));
      default:
        break;
    }
  }
  switch (reg) {
    case 0x8E:
      // The count is stored from 1 and read as count minus 1 with the top bits set: 14 voices read
      // as EDh.
      return high_byte(kActiveVoicesReadBits | (active_voices_ - 1));
    case 0x41:
      return high_byte(dma_control_ & ~0x40u);  // reading acknowledges a DMA IRQ (none is raised)
    case 0x45:
      return high_byte(timer_control_);
    case 0x49:
      return high_byte(sampling_control_);
    case 0x4C:
      return static_cast<std::uint16_t>(high_byte(reset_) | reset_);
    case 0x8F: {
      // The lowest voice with an IRQ pending; reading takes its IRQs away.
      for (int i = 0; i < active_voices_; ++i) {
        Gf1Voice& v = voices_[static_cast<std::size_t>(i)];
        if (!v.wave_irq && !v.ramp_irq) continue;
        const unsigned source = static_cast<unsigned>(i) | kIrqSourceUnused | (v.wave_irq ? 0 : kIrqSourceNoWave) |
                                (v.ramp_irq ? 0 : kIrqSourceNoRamp);
        v.wave_irq = false;
        v.ramp_irq = false;
        return high_byte(source);
      }
      // With nothing pending the byte is E0h.
      return high_byte(kIrqSourceNoWave | kIrqSourceNoRamp | kIrqSourceUnused);
    }
    default:
      return data_latch_;  // nothing drives the bus but the last value written
  }
}

void Gf1::WriteRegister(std::uint8_t reg, std::uint16_t value) {
  const auto byte = static_cast<std::uint8_t>(value >> 8);  // 8-bit registers take the high byte
  if (reg <= kLastVoiceRegister) {
    WriteVoiceRegister(voices_[voice_select_], reg, value);
    return;
  }
  switch (reg) {
    case 0x0E:
      // Five bits plus one give 1..32 voices.
      SetActiveVoices((byte & 0x1F) + 1);
      break;
    case 0x41:
      dma_control_ = byte;
      break;
    case 0x43:
      // Register 43h sets the low 16 bits of the 20-bit DRAM address, and 44h sets bits 16..19
      // from the low nibble of its byte.
      dram_address_ = (dram_address_ & 0xF0000) | value;
      break;
    case 0x44:
      dram_address_ = (dram_address_ & 0x0FFFF) | static_cast<std::uint32_t>(byte & 0x0F) << 16;
      break;
    case 0x45:
      timer_control_ = byte;
      break;
    case 0x49:
      sampling_control_ = byte;
      break;
    case 0x4C:
      WriteReset(byte);
      break;
    default:
      break;
  }
}

void Gf1::WriteVoiceRegister(Gf1Voice& v, std::uint8_t reg, std::uint16_t value) {
  const auto byte = static_cast<std::uint8_t>(value >> 8);
  switch (reg) {
    case 0x00:
      // Bit 7 cannot be written, and setting Stop marks the voice as stopped at once.
      v.control = byte & kVoiceControlWritable;
      if (v.control & kGf1Stop) v.control |= kGf1Stopped;
      break;
    case 0x01:
      v.frequency = value;
      break;
    case 0x02:
      v.start = WithHigh(v.start, value);
      break;
    case 0x03:
      v.start = WithLow(v.start, value & kGf1StartEndLowMask);
      break;
    case 0x04:
      v.end = WithHigh(v.end, value);
      break;
    case 0x05:
      v.end = WithLow(v.end, value & kGf1StartEndLowMask);
      break;
    case 0x06:
      v.ramp_rate = byte;
      // Changing the rate or the volume control restarts the ramp countdown from the new divisor.
      v.ramp_countdown = v.RampDivisor();
      break;
    case 0x07:
      v.ramp_start = byte;
      break;
    case 0x08:
      v.ramp_end = byte;
      break;
    case 0x09:
      v.volume = static_cast<std::uint16_t>(value >> 4);
      break;
    case 0x0A:
      v.address = WithHigh(v.address, value);
      break;
    case 0x0B:
      v.address = WithLow(v.address, value);
      break;
    case 0x0C:
      v.pan = byte & 0x0F;
      break;
    case 0x0D:
      v.volume_control = byte & kVoiceControlWritable;
      if (v.volume_control & kGf1Stop) v.volume_control |= kGf1Stopped;
      v.ramp_countdown = v.RampDivisor();
      break;
    default:
      break;
  }
}

void Gf1::WriteReset(std::uint8_t value) {
  const bool was_running = (reset_ & kResetRun) != 0;
  // Enables can only be set while the chip already runs. Example: stopped, writing 07h leaves 01h,
  // and writing 07h again keeps 07h; writing 06h clears all bits and resets the chip.
  reset_ = value & kResetBits;
  // The DAC and IRQ enables only take while the chip runs: entering reset or
  // leaving it clears them.
  if (!was_running || !(reset_ & kResetRun)) reset_ &= kResetRun;
  if (!(reset_ & kResetRun)) ResetChip();
}

void Gf1::ResetChip() {
  for (Gf1Voice& v : voices_) {
    // Reset stops every voice and its ramp, zeroes the volume, sets pan to 7 and clears the IRQs,
    // but leaves addresses and frequencies as they were.
    v.control = kGf1Stopped;
    v.volume_control = kGf1Stopped;
    v.volume = 0;
    v.pan = 7;
    v.wave_irq = false;
    v.ramp_irq = false;
  }
  dma_control_ = 0;
  timer_control_ = 0;
  sampling_control_ = 0;
  if (active_voices_ != kMinActiveVoices) SetActiveVoices(kMinActiveVoices);
}

// Flags of voices beyond the active count are ignored, and reading here clears nothing.
std::uint8_t Gf1::IrqStatus() const {
  std::uint8_t status = 0;
  for (int i = 0; i < active_voices_; ++i) {
    const Gf1Voice& v = voices_[static_cast<std::size_t>(i)];
    if (v.wave_irq) status |= kIrqWave;
    if (v.ramp_irq) status |= kIrqRamp;
  }
  return status;
}

bool Gf1::Silent() const {
  // The chip is silent unless both the run and DAC bits are set and the mix control's line-out-off
  // bit is clear.
  return (reset_ & (kResetRun | kResetDac)) != (kResetRun | kResetDac) || (mix_control_ & kMixLineOutOff) != 0;
}

}  // namespace glassmag::platform
