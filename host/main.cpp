// glassmag: the magazine on its own emulated PC, in a window or headless.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/magazine.h"
#include "host/headless.h"
#include "host/options.h"
#include "host/stop_signal.h"
#include "host/window.h"
#include "platform/pc.h"
#include "sound/sound_driver.h"

namespace {

// Exit code of a headless run that stopped at --frames before the program ended.
constexpr int kExitFrameLimit = 124;
constexpr int kExitHostError = 2;

// The host's local date as a DOS date; tm_year counts from 1900 and tm_mon from 0.
platform::DosDate LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  platform::DosDate date;
  if (!platform::MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) {
    platform::MakeDate(2099, 12, 31, date);  // past DOS's calendar: its last day
  }
  return date;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glassmag::host;
  const ParseResult parsed = ParseOptions(argc, argv);
  // No options: the parse printed help or an error, and its exit code stands.
  if (!parsed.options) return parsed.exit_code;
  const Options& options = *parsed.options;

  InstallStopSignals();
  std::unique_ptr<WindowHost> window;
  if (!options.headless) {
    window = std::make_unique<WindowHost>(options);
    const std::string error = window->Open();
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: no display available (%s); run it with --headless\n", error.c_str());
      return kExitHostError;
    }
  }

  platform::PcConfig config;
  config.date = options.date.value_or(LocalDate());
  if (options.no_card) config.card_port = 0;
  platform::Pc pc(config);
  // The driver is part of the program; with no card the probe fails and the
  // magazine never calls it.
  glassmag::sound::WaveTableDriver driver(pc);
  glassmag::Magazine magazine(pc, &driver);

  // Built in either case, but it only becomes the host, and is only asked, when there is no
  // window.
  HeadlessHost headless(options);
  if (window) {
    pc.SetHost(window.get());
    window->Start(pc);
  } else {
    pc.SetHost(&headless);
    headless.Start(pc);
  }
  const platform::RunResult result = pc.Run([&magazine] { magazine.Main(); });

  int exit_code = result.exit_code;
  // Only a run the program did not end itself takes a host's code, a signal first: SIGINT, number
  // 2, gives 130.
  if (!result.exited) {
    if (StopSignal() != 0) {
      exit_code = 128 + StopSignal();
    } else if (window) {
      exit_code = 0;  // the window was closed
    } else if (!headless.error().empty()) {
      exit_code = kExitHostError;
    } else if (headless.frame_limit_hit()) {
      exit_code = kExitFrameLimit;
    }
  }
  // Finish runs after the exit code is chosen, so a failure to complete the WAV file or the last
  // shot still turns it into 2.
  if (!window) {
    headless.Finish(pc);
    if (!headless.error().empty()) {
      std::fprintf(stderr, "glassmag: %s\n", headless.error().c_str());
      exit_code = kExitHostError;
    }
  }
  // The summary goes to stderr, so it never mixes with the program's own output, which goes to
  // stdout.
  std::fprintf(stderr, "frames=%llu emulated_s=%.3f exit=%d\n", static_cast<unsigned long long>(pc.Frames()),
               static_cast<double>(pc.Now()) / static_cast<double>(platform::kTicksPerSecond), exit_code);
  return exit_code;
}
