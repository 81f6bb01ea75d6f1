// The window's own scaling: where the picture goes, and that scaling only the
// changed pixels gives the same window as scaling the whole picture again.
#include "glassmag/window/window_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace glassmag::program {
namespace {

TEST(WindowScale, PictureRectIsFourToThreeAndCentred) {
  const struct {
    int mode_width, out_width, out_height;
    bool integer;
    PixelRect expected;
  } cases[] = {
      {640, 640, 480, true, {0, 0, 640, 480}},
      {320, 640, 480, true, {0, 0, 640, 480}},       // 320 x 200 and 320 x 240 at 2x
      {720, 640, 480, true, {0, 0, 640, 480}},       // text: below 1x, so not whole
      {640, 1280, 1024, true, {0, 32, 1280, 960}},   // full screen at 2x
      {640, 1024, 768, true, {192, 144, 640, 480}},  // 1.6 fits: 1x with a border
      {640, 1024, 768, false, {0, 0, 1024, 768}},    // --fit
      {320, 700, 1000, true, {30, 260, 640, 480}},   // a tall window
      {640, 320, 240, true, {0, 0, 320, 240}},       // smaller than 1x
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureRect(c.mode_width, c.out_width, c.out_height, c.integer), c.expected)
        << c.mode_width << " in " << c.out_width << " x " << c.out_height;
  }
}

// The pixel under each destination pixel's centre, computed the plain way.
std::vector<std::uint32_t> Reference(const std::vector<std::uint32_t>& frame, int width, int height, int dest_width,
                                     int dest_height) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < dest_height; ++y) {
    for (int x = 0; x < dest_width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * width / dest_width);
      const int sy = static_cast<int>((y + 0.5) * height / dest_height);
      out.push_back(frame[static_cast<std::size_t>(sy) * width + sx]);
    }
  }
  return out;
}

TEST(WindowScale, ScalingChangedRowsMatchesTheWholePicture) {
  const struct {
    int width, height, dest_width, dest_height;
  } cases[] = {
      {640, 480, 640, 480},   {320, 200, 640, 480},  {320, 240, 1280, 960}, {720, 400, 640, 480},
      {720, 400, 1440, 1080}, {640, 480, 1023, 767}, {320, 200, 1024, 768},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.dest_width << "x" << c.dest_height);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(c.width) * c.height);
    for (std::uint32_t& p : frame) p = random();
    PictureScaler scaler;
    scaler.Resize(c.width, c.height, c.dest_width, c.dest_height);

    // The whole picture, into a wider buffer (a window's pitch).
    const int pitch = c.dest_width + 5;
    std::vector<std::uint32_t> window(static_cast<std::size_t>(pitch) * c.dest_height, 0);
    const host::Block all = scaler.DestBlock({0, 0, c.width, c.height});
    ASSERT_EQ(all, (host::Block{0, 0, c.dest_width, c.dest_height}));
    scaler.Scale(frame.data(), all, window.data(), pitch);
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < c.dest_height; ++y) {
      const auto row = window.begin() + static_cast<std::ptrdiff_t>(y) * pitch;
      picture.insert(picture.end(), row, row + c.dest_width);
    }
    EXPECT_EQ(picture, Reference(frame, c.width, c.height, c.dest_width, c.dest_height));

    // A block of changed pixels: only the destination pixels showing it are
    // written, and the window ends up as if all were drawn again.
    std::vector<std::uint32_t> changed = frame;
    const host::Block block{c.width / 2, c.height / 3, c.width / 2 + 9, c.height / 3 + 7};
    for (int y = block.top; y < block.bottom; ++y) {
      for (int x = block.left; x < block.right; ++x) changed[static_cast<std::size_t>(y) * c.width + x] = random();
    }
    const host::Block dest = scaler.DestBlock(block);
    ASSERT_FALSE(dest.Empty());
    scaler.Scale(changed.data(), dest, window.data() + static_cast<std::ptrdiff_t>(dest.top) * pitch + dest.left,
                 pitch);
    std::vector<std::uint32_t> expected(window.size(), 0);
    scaler.Scale(changed.data(), all, expected.data(), pitch);
    EXPECT_EQ(window, expected);
  }
}

}  // namespace
}  // namespace glassmag::program
