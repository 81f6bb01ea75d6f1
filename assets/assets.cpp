/*
 * Exposes the byte images linked into the executable as spans. For each symbol, the macro declares
 * its start and end markers and a helper that spans from one to the other. Text maps indexes 0 and
 * 1 to the first two texts and every other index to the third.
 */
#include "assets/assets.h"

#define GLASSMAG_ASSET(symbol)                                                                                        \
  extern "C" const unsigned char symbol[];                                                                            \
  extern "C" const unsigned char symbol##_end[];                                                                      \
  namespace {                                                                                                         \
  std::span<const std::uint8_t> Span_##symbol() { return {symbol, static_cast<std::size_t>(symbol##_end - symbol)}; } \
  }

GLASSMAG_ASSET(glassmag_title_pcx)
GLASSMAG_ASSET(glassmag_background)
GLASSMAG_ASSET(glassmag_christmas)
GLASSMAG_ASSET(glassmag_picture_rix)
GLASSMAG_ASSET(glassmag_text1)
GLASSMAG_ASSET(glassmag_text2)
GLASSMAG_ASSET(glassmag_text3)
GLASSMAG_ASSET(glassmag_reader_font)
GLASSMAG_ASSET(glassmag_song)

namespace glassmag::assets {

std::span<const std::uint8_t> TitlePicture() { return Span_glassmag_title_pcx(); }
std::span<const std::uint8_t> BackgroundPicture() { return Span_glassmag_background(); }
std::span<const std::uint8_t> ChristmasOverlay() { return Span_glassmag_christmas(); }
std::span<const std::uint8_t> PictureScreenImage() { return Span_glassmag_picture_rix(); }
std::span<const std::uint8_t> ReaderFont() { return Span_glassmag_reader_font(); }
std::span<const std::uint8_t> ModuleImage() { return Span_glassmag_song(); }

std::span<const std::uint8_t> Text(int index) {
  switch (index) {
    case 0:
      return Span_glassmag_text1();
    case 1:
      return Span_glassmag_text2();
    // Any index other than 0 or 1, negative ones included, gives the third text.
    default:
      return Span_glassmag_text3();
  }
}

}  // namespace glassmag::assets
