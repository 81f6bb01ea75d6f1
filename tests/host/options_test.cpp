// The command line: what each mode accepts, what it refuses and how it says
// so (exit code 2, one line in our words), and the key-name suggestions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glassmag/dos_output.h"
#include "host/run/key_script.h"
#include "glassmag/options.h"
#include "host/run/version.h"
#include "host/capture/screenshot.h"

namespace glassmag::host {
namespace {

// Keeps what ParseOptions returned together with everything it wrote to stderr, so each test can
// check both the result and the wording.
struct Parsed {
  ParseResult result;
  std::string err;
};

// Puts the program name in front as argv[0] and points argv at the strings' own buffers, which
// stay alive in args during the call. window_built says whether the window is available.
Parsed Parse(std::vector<std::string> args, bool window_built = true) {
  args.insert(args.begin(), "glassmag");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Capture starts just before parsing and ends just after, so err holds only this call's
  // messages.
  testing::internal::CaptureStderr();
  Parsed p{ParseOptions(static_cast<int>(argv.size()), argv.data(), window_built), {}};
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

TEST(Options, RefusedWithOneLineAndExitTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--headless", "--frames", "0"}, "--frames must be a whole number from 1, not \"0\""},
      {{"--headless", "--frames", "-5"}, "--frames must be a whole number from 1"},
      {{"--headless", "--frames", "99999999999999999999999"}, "--frames must be a whole number from 1"},
      {{"--headless", "--frames"}, "--frames needs a value"},
      {{"--headless", "--shots", "d", "--shot-every", "0"}, "--shot-every must be a whole number from 1"},
      {{"--headless", "--shot-every", "2"}, "--shot-every needs --shots DIR"},
      {{"--headless", "--shots", "d", "--shot-format", "gif"}, "--shot-format must be png or ppm"},
      {{"--headless", "--shots", "d", "--shot-frames", "9-3"}, "the end comes before the start"},
      {{"--headless", "--date", "2026-13-01"}, "is not a date YYYY-MM-DD"},
      {{"--headless", "--fit"}, "--fit is for the window; leave out --headless"},
      {{"--headless", "--fullscreen"}, "--fullscreen is for the window"},
      {{"--realtime"}, "--realtime needs --headless"},
      {{"--headless", "--bogus"}, "unknown option \"--bogus\""},
      {{"--headless", "stray"}, "unexpected argument \"stray\""},
      {{"--headless", "--keys", "10:escape"}, "did you mean \"esc\"?"},
      {{"--headless", "--keys", "10:"}, "unknown key"},
  };
  // Each refusal must give no options and exit code kExitUsage. Its message must contain the
  // expected words, start with "glassmag: " and be exactly one newline-terminated line.
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.result.options) << c.message;
    EXPECT_EQ(p.result.exit_code, kExitUsage) << c.message;
    EXPECT_NE(p.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << p.err;
    // rfind from position 0 is a prefix test: it returns 0 only when err starts with "glassmag: ".
    EXPECT_EQ(p.err.rfind("glassmag: ", 0), 0u) << p.err;
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  }
}

TEST(Options, ScriptFlagsWorkInTheWindowToo) {
  const Parsed p = Parse({"--frames", "200", "--keys", "100:2 150:tab", "--shots", "out", "--shot-every", "50",
                          "--wav", "a.wav"});
  ASSERT_TRUE(p.result.options) << p.err;
  EXPECT_FALSE(p.result.options->headless);
  EXPECT_EQ(p.result.options->frame_limit, 200u);
  // The script names two keys, at frames 100 and 150, yet four entries are expected in keys.
  EXPECT_EQ(p.result.options->keys.size(), 4u);
  EXPECT_EQ(p.result.options->shot_every, 50u);
}

