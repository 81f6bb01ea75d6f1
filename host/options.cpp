/*
 * Turns the command line into Options. CLI11 reads every flag; the strings that need more than
 * CLI11's checks (the key script, the shot ranges, the image format and the date) are parsed here,
 * and --wav is refused without --headless. A CLI11 parse error or a request for help ends with the
 * code app.exit gives; every later failure prints one line on stderr and ends with 2.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>

namespace glassmag::host {
namespace {

// The whole text must be the digits of an unsigned number: an empty text, a sign, a space, a
// trailing character or a value past 2^64 - 1 fails.
bool ParseNumber(std::string_view text, std::uint64_t& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

// Parses comma-separated items, each a number or A-B: "12-40,100" gives (12, 40) and (100, 100).
// An empty item, as with a trailing comma, fails, and `out` keeps the ranges parsed before the
// failure.
std::string ParseRanges(const std::string& text, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  out.clear();
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::size_t dash = item.find('-');
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (dash == std::string_view::npos) {
      if (!ParseNumber(item, a)) return "--shot-frames: \"" + std::string(item) + "\" is not A-B";
      b = a;
    } else if (!ParseNumber(item.substr(0, dash), a) || !ParseNumber(item.substr(dash + 1), b)) {
      return "--shot-frames: \"" + std::string(item) + "\" is not A-B";
    }
    if (b < a) return "--shot-frames: in \"" + std::string(item) + "\" the end comes before the start";
    out.emplace_back(a, b);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {};
}

ParseResult ParseOptions(int argc, char** argv) {
  CLI::App app{"glassmag: a text magazine on its own emulated PC.\n"
               "Without options it opens a window; keys: 1 2 3 / F1 F2 F3 choose a text, Tab the picture,\n"
               "Esc quits, Alt+Enter toggles full screen."};
  Options o;
  std::string keys;
  std::string shot_frames;
  std::string shot_format = "png";
  std::string date;
  std::uint64_t frames = 0;
  bool fit = false;

  app.add_flag("--headless", o.headless, "Run without a window or audio device, as fast as the CPU allows");
  app.add_flag("--realtime", o.realtime, "With --headless: pace the frames at the display's own rate");
  app.add_option("--keys", keys,
                 "Key script: whitespace-separated FRAME:KEY (press at the start of FRAME, release a frame later), "
                 "FRAME:+KEY (press and hold, with typematic repeats), FRAME:-KEY (release). Keys: esc tab enter "
                 "space 0-9 a-z f1-f12 kp0-kp9 lshift rshift lctrl lalt up down left right");
  app.add_option("--frames", frames, "Stop after frame N if the program has not ended (exit code 124)")
      ->check(CLI::PositiveNumber);
  app.add_option("--shots", o.shots_dir, "Save frames into DIR as frame-NNNNNN.png (1 = the first retrace)");
  app.add_option("--shot-every", o.shot_every, "Save every K-th frame (default 1)")->check(CLI::PositiveNumber);
  app.add_option("--shot-frames", shot_frames, "Save only frames in A-B[,C-D...] (inclusive)");
  app.add_option("--shot-format", shot_format, "png or ppm")->check(CLI::IsMember({"png", "ppm"}));
  app.add_option("--date", date, "The DOS date, YYYY-MM-DD (default: the host's local date)");
  app.add_flag("--no-card", o.no_card, "No wave-table card on the bus (default: a card at port 240h)");
  app.add_option("--wav", o.wav_path,
                 "With --headless: write the card's sound to FILE as 16-bit stereo WAV at 44,100 Hz, resampled "
                 "from the card's own rate (617,400 Hz / active voices); the same keys give the same file");
  app.add_flag("--fit", fit, "Window: scale to fit instead of whole multiples");
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in full screen");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error and gives the exit code, 0 for --help.
    return {std::nullopt, app.exit(e)};
  }
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "glassmag: %s\n", message.c_str());
    return ParseResult{std::nullopt, 2};
  };
  if (!keys.empty()) {
    KeyScriptResult script = ParseKeyScript(keys);
    if (!script.error.empty()) return fail(script.error);
    o.keys = std::move(script.events);
  }
  // Zero stands for no limit; --frames accepts only positive numbers, so 0 is never given.
  if (frames != 0) o.frame_limit = frames;
  if (!shot_frames.empty()) {
    const std::string error = ParseRanges(shot_frames, o.shot_ranges);
    if (!error.empty()) return fail(error);
  }
  o.shot_format = shot_format == "ppm" ? ImageFormat::kPpm : ImageFormat::kPng;
  if (!date.empty()) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    platform::DosDate parsed;
    // sscanf must stop at three fields: a character after the day is read into `tail` and makes
    // the count 4, so trailing text is refused. MakeDate then refuses what it cannot store, which
    // the message gives as outside 1980 to 2099.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || !platform::MakeDate(y, m, d, parsed)) {
      return fail("--date: \"" + date + "\" is not a date YYYY-MM-DD between 1980 and 2099");
    }
    o.date = parsed;
  }
  if (!o.wav_path.empty() && !o.headless) return fail("--wav needs --headless");
  // --fit is the only way to turn off whole-multiple scaling.
  o.integer_scale = !fit;
  return {o, 0};
}

}  // namespace glassmag::host
