// The GF1 wave-table card: 32 voices playing 8- or 16-bit samples from 1 MB
// of on-board DRAM, each with its own pitch, volume ramp and pan, mixed to
// 16-bit stereo at 617,400 / (active voices) samples a second.
//
// Ports, relative to the base port P (210h..260h):
//
// | port   | dir | register                                                 |
// |--------|-----|----------------------------------------------------------|
// | P+000h | w   | mix control: bit 0 line in off, bit 1 line out off,      |
// |        |     | bit 2 microphone on (power-on 0Bh: output off)           |
// | P+006h | r   | IRQ status: bit 5 a voice reached its end, bit 6 a       |
// |        |     | volume ramp reached its bound (IRQ-enabled voices only)  |
// | P+102h | rw  | voice select, 0..31                                      |
// | P+103h | rw  | register select                                          |
// | P+104h | rw  | data, low byte (a 16-bit OUT writes P+104h and P+105h)   |
// | P+105h | rw  | data, high byte; an 8-bit register's value. A write here |
// |        |     | performs the register write with both bytes              |
// | P+107h | rw  | DRAM byte at the DRAM address (no auto-increment)        |
//
// Registers (write the number; read a voice register as number + 80h):
//
// | reg | bits | register                                                    |
// |-----|------|-------------------------------------------------------------|
// | 00h | 8    | voice control: 0 stopped, 1 stop, 2 16-bit data, 3 loop,    |
// |     |      | 4 bidirectional, 5 IRQ enable, 6 decreasing, 7 IRQ pending  |
// | 01h | 16   | frequency control: bits 15..1 the address increment per     |
// |     |      | output sample, 6.9 fixed point (1024 = one byte a sample)   |
// | 02h | 16   | loop start, high: address bits 19..7 in bits 12..0          |
// | 03h | 16   | loop start, low: address bits 6..0 in bits 15..9, fraction  |
// |     |      | bits in 8..5                                                |
// | 04h | 16   | end, high (as 02h)                                          |
// | 05h | 16   | end, low (as 03h)                                           |
// | 06h | 8    | volume ramp rate: bits 5..0 increment, bits 7..6 one update |
// |     |      | every 1, 8, 64 or 512 output samples                        |
// | 07h | 8    | volume ramp start: a volume's bits 15..8                    |
// | 08h | 8    | volume ramp end: a volume's bits 15..8                      |
// | 09h | 16   | current volume: bits 15..12 exponent, 11..4 mantissa        |
// | 0Ah | 16   | current address, high (as 02h)                              |
// | 0Bh | 16   | current address, low: bits 15..9 address, 8..0 fraction     |
// | 0Ch | 8    | pan: 0 full left .. 15 full right                           |
// | 0Dh | 8    | volume control: 0 stopped, 1 stop, 2 roll over, 3 loop,     |
// |     |      | 4 bidirectional, 5 IRQ enable, 6 decreasing, 7 IRQ pending  |
// | 0Eh | 8    | active voices: bits 4..0 = count - 1 (14..32; fewer is 14); |
// |     |      | reads back with bits 7..5 set                               |
// | 41h | 8    | DRAM DMA control (no DMA is done); reading clears its IRQ   |
// | 43h | 16   | DRAM address bits 15..0                                     |
// | 44h | 8    | DRAM address bits 19..16 in bits 3..0                       |
// | 45h | 8    | timer control (the timers are not run)                      |
// | 49h | 8    | sampling control (no sampling is done)                      |
// | 4Ch | 8    | reset: bit 0 run (0 holds the chip in reset), bit 1 DAC on, |
// |     |      | bit 2 voice IRQs on. Entering or leaving reset clears 1, 2  |
// | 8Fh | 8    | voice IRQ source, read to clear: bits 4..0 the voice,       |
// |     |      | bit 6 clear = its ramp IRQ, bit 7 clear = its wave IRQ      |
//
// Reset (4Ch bit 0 written 0) stops every voice and its ramp, sets their
// volume to 0 and pan to 7, and sets 14 active voices. In reset the voices
// stand still and the card outputs silence, as it does without the DAC (4Ch
// bit 1) or with line out off (mix control bit 1).
//
// Each output sample, every active voice contributes its interpolated sample
// times its volume, panned, whether it plays or not (a stopped voice holds
// its last sample); then its address and ramp move on. The log volume turns
// linear by the chip's rule: 2^exponent × (256 + mantissa) / 256, full scale
// at exponent 16. Pan attenuates one side in the same log scale.
// The sum then passes the line output's coupling stage (gf1_line_out.h),
// which takes away any constant offset, and is limited to 16 bits (a sink
// may ask for the sums before that limit as well).
//
// The card computes lazily: on every port access and at its own event (every
// kBlockFrames output samples) it mixes up to the present and hands finished
// blocks to its audio sink. Output sample k of the current rate falls at the
// first instant at which k whole sample periods have passed since the rate
// was set, so the stream never drifts.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/gf1_line_out.h"
#include "platform/gf1_voice.h"
#include "platform/internal/device.h"
#include "platform/internal/zeroed_array.h"

namespace glassmag::platform {

class Gf1 : public PortDevice, public TimedDevice {
 public:
  static constexpr int kVoices = 32;
  static constexpr int kMinActiveVoices = 14;
  static constexpr std::uint32_t kDramBytes = 1u << 20;
  static constexpr std::uint64_t kMasterClockHz = 617'400;  // output samples a second × active voices
  static constexpr std::uint32_t kBlockFrames = 512;        // stereo samples per block to the sink

