// Any bytes as a song: the checker reports on it, the loader accepts or
// refuses it (and accepts every song the checker passes), and about one
// emulated second of what it accepted plays, without reading outside the
// module or any of the driver's tables.
//
// The sequencer's ticks (one second's worth at the song's tempo) are driven
// directly rather than by the timer interrupt, with 1 ms of the card's
// mixing between them: enough for its voices to reach short samples' ends
// and loops, at a twentieth of the cost of real time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/finding.h"
#include "formats/s3m.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace {

using glassmag::SoundArgs;
using glassmag::SoundCommand;

constexpr std::uint16_t kCardPort = 0x240;
constexpr std::uint8_t kWaveTableInit = 0x41;  // device 1 with the magazine's option bit
constexpr std::uint8_t kMixingRateIndex = 5;
constexpr int kMinTicksPerSecond = 19;  // what the slowest timer rate still gives

constexpr platform::Ticks kTickGap = platform::kTicksPerSecond / 1000;  // 1 ms of mixing between ticks

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's length, so that a read one byte past the
  // module's end is caught.
  const std::vector<std::uint8_t> module(data, data + size);
  glassmag::formats::Report report;
  const bool playable = glassmag::formats::CheckS3m(module, "song.s3m", report);
  if (playable == report.HasErrors()) __builtin_trap();
  for (const auto& finding : report.findings()) (void)glassmag::formats::FormatFinding(finding);

  // One PC for every input (building one costs more than a second of
  // music); a fresh driver each time, so that no input inherits another's
  // play state. Stop at the end puts the timer vector back.
  static platform::Pc pc;
  glassmag::sound::WaveTableDriver driver(pc);

  SoundArgs init;
  init.device = kWaveTableInit;
  init.mixing_rate = kMixingRateIndex;
  init.port = kCardPort;
  if (!driver.Command(SoundCommand::kInit, init)) __builtin_trap();
  SoundArgs load;
  load.module = module.data();
  load.module_size = module.size();
  if (!driver.Command(SoundCommand::kLoadModule, load)) {
    if (playable) __builtin_trap();  // the player would refuse what the checker passed
    (void)glassmag::sound::Describe(driver.last_load().error);
    return 0;
  }
  if (!driver.Command(SoundCommand::kStart, SoundArgs{})) __builtin_trap();
  pc.Cli();  // the ticks come from here, not from the timer

  const int ticks = driver.state().tick_rate < kMinTicksPerSecond ? kMinTicksPerSecond : driver.state().tick_rate;
  for (int i = 0; i < ticks; ++i) {
    driver.sequencer().SequencerTick();
    pc.Advance(kTickGap);
  }
  driver.Command(SoundCommand::kStop, SoundArgs{});
  return 0;
}
