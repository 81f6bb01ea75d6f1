#include "player/song_run.h"

#include <chrono>
#include <thread>
#include <vector>

#include "app/magazine.h"
#include "player/end_detector.h"
#include "host/run/stop_signal.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace glassmag::player {
namespace {

constexpr std::uint16_t kCardPort = 0x240;
constexpr platform::Ticks kTicksPerNanosecond = platform::kTicksPerMicrosecond / 1000;

double Seconds(platform::Ticks t) { return static_cast<double>(t) / static_cast<double>(platform::kTicksPerSecond); }

// Where the driver reads its next row, and how many it has read: a row
// step is seen by that count (a jump on row 0 back to its own entry leaves
// the rest as it was).
struct NextRow {
  std::uint32_t rows_read = 0;
  std::uint8_t row = 0;
  std::uint32_t offset = 0;
  bool empty = false;  // the format's empty pattern
};

NextRow NextRowOf(const sound::DriverState& s) {
  return {s.rows_read, s.row_number, s.pattern_paragraph * 16u + s.pattern_offset, s.pattern_paragraph == 0};
}

// Paces the machine against the wall clock for the audio device and hands
// the listener its chance to look and ask at every frame.
class PlayerHost : public platform::Host {
 public:
  PlayerHost(bool realtime, RunListener& listener) : realtime_(realtime), listener_(listener) {}

  void SetProgress(const Progress& p) { progress_ = p; }
  // From here on the emulated time is paced from `now` (the first row).
  void StartClock(platform::Ticks now) {
    epoch_ = now;
    wall_start_ = std::chrono::steady_clock::now();
  }
  Request TakeRequest() {
    Request r = request_;
    request_ = {};
    return r;
  }
  void SetNow(platform::Ticks now) { progress_.seconds = Seconds(now - epoch_); }

  bool OnFrame(platform::Pc& pc, std::uint64_t) override {
    SetNow(pc.Now() > epoch_ ? pc.Now() : epoch_);
    const auto before = std::chrono::steady_clock::now();
    const Request r = listener_.Poll(progress_);
    request_.quit |= r.quit;
    request_.order_step += r.order_step;
    if (realtime_) {
      wall_start_ += std::chrono::steady_clock::now() - before;  // a pause is not played time
      if (pc.Now() > epoch_) {
        std::this_thread::sleep_until(wall_start_ + std::chrono::nanoseconds((pc.Now() - epoch_) / kTicksPerNanosecond));
      }
    }
    return true;
  }

 private:
  bool realtime_;
  RunListener& listener_;
  Progress progress_;
  Request request_;
  platform::Ticks epoch_ = 0;
  std::chrono::steady_clock::time_point wall_start_ = std::chrono::steady_clock::now();
};

// The previous or next entry of the order list that names a pattern.
std::uint16_t StepEntry(const formats::S3mSong& header, std::uint16_t entry, int step) {
  if (step > 0) {
    if (auto next = header.PatternEntryFrom(static_cast<std::uint16_t>(entry + 1))) return *next;
    return header.PatternEntryFrom(0).value_or(entry);
  }
  for (int e = entry - 1; e >= 0; --e) {
    const std::uint8_t value = header.orders[static_cast<std::size_t>(e)];
    if (value < formats::kS3mOrderMarker) return static_cast<std::uint16_t>(e);
  }
  return entry;  // already the first
}

}  // namespace