  static constexpr std::uint16_t kMixControl = 0x000;
  static constexpr std::uint16_t kIrqStatus = 0x006;
  static constexpr std::uint16_t kVoiceSelect = 0x102;
  static constexpr std::uint16_t kRegisterSelect = 0x103;
  static constexpr std::uint16_t kDataLow = 0x104;
  static constexpr std::uint16_t kDataHigh = 0x105;
  static constexpr std::uint16_t kDramData = 0x107;

  Gf1(const Clock& clock, std::uint16_t base_port);

  // The ports the card answers at its base port.
  std::array<std::uint16_t, 7> Ports() const;
  std::uint8_t ReadPort(std::uint16_t port) override;
  void WritePort(std::uint16_t port, std::uint8_t value) override;
  Ticks NextEventTime() const override { return next_event_; }
  void FireEvent() override;

  void SetSink(AudioSink* sink) {
    sink_ = sink;
    wide_block_.assign(sink != nullptr && sink->WantsWideSamples() ? kBlockFrames * 2 : 0, 0);
    voice_blocks_.assign(sink != nullptr && sink->WantsVoiceSums() ? kVoices * kBlockFrames * 2 : 0, 0);
    voice_line_outs_.assign(voice_blocks_.empty() ? 0 : kVoices, Gf1LineOut{});
  }
  // Voices left out of the sum (bit v for voice v) still move on as they
  // would, unheard: the rest sound as they do with all of them.
  void SetHeardVoices(std::uint32_t mask) { heard_voices_ = mask; }
  // Mixes up to now and hands the unfinished block to the sink (at the end of
  // a run, so that no sound is left behind).
  void Flush();

  std::uint16_t base_port() const { return base_; }
  int ActiveVoices() const { return active_voices_; }
  // Whole samples a second at the current number of active voices.
  std::uint32_t OutputRate_hz() const { return static_cast<std::uint32_t>(kMasterClockHz / active_voices_); }
  // Output samples computed since power-on.
  std::uint64_t FramesMixed() const { return frames_total_; }
  std::span<const std::uint8_t> Dram() const { return dram_; }
  const Gf1Voice& Voice(int v) const { return voices_[static_cast<std::size_t>(v & (kVoices - 1))]; }

 private:
  // gf1.cpp: registers and DRAM
  std::uint16_t ReadRegister(std::uint8_t reg);
  void WriteRegister(std::uint8_t reg, std::uint16_t value);
  void WriteVoiceRegister(Gf1Voice& voice, std::uint8_t reg, std::uint16_t value);
  void WriteReset(std::uint8_t value);
  void ResetChip();
  std::uint8_t IrqStatus() const;
  bool Silent() const;

  // gf1_mix.cpp: time and the mixer
  void CatchUp();
  void SetActiveVoices(int count);
  void StartEpoch();
  std::uint64_t FramesDueAt(Ticks t) const;
  Ticks TimeOfFrame(std::uint64_t frame) const;
  void MixFrames(std::uint32_t count);
  void MixAndFilter(std::uint32_t count, std::int16_t* out);
  void MixVoices(std::span<std::int32_t> accumulator);
  // Where `voice`'s share of the block being filled goes (stems only).
  std::int32_t* VoicePart(int voice);
  void ClearVoicePart(int voice, std::size_t samples);
  void VoicePartsOut(std::size_t samples);
  void EmitBlock();
  void UpdateNextEvent();

  const Clock& clock_;
  const std::uint16_t base_;
  ZeroedArray<std::uint8_t> dram_;
  std::array<Gf1Voice, kVoices> voices_{};

  std::uint8_t mix_control_ = 0x0B;
  std::uint8_t voice_select_ = 0;
  std::uint8_t register_select_ = 0;
  std::uint16_t data_latch_ = 0;
  std::uint32_t dram_address_ = 0;
  std::uint8_t reset_ = 0x00;  // power-on: held in reset
  std::uint8_t dma_control_ = 0;
  std::uint8_t timer_control_ = 0;
  std::uint8_t sampling_control_ = 0;
  int active_voices_ = kMinActiveVoices;

  // Time: output samples are counted from an epoch set when the rate changes.
  // Sample k falls k × frame_den_ / frame_num_ ticks after it (the sample
  // period as a reduced fraction, so that the products fit 64 bits for more
  // than an hour and no 128-bit division is made on the port access path).
  Ticks epoch_ = 0;
  std::uint64_t frame_num_ = 1;
  std::uint64_t frame_den_ = 1;
  std::uint64_t frames_since_epoch_ = 0;
  std::uint64_t frames_total_ = 0;
  Ticks next_frame_time_ = 0;  // before this instant no sample is due
  Ticks next_event_ = kNever;
  std::uint64_t next_event_frame_ = ~std::uint64_t{0};  // the sample next_event_ was computed for

  AudioSink* sink_ = nullptr;
  std::uint32_t block_fill_ = 0;  // stereo samples waiting in block_
  std::vector<std::int16_t> block_;
  std::vector<std::int32_t> wide_block_;  // the same before the 16-bit limit, for sinks that want it
  std::vector<std::int32_t> accumulator_;
  std::vector<std::int32_t> voice_blocks_;   // each voice's part of the block, for sinks that want it
  std::vector<Gf1LineOut> voice_line_outs_;  // each part's own line output stage
  std::uint32_t heard_voices_ = ~std::uint32_t{0};
  Gf1LineOut line_out_;
};

}  // namespace glassmag::platform
