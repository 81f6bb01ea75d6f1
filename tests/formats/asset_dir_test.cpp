// A set's folder on disk: an export never loses what the user has there
// (edited files, links, FIFOs, a failed write, files of the other form), and
// the reader names each file it cannot read without stopping the others.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "formats/asset_dir.h"

#include "tests/support/folder_listing.h"

namespace glassmag::formats {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::Listing;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

class Folder : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("glassmag_asset_dir_" + std::to_string(getpid()));
    fs::remove_all(root_);
    dir_ = root_ / "mymag";
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }

  fs::path root_;
  fs::path dir_;
};

// The export written over a folder that already holds a set.
const FileMap kExport = {{"text1.txt", B("new one\n")}, {"text2.txt", B("new two\n")}, {"title.pcx", B("PCX")}};

TEST_F(Folder, BrokenWritesKeepWhatWasThere) {
  struct Case {
    const char* name;
    std::function<void(Folder&)> make;
    bool force;
    const char* message;  // a line of the error
  };
  const Case cases[] = {
      {"an edited file", [](Folder& f) { f.Put("text1.txt", "my edit\n"); }, false,
       "text1.txt: would be replaced (it holds other bytes than the export writes)\ngive --force"},
      {"a link out of the folder, even with --force",
       [](Folder& f) {
         f.Put("../outside.txt", "mine");
         fs::create_symlink("../outside.txt", f.dir_ / "text2.txt");
       },
       true, "text2.txt: a symbolic link to \"../outside.txt\"; glassmag never writes through one nor replaces it"},
      {"a FIFO, even with --force", [](Folder& f) { ASSERT_EQ(mkfifo((f.dir_ / "text2.txt").c_str(), 0600), 0); }, true,
       "text2.txt: a FIFO, not a plain file; glassmag replaces only plain files"},
      {"a file of the other form that would win at load", [](Folder& f) { f.Put("title.png", "PNG"); }, false,
       "title.png: would be removed (the export does not write it; left there, it would be used instead of title.pcx)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Put("text1.txt", "old one\n");
    c.make(*this);
    const auto before = Listing(dir_);
    const std::string error = WriteAssetDir(kExport, dir_.string(), c.force);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.rfind(dir_.string() + ": nothing written:", 0), 0u) << error;
    EXPECT_EQ(Listing(dir_), before);
    if (fs::exists(root_ / "outside.txt")) {
      EXPECT_EQ(Contents(root_ / "outside.txt"), "mine");
    }
  }
}

TEST_F(Folder, ForceReplacesEditedFilesAndRemovesTheOtherForm) {
  Put("text1.txt", "my edit\n");
  Put("title.png", "PNG");
  Put("notes.md", "mine");
  EXPECT_EQ(WriteAssetDir(kExport, dir_.string(), /*force=*/true), "");
  const std::map<std::string, std::string> after = {
      {"notes.md", "mine"}, {"text1.txt", "new one\n"}, {"text2.txt", "new two\n"}, {"title.pcx", "PCX"}};
  EXPECT_EQ(Listing(dir_), after);
  // Written again unchanged: nothing is in the way.
  EXPECT_EQ(WriteAssetDir(kExport, dir_.string(), /*force=*/false), "");
}

// A write that fails midway (here the file size limit, as a full disk would)
// leaves the folder as it was, with no temporary behind.
TEST_F(Folder, AFailedWriteLeavesThePreviousSetWhole) {
  Put("text1.txt", "old one\n");
  Put("text2.txt", "old two\n");
  const auto before = Listing(dir_);
  FileMap big = kExport;
  big["text2.txt"] = Bytes(1 << 20, 'x');
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 << 10;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string error = WriteAssetDir(big, dir_.string(), /*force=*/true);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(error.find("text2.txt: cannot be written: File too large\n" + dir_.string() + " is as it was"),
            std::string::npos)
      << error;
  EXPECT_EQ(Listing(dir_), before);

  // A new folder that fails is not made at all.
  setrlimit(RLIMIT_FSIZE, &small);
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string fresh = WriteAssetDir(big, (root_ / "fresh").string(), false);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_NE(fresh.find("fresh was not made"), std::string::npos) << fresh;
  EXPECT_EQ(Listing(root_).size(), 1u);  // mymag alone
}

TEST_F(Folder, EachUnreadableFileIsOneFindingAndTheOthersAreRead) {
  Put("text1.txt", "one\n");
  fs::create_symlink("gone.txt", dir_ / "text2.txt");
  fs::create_symlink("text3.txt", dir_ / "text3.txt");
  ASSERT_EQ(mkfifo((dir_ / "magazine.ini").c_str(), 0600), 0);
  fs::create_directory(dir_ / "song.s3m");
  Report report;
  const FileMap files = ReadAssetDir(dir_.string(), report);
  EXPECT_EQ(files, (FileMap{{"text1.txt", B("one\n")}}));
  std::vector<std::string> lines;
  for (const Finding& f : report.findings()) lines.push_back(FormatFinding(f));
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string> expected = {
      "magazine.ini: error: not a plain file but a FIFO (a plain file, or a link to one)",
      "song.s3m: error: not a plain file but a folder (a plain file, or a link to one)",
      "text2.txt: error: a symbolic link to \"gone.txt\", which leads nowhere (a plain file, or a link to one)",
      "text3.txt: error: a symbolic link to \"text3.txt\" that loops back on itself (a plain file, or a link to one)",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace glassmag::formats
