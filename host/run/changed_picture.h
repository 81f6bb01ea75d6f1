// What changed on screen since the frame shown last, for every host that
// shows frames (the window, the web page): a page at rest costs nothing to
// present and the reader's moving band costs its own rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/vga.h"

namespace glassmag::host {

// Pixels in columns [left, right) of rows [top, bottom).
struct Block {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Block&) const = default;
};

// The smallest block holding all of `blocks` (an empty block for none).
Block Around(std::span<const Block> blocks);

// Where `frame` differs from `previous` (both width x height): one block per
// run of changed rows, from the leftmost changed pixel of the run to its
// rightmost, top to bottom; none when the frames are equal. More than
// `max_blocks` runs are given as one block around them all, since each block
// costs its receiver a request of its own. With `rows` (the columns of each
// row drawn anew), only those are compared: the rest is known to be equal.
// With `changed_rows`, each row's own changed columns go there too (height
// entries, empty where the row is equal).
std::vector<Block> ChangedBlocks(const std::uint32_t* frame, const std::uint32_t* previous, int width, int height,
                                 std::size_t max_blocks, const platform::Vga::Columns* rows = nullptr,
                                 std::vector<platform::Vga::Columns>* changed_rows = nullptr);

// The frame being drawn and the frame on screen, and what differs between
// them. Next gives the buffer to render into; Take says what changed and
// makes that frame the one on screen.
class ChangedPicture {
 public:
  // A buffer of width x height pixels (0xAARRGGBB) for the next frame. It
  // still holds the frame drawn last (unless Whole), so a renderer that
  // knows which rows may have changed draws only those. A new size means the
  // whole picture changes.
  std::uint32_t* Next(int width, int height);
  // Whether the next Take gives the whole picture whatever was drawn, so Next
  // holds nothing to keep.
  bool Whole() const { return whole_; }
  // What differs from the frame on screen, at most `max_blocks` blocks: the
  // whole picture after a new size or Invalidate, none when equal. The frame
  // drawn into Next is the shown one afterwards. With `drawn` (the columns
  // of each row drawn anew, as the VGA says), only those are compared.
  std::vector<Block> Take(std::size_t max_blocks, const platform::Vga::Columns* drawn = nullptr);
  // The frame on screen (after Take: the one just taken).
  const std::uint32_t* Shown() const { return shown_.data(); }
  // What of each row the last Take found changed (Height() entries; empty
  // where a row is as it was): within its blocks, a host that keeps a copy
  // of the shown frame need only bring these up to date.
  const std::vector<platform::Vga::Columns>& ChangedRows() const { return changed_rows_; }
  // The next Take gives the whole picture (a window exposed or resized).
  void Invalidate() { whole_ = true; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> shown_;
  std::vector<platform::Vga::Columns> changed_rows_;
  int width_ = 0;
  int height_ = 0;
  bool whole_ = true;
};

}  // namespace glassmag::host
