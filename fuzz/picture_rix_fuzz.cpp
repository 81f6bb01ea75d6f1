// Any bytes as the picture screen's RIX3 image: the checker reports on it,
// and the screen uploads its palette and planes and runs its lines for a few
// frames, never reading past the data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "display/video.h"
#include "formats/blocks.h"
#include "formats/finding.h"
#include "picture/picture_screen.h"
#include "platform/pc.h"

namespace {

constexpr std::uint64_t kKeyFrame = 2;     // the key waits when the screen first looks
constexpr std::uint64_t kFrameLimit = 20;  // a screen that never leaves is stopped, not hung
constexpr glassmag::platform::Key kEsc{0x01};

// Ends the visit with a key that leaves the screen: the upload, one update of
// the lines, and out.
class LeaveAfterFrames : public glassmag::platform::Host {
 public:
  bool OnFrame(glassmag::platform::Pc& pc, std::uint64_t frame) override {
    if (frame == start_ + kKeyFrame) pc.keyboard().Press(kEsc);
    if (frame == start_ + kKeyFrame + 1) pc.keyboard().Release(kEsc);
    return frame < start_ + kFrameLimit;
  }
  std::uint64_t start_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);  // exactly the input's length
  glassmag::formats::Report check;
  glassmag::formats::CheckPictureRix(image, "picture.rix", check);
  for (const auto& f : check.findings()) (void)glassmag::formats::FormatFinding(f);
  static glassmag::platform::Pc pc;  // one machine for every input: building one costs more than a visit
  static glassmag::display::Video video(pc);
  LeaveAfterFrames host;
  host.start_ = pc.Frames();
  pc.SetHost(&host);
  glassmag::picture::PictureScreen screen(pc, video, std::span(image));
  const glassmag::platform::RunResult result = pc.Run([&] {
    screen.RunPictureScreen();
    if (pc.WaitKey() >> 8 != kEsc.make) __builtin_trap();
  });
  if (!result.exited) __builtin_trap();  // the screen did not leave on the key
  pc.SetHost(nullptr);
  return 0;
}
