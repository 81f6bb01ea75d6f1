#include "sound/sound_driver.h"

namespace glassmag::sound {

const std::array<WaveTableDriver::Handler, 9> WaveTableDriver::kHandlers = {
    &WaveTableDriver::Nothing,     // 0 None
    &WaveTableDriver::Init,        // 1
    &WaveTableDriver::Start,       // 2
    &WaveTableDriver::Stop,        // 3
    &WaveTableDriver::Nothing,     // 4 Poll
    &WaveTableDriver::Nothing,     // 5 Hold
    &WaveTableDriver::Nothing,     // 6 Resume
    &WaveTableDriver::LoadModule,  // 7
    &WaveTableDriver::SetOrder,    // 8
};

WaveTableDriver::WaveTableDriver(platform::Pc& pc)
    : pc_(pc),
      gf1_(pc),
      timer_(pc),
      sequencer_(pc, state_, gf1_, timer_),
      tick_address_(pc.PlaceRoutine([this] { sequencer_.SequencerTick(); })) {}

bool WaveTableDriver::Command(SoundCommand command, const SoundArgs& args) {
  const auto code = static_cast<std::size_t>(command);
  if (code >= kHandlers.size()) return true;  // unknown codes do nothing
  return (this->*kHandlers[code])(args);
}

bool WaveTableDriver::Init(const SoundArgs& args) {
  state_.device_code = args.device & kDeviceCodeMask;
  state_.card_port = args.port;
  // Only the wave-table card is driven; any other device is refused.
  if (state_.device_code != kWaveTableDevice) return false;
  gf1_.set_port(args.port);
  gf1_.Gf1Reset();
  tick_handler_ = tick_address_;
  return true;
}

bool WaveTableDriver::Start(const SoundArgs&) {
  pc_.Out(kPicMask, platform::pc::kAllLinesUnmasked);
  if (state_.Flag(flags::kPlaying)) return true;
  // Without Init there is no handler to hook, and a module that failed to
  // load has no position to play from.
  if (tick_handler_ == 0 || !state_.module_loaded) return false;
  state_.SetFlag(flags::kPlaying);
  sequencer_.RowStep();
  TickTimer::RestartRowTimer(state_);

  pc_.Cli();
  saved_timer_vector_ = pc_.Peek32(0, kTimerVectorOffset);
  pc_.Poke16(0, kTimerVectorOffset, static_cast<std::uint16_t>(tick_handler_));
  pc_.Poke16(0, kTimerVectorOffset + 2, static_cast<std::uint16_t>(tick_handler_ >> 16));
  pc_.Sti();
  pc_.Out(kPicCommand, kEndOfInterrupt);

  timer_.ProgramTickTimer(state_.tick_rate);
  return true;
}

bool WaveTableDriver::Stop(const SoundArgs&) {
  if (!state_.Flag(flags::kPlaying)) return true;
  state_.ClearFlag(flags::kPlaying);
  pc_.Cli();
  pc_.Poke16(0, kTimerVectorOffset, static_cast<std::uint16_t>(saved_timer_vector_));
  pc_.Poke16(0, kTimerVectorOffset + 2, static_cast<std::uint16_t>(saved_timer_vector_ >> 16));
  pc_.Sti();
  pc_.Out(kPicCommand, kEndOfInterrupt);
  pc_.Out(kPitControl, kSquareWave);
  pc_.Out(kPitCounter0, 0x00);  // divisor 0: 65536, the BIOS's 18.2 Hz
  pc_.Out(kPitCounter0, 0x00);
  gf1_.Gf1Reset();
  return true;
}

bool WaveTableDriver::LoadModule(const SoundArgs& args) {
  last_load_ = sound::LoadModule(state_, gf1_, ModuleView(args.module, args.module_size));
  return last_load_.ok();
}

bool WaveTableDriver::SetOrder(const SoundArgs& args) {
  if (!state_.module_loaded) return false;
  // The tick must not see the new pattern with the old offset.
  const bool interrupts = pc_.InterruptFlag();
  pc_.Cli();
  state_.order_position = args.order;
  sequencer_.NextOrder();
  if (interrupts) pc_.Sti();
  return true;
}

}  // namespace glassmag::sound
