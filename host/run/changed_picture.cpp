/*
 * Finds where a newly drawn frame differs from the one on screen and keeps both frames so that
 * each new frame is compared and copied only where it changed. ChangedBlocks scans each row for
 * its first and last differing pixel, merges runs of changed rows into blocks, and falls back to
 * one block from Around when there are too many. ChangedPicture pairs the buffer handed out by
 * Next with the shown frame. Take compares the two, records each row's changed columns, and copies
 * just those columns across. A new size or Invalidate makes the following Take report the whole
 * picture.
 */
#include "host/run/changed_picture.h"

#include <algorithm>
#include <cstring>

namespace glassmag::host {

Block Around(std::span<const Block> blocks) {
  // No blocks gives a default Block, all zeros, which is Empty().
  if (blocks.empty()) return {};
  // Starting from the first block, not a zero block, keeps the origin out of the result:
  // (10,5,20,8) and (2,7,12,9) give (2,5,20,9).
  Block all = blocks.front();
  for (const Block& block : blocks) {
    all.left = std::min(all.left, block.left);
    all.top = std::min(all.top, block.top);
    all.right = std::max(all.right, block.right);
    all.bottom = std::max(all.bottom, block.bottom);
  }
  return all;
}

namespace {

// The first pixel where two rows differ, or `width`. Two pixels a step: the
// page's C library compares memory a byte at a time, and this runs over
// every row the VGA drew at every frame.
int FirstDifference(const std::uint32_t* now, const std::uint32_t* before, int width) {
  int x = 0;
  // Each memcpy loads two pixels as one 64-bit word without alignment or aliasing trouble; an odd
  // last pixel is left to the loop below.
  for (; x + 2 <= width; x += 2) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, now + x, sizeof a);
    std::memcpy(&b, before + x, sizeof b);
    if (a != b) break;
  }
  while (x < width && now[x] == before[x]) ++x;
  return x;
}

}  // namespace

std::vector<Block> ChangedBlocks(const std::uint32_t* frame, const std::uint32_t* previous, int width, int height,
                                 std::size_t max_blocks, const platform::Vga::Columns* rows,
                                 std::vector<platform::Vga::Columns>* changed_rows) {
  std::vector<Block> blocks;
  // Rows that are skipped or found equal keep the empty columns set here.
  if (changed_rows != nullptr) changed_rows->assign(static_cast<std::size_t>(std::max(height, 0)), {});
  for (int y = 0; y < height; ++y) {
    const platform::Vga::Columns drawn = rows != nullptr ? rows[y] : platform::Vga::Columns{0, width};
    if (drawn.Empty()) continue;
    const std::uint32_t* now = frame + static_cast<std::size_t>(y) * width;
    const std::uint32_t* before = previous + static_cast<std::size_t>(y) * width;
    // FirstDifference counts from drawn.left, so that offset is added back.
    const int left = drawn.left + FirstDifference(now + drawn.left, before + drawn.left, drawn.right - drawn.left);
    if (left == drawn.right) continue;
    int right = drawn.right;
    while (now[right - 1] == before[right - 1]) --right;
    if (changed_rows != nullptr) (*changed_rows)[static_cast<std::size_t>(y)] = {left, right};
    // A row joins the last block only if that block ends right above it. For example, rows 3 and 4
    // changed at [10,20) and [5,15) give one block (5,3,20,5), while an equal row between them
    // starts a new block.
    if (!blocks.empty() && blocks.back().bottom == y) {
      Block& block = blocks.back();
      block.left = std::min(block.left, left);
      block.right = std::max(block.right, right);
      block.bottom = y + 1;
    } else {
      blocks.push_back({left, y, right, y + 1});
    }
  }
  if (blocks.size() > max_blocks) blocks = {Around(blocks)};
  return blocks;
}

std::uint32_t* ChangedPicture::Next(int width, int height) {
  // Any size change zeroes both buffers and forces a whole-picture Take.
  if (width != width_ || height != height_) {
    const std::size_t pixels =
        static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    next_.assign(pixels, 0);
    shown_.assign(pixels, 0);
    width_ = width;
    height_ = height;
    whole_ = true;
  }
  return next_.data();
}

std::vector<Block> ChangedPicture::Take(std::size_t max_blocks, const platform::Vga::Columns* drawn) {
  std::vector<Block> changed;
  if (whole_) {
    // A zero-sized picture yields no block, but the row list is still sized to the height.
    if (width_ > 0 && height_ > 0) changed = {{0, 0, width_, height_}};
    // Every row is marked fully changed so that the loop below brings shown_ wholly up to date.
    changed_rows_.assign(static_cast<std::size_t>(std::max(height_, 0)), {0, width_});
    whole_ = false;
  } else {
    changed = ChangedBlocks(next_.data(), shown_.data(), width_, height_, max_blocks, drawn, &changed_rows_);
  }
  // Copied, not swapped: Next keeps the frame drawn last for a renderer that
  // draws only the rows that changed. Only each row's changed columns differ.
  const std::size_t width = static_cast<std::size_t>(width_);
  // Outside each row's changed columns the two buffers already match, so only those columns are
  // copied.
  for (int y = 0; y < height_; ++y) {
    const platform::Vga::Columns columns = changed_rows_[static_cast<std::size_t>(y)];
    if (columns.Empty()) continue;
    const std::size_t row = static_cast<std::size_t>(y) * width;
    std::copy(next_.begin() + static_cast<std::ptrdiff_t>(row + columns.left),
              next_.begin() + static_cast<std::ptrdiff_t>(row + columns.right),
              shown_.begin() + static_cast<std::ptrdiff_t>(row + columns.left));
  }
  return changed;
}

}  // namespace glassmag::host
