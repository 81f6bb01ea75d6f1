#include "host/capture/frame_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/safe_files.h"

namespace glassmag::host {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::vector<std::uint8_t> ToRgb(int width, int height, const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    rgb[i * 3 + 0] = static_cast<std::uint8_t>(argb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(argb[i]);
  }
  return rgb;
}

std::string WritePng(std::FILE* file, const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return path + ": cannot start the PNG encoder";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return path + ": PNG encoding failed";
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);  // frames are many and large; speed over size
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return {};
}

}  // namespace

std::string FramePath(const std::string& dir, std::uint64_t frame, ImageFormat format) {
  char name[48];
  std::snprintf(name, sizeof name, "frame-%06llu.%s", static_cast<unsigned long long>(frame),
                format == ImageFormat::kPng ? "png" : "ppm");
  return dir + "/" + name;
}

std::string WriteImage(const std::string& path, ImageFormat format, int width, int height,
                       const std::vector<std::uint32_t>& argb) {
  formats::ReplacingFile output;
  if (std::string error = output.Open(path); !error.empty()) return error;
  std::unique_ptr<std::FILE, FileCloser> file(output.Release());
  const std::vector<std::uint8_t> rgb = ToRgb(width, height, argb);
  if (format == ImageFormat::kPng) {
    std::string error = WritePng(file.get(), path, width, height, rgb);
    if (!error.empty()) return error;
  } else {
    std::fprintf(file.get(), "P6\n%d %d\n255\n", width, height);
    std::fwrite(rgb.data(), 1, rgb.size(), file.get());
  }
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) return path + ": " + std::strerror(errno);
  if (std::fclose(file.release()) != 0) return path + ": " + std::strerror(errno);
  return output.Commit();
}

}  // namespace glassmag::host
