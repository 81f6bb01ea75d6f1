// Command-line options of glassmag. Every flag is documented in ParseOptions,
// and every flag either works in the mode given (window or --headless) or is
// refused with a line that names the mode it needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/capture/frame_writer.h"
#include "host/run/key_script.h"
#include "platform/dos.h"

namespace glassmag::program {

// Exit codes of glassmag (the README lists them).
inline constexpr int kExitUsage = 2;         // a bad command line, no display, a file that could not be written
inline constexpr int kExitFrameLimit = 124;  // --frames ended the run
// 128 + the signal number for SIGINT and SIGTERM.

struct Options {
  bool headless = false;
  bool realtime = false;
  std::vector<host::KeyEvent> keys;
  std::optional<std::uint64_t> frame_limit;
  std::string shots_dir;
  std::uint64_t shot_every = 1;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shot_ranges;  // inclusive
  host::ImageFormat shot_format = host::ImageFormat::kPng;
  std::optional<platform::DosDate> date;
  bool no_card = false;
  std::string wav_path;
  std::string video_path;
  bool integer_scale = true;
  bool fullscreen = false;
  bool verbose = false;

  // Own asset sets (own_set/set_commands.h).
  std::string export_assets_dir;  // --export-assets DIR
  bool export_raw = false;        // --raw
  std::string check_assets_dir;   // --check-assets DIR
  std::string assets_dir;         // --assets DIR
  std::string pack_path;          // --pack OUT
  bool watch = false;             // --watch: the set of --assets read again at every save
  bool force = false;             // --force: replace and remove files in the way of those two
  bool print_texts = false;       // --print-texts: the set's texts as the reader shows them, then exit
};

// --export-assets, --check-assets, --pack or --print-texts: a run that ends
// before the magazine starts.
inline bool AssetCommand(const Options& o) {
  return !o.export_assets_dir.empty() || !o.check_assets_dir.empty() || !o.pack_path.empty() || o.print_texts;
}

struct ParseResult {
  std::optional<Options> options;  // empty: exit with `exit_code`
  int exit_code = 0;
};

// `window_built`: false when the program was built without the window.
// `packed_set`: for a packed magazine, the line that names its set
// (--version shows it, --watch is refused); empty for glassmag itself.
ParseResult ParseOptions(int argc, char** argv, bool window_built, const std::string& packed_set = {});

// "12-40,100-120" into inclusive ranges; an empty string on success.
std::string ParseRanges(const std::string& text, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out);

// "--frames" and its text into a whole number from `min`; an empty string on
// success, else the message.
std::string ParseWholeNumber(const std::string& flag, const std::string& text, std::uint64_t min, std::uint64_t& out);

}  // namespace glassmag::program
