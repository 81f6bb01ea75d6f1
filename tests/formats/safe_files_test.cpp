// Output files written piece by piece: the old file stands until the new one
// is complete, a link is never followed, devices are written as they are.
#include "formats/safe_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace glassmag::formats {
namespace {

namespace fs = std::filesystem;

// Each test runs in its own empty folder under the temporary directory, named with the process id
// so that test processes running side by side do not share one; TearDown removes it with all it
// holds.
class ReplacingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("glassmag_replacing_" + std::to_string(getpid()));
    // Clears whatever an earlier process with the same id left there, so Entries() counts only
    // what this test makes.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The unnamed ofstream is closed at the end of the statement, so the text is on disk before the
  // test goes on.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // Only the names given: no temporary left behind.
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
};

// The caller writes to the released stream and closes it itself, yet out.wav still reads theirs
// until Commit; afterwards it reads ours and is the folder's only entry.
TEST_F(ReplacingFileTest, TheOldFileStandsUntilTheNewOneIsCommitted) {
  const std::string path = Path("out.wav");
  Write(path, "theirs");
  {
    ReplacingFile file;
    ASSERT_EQ(file.Open(path), "");
    std::FILE* out = file.Release();
    std::fputs("ours", out);
    std::fclose(out);
    EXPECT_EQ(Read(path), "theirs");
    EXPECT_EQ(file.Commit(), "");
  }
  EXPECT_EQ(Read(path), "ours");
  EXPECT_EQ(Entries(), 1u);
}

// Leaving the block without Commit destroys the object; the old text stands, and the count of 1
// shows that nothing else is left in the folder.
TEST_F(ReplacingFileTest, AFileNeverCommittedLeavesTheOldOneAndNoTemporary) {
  const std::string path = Path("out.wav");
  Write(path, "theirs");
  {
    ReplacingFile file;
    ASSERT_EQ(file.Open(path), "");
    std::FILE* out = file.Release();
    std::fputs("half", out);
    std::fclose(out);  // a run that failed before its end
  }
  EXPECT_EQ(Read(path), "theirs");
  EXPECT_EQ(Entries(), 1u);
}

// The two entries are the target and the link: Open wrote through neither and made nothing beside
// them.
TEST_F(ReplacingFileTest, ALinkIsRefusedAndWhatItPointsAtIsKept) {
  const std::string target = Path("theirs.wav");
  Write(target, "theirs");
  fs::create_symlink(target, Path("link.wav"));
  ReplacingFile file;
  EXPECT_EQ(file.Open(Path("link.wav")), Path("link.wav") + ": a symbolic link; not followed (name the file itself)");
  EXPECT_EQ(Read(target), "theirs");
  EXPECT_EQ(Entries(), 2u);
}

// A device keeps its own name as WritePath and is still a character device after Commit; the fifo
// is committed without Release ever being called.
TEST_F(ReplacingFileTest, DevicesAndFifosAreWrittenAsTheyAre) {
  ReplacingFile null_device;
  ASSERT_EQ(null_device.Open("/dev/null"), "");
  EXPECT_EQ(null_device.WritePath(), "/dev/null");
  std::fclose(null_device.Release());
  EXPECT_EQ(null_device.Commit(), "");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string fifo = Path("pipe.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ReplacingFile named_pipe;
  EXPECT_EQ(named_pipe.Open(fifo, false), "");  // the library opens it: nothing blocks here
  EXPECT_EQ(named_pipe.WritePath(), fifo);
  EXPECT_EQ(named_pipe.Commit(), "");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Each failure is the path followed by the system's error text; the count of 0 shows that neither
// attempt made anything in the folder.
TEST_F(ReplacingFileTest, AFolderOrAMissingFolderIsNamed) {
  ReplacingFile folder;
  EXPECT_EQ(folder.Open(dir_.string()), dir_.string() + ": Is a directory");
  ReplacingFile missing;
  EXPECT_EQ(missing.Open(Path("nowhere/out.wav")), Path("nowhere/out.wav") + ": No such file or directory");
  EXPECT_EQ(Entries(), 0u);
}

}  // namespace
}  // namespace glassmag::formats
