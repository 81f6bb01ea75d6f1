/*
 * Runs the picture stage on the emulated PC and checks what it leaves behind. The first test
 * checks the exact order of its port writes and BIOS calls: the mode set, the attribute palette,
 * the DAC load and the plane-by-plane upload. Later tests check the three-frame redraw of plane 3
 * from the line effect's buffer, the key handling, repeated visits and an image cut short. Visit
 * drives each run through a FrameHost that presses and releases keys at set frames and snapshots
 * plane 3 and the matching buffer window at every retrace. UpdateFrames then finds the frames
 * where plane 3 changed. Dac, Attribute and PlanesZeroToTwo read the hardware back after the run.
 */
#include "picture/picture_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "display/video.h"
#include "platform/pc.h"

namespace glassmag::picture {
namespace {

// One plane's bytes for 200 rows of 40 bytes; the upload check reads row r of a plane at r * 40.
constexpr std::size_t kPlaneThreeBytes = 8'000;  // screen rows 0..199
// Byte offset in the line buffer of the first row that reaches the screen; both snapshots and the
// final check compare plane 3 with kPlaneThreeBytes bytes starting here.
constexpr std::size_t kShownBufferStart = LineEffect::kFirstShownRow * LineEffect::kRowBytes;
constexpr std::uint64_t kFrameLimit = 2'000;  // a stage that never ends fails instead of hanging
// BIOS key words carry the scan code in their high byte, so tests compare this against `key >> 8`.
constexpr std::uint8_t kDigitOneScanCode = 0x02;

// The stored picture byte at `offset`, colour 0 past the end of a short one.
std::uint8_t ImageByte(std::size_t offset) {
  const auto image = assets::PictureScreenImage();
  // Bytes past the asset's end read as 0, so the expectations below also hold for an image shorter
  // than the picture area.
  return offset < image.size() ? image[offset] : 0;
}

// Adapts a callback to platform::Host: the callback runs every frame, and OnFrame returns false
// once the machine's frame count reaches kFrameLimit.
class FrameHost : public platform::Host {
 public:
  explicit FrameHost(std::function<void(platform::Pc&, std::uint64_t)> on_frame) : on_frame_(std::move(on_frame)) {}
  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    on_frame_(pc, frame);
    return frame < kFrameLimit;
  }

 private:
  std::function<void(platform::Pc&, std::uint64_t)> on_frame_;
};

struct KeyEvent {
  std::uint64_t frame;  // counted from the start of the visit
  // Looked up with platform::KeyByName; `press` chooses between pressing and releasing it.
  const char* key;
  bool press;
};

// What the monitor's frame showed at one retrace, and what the buffer held.
struct Observation {
  std::uint64_t frame;
  // The first kPlaneThreeBytes of VGA plane 3 as they stood at this frame's retrace.
  std::vector<std::uint8_t> plane_three;
  // The same number of line-buffer bytes from kShownBufferStart, so it can be compared byte for
  // byte with plane_three.
  std::vector<std::uint8_t> buffer_window;
};

// The members are built in declaration order, so pc exists before video and screen, which both
// take it.
class PictureScreenTest : public ::testing::Test {
 protected:
  // One visit of the stage; returns the frames it observed.
  std::vector<Observation> Visit(const std::vector<KeyEvent>& keys) {
    std::vector<Observation> observed;
    // Key frames are relative to this count, because the machine's frame counter keeps running
    // across visits.
    const std::uint64_t start = pc.Frames();
    FrameHost host([&](platform::Pc& machine, std::uint64_t frame) {
      for (const KeyEvent& k : keys) {
        if (start + k.frame != frame) continue;
        const auto key = *platform::KeyByName(k.key);
        if (k.press) {
          machine.keyboard().Press(key);
        } else {
          machine.keyboard().Release(key);
        }
      }
      // Snapshots are taken after the keys are applied, every frame, so UpdateFrames can see each
      // change of plane 3.
      const std::uint8_t* plane = machine.vga().Plane(3);
      const auto& buffer = screen.line_effect().line_buffer();
      observed.push_back({frame,
                          {plane, plane + kPlaneThreeBytes},
                          {buffer.begin() + kShownBufferStart, buffer.begin() + kShownBufferStart + kPlaneThreeBytes}});
    });
    pc.SetHost(&host);
    const platform::RunResult result = pc.Run([&] { screen.RunPictureScreen(); });
    // The host is a local whose lambda captures this call's locals, so the machine must not keep a
    // pointer to it after Run returns.
    pc.SetHost(nullptr);
    EXPECT_TRUE(result.exited) << "the stage did not end within " << kFrameLimit << " frames";
    return observed;
  }

