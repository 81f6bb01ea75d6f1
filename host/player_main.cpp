// glassmag-player: the magazine's music on its own. The song is played the
// way the magazine plays it: by our sound driver on the emulated PC's
// wave-table card, timed by the PC's timer.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "app/magazine.h"
#include "assets/assets.h"
#include "host/audio_out.h"
#include "host/stop_signal.h"
#include "host/wav_writer.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace {

constexpr std::uint16_t kCardPort = 0x240;
constexpr std::size_t kMaxSongBytes = 1 << 20;  // no module worth playing is larger than the card
constexpr int kExitBadSong = 1;
constexpr int kExitHostError = 2;

struct PlayerOptions {
  std::string song;  // empty: the magazine's own
  unsigned order = 0;
  double seconds = 0;  // 0: until Ctrl+C
  std::string wav;
};

// Paces the machine against the wall clock when sound goes to a device, and
// ends the run at the time limit or on a signal.
class PlayerHost : public platform::Host {
 public:
  PlayerHost(bool realtime, platform::Ticks limit) : realtime_(realtime), limit_(limit) {}
  // Ends the run on a stop signal or once emulated time reaches the limit; a limit of 0 means
  // none.
  bool OnFrame(platform::Pc& pc, std::uint64_t) override {
    if (host_stop()) return false;
    if (limit_ != 0 && pc.Now() >= limit_) return false;
    if (realtime_) {
      // Without --wav, each frame waits until its emulated time, Now() / 1000 taken as
      // nanoseconds, has passed on the wall clock since the host was built.
      const auto due = start_ + std::chrono::nanoseconds(pc.Now() / 1000);
      std::this_thread::sleep_until(due);
    }
    return true;
  }

 private:
  static bool host_stop() { return glassmag::host::StopSignal() != 0; }
  bool realtime_;
  platform::Ticks limit_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Reads the whole file in 64 KiB pieces; if the file will not open or grows past kMaxSongBytes,
// this prints why and gives no song. An empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadSong(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "glassmag-player: %s: cannot open the file\n", path.c_str());
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(64 * 1024);
  char buffer[64 * 1024];
  // read fails on the last, short piece, but gcount still counts its bytes, so they are kept; the
  // loop ends when a read gets nothing.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + file.gcount());
    // Checked after each piece: a file of exactly 1 MiB passes, and one byte more fails.
    if (bytes.size() > kMaxSongBytes) {
      std::fprintf(stderr, "glassmag-player: %s: larger than %zu bytes, not a song for this card\n", path.c_str(),
                   kMaxSongBytes);
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"glassmag-player: plays an S3M song on the emulated wave-table card, as the magazine does.\n"
               "Without a song it plays the magazine's own. Ctrl+C stops."};
  PlayerOptions o;
  app.add_option("song", o.song, "An S3M module (default: the magazine's song)");
  app.add_option("--order", o.order, "Start at this order-list position (the magazine uses 0, 10, 25 and 34)");
  app.add_option("--seconds", o.seconds, "Stop after this many seconds of music")->check(CLI::NonNegativeNumber);
  app.add_option("--wav", o.wav, "Write 16-bit stereo 44.1 kHz WAV to FILE as fast as the CPU allows, no audio device");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  // A song loops, and writing a WAV file runs unpaced, so --wav needs --seconds to end.
  if (!o.wav.empty() && o.seconds <= 0) {
    std::fprintf(stderr, "glassmag-player: --wav needs --seconds: a song loops for ever\n");
    return kExitHostError;
  }

  std::vector<std::uint8_t> song;
  const std::string name = o.song.empty() ? "the magazine's song" : o.song;
  if (o.song.empty()) {
    const auto embedded = glassmag::assets::ModuleImage();
    song.assign(embedded.begin(), embedded.end());
  } else if (auto read = ReadSong(o.song)) {
    song = std::move(*read);
  } else {
    return kExitBadSong;
  }

