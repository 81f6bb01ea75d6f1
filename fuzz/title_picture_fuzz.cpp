// Any bytes as the title picture: the decoder must stay inside the data and
// inside the 320 x 240 screen, whatever it is given.
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/palette.h"
#include "display/title_picture.h"
#include "display/video.h"
#include "platform/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::Pc pc;  // one machine for every input: building one costs more than decoding
  static glassmag::Video video(pc);
  static bool ready = false;
  if (!ready) {
    pc.SetVideoMode(0x13);
    video.SetTitleMode();
    ready = true;
  }
  glassmag::PaletteEngine palette(pc, video);
  glassmag::TitlePicture title(pc, palette);
  const glassmag::TitleDecodeReport report = title.DrawTitlePicture(std::span(data, size));
  if (report.pixels > glassmag::TitlePicture::kPixels) __builtin_trap();
  (void)report.Describe();
  return 0;
}
