#include "player/song_run.h"

#include <chrono>
#include <thread>
#include <vector>

#include "app/magazine.h"
#include "formats/s3m.h"
#include "host/run/stop_signal.h"
#include "platform/gf1.h"
#include "platform/pc.h"
#include "player/end_detector.h"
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
  return {s.rows_read, s.row_number, s.pattern_paragraph * formats::kS3mParagraphBytes + s.pattern_offset,
          s.pattern_paragraph == 0};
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
    request_.reload |= r.reload;
    request_.order_step += r.order_step;
    if (realtime_) {
      wall_start_ += std::chrono::steady_clock::now() - before;  // a pause is not played time
      if (pc.Now() > epoch_) {
        std::this_thread::sleep_until(wall_start_ +
                                      std::chrono::nanoseconds((pc.Now() - epoch_) / kTicksPerNanosecond));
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

// One song's run inside the emulated program: the magazine's commands to
// start it, then row by row until an end, then the sound up to the end.
class SongPlay {
 public:
  SongPlay(platform::Pc& pc, sound::WaveTableDriver& driver, PlayerHost& host, const SongFile& song,
           const formats::S3mSong& header, const RunSettings& settings, PlayerSink& sink, RunListener& listener)
      : pc_(pc),
        driver_(driver),
        host_(host),
        song_(song),
        header_(header),
        settings_(settings),
        sink_(sink),
        listener_(listener),
        state_(driver.state()),
        ends_(header.order_count) {}

  RunOutcome Run() {
    if (Start()) {
      Play();
      End();
    }
    return outcome_;
  }

 private:
  // Init, LoadModule, SetOrder as the magazine sends them; false when the
  // driver refused the song.
  bool Start() {
    sound::SoundArgs init;
    init.device = app::Magazine::kDeviceWaveTable;  // what the magazine itself sends
    init.mixing_rate = app::Magazine::kMixingRateIndex;
    init.port = kCardPort;
    driver_.Command(sound::SoundCommand::kInit, init);
    sound::SoundArgs load;
    load.module = song_.bytes.data();
    load.module_size = song_.bytes.size();
    if (!driver_.Command(sound::SoundCommand::kLoadModule, load)) {
      outcome_.end = RunEnd::kRefused;  // the checks before should have said why
      return false;
    }
    sound::SoundArgs order;
    order.order = static_cast<std::uint8_t>(settings_.start_entry);
    driver_.Command(sound::SoundCommand::kSetOrder, order);

    // Loading took emulated time that nobody hears: the sound starts here.
    pc_.gf1()->Flush();
    sink_.Open();
    ends_.Restart(state_);
    t0_ = pc_.Now();
    host_.StartClock(t0_);
    // A song that is to end stops at the latest after the longest --seconds
    // takes, whatever its rows do.
    bounded_ = settings_.seconds || settings_.loops != 0;
    limit_s_ = settings_.seconds.value_or(settings_.longest_seconds);
    limit_ = static_cast<platform::Ticks>(limit_s_ * static_cast<double>(platform::kTicksPerSecond));
    next_ = NextRowOf(state_);
    entry_ = EntryOf(state_);
    return true;
  }

  void Play() {
    driver_.Command(sound::SoundCommand::kStart, sound::SoundArgs{});
    for (;;) {
      if (state_.rows_read != next_.rows_read && !RowStep()) return;
      if (const std::optional<RunEnd> end = Stopped()) {
        outcome_.end = *end;
        return;
      }
      if (!FollowRequest()) return;
      pc_.Idle();
    }
  }

  // A row was read where the driver stood before; false when the song
  // has ended.
  bool RowStep() {
    // The song ended with the row before: this row step starts it again.
    if (ending_) {
      outcome_.end = RunEnd::kSongEnd;
      return false;
    }
    events_.clear();
    if (!next_.empty) formats::ReadS3mRow(song_.bytes, next_.offset, events_);
    const std::uint8_t pattern = entry_ < header_.orders.size() ? header_.orders[entry_] : 0;
    listener_.OnRow({entry_, pattern, next_.row, events_});
    outcome_.last = {entry_, pattern, next_.row, Seconds(pc_.Now() - t0_), state_.tick_rate, state_.speed};
    host_.SetProgress(outcome_.last);
    // The driver moves on at the end of a pattern's last row; the song
    // ends when the next row step would begin it again.
    if (ends_.AfterRowStep(state_) && settings_.loops != 0 && ++ends_seen_ >= settings_.loops) ending_ = true;
    entry_ = EntryOf(state_);
    if (settings_.loops != 0 && ends_.Overrun()) {
      outcome_.end = RunEnd::kNoEnd;
      outcome_.rows_overrun = true;
      return false;
    }
    next_ = NextRowOf(state_);
    return true;
  }

  // The time limit, a failed output or a signal.
  std::optional<RunEnd> Stopped() {
    if (bounded_ && pc_.Now() - t0_ >= limit_) return settings_.seconds ? RunEnd::kTimeLimit : RunEnd::kNoEnd;
    if (sink_.Failed()) return RunEnd::kOutputFailed;
    if (const int signal = host::StopSignal(); signal != 0) {
      outcome_.signal = signal;
      return RunEnd::kSignal;
    }
    return std::nullopt;
  }

  // The listener's keys (and a save of the song, with --watch); false when
  // they end the run.
  bool FollowRequest() {
    const Request request = host_.TakeRequest();
    if (request.quit || request.reload) {
      outcome_.end = request.quit ? RunEnd::kQuit : RunEnd::kReload;
      return false;
    }
    if (request.order_step != 0) {
      std::uint16_t target = StepEntry(header_, entry_, request.order_step);
      if (target > 0xFF) target = entry_;  // SetOrder takes an 8-bit entry
      sound::SoundArgs to;
      to.order = static_cast<std::uint8_t>(target);
      driver_.Command(sound::SoundCommand::kSetOrder, to);
      entry_ = target;
      ends_.Restart(state_);
      next_ = NextRowOf(state_);
    }
    return true;
  }

  void End() {
    outcome_.seconds = Seconds(pc_.Now() - t0_);
    if (outcome_.end == RunEnd::kTimeLimit || (outcome_.end == RunEnd::kNoEnd && !outcome_.rows_overrun)) {
      outcome_.seconds = limit_s_;
    }
    pc_.gf1()->Flush();
  }

  platform::Pc& pc_;
  sound::WaveTableDriver& driver_;
  PlayerHost& host_;
  const SongFile& song_;
  const formats::S3mSong& header_;
  const RunSettings& settings_;
  PlayerSink& sink_;
  RunListener& listener_;
  const sound::DriverState& state_;
  SongEnds ends_;
  RunOutcome outcome_;
  std::vector<formats::S3mEvent> events_;
  platform::Ticks t0_ = 0;
  bool bounded_ = false;
  double limit_s_ = 0;
  platform::Ticks limit_ = 0;
  NextRow next_;
  std::uint16_t entry_ = 0;
  unsigned ends_seen_ = 0;
  bool ending_ = false;
};

}  // namespace

RunOutcome RunSong(const SongFile& song, const formats::S3mSong& header, const RunSettings& settings, PlayerSink& sink,
                   RunListener& listener) {
  platform::PcConfig config;
  config.card_port = kCardPort;
  config.command = "glassmag-player";
  platform::Pc pc(config);
  sound::WaveTableDriver driver(pc);
  pc.SetAudioSink(settings.unheard ? nullptr : &sink);
  if (pc.gf1() != nullptr) pc.gf1()->SetHeardVoices(settings.heard_voices);
  PlayerHost host(settings.realtime, listener);
  pc.SetHost(&host);
  RunOutcome outcome;
  pc.Run([&] {
    outcome = SongPlay(pc, driver, host, song, header, settings, sink, listener).Run();
    pc.Terminate(0);
  });
  return outcome;
}

}  // namespace glassmag::player
