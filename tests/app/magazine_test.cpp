// The stage sequence and the key dispatch, through a recording bus and a
// recording sound driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "assets/assets.h"
#include "tests/support/magazine_run.h"

namespace glassmag::testing {
namespace {

using Modes = std::vector<std::uint8_t>;

Modes ModesOf(const MagazineRun& run) {
  Modes modes;
  for (const auto& [mode, frame] : run.ModeSets()) modes.push_back(mode);
  return modes;
}

std::vector<std::uint8_t> OrdersOf(const MagazineRun& run) {
  std::vector<std::uint8_t> orders;
  for (const SoundCall& c : run.sound) {
    if (c.command == sound::SoundCommand::kSetOrder) orders.push_back(c.args.order);
  }
  return orders;
}

std::optional<std::uint64_t> FrameOfCommand(const MagazineRun& run, sound::SoundCommand command) {
  for (const SoundCall& c : run.sound) {
    if (c.command == command) return c.frame;
  }
  return std::nullopt;
}

TEST(MagazineStages, StartUpTakesTheDesktopFadeThenShowsTheTitle) {
  const MagazineRun run = RunMagazine({.keys = "400:esc", .card = true});
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.exit_code, 0);
  const auto modes = run.ModeSets();
  ASSERT_FALSE(modes.empty());
  // One retrace wait, then a 53-frame fade; the title's own wait makes 55.
  EXPECT_EQ(modes[0], std::make_pair(std::uint8_t{0x13}, std::uint64_t{55}));
  EXPECT_EQ(run.Commands(),
            (std::vector<sound::SoundCommand>{sound::SoundCommand::kInit, sound::SoundCommand::kLoadModule,
                                              sound::SoundCommand::kResume, sound::SoundCommand::kStop}));
  EXPECT_EQ(run.sound[0].args.device, 0x41);
  EXPECT_EQ(run.sound[0].args.mixing_rate, 5);
  EXPECT_EQ(run.sound[0].args.port, 0x240);
}

TEST(MagazineStages, WithoutACardTheNoticeWaits280FramesAndSoundIsOff) {
  const MagazineRun run = RunMagazine({.keys = "600:esc"});
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.standard_output,
            "No UltraSound found.\r\n\nSorry for not supporting other soundcards, but the player\r\n"
            "seems to be kakkad :) ");
  EXPECT_EQ(run.ModeSets().at(0).second, 55u + 280u);
  EXPECT_TRUE(run.sound.empty());  // the gateway is off: no command reaches a driver
  // Every candidate port got the whole probe, two delays of seven reads of 300h each.
  const auto reads_300 = std::count_if(run.events.begin(), run.events.end(), [](const Recorded& r) {
    return r.event.kind == platform::BusEvent::Kind::kIn && r.event.port == 0x300;
  });
  EXPECT_EQ(reads_300, 6 * 14);
}

TEST(MagazineStages, EscAtTheTitleSetsUpTheReaderAndEndsWithoutAFade) {
  const MagazineRun run = RunMagazine({.keys = "400:esc", .card = true});
  const auto modes = run.ModeSets();
  ASSERT_EQ(ModesOf(run), (Modes{0x13, 0x12, 0x03}));
  EXPECT_LE(modes[2].second - modes[1].second, 2u);  // no cross-fade between
  EXPECT_TRUE(OrdersOf(run).empty());                // the music never started
}

TEST(MagazineStages, TabAtTheTitleGoesStraightToThePictureAndItsMusic) {
  const MagazineRun run = RunMagazine({.keys = "400:tab 700:tab 900:esc", .card = true});
  const auto modes = run.ModeSets();
  ASSERT_EQ(ModesOf(run), (Modes{0x13, 0x12, 0x0D, 0x03}));  // the second Tab did not leave
  EXPECT_LE(modes[2].second - modes[1].second, 3u);
  EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{34}));
  // Esc in the picture: Stop and text mode, no fade, no reader in between.
  EXPECT_LE(modes[3].second - *FrameOfCommand(run, sound::SoundCommand::kStop), 1u);
  EXPECT_GE(modes[3].second, 900u);
}

TEST(MagazineStages, TextKeysChooseTheirTextAndMusic) {
  struct Case {
    const char* key;
    std::uint8_t order;
  };
  for (const Case c : {Case{"1", 0}, Case{"2", 10}, Case{"3", 25}, Case{"f1", 0}, Case{"f2", 10}, Case{"f3", 25}}) {
    const MagazineRun run = RunMagazine({.keys = std::string("400:") + c.key + " 1100:esc", .card = true});
    EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{c.order})) << c.key;
    const auto modes = run.ModeSets();
    ASSERT_EQ(ModesOf(run), (Modes{0x13, 0x12, 0x03})) << c.key;
    // The cross-fade in from black takes 25 frames before the music moves.
    const std::uint64_t reader_entry = modes[1].second;
    EXPECT_NEAR(static_cast<double>(*FrameOfCommand(run, sound::SoundCommand::kSetOrder) - reader_entry), 25.0, 1.0)
        << c.key;
    // Esc: a 25-frame cross-fade to black, then Stop.
    EXPECT_NEAR(static_cast<double>(*FrameOfCommand(run, sound::SoundCommand::kStop)), 1100.0 + 25.0, 2.0) << c.key;
  }
}

