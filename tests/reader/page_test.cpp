// The page pause and the wipe: how many frames they take with and without a
// key, what the wipe restores band by band and what it leaves; the seasonal
// change to the background; the embedded content the reader is built from.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "tests/reader/reader_rig.h"

namespace glassmag::testing {
namespace {

constexpr int kBandBytes = 32 * kRowBytes;
constexpr int kWipedBytes = 10 * kBandBytes;  // rows 0..319

struct PauseCase {
  const char* name;
  int press_at_frame;    // pause frame at whose retrace a key goes down; 0 = before the pause; -1 = never
  bool release_at_once;  // let go before the pause looks at the keyboard
  int pause_frames;
};

TEST(ReaderPause, HeldForFramesOrUntilAKeyIsDown) {
  const std::vector<PauseCase> cases = {
      {"no key", -1, false, 420},
      {"key held from the start", 0, false, 1},
      {"key tapped before the pause", 0, true, 420},
      {"key goes down at frame 100", 100, false, 100},
      // The break code is still on its way when the frame ends.
      {"key tapped at the retrace of frame 100", 100, true, 100},
  };
  const platform::Key key = *platform::KeyByName("a");
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRig rig({}, 1);
    auto press = [&] {
      rig.pc.keyboard().Press(key);
      if (c.release_at_once) rig.pc.keyboard().Release(key);
    };
    if (c.press_at_frame == 0) {
      press();
      if (c.release_at_once) rig.video.WaitRetrace();  // the break code arrives
    }
    const auto start = rig.pc.Frames();
    FrameHook hook([&](std::uint64_t frame) {
      if (c.press_at_frame > 0 && frame - start == static_cast<std::uint64_t>(c.press_at_frame)) press();
    });
    rig.pc.SetHost(&hook);
    int port_reads = 0;
    rig.pc.SetTrace([&](const platform::BusEvent& e) {
      if (!e.system && e.kind == platform::BusEvent::Kind::kIn && e.port == 0x60) ++port_reads;
    });

    rig.reader.PagePause();

    EXPECT_EQ(rig.pc.Frames() - start, static_cast<std::uint64_t>(c.pause_frames + kWipeFrames));
    EXPECT_EQ(port_reads, c.pause_frames);
    rig.pc.SetHost(nullptr);
  }
}

// Band k goes back at the start of frame k + 1's retrace: at each retrace of
// the wipe the bands above are background again and the rest still text.
TEST(ReaderWipe, RestoresOneBandPerFrameFromTheTop) {
  ReaderRig rig;
  rig.FillPlanes(3);
  const auto screen = rig.SnapshotAll();
  const auto& background = rig.content().background;
  auto band_restored = [&](int band) {
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t* video = rig.Plane(p) + band * kBandBytes;
      if (!std::equal(video, video + kBandBytes, background.begin() + p * kPlaneBytes + band * kBandBytes)) {
        return false;
      }
    }
    return true;
  };
  const auto start = rig.pc.Frames();
  std::vector<int> restored_at_retrace;
  FrameHook hook([&](std::uint64_t) {
    int bands = 0;
    while (bands < 10 && band_restored(bands)) ++bands;
    for (int k = bands; k < 10; ++k) {
      for (int p = 0; p < 3; ++p) {
        const std::uint8_t* video = rig.Plane(p) + k * kBandBytes;
        EXPECT_TRUE(std::equal(video, video + kBandBytes, screen[static_cast<std::size_t>(p)].begin() + k * kBandBytes))
            << "band " << k << " changed early";
      }
    }
    restored_at_retrace.push_back(bands);
  });
  rig.pc.SetHost(&hook);

  rig.reader.WipePage();
  rig.pc.SetHost(nullptr);

