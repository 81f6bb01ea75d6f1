// A set of one's own reaches the screen and the driver: its text is typed,
// its picture shown and its song loaded, where the embedded ones were.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/assets.h"
#include "formats/asset_load.h"
#include "formats/picture_files.h"
#include "formats/png_io.h"
#include "tests/support/magazine_run.h"

namespace glassmag::testing {
namespace {

constexpr int kRowBytes = 80;
constexpr int kPageTopLine = 14;
constexpr int kPageLeftByte = 7;

formats::AssetSet OwnSet(const formats::FileMap& files) {
  formats::Report report;
  formats::AssetSet set = formats::LoadAssetSet(files, assets::EmbeddedSet(), report);
  EXPECT_FALSE(report.HasErrors());
  return set;
}

formats::Bytes AsBytes(std::string_view text) { return formats::Bytes(text.begin(), text.end()); }

TEST(OwnSet, ItsTextIsTyped) {
  const formats::AssetSet own = OwnSet({{"text1.txt", AsBytes("h\n")}});
  // Text 1 chosen at the title (shown at frame 335, after the no-card notice);
  // the reader comes at 447, and after the cross-fade and the wipe the first
  // cell is typed, then the page is held for 420 frames.
  const std::uint8_t* glyph = assets::EmbeddedSet().font.data() + 7 * 24;  // 'h' is glyph 7
  for (const bool own_set : {false, true}) {
    SCOPED_TRACE(own_set ? "own" : "embedded");
    bool drawn = true;
    RunMagazine({.keys = "150:1",
                 .frame_limit = 600,
                 .assets = own_set ? &own : nullptr,
                 .after = [&](platform::Pc& pc, app::Magazine&) {
                   for (int r = 0; r < 24; ++r) {
                     for (int p = 0; p < 3; ++p) {
                       const std::uint8_t video = pc.vga().Plane(p)[(kPageTopLine + r) * kRowBytes + kPageLeftByte];
                       if ((video & glyph[r]) != 0) drawn = false;
                     }
                   }
                 }});
    // The embedded text 1 starts with spaces: no glyph in its first cell.
    EXPECT_EQ(drawn, own_set);
  }
}

TEST(OwnSet, ItsPictureIsShownWithItsColours) {
  formats::IndexedImage plain(320, 200, 5);
  std::vector<formats::Rgb> palette(16, formats::Rgb{0, 0, 0});
  palette[5] = {252, 0, 128};
  const formats::AssetSet own = OwnSet({{"picture.png", formats::WriteIndexedPng(plain, palette)}});
  std::array<std::uint8_t, 3> planes{};
  const MagazineRun run = RunMagazine(
      {.keys = "150:1 400:tab", .frame_limit = 600, .assets = &own, .after = [&](platform::Pc& pc, app::Magazine&) {
         for (int p = 0; p < 3; ++p) planes[static_cast<std::size_t>(p)] = pc.vga().Plane(p)[40 * 50 + 3];
       }});
  ASSERT_EQ(run.ModeSets().back().first, 0x0D);
  EXPECT_EQ(planes, (std::array<std::uint8_t, 3>{0xFF, 0x00, 0xFF}));  // colour 5 everywhere
  EXPECT_EQ(own.picture[10 + 15], 63);                                 // its red, 6-bit
}

TEST(OwnSet, ItsSongIsLoadedAndItsStartOrdersAreUsed) {
  formats::Bytes song = assets::EmbeddedSet().song;
  song[0x32] = 150;  // a faster tempo
  const formats::AssetSet own =
      OwnSet({{"song.s3m", song}, {"magazine.ini", AsBytes("[text2]\nmusic_order = 3\n[picture]\nmusic_order = 7\n")}});
  bool same_song = false;
  const MagazineRun run = RunMagazine(
      {.keys = "150:2 300:tab 500:esc", .card = true, .assets = &own, .after = [&](platform::Pc&, app::Magazine&) {}});
  std::vector<std::uint8_t> orders;
  for (const SoundCall& c : run.sound) {
    if (c.command == sound::SoundCommand::kLoadModule) same_song = c.args.module_size == song.size();
    if (c.command == sound::SoundCommand::kSetOrder) orders.push_back(c.args.order);
  }
  EXPECT_TRUE(same_song);
  EXPECT_EQ(orders, (std::vector<std::uint8_t>{3, 7}));
}

}  // namespace
}  // namespace glassmag::testing