  // Signals are caught only once the song is in hand, so Ctrl+C before that still ends the program
  // at once.
  glassmag::host::InstallStopSignals();
  platform::PcConfig config;
  config.card_port = kCardPort;
  config.command = "glassmag-player";
  platform::Pc pc(config);
  glassmag::sound::WaveTableDriver driver(pc);

  glassmag::host::WavWriter wav;
  glassmag::host::AudioOut audio;
  // Sound goes to one sink only: the WAV file with --wav, otherwise the audio device, which ends
  // the program if it cannot open.
  if (!o.wav.empty()) {
    if (const std::string error = wav.Open(o.wav); !error.empty()) {
      std::fprintf(stderr, "glassmag-player: %s\n", error.c_str());
      return kExitHostError;
    }
    pc.SetAudioSink(&wav);
  } else {
    if (const std::string error = audio.Open(); !error.empty()) {
      std::fprintf(stderr, "glassmag-player: no audio device (%s); use --wav FILE\n", error.c_str());
      return kExitHostError;
    }
    pc.SetAudioSink(&audio);
  }

  // Seconds into ticks: --seconds 2.5 gives 2.5 × kTicksPerSecond, truncated.
  const platform::Ticks limit =
      o.seconds > 0 ? static_cast<platform::Ticks>(o.seconds * static_cast<double>(platform::kTicksPerSecond)) : 0;
  // The run is paced against the wall clock only when sound goes to the device.
  PlayerHost host(o.wav.empty(), limit);
  pc.SetHost(&host);

  // The player's own little DOS program: the same commands the magazine
  // gives, then it waits while the timer plays the song.
  std::string failure;
  // Runs inside the emulated PC; `failure` carries a message out of it, to be printed after Run
  // returns.
  const platform::RunResult result = pc.Run([&] {
    using glassmag::SoundArgs;
    using glassmag::SoundCommand;
    SoundArgs init;
    init.device = glassmag::Magazine::kDeviceWaveTable;  // what the magazine itself sends
    init.mixing_rate = glassmag::Magazine::kMixingRateIndex;
    init.port = kCardPort;
    driver.Command(SoundCommand::kInit, init);
    SoundArgs load;
    load.module = song.data();
    load.module_size = song.size();
    // A song the driver refuses is reported with the driver's error and the byte offset its last
    // load gives.
    if (!driver.Command(SoundCommand::kLoadModule, load)) {
      const auto& r = driver.last_load();
      char where[64];
      std::snprintf(where, sizeof where, " (at byte %u)", static_cast<unsigned>(r.offset));
      failure = name + ": " + glassmag::sound::Describe(r.error) + where;
      pc.Terminate(kExitBadSong);
    }
    // The order must lie inside the song's order list: with 40 entries, 0 to 39 are accepted.
    if (o.order >= driver.state().order_count) {
      failure = name + ": it has " + std::to_string(driver.state().order_count) + " order entries; --order " +
                std::to_string(o.order) + " is past them";
      pc.Terminate(kExitBadSong);
    }
    SoundArgs order;
    order.order = static_cast<std::uint8_t>(o.order);
    driver.Command(SoundCommand::kSetOrder, order);
    driver.Command(SoundCommand::kStart, SoundArgs{});
    // Never returns on its own; the run ends when OnFrame returns false, at the limit or on a
    // signal.
    for (;;) pc.Idle();
  });
  if (!failure.empty()) {
    std::fprintf(stderr, "glassmag-player: %s\n", failure.c_str());
    if (!o.wav.empty()) {
      wav.Close();
      std::remove(o.wav.c_str());  // nothing was played: leave no empty file behind
    }
    return kExitBadSong;
  }
  (void)result;
  if (!o.wav.empty()) {
    if (const std::string error = wav.Close(); !error.empty()) {
      std::fprintf(stderr, "glassmag-player: %s\n", error.c_str());
      return kExitHostError;
    }
  }
  // The emulated seconds of music played, whichever way the run ended.
  std::fprintf(stderr, "played %.1f s of %s\n", static_cast<double>(pc.Now()) / platform::kTicksPerSecond,
               name.c_str());
  return 0;
}
