// What changed since the frame on screen: the rule the window and the page
// both present by.
#include "host/run/changed_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace glassmag::host {
namespace {

TEST(ChangedPicture, BlocksFollowRunsOfRows) {
  constexpr int kWidth = 10;
  constexpr int kHeight = 40;
  const std::vector<std::uint32_t> previous(kWidth * kHeight, 7);
  // Each pair is a changed pixel: row, column.
  const auto changed = [&](std::vector<std::pair<int, int>> pixels, std::size_t max_blocks) {
    std::vector<std::uint32_t> frame = previous;
    for (const auto& [y, x] : pixels) frame[static_cast<std::size_t>(y) * kWidth + x] = 8;
    return ChangedBlocks(frame.data(), previous.data(), kWidth, kHeight, max_blocks);
  };
  const std::vector<std::pair<int, int>> scattered = {{3, 4}, {4, 1}, {5, 8}, {9, 0}, {9, 9}, {20, 5}, {21, 5}};
  const struct {
    std::vector<std::pair<int, int>> pixels;
    std::size_t max_blocks;
    std::vector<Block> expected;
  } cases[] = {
      {{}, 8, {}},
      {{{0, 0}}, 8, {{0, 0, 1, 1}}},
      {{{39, 9}}, 8, {{9, 39, 10, 40}}},
      {{{5, 2}, {5, 6}}, 8, {{2, 5, 7, 6}}},
      // Rows 3 to 5 are one block as wide as its widest row; 9 and 20-21 are others.
      {scattered, 8, {{1, 3, 9, 6}, {0, 9, 10, 10}, {5, 20, 6, 22}}},
      // One block at most (the page's canvas): the smallest one around every change.
      {scattered, 1, {{0, 3, 10, 22}}},
      {{{5, 2}, {5, 6}}, 1, {{2, 5, 7, 6}}},
      // Every other row from 1 to 19: ten blocks, sent as one around them.
      {{{1, 3}, {3, 3}, {5, 3}, {7, 3}, {9, 3}, {11, 2}, {13, 3}, {15, 3}, {17, 6}, {19, 3}}, 8, {{2, 1, 7, 20}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(changed(c.pixels, c.max_blocks), c.expected)
        << testing::PrintToString(c.pixels) << " in at most " << c.max_blocks;
  }
}

TEST(ChangedPicture, WholeAfterANewSizeOrInvalidateNothingWhenEqual) {
  ChangedPicture picture;
  const auto draw = [&](int width, int height, std::uint32_t colour) {
    std::uint32_t* frame = picture.Next(width, height);
    for (int i = 0; i < width * height; ++i) frame[i] = colour;
    return picture.Take(8);
  };
  EXPECT_EQ(draw(4, 3, 0), (std::vector<Block>{{0, 0, 4, 3}})) << "the first frame is all new, black or not";
  EXPECT_EQ(draw(4, 3, 0), std::vector<Block>{}) << "the same frame again";
  EXPECT_EQ(draw(4, 3, 5), (std::vector<Block>{{0, 0, 4, 3}}));
  EXPECT_EQ(picture.Shown()[11], 5u) << "the taken frame is the one on screen";
  EXPECT_EQ(draw(2, 6, 5), (std::vector<Block>{{0, 0, 2, 6}})) << "a new size";
  picture.Invalidate();
  EXPECT_EQ(draw(2, 6, 5), (std::vector<Block>{{0, 0, 2, 6}})) << "drawn anew on request";
  // One pixel changes: only it, and the frame before is kept to compare with.
  std::uint32_t* frame = picture.Next(2, 6);
  for (int i = 0; i < 12; ++i) frame[i] = 5;
  frame[7] = 9;
  EXPECT_EQ(picture.Take(8), (std::vector<Block>{{1, 3, 2, 4}}));
  EXPECT_EQ(draw(2, 6, 5), (std::vector<Block>{{1, 3, 2, 4}})) << "and back";
}

TEST(ChangedPicture, AroundHoldsEveryBlock) {
  const std::vector<Block> blocks = {{4, 2, 6, 3}, {1, 5, 3, 9}, {5, 0, 8, 1}};
  EXPECT_EQ(Around(blocks), (Block{1, 0, 8, 9}));
  EXPECT_TRUE(Around({}).Empty());
}

}  // namespace
}  // namespace glassmag::host