  // The frames at whose retrace plane 3 showed a new update for the first time.
  static std::vector<std::uint64_t> UpdateFrames(const std::vector<Observation>& observed) {
    // Starts comparing from the second observation, so a change already present in the first
    // snapshot is never reported.
    std::vector<std::uint64_t> frames;
    for (std::size_t i = 1; i < observed.size(); ++i) {
      if (observed[i].plane_three != observed[i - 1].plane_three) frames.push_back(observed[i].frame);
    }
    return frames;
  }

  // Writing 0 to the DAC read index and then reading the data port 48 times walks colours 0 to 15
  // as red, green, blue triples, because the index moves on after every third read.
  std::array<std::uint8_t, 48> Dac() {
    std::array<std::uint8_t, 48> dac{};
    pc.Out(0x3C7, 0);
    for (auto& b : dac) b = pc.In(0x3C9);
    return dac;
  }

  std::uint8_t Attribute(std::uint8_t index) {
    // Reading the input status register puts the attribute controller's flip-flop back at the
    // index step.
    pc.In(0x3DA);
    pc.Out(0x3C0, index | 0x20);  // keep the display on while reading
    const std::uint8_t value = pc.In(0x3C1);
    // Resets the flip-flop again so that the next write to 3C0h is taken as an index.
    pc.In(0x3DA);
    return value;
  }

  // Planes 0 to 2 hold only the picture, because the lines go into plane 3, so these bytes must be
  // the same on every visit.
  std::vector<std::uint8_t> PlanesZeroToTwo() {
    std::vector<std::uint8_t> planes;
    for (int p = 0; p < 3; ++p) planes.insert(planes.end(), pc.vga().Plane(p), pc.vga().Plane(p) + kPlaneThreeBytes);
    return planes;
  }

