// glassmag: the magazine on its own emulated PC, in a window or headless.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include "glassmag/dos_output.h"
#include "glassmag/headless.h"
#include "glassmag/options.h"
#include "glassmag/own_set/asset_files.h"
#include "glassmag/recording.h"
#include "glassmag/run_script.h"
#include "glassmag/watch_session.h"
#include "host/run/machine.h"
#include "host/run/stop_signal.h"
#include "platform/pc.h"
#if GLASSMAG_WINDOW
#include "glassmag/window/window.h"
#endif

using namespace glassmag::host;
using namespace glassmag::program;
namespace platform = glassmag::platform;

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

#if GLASSMAG_WINDOW
// --watch: after a run that a save ended, the next one on a fresh machine
// with the new set, from the screen the change touched, until a run ends
// for another reason (Esc, the window closed, a signal).
platform::RunResult RunWatched(WatchSession& watch, std::unique_ptr<glassmag::host::Machine>& machine,
                               const glassmag::host::MachineConfig& config, WindowHost& window,
                               platform::RunResult result) {
  while (window.restart()) {
    machine.reset();  // before the set it runs goes
    const Screen screen = watch.StartNext();
    machine = std::make_unique<Machine>(config, watch.running());
    machine->pc().SetHost(&window);
    window.Begin(machine->pc(), ScreenApproach(screen));
    result = machine->Run();
  }
  return result;
}
#endif

}  // namespace

int main(int argc, char** argv) {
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

  // --watch reads the set again whenever a file of it is saved.
  std::unique_ptr<WatchSession> watch;
  if (options.watch) {
    watch = std::make_unique<WatchSession>(options.assets_dir, asset_set, FolderWatch::Method::kNotify, stderr);
  }
  const MachineConfig config{.date = options.date.value_or(LocalDate()), .card = !options.no_card};
  auto machine = std::make_unique<Machine>(config, watch ? watch->running() : asset_set);

  HeadlessHost headless(options, script, recording, output);
  platform::Host* host = &headless;
  platform::AudioSink* live = nullptr;
#if GLASSMAG_WINDOW
  if (window) {
    host = window.get();
    live = window->StartAudio(machine->pc());
    if (watch) {
      window->Watch([&] { return watch->Check(*machine); }, [&] { return watch->status(); });
    }
  }
#endif
  machine->pc().SetHost(host);

  // The shots folder first: --wav and --video may be written into it.
  std::string error = script.Start(machine->pc()) ? recording.Start(machine->pc(), live) : script.error();
  platform::RunResult result{};
  if (error.empty()) {
#if GLASSMAG_WINDOW
    if (window) window->Start(machine->pc());
#endif
    headless.Start();
    result = machine->Run();
#if GLASSMAG_WINDOW
    if (watch && window) result = RunWatched(*watch, machine, config, *window, result);
#endif
  }
  if (error.empty()) error = script.error();
  platform::Pc& pc = machine->pc();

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