RunOutcome RunSong(const SongFile& song, const formats::S3mSong& header, const RunSettings& settings,
                   PlayerSink& sink, RunListener& listener) {
  platform::PcConfig config;
  config.card_port = kCardPort;
  config.command = "glassmag-player";
  platform::Pc pc(config);
  sound::WaveTableDriver driver(pc);
  pc.SetAudioSink(&sink);
  PlayerHost host(settings.realtime, listener);
  pc.SetHost(&host);

  RunOutcome outcome;
  const std::span<const std::uint8_t> bytes = song.bytes;
  std::vector<formats::S3mEvent> events;
  pc.Run([&] {
    SoundArgs init;
    init.device = Magazine::kDeviceWaveTable;  // what the magazine itself sends
    init.mixing_rate = Magazine::kMixingRateIndex;
    init.port = kCardPort;
    driver.Command(SoundCommand::kInit, init);
    SoundArgs load;
    load.module = song.bytes.data();
    load.module_size = song.bytes.size();
    if (!driver.Command(SoundCommand::kLoadModule, load)) {
      outcome.end = RunEnd::kRefused;  // the checks before should have said why
      pc.Terminate(0);
    }
    SoundArgs order;
    order.order = static_cast<std::uint8_t>(settings.start_entry);
    driver.Command(SoundCommand::kSetOrder, order);

    // Loading took emulated time that nobody hears: the sound starts here.
    pc.gf1()->Flush();
    sink.Open();
    const sound::DriverState& s = driver.state();
    SongEnds ends(header.order_count);
    ends.Restart(s);
    unsigned ends_seen = 0;
    const platform::Ticks t0 = pc.Now();
    host.StartClock(t0);
    // A song that is to end stops at the latest after the longest --seconds
    // takes, whatever its rows do.
    const bool bounded = settings.seconds || settings.loops != 0;
    const double limit_s = settings.seconds.value_or(settings.longest_seconds);
    const auto limit = static_cast<platform::Ticks>(limit_s * static_cast<double>(platform::kTicksPerSecond));

    NextRow next = NextRowOf(s);
    std::uint16_t entry = EntryOf(s);
    bool first = true;
    bool ending = false;
    for (;;) {
      if (first) {
        driver.Command(SoundCommand::kStart, SoundArgs{});
        first = false;
      } else {
        pc.Idle();
      }
      const platform::Ticks now = pc.Now();
      if (s.rows_read != next.rows_read) {
        // The song ended with the row before: this row step starts it again.
        if (ending) {
          outcome.end = RunEnd::kSongEnd;
          break;
        }
        // A row was read where the driver stood before.
        events.clear();
        if (!next.empty) formats::ReadS3mRow(bytes, next.offset, events);
        const std::uint8_t pattern = entry < header.orders.size() ? header.orders[entry] : 0;
        listener.OnRow({entry, pattern, next.row, events});
        outcome.last = {entry, pattern, next.row, Seconds(now - t0), s.tick_rate, s.speed};
        host.SetProgress(outcome.last);
        // The driver moves on at the end of a pattern's last row; the song
        // ends when the next row step would begin it again.
        if (ends.AfterRowStep(s) && settings.loops != 0 && ++ends_seen >= settings.loops) ending = true;
        entry = EntryOf(s);
        if (settings.loops != 0 && ends.Overrun()) {
          outcome.end = RunEnd::kNoEnd;
          outcome.rows_overrun = true;
          break;
        }
        next = NextRowOf(s);
      }
      if (bounded && now - t0 >= limit) {
        outcome.end = settings.seconds ? RunEnd::kTimeLimit : RunEnd::kNoEnd;
        break;
      }
      if (sink.Failed()) {
        outcome.end = RunEnd::kOutputFailed;
        break;
      }
      if (const int signal = host::StopSignal(); signal != 0) {
        outcome.end = RunEnd::kSignal;
        outcome.signal = signal;
        break;
      }
      const Request request = host.TakeRequest();
      if (request.quit) {
        outcome.end = RunEnd::kQuit;
        break;
      }
      if (request.order_step != 0) {
        std::uint16_t target = StepEntry(header, entry, request.order_step);
        if (target > 0xFF) target = entry;  // SetOrder takes an 8-bit entry
        SoundArgs to;
        to.order = static_cast<std::uint8_t>(target);
        driver.Command(SoundCommand::kSetOrder, to);
        entry = target;
        ends.Restart(s);
        next = NextRowOf(s);
      }
    }
    outcome.seconds = Seconds(pc.Now() - t0);
    if (outcome.end == RunEnd::kTimeLimit || (outcome.end == RunEnd::kNoEnd && !outcome.rows_overrun)) {
      outcome.seconds = limit_s;
    }
    pc.gf1()->Flush();
    pc.Terminate(0);
  });
  return outcome;
}

}  // namespace glassmag::player
