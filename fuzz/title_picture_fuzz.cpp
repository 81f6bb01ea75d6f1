// Any bytes as the title picture: the checker reports on it, and the
// magazine's decoder stays inside the data and inside the 320 x 240 screen,
// whatever it is given, and shows whole (with its palette) every picture
// the checker passes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/palette.h"
#include "display/title_picture.h"
#include "display/video.h"
#include "formats/finding.h"
#include "formats/pcx.h"
#include "platform/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static glassmag::platform::Pc pc;  // one machine for every input: building one costs more than decoding
  static glassmag::display::Video video(pc);
  static bool ready = false;
  if (!ready) {
    pc.SetVideoMode(0x13);
    video.SetTitleMode();
    ready = true;
  }
  glassmag::formats::Report check;
  const bool passed = glassmag::formats::CheckTitlePcx(std::span(data, size), "title.pcx", check).has_value();
  if (passed == check.HasErrors()) __builtin_trap();
  for (const auto& f : check.findings()) (void)glassmag::formats::FormatFinding(f);

  glassmag::display::PaletteEngine palette(pc, video);
  glassmag::display::TitlePicture title(pc, palette);
  const glassmag::display::TitleDecodeReport report = title.DrawTitlePicture(std::span(data, size));
  if (report.pixels > glassmag::display::TitlePicture::kPixels) __builtin_trap();
  (void)report.Describe();
  if (passed && !(report.whole() && report.palette_found)) __builtin_trap();
  return 0;
}
