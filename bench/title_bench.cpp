// The title picture's drawing: 76,800 map-mask writes and pixel stores into
// the emulated VGA, without the 53-frame fade-in that follows it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "display/palette.h"
#include "display/title_picture.h"
#include "display/video.h"
#include "platform/pc.h"

namespace {

void DrawOnTitleScreen(benchmark::State& state, std::span<const std::uint8_t> picture) {
  glassmag::platform::Pc pc;
  pc.SetVideoMode(0x13);
  glassmag::display::Video video(pc);
  video.SetTitleMode();
  glassmag::display::PaletteEngine engine(pc, video);
  glassmag::display::TitlePicture title(pc, engine);
  std::uint32_t pixels = 0;
  for (auto _ : state) {
    const glassmag::display::TitleDecodeReport report = title.DrawTitlePicture(picture);
    pixels = report.pixels;
    benchmark::DoNotOptimize(report);
  }
  state.counters["pixels"] = pixels;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pixels);
}

// The stored picture.
void BM_DrawTitlePicture(benchmark::State& state) { DrawOnTitleScreen(state, glassmag::assets::TitlePicture()); }
BENCHMARK(BM_DrawTitlePicture)->Unit(benchmark::kMillisecond);

// The slowest input of the right size: every pixel a byte of its own.
void BM_DrawTitlePictureAllLiterals(benchmark::State& state) {
  std::vector<std::uint8_t> picture(128, 0);
  for (std::uint32_t n = 0; n < glassmag::display::TitlePicture::kPixels; ++n)
    picture.push_back(static_cast<std::uint8_t>(n % 64));
  picture.push_back(glassmag::display::TitlePicture::kPaletteMarker);
  picture.resize(picture.size() + glassmag::display::TitlePicture::kPaletteBytes, 0);
  DrawOnTitleScreen(state, picture);
}
BENCHMARK(BM_DrawTitlePictureAllLiterals)->Unit(benchmark::kMillisecond);

}  // namespace
