// An own set dropped on the page says what the native folder check says:
// the same findings for the same files, a file refused for its size named
// once, and a usable set runs while one with errors leaves the last one.
#include "web/page_assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/catalogue.h"

namespace glassmag::web {
namespace {

namespace fs = std::filesystem;

// Splits a report into lines and sorts them, so the page and the folder check must give the same
// findings, whatever order each writes them in.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A file's bytes, or (empty optional) one byte past its limit.
using Files = std::map<std::string, std::optional<std::string>>;

// Drives PageAssets the way the page does: Begin, then one Add per file with its byte count,
// copying the bytes into the room Add returns, then Finish. It returns the report text and passes
// Finish's verdict out through `usable`.
std::string PageReport(const Files& files, bool* usable) {
  PageAssets page;
  page.Begin();
  for (const auto& [name, bytes] : files) {
    // A refused file is announced as one byte past its FileLimit. The test counts on Add returning
    // null for that size, as the last test checks, so such a file gets no room and nothing is
    // copied.
    const std::size_t size = bytes ? bytes->size() : formats::FileLimit(name) + 1;
    if (std::uint8_t* room = page.Add(name, size)) std::memcpy(room, bytes->data(), size);
  }
  *usable = page.Finish();
  return page.ReportText();
}

// Writes the same files into a fresh temporary folder, named by process id so that test processes
// running side by side keep apart. It then runs the native path: ReadAssetDir, then LoadChecked
// against the embedded set, passing over files that already had reading errors.
std::string FolderReport(const Files& files) {
  const fs::path dir = fs::temp_directory_path() / ("glassmag_page_set_" + std::to_string(getpid()));
  // Clears anything left under the same name, so only this case's files are read.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir / name, std::ios::binary);
    if (bytes) {
      out << *bytes;
    } else {
      // Seeking to the limit and writing one zero byte makes the file exactly limit + 1 bytes
      // long, the same size PageReport announces, without writing its contents.
      out.seekp(static_cast<std::streamoff>(formats::FileLimit(name)));  // sparse
      out.put(0);
    }
  }
  formats::Report read;
  const formats::FileMap read_files = formats::ReadAssetDir(dir.string(), read);
  fs::remove_all(dir);
  formats::Report report;
  // The reading findings go first, so the text holds both what ReadAssetDir and what LoadChecked
  // found.
  report.Append(read);
  formats::LoadChecked(read_files, formats::FilesWithErrors(read), assets::EmbeddedSet(), report);
  return report.Text();
}

TEST(PageAssets, SaysWhatTheFolderCheckSays) {
  struct Case {
    const char* what;
    Files files;
    bool usable;
  };
  // Notes.md and the set file in capitals still leave the set usable; a file over its limit or a
  // text block with no end does not.
  const Case cases[] = {
      {"a usable set", {{"text1.txt", "Our own words.\n"}, {"notes.md", "mine"}}, true},
      {"a refused title.pcx is not also missing", {{"title.pcx", std::nullopt}}, false},
      {"a refused song", {{"song.s3m", std::nullopt}, {"text2.txt", "two\n"}}, false},
      {"a set file in capitals, a tab", {{"TITLE.PNG", "x"}, {"text3.txt", "a\ttab\n"}}, true},
      {"a text block with no end", {{"text3.bin", "x"}}, false},
  };
  for (const Case& c : cases) {
    bool usable = false;
    const std::string page = PageReport(c.files, &usable);
    // Comparing the whole sorted text asks for the very same findings, not just the same verdict.
    EXPECT_EQ(SortedLines(page), SortedLines(FolderReport(c.files))) << c.what;
    EXPECT_EQ(usable, c.usable) << c.what << "\n" << page;
  }
}

TEST(PageAssets, ASetWithErrorsLeavesTheOneRunning) {
  PageAssets page;
  page.Begin();
  const std::string text = "Our own words.\n";
  std::memcpy(page.Add("text1.txt", text.size()), text.data(), text.size());
  // ASSERT, because everything after it needs an own set already running.
  ASSERT_TRUE(page.Finish()) << page.ReportText();
  const formats::Bytes own = page.Current().texts[0];
  EXPECT_NE(own, assets::EmbeddedSet().texts[0]);

  page.Begin();
  // A file over its limit gets no room at all.
  EXPECT_EQ(page.Add("title.pcx", formats::FileLimit("title.pcx") + 1), nullptr);
  EXPECT_FALSE(page.Finish());
  // A failed Finish keeps the own set accepted before it as Current; it does not fall back to the
  // embedded set.
  EXPECT_EQ(page.Current().texts[0], own);
  // Only UseEmbedded puts the built-in set back.
  page.UseEmbedded();
  EXPECT_EQ(page.Current().texts[0], assets::EmbeddedSet().texts[0]);
}

}  // namespace
}  // namespace glassmag::web
