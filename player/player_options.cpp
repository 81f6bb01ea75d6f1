/*
 * Reads the command line in two stages: CLI11 stores paths, lists and flags straight into the
 * options and keeps the other values as text, then Convert turns that text into checked numbers
 * and the mode, and CheckTogether refuses flags that conflict. A refusal prints one line on
 * standard error and gives the exit code of an unplayable song; help and the version print on
 * standard output and give 0. The caller gets either options or the exit code to return at once.
 */
#include "player/player_options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/run/version.h"

namespace glassmag::player {
namespace {

// Bounds checked in Convert; its refusal messages spell the same numbers out, so a change here
// must change them too.
constexpr std::uint32_t kLowestRateHz = 8'000;
constexpr std::uint32_t kHighestRateHz = 192'000;
constexpr unsigned kHighestOrder = 255;
constexpr unsigned kMostLoops = 1000;

// Only plain decimal digits pass: from_chars for an unsigned type takes no sign or blanks, and the
// end check refuses trailing text, so "48000" gives 48000 while "48k", "-1", "+5" and a value past
// 64 bits give nothing.
std::optional<std::uint64_t> WholeNumber(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// strtod skips leading blanks and also reads inf, nan and hexadecimal forms, so callers still test
// isfinite and the range; text after the number, even a trailing blank, is refused, as in "1.5s".
std::optional<double> RealNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// "glassmag-player: --seconds nan: ..." on standard error; the exit code of a refused command line.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "glassmag-player: %s\n", message.c_str());
  // A refused command line shares its exit code with a song that cannot be played.
  return kExitUnplayable;
}

// The flags as given, before they are read as numbers.
struct Given {
  // An empty string means the flag was not given; rate alone has a default, so Convert always
  // finds a rate to check.
  std::string wav, rate = "48000", order, seconds, loops, stem_format, fade;
  bool check = false, info = false, version = false;
};

void Declare(CLI::App& app, PlayerOptions& o, Given& g) {
  app.get_formatter()->column_width(24);
  app.add_option("songs", o.songs, "S3M songs, played one after the other (default: the magazine's song)")
      ->type_name("FILE");
  app.add_option("-o,--output", o.output,
                 "Write the sound to FILE instead of the audio device, as fast as the machine allows; the format "
                 "follows the extension: .wav (16-bit, up to 4 GB), .flac, .ogg, .w64 or .rf64 (past 4 GB), .aiff; - "
                 "writes WAV to "
                 "standard output. Several songs go into the file one after the other")
      ->type_name("FILE");
  app.add_option("--wav", g.wav, "The same as --output")->type_name("FILE");
  app.add_option("--rate", g.rate, "Output rate in Hz, 8000 to 192000, or native: the card's own rate (default 48000)")
      ->type_name("HZ|native");
  app.add_option("--order", g.order, "Start at this entry of the order list (default: the first pattern)")
      ->type_name("N");
  app.add_option("--seconds", g.seconds, "Stop after this many seconds, counted from the first row")->type_name("S");
  app.add_option("--loops", g.loops,
                 "Play the song this many times: it ends when it jumps back to an order it played or runs past its "
                 "last order (default: once, or for ever with --seconds; 0: for ever)")
      ->type_name("N");
  app.add_option("--stems", o.stems,
                 "Write each channel that sounds to DIR/channel-NN.wav (NN as trackers number channels) and the "
                 "whole mix to DIR/mix.wav, all the same length and sample for sample in step; the stems add up to "
                 "the mix sample for sample wherever the mix's limiter lowered no peak (one song; DIR is made if "
                 "missing)")
      ->type_name("DIR");
  app.add_option("--stem-format", g.stem_format,
                 "The stems' and the mix's format with --stems: wav (default), flac, ogg, w64, rf64 or aiff")
      ->type_name("EXT");
  app.add_option("--fade", g.fade,
                 "Fade the last S seconds of a file out (-o or --stems), where --seconds, --loops or the song's "
                 "end cut it, as a record ends")
      ->type_name("S");
  app.add_flag("-q,--quiet", o.quiet, "No header, status line or keys on the terminal");
  app.add_flag("--check", g.check,
               "Report where this driver and card play each song differently from the tracker it was written "
               "in; exit 0 when it plays as written, 1 when it sounds different, 2 when it cannot be played");
  app.add_flag("--trace", o.trace,
               "Print one line per row played: order, pattern, row, then each channel's note, "
               "instrument, volume and effect");
  app.add_flag("--watch", o.watch,
               "Play the song and play it again whenever its file is saved, from the order that was playing (from "
               "--order's with --order), printing the --check findings that changed; with -o, write the file again "
               "at every save");
  app.add_flag("--info", g.info, "Print each song's header and exit");
  app.add_flag("--version", g.version, "Print the version and exit");
}

// Reads the values given as text into `o`; returns what is wrong, or "".
std::string Convert(const Given& g, PlayerOptions& o) {
  // The mode is set first, since CheckTogether reads it; both flags together are refused rather
  // than one winning.
  if (g.check && g.info) return "--check and --info: choose one";
  o.mode = g.check ? Mode::kCheck : g.info ? Mode::kInfo : Mode::kPlay;
  if (!g.wav.empty() && !o.output.empty() && g.wav != o.output) return "--output and --wav name two files: give one";
  if (!g.wav.empty()) o.output = g.wav;
  // Only the exact lowercase word native selects the card's rate; anything else must be a whole
  // number in range, so "192001" and "Native" are refused.
  if (g.rate == "native") {
    o.native_rate = true;
  } else {
    const auto hz = WholeNumber(g.rate);
    if (!hz || *hz < kLowestRateHz || *hz > kHighestRateHz) {
      return "--rate " + g.rate + ": give a whole number of Hz from 8000 to 192000, or native";
    }
    o.rate_hz = static_cast<std::uint32_t>(*hz);
  }
  if (!g.order.empty()) {
    const auto n = WholeNumber(g.order);
    if (!n || *n > kHighestOrder) return "--order " + g.order + ": give an entry of the order list, 0 to 255";
    o.order = static_cast<unsigned>(*n);
  }
  if (!g.seconds.empty()) {
    const auto s = RealNumber(g.seconds);
    // Zero, negatives, nan, inf and anything above kLongestSeconds are refused; "2.5" is kept as
    // 2.5 seconds.
    if (!s || !std::isfinite(*s) || *s <= 0 || *s > kLongestSeconds) {
      return "--seconds " + g.seconds + ": give a number of seconds above 0, at most 86400";
    }
    o.seconds = *s;
  }
  if (!g.stem_format.empty()) {
    // The extension is normalised before the check, so ".FLAC" becomes flac; oga and aif pass as
    // aliases though the message does not list them, and are stored as given.
    std::string ext = g.stem_format;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "wav" && ext != "flac" && ext != "ogg" && ext != "oga" && ext != "w64" && ext != "rf64" &&
        ext != "aiff" && ext != "aif") {
      return "--stem-format " + g.stem_format + ": give wav, flac, ogg, w64, rf64 or aiff";
    }
    // A bad format is reported before a missing --stems; o.stems was already filled by the parser,
    // so it can be read here.
    if (o.stems.empty()) return "--stem-format " + g.stem_format + " is the format of --stems DIR: give --stems too";
    o.stem_format = ext;
  }
  if (!g.fade.empty()) {
    const auto s = RealNumber(g.fade);
    if (!s || !std::isfinite(*s) || *s <= 0 || *s > kLongestSeconds) {
      return "--fade " + g.fade + ": give a number of seconds above 0, at most 86400";
    }
    o.fade = *s;
  }
  if (!g.loops.empty()) {
    const auto n = WholeNumber(g.loops);
    // 0 is accepted and means for ever; CheckTogether decides whether that fits the chosen output.
    if (!n || *n > kMostLoops) return "--loops " + g.loops + ": give how many times to play, 1 to 1000, or 0 for ever";
    o.loops = static_cast<unsigned>(*n);
  }
  return "";
}

// Flags that make sense alone but not together; returns what is wrong, or "".
std::string CheckTogether(const PlayerOptions& o) {
  if (o.watch) {
    if (o.mode != Mode::kPlay) return "--watch plays the song: leave out --check and --info";
    if (o.songs.size() != 1) {
      return "--watch needs one song file, the one you edit (it has " + std::to_string(o.songs.size()) + ")";
    }
    if (o.output == "-") {
      return "--watch writes the file again at every save; standard output is written once: give -o FILE";
    }
  }
  if (!o.stems.empty()) {
    if (o.mode != Mode::kPlay) return "--stems writes files: leave out --check and --info";
    // The mix's name in the message uses o.stem_format, already set by Convert when --stem-format
    // was given.
    if (!o.output.empty()) return "--stems writes the mix as DIR/mix." + o.stem_format + ": leave out -o";
    if (o.watch) return "--stems writes one song's channels once: leave out --watch";
    if (o.songs.size() > 1) {
      return "--stems writes one song's channels (it has " + std::to_string(o.songs.size()) + "): give one";
    }
  }
  // With loops at 0 and no --seconds a file or stem directory would be written without end; only
  // the audio device may play for ever.
  if (o.loops == 0u && !o.seconds && (!o.output.empty() || !o.stems.empty())) {
    return std::string("--loops 0 plays for ever: with ") + (o.stems.empty() ? "--output" : "--stems") +
           " give --seconds too";
  }
  if (o.fade && o.output.empty() && o.stems.empty()) {
    return "--fade ends a file: give -o FILE or --stems DIR (the audio device plays the song as it ends)";
  }
  return "";
}

}  // namespace

