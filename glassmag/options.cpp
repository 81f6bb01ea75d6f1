/*
 * Turns the command line into Options in fixed stages: Declare binds switches straight to Options
 * fields and value options to Given texts, CLI11 parses, leftover arguments are refused, Check
 * tests which flags go together, and Convert turns the texts into keys, numbers, ranges, a format
 * and a date. Every failure prints one line prefixed with glassmag to standard error and yields
 * kExitUsage with no Options, while help and version requests end with CLI11's own exit code.
 * Every value option takes zero or one values, so an option given bare arrives as an empty text,
 * and Check catches it before Convert runs.
 */
#include "glassmag/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>

#include "formats/catalogue.h"
#include "host/run/version.h"

namespace glassmag::program {
namespace {

// True only when the whole text is a decimal number that fits in 64 bits: an empty text, a sign,
// trailing characters as in "12a", or an overflow such as twenty digits all fail.
bool ParseNumber(std::string_view text, std::uint64_t& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

// Line width handed to KeyNameList for the key list in the help footer.
constexpr std::size_t kHelpWidth = 100;

// Help text shown after the options; ParseOptions appends the catalogue's help after it.
std::string HelpFooter() {
  return "Key names for --keys (a script of FRAME:KEY, FRAME:+KEY to hold, FRAME:-KEY to release):\n" +
         host::KeyNameList(kHelpWidth) +
         "\n\n"
         "In the magazine: 1 2 3 or F1 F2 F3 choose a text, Tab the picture screen, Esc ends it,\n"
         "any key held turns a page sooner.\n"
         "Keys of the window (the magazine never sees them):\n"
         "  Alt+Enter  full screen on and off\n"
         "  Ctrl+F5    save the picture on screen as a PNG in $XDG_PICTURES_DIR/glassmag\n"
         "             (or ~/Pictures/glassmag), at the mode's own size\n"
         "\n"
         "Exit codes: 0 the magazine ended, 1 --check-assets or --assets found errors in the set, or\n"
         "a packed magazine is damaged or of an older format (for every command: pack it again),\n"
         "2 a bad command line, no display or a file that could not be written or is in the way\n"
         "(see --force), 124 --frames ended the run, 128 + N signal N (SIGINT, SIGTERM) ended it.\n";
}

}  // namespace

// Returns an empty string on success and the message otherwise, leaving out untouched on failure;
// for example --frames with "0" and min 1 gives: --frames must be a whole number from 1, not "0".
std::string ParseWholeNumber(const std::string& flag, const std::string& text, std::uint64_t min, std::uint64_t& out) {
  std::uint64_t value = 0;
  if (!ParseNumber(text, value) || value < min) {
    return flag + " must be a whole number from " + std::to_string(min) + ", not \"" + text + "\"";
  }
  out = value;
  return {};
}

// Parses comma-separated items, each a single frame N (read as N-N) or an inclusive A-B, so
// "5,10-12" gives (5,5) and (10,12). Items are kept in the given order, overlaps included; an
// empty item, as from a trailing comma, fails. On error, out holds the items parsed before the bad
// one.
std::string ParseRanges(const std::string& text, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  out.clear();
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // Only the first dash splits, so "1-2-3" fails when "2-3" is read as the end.
    const std::size_t dash = item.find('-');
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (dash == std::string_view::npos) {
      if (!ParseNumber(item, a)) return "--shot-frames: \"" + std::string(item) + "\" is not A-B";
      b = a;
    } else if (!ParseNumber(item.substr(0, dash), a) || !ParseNumber(item.substr(dash + 1), b)) {
      return "--shot-frames: \"" + std::string(item) + "\" is not A-B";
    }
    // A single frame passes since b equals a; "12-10" fails here.
    if (b < a) return "--shot-frames: in \"" + std::string(item) + "\" the end comes before the start";
    out.emplace_back(a, b);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return {};
}

namespace {

// The flags' texts as given, before they are checked and converted.
struct Given {
  // Empty here means not given, since CheckValuesGiven refuses an option given with an empty
  // value.
  std::string keys;
  std::string frames;
  std::string shot_every;
  std::string shot_frames;
  std::string shot_format;
  std::string date;
  bool fit = false;
};

// Every flag, with what it does.
void Declare(CLI::App& app, Options& o, Given& g) {
  app.add_flag("--headless", o.headless, "Run without a window or audio device, as fast as the CPU allows");
  app.add_flag("--realtime", o.realtime, "With --headless: pace the frames at the display's own rate");
  app.add_option("--keys", g.keys,
                 "Key script: whitespace-separated FRAME:KEY (press at the start of FRAME, release a frame later), "
                 "FRAME:+KEY (press and hold, with typematic repeats), FRAME:-KEY (release); key names below")
      ->type_name("SCRIPT");
  app.add_option("--frames", g.frames, "Stop after frame N if the program has not ended (exit code 124)")
      ->type_name("N");
  app.add_option("--shots", o.shots_dir, "Save frames into DIR as frame-NNNNNN.png (1 = the first retrace)")
      ->type_name("DIR");
  app.add_option("--shot-every", g.shot_every, "With --shots: save every K-th frame (default 1)")->type_name("K");
  app.add_option("--shot-frames", g.shot_frames, "With --shots: save only frames in A-B[,C-D...] (inclusive)")
      ->type_name("RANGES");
  app.add_option("--shot-format", g.shot_format, "With --shots: png (default) or ppm")->type_name("FORMAT");
  app.add_option("--date", g.date, "The DOS date (default: the host's local date)")->type_name("YYYY-MM-DD");
  app.add_flag("--no-card", o.no_card, "No wave-table card on the bus (default: a card at port 240h)");
  app.add_option("--wav", o.wav_path,
                 "Write the card's sound to FILE as 16-bit stereo WAV at 44,100 Hz, resampled from the card's own "
                 "rate; the same keys give the same file")
      ->type_name("FILE");
  app.add_option("--video", o.video_path,
                 "Record the run with its sound as a video (.mkv or .mp4; H.264 and AAC): 1440 x 1080, every mode "
                 "at 4:3 in whole multiples, each mode at its own frame rate, as long as the emulated run")
      ->type_name("FILE");
  app.add_flag("--fit", g.fit, "Window: scale to fit instead of whole multiples");
  app.add_flag("--fullscreen", o.fullscreen, "Window: start in full screen");
  app.add_flag("--verbose", o.verbose, "Let the sound and video libraries' own messages through to standard error");

  // Own asset sets (own_set/set_commands.cpp does the work).
  app.add_option("--export-assets", o.export_assets_dir,
                 "Write the asset set (the embedded one, or that of --assets) into DIR as files to edit: PNG "
                 "pictures, UTF-8 texts, magazine.ini, song.s3m; then exit")
      ->type_name("DIR");
  app.add_flag("--raw", o.export_raw, "With --export-assets: write the blocks exactly as the program holds them");
  app.add_option("--check-assets", o.check_assets_dir,
                 "Check the asset set in DIR (either form, may mix; missing files come from the embedded set), "
                 "print every finding; exit 0 when it is usable, 1 when not")
      ->type_name("DIR");
  app.add_option("--assets", o.assets_dir, "Run the magazine with the asset set in DIR; a set with errors is refused")
      ->type_name("DIR");
  app.add_flag("--watch", o.watch,
               "With --assets, in the window: whenever a file of the set is saved, check the set again and start "
               "the magazine again at the screen the change touches; a set with errors is reported and the last "
               "good one runs on");
  app.add_option("--pack", o.pack_path,
                 "With --assets: write OUT, one program that runs that magazine with no other file; then exit")
      ->type_name("OUT");
  app.add_flag("--print-texts", o.print_texts,
               "Write the set's three texts (the embedded one, or that of --assets) to standard output as UTF-8, "
               "as the reader shows them; then exit");
  app.add_flag("--force", o.force,
               "With --export-assets or --pack: replace files of other contents in the way, and remove set files "
               "of the other form (without it they are listed and nothing is written); links and anything but "
               "plain files are never replaced");

  // A value left out reaches our checks as an empty text, so that the
  // message is ours.
  for (CLI::Option* option : app.get_options()) {
    // Only options that take a value have a minimum above zero; plain flags keep their settings.
    if (option->get_expected_min() > 0) option->expected(0, 1);
  }
}

// The flags' combinations: an empty string when they go together, else why not.
std::string CheckValuesGiven(const CLI::App& app, const Options& o, const Given& g) {
  // Pairs each value option with the text it fills, whether that text is in Given or directly in
  // Options.
  for (const auto& [flag, text] : {std::pair<const char*, const std::string&>{"--keys", g.keys},
                                   {"--frames", g.frames},
                                   {"--shots", o.shots_dir},
                                   {"--shot-every", g.shot_every},
                                   {"--shot-frames", g.shot_frames},
                                   {"--shot-format", g.shot_format},
                                   {"--date", g.date},
                                   {"--wav", o.wav_path},
                                   {"--video", o.video_path},
                                   {"--export-assets", o.export_assets_dir},
                                   {"--check-assets", o.check_assets_dir},
                                   {"--assets", o.assets_dir},
                                   {"--pack", o.pack_path}}) {
    // Given but empty means the value was left out, as with a bare --frames; count is needed
    // because an option not given is empty too.
    if (app.count(flag) > 0 && text.empty()) return std::string(flag) + " needs a value (see --help)";
  }
  return {};
}

std::string CheckOwnSet(const Options& o) {
  if (o.export_raw && o.export_assets_dir.empty()) return "--raw needs --export-assets DIR";
  if (!o.pack_path.empty() && o.assets_dir.empty()) return "--pack needs --assets DIR";
  if (o.force && o.export_assets_dir.empty() && o.pack_path.empty()) {
    return "--force needs --export-assets DIR or --pack OUT";
  }
  // Each non-empty path and the bool convert to 0 or 1, so the sum counts the run-ending commands
  // given; --pack with --print-texts sums to 2.
  if (!o.export_assets_dir.empty() + !o.check_assets_dir.empty() + !o.pack_path.empty() + o.print_texts > 1) {
    return "--export-assets, --check-assets, --pack and --print-texts each end the run: give one of them";
  }
  return {};
}

// --watch starts the magazine again at every save, in the window.
std::string CheckWatch(const CLI::App& app, const Options& o, bool packed) {
  // Each test returns its own message, so the first that applies is the one reported: a packed
  // magazine is named before --headless, --pack and the rest.
  if (!o.watch) return {};
  if (packed) {
    return "--watch follows a folder while you edit it, and this packed magazine carries its set inside, where it "
           "cannot change: run glassmag itself (the program you packed it with) with --assets DIR --watch";
  }
  if (o.headless) {
    return "--watch starts the magazine again in the window whenever a file is saved; --headless runs once, "
           "as fast as it can: leave out one of them";
  }
  if (!o.pack_path.empty()) {
    return "--watch follows a set while you edit it; --pack writes a program and ends: pack the set once it is "
           "done, without --watch";
  }
  if (AssetCommand(o)) return "--export-assets, --check-assets and --print-texts end the run: leave out --watch";
  if (o.assets_dir.empty()) return "--watch needs --assets DIR, the folder of the set you edit";
  // Each of these concerns one run from its start, so any of them given together with --watch is
  // refused.
  for (const char* flag : {"--keys", "--frames", "--shots", "--wav", "--video"}) {
    if (app.count(flag) > 0) {
      return std::string(flag) +
             " follows one run from its start, and --watch starts the magazine again at "
             "every save: leave out one of them";
    }
  }
  return {};
}

std::string Check(const CLI::App& app, const Options& o, const Given& g, bool window_built, bool packed) {
  // Missing values are reported before any combination, so a bare option never gets a combination
  // message instead.
  if (std::string error = CheckValuesGiven(app, o, g); !error.empty()) return error;
  const bool given_shots = app.count("--shots") > 0;
  // These three depend on --shots being counted as given, not on its directory being non-empty,
  // which the step above already ensures.
  for (const char* flag : {"--shot-every", "--shot-frames", "--shot-format"}) {
    if (app.count(flag) > 0 && !given_shots) return std::string(flag) + " needs --shots DIR";
  }
  if (std::string error = CheckOwnSet(o); !error.empty()) return error;
  if (std::string error = CheckWatch(app, o, packed); !error.empty()) return error;
  if (o.headless) {
    if (g.fit) return "--fit is for the window; leave out --headless";
    if (o.fullscreen) return "--fullscreen is for the window; leave out --headless";
  } else if (!AssetCommand(o)) {
    if (o.realtime) return "--realtime needs --headless (the window always runs in real time)";
    if (!window_built) return "this glassmag was built without a window (GLASSMAG_WINDOW=OFF); run it with --headless";
  }
  return {};
}

// The texts into values: an empty string on success, else why not.
std::string Convert(const CLI::App& app, const Given& g, Options& o) {
  // The script's events replace o.keys only when a script was given.
  if (!g.keys.empty()) {
    host::KeyScriptResult script = host::ParseKeyScript(g.keys);
    if (!script.error.empty()) return script.error;
    o.keys = std::move(script.events);
  }
  // The minimum of 1 refuses --frames 0; frame_limit is set only when --frames was given.
  if (app.count("--frames") > 0) {
    std::uint64_t limit = 0;
    if (std::string error = ParseWholeNumber("--frames", g.frames, 1, limit); !error.empty()) return error;
    o.frame_limit = limit;
  }
  if (app.count("--shot-every") > 0) {
    if (std::string error = ParseWholeNumber("--shot-every", g.shot_every, 1, o.shot_every); !error.empty()) {
      return error;
    }
  }
  if (!g.shot_frames.empty()) {
    if (std::string error = ParseRanges(g.shot_frames, o.shot_ranges); !error.empty()) return error;
  }
  // Only ppm changes the format; png or no value leaves o.shot_format as it was, and any other
  // text is refused.
  if (g.shot_format == "ppm") {
    o.shot_format = host::ImageFormat::kPpm;
  } else if (!g.shot_format.empty() && g.shot_format != "png") {
    return "--shot-format must be png or ppm, not \"" + g.shot_format + "\"";
  }
  if (app.count("--date") > 0) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    platform::DosDate parsed;
    // The trailing %c makes sscanf return 4 when anything follows the day, so such a text is
    // refused; one-digit months and days still pass the scan, and MakeDate then checks the
    // calendar.
    if (std::sscanf(g.date.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || !platform::MakeDate(y, m, d, parsed)) {
      return "--date: \"" + g.date + "\" is not a date YYYY-MM-DD between 1980 and 2099";
    }
    o.date = parsed;
  }
  // The window scales by whole multiples unless --fit was given.
  o.integer_scale = !g.fit;
  return {};
}

}  // namespace

// Returns the Options with status 0, or no Options and the status main should exit with.
ParseResult ParseOptions(int argc, char** argv, bool window_built, const std::string& packed_set) {
  CLI::App app{
      "glassmag: a text magazine on its own emulated PC.\n"
      "Without options it opens a window with sound; --headless runs it without one."};
  // When packed_set is non-empty, the version text goes on to describe the set it carries.
  app.set_version_flag(
      "--version",
      [&packed_set] {
        // A packed magazine says so, and which set it carries.
        return host::VersionText("glassmag") + (packed_set.empty() ? "" : "\n" + packed_set);
      },
      "Print the version and the commit (and, for a packed magazine, its set), then exit");
  app.footer(HelpFooter() + "\n" + formats::CatalogueHelp());
  app.allow_extras();  // unknown arguments get our own message below
  Options o;
  Given given;
  Declare(app, o, given);

  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "glassmag: %s\n", message.c_str());
    return ParseResult{std::nullopt, kExitUsage};
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Help and version arrive as exceptions; app.exit prints them and gives their exit status.
    return {std::nullopt, app.exit(e)};
  } catch (const CLI::CallForVersion& e) {
    return {std::nullopt, app.exit(e)};
  } catch (const CLI::ParseError& e) {
    // Any other CLI11 parse error becomes a usage failure with a pointer to --help.
    return fail(std::string(e.what()) + " (see --help)");
  }
  // Only the first leftover argument is named; a leading dash marks it as an unknown option rather
  // than a stray argument.
  if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
    const std::string& first = extras.front();
    return fail((first.starts_with("-") ? "unknown option \"" : "unexpected argument \"") + first + "\" (see --help)");
  }
  // Combinations are checked before conversion, so Convert only sees flags that go together; a
  // non-empty packed_set is what marks a packed magazine.
  if (const std::string error = Check(app, o, given, window_built, !packed_set.empty()); !error.empty())
    return fail(error);
  if (const std::string error = Convert(app, given, o); !error.empty()) return fail(error);
  return {o, 0};
}

}  // namespace glassmag::program
