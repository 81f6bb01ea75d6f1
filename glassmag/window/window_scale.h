// The picture's place in the window and its nearest-neighbour scaling by the
// processor, for windows without a graphics card to do it. Only the blocks
// that changed since the last frame (host/run/changed_picture.h) are scaled
// and sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/run/changed_picture.h"

namespace glassmag::program {

struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Every mode is shown at 4:3 (320 x 200 and 720 x 400 are stretched),
// centred and as large as fits the output; at whole multiples of the 4:3
// size when `integer_scale` is set and 1x fits.
PixelRect PictureRect(int mode_width, int out_width, int out_height, bool integer_scale);

// More separate blocks than this are sent as one around them all: each
// block is a request to the display server.
constexpr std::size_t kMaxChangedBlocks = 8;

// Scales a width x height frame to a dest_width x dest_height rectangle.
// Each destination pixel takes the source pixel under its centre, as a
// graphics card's nearest filter does, so the picture matches the one the
// card draws.
class PictureScaler {
 public:
  void Resize(int width, int height, int dest_width, int dest_height);
  // The destination pixels that show the source pixels of `source`.
  host::Block DestBlock(host::Block source) const;
  // Writes the destination pixels of `dest` to `out`, where its top-left
  // pixel goes, rows `out_pitch` pixels apart.
  void Scale(const std::uint32_t* frame, host::Block dest, std::uint32_t* out, std::ptrdiff_t out_pitch) const;

 private:
  int width_ = 0;
  std::vector<int> source_column_;  // per destination column
  std::vector<int> source_row_;     // per destination row, never decreasing
};

}  // namespace glassmag::program