  platform::Pc pc;
  display::Video video{pc};
  PictureScreen screen{pc, video};
};

TEST_F(PictureScreenTest, SetsUpTheModeAndPaletteThenUploadsThePicture) {
  std::vector<std::string> trace;
  pc.SetTrace([&](const platform::BusEvent& e) {
    // Events the emulator raises for itself are left out, so only the stage's own accesses are
    // compared.
    if (e.system) return;
    char text[64];
    switch (e.kind) {
      case platform::BusEvent::Kind::kIn:
        std::snprintf(text, sizeof text, "in %03X", e.port);
        break;
      case platform::BusEvent::Kind::kOut:
        std::snprintf(text, sizeof text, "out %03X %02X", e.port, e.value);
        break;
      case platform::BusEvent::Kind::kOutWord:
        std::snprintf(text, sizeof text, "outw %03X %04X", e.port, e.value);
        break;
      case platform::BusEvent::Kind::kCall:
        std::snprintf(text, sizeof text, "%s", e.call.c_str());
        break;
      // Kinds other than port and call events end the lambda without adding a line.
      default:
        return;  // the stage touches no vector
    }
    // A retrace wait is one run of status reads, however long it polls.
    if (trace.empty() || trace.back() != text || std::string(text) != "in 3DA") trace.emplace_back(text);
  });
  // Pressing "1" at frame 10 ends the stage after a few passes.
  Visit({{10, "1", true}});
  pc.SetTrace(nullptr);

  // One status read, then BIOS function 00h of int 10h with mode 0Dh.
  std::vector<std::string> expected = {"in 3DA", "int 10h/00h 0Dh"};
  // The attribute palette goes from register 15 down to 0: a status read to reset the flip-flop,
  // then the index and the value, which are both n. This is why `text` appears twice.
  for (int n = 15; n >= 0; --n) {
    char text[32];
    std::snprintf(text, sizeof text, "out 3C0 %02X", n);
    expected.insert(expected.end(), {"in 3DA", text, text});
  }
  // 31h is index 11h with bit 5 set, so the border colour is set to 0 while the display stays on.
  // Writing 0 to 3C8h then starts DAC writes at colour 0.
  expected.insert(expected.end(), {"in 3DA", "out 3C0 31", "out 3C0 00", "out 3C8 00"});
  // Colour 8's triple, bytes 24 to 26, comes from kLineColour; every other byte comes from the
  // image from offset 0Ah. For example, i = 30 expects ImageByte(0x28).
  for (std::size_t i = 0; i < 48; ++i) {
    const std::uint8_t value = (i >= 24 && i < 27) ? PictureScreen::kLineColour[i - 24] : ImageByte(0x0A + i);
    char text[32];
    std::snprintf(text, sizeof text, "out 3C9 %02X", value);
    expected.emplace_back(text);
  }
  // The upload selects each plane of each row in turn.
  for (int row = 0; row < 200; ++row) {
    // Each word write puts sequencer index 02h, the map mask, in the low byte and one plane bit in
    // the high byte, selecting planes 0 to 3 of each of 200 rows. Memory writes are not traced.
    for (const char* mask : {"outw 3C4 0102", "outw 3C4 0202", "outw 3C4 0402", "outw 3C4 0802"}) {
      expected.emplace_back(mask);
    }
  }
  // Then the loop: draw, retrace, plane 3, two retraces, ask for a key.
  for (int pass = 0; pass < 3; ++pass)
    expected.insert(expected.end(), {"in 3DA", "outw 3C4 0802", "in 3DA", "int 16h/01h"});
  // The trace goes on until the key is seen, so only its prefix is compared. The collapsed status
  // reads make two retraces appear as one "in 3DA" in each pass.
  ASSERT_GE(trace.size(), expected.size());
  trace.resize(expected.size());
  EXPECT_EQ(trace, expected);

  EXPECT_EQ(pc.bios_video().Mode(), PictureScreen::kBiosMode);
  const auto dac = Dac();
  for (std::size_t i = 0; i < dac.size(); ++i) {
    const std::uint8_t value = (i >= 24 && i < 27) ? PictureScreen::kLineColour[i - 24] : ImageByte(0x0A + i);
    EXPECT_EQ(dac[i], value) << "DAC byte " << i;
  }
  for (std::uint8_t n = 0; n < 16; ++n) EXPECT_EQ(Attribute(n), n);
  EXPECT_EQ(Attribute(0x11), 0) << "border";

  // Four rows of colour 0, then picture rows 0..195.
  for (int p = 0; p < 3; ++p) {
    // Picture row r, plane p starts at image offset 3Ah + (r * 4 + p) * 40 and lands at screen row
    // r + 4. For example, row 1, plane 2 starts at 3Ah + 240. Only 196 picture rows fit below the
    // four blank rows.
    const std::uint8_t* plane = pc.vga().Plane(p);
    for (std::size_t i = 0; i < 4 * 40; ++i) ASSERT_EQ(plane[i], 0) << "plane " << p << " byte " << i;
    for (std::size_t row = 0; row < 196; ++row) {
      for (std::size_t b = 0; b < 40; ++b) {
        ASSERT_EQ(plane[(row + 4) * 40 + b], ImageByte(0x3A + (row * 4 + static_cast<std::size_t>(p)) * 40 + b))
            << "plane " << p << " picture row " << row << " byte " << b;
      }
    }
  }
}

// A key at frame 70 gives at least 20 redraws before the stage ends.
TEST_F(PictureScreenTest, RewritesPlaneThreeFromTheBufferEveryThirdFrame) {
  const auto observed = Visit({{70, "1", true}});
  const auto updates = UpdateFrames(observed);
  ASSERT_GE(updates.size(), 20u);
  for (std::size_t i = 1; i < updates.size(); ++i) EXPECT_EQ(updates[i] - updates[i - 1], 3u) << "update " << i;
  for (const Observation& o : observed) {
    // On the frame just before an update, the buffer already holds the next pass while plane 3
    // still shows the last one, so that frame is skipped.
    const bool just_drawn = std::find(updates.begin(), updates.end(), o.frame + 1) != updates.end();
    // Frames up to the first update are still in set-up, before plane 3 has ever been written from
    // the buffer.
    if (o.frame <= updates.front() - 1 || just_drawn) continue;  // set-up, or buffer already redrawn
    EXPECT_EQ(o.plane_three, o.buffer_window) << "frame " << o.frame;
  }
  // Back in the main flow the screen shows exactly what the buffer holds.
  const auto& buffer = screen.line_effect().line_buffer();
  // After the stage returns, the last copy must match the buffer with no pass half done.
  EXPECT_TRUE(std::equal(buffer.begin() + kShownBufferStart, buffer.begin() + kShownBufferStart + kPlaneThreeBytes,
                         pc.vga().Plane(3)));
  // Each redraw turns the angle by 1020, wrapping at 16 bits. For example, 65 updates give 66300,
  // which is 760 after the cast.
  EXPECT_EQ(screen.line_effect().walker_base_angle(), static_cast<std::uint16_t>(1020 * updates.size()));
}

TEST_F(PictureScreenTest, TabIsSwallowedAndAnyOtherKeyIsLeftForTheMainFlow) {
  // Frames are counted around the visit so that the check shows how long the stage ran after each
  // key.
  const std::uint64_t start = pc.Frames();
  const auto observed = Visit({{20, "tab", true}, {21, "tab", false}, {60, "1", true}, {61, "1", false}});
  const std::uint64_t end = pc.Frames();
  // Tab at frame 20 must not end the stage, so the run lasts at least until the "1" at frame 60.
  EXPECT_GE(end, start + 60) << "Tab ended the stage";
  // Allows up to three frames after the "1", one pass of the loop, for the key check to see it.
  EXPECT_LE(end, start + 63) << "the key waited more than one pass";

  const auto updates = UpdateFrames(observed);
  ASSERT_GE(updates.size(), 15u);
  for (std::size_t i = 1; i < updates.size(); ++i) EXPECT_EQ(updates[i] - updates[i - 1], 3u) << "update " << i;

  const auto key = pc.PeekKey();
  ASSERT_TRUE(key.has_value());
  // The stage only peeks at the "1", so it stays in the BIOS buffer for the next reader.
  EXPECT_EQ(*key >> 8, kDigitOneScanCode);
  EXPECT_EQ(pc.WaitKey() >> 8, kDigitOneScanCode);
  // After the "1" is taken, an empty buffer shows that the stage removed the Tab itself.
  EXPECT_FALSE(pc.PeekKey().has_value()) << "Tab was left in the buffer";
}

TEST_F(PictureScreenTest, EveryVisitShowsTheSamePictureWithNewLines) {
  // Returns the first plane-3 snapshot with any non-zero byte, or an empty vector if the lines
  // never appeared.
  auto first_lines = [](const std::vector<Observation>& observed) {
    for (const Observation& o : observed) {
      if (std::any_of(o.plane_three.begin(), o.plane_three.end(), [](std::uint8_t b) { return b != 0; })) {
        return o.plane_three;
      }
    }
    return std::vector<std::uint8_t>{};
  };

  const auto first = Visit({{30, "1", true}, {31, "1", false}});
  const auto first_picture = PlanesZeroToTwo();
  const auto first_dac = Dac();
  const std::uint16_t first_angle = screen.line_effect().walker_base_angle();
  // Takes the "1" left by the first visit, so the second visit does not end at once.
  pc.WaitKey();
  // Another mode in between clears the VGA state, so the second visit must rebuild the mode,
  // palette and picture itself.
  pc.SetVideoMode(0x12);  // the reader's mode in between

  const auto second = Visit({{30, "2", true}, {31, "2", false}});
  EXPECT_EQ(PlanesZeroToTwo(), first_picture);
  EXPECT_EQ(Dac(), first_dac);
  const auto first_visit_lines = first_lines(first);
  ASSERT_FALSE(first_visit_lines.empty());
  // The lines depend on the angle, which carries on from the first visit, so the first lines
  // differ.
  EXPECT_NE(first_lines(second), first_visit_lines);
  // The fan turns on from where it stood: nothing is reset between visits.
  EXPECT_EQ(screen.line_effect().walker_base_angle(),
            static_cast<std::uint16_t>(first_angle + 1020 * UpdateFrames(second).size()));
}

// A picture cut short after its first plane row: the rest shows as colour 0
// and nothing is read past the data.
TEST(PictureScreenShortImageTest, UploadsWhatThereIsAndColourZeroBeyond) {
  // An image of exactly the header plus one 40-byte plane row. DAC byte i holds i, and the picture
  // bytes are FFh.
  std::vector<std::uint8_t> image(0x3A + 40, 0);
  for (std::size_t i = 0; i < 48; ++i) image[0x0A + i] = static_cast<std::uint8_t>(i);
  std::fill(image.begin() + 0x3A, image.end(), std::uint8_t{0xFF});
  platform::Pc pc;
  display::Video video(pc);
  auto owned = std::make_unique<std::vector<std::uint8_t>>(image);
  PictureScreen screen(pc, video, *owned);
  owned.reset();  // the screen keeps its own copy

  // Any key other than Tab ends the stage; Esc arrives at frame 20.
  FrameHost host([](platform::Pc& machine, std::uint64_t frame) {
    if (frame == 20) machine.keyboard().Press(*platform::KeyByName("esc"));
  });
  pc.SetHost(&host);
  ASSERT_TRUE(pc.Run([&] { screen.RunPictureScreen(); }).exited);

  const std::uint8_t* plane0 = pc.vga().Plane(0);
  // The single plane row becomes picture row 0 of plane 0, at screen row 4.
  for (std::size_t b = 0; b < 40; ++b) EXPECT_EQ(plane0[4 * 40 + b], 0xFF);
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* plane = pc.vga().Plane(p);
    // Everything after that row reads as colour 0: from row 5 in plane 0, and throughout planes 1
    // and 2.
    const std::size_t first = p == 0 ? 5 * 40 : 0;
    EXPECT_TRUE(std::all_of(plane + first, plane + kPlaneThreeBytes, [](std::uint8_t b) { return b == 0; }))
        << "plane " << p;
  }
  // The red value of colour 7 is DAC byte 21, which the image set to 21.
  pc.Out(0x3C7, 7);
  EXPECT_EQ(pc.In(0x3C9), 21);
  // Colour 8 reads as the line colour, not as image bytes 24 to 26.
  pc.Out(0x3C7, 8);
  EXPECT_EQ(pc.In(0x3C9), 63);
  EXPECT_EQ(pc.In(0x3C9), 31);
  EXPECT_EQ(pc.In(0x3C9), 63);
}

}  // namespace
}  // namespace glassmag::picture
