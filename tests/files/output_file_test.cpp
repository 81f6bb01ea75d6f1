// The rules every output is written by: what is at the name decides how it
// is written or whether it is refused; a failed or dropped write leaves the
// old file byte for byte; temporaries are unpredictable, locked, and the
// stale ones of killed runs are cleaned; permission bits carry over.
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string_view>
#include <thread>

#include "files/stream.h"
#include "files/temporary.h"

#include "tests/support/folder_listing.h"

namespace glassmag::files {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using testing::Listing;

constexpr unsigned kNobody = 65534;

// Literals stay put: a span of one outlives the statement.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class OutputFileTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("glassmag_files_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    umask(022);
  }
  void TearDown() override {
    SetStopQuery(nullptr);
    fs::remove_all(dir_);
  }
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// What is at the name, and what writing "new" there does.
TEST_F(OutputFileTest, WhatIsAtTheNameDecides) {
  struct Case {
    const char* name;
    std::function<void(OutputFileTest&)> make;
    const char* error;  // a part of the message; empty: written
    std::map<std::string, std::string> after;
  };
  const Case cases[] = {
      {"nothing", [](OutputFileTest&) {}, "", {{"out", "new"}}},
      {"a plain file", [](OutputFileTest& t) { t.Put("out", "old"); }, "", {{"out", "new"}}},
      {"a link to a plain file",
       [](OutputFileTest& t) {
         t.Put("mine", "old");
         fs::create_symlink("mine", t.dir_ / "out");
       },
       "out: a symbolic link to \"mine\"; glassmag never writes through one nor replaces it",
       {{"mine", "old"}, {"out", "-> mine"}}},
      {"a link that leads nowhere",
       [](OutputFileTest& t) { fs::create_symlink("gone", t.dir_ / "out"); },
       "out: a symbolic link to \"gone\", which leads nowhere",
       {{"out", "-> gone"}}},
      {"a folder",
       [](OutputFileTest& t) { fs::create_directory(t.dir_ / "out"); },
       "out: a folder; give a file name",
       {{"out", "(special)"}}},
      {"a FIFO no program reads",
       [](OutputFileTest& t) { mkfifo((t.dir_ / "out").c_str(), 0600); },
       "out: a FIFO that no program reads; nothing written",
       {{"out", "(special)"}}},
      {"a socket",
       [](OutputFileTest& t) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (t.dir_ / "out").c_str());
         bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(fd);
       },
       "out: a socket, not a plain file",
       {{"out", "(special)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.make(*this);
    OutputFile out;
    std::string error = out.Open(Path("out"));
    if (error.empty()) error = out.Write(Bytes("new"));
    if (error.empty()) error = out.Commit();
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(Listing(dir_), c.after);
  }
}

// Devices and FIFOs given on purpose are written as streams, in place; a
// link to one is how such a name is often given (/dev/stdout).
TEST_F(OutputFileTest, DevicesAndFifosAreWrittenAsStreams) {
  fs::create_symlink("/dev/null", dir_ / "null");
  OutputFile device;
  ASSERT_EQ(device.Open(Path("null")), "");
  EXPECT_TRUE(device.IsStream());
  EXPECT_EQ(device.Write(Bytes("gone")), "");
  EXPECT_EQ(device.Commit(), "");
  EXPECT_EQ(fs::read_symlink(dir_ / "null"), "/dev/null");

  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = Contents(dir_ / "fifo"); });
  OutputFile fifo;
  ASSERT_EQ(fifo.Open(Path("fifo")), "");
  EXPECT_FALSE(fifo.Seekable());
  EXPECT_EQ(fifo.Write(Bytes("through")), "");
  EXPECT_EQ(fifo.Commit(), "");
  reader.join();
  EXPECT_EQ(read, "through");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  OutputFile inherited;
  ASSERT_EQ(inherited.Open("/dev/fd/" + std::to_string(pipe_fds[1])), "");
  EXPECT_EQ(inherited.Write(Bytes("piped")), "");
  EXPECT_EQ(inherited.Commit(), "");
  close(pipe_fds[1]);
  char got[16] = {};
  EXPECT_EQ(::read(pipe_fds[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "piped");
  close(pipe_fds[0]);
}

// A FIFO with no reader ends the wait at a stop at once, and after about a
// second without one.
TEST_F(OutputFileTest, AFifoWithoutAReaderIsNotWaitedForEver) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  SetStopQuery([] { return SIGINT; });
  const auto start = std::chrono::steady_clock::now();
  OutputFile out;
  const std::string error = out.Open(Path("fifo"));
  EXPECT_NE(error.find("interrupted by SIGINT while waiting for a program to read the FIFO"), std::string::npos)
      << error;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPeerWaitMs / 2));
  SetStopQuery(nullptr);
  std::string why;
  EXPECT_LT(OpenForReading(Path("fifo"), why), 0);
  EXPECT_NE(why.find("a FIFO that no program writes into"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
}

// Nothing but a complete, committed write replaces the old file.
TEST_F(OutputFileTest, AFailedOrDroppedWriteLeavesTheOldFileByteForByte) {
  struct Case {
    const char* name;
    std::function<std::string(OutputFileTest&, OutputFile&)> run;
    const char* error;
  };
  const Case cases[] = {
      {"dropped", [](OutputFileTest&, OutputFile& f) { return f.Write(Bytes("new")); }, ""},
      {"abandoned after a write",
       [](OutputFileTest&, OutputFile& f) {
         f.Write(Bytes("new"));
         f.Abandon();
         return f.Commit();
       },
       "out: dropped; nothing written"},
      {"a write past the file size limit, as on a full disk",
       [](OutputFileTest&, OutputFile& f) {
         rlimit saved{};
         getrlimit(RLIMIT_FSIZE, &saved);
         const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
         rlimit small = saved;
         small.rlim_cur = 4096;
         setrlimit(RLIMIT_FSIZE, &small);
         const std::string big(8192, 'x');
         std::string error = f.Write(Bytes(big));
         setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, old_handler);
         return error.empty() ? f.Commit() : error + f.Commit();
       },
       "out: cannot be written: File too large"},
      {"the name turned into a link while it was written",
       [](OutputFileTest& t, OutputFile& f) {
         f.Write(Bytes("new"));
         fs::rename(t.dir_ / "out", t.dir_ / "moved");
         fs::create_symlink("moved", t.dir_ / "out");
         return f.Commit();
       },
       "out: became a symbolic link while it was written; left alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Put("out", "old");
    {
      OutputFile file;
      ASSERT_EQ(file.Open(Path("out")), "");
      const std::string error = c.run(*this, file);
      if (*c.error != '\0') {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
      }
    }
    const auto after = Listing(dir_);
    EXPECT_EQ(after.count("moved") ? after.at("moved") : after.at("out"), "old");
    for (const auto& [name, text] : after) EXPECT_FALSE(IsTemporaryName(name)) << name;
  }
}

// A replaced file keeps its permission bits; a program packed over one is
// executable for whoever could read it; a new file gets the mode less the umask.
TEST_F(OutputFileTest, PermissionBitsCarryOver) {
  struct Case {
    const char* name;
    int old_mode;  // -1: no file there
    OutputRules rules;
    unsigned want;
  };
  const Case cases[] = {
      {"new", -1, {}, 0644},
      {"new program", -1, {.new_mode = 0777, .executable = true}, 0755},
      {"read-only, as root may", 0444, {}, 0444},
      {"private", 0600, {}, 0600},
      {"private program", 0600, {.executable = true}, 0700},
      {"group program", 0640, {.executable = true}, 0750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.old_mode >= 0) {
      Put("out", "old");
      chmod(Path("out").c_str(), static_cast<mode_t>(c.old_mode));
    }
    if (c.old_mode == 0444 && geteuid() != 0) continue;  // refused: the next test
    const std::span<const std::uint8_t> part = Bytes("new");
    EXPECT_EQ(WriteWholeFile(Path("out"), std::span(&part, 1), c.rules), "");
    EXPECT_EQ(Contents(dir_ / "out"), "new");
    EXPECT_EQ(Mode(dir_ / "out"), c.want);
  }
}

// Root replacing another user's file leaves it theirs, with its bits.
TEST_F(OutputFileTest, RootKeepsTheOwnerOfAReplacedFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Put("theirs", "old");
  ASSERT_EQ(chown(Path("theirs").c_str(), kNobody, kNobody), 0);
  chmod(Path("theirs").c_str(), 0640);
  const std::span<const std::uint8_t> part = Bytes("new");
  EXPECT_EQ(WriteWholeFile(Path("theirs"), std::span(&part, 1)), "");
  struct stat st {};
  ASSERT_EQ(stat(Path("theirs").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(dir_ / "theirs"), "new");
}

// What the user may not write is refused as the shell refuses it. Run as
// another user when the tests run as root, who may write anything.
TEST_F(OutputFileTest, WhatTheUserMayNotWriteIsRefused) {
  Put("locked", "old");
  chmod(Path("locked").c_str(), 0444);
  fs::create_directory(dir_ / "closed");
  chmod((dir_ / "closed").c_str(), 0555);
  chmod(dir_.c_str(), 0777);
  struct Case {
    std::string path;
    const char* error;
  };
  const Case cases[] = {
      {Path("locked"), "locked: Permission denied"},
      {(dir_ / "closed" / "new").string(), "closed/new: Permission denied (the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
      OutputFile out;
      const std::string error = out.Open(c.path);
      _exit(error.find(c.error) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(Contents(dir_ / "locked"), "old");
}

// Temporaries left by killed runs go the next time the name is written,
// when they are ours for certain; anything else stays.
TEST_F(OutputFileTest, StaleTemporariesOfOursAreCleanedAndNothingElse) {
  const auto age = [this](const std::string& name) {
    const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - kStaleSeconds - 1, 0}};
    utimensat(AT_FDCWD, Path(name).c_str(), old, AT_SYMLINK_NOFOLLOW);
  };
  struct Case {
    const char* name;
    std::function<void(OutputFileTest&)> make;
    bool removed;
  };
  int held = -1;
  const Case cases[] = {
      {".out.glassmag-0123456789abcdef", [&](OutputFileTest& t) { t.Put(".out.glassmag-0123456789abcdef", "x"); },
       true},
      {".out.glassmag-0123abcd", [&](OutputFileTest& t) { t.Put(".out.glassmag-0123abcd", "x"); }, true},  // older form
      {".out.glassmag-1111111111111111",
       [&](OutputFileTest& t) {
         t.Put(".out.glassmag-1111111111111111", "x");
         held = open(t.Path(".out.glassmag-1111111111111111").c_str(), O_RDONLY | O_CLOEXEC);
         flock(held, LOCK_EX);  // a writer still at work
       },
       false},
      {".out.glassmag-notours", [&](OutputFileTest& t) { t.Put(".out.glassmag-notours", "x"); }, false},
      {".other.glassmag-0123456789abcdef",  // another name's: left to the next write of that name
       [&](OutputFileTest& t) { t.Put(".other.glassmag-0123456789abcdef", "x"); }, false},
      {".out.glassmag-2222222222222222",
       [&](OutputFileTest& t) { fs::create_symlink("elsewhere", t.dir_ / ".out.glassmag-2222222222222222"); }, false},
  };
  for (const Case& c : cases) {
    c.make(*this);
    age(c.name);
  }
  Put(".out.glassmag-3333333333333333", "young");  // its writer may have just begun
  const std::span<const std::uint8_t> part = Bytes("new");
  EXPECT_EQ(WriteWholeFile(Path("out"), std::span(&part, 1)), "");
  const auto after = Listing(dir_);
  for (const Case& c : cases) EXPECT_EQ(after.count(c.name) == 0, c.removed) << c.name;
  EXPECT_EQ(after.count(".out.glassmag-3333333333333333"), 1u);

  // A folder of many outputs (frames) is cleaned once, of every name of ours.
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveStaleTemporaries(dir, {});
  close(dir);
  const auto cleaned = Listing(dir_);
  EXPECT_EQ(cleaned.count(".other.glassmag-0123456789abcdef"), 0u);
  EXPECT_EQ(cleaned.count(".out.glassmag-1111111111111111"), 1u);
  EXPECT_EQ(cleaned.count(".out.glassmag-notours"), 1u);
  close(held);
}

// A set of many files is finished one file after another and put in place
// together: a finished temporary stays locked until then, so that another
// run's cleanup, however late it comes, leaves it alone.
TEST_F(OutputFileTest, AFinishedTemporaryStaysLockedUntilItIsInPlace) {
  OutputFile file;
  ASSERT_EQ(file.Open(Path("out")), "");
  ASSERT_EQ(file.Write(Bytes("new")), "");
  ASSERT_EQ(file.Finish(), "");
  std::string temp;
  for (const auto& [name, text] : Listing(dir_)) {
    if (IsTemporaryName(name)) temp = name;
  }
  ASSERT_FALSE(temp.empty());
  const timespec old[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - kStaleSeconds - 1, 0}};
  utimensat(AT_FDCWD, Path(temp).c_str(), old, AT_SYMLINK_NOFOLLOW);
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveStaleTemporaries(dir, {});
  close(dir);
  EXPECT_EQ(file.Place(), "");
  EXPECT_EQ(Listing(dir_), (std::map<std::string, std::string>{{"out", "new"}}));
}

// Where the file system does not know RENAME_NOREPLACE, a new file or folder
// still never replaces what appeared at its name.
TEST_F(OutputFileTest, PlacingWithoutTheRenameFlagReplacesNothing) {
  struct Case {
    const char* name;
    bool folder;                                  // the temporary is a folder, else a file
    std::function<void(OutputFileTest&)> before;  // what is at the name
    bool placed;
  };
  const Case cases[] = {
      {"a file, nothing there", false, [](OutputFileTest&) {}, true},
      {"a folder, nothing there", true, [](OutputFileTest&) {}, true},
      {"a file over a file", false, [](OutputFileTest& t) { t.Put("out", "old"); }, false},
      {"a file over a dangling link", false, [](OutputFileTest& t) { fs::create_symlink("gone", t.dir_ / "out"); },
       false},
      {"a folder over an empty folder", true, [](OutputFileTest& t) { fs::create_directory(t.dir_ / "out"); }, false},
      {"a folder over a file", true, [](OutputFileTest& t) { t.Put("out", "old"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.before(*this);
    const auto before = Listing(dir_);
    if (c.folder) {
      fs::create_directory(dir_ / ".out.new");
      Put(".out.new/inside", "new");
    } else {
      Put(".out.new", "new");
    }
    const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int placed = PlaceByLink(dir, ".out.new", "out");
    const int error = errno;
    close(dir);
    EXPECT_EQ(placed == 0, c.placed);
    if (c.placed) {
      EXPECT_FALSE(fs::exists(dir_ / ".out.new"));
      EXPECT_EQ(Contents(c.folder ? dir_ / "out" / "inside" : dir_ / "out"), "new");
    } else {
      EXPECT_EQ(error, EEXIST);
      auto after = Listing(dir_);
      after.erase(".out.new");
      EXPECT_EQ(after, before);
      if (c.folder && fs::is_directory(fs::symlink_status(dir_ / "out"))) {
        EXPECT_TRUE(fs::is_empty(dir_ / "out"));
      }
    }
  }
}

TEST(TemporaryName, IsOursOnlyInOurForm) {
  struct Case {
    const char* name;
    bool ours;
  };
  for (const Case c : {Case{".text1.txt.glassmag-0123456789abcdef", true}, Case{".a.glassmag-01234567", true},
                       Case{"text1.txt.glassmag-0123456789abcdef", false}, Case{".text1.txt", false},
                       Case{".x.glassmag-0123456789ABCDEF", false}, Case{".x.glassmag-012345", false},
                       Case{".glassmag-0123456789abcdef", false}}) {
    EXPECT_EQ(IsTemporaryName(c.name), c.ours) << c.name;
  }
  // No two alike, and none from the process id.
  std::string first, second;
  const int dir = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int a = CreateTemporary(dir, "glassmag_name_test", 0600, first);
  const int b = CreateTemporary(dir, "glassmag_name_test", 0600, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find(std::to_string(getpid())), std::string::npos);
  unlinkat(dir, first.c_str(), 0);
  unlinkat(dir, second.c_str(), 0);
  close(dir);
  close(a);
  close(b);
}

}  // namespace
}  // namespace glassmag::files
