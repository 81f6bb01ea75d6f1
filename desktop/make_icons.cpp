// Makes glassmag's icons from its own title picture: a square around the
// first two letters of the title, as PNGs at the sizes a desktop asks for.
//   make_icons TITLE.png OUT_DIR SIZE...
// writes OUT_DIR/SIZExSIZE/glassmag.png for each size. The crop is taken at
// the title's own pixels; sizes that are whole multiples or fractions of it
// are scaled with whole pixels (the picture stays sharp), others by area
// averaging.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The square of the 320 x 240 title that holds its first two letters.
constexpr int kCropX = 2;
constexpr int kCropY = 66;
constexpr int kCropSize = 68;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3
};

bool ReadPng(const char* path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path, png.message);
    return false;
  }
  return true;
}

bool WritePng(const std::filesystem::path& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_icons: %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

// The crop scaled to size x size: each output pixel is the average of the
// source area it covers (exact for whole fractions, a copy for multiples).
Image Scale(const Image& source, int size) {
  Image out{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 3)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Source area [x0, x1) x [y0, y1) in units of 1/size source pixels.
      const long x0 = static_cast<long>(x) * kCropSize, x1 = x0 + kCropSize;
      const long y0 = static_cast<long>(y) * kCropSize, y1 = y0 + kCropSize;
      long sum[3] = {0, 0, 0};
      long total = 0;
      for (long sy = y0 / size; sy * size < y1; ++sy) {
        const long cover_y = std::min(y1, (sy + 1) * size) - std::max(y0, sy * size);
        for (long sx = x0 / size; sx * size < x1; ++sx) {
          const long cover_x = std::min(x1, (sx + 1) * size) - std::max(x0, sx * size);
          const std::uint8_t* p = &source.rgb[(static_cast<std::size_t>(kCropY + sy) * source.width + kCropX + sx) * 3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * cover_x * cover_y;
          total += cover_x * cover_y;
        }
      }
      for (int c = 0; c < 3; ++c) {
        out.rgb[(static_cast<std::size_t>(y) * size + x) * 3 + c] =
            static_cast<std::uint8_t>((sum[c] + total / 2) / total);
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_icons TITLE.png OUT_DIR SIZE...\n");
    return 2;
  }
  Image title;
  if (!ReadPng(argv[1], title)) return 1;
  if (title.width < kCropX + kCropSize || title.height < kCropY + kCropSize) {
    std::fprintf(stderr, "make_icons: %s: %d x %d is smaller than the title picture\n", argv[1], title.width,
                 title.height);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 4096) {
      std::fprintf(stderr, "make_icons: size \"%s\" is not from 1 to 4096\n", argv[i]);
      return 2;
    }
    const std::filesystem::path dir =
        std::filesystem::path(argv[2]) / (std::to_string(size) + "x" + std::to_string(size));
    std::filesystem::create_directories(dir);
    if (!WritePng(dir / "glassmag.png", Scale(title, size))) return 1;
  }
  return 0;
}