TEST(MagazineStages, ChoosingTheCurrentTextChangesNothing) {
  const MagazineRun run = RunMagazine({.keys = "400:1 900:1 1000:f1 1400:esc", .card = true});
  EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{0}));
}

TEST(MagazineStages, ReturningFromThePictureWithAnotherTextSwitchesToIt) {
  const MagazineRun run = RunMagazine({.keys = "400:1 1000:tab 1400:3 2200:esc", .card = true});
  ASSERT_EQ(ModesOf(run), (Modes{0x13, 0x12, 0x0D, 0x12, 0x03}));
  EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{0, 34, 25}));
  // Leaving the reader for the picture fades it to black first.
  const auto modes = run.ModeSets();
  EXPECT_NEAR(static_cast<double>(modes[2].second), 1000.0 + 25.0, 3.0);
}

TEST(MagazineStages, ReturningFromThePictureWithTheCurrentTextBringsItsPaletteBack) {
  RunOptions options{.keys = "400:2 1000:tab 1400:2 2200:esc", .card = true};
  int active_at_end = -1;
  options.after = [&](platform::Pc&, app::Magazine& m) { active_at_end = m.active_palette(); };
  const MagazineRun run = RunMagazine(options);
  EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{10, 34}));  // no music jump
  EXPECT_EQ(active_at_end, 1);
  // After the second reader entry the DAC receives the text's colours again.
  const std::uint64_t second_entry = run.ModeSets().at(3).second;
  const bool lit = std::any_of(run.events.begin(), run.events.end(), [&](const Recorded& r) {
    return r.frame > second_entry && r.frame < 2200 && r.event.kind == platform::BusEvent::Kind::kOut &&
           r.event.port == 0x3C9 && r.event.value != 0;
  });
  EXPECT_TRUE(lit);
}

TEST(MagazineStages, AStrayKeyFromBeforeTheFilterIsIgnoredAtTheTitle) {
  // "a" arrives before the filter is installed and waits in the BIOS buffer.
  const MagazineRun run = RunMagazine({.keys = "1:a 400:2 1100:esc", .card = true});
  ASSERT_TRUE(run.result.exited);
  const auto modes = run.ModeSets();
  ASSERT_EQ(ModesOf(run), (Modes{0x13, 0x12, 0x03}));
  EXPECT_GE(modes[1].second, 400u + 50u);  // the title waited for a key of its own
  EXPECT_EQ(OrdersOf(run), (std::vector<std::uint8_t>{10}));
}

TEST(MagazineStages, ShutdownHandsTheMachineBack) {
  std::uint32_t bios_keyboard_vector = 0;
  RunOptions options{.keys = "400:1 900:esc", .card = true};
  options.before = [&](platform::Pc& pc, app::Magazine&) { bios_keyboard_vector = pc.Peek32(0, 0x24); };
  options.after = [&](platform::Pc& pc, app::Magazine&) {
    EXPECT_EQ(pc.Peek32(0, 0x24), bios_keyboard_vector);
    EXPECT_EQ(pc.pic().imr(), 0x00);
    EXPECT_EQ(pc.vga().DisplaySize().width, 720);
  };
  const MagazineRun run = RunMagazine(options);
  ASSERT_TRUE(run.result.exited);
  EXPECT_EQ(run.result.exit_code, 0);
  // The last things the program does: text mode, the vector back, all lines open, terminate.
  std::vector<std::string> tail;
  for (const Recorded& r : run.events) {
    if (r.event.system) continue;
    if (r.event.kind == platform::BusEvent::Kind::kCall) tail.push_back(r.event.call);
    if (r.event.kind == platform::BusEvent::Kind::kOut && r.event.port == 0x21) tail.push_back("out 21h");
  }
  ASSERT_GE(tail.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 4, tail.end()),
            (std::vector<std::string>{"cli", "sti", "out 21h", "int 21h/4Ch 00h"}));
}

TEST(MagazineStages, TheSameKeysGiveTheSameFrames) {
  const RunOptions options{.keys = "400:2 900:tab 1100:3 1500:esc", .card = true, .hash_frames = true};
  const MagazineRun a = RunMagazine(options);
  const MagazineRun b = RunMagazine(options);
  ASSERT_GT(a.frame_hashes.size(), 1500u);
  EXPECT_EQ(a.frame_hashes, b.frame_hashes);
}

TEST(MagazineStages, ChristmasOnlyOnThe24thAnd25thOfDecember) {
  struct Case {
    int day;
    bool christmas;
  };
  const auto overlay = assets::ChristmasOverlay();
  for (const Case c : {Case{23, false}, Case{24, true}, Case{25, true}, Case{26, false}}) {
    RunOptions options{.keys = "400:esc", .card = true};
    platform::MakeDate(2031, 12, c.day, options.date);
    bool matches_overlay = true;
    options.after = [&](platform::Pc&, app::Magazine& m) {
      const std::uint8_t* plane1 = m.reader().background() + display::Video::kReaderPlaneBytes;
      for (int row = 0; row < 332; ++row) {
        for (int b = 0; b < 44; ++b) {
          if (plane1[row * 80 + 36 + b] != overlay[static_cast<std::size_t>(row * 44 + b)]) matches_overlay = false;
        }
      }
    };
    RunMagazine(options);
    EXPECT_EQ(matches_overlay, c.christmas) << c.day;
  }
}

}  // namespace
}  // namespace glassmag::testing
