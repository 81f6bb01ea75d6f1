// --watch without a window: the loop the window runs (a run asks the session
// once a frame; a good save ends it and a fresh machine goes to the screen
// touched), driven with files saved into a real folder: by rename, in place,
// half-written, broken; and the folder itself swapped for another under its
// name. The frames after a restart are those of a magazine started with the
// new set and the key of that screen.
#include "glassmag/watch_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "glassmag/own_set/set_commands.h"

namespace glassmag::program {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr host::MachineConfig kConfig{.date = {2026, 6, 1, 1}, .card = true};
constexpr std::uint64_t kFramesAfterStart = 120;  // the fade-in and the first words typed

std::uint64_t FrameHash(platform::Pc& pc, std::vector<std::uint32_t>& pixels) {
  const platform::Vga::FrameSize size = pc.vga().DisplaySize();
  pixels.resize(static_cast<std::size_t>(size.width) * size.height);
  pc.vga().Render(pixels.data());
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(size.width);
  for (std::uint32_t p : pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

// What one run of the loop saw: the frames shown after the way to the
// screen, and how it ended.
struct Leg {
  std::vector<std::uint64_t> hashes;
  std::uint64_t first_seen = 0;
  std::uint16_t first_offset = 0xFFFF;  // the reader's typing position at the first frame shown
  host::Screen first_screen;
  bool restart = false;
};

// A host as the window is, without SDL: asks the session, follows the way to
// the screen, then counts the frames shown.
class Rig : public platform::Host {
 public:
  static constexpr std::uint64_t kScreenChosenFrames = 10;
  Rig(WatchSession* session, host::Machine& machine, std::optional<host::Screen> start, std::uint64_t shown_frames,
      std::function<void(std::uint64_t)> at_shown = {})
      : session_(session), machine_(machine), shown_frames_(shown_frames), at_shown_(std::move(at_shown)) {
    if (start) approach_ = host::ScreenApproach(*start);
    approach_.Start(machine.pc());
    machine.pc().SetHost(this);
  }

  Leg Run(Clock::duration wall_limit = std::chrono::seconds(20)) {
    deadline_ = Clock::now() + wall_limit;
    machine_.Run();
    return leg_;
  }

  // From now on the run ends after `wall_limit`, or once `until` holds: a
  // busy machine (sanitizers, other jobs) gets its time after a save, not
  // before it.
  void EndWithin(Clock::duration wall_limit, std::function<bool()> until) {
    deadline_ = Clock::now() + wall_limit;
    until_ = std::move(until);
  }

  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    if (Clock::now() > deadline_ || (until_ && until_())) return false;
    if (session_ != nullptr && session_->Check(machine_)) {
      leg_.restart = true;
      return false;
    }
    if (approach_.Unseen(pc, frame)) return true;
    if (leg_.hashes.empty()) {
      leg_.first_seen = frame;
      leg_.first_offset = machine_.magazine().reader_state().cursor.text_offset;
    }
    if (shown_ == kScreenChosenFrames) leg_.first_screen = host::ScreenShowing(machine_);  // the key has been taken
    if (leg_.hashes.size() < shown_frames_) leg_.hashes.push_back(FrameHash(pc, pixels_));
    ++shown_;
    if (at_shown_) at_shown_(shown_);
    // Once the frames asked for are taken, a run with a session goes on
    // until the session ends it (or the wall limit does).
    return session_ != nullptr || leg_.hashes.size() < shown_frames_;
  }

 private:
  WatchSession* session_;
  host::Machine& machine_;
  host::ScreenApproach approach_;
  std::uint64_t shown_frames_;
  std::function<void(std::uint64_t)> at_shown_;
  Clock::time_point deadline_;
  std::function<bool()> until_;
  Leg leg_;
  std::uint64_t shown_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// The magazine started afresh with `set` at `screen`, as a reference.
Leg FreshStart(const formats::AssetSet& set, const host::Screen& screen) {
  host::Machine machine(kConfig, set);
  return Rig(nullptr, machine, screen, kFramesAfterStart).Run();
}

class WatchSessionTest : public ::testing::Test {
 public:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("glassmag-session-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    dir_ = base_ / "mymag";
    fs::create_directories(dir_);
    for (const auto& [name, bytes] : formats::ExportAssetSet(assets::EmbeddedSet(), false)) Put(name, bytes);
    messages_ = std::tmpfile();
    StartSession();
  }
  void TearDown() override {
    session_.reset();
    std::fclose(messages_);
    fs::remove_all(base_);
  }

  void StartSession() {
    formats::Report started;
    ReadAndCheckFolder(dir_.string(), started);
    session_ = std::make_unique<WatchSession>(dir_.string(), assets::EmbeddedSet(), started.Text(),
                                              host::FolderWatch::Method::kNotify, messages_);
  }

  void Put(const std::string& name, const formats::Bytes& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Put(const std::string& name, const std::string& text) { Put(name, formats::Bytes(text.begin(), text.end())); }
  // As most editors save: a new file renamed over the old one.
  void SaveByRename(const std::string& name, const std::string& text) {
    Put("." + name + ".new", text);
    fs::rename(dir_ / ("." + name + ".new"), dir_ / name);
  }
  formats::Bytes Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return formats::Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::string Messages() {
    std::fflush(messages_);
    std::rewind(messages_);
    std::string text;
    for (int c; (c = std::fgetc(messages_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  static constexpr auto kToTheSave = std::chrono::seconds(60);  // the way to the screen, on a busy machine

  // Runs the machine showing text 1 and saves with `save` once `after`
  // frames were shown; the leg ends when the session ends it, `wall_limit`
  // after the save, or once `until` holds after it.
  Leg RunAndSave(std::function<void()> save, std::uint64_t after = 30,
                 std::optional<host::Screen> start = host::Screen{host::ScreenKind::kText, 0},
                 Clock::duration wall_limit = std::chrono::seconds(20), std::function<bool()> until = {}) {
    machine_ = std::make_unique<host::Machine>(kConfig, session_->running());
    bool saved = false;
    Rig* rig = nullptr;
    Rig run(session_.get(), *machine_, start, 1, [&](std::uint64_t shown) {
      if (!saved && shown >= after) {
        saved = true;
        save();
        rig->EndWithin(wall_limit, until);
      }
    });
    rig = &run;
    return run.Run(kToTheSave);
  }
  // Until the session's status says something, or says nothing any more.
  std::function<bool()> StatusSet() {
    return [this] { return !session_->status().empty(); };
  }
  std::function<bool()> StatusClear() {
    return [this] { return session_->status().empty(); };
  }

  // What main does after a run the session ended.
  Leg StartNextRun() {
    machine_.reset();
    const host::Screen screen = session_->StartNext();
    machine_ = std::make_unique<host::Machine>(kConfig, session_->running());
    return Rig(nullptr, *machine_, screen, kFramesAfterStart).Run();
  }

  fs::path base_;  // holds the set's folder, and those that take its place
  fs::path dir_;
  std::FILE* messages_ = nullptr;
  std::unique_ptr<WatchSession> session_;
  std::unique_ptr<host::Machine> machine_;
};

TEST_F(WatchSessionTest, ATextSavedStartsAgainAtThatTextTypedFromItsBeginning) {
  struct Case {
    const char* how;
    std::function<void(WatchSessionTest&, const std::string&)> save;
  };
  const Case cases[] = {
      {"by rename", [](WatchSessionTest& t, const std::string& text) { t.SaveByRename("text2.txt", text); }},
      {"in place", [](WatchSessionTest& t, const std::string& text) { t.Put("text2.txt", text); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string text = "A NEW FIRST LINE, SAVED " + std::string(c.how) + " (" + std::to_string(++n) + ")\n";
    const Leg before = RunAndSave([&] { c.save(*this, text); });
    ASSERT_TRUE(before.restart) << c.how << ": the save ended no run\n" << Messages();
    const Leg after = StartNextRun();
    EXPECT_EQ(after.first_screen, (host::Screen{host::ScreenKind::kText, 1})) << c.how;
    EXPECT_EQ(after.first_offset, 0) << c.how << ": typed from its beginning";

    formats::Report report;
    const formats::AssetSet expected =
        formats::LoadAssetSet({{"text2.txt", formats::Bytes(text.begin(), text.end())}}, assets::EmbeddedSet(), report);
    EXPECT_EQ(session_->running().texts[1], expected.texts[1]) << c.how;
    const Leg fresh = FreshStart(expected, {host::ScreenKind::kText, 1});
    EXPECT_EQ(after.first_seen, fresh.first_seen) << c.how;
    EXPECT_EQ(after.hashes, fresh.hashes) << c.how << ": not the frames of a fresh start at text 2";
    EXPECT_NE(after.hashes, FreshStart(assets::EmbeddedSet(), {host::ScreenKind::kText, 1}).hashes)
        << c.how << ": the old text 2 is shown";
  }
  EXPECT_NE(Messages().find("starting again at text 2"), std::string::npos) << Messages();
}

TEST_F(WatchSessionTest, ABrokenSaveIsReportedAndTheLastGoodSetRunsOn) {
  // Bad UTF-8 in text 3: an error; the run goes on.
  const Leg broken = RunAndSave([&] { SaveByRename("text3.txt", "caf\xC3(\n"); }, 30,
                                host::Screen{host::ScreenKind::kText, 0}, std::chrono::seconds(10), StatusSet());
  EXPECT_FALSE(broken.restart);
  EXPECT_NE(Messages().find("text3.txt:line 1"), std::string::npos) << Messages();
  EXPECT_NE(Messages().find("the last good set runs on"), std::string::npos) << Messages();
  EXPECT_EQ(session_->status(),
            "1 error in " + dir_.string() + ": the last good set runs on (the terminal lists them)");
  EXPECT_EQ(session_->running().texts[2], assets::EmbeddedSet().texts[2]);

  // The next good save clears it and starts again there.
  const Leg fixed = RunAndSave([&] { SaveByRename("text3.txt", "CAFE\n"); });
  EXPECT_TRUE(fixed.restart);
  EXPECT_EQ(session_->status(), "");
  EXPECT_EQ(StartNextRun().first_screen, (host::Screen{host::ScreenKind::kText, 2}));
}

TEST_F(WatchSessionTest, AHalfWrittenPictureIsReadAgainWhenComplete) {
  // A title with one palette entry changed, as an editor would write it.
  formats::AssetSet changed = assets::EmbeddedSet();
  changed.title[changed.title.size() - 3] ^= 0x10;
  const formats::Bytes title = formats::ExportAssetSet(changed, false).at("title.png");
  const std::size_t half = title.size() / 2;
  const Leg cut = RunAndSave([&] { Put("title.png", formats::Bytes(title.begin(), title.begin() + half)); }, 30,
                             host::Screen{host::ScreenKind::kText, 0}, std::chrono::seconds(10), StatusSet());
  EXPECT_FALSE(cut.restart) << "a cut title is not run";
  EXPECT_NE(session_->status(), "");
  EXPECT_NE(Messages().find("title.png: error"), std::string::npos) << Messages();

  // The writer finishes the file.
  const Leg done = RunAndSave([&] {
    std::ofstream(dir_ / "title.png", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(title.data()) + half, static_cast<std::streamsize>(title.size() - half));
  });
  EXPECT_TRUE(done.restart) << Messages();
  EXPECT_EQ(session_->status(), "");
  EXPECT_EQ(session_->StartNext(), (host::Screen{host::ScreenKind::kTitle, 0}));
  EXPECT_EQ(session_->running().title, changed.title);
}

TEST_F(WatchSessionTest, FilesNotOfTheSetAndUnchangedSetsStartNothing) {
  const Leg leg = RunAndSave(
      [&] {
        Put(".text1.txt.swp", "an editor's swap file");
        Put("notes.txt", "a maker's own notes");
        const formats::Bytes same = Read("text1.txt");
        SaveByRename("text1.txt", std::string(same.begin(), same.end()));
      },
      30, host::Screen{host::ScreenKind::kText, 0}, std::chrono::seconds(1));
  EXPECT_FALSE(leg.restart);
  EXPECT_EQ(session_->status(), "");
}

// A copy of the set under `base`/`name` with text 2 (or `file`) as given.
fs::path CopyWith(const fs::path& set, const fs::path& base, const std::string& name, const std::string& text,
                  const std::string& file = "text2.txt") {
  const fs::path copy = base / name;
  fs::copy(set, copy, fs::copy_options::recursive);
  std::ofstream(copy / file, std::ios::binary) << text;
  return copy;
}

// Every way a maker's folder is swapped for another under its name: the
// folder that has the name now starts the magazine again, a save in it is
// seen, and an edit in the folder that had the name is not.
TEST_F(WatchSessionTest, FollowsTheFolderThatHasTheNameNow) {
  struct Case {
    const char* what;
    // How the name stands when the session starts.
    std::function<void(const fs::path& set, const fs::path& base)> before;
    // Puts a folder whose text 2 is `text` under the name.
    std::function<void(const fs::path& set, const fs::path& base, const std::string& text)> swap;
    const char* old_folder;  // where the folder first run is afterwards, under base
  };
  const Case cases[] = {
      {"mv mymag mymag.old && cp -r new mymag",
       {},
       [](const fs::path& set, const fs::path& base, const std::string& text) {
         const fs::path made = CopyWith(set, base, "new", text);
         fs::rename(set, base / "mymag.old");
         fs::copy(made, set, fs::copy_options::recursive);
       },
       "mymag.old"},
      {"rm -rf mymag; mkdir mymag; cp new/* mymag",
       {},
       [](const fs::path& set, const fs::path& base, const std::string& text) {
         const fs::path made = CopyWith(set, base, "new", text);
         fs::remove_all(set);
         fs::create_directory(set);
         fs::copy(made, set, fs::copy_options::recursive);
       },
       nullptr},
      {"a link to another folder",
       {},
       [](const fs::path& set, const fs::path& base, const std::string& text) {
         CopyWith(set, base, "other", text);
         fs::rename(set, base / "mymag.old");
         fs::create_directory_symlink("other", set);
       },
       "mymag.old"},
      {"a link pointed elsewhere (ln -sfn)",
       [](const fs::path& set, const fs::path& base) {
         fs::rename(set, base / "issue1");
         fs::create_directory_symlink("issue1", set);
       },
       [](const fs::path& set, const fs::path& base, const std::string& text) {
         CopyWith(set, base, "issue2", text);
         fs::create_directory_symlink("issue2", base / "link.new");
         fs::rename(base / "link.new", set);
       },
       "issue1"},
      {"exchanged with a new folder in one rename",
       {},
       [](const fs::path& set, const fs::path& base, const std::string& text) {
         const fs::path made = CopyWith(set, base, "new", text);
         ASSERT_EQ(::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, set.c_str(), RENAME_EXCHANGE), 0);
       },
       "new"},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::remove_all(base_);
    fs::create_directories(dir_);
    for (const auto& [name, bytes] : formats::ExportAssetSet(assets::EmbeddedSet(), false)) Put(name, bytes);
    if (c.before) c.before(dir_, base_);
    StartSession();
    const std::string text = "THE FOLDER PUT IN PLACE, " + std::to_string(++n) + "\n";
    const Leg swapped = RunAndSave([&] { c.swap(dir_, base_, text); });
    ASSERT_TRUE(swapped.restart) << c.what << ": the new folder started nothing\n" << Messages();
    EXPECT_EQ(session_->StartNext(), (host::Screen{host::ScreenKind::kText, 1})) << c.what;
    formats::Report report;
    EXPECT_EQ(
        session_->running().texts[1],
        formats::LoadAssetSet({{"text2.txt", formats::Bytes(text.begin(), text.end())}}, assets::EmbeddedSet(), report)
            .texts[1])
        << c.what;

    if (c.old_folder != nullptr) {
      std::ofstream(base_ / c.old_folder / "text3.txt", std::ios::binary) << "AN EDIT IN THE OLD FOLDER\n";
      const Leg old = RunAndSave([] {}, 30, host::Screen{host::ScreenKind::kText, 0}, std::chrono::seconds(1));
      EXPECT_FALSE(old.restart) << c.what << ": an edit in the folder moved away started the magazine again";
    }
    const Leg saved = RunAndSave([&] { SaveByRename("text3.txt", "SAVED IN THE NEW FOLDER\n"); });
    EXPECT_TRUE(saved.restart) << c.what << ": a save in the folder that has the name now is not seen\n" << Messages();
    EXPECT_EQ(session_->StartNext(), (host::Screen{host::ScreenKind::kText, 2})) << c.what;
  }
}

TEST_F(WatchSessionTest, AMissingFolderIsToldAndTheLastGoodSetRunsOnUntilOneComes) {
  const Leg gone = RunAndSave([&] { fs::rename(dir_, base_ / "away"); }, 30, host::Screen{host::ScreenKind::kText, 0},
                              std::chrono::seconds(10), StatusSet());
  EXPECT_FALSE(gone.restart);
  EXPECT_EQ(session_->status(), dir_.string() + " is missing: the last good set runs on");
  EXPECT_NE(Messages().find(dir_.string() + " is missing (moved away or removed)"), std::string::npos) << Messages();
  EXPECT_EQ(session_->running().texts, assets::EmbeddedSet().texts);

  // The same set back (as an undo): nothing to start again; a changed one: a start.
  const Leg back = RunAndSave([&] { fs::rename(base_ / "away", dir_); }, 30, host::Screen{host::ScreenKind::kText, 0},
                              std::chrono::seconds(10), StatusClear());
  EXPECT_FALSE(back.restart);
  EXPECT_EQ(session_->status(), "");
  EXPECT_NE(Messages().find("usable again"), std::string::npos) << Messages();
  const std::string text = "MADE AGAIN\n";
  const Leg made = RunAndSave([&] {
    const fs::path copy = CopyWith(dir_, base_, "new", text, "text1.txt");
    fs::remove_all(dir_);
    fs::rename(copy, dir_);
  });
  EXPECT_TRUE(made.restart) << Messages();
  EXPECT_EQ(session_->StartNext(), (host::Screen{host::ScreenKind::kText, 0}));
}

}  // namespace
}  // namespace glassmag::program
