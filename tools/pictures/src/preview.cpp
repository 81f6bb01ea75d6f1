/*
 * Writes true-colour preview pictures to disk. WritePreview writes a PNG when the tool is built
 * with libpng and a binary PPM otherwise. Both formats are built whole in memory and then passed
 * to files::WriteWholeFile through Write, which turns a returned error text into an exception.
 * Enlarge repeats pixels so that small screens can be viewed at a larger size.
 */
#include "preview.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/output_file.h"

#ifdef PICTURES_HAVE_PNG
#include <png.h>
#endif

namespace glassmag::tools::pictures {
namespace {

// A non-empty error string from WriteWholeFile means the write failed.
void Write(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (std::string error = files::WriteWholeFile(path, bytes); !error.empty()) throw std::runtime_error(error);
}

#ifdef PICTURES_HAVE_PNG
// libpng calls this for each encoded chunk. The io pointer is the byte vector given to
// png_set_write_fn, so the whole PNG collects in memory.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void WritePng(const std::string& path, const RgbImage& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start for " + path);
  }
  // Declared before setjmp so that a libpng error jumps back over nothing that needs destroying.
  std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
  std::vector<std::uint8_t> bytes;
  // libpng reports errors by jumping back here; the structs are freed before the exception is
  // thrown.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed while writing " + path);
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each row is repacked as r, g, b bytes into the one shared buffer before it is written.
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
  // The file is written only after png_write_end has finished encoding the whole image.
  Write(path, bytes);
}
#endif

}  // namespace

// Each output pixel copies the source pixel at (x / factor, y / factor), so factor 2 turns 320x240
// into 640x480 with every pixel shown as a 2x2 block.
RgbImage Enlarge(const RgbImage& image, int factor) {
  RgbImage out(image.width * factor, image.height * factor);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.At(x, y) = image.At(x / factor, y / factor);
  return out;
}

void WritePpm(const std::string& path, const RgbImage& image) {
  // The P6 header gives the width, the height and a maximum of 255; raw r, g, b bytes follow row
  // by row.
  const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (const Rgb& c : image.pixels) bytes.insert(bytes.end(), {c.r, c.g, c.b});
  Write(path, bytes);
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
