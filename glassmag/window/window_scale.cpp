/*
 * Places the picture at 4:3 in the output and scales it nearest-neighbour through lookup tables.
 * Resize fills, for each destination column and row, the source index under that pixel's centre.
 * DestBlock inverts those tables to find the destination pixels a changed source block covers, and
 * Scale copies exactly those pixels. Resize must run, with the current sizes, before DestBlock and
 * Scale use the tables.
 */
#include "glassmag/window/window_scale.h"

#include <algorithm>
#include <cstring>

namespace glassmag::program {
namespace {

// The source index under the centre of destination index `dest`.
int SourceIndex(int dest, int dest_size, int source_size) {
  // floor((2 * dest + 1) * source_size / (2 * dest_size)), in 64 bits so large sizes cannot
  // overflow; from 2 sources onto 4 destinations, indices 0, 1, 2, 3 give 0, 0, 1, 1.
  return static_cast<int>((static_cast<std::int64_t>(2 * dest + 1) * source_size) / (2 * std::int64_t{dest_size}));
}

}  // namespace

PixelRect PictureRect(int mode_width, int out_width, int out_height, bool integer_scale) {
  const double aspect_w = mode_width;
  const double aspect_h = mode_width * 3.0 / 4.0;
  // The smaller fit wins: mode 640 into 1920 x 1080 gives min(3, 2.25) = 2.25, so 1440 x 1080 at x
  // 240, y 0.
  double scale = std::min(out_width / aspect_w, out_height / aspect_h);
  // Truncated only when 1x fits: the example above becomes 2, so 1280 x 960 at x 320, y 60, while
  // a scale below 1 stays fractional.
  if (integer_scale && scale >= 1.0) scale = static_cast<int>(scale);
  PixelRect rect;
  rect.w = static_cast<int>(aspect_w * scale);
  rect.h = static_cast<int>(aspect_h * scale);
  rect.x = (out_width - rect.w) / 2;
  rect.y = (out_height - rect.h) / 2;
  return rect;
}

void PictureScaler::Resize(int width, int height, int dest_width, int dest_height) {
  width_ = width;
  source_column_.resize(static_cast<std::size_t>(std::max(0, dest_width)));
  for (int x = 0; x < dest_width; ++x) source_column_[static_cast<std::size_t>(x)] = SourceIndex(x, dest_width, width);
  source_row_.resize(static_cast<std::size_t>(std::max(0, dest_height)));
  for (int y = 0; y < dest_height; ++y) source_row_[static_cast<std::size_t>(y)] = SourceIndex(y, dest_height, height);
}

host::Block PictureScaler::DestBlock(host::Block source) const {
  // Both maps never decrease: the destination indices showing source
  // indices [first, end) are one run.
  const auto run = [](const std::vector<int>& map, int first, int end, int& dest_first, int& dest_end) {
    // The first destination index whose source is at least `first`; searching for `end` from there
    // gives one past the last that is below it.
    const auto from = std::lower_bound(map.begin(), map.end(), first);
    dest_first = static_cast<int>(from - map.begin());
    dest_end = static_cast<int>(std::lower_bound(from, map.end(), end) - map.begin());
  };
  host::Block dest;
  run(source_column_, source.left, source.right, dest.left, dest.right);
  run(source_row_, source.top, source.bottom, dest.top, dest.bottom);
  return dest;
}

void PictureScaler::Scale(const std::uint32_t* frame, host::Block dest, std::uint32_t* out,
                          std::ptrdiff_t out_pitch) const {
  if (dest.Empty()) return;
  const std::size_t count = static_cast<std::size_t>(dest.right - dest.left);
  // With equal widths the column table maps each index to itself, so whole rows are copied
  // directly.
  const bool same_width = source_column_.size() == static_cast<std::size_t>(width_);
  for (int y = dest.top; y < dest.bottom; ++y) {
    std::uint32_t* row = out + (y - dest.top) * out_pitch;
    const int source_y = source_row_[static_cast<std::size_t>(y)];
    // From the second row of the block on, a destination row showing the same source row as the
    // one above copies that row instead of mapping it again.
    if (y > dest.top && source_row_[static_cast<std::size_t>(y) - 1] == source_y) {
      std::memcpy(row, row - out_pitch, count * sizeof(std::uint32_t));  // a repeated row
      continue;
    }
    const std::uint32_t* source = frame + static_cast<std::ptrdiff_t>(source_y) * width_;
    if (same_width) {
      std::memcpy(row, source + dest.left, count * sizeof(std::uint32_t));
    } else {
      for (std::size_t x = 0; x < count; ++x) row[x] = source[source_column_[dest.left + x]];
    }
  }
}

}  // namespace glassmag::program
