/*
 * Works out which magazine screen is showing, which screen an asset change touches, and how a
 * fresh run reaches a given screen. ScreenTouched compares two asset sets to choose a screen.
 * StartOf gives the keys to press, the frames to wait and the video mode that marks arrival.
 * ScreenApproach feeds those keys through a FrameRule and calls frames unseen until that screen is
 * reached. The showing screen is read from the BIOS video mode and the reader's current text.
 */
#include "host/run/screen_start.h"

#include "reader/reader_state.h"

namespace glassmag::host {
namespace {

// BIOS video modes the magazine sets.
constexpr std::uint8_t kTitleMode = 0x13;
constexpr std::uint8_t kPictureMode = 0x0D;
constexpr std::uint8_t kReaderMode = 0x12;

// The key that leads to a screen goes in at frame 2, before the keyboard
// filter is in; the title takes it once its picture is up.
constexpr std::uint64_t kKeyFrame = 2;
constexpr std::uint64_t kTitleUnseenFrames = 58;
constexpr std::uint64_t kTextUnseenFrames = 168;
constexpr std::uint64_t kPictureUnseenFrames = 172;

// Two colour sets count as equal when both their colours and their tint match.
bool SameColours(const formats::TextColours& a, const formats::TextColours& b) {
  return a.colours == b.colours && a.tint == b.tint;
}

// Texts whose words, colours or music position differ.
std::vector<int> TextsTouched(const formats::AssetSet& before, const formats::AssetSet& after) {
  std::vector<int> texts;
  for (int i = 0; i < formats::kTextCount; ++i) {
    const auto n = static_cast<std::size_t>(i);
    // A text counts as touched if its words, its colour set or its music start order differ.
    if (before.texts[n] != after.texts[n] || !SameColours(before.tables.texts[n], after.tables.texts[n]) ||
        before.tables.music_start_orders[n] != after.tables.music_start_orders[n]) {
      texts.push_back(i);
    }
  }
  return texts;
}

}  // namespace

std::string ScreenName(const Screen& screen) {
  switch (screen.kind) {
    case ScreenKind::kTitle:
      return "the title";
    case ScreenKind::kPicture:
      return "the picture screen";
    case ScreenKind::kText:
      return "text " + std::to_string(screen.text + 1);
  }
  return {};
}

Screen ScreenShowing(Machine& machine) {
  const std::uint16_t text = machine.magazine().reader_state().current_text;
  switch (machine.pc().bios_video().Mode()) {
    case kReaderMode:
      // In reader mode with no current text, text 0 is reported.
      return {ScreenKind::kText, text == reader::kNoText ? 0 : text};
    case kPictureMode:
      return {ScreenKind::kPicture, 0};
    default:
      return {ScreenKind::kTitle, 0};  // the start-up, the title, the end
  }
}

std::optional<Screen> ScreenTouched(const formats::AssetSet& before, const formats::AssetSet& after,
                                    const Screen& showing) {
  const std::vector<int> texts = TextsTouched(before, after);
  if (!texts.empty()) {
    // The text already showing is preferred when it was touched; otherwise the lowest touched text
    // is chosen. With texts 2 and 5 touched, showing text 5 gives text 5, and showing the title
    // gives text 2.
    for (int text : texts) {
      if (showing.kind == ScreenKind::kText && showing.text == text) return showing;
    }
    return Screen{ScreenKind::kText, texts.front()};
  }
  if (before.picture != after.picture || before.tables.picture_order != after.tables.picture_order) {
    return Screen{ScreenKind::kPicture, 0};
  }
  if (before.title != after.title) return Screen{ScreenKind::kTitle, 0};
  // These checks run after texts, picture and title, so when several assets change, the earlier
  // check decides the screen.
  if (before.background != after.background || before.christmas != after.christmas || before.font != after.font ||
      before.tables.charset != after.tables.charset) {
    // The text that was showing: the picture screen keeps the one read before it.
    return Screen{ScreenKind::kText, showing.kind == ScreenKind::kTitle ? 0 : showing.text};
  }
  // A changed song keeps the current screen; if nothing checked here differs, no screen is
  // returned.
  if (before.song != after.song) return showing;
  return std::nullopt;
}

ScreenStart StartOf(const Screen& screen) {
  // A press at kKeyFrame and a release one frame later, as a plain FRAME:KEY script event would
  // give.
  const auto key = [](const char* name) {
    return std::vector<KeyEvent>{{kKeyFrame, *platform::KeyByName(name), true},
                                 {kKeyFrame + 1, *platform::KeyByName(name), false}};
  };
  switch (screen.kind) {
    case ScreenKind::kTitle:
      return {{}, kTitleUnseenFrames, kTitleMode};
    case ScreenKind::kPicture:
      return {key("tab"), kPictureUnseenFrames, kPictureMode};
    case ScreenKind::kText: {
      static constexpr const char* kTextKeys[] = {"1", "2", "3"};
      // The text number modulo 3 picks the key: text 4 gives "2".
      return {key(kTextKeys[screen.text % 3]), kTextUnseenFrames, kReaderMode};
    }
  }
  return {};
}

bool ScreenApproach::Unseen(platform::Pc& pc, std::uint64_t frame) {
  // The key rule runs on every frame, even after arrival, and its result is ignored.
  rule_.OnFrame(pc.keyboard(), frame);
  if (arrived_) return false;
  // Arrival needs at least unseen_frames frames and either the expected video mode or
  // kMostUnseenFrames reached. Once it is true, it stays true.
  arrived_ =
      frame >= start_.unseen_frames && (pc.bios_video().Mode() == start_.video_mode || frame >= kMostUnseenFrames);
  return !arrived_;
}

}  // namespace glassmag::host
