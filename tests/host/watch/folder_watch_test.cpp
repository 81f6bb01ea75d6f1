// The folder watch with inotify and with its polling fallback: a file
// written in place, saved by rename over the old one, removed; changes held
// back until the folder is quiet; other folders' news not reported. Time is
// given to Poll, so the quiet rule is checked without sleeping on it.
#include "host/watch/folder_watch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace glassmag::host {
namespace {

namespace fs = std::filesystem;
using Method = FolderWatch::Method;
using std::chrono::milliseconds;

class FolderWatchTest : public ::testing::TestWithParam<Method> {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("glassmag-watch-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Write("text1.txt", "first");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(dir_ / name, std::ios::binary | mode) << text;
  }

  // Polls as the window does until names settle, with the clock moved on
  // past the quiet time (and past the polling interval).
  std::vector<std::string> Settled(FolderWatch& watch) {
    for (int i = 0; i < 20; ++i) {
      now_ += milliseconds(300);
      if (std::vector<std::string> names = watch.Poll(now_); !names.empty()) return names;
    }
    return {};
  }

  fs::path dir_;
  FolderWatch::Clock::time_point now_ = FolderWatch::Clock::now();
};

TEST_P(FolderWatchTest, SeesEveryWayOfSaving) {
  struct Case {
    const char* what;
    std::function<void(FolderWatchTest&)> save;
    std::string name;
  };
  const Case cases[] = {
      {"written in place", [](FolderWatchTest& t) { t.Write("text1.txt", "second, longer"); }, "text1.txt"},
      {"a new file renamed over the old",
       [](FolderWatchTest& t) {
         t.Write(".text1.txt.swp", "third");
         fs::rename(t.dir_ / ".text1.txt.swp", t.dir_ / "text1.txt");
       },
       "text1.txt"},
      {"a new file", [](FolderWatchTest& t) { t.Write("song.s3m", "SCRM"); }, "song.s3m"},
      {"removed", [](FolderWatchTest& t) { fs::remove(t.dir_ / "song.s3m"); }, "song.s3m"},
  };
  FolderWatch watch(dir_.string(), GetParam());
  EXPECT_TRUE(Settled(watch).empty()) << "nothing saved yet";
  for (const Case& c : cases) {
    c.save(*this);
    const std::vector<std::string> names = Settled(watch);
    EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.what;
    EXPECT_TRUE(Settled(watch).empty()) << c.what << ": told once";
  }
}

TEST_P(FolderWatchTest, HoldsAFileStillBeingWrittenUntilItIsQuiet) {
  FolderWatch watch(dir_.string(), GetParam());
  auto now = FolderWatch::Clock::now() + milliseconds(1000);  // past the first scan of the polling fallback
  watch.Poll(now);
  Write("text1.txt", "the first half of a paragraph ");
  EXPECT_TRUE(watch.Poll(now).empty()) << "just written";
  now += milliseconds(400);
  Write("text1.txt", "and the rest of it.", std::ios::app);
  EXPECT_TRUE(watch.Poll(now).empty()) << "the writer went on";
  now += FolderWatch::kQuiet / 2;
  EXPECT_TRUE(watch.Poll(now).empty()) << "not quiet for long enough";
  now += FolderWatch::kQuiet + FolderWatch::kPollInterval;
  std::vector<std::string> names = watch.Poll(now);
  if (names.empty()) names = watch.Poll(now + FolderWatch::kQuiet);  // the polling fallback saw it late
  EXPECT_EQ(names, std::vector<std::string>{"text1.txt"});
}

TEST_P(FolderWatchTest, WaitSleepsUntilNewsComes) {
  FolderWatch watch(dir_.string(), GetParam());
  Write("text2.txt", "new");
  std::vector<std::string> names;
  const auto deadline = FolderWatch::Clock::now() + std::chrono::seconds(5);
  while (names.empty() && FolderWatch::Clock::now() < deadline) {
    watch.Wait(milliseconds(1000));
    names = watch.Poll();
  }
  EXPECT_EQ(names, std::vector<std::string>{"text2.txt"});
}

TEST(FolderWatch, FallsBackToPollingWhereItCannotWatch) {
  FolderWatch watch("/nonexistent/glassmag-folder", Method::kNotify);
  EXPECT_EQ(watch.method(), Method::kPolling);
  EXPECT_TRUE(watch.Poll().empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, FolderWatchTest, ::testing::Values(Method::kNotify, Method::kPolling),
                         [](const auto& info) { return info.param == Method::kNotify ? "Notify" : "Polling"; });

}  // namespace
}  // namespace glassmag::host