// With window_built false, an empty command line is refused because it would need the window,
// while --headless still parses.
TEST(Options, WithoutAWindowOnlyHeadlessRuns) {
  const Parsed refused = Parse({}, false);
  EXPECT_EQ(refused.result.exit_code, kExitUsage);
  EXPECT_NE(refused.err.find("built without a window"), std::string::npos) << refused.err;
  EXPECT_TRUE(Parse({"--headless"}, false).result.options);
}

TEST(Options, VersionNamesTheProgramAndVersion) {
  const std::string text = VersionText("glassmag-player");
  EXPECT_EQ(text.rfind("glassmag-player ", 0), 0u) << text;
  // 17 characters minus one is 16, so the text needs at least one character after "glassmag-player
  // ". Any version string passes.
  EXPECT_GT(text.size(), std::string("glassmag-player 1").size() - 1);
}

TEST(KeyNames, NearMissesGetASuggestion) {
  const struct {
    const char* typed;
    const char* suggested;
  } cases[] = {{"escape", "esc"}, {"return", "enter"}, {"pgdn", "pagedown"}, {"page_up", "pageup"},
               {"kp_enter", "kpenter"}, {"f13", "f1"}, {"spce", "space"}, {"backspce", "backspace"},
               {"xyzzy", ""}, {"qq", "q"}};
  // An empty suggestion means no key name is close enough. "qq" giving "q" and "f13" giving "f1"
  // show that one character too many still counts as near.
  for (const auto& c : cases) EXPECT_EQ(SuggestKeyName(c.typed), c.suggested) << c.typed;
}

TEST(KeyNames, HelpListsEveryName) {
  const std::string list = KeyNameList(100);
  for (const char* name : {"esc", "ralt", "rctrl", "backspace", "home", "pageup", "kpenter", "pause", "f12"}) {
    // Padding both the list and each name with spaces makes the search match whole names only, so
    // "f1" is not found inside "f12".
    EXPECT_NE((" " + list + " ").find(std::string(" ") + name + " "), std::string::npos) << name;
  }
  // Walks the list line by line. On the last line find returns npos, which min turns into
  // list.size(). Each line must fit the width of 100 passed to KeyNameList.
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find('\n', start), list.size());
    EXPECT_LE(end - start, 100u);
    start = end + 1;
  }
}

TEST(DosOutput, DosLineEndsBecomeOursAndTheTextEndsOnANewLine) {
  const struct {
    std::vector<std::string> blocks;
    std::string out;
  } cases[] = {
      {{"No card.\r\n\r\nSorry :)"}, "No card.\n\nSorry :)\n"},
      {{"split\r", "\nline\r\n"}, "split\nline\n"},  // CR LF across two writes
      {{"a\rb"}, "a\rb\n"},                          // a lone CR stays
      {{""}, ""},
  };
  // Each case writes to a fresh temporary file, then rewinds it and reads it back one byte at a
  // time.
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    DosOutput out(file);
    // In the second case CR ends one write and LF starts the next, so DosOutput must hold a
    // trailing CR until it sees the following byte.
    for (const std::string& block : c.blocks) out.Write(block);
    // EndLine adds a newline only when the text so far does not already end in one, and adds
    // nothing to empty output, as the "" case expects.
    out.EndLine();
    std::rewind(file);
    std::string got;
    for (int ch; (ch = std::fgetc(file)) != EOF;) got += static_cast<char>(ch);
    std::fclose(file);
    EXPECT_EQ(got, c.out);
  }
}

// The same checks as the screenshot test, run against the same temporary home under TempDir.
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
  EXPECT_EQ(ScreenshotFolder(env("/data/pics")), std::filesystem::path("/data/pics/glassmag"));
  std::filesystem::remove(home / ".config" / "user-dirs.dirs");
  EXPECT_EQ(ScreenshotFolder(env(nullptr)), home / "Pictures" / "glassmag");
  {
    std::FILE* f = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(ScreenshotFolder(env(nullptr)), home / "Bilder" / "glassmag");
}

}  // namespace
}  // namespace glassmag::host