PlayerParse ParsePlayerOptions(int argc, const char* const* argv) {
  CLI::App app{
      "glassmag-player: plays S3M songs the way the magazine does: our sound driver on an emulated GF1\n"
      "wave-table card, timed by the emulated PC's timer. Without a song it plays the magazine's own.\n"
      "Keys while playing on a terminal: space pause, left/right previous/next order, q quit.",
      "glassmag-player"};
  PlayerOptions o;
  Given given;
  Declare(app, o, given);
  // CallForHelp is caught before ParseError, of which CLI11 makes it a subclass, so help prints on
  // standard output and exits 0 instead of being refused.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::printf("%s", app.help().c_str());
    return {std::nullopt, kExitOk};
  } catch (const CLI::ParseError& e) {
    return {std::nullopt, Refuse(std::string(e.what()) + " (see --help)")};
  }
  // Checked before Convert, so --version answers even beside values that would be refused.
  if (given.version) {
    std::printf("%s\n", host::VersionText("glassmag-player").c_str());
    return {std::nullopt, kExitOk};
  }
  std::string error = Convert(given, o);
  // CheckTogether runs only on converted options, since it reads the mode, loops and seconds that
  // Convert set.
  if (error.empty()) error = CheckTogether(o);
  if (!error.empty()) return {std::nullopt, Refuse(error)};
  return {o, kExitOk};
}

}  // namespace glassmag::player