  EXPECT_EQ(rig.pc.Frames() - start, static_cast<std::uint64_t>(kWipeFrames));
  EXPECT_EQ(restored_at_retrace, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// After the wipe rows 0..319 of planes 0..2 are the background, rows
// 320..479 are as they were, and plane 3 is what eleven band frames alone
// make of it on a twin machine.
TEST(ReaderWipe, LeavesTheLowerRowsAndTheBandPlaneAlone) {
  ReaderRig rig({}, 2);
  ReaderRig twin({}, 2);
  rig.FillPlanes(11);
  twin.FillPlanes(11);
  const auto screen = rig.SnapshotAll();

  rig.reader.WipePage();
  for (int f = 0; f < kWipeFrames; ++f) twin.reader.DrawOverlayBand();

  const auto& background = rig.content().background;
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(std::equal(rig.Plane(p), rig.Plane(p) + kWipedBytes, background.begin() + p * kPlaneBytes));
    EXPECT_TRUE(std::equal(rig.Plane(p) + kWipedBytes, rig.Plane(p) + kPlaneBytes,
                           screen[static_cast<std::size_t>(p)].begin() + kWipedBytes));
  }
  EXPECT_EQ(rig.Snapshot(3), twin.Snapshot(3));
}

// Each band alone: three plane writes through the map mask, its own rows
// only, plane 3 untouched; a band number outside 0..9 writes nothing.
TEST(ReaderWipe, RestoreBackgroundBandTouchesOnlyItsBand) {
  ReaderRig rig;
  const auto& background = rig.content().background;
  for (int band : {-1, 0, 4, 9, 10}) {
    SCOPED_TRACE(band);
    rig.FillPlanes(static_cast<std::uint32_t>(band + 20));
    auto expected = rig.SnapshotAll();
    if (band >= 0 && band < 10) {
      for (int p = 0; p < 3; ++p) {
        std::copy_n(background.begin() + p * kPlaneBytes + band * kBandBytes, kBandBytes,
                    expected[static_cast<std::size_t>(p)].begin() + band * kBandBytes);
      }
    }
    std::vector<std::uint16_t> map_masks;
    rig.pc.SetTrace([&](const platform::BusEvent& e) {
      if (e.port == 0x3C4) map_masks.push_back(e.value);
    });
    rig.reader.RestoreBackgroundBand(band);
    rig.pc.SetTrace(nullptr);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(rig.Snapshot(p), expected[static_cast<std::size_t>(p)]) << "plane " << p;
    if (band >= 0 && band < 10) {
      EXPECT_EQ(map_masks, (std::vector<std::uint16_t>{0x0102, 0x0202, 0x0402}));
    } else {
      EXPECT_TRUE(map_masks.empty());
    }
  }
}

TEST(ReaderFrameStep, DrawsTheBandThenWaitsOneRetrace) {
  ReaderRig rig({}, 0);
  std::vector<platform::BusEvent> events;
  rig.pc.SetTrace([&](const platform::BusEvent& e) {
    if (!e.system) events.push_back(e);
  });
  const auto start = rig.pc.Frames();

  rig.reader.ReaderFrame();

  EXPECT_EQ(rig.pc.Frames() - start, 1u);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].value, 0x0802);
  EXPECT_EQ(events[1].value, 0xFF08);
  for (std::size_t i = 2; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, platform::BusEvent::Kind::kIn);
    EXPECT_EQ(events[i].port, 0x3DA);
  }
  EXPECT_EQ(rig.reader.band_phases(), 21u << 16 | 15u);
}

// Rows 0..331, bytes 36..79: plane 0 all set, plane 1 the overlay, plane 2
// as stored; every other byte of the picture as stored.
TEST(ReaderChristmas, OverlayGoesIntoTheBackgroundCopy) {
  ReaderRig rig;
  const auto& stored = rig.content().background;
  const auto& overlay = rig.content().christmas;

  rig.reader.ApplyChristmasVariant();

  const std::uint8_t* picture = rig.reader.background();
  for (int p = 0; p < 3; ++p) {
    for (int row = 0; row < kRows; ++row) {
      for (int byte = 0; byte < kRowBytes; ++byte) {
        const std::size_t at = static_cast<std::size_t>(p * kPlaneBytes + row * kRowBytes + byte);
        std::uint8_t expected = stored[at];
        if (row < 332 && byte >= 36) {
          if (p == 0) expected = 0xFF;
          if (p == 1) expected = overlay[static_cast<std::size_t>(row * 44 + byte - 36)];
        }
        ASSERT_EQ(picture[at], expected) << "plane " << p << " row " << row << " byte " << byte;
      }
    }
  }
  // Later wipes show the changed picture.
  rig.reader.WipePage();
  EXPECT_TRUE(std::equal(rig.Plane(1), rig.Plane(1) + kWipedBytes, picture + kPlaneBytes));
}

// The reader trusts no size: content shorter than its layout is read as far
// as it goes, and the rest is blank.
TEST(ReaderContent, ShortFontAndPicturesReadOnlyWhatIsThere) {
  RigContent content;
  content.font.resize(10);
  content.background.resize(100);
  content.christmas.resize(3);
  content.texts[0] = Bytes("b");
  ReaderRig rig(content);
  rig.reader.ApplyChristmasVariant();
  rig.reader.TypeNextCharacter();  // glyph 1 lies past the short font: blank
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < kGlyphRows; ++r) EXPECT_EQ(rig.Plane(p)[(14 + r) * kRowBytes + 7], 0) << r;
  }
  const std::uint8_t* picture = rig.reader.background();
  EXPECT_TRUE(std::equal(picture, picture + 36, content.background.begin()));
  EXPECT_EQ(picture[100], 0);
  EXPECT_EQ(picture[kPlaneBytes + 36], content.christmas[0]);
  EXPECT_EQ(picture[kPlaneBytes + 39], 0);
}

// What the magazine carries has the layout the reader reads.
TEST(ReaderContent, EmbeddedAssetsHaveTheReaderLayout) {
  const reader::ReaderContent content = reader::EmbeddedReaderContent();
  EXPECT_EQ(content.font.size(), 1392u);
  EXPECT_EQ(content.background.size(), 3u * kPlaneBytes);
  EXPECT_EQ(content.christmas.size(), 332u * 44u);
  const std::array<int, 3> lines = {105, 109, 173};
  for (std::size_t t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    const auto text = content.texts[t];
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), 0);
    EXPECT_EQ(text.size() - 1, static_cast<std::size_t>(lines[t] * 64));
    EXPECT_EQ(std::count(text.begin(), text.end(), 0), 1);
  }
}

}  // namespace
}  // namespace glassmag::testing
