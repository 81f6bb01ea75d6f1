// An own set read from a folder: a file refused unread is named once, by its
// refusal, and its asset is not said to be missing as well (the page says
// the same: tests/web/page_assets_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/catalogue.h"
#include "glassmag/own_set/set_commands.h"

namespace glassmag::program {
namespace {

namespace fs = std::filesystem;

// A file one byte past its limit, sparse: nothing of it reaches the disk.
void PutTooLarge(const fs::path& dir, const std::string& name) {
  std::ofstream out(dir / name, std::ios::binary);
  out.seekp(static_cast<std::streamoff>(formats::FileLimit(name)));
  out.put(0);
}

TEST(OwnSet, ARefusedFileIsItsAssetsOneFinding) {
  struct Case {
    const char* refused;
    const char* not_said;  // the note its asset would get if no file were there
    const char* still_said;
  };
  const Case cases[] = {
      {"title.pcx", "title.png: note: not in the folder", "picture.png: note: not in the folder"},
      {"title.png", "title.png: note: not in the folder", "picture.png: note: not in the folder"},
      {"text2.bin", "text2.txt: note: not in the folder", "text1.txt: note: not in the folder"},
      {"song.s3m", "song.s3m: note: not in the folder", "picture.png: note: not in the folder"},
      {"magazine.ini", "magazine.ini: note: not in the folder", "picture.png: note: not in the folder"},
      // magazine.ini holds the palettes and music positions too: still said.
      {"charset.bin", "charset.bin: note", "magazine.ini: note: not in the folder"},
  };
  const fs::path dir = fs::temp_directory_path() / ("glassmag_refused_" + std::to_string(getpid()));
  for (const Case& c : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    PutTooLarge(dir, c.refused);
    formats::Report report;
    ASSERT_TRUE(ReadAndCheckFolder(dir.string(), report).has_value()) << c.refused;
    const std::string text = report.Text();
    EXPECT_NE(text.find(std::string(c.refused) + ": error: "), std::string::npos) << text;
    EXPECT_EQ(text.find(c.not_said), std::string::npos) << text;
    EXPECT_NE(text.find(c.still_said), std::string::npos) << text;
    EXPECT_EQ(report.Count(formats::Severity::kError), 1u) << text;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace glassmag::program
