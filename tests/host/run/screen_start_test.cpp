// Starting at a screen: which screen a change of set touches, and that the
// way there reaches it in a fresh machine, with the card and without.
#include "host/run/screen_start.h"

#include <gtest/gtest.h>

#include "assets/assets.h"

namespace glassmag::host {
namespace {

using Kind = ScreenKind;

// Each case flips one bit in a copy of the embedded set, then asks which screen should show that
// change given the screen now showing; nullopt means none.
TEST(ScreenTouched, ChoosesTheScreenTheChangeShows) {
  const Screen title{Kind::kTitle, 0};
  const Screen text3{Kind::kText, 2};
  const Screen picture{Kind::kPicture, 0};
  struct Case {
    const char* what;
    std::function<void(formats::AssetSet&)> change;
    Screen showing;
    std::optional<Screen> expected;
  };
  // In these cases a change to something every text uses (background, font characters, seasonal
  // picture) stays on the text showing, or on the text a picture screen follows (picture 2 gives
  // text 2), while the font changed at the title gives the first text.
  const Case cases[] = {
      {"nothing", [](formats::AssetSet&) {}, text3, std::nullopt},
      {"text 2's words", [](formats::AssetSet& s) { s.texts[1][0] ^= 1; }, text3, Screen{Kind::kText, 1}},
      {"text 1's tint", [](formats::AssetSet& s) { s.tables.texts[0].tint.r ^= 1; }, picture, Screen{Kind::kText, 0}},
      {"text 3's music position", [](formats::AssetSet& s) { s.tables.music_start_orders[2] ^= 1; }, title, text3},
      {"two texts, one showing",
       [](formats::AssetSet& s) {
         // Two texts change; the one showing, index 2, is the one expected.
         s.texts[0][0] ^= 1;
         s.texts[2][0] ^= 1;
       },
       text3, text3},
      {"the picture", [](formats::AssetSet& s) { s.picture[100] ^= 1; }, text3, picture},
      {"the picture's music position", [](formats::AssetSet& s) { s.tables.picture_order ^= 1; }, title, picture},
      {"the title", [](formats::AssetSet& s) { s.title[200] ^= 1; }, text3, title},
      {"the background", [](formats::AssetSet& s) { s.background[5] ^= 1; }, text3, text3},
      {"the background, on the picture screen after text 3", [](formats::AssetSet& s) { s.background[5] ^= 1; },
       Screen{Kind::kPicture, 2}, text3},
      {"the font, at the title", [](formats::AssetSet& s) { s.font[30] ^= 1; }, title, Screen{Kind::kText, 0}},
      {"the font's characters", [](formats::AssetSet& s) { s.tables.charset[3] ^= 1; }, text3, text3},
      {"the seasonal picture", [](formats::AssetSet& s) { s.christmas[0] ^= 1; }, text3, text3},
      {"the song, on the picture screen", [](formats::AssetSet& s) { s.song[80] ^= 1; }, picture, picture},
      {"the song, at the title", [](formats::AssetSet& s) { s.song[80] ^= 1; }, title, title},
      {"the title and a text",
       [](formats::AssetSet& s) {
         // The title is showing and changed too, yet text 1 is the screen expected.
         s.title[200] ^= 1;
         s.texts[1][0] ^= 1;
       },
       title, Screen{Kind::kText, 1}},
  };
  // Every case copies the unchanged set, so one case's flip never reaches the next.
  const formats::AssetSet& before = assets::EmbeddedSet();
  for (const Case& c : cases) {
    formats::AssetSet after = before;
    c.change(after);
    EXPECT_EQ(ScreenTouched(before, after, c.showing), c.expected) << c.what;
  }
}

// Runs a fresh machine on its way to `screen`; the frame it arrives at.
class Approach : public platform::Host {
 public:
  // Frames still watched after arrival, so ScreenShowing is read once the text has been chosen.
  static constexpr std::uint64_t kLookAfterFrames = 10;
  Approach(Machine& machine, const Screen& screen) : machine_(machine), approach_(screen) {
    approach_.Start(machine.pc());
  }
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    // While the approach reports the screen unseen, the run goes on until ten frames past
    // kMostUnseenFrames, which lets the test tell an arrival made only by the bound.
    if (approach_.Unseen(pc, frame)) return frame < ScreenApproach::kMostUnseenFrames + 10;
    // Only the first frame past the unseen ones is recorded, together with the text cursor's
    // offset at that moment.
    if (arrived_at_ == 0) {
      arrived_at_ = frame;
      offset_ = machine_.magazine().reader_state().cursor.text_offset;
    }
    // A few frames on, the text has been chosen.
    showing_ = ScreenShowing(machine_);
    return frame < arrived_at_ + kLookAfterFrames;
  }
  std::uint64_t arrived_at_ = 0;
  Screen showing_;
  // 0xFFFF marks an offset never read, so a text screen that is never reached fails the
  // zero-offset check.
  std::uint16_t offset_ = 0xFFFF;

 private:
  Machine& machine_;
  ScreenApproach approach_;
};

// For each screen, with the card and without, a fresh machine runs until shortly after arrival.
// The screen must be reached before the bound and must show as itself, and a text must start
// typing at offset zero.
TEST(ScreenApproach, ReachesEachScreenWithAndWithoutTheCard) {
  struct Case {
    Screen screen;
    std::uint64_t first_frame;  // with the card: the mode just set (the reader's: black, before its fade)
  };
  for (const bool card : {true, false}) {
    for (const auto& [screen, first_frame] : {Case{{Kind::kTitle, 0}, 58}, Case{{Kind::kText, 0}, 171},
                                              Case{{Kind::kText, 2}, 171}, Case{{Kind::kPicture, 0}, 173}}) {
      // A fixed date and the embedded set make the arrival frame repeatable, which is what lets it
      // be compared exactly with first_frame.
      Machine machine({.date = {2026, 6, 1, 1}, .card = card}, assets::EmbeddedSet());
      Approach approach(machine, screen);
      machine.pc().SetHost(&approach);
      machine.Run();
      const std::string what = ScreenName(screen) + (card ? " with the card" : " without the card");
      ASSERT_GT(approach.arrived_at_, 0u) << what << ": never arrived";
      // Arriving at or past kMostUnseenFrames would mean the bound ended the wait, not the screen.
      EXPECT_LT(approach.arrived_at_, ScreenApproach::kMostUnseenFrames) << what << ": arrived only by the bound";
      EXPECT_EQ(approach.showing_, screen) << what << " shows " << ScreenName(approach.showing_);
      if (screen.kind == Kind::kText) {
        EXPECT_EQ(approach.offset_, 0) << what << ": typed from its beginning";
      }
      // Without the card only the arrival itself is checked, not its frame.
      if (card) {
        EXPECT_EQ(approach.arrived_at_, first_frame) << what;
      }
    }
  }
}

}  // namespace
}  // namespace glassmag::host
