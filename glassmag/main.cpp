// glassmag: the magazine on its own emulated PC, in a window or headless.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include "glassmag/own_set/asset_files.h"
#include "glassmag/dos_output.h"
#include "glassmag/headless.h"
#include "glassmag/options.h"
#include "glassmag/recording.h"
#include "glassmag/run_script.h"
#include "host/run/machine.h"
#include "host/run/stop_signal.h"
#include "platform/pc.h"
#if GLASSMAG_WINDOW
#include "glassmag/window/window.h"
#endif

namespace {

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
  const ParseResult parsed = ParseOptions(argc, argv, GLASSMAG_WINDOW != 0);
  if (!parsed.options) return parsed.exit_code;
  const Options& options = *parsed.options;

  // Own asset sets: the set to run, and the commands that work on it.
  const AssetChoice assets = ChooseAssetSet(options);
  if (assets.exit_code) return *assets.exit_code;
  const glassmag::formats::AssetSet& asset_set = assets.own ? *assets.own : glassmag::assets::EmbeddedSet();
  if (const std::optional<int> done = RunAssetCommand(options, asset_set)) return *done;

  InstallStopSignals();
  RunScript script(options);
  Recording recording(options);
  DosOutput output;
#if GLASSMAG_WINDOW
  std::unique_ptr<WindowHost> window;
  if (!options.headless) {
    window = std::make_unique<WindowHost>(options, script, recording, output);
    const std::string error = window->Open();
    if (!error.empty()) {
      std::fprintf(stderr, "glassmag: no display available (%s); run it with --headless\n", error.c_str());
      return kExitUsage;
    }
  }
#endif

  Machine machine({.date = options.date.value_or(LocalDate()), .card = !options.no_card}, asset_set);
  platform::Pc& pc = machine.pc();

  HeadlessHost headless(options, script, recording, output);
  platform::Host* host = &headless;
  platform::AudioSink* live = nullptr;
#if GLASSMAG_WINDOW
  if (window) {
    host = window.get();
    live = window->StartAudio(pc);
  }
#endif
  pc.SetHost(host);

  // The shots folder first: --wav and --video may be written into it.
  std::string error = script.Start(pc) ? recording.Start(pc, live) : script.error();
  platform::RunResult result{};
  if (error.empty()) {
#if GLASSMAG_WINDOW
    if (window) window->Start(pc);
#endif
    headless.Start();
    result = machine.Run();
  }
  if (error.empty()) error = script.error();

  int exit_code = result.exit_code;
  if (!result.exited) {
    if (StopSignal() != 0) {
      exit_code = 128 + StopSignal();
    } else if (script.frame_limit_hit()) {
      exit_code = kExitFrameLimit;
    } else {
      exit_code = 0;  // the window was closed
    }
  }
  if (error.empty()) script.Finish(pc);
  if (error.empty()) error = script.error();
  if (const std::string recording_error = recording.Finish(pc); error.empty()) error = recording_error;
  output.EndLine();
  if (!error.empty()) {
    std::fprintf(stderr, "glassmag: %s\n", error.c_str());
    exit_code = kExitUsage;
  }
  std::fprintf(stderr, "frames=%llu emulated_s=%.3f exit=%d\n", static_cast<unsigned long long>(pc.Frames()),
               static_cast<double>(pc.Now()) / static_cast<double>(platform::kTicksPerSecond), exit_code);
  return exit_code;
}
