// The stored title picture, decoded by the magazine into the emulated VGA,
// against netpbm's own PCX reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "display/palette.h"
#include "display/title_picture.h"
#include "display/video.h"
#include "platform/pc.h"
#include "tests/display/display_testing.h"

namespace glassmag::display {
namespace {

namespace fs = std::filesystem;
using testing::TitlePixel;

constexpr const char* kAssetName = "assets/data/title.pcx";
// Pixel data up to the marker, the marker byte itself and a 768-byte palette: 22,085 + 1 + 768 =
// 22,854.
constexpr std::size_t kStoredBytes = 22'854;
constexpr std::size_t kMarkerOffset = 22'085;
// Colours 0..63, so 192 palette bytes are used; every later palette byte must be zero.
constexpr int kUsedColours = 64;

// A little-endian 16-bit field at `at`, the way PCX stores words.
int Word(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }

// The header fields a PCX reader relies on, each with what it must hold.
void ExpectPcxHeader(std::span<const std::uint8_t> pcx) {
  // An ASSERT here leaves only this helper, so callers check HasFailure() afterwards to stop their
  // test.
  ASSERT_GE(pcx.size(), 128u) << kAssetName << ": shorter than a PCX header";
  struct Field {
    const char* name;
    std::size_t at;
    int value;
    bool word;
  };
  // 320 × 240 pixels in one 8-bit plane, run-length encoded; xmax and ymax are inclusive, hence
  // 319 and 239.
  const Field fields[] = {
      {"manufacturer", 0, 0x0A, false},
      {"version", 1, 5, false},
      {"encoding", 2, 1, false},
      {"bits per pixel", 3, 8, false},
      {"xmin", 4, 0, true},
      {"ymin", 6, 0, true},
      {"xmax", 8, 319, true},
      {"ymax", 10, 239, true},
      {"planes", 65, 1, false},
      {"bytes per line", 66, 320, true},
  };
  for (const Field& f : fields) {
    const int got = f.word ? Word(pcx, f.at) : pcx[f.at];
    // EXPECT rather than ASSERT, so that every wrong field is reported in one run.
    EXPECT_EQ(got, f.value) << kAssetName << ", byte " << f.at << " (" << f.name << "): " << got << ", expected "
                            << f.value;
  }
}

TEST(TitleAsset, DecodesToTheLastPixelWithItsPaletteAfter) {
  const std::span<const std::uint8_t> pcx = assets::TitlePicture();
  ASSERT_EQ(pcx.size(), kStoredBytes) << kAssetName << " has the wrong size";
  ExpectPcxHeader(pcx);
  ASSERT_FALSE(HasFailure()) << kAssetName << " is not the title picture (a placeholder?)";

  platform::Pc pc;
  testing::SetUpTitleScreen(pc);
  Video video(pc);
  PaletteEngine engine(pc, video);
  TitlePicture title(pc, engine);
  // The report gives the pixels drawn, where the pixel data ended and whether the palette was
  // found.
  const TitleDecodeReport report = title.DrawTitlePicture(pcx);
  ASSERT_TRUE(report.whole()) << kAssetName << ": " << report.Describe();
  EXPECT_EQ(report.pixels, TitlePicture::kPixels);
  EXPECT_EQ(report.data_end, kMarkerOffset) << kAssetName << ": the pixel data does not end at the marker";
  // The palette is a pointer into `pcx` itself, just past the marker byte, not a copy, so `pcx`
  // must outlive its use.
  EXPECT_EQ(title.picture_palette(), pcx.data() + kMarkerOffset + 1);

  // Only colours 0..63 are used and stored; single pixel bytes never look
  // like run headers.
  for (std::uint32_t n = 0; n < TitlePicture::kPixels; ++n) {
    ASSERT_LT(TitlePixel(pc, n), kUsedColours) << kAssetName << ": pixel " << n << " uses a colour past 63";
  }
  for (std::size_t j = kUsedColours * 3; j < 768; ++j) {
    ASSERT_EQ(pcx[kMarkerOffset + 1 + j], 0)
        << kAssetName << ", byte " << kMarkerOffset + 1 + j << ": palette colour " << j / 3 << " is not black";
  }
}

// Where netpbm's converter lives, or empty.
fs::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  // PATH is split on ':', empty entries are skipped, and the first executable candidate wins; with
  // PATH unset the result is empty.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / program;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

struct Ppm {
  int width = 0, height = 0, maxval = 0;
  std::vector<std::uint8_t> rgb;
};

// A binary PPM (P6, 8-bit samples), or an empty one with `error` set.
Ppm ParsePpm(const std::string& bytes, std::string* error) {
  Ppm ppm;
  std::size_t at = 0;
  // Skips whitespace and '#' comments to the end of their line, then reads decimal digits; it
  // returns −1 when no digit follows, which the header check rejects.
  auto next_number = [&]() -> int {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
      } else {
        break;
      }
    }
    int value = -1;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
      value = (value < 0 ? 0 : value * 10) + (bytes[at++] - '0');
    }
    return value;
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') {
    *error = "not a binary PPM (no P6 magic)";
    return {};
  }
  at = 2;
  ppm.width = next_number();
  ppm.height = next_number();
  ppm.maxval = next_number();
  // Only a maxval of 255, one byte per sample, is accepted, and at least one byte must remain for
  // the separator.
  if (ppm.width <= 0 || ppm.height <= 0 || ppm.maxval != 255 || at >= bytes.size()) {
    *error = "unexpected PPM header";
    return {};
  }
  ++at;  // the one whitespace byte before the samples
  const std::size_t samples = static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height) * 3;
  // The sample count must match exactly; bytes after the samples are an error too.
  if (bytes.size() - at != samples) {
    *error = "PPM holds " + std::to_string(bytes.size() - at) + " sample bytes, expected " + std::to_string(samples);
    return {};
  }
  ppm.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return ppm;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Returns an empty string when the file cannot be opened.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TitleAsset, AgreesWithNetpbmPixelForPixel) {
  const fs::path pcxtoppm = FindOnPath("pcxtoppm");
  if (pcxtoppm.empty()) {
    GTEST_SKIP() << "pcxtoppm (Debian package netpbm) is not installed: the title picture is not compared "
                    "with a second PCX reader. The README's test command installs it.";
  }
  const std::span<const std::uint8_t> pcx = assets::TitlePicture();
  ExpectPcxHeader(pcx);
  ASSERT_FALSE(HasFailure()) << kAssetName << " is not the title picture (a placeholder?)";

  // One directory per process id keeps parallel runs apart; it is removed before the first
  // assertion that could return.
  const fs::path dir = fs::temp_directory_path() / ("glassmag-title-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path input = dir / "title.pcx", output = dir / "title.ppm", errors = dir / "errors.txt";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  }
  const std::string command =
      "'" + pcxtoppm.string() + "' '" + input.string() + "' > '" + output.string() + "' 2> '" + errors.string() + "'";
  const int status = std::system(command.c_str());
  // Both files are read before the directory is removed, since pcxtoppm's messages go into the
  // failure text.
  const std::string ppm_bytes = ReadAll(output), messages = ReadAll(errors);
  fs::remove_all(dir);
  ASSERT_EQ(status, 0) << "pcxtoppm rejected " << kAssetName << ": " << messages;

  std::string error;
  const Ppm ppm = ParsePpm(ppm_bytes, &error);
  ASSERT_TRUE(error.empty()) << "pcxtoppm's output for " << kAssetName << ": " << error;
  ASSERT_EQ(ppm.width, TitlePicture::kWidth);
  ASSERT_EQ(ppm.height, TitlePicture::kHeight);

  platform::Pc pc;
  testing::SetUpTitleScreen(pc);
  Video video(pc);
  PaletteEngine engine(pc, video);
  TitlePicture title(pc, engine);
  // DecodeTitlePicture draws the picture and then fades in from its palette, so afterwards the DAC
  // holds that palette at full intensity.
  const TitleDecodeReport report = title.DecodeTitlePicture(pcx);
  ASSERT_TRUE(report.palette_found) << kAssetName << ": " << report.Describe();
  const std::uint8_t* palette = title.picture_palette();
  const std::vector<std::uint8_t> dac = testing::ReadDac(pc);

  int mismatches = 0;
  std::vector<bool> used(256, false);
  // Stops after ten mismatches to keep the output short.
  for (int y = 0; y < TitlePicture::kHeight && mismatches < 10; ++y) {
    for (int x = 0; x < TitlePicture::kWidth && mismatches < 10; ++x) {
      // Pixel x of row y sits in plane x mod 4 at byte 80y + x / 4, so each plane has 80 bytes a
      // row.
      const std::uint8_t index = pc.vga().Plane(x & 3)[80 * y + x / 4];
      used[index] = true;
      const std::uint8_t* theirs = &ppm.rgb[static_cast<std::size_t>((y * TitlePicture::kWidth + x) * 3)];
      for (int k = 0; k < 3; ++k) {
        // pcxtoppm writes samples with a maxval of 255, the palette's own 8-bit values, so the two
        // compare directly.
        if (palette[index * 3 + k] != theirs[k]) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): colour " << int(index) << " component " << k << " is "
                        << int(palette[index * 3 + k]) << ", pcxtoppm shows " << int(theirs[k]);
          ++mismatches;
          // At most one failure is reported for each pixel.
          break;
        }
        // What the DAC shows after the fade-in is that colour at full
        // intensity.
        if (dac[static_cast<std::size_t>(index * 3 + k)] != theirs[k] * 255 / 256 / 4) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): DAC entry " << int(index) << " component " << k << " is "
                        << int(dac[static_cast<std::size_t>(index * 3 + k)]) << ", pcxtoppm shows " << int(theirs[k]);
          ++mismatches;
          break;
        }
      }
    }
  }
  // Every one of the 64 colours goes to the DAC, used or not.
  for (int j = 0; j < kUsedColours * 3; ++j) {
    // e.g. a palette byte of 255 shows as 255 × 255 / 256 / 4 = 63.
    EXPECT_EQ(dac[static_cast<std::size_t>(j)], palette[j] * 255 / 256 / 4) << "DAC byte " << j;
  }
  // At least two colours must be in use, so a blank picture cannot pass.
  EXPECT_GT(std::count(used.begin(), used.end(), true), 1) << kAssetName << " shows a single colour";
}

}  // namespace
}  // namespace glassmag::display
