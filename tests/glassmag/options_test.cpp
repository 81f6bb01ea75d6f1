// The command line: what each mode accepts, what it refuses and how it says
// so (exit code 2, one line in our words).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glassmag/options.h"

namespace glassmag::program {
namespace {

// What one ParseOptions call returned, together with everything it printed, with stdout and stderr
// kept apart.
struct Parsed {
  ParseResult result;
  std::string err;
  std::string out;
};

// The name glassmag is put first as argv[0]; args is a copy, so the char pointers into it stay
// valid through the call. The packed tests pass a text for packed_set, and the rest leave it
// empty.
Parsed Parse(std::vector<std::string> args, bool window_built = true, const std::string& packed_set = {}) {
  args.insert(args.begin(), "glassmag");
  std::vector<char*> argv;
  // a.data() gives writable char pointers into args; nothing is added to args afterwards, so none
  // of them moves.
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Parsed p{ParseOptions(static_cast<int>(argv.size()), argv.data(), window_built, packed_set), {}, {}};
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

// Each case needs only to contain its text; the checks below add that nothing was parsed, that the
// exit code is kExitUsage, and that stderr is one line starting with glassmag: .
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
      {{"--assets", "d", "--watch", "--headless"}, "--watch starts the magazine again in the window"},
      {{"--assets", "d", "--watch", "--pack", "out"}, "--pack writes a program and ends"},
      {{"--watch"}, "--watch needs --assets DIR"},
      {{"--watch", "--check-assets", "d"}, "end the run: leave out --watch"},
      {{"--assets", "d", "--watch", "--keys", "10:2"}, "--keys follows one run from its start"},
      {{"--assets", "d", "--watch", "--wav", "a.wav"}, "--wav follows one run from its start"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.result.options) << c.message;
    EXPECT_EQ(p.result.exit_code, kExitUsage) << c.message;
    EXPECT_NE(p.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << p.err;
    EXPECT_EQ(p.err.rfind("glassmag: ", 0), 0u) << p.err;
    // Counting newlines holds every refusal to a single line, however much the message says.
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  }
}

// A packed magazine's set cannot change: --watch there is refused for that
// reason, first, with or without --assets, so that following the advice
// works (glassmag itself, --assets DIR --watch).
TEST(Options, APackedMagazineRefusesWatchSayingWhatToRun) {
  // Without a packed set, plain --watch is refused for lacking --assets and the headless form for
  // leaving the window; here the packed refusal must come first in all three.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--watch"}, {"--assets", "d", "--watch"}, {"--watch", "--headless"}}) {
    const Parsed p = Parse(args, true, "packed magazine: the set \"mymag\"");
    EXPECT_FALSE(p.result.options);
    EXPECT_EQ(p.result.exit_code, kExitUsage);
    EXPECT_NE(p.err.find("this packed magazine carries its set inside, where it cannot change: run glassmag itself "
                         "(the program you packed it with) with --assets DIR --watch"),
              std::string::npos)
        << p.err;
  }
}

// --help names what each flag takes, and --version a packed magazine's set.
TEST(Options, HelpNamesTheValuesAndVersionThePackedSet) {
  // Help goes to stdout; each flag must appear with the name of its value, and TEXT must appear
  // nowhere in it.
  const Parsed help = Parse({"--help"});
  for (const char* shown : {"--export-assets DIR", "--check-assets DIR", "--assets DIR", "--pack OUT", "--wav FILE",
                            "--video FILE", "--shots DIR", "a packed magazine is damaged or of an older format"}) {
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
  }
  EXPECT_EQ(help.out.find("TEXT"), std::string::npos);
  // The packed text passed in must appear as a line of its own in the version output.
  const Parsed version = Parse({"--version"}, true, "packed magazine: the set \"mymag\"");
  EXPECT_NE(version.out.find("\npacked magazine: the set \"mymag\"\n"), std::string::npos) << version.out;
}

// Without --headless the script flags are accepted as well; the two entries given to --keys yield
// four keys.
TEST(Options, ScriptFlagsWorkInTheWindowToo) {
  const Parsed p =
      Parse({"--frames", "200", "--keys", "100:2 150:tab", "--shots", "out", "--shot-every", "50", "--wav", "a.wav"});
  ASSERT_TRUE(p.result.options) << p.err;
  EXPECT_FALSE(p.result.options->headless);
  EXPECT_EQ(p.result.options->frame_limit, 200u);
  EXPECT_EQ(p.result.options->keys.size(), 4u);
  EXPECT_EQ(p.result.options->shot_every, 50u);
}

TEST(Options, WatchGoesWithTheWindowAndAnAssetFolder) {
  const Parsed p = Parse({"--assets", "mymag", "--watch", "--fit", "--date", "2026-12-24"});
  ASSERT_TRUE(p.result.options) << p.err;
  EXPECT_TRUE(p.result.options->watch);
}

// A build without a window refuses the bare command and says why, yet accepts --headless alone.
TEST(Options, WithoutAWindowOnlyHeadlessRuns) {
  const Parsed refused = Parse({}, false);
  EXPECT_EQ(refused.result.exit_code, kExitUsage);
  EXPECT_NE(refused.err.find("built without a window"), std::string::npos) << refused.err;
  EXPECT_TRUE(Parse({"--headless"}, false).result.options);
}

}  // namespace
}  // namespace glassmag::program
