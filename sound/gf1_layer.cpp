/*
 * Wraps every port access to the card. A register is written by putting its number at base+103h
 * and then the data at +104h or +105h. Voice registers act on whichever voice was last selected,
 * so each per-voice method calls SelectVoice first. Reset, DRAM access and upload, frequency, pan,
 * volume ramps, and voice start and stop are built on these few accessors. port_ must be set
 * before any call, since Port adds it to every offset.
 */
#include "sound/internal/gf1_layer.h"

#include "sound/pitch_tables.h"

namespace glassmag::sound {

using namespace gf1;

namespace {
// The silence of an unsigned 8-bit sample: what fills the upload past the
// end of the module image.
constexpr std::uint8_t kUnsignedSilence = 0x80;
// The addition wraps in 8 bits and flips the top bit: unsigned 80h goes up as 00h, and 00h goes up
// as 80h.
constexpr std::uint8_t kSignFlip = 0x80;
}  // namespace

void Gf1Layer::SelectVoice(int voice) { pc_.Out(Port(kVoiceSelect), static_cast<std::uint8_t>(voice)); }

void Gf1Layer::Write8(std::uint8_t reg, std::uint8_t value) {
  pc_.Out(Port(kRegisterSelect), reg);
  pc_.Out(Port(kData8), value);
}

void Gf1Layer::Write16(std::uint8_t reg, std::uint16_t value) {
  pc_.Out(Port(kRegisterSelect), reg);
  pc_.OutWord(Port(kData16), value);
}

std::uint8_t Gf1Layer::Read8(std::uint8_t reg) {
  pc_.Out(Port(kRegisterSelect), reg);
  return pc_.In(Port(kData8));
}

std::uint16_t Gf1Layer::Read16(std::uint8_t reg) {
  pc_.Out(Port(kRegisterSelect), reg);
  const std::uint8_t low = pc_.In(Port(kData16));
  const std::uint8_t high = pc_.In(Port(kData8));
  // For example, a low byte of 20h and a high byte of 4Eh give 4E20h.
  return static_cast<std::uint16_t>(high << 8 | low);
}

void Gf1Layer::Gf1Delay() {
  for (int i = 0; i < kDelayReads; ++i) pc_.In(kDelayPort);
}

void Gf1Layer::Gf1Reset() {
  // The card is held in reset and then released, with the delay reads between the steps.
  Write8(kReset, 0x00);
  Gf1Delay();
  Write8(kReset, 0x01);
  Gf1Delay();
  Write8(kDmaControl, 0x00);
  Write8(kTimerControl, 0x00);
  Write8(kSamplingControl, 0x00);
  Write8(kActiveVoices, kSixteenVoices);
  // Reading these clears whatever the card had pending.
  pc_.In(Port(kIrqStatus));
  Read8(kDmaControl);
  Read8(kSamplingControl);
  Read8(kIrqSource);
  // All 32 voices are stopped, highest first, along with their volume ramps.
  for (int voice = kVoices - 1; voice >= 0; --voice) {
    SelectVoice(voice);
    Write8(kVoiceControl, kVoiceStopped);
    Write8(kVolumeControl, kRampStopped);
  }
  // The status is read again once the voices are stopped.
  Read8(kDmaControl);
  Read8(kSamplingControl);
  Read8(kIrqSource);
  Write8(kReset, kRunWithOutput);
  // Only the first 16 voices get a ramp rate and a starting current volume.
  for (int voice = 0; voice < kActiveVoiceCount; ++voice) {
    SelectVoice(voice);
    Write8(kRampRate, kFastestRamp);
    Write16(kCurrentVolume, 0x4E20);
  }
  pc_.Out(Port(kMixControl), kLineOutOnly);
}

void Gf1Layer::Gf1PokeDram(std::uint32_t address, std::uint8_t value) {
  // Bits 0-15 of the address go to register 43h and bits 16-19 to 44h. For example, 10000h writes
  // low 0000h and bank 01h, which is why the probe's second byte lands in another bank.
  Write16(kDramLow, static_cast<std::uint16_t>(address));
  Write8(kDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  pc_.Out(Port(kDramData), value);
}

std::uint8_t Gf1Layer::Gf1PeekDram(std::uint32_t address) {
  Write16(kDramLow, static_cast<std::uint16_t>(address));
  Write8(kDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  return pc_.In(Port(kDramData));
}

std::uint32_t Gf1Layer::Gf1Upload(std::span<const std::uint8_t> source, std::uint16_t count, std::uint32_t address) {
  Write8(kDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  // The loop always runs count times; once source runs out, the silence byte fills the rest.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = i < source.size() ? source[i] : kUnsignedSilence;
    // The low address is written for every byte, but the bank only when it changes. For example,
    // at FFFFh the next address is 10000h, so bank 01h is written before the following byte, and
    // it is not written after the last byte.
    Write16(kDramLow, static_cast<std::uint16_t>(address));
    pc_.Out(Port(kDramData), static_cast<std::uint8_t>(byte + kSignFlip));
    ++address;
    // Crossing a 64 KB boundary: the bank bits change before the next byte.
    if ((address & 0xFFFF) == 0 && i + 1 < count) Write8(kDramHigh, static_cast<std::uint8_t>((address >> 16) & 0x0F));
  }
  // The result is one past the last byte written.
  return address;
}

void Gf1Layer::Gf1SetFrequency(int voice, std::uint16_t period) {
  const std::uint16_t fc = FrequencyControl(period);
  // A control value of 0 leaves the voice's frequency as it was.
  if (fc == 0) return;
  SelectVoice(voice);
  Write16(kFrequency, fc);
}

void Gf1Layer::Gf1SetPan(int voice, std::uint8_t pan) {
  SelectVoice(voice);
  Write8(kPan, pan);
}

void Gf1Layer::Gf1RampVolume(int voice, std::uint16_t target) {
  SelectVoice(voice);
  Write8(kVolumeControl, kRampStopped);
  // The ramp is stopped before the current level is read through the read register. Only the high
  // bytes are compared, so 4E20h against 4E80h does nothing.
  const std::uint8_t current = static_cast<std::uint8_t>(Read16(kCurrentVolume + kReadVoice) >> 8);
  const std::uint8_t wanted = static_cast<std::uint8_t>(target >> 8);
  if (current == wanted) return;
  const bool up = current < wanted;
  // The start is always the lower level and the control bit gives the direction. Current 30h with
  // wanted 80h ramps up from 30h to 80h, and the reverse ramps down between the same two values.
  Write8(kRampStart, up ? current : wanted);
  Write8(kRampEnd, up ? wanted : current);
  Write8(kRampRate, kFastestRamp);
  Write8(kVolumeControl, up ? kRampUp : kRampDown);
}

void Gf1Layer::Gf1StartVoice(int voice, const SamplePlacement& sample, std::uint32_t offset) {
  SelectVoice(voice);
  // For example, start 1000h with offset 2000h gives 3000h, which is written as high 60h and low
  // 0000h.
  const std::uint32_t start = sample.start + offset;
  Write16(kCurrentHigh, AddressHigh(start));
  Write16(kCurrentLow, AddressLow(start));
  Write16(kLoopStartHigh, AddressHigh(sample.loop_start));
  Write16(kLoopStartLow, AddressLow(sample.loop_start));
  Write16(kEndHigh, AddressHigh(sample.end));
  Write16(kEndLow, AddressLow(sample.end));
  // The control register is written last, after every address register is in place.
  Write8(kVoiceControl, sample.voice_mode);
}

void Gf1Layer::Gf1StopVoice(int voice) {
  SelectVoice(voice);
  const std::uint8_t control = Read8(kVoiceControl + kReadVoice);
  // The other control bits are kept and only the stop bits are added.
  Write8(kVoiceControl, control | kVoiceStopped);
}

std::uint16_t Gf1Layer::ReadCurrentVolume() { return Read16(kCurrentVolume + kReadVoice); }

}  // namespace glassmag::sound
