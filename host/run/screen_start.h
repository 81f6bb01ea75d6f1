// Starting the magazine at one of its screens, the magazine's own way: a
// fresh machine is given the key that leads there as soon as the title takes
// one, and runs unseen and unheard until that screen comes up. The window's
// --watch starts there after a save, and the web page's make panel after an
// edit (web/web_host.h).
//
// Frames, with the card and the key at frame 2: the title's mode is set at
// frame 56 and its picture at 61; the reader's mode comes up at 171 and its
// palette fades in from 174; the picture screen's mode at 173. Without a
// card the notice holds the start-up longer, and a long song takes longer to
// load before the title takes the key, so a start also waits for the
// screen's video mode, within kMostUnseenFrames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/asset_set.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"
#include "host/run/machine.h"

namespace glassmag::host {

enum class ScreenKind { kTitle, kText, kPicture };

struct Screen {
  ScreenKind kind = ScreenKind::kTitle;
  int text = 0;  // kText: 0..2
  friend bool operator==(const Screen&, const Screen&) = default;
};

// "text 2", "the picture screen", "the title".
std::string ScreenName(const Screen& screen);

// The screen a machine shows now: the title until a text or the picture
// screen is up.
Screen ScreenShowing(Machine& machine);

// Which screen a change of set from `before` to `after` touches, or nothing
// when the two sets are the same: a text, its colours or its music position:
// that text; the picture or its music position: the picture screen; the
// title: the title; the background, the seasonal picture, the font or its
// characters: the text showing (text 1 before one was chosen); the song: the
// screen showing. Of several changes the first of that list wins, and of
// several texts the one showing, else the first.
std::optional<Screen> ScreenTouched(const formats::AssetSet& before, const formats::AssetSet& after,
                                    const Screen& showing);

struct ScreenStart {
  std::vector<KeyEvent> keys;
  std::uint64_t unseen_frames = 0;  // frames 1..unseen_frames are run but neither shown nor heard
  std::uint8_t video_mode = 0;      // the screen's BIOS video mode: unseen until it is set
};

ScreenStart StartOf(const Screen& screen);

// The way to a screen in a fresh machine, for a host to follow frame by
// frame: the start's keys through the frame rule, and which frames are
// still on the way.
class ScreenApproach {
 public:
  static constexpr std::uint64_t kMostUnseenFrames = 70 * 30;  // 30 s of the reader's frames

  ScreenApproach() = default;  // no approach: every frame is seen
  explicit ScreenApproach(const Screen& screen)
      : start_(StartOf(screen)), rule_(start_.keys, std::nullopt), arrived_(false) {}

  // Before the program runs: the keys due at frame 1.
  void Start(platform::Pc& pc) { rule_.Start(pc.keyboard()); }
  // At retrace `frame`: presses the keys due next; true while the frame is
  // still on the way, to be neither shown nor heard.
  bool Unseen(platform::Pc& pc, std::uint64_t frame);

 private:
  ScreenStart start_;
  FrameRule rule_;
  bool arrived_ = true;
};

}  // namespace glassmag::host
