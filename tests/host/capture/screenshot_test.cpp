// Where Ctrl+F5 saves its screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/capture/screenshot.h"

namespace glassmag::host {
namespace {

TEST(Screenshot, FolderFromTheEnvironmentOrTheUserDirsFile) {
  const std::filesystem::path home = std::filesystem::path(testing::TempDir()) / "screenshot_home";
  std::filesystem::create_directories(home / ".config");
  const std::string home_text = home.string();
  auto env = [&](const char* pictures) {
    return [=](const char* name) -> const char* {
      if (std::string(name) == "HOME") return home_text.c_str();
      if (std::string(name) == "XDG_PICTURES_DIR") return pictures;
      return nullptr;
    };
  };
  // A set XDG_PICTURES_DIR is used as it stands, with glassmag appended.
  EXPECT_EQ(ScreenshotFolder(env("/data/pics")), std::filesystem::path("/data/pics/glassmag"));
  // Removing any user-dirs.dirs left by an earlier run means the next check sees only the fallback
  // to HOME/Pictures.
  std::filesystem::remove(home / ".config" / "user-dirs.dirs");
  EXPECT_EQ(ScreenshotFolder(env(nullptr)), home / "Pictures" / "glassmag");
  {
    std::FILE* f = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The value uses $HOME, so ScreenshotFolder must expand it against the HOME that env gives.
    std::fputs("# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(ScreenshotFolder(env(nullptr)), home / "Bilder" / "glassmag");
}

}  // namespace
}  // namespace glassmag::host
