/*
 * Builds simulated screenshots of what the reader and the picture screen show. For each of the
 * three text palettes, the background and the background with the seasonal overlay get the tinted
 * band and the typed sample text, and are then coloured with ReaderColours. The title is doubled
 * in size. The picture screen is shifted four rows down, given random bright lines, and stretched
 * to a 4:3 shape. WritePreviews returns the paths in the order it writes them.
 */
#include "previews.h"

#include <cmath>

#include "formats.h"
#include "lettering.h"
#include "preview.h"
#include "random.h"

namespace glassmag::tools::pictures {
namespace {

constexpr int kTextLeft = 56;
constexpr int kTextTop = 14;
constexpr int kCellWidth = 8;
constexpr int kLinePitch = 28;
// Setting this bit moves a pixel into the tinted copies 8..15 that ReaderColours builds.
constexpr std::uint8_t kBandBit = 8;

const char* const kSampleText[] = {
    "glass is a liquid that forgot to move. we poured this issue",
    "slowly, one line at a time, and let it cool on the page.",
    "",
    "in these texts: a walk through a furnace, notes on colour,",
    "a short story about a lens that saw too much, and the usual",
    "letters from readers who still own a sixteen colour screen.",
    "",
    "press tab for the picture, 1 2 3 to change the text, esc to",
    "leave. the music keeps playing while you read.",
    "",
    "- the editors",
};

// A sine table with 1024 steps per turn and range -255..255, so Sine(256) is 255.
int Sine(int i) { return static_cast<int>(std::lround(255 * std::sin(2 * kPi * i / 1024.0))); }
// Triangle wave with period 1024 and range -256..256: 0 gives 0, 256 gives 256, 768 gives -256 and
// 1023 gives -1.
int Triangle(int i) {
  if (i <= 256) return i;
  if (i <= 768) return 512 - i;
  return i - 1024;
}

// Left edge of the reader's translucent band on scan line y for text k, at
// one moment of its animation.
int BandEdge(int k, int y) {
  const unsigned phase_a = 14000, phase_b = 52000;
  // Two 16-bit phases, one falling by 22 per row and one rising by 36 per row, are halved and
  // masked to table indices 0..1023.
  unsigned p = (phase_b - 22u * static_cast<unsigned>(y)) & 0xFFFF;
  unsigned q = (phase_a + 36u * static_cast<unsigned>(y + 1)) & 0xFFFF;
  int i = static_cast<int>((p >> 1) & 1023), j = static_cast<int>((q >> 1) & 1023);
  int s = k == 0   ? 512 + Sine(i) + Sine(j + 256)
          : k == 1 ? 512 + (Triangle(i) >> 1) + Triangle(j)
                   : 512 + Sine(i) + Triangle(j);
  // For k = 0, s lies in 2..1022, so s >> 4 is 0..63 and the edge falls between x = 520 and x =
  // 583. For k = 1, s lies in 128..896, so the edge falls between 527 and 575.
  return 583 - (s >> 4);
}

// Types the sample text in colour 0 the way the reader does: only the low
// three bits are cleared, so text under the band shows colour 8.
void TypeSampleText(IndexedImage& page) {
  for (int line = 0; line < static_cast<int>(std::size(kSampleText)); ++line) {
    std::string s = kSampleText[line];
    std::vector<Segment> strokes;
    for (std::size_t col = 0; col < s.size(); ++col) {
      const LetterGlyph& g = GlyphFor(static_cast<unsigned char>(s[col]));
      double squeeze = g.width > 4.5 ? 1.1 : 1.45;  // keep wide letters inside their 8-pixel cell
      // Letters are centred in their 8-pixel cell. Font x is scaled by squeeze, and font y is
      // doubled and flipped upward from the baseline 17 rows below the line top.
      double x0 = kTextLeft + kCellWidth * static_cast<double>(col) + 1.5 + (4 - g.width) * 0.5 * squeeze;
      double base = kTextTop + line * kLinePitch + 17.0;
      for (const Segment& seg : g.strokes)
        strokes.push_back(
            {{x0 + seg.a.x * squeeze, base - seg.a.y * 2.0}, {x0 + seg.b.x * squeeze, base - seg.b.y * 2.0}});
    }
    // Blank lines have no strokes, so they are skipped.
    if (strokes.empty()) continue;
    StrokeField field(strokes, 2);
    int top = kTextTop + line * kLinePitch;
    for (int y = top; y < top + 24; ++y)
      for (int x = kTextLeft; x < kTextLeft + 64 * kCellWidth; ++x)
        if (field.Distance({x + 0.5, y + 0.5}) < 0.75) page.at(x, y) &= kBandBit;
  }
}

// Sets bit 8 from the edge to the right side of each row. The background uses colours 1..7, so
// pixels under the band move to 9..15.
IndexedImage WithBand(const IndexedImage& page, int k) {
  IndexedImage out = page;
  for (int y = 0; y < out.height; ++y)
    for (int x = BandEdge(k, y); x < out.width; ++x) out.at(x, y) |= kBandBit;
  return out;
}

// The overlay is placed at column kOverlayLeft from row 0. Its ground colour becomes 3 and every
// other value becomes 1.
IndexedImage WithOverlay(const IndexedImage& background, const IndexedImage& overlay) {
  IndexedImage out = background;
  for (int y = 0; y < overlay.height; ++y)
    for (int x = 0; x < overlay.width; ++x)
      out.at(kOverlayLeft + x, y) = overlay.at(x, y) == kOverlayGroundColour ? 3 : 1;
  return out;
}

std::vector<std::string> ReaderPreviews(const std::string& stem, const IndexedImage& page) {
  std::vector<std::string> paths;
  for (int k = 0; k < 3; ++k) {
    IndexedImage shown = WithBand(page, k);
    // The band goes on before the text, so the text's AND keeps the band bit under the band.
    TypeSampleText(shown);
    paths.push_back(WritePreview(stem + "-palette" + std::to_string(k), ApplyPalette(shown, ReaderColours(k))));
  }
  return paths;
}

// Plane-3 lines like the picture screen's effect: ten random walks out from
// the screen point (160, 105).
void DrawFakeLines(IndexedImage& screen) {
  // The fixed seed gives the same lines on every run.
  Random rng(0x11E5u);
  for (int walker = 0; walker < 10; ++walker) {
    // Ten base directions are spread evenly around the point, each shifted by up to 0.2 radians.
    // Each segment then turns up to 0.6 radians from its walker's base direction and is 6 to 16
    // pixels long.
    double angle = walker * 2 * kPi / 10 + rng.Between(-0.2, 0.2);
    Vec2 p{160, 105};
    for (int seg = 0; seg < 10; ++seg) {
      double a = angle + rng.Between(-0.6, 0.6);
      Vec2 q = p + Vec2{std::cos(a), std::sin(a)} * rng.Between(6, 16);
      // Two samples per pixel of length, plus one, leave no gaps in the line; points off the
      // screen are skipped.
      int steps = static_cast<int>(Length(q - p) * 2) + 1;
      for (int i = 0; i <= steps; ++i) {
        Vec2 r = p + (q - p) * (static_cast<double>(i) / steps);
        int x = static_cast<int>(r.x), y = static_cast<int>(r.y);
        if (screen.inside(x, y)) screen.at(x, y) |= kBandBit;
      }
      p = q;
    }
  }
}

}  // namespace

std::vector<std::string> WritePreviews(const std::string& dir, const IndexedImage& background,
                                       const IndexedImage& christmas, const TitlePage& title,
                                       const ScreenPicture& screen) {
  // Background previews come first, then the Christmas previews, then the title and the picture
  // screen.
  std::vector<std::string> paths = ReaderPreviews(dir + "/background", background);
  for (const std::string& p : ReaderPreviews(dir + "/christmas", WithOverlay(background, christmas)))
    paths.push_back(p);

  paths.push_back(WritePreview(dir + "/title", Enlarge(ApplyPalette(title.image, title.palette), 2)));

  // The screen shows the picture four rows down; rows 196..199 fall off.
  IndexedImage shown(kScreenWidth, kScreenHeight, 0);
  for (int y = 4; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) shown.at(x, y) = screen.image.at(x, y - 4);
  DrawFakeLines(shown);
  std::array<Rgb, 16> colours{};
  // Colour 8, which the fake lines use, is replaced by a fixed bright DAC colour; the other 15
  // colours come from the screen palette.
  for (std::size_t i = 0; i < 16; ++i) colours[i] = DacToRgb(i == 8 ? Dac6{63, 31, 63} : screen.palette[i]);
  RgbImage rgb = ApplyPalette(shown, colours);
  // 320x200 fills a 4:3 screen, so its pixels are taller than wide: show 2 x 2.4.
  RgbImage tall(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) tall.At(x, y) = rgb.At(x / 2, y * 200 / 480);
  paths.push_back(WritePreview(dir + "/picture", tall));
  return paths;
}

}  // namespace glassmag::tools::pictures
