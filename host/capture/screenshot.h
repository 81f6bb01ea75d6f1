// Ctrl+F5 in the window: the picture on screen as a PNG at the mode's own
// size, in the user's pictures folder, named by date and time.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/pc.h"

namespace glassmag::host {

// $XDG_PICTURES_DIR (from the environment or the user-dirs.dirs file of the
// desktop) + "/glassmag", else ~/Pictures/glassmag. `getenv` is passed in so
// that tests can give their own environment.
std::filesystem::path ScreenshotFolder(const std::function<const char*(const char*)>& getenv);

// "glassmag-2026-12-24-183005.png", or with "-2", "-3"... when taken twice in
// one second.
std::filesystem::path ScreenshotPath(const std::filesystem::path& folder, const std::tm& local_time);

// Saves what pc.vga() shows now into `folder` (made if missing). The path
// written, or an empty path with `error` set.
std::filesystem::path SaveScreenshot(platform::Pc& pc, const std::filesystem::path& folder, std::string& error);

}  // namespace glassmag::host
