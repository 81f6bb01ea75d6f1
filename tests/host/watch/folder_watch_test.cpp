// The folder watch with inotify and with its polling fallback: a file
// written in place, saved by rename over the old one, removed; changes held
// back until the folder is quiet; other folders' news not reported; the
// folder followed by its name when another takes its place. Time is given
// to Poll, so the quiet rule is checked without sleeping on it.
#include "host/watch/folder_watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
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
  static constexpr auto kStep = milliseconds(300);  // a poll's worth of time, past the quiet time and the interval

  void SetUp() override {
    base_ = fs::temp_directory_path() / ("glassmag-watch-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    dir_ = base_ / "set";
    fs::create_directories(dir_);
    Write("text1.txt", "first");
  }
  void TearDown() override { fs::remove_all(base_); }

  void Write(const std::string& name, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(dir_ / name, std::ios::binary | mode) << text;
  }

  // Polls as the window does until names settle, with the clock moved on
  // past the quiet time (and past the polling interval).
  std::vector<std::string> Settled(FolderWatch& watch) {
    waited_ = {};
    for (int i = 0; i < 20; ++i) {
      now_ += kStep;
      waited_ += kStep;
      if (std::vector<std::string> names = watch.Poll(now_); !names.empty()) return names;
    }
    return {};
  }

  fs::path base_;  // holds the folder watched, and those that take its place
  fs::path dir_;   // the name watched
  milliseconds waited_{};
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

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A link at `at` to `target`, put there as `ln -sfn` does: made beside it
// and renamed over whatever had the name.
void LinkOver(const fs::path& target, const fs::path& at) {
  const fs::path beside = at.string() + ".link";
  fs::create_directory_symlink(target, beside);
  fs::rename(beside, at);
}

// Every way a maker's folder is swapped for another under the same name:
// the swap is told, a save in the folder that has the name now is seen
// within the watcher's delay, and an edit in the folder that had it is not.
TEST_P(FolderWatchTest, FollowsTheNameWhenAnotherFolderTakesIt) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& set, const fs::path& base)> before;  // how the name stands at the start
    std::function<void(const fs::path& set, const fs::path& base)> swap;
    const char* old_folder;  // where the folder first watched is afterwards, under base
  };
  const Case cases[] = {
      {"moved away, a fresh copy put there",
       {},
       [](const fs::path& set, const fs::path& base) {
         fs::rename(set, base / "set.old");
         fs::create_directory(set);
         Put(set / "text1.txt", "a fresh export");
       },
       "set.old"},
      {"removed and made again",
       {},
       [](const fs::path& set, const fs::path&) {
         fs::remove_all(set);
         fs::create_directory(set);
         Put(set / "text1.txt", "unzipped");
       },
       nullptr},
      {"replaced by a link to another folder",
       {},
       [](const fs::path& set, const fs::path& base) {
         fs::create_directory(base / "other");
         fs::rename(set, base / "set.old");
         fs::create_directory_symlink(base / "other", set);
       },
       "set.old"},
      {"a link pointed at another folder",
       [](const fs::path& set, const fs::path& base) {
         fs::rename(set, base / "issue1");
         fs::create_directory(base / "issue2");
         fs::create_directory_symlink("issue1", set);
       },
       [](const fs::path& set, const fs::path&) { LinkOver("issue2", set); }, "issue1"},
      {"exchanged with a new folder in one rename",
       [](const fs::path&, const fs::path& base) { fs::create_directory(base / "new"); },
       [](const fs::path& set, const fs::path& base) {
         ASSERT_EQ(::renameat2(AT_FDCWD, (base / "new").c_str(), AT_FDCWD, set.c_str(), RENAME_EXCHANGE), 0);
       },
       "new"},
  };
  for (const Case& c : cases) {
    fs::remove_all(base_);
    fs::create_directories(dir_);
    Write("text1.txt", "first");
    if (c.before) c.before(dir_, base_);
    FolderWatch watch(dir_.string(), GetParam());
    ASSERT_EQ(watch.method(), GetParam()) << c.what;
    EXPECT_TRUE(Settled(watch).empty()) << c.what << ": nothing saved yet";

    c.swap(dir_, base_);
    const std::vector<std::string> swapped = Settled(watch);
    EXPECT_FALSE(swapped.empty()) << c.what << ": the swap went unseen";
    // The polling fallback knows a folder by its inode, which a folder made
    // after one removed may take over; what it holds is seen changed anyway.
    if (GetParam() == Method::kNotify) {
      EXPECT_TRUE(Contains(swapped, "")) << c.what;
    }
    EXPECT_FALSE(watch.missing()) << c.what;

    Write("text2.txt", "saved in the folder that has the name now");
    EXPECT_TRUE(Contains(Settled(watch), "text2.txt")) << c.what;
    EXPECT_LE(waited_, 2 * kStep) << c.what << ": later than the watcher's delay";
    if (c.old_folder != nullptr) {
      Put(base_ / c.old_folder / "text1.txt", "an edit in the folder that had the name");
      EXPECT_EQ(Settled(watch), std::vector<std::string>{}) << c.what << ": the old folder is still watched";
    }
  }
}

// While no folder has the name the watch says so, and a folder that comes
// under it (made, or reached by a link that led nowhere) is watched.
TEST_P(FolderWatchTest, SaysWhileTheNameIsMissingAndTakesTheNextFolder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& set, const fs::path& base)> go;
    std::function<void(const fs::path& set, const fs::path& base)> come;
  };
  const Case cases[] = {
      {"removed, then made", [](const fs::path& set, const fs::path&) { fs::remove_all(set); },
       [](const fs::path& set, const fs::path&) { fs::create_directory(set); }},
      {"moved away, then moved back", [](const fs::path& set, const fs::path& base) { fs::rename(set, base / "away"); },
       [](const fs::path& set, const fs::path& base) { fs::rename(base / "away", set); }},
      {"a link to a folder not there yet",
       [](const fs::path& set, const fs::path& base) {
         fs::remove_all(set);
         fs::create_directory_symlink(base / "later", set);
       },
       [](const fs::path&, const fs::path& base) { fs::create_directory(base / "later"); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(base_);
    fs::create_directories(dir_);
    FolderWatch watch(dir_.string(), GetParam());
    c.go(dir_, base_);
    EXPECT_TRUE(Contains(Settled(watch), "")) << c.what;
    EXPECT_TRUE(watch.missing()) << c.what;
    EXPECT_TRUE(Settled(watch).empty()) << c.what << ": told once";
    c.come(dir_, base_);
    EXPECT_TRUE(Contains(Settled(watch), "")) << c.what;
    EXPECT_FALSE(watch.missing()) << c.what;
    Write("text3.txt", "saved after it came back");
    EXPECT_TRUE(Contains(Settled(watch), "text3.txt")) << c.what;
  }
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
