#include "formats/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr png_uint_32 kMaxSide = 4096;
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

struct ReadState {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::string error;
};

void ReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->data.size() - state->pos) {
    state->error = "the file ends inside the picture data";
    png_error(png, "truncated");
  }
  std::memcpy(out, state->data.data() + state->pos, length);
  state->pos += length;
}

void OnError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (state->error.empty()) state->error = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct WriteState {
  Bytes out;
};

void WriteData(png_structp png, png_bytep in, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  state->out.insert(state->out.end(), in, in + length);
}

void Flush(png_structp) {}

}  // namespace

std::optional<PngPicture> ReadPng(std::span<const std::uint8_t> data, int width, int height, const std::string& file,
                                  Report& report) {
  if (data.size() < kSignatureBytes || png_sig_cmp(data.data(), 0, kSignatureBytes) != 0) {
    report.Error(file, "byte 0", "not a PNG file", "a PNG picture");
    return std::nullopt;
  }
  ReadState state{data, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (png == nullptr) {
    report.Error(file, "", "libpng could not start");
    return std::nullopt;
  }
  png_infop info = png_create_info_struct(png);
  PngPicture picture;
  std::vector<png_bytep> rows;
  // Everything libpng allocates is freed below; the vectors are ours and
  // are destroyed normally, since the jump lands in this frame.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    report.Error(file, "", "unreadable PNG: " + state.error, "a whole PNG file");
    return std::nullopt;
  }
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_read_fn(png, &state, ReadData);
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w != static_cast<png_uint_32>(width) || h != static_cast<png_uint_32>(height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    report.Error(file, "", Say(w, " x ", h, " pixels"), Say("exactly ", width, " x ", height));
    return std::nullopt;
  }
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  picture.width = width;
  picture.height = height;
  picture.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (picture.indexed) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    for (int i = 0; i < count; ++i) picture.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (colour_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t channels = picture.indexed ? 1 : 3;
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    report.Error(file, "", "a PNG layout this reader does not take", "indexed, grey or RGB, 1 to 16 bits");
    return std::nullopt;
  }
  picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels, 0);
  rows.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] = picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * channels;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

Bytes WriteIndexedPng(const IndexedImage& image, const std::vector<Rgb>& palette) {
  WriteState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &state, WriteData, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const Rgb& c : palette) entries.push_back({c.r, c.g, c.b});
  png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return state.out;
}

}  // namespace glassmag::formats
