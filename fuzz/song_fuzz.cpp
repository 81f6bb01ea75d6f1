// Any bytes as a song: the checker reports on it, the loader accepts or
// refuses it (and accepts every song the checker passes), and about one
// emulated second of what it accepted plays, without reading outside the
// module or any of the driver's tables.
//
// Then the song's first pass runs on, row by row, to where the player's end
// detection ends it: within the rows any pass can read (so the player never
// plays it for ever), unless the checker reported a loop the driver plays
// for ever; and for a song the checker passes, after exactly as many rows
// as the checker's own trace of the pass counts (the first pass: the ticks
// play on past it, and a later pass is only the part that loops).
//
// The sequencer's ticks (one second's worth at the song's tempo) are driven
// directly rather than by the timer interrupt, with 1 ms of the card's
// mixing between them: enough for its voices to reach short samples' ends
// and loops, at a twentieth of the cost of real time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/finding.h"
#include "formats/s3m.h"
#include "platform/pc.h"
#include "player/end_detector.h"
#include "player/song_differences.h"
#include "sound/sound_driver.h"

namespace {

using glassmag::sound::SoundArgs;
using glassmag::sound::SoundCommand;

constexpr std::uint16_t kCardPort = 0x240;
constexpr std::uint8_t kWaveTableInit = 0x41;  // device 1 with the magazine's option bit
constexpr std::uint8_t kMixingRateIndex = 5;
constexpr int kMinTicksPerSecond = 19;  // what the slowest timer rate still gives

constexpr glassmag::platform::Ticks kTickGap =
    glassmag::platform::kTicksPerSecond / 1000;  // 1 ms of mixing between ticks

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
  static glassmag::platform::Pc pc;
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
  const glassmag::sound::DriverState& s = driver.state();
  glassmag::player::SongEnds ends(s.order_count);
  ends.Restart(s);
  std::uint32_t rows_seen = s.rows_read;
  bool ended = false;
  std::uint64_t first_pass_rows = 0;  // later passes replay only the loop back
  auto watch = [&] {
    if (s.rows_read == rows_seen) return;
    rows_seen = s.rows_read;
    if (ends.AfterRowStep(s) && !ended) {
      ended = true;
      first_pass_rows = ends.last_pass_rows();
    }
  };
  if (!driver.Command(SoundCommand::kStart, SoundArgs{})) __builtin_trap();
  pc.Cli();  // the ticks come from here, not from the timer
  watch();

  const int ticks = s.tick_rate < kMinTicksPerSecond ? kMinTicksPerSecond : s.tick_rate;
  for (int i = 0; i < ticks; ++i) {
    driver.sequencer().SequencerTick();
    pc.Advance(kTickGap);
    watch();
  }
  // The rest of the pass by row steps alone: no effect of a tick moves the
  // play position, so the rows read are those the timer would bring.
  while (!ended && !ends.Overrun()) {
    driver.sequencer().RowStep();
    watch();
  }
  driver.Command(SoundCommand::kStop, SoundArgs{});
  glassmag::formats::Report quiet;
  const auto song = glassmag::formats::ReadS3m(module, "song.s3m", quiet);
  if (!ended) {
    // The player would have stopped at its last resort: only a loop that
    // the checker names may get there.
    bool loop_reported = false;
    if (song) glassmag::player::ReportS3mDifferences(*song, module, "song.s3m", report);
    for (const auto& f : report.findings()) loop_reported |= f.what.find("for ever") != std::string::npos;
    if (!loop_reported) __builtin_trap();
  } else if (playable) {
    if (!song || glassmag::player::TraceS3mPass(*song, module).rows != first_pass_rows) __builtin_trap();
  }
  return 0;
}
