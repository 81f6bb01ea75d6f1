// Generates the magazine's four pictures into an output directory and, when
// asked, previews of how the reader shows them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "files/output_file.h"
#include "formats.h"
#include "pictures.h"
#include "preview.h"
#include "previews.h"

using namespace glassmag::tools::pictures;

namespace {

// Turns a non-empty error string from WriteWholeFile into an exception, so main's single catch
// reports it.
void WriteFile(const std::string& path, const Bytes& data) {
  if (std::string error = glassmag::files::WriteWholeFile(path, data); !error.empty()) throw std::runtime_error(error);
}

// Joins every problem, one per line, under one heading; any problem stops generation before that
// file is written.
void RequireClean(const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  throw std::runtime_error("generated picture breaks the format rules:\n" + all);
}

// Reading the packed bytes back must give the drawn pixels, so the previews
// (made from the drawn pixels) show what the files hold.
void RequireRoundTrip(const IndexedImage& drawn, const IndexedImage& read_back, const char* what) {
  // Compares the pixel bytes only, not width or height.
  if (drawn.pixels != read_back.pixels)
    throw std::runtime_error(std::string(what) + ": packed bytes do not read back as drawn");
}

int Usage() {
  std::fprintf(stderr,
               "usage: make_pictures <output-dir> [--previews <dir>] [--title-pixels <file.ppm>]\n"
               "writes background.bin, christmas.bin, title.pcx and picture.rix into <output-dir>;\n"
               "--previews adds pictures of how the reader shows them, --title-pixels the title's\n"
               "pixels through its palette (for comparing with other PCX readers)\n");
  // Exit code 2 for bad usage, against 1 for a failed generation.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Options come in pairs after the directory, so argc must be even: program, directory and N
  // option-value pairs give 2+2N.
  if (argc < 2 || argc % 2 != 0) return Usage();
  std::string out = argv[1];
  std::string preview_dir, title_pixels;
  for (int i = 2; i < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--previews")
      preview_dir = argv[i + 1];
    else if (option == "--title-pixels")
      title_pixels = argv[i + 1];
    else
      return Usage();
  }
  // Each picture is drawn, packed, checked, read back and only then written, so a failure keeps
  // the earlier files but writes none of the later ones.
  try {
    std::filesystem::create_directories(out);
    if (!preview_dir.empty()) std::filesystem::create_directories(preview_dir);
    IndexedImage background = DrawBackground();
    Bytes background_bytes = PackBackground(background);
    RequireClean(OwnPictureProblems("background.bin", background_bytes));
    RequireRoundTrip(background, UnpackBackground(background_bytes), "background");
    WriteFile(out + "/background.bin", background_bytes);

    IndexedImage christmas = DrawChristmas();
    // Packing keeps only which pixels equal kOverlayGroundColour.
    Bytes christmas_bytes = PackBits(christmas, kOverlayGroundColour);
    RequireClean(OwnPictureProblems("christmas.bin", christmas_bytes));
    IndexedImage christmas_bits = christmas;
    // The bit image reads back as ones and zeros, so the drawn overlay is reduced the same way
    // before the comparison.
    for (std::uint8_t& v : christmas_bits.pixels) v = v == kOverlayGroundColour ? 1 : 0;
    RequireRoundTrip(christmas_bits, UnpackBits(christmas_bytes, kOverlayWidth, kOverlayRows), "christmas overlay");
    WriteFile(out + "/christmas.bin", christmas_bytes);

    TitlePage title = DrawTitle();
    // Pads the run-length stream to exactly kTitleRleBytes; a picture that needs more throws here.
    Bytes title_bytes = EncodePcx(title.image, title.palette, kTitleRleBytes);
    RequireClean(OwnPictureProblems("title.pcx", title_bytes));
    RequireRoundTrip(title.image, DecodePcx(title_bytes, nullptr), "title");
    WriteFile(out + "/title.pcx", title_bytes);
    // Only with --title-pixels: writes the title through its own palette, for comparing with other
    // PCX readers.
    if (!title_pixels.empty()) WritePpm(title_pixels, ApplyPalette(title.image, title.palette));

    ScreenPicture screen = DrawPictureScreen();
    Bytes screen_bytes = PackRix(screen.image, screen.palette);
    RequireClean(OwnPictureProblems("picture.rix", screen_bytes));
    RequireRoundTrip(screen.image, UnpackRix(screen_bytes, nullptr), "picture screen");
    WriteFile(out + "/picture.rix", screen_bytes);

    if (!preview_dir.empty()) {
      // Shows how much of the fixed run-length length the picture really needs.
      std::printf("title: %zu bytes of run-length data before padding to %zu\n", NaturalRleBytes(title.image),
                  kTitleRleBytes);
      for (const std::string& path : WritePreviews(preview_dir, background, christmas, title, screen))
        std::printf("preview %s\n", path.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
