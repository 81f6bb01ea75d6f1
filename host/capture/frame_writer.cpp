/*
 * Writes frames as PNG or binary PPM. Each 32-bit pixel loses its top byte to become packed RGB,
 * is encoded whole in memory, and is handed to files::WriteWholeFile in one piece. PNG goes
 * through libpng with an in-memory write callback; PPM is a text header followed by the raw bytes.
 * CleanFrameFolder clears stale temporaries once per folder.
 */
#include "host/capture/frame_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <span>

#include "files/output_file.h"
#include "files/temporary.h"

namespace glassmag::host {
namespace {

// Keeps bits 16-23, 8-15 and 0-7 as R, G, B; `argb` must hold at least width*height pixels.
std::vector<std::uint8_t> ToRgb(int width, int height, const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    rgb[i * 3 + 0] = static_cast<std::uint8_t>(argb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(argb[i]);
  }
  return rgb;
}

// libpng's write callback: appends each chunk of encoded bytes to the vector passed as the io
// pointer.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// The PNG in memory: written in one piece, as every output is.
std::string EncodePng(std::vector<std::uint8_t>& out, const std::string& path, int width, int height,
                      const std::vector<std::uint8_t>& rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return path + ": cannot start the PNG encoder";
  }
  // libpng reports errors by longjmp back here; both structs are freed before the message is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return path + ": PNG encoding failed";
  }
  png_set_write_fn(png, &out, AppendPngBytes, NoFlush);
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
  // Six zero-padded digits keep names sorting in frame order up to frame 999999; later numbers
  // just grow wider.
  std::snprintf(name, sizeof name, "frame-%06llu.%s", static_cast<unsigned long long>(frame),
                format == ImageFormat::kPng ? "png" : "ppm");
  return dir + "/" + name;
}

std::string WriteImage(const std::string& path, ImageFormat format, int width, int height,
                       const std::vector<std::uint32_t>& argb, bool one_of_many) {
  const std::vector<std::uint8_t> rgb = ToRgb(width, height, argb);
  std::vector<std::uint8_t> bytes;
  if (format == ImageFormat::kPng) {
    if (std::string error = EncodePng(bytes, path, width, height, rgb); !error.empty()) return error;
  } else {
    char header[48];
    // For 320x200: "P6\n320 200\n255\n", 15 bytes, then the RGB bytes.
    const int size = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    bytes.assign(header, header + size);
    bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  }
  const std::span<const std::uint8_t> part(bytes);
  // One span over the whole buffer; stale temporaries are swept only for a single image, since a
  // run's frames rely on CleanFrameFolder.
  return files::WriteWholeFile(path, std::span(&part, 1), {.clean_stale = !one_of_many});
}

void CleanFrameFolder(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is left alone.
  if (fd < 0) return;
  files::RemoveStaleTemporaries(fd, {});
  close(fd);
}

}  // namespace glassmag::host
