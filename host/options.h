// Command-line options of glassmag. Every flag is documented in ParseOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/frame_writer.h"
#include "host/key_script.h"
#include "platform/dos.h"

namespace glassmag::host {

struct Options {
  bool headless = false;
  bool realtime = false;
  std::vector<KeyEvent> keys;
  std::optional<std::uint64_t> frame_limit;
  std::string shots_dir;
  std::uint64_t shot_every = 1;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> shot_ranges;  // inclusive
  ImageFormat shot_format = ImageFormat::kPng;
  std::optional<platform::DosDate> date;
  bool no_card = false;
  std::string wav_path;
  bool integer_scale = true;
  bool fullscreen = false;
};

struct ParseResult {
  std::optional<Options> options;  // empty: exit with `exit_code`
  int exit_code = 0;
};

ParseResult ParseOptions(int argc, char** argv);

// "12-40,100-120" into inclusive ranges; an empty string on success.
std::string ParseRanges(const std::string& text, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out);

}  // namespace glassmag::host
