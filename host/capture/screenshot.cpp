/*
 * Finds the screenshot folder from the environment, the desktop's user-dirs.dirs file or the home
 * folder. It then picks a date-stamped PNG name not yet taken. SaveScreenshot makes the folder,
 * renders the display at its own size and writes it through WriteImage.
 */
#include "host/capture/screenshot.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "host/capture/frame_writer.h"

namespace glassmag::host {
namespace {

// XDG_PICTURES_DIR="$HOME/Bilder" in user-dirs.dirs, with $HOME expanded.
std::string PicturesDirFromUserDirs(const std::filesystem::path& file, const std::string& home) {
  // A missing or unreadable file reads no lines and gives an empty result.
  std::ifstream in(file);
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    // Only the first matching line counts: quotes are stripped and a leading $HOME replaced, so
    // "$HOME/Bilder" becomes /home/u/Bilder for home /home/u.
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // A value still not absolute after expansion is ignored, sending the caller on to ~/Pictures.
    if (!value.starts_with("/")) return {};
    return value;
  }
  return {};
}

}  // namespace

std::filesystem::path ScreenshotFolder(const std::function<const char*(const char*)>& getenv) {
  const char* home_env = getenv("HOME");
  // Without HOME, paths fall back to the current directory.
  const std::string home = home_env != nullptr ? home_env : ".";
  // Relative values of either variable are ignored.
  if (const char* pictures = getenv("XDG_PICTURES_DIR"); pictures != nullptr && pictures[0] == '/') {
    return std::filesystem::path(pictures) / "glassmag";
  }
  const char* config = getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config_dir =
      config != nullptr && config[0] == '/' ? std::filesystem::path(config) : std::filesystem::path(home) / ".config";
  if (const std::string pictures = PicturesDirFromUserDirs(config_dir / "user-dirs.dirs", home); !pictures.empty()) {
    return std::filesystem::path(pictures) / "glassmag";
  }
  return std::filesystem::path(home) / "Pictures" / "glassmag";
}

std::filesystem::path ScreenshotPath(const std::filesystem::path& folder, const std::tm& local_time) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local_time);
  std::filesystem::path path = folder / (std::string("glassmag-") + stamp + ".png");
  // Numbering starts at 2, beside the unnumbered first name.
  for (int n = 2; std::filesystem::exists(path); ++n) {
    path = folder / (std::string("glassmag-") + stamp + "-" + std::to_string(n) + ".png");
  }
  return path;
}

std::filesystem::path SaveScreenshot(platform::Pc& pc, const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder.string() + ": " + ec.message();
    return {};
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path path = ScreenshotPath(folder, local);
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  // Sized to the mode's display size, which Render fills.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height);
  pc.vga().Render(pixels.data());
  error = WriteImage(path.string(), ImageFormat::kPng, size.width, size.height, pixels);
  // On any write error the path is empty and `error` holds WriteImage's message.
  return error.empty() ? path : std::filesystem::path();
}

}  // namespace glassmag::host
