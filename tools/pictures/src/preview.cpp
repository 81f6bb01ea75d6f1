#include "preview.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef PICTURES_HAVE_PNG
#include <png.h>
#endif

namespace glassmag::tools::pictures {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot write " + path);
  return f;
}

#ifdef PICTURES_HAVE_PNG
void WritePng(const std::string& path, const RgbImage& image) {
  File f = OpenForWriting(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start for " + path);
  }
  // Declared before setjmp so that a libpng error jumps back over nothing that needs destroying.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed while writing " + path);
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb& c = image.At(x, y);
      row[3 * static_cast<std::size_t>(x)] = c.r;
      row[3 * static_cast<std::size_t>(x) + 1] = c.g;
      row[3 * static_cast<std::size_t>(x) + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}
#endif

}  // namespace

RgbImage Enlarge(const RgbImage& image, int factor) {
  RgbImage out(image.width * factor, image.height * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.At(x, y) = image.At(x / factor, y / factor);
  return out;
}

void WritePpm(const std::string& path, const RgbImage& image) {
  File f = OpenForWriting(path);
  std::fprintf(f.get(), "P6\n%d %d\n255\n", image.width, image.height);
  for (const Rgb& c : image.pixels) {
    const unsigned char px[3] = {c.r, c.g, c.b};
    if (std::fwrite(px, 1, 3, f.get()) != 3) throw std::runtime_error("short write to " + path);
  }
}

std::string WritePreview(const std::string& path_without_extension, const RgbImage& image) {
#ifdef PICTURES_HAVE_PNG
  std::string path = path_without_extension + ".png";
  WritePng(path, image);
#else
  std::string path = path_without_extension + ".ppm";
  WritePpm(path, image);
#endif
  return path;
}

}  // namespace glassmag::tools::pictures
