#include "host/run/changed_picture.h"

#include <algorithm>
#include <cstring>

namespace glassmag::host {

Block Around(std::span<const Block> blocks) {
  if (blocks.empty()) return {};
  Block all = blocks.front();
  for (const Block& block : blocks) {
    all.left = std::min(all.left, block.left);
    all.top = std::min(all.top, block.top);
    all.right = std::max(all.right, block.right);
    all.bottom = std::max(all.bottom, block.bottom);
  }
  return all;
}

std::vector<Block> ChangedBlocks(const std::uint32_t* frame, const std::uint32_t* previous, int width, int height,
                                 std::size_t max_blocks, const std::uint8_t* rows) {
  std::vector<Block> blocks;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  for (int y = 0; y < height; ++y) {
    if (rows != nullptr && rows[y] == 0) continue;
    const std::uint32_t* now = frame + static_cast<std::size_t>(y) * width;
    const std::uint32_t* before = previous + static_cast<std::size_t>(y) * width;
    if (std::memcmp(now, before, row_bytes) == 0) continue;
    int left = 0;
    while (now[left] == before[left]) ++left;
    int right = width;
    while (now[right - 1] == before[right - 1]) --right;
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

std::vector<Block> ChangedPicture::Take(std::size_t max_blocks, const std::uint8_t* drawn) {
  std::vector<Block> changed;
  if (whole_) {
    if (width_ > 0 && height_ > 0) changed = {{0, 0, width_, height_}};
    whole_ = false;
  } else {
    changed = ChangedBlocks(next_.data(), shown_.data(), width_, height_, max_blocks, drawn);
  }
  // Copied, not swapped: Next keeps the frame drawn last for a renderer that
  // draws only the rows that changed. Only the changed blocks differ.
  const std::size_t width = static_cast<std::size_t>(width_);
  for (const Block& block : changed) {
    for (int y = block.top; y < block.bottom; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      std::copy(next_.begin() + static_cast<std::ptrdiff_t>(row + block.left),
                next_.begin() + static_cast<std::ptrdiff_t>(row + block.right),
                shown_.begin() + static_cast<std::ptrdiff_t>(row + block.left));
    }
  }
  return changed;
}

}  // namespace glassmag::host
