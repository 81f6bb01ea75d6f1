// --stems: every channel's file and the mix's from one run. They are all
// the same length, the mix is what -o writes, the stems add up to it sample
// for sample, and each stem is its channel as the card plays it alone (the
// others muted on the card), within the one step the sum's rounding may
// move it. Also the rounding itself, and --fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "player/render_end.h"
#include "player/render_sink.h"
#include "player/song_file.h"
#include "player/song_report.h"
#include "player/song_run.h"
#include "player/stem_rounding.h"
#include "player/stems_sink.h"
#include "tests/player/memory_file.h"
#include "tests/sound/tiny_song.h"

namespace glassmag::testing {
namespace {

constexpr int kCardVoices = 16;

struct Song {
  player::SongFile file;
  formats::S3mSong header;
};

Song Read(player::SongFile file) {
  formats::Report report;
  auto header = formats::ReadS3m(file.bytes, file.name, report);
  EXPECT_TRUE(header) << file.name;
  return {std::move(file), header.value_or(formats::S3mSong{})};
}

player::RunSettings Seconds(double seconds) {
  player::RunSettings settings;
  settings.seconds = seconds;
  settings.loops = 0;
  return settings;
}

// What -o writes: the mix, or with `heard` one voice alone.
std::vector<std::int16_t> Render(const Song& song, player::RunSettings settings, std::uint32_t rate_hz,
                                 const player::FadePlan& plan = {}) {
  MemoryFile file;
  player::RenderSink sink(file, rate_hz);
  sink.PlanFade(plan);
  player::RunListener nobody;
  const player::RunOutcome outcome = player::RunSong(song.file, song.header, settings, sink, nobody);
  EXPECT_EQ(sink.Finish(outcome.seconds), "");
  return std::move(file.samples);
}

struct Stems {
  MemoryFile mix;
  std::vector<MemoryFile> stems = std::vector<MemoryFile>(kCardVoices);
  std::vector<bool> sounded;
  std::uint64_t apart = 0, moved = 0, limited = 0;
};

void RenderStems(const Song& song, const player::RunSettings& settings, std::uint32_t rate_hz, Stems& out) {
  std::vector<host::SoundFile*> files;
  for (auto& stem : out.stems) files.push_back(&stem);
  player::StemsSink sink(out.mix, files, rate_hz);
  player::RunListener nobody;
  const player::RunOutcome outcome = player::RunSong(song.file, song.header, settings, sink, nobody);
  ASSERT_EQ(sink.Finish(outcome.seconds), "");
  for (int v = 0; v < kCardVoices; ++v) out.sounded.push_back(sink.Sounded(v));
  out.apart = sink.samples_apart();
  out.moved = sink.samples_moved();
  out.limited = sink.limiter().frames_limited();
}

// Lengths equal, and the stems add up to the mix sample for sample.
void ExpectStemsAddUp(const Stems& s) {
  ASSERT_FALSE(s.mix.samples.empty());
  std::vector<std::int32_t> sum(s.mix.samples.size(), 0);
  for (const MemoryFile& stem : s.stems) {
    ASSERT_EQ(stem.samples.size(), s.mix.samples.size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += stem.samples[i];
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) differing += sum[i] != s.mix.samples[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(s.apart, 0u);
}

// Within one step of the voice played alone; how many samples were moved.
std::size_t ExpectNearAlone(const std::vector<std::int16_t>& stem, const std::vector<std::int16_t>& alone) {
  EXPECT_EQ(stem.size(), alone.size());
  std::size_t moved = 0;
  for (std::size_t i = 0; i < std::min(stem.size(), alone.size()); ++i) {
    EXPECT_LE(std::abs(stem[i] - alone[i]), 1) << "sample " << i;
    if (std::abs(stem[i] - alone[i]) > 1) return moved;
    moved += stem[i] != alone[i] ? 1 : 0;
  }
  return moved;
}

TEST(PlayerStems, TheMagazinesSongSplitsIntoChannelsThatAddUpToTheMix) {
  player::SongFile file;
  ASSERT_TRUE(player::LoadSong("", file));
  const Song song = Read(std::move(file));
  for (const std::uint32_t rate_hz : {48'000u, 38'587u}) {  // resampled, and the card's own rate
    SCOPED_TRACE(rate_hz);
    const player::RunSettings settings = Seconds(6);
    Stems stems;
    RenderStems(song, settings, rate_hz, stems);
    EXPECT_EQ(stems.mix.samples.size(), 2u * 6 * rate_hz);
    EXPECT_EQ(stems.limited, 0u);
    EXPECT_EQ(stems.mix.samples, Render(song, settings, rate_hz)) << "the mix is what -o writes";
    ExpectStemsAddUp(stems);
    // The song plays on channels 1 to n; past them the voices never sound.
    for (int v = song.header.enabled_channels; v < kCardVoices; ++v) EXPECT_FALSE(stems.sounded[v]) << v;
    EXPECT_GE(std::count(stems.sounded.begin(), stems.sounded.end(), true), 5);
    for (const int voice : {0, 2}) {
      player::RunSettings alone = settings;
      alone.heard_voices = 1u << voice;
      const std::size_t moved = ExpectNearAlone(stems.stems[voice].samples, Render(song, alone, rate_hz));
      EXPECT_LT(moved, stems.mix.samples.size() / 2) << "voice " << voice;
    }
  }
}

// Instrument i's sample as a saw of its own period, so that every channel
// has something the line output's stage lets through.
void ShapeSamples(const TinySong& tiny, std::vector<std::uint8_t>& bytes) {
  const std::size_t pointers = 0x60 + tiny.orders.size();
  for (std::size_t i = 0; i < tiny.instruments.size(); ++i) {
    const std::size_t header = (bytes[pointers + 2 * i] | bytes[pointers + 2 * i + 1] << 8) * std::size_t{16};
    const std::size_t data = (bytes[header + 0x0E] | bytes[header + 0x0F] << 8) * std::size_t{16};
    const std::size_t period = 24 + 10 * i;
    for (std::size_t k = 0; k < tiny.instruments[i].length; ++k) {
      // From 0: a voice that never plays holds the first byte, unheard.
      bytes[data + k] =
          static_cast<std::uint8_t>(0x80 + static_cast<int>((k + period / 2) % period * 200 / period) - 100);
    }
  }
}

// 32 channels, notes in all but channel 5; the card plays the first 16.
Song ThirtyTwoChannels() {
  TinySong tiny;
  tiny.channel_settings.clear();
  for (int c = 0; c < 32; ++c)
    tiny.channel_settings.push_back(static_cast<std::uint8_t>(c % 2 == 0 ? c % 8 : 8 + c % 8));
  tiny.instruments.clear();
  for (int i = 0; i < 4; ++i) {
    tiny.instruments.push_back(
        SongInstrument{.length = 2000, .loop_begin = 0, .loop_end = 2000, .loop = true, .default_volume = 40});
  }
  SongPattern pattern(64);
  for (int c = 0; c < 32; ++c) {
    if (c == 4) continue;
    pattern[0].push_back(SongEvent{.channel = c, .note = 0x30 + (c % 12), .instrument = 1 + c % 4});
    pattern[8 + c].push_back(SongEvent{.channel = c, .volume = 20 + c});
    if (c % 3 == 0) pattern[40].push_back(SongEvent{.channel = c, .note = 0xFE});
  }
  tiny.patterns = {pattern};
  std::vector<std::uint8_t> bytes = tiny.Build();
  ShapeSamples(tiny, bytes);
  return Read({"thirty-two.s3m", std::move(bytes)});
}

TEST(PlayerStems, AThirtyTwoChannelSongGivesTheCardsSixteenAndLeavesOutTheSilentOne) {
  const Song song = ThirtyTwoChannels();
  ASSERT_EQ(song.header.enabled_channels, 32);
  const player::RunSettings settings = Seconds(3);
  Stems stems;
  RenderStems(song, settings, 44'100, stems);
  EXPECT_EQ(stems.mix.samples.size(), 2u * 3 * 44'100);
  ExpectStemsAddUp(stems);
  for (int v = 0; v < kCardVoices; ++v) EXPECT_EQ(stems.sounded[v], v != 4) << "voice " << v;
  EXPECT_TRUE(std::all_of(stems.stems[4].samples.begin(), stems.stems[4].samples.end(), [](auto s) { return s == 0; }));
  player::RunSettings alone = settings;
  alone.heard_voices = 1u << 9;
  ExpectNearAlone(stems.stems[9].samples, Render(song, alone, 44'100));
  EXPECT_GT(stems.moved, 0u) << "the sum's rounding had work to do";
}

// Songs written elsewhere (scripts/fetch-test-songs.sh puts them in a folder that
// GLASSMAG_SONGS names): each plays to its end; its stems are as long as the
// mix and each within a step of its voice alone. They add up to the mix but
// at rare samples: each stem's line output keeps its state in whole steps of
// its own, so where the stems' roundings lean the same way the sum can stray
// by more than the one step a stem may be moved (by at most two a stem).
TEST(PlayerStems, SongsFromElsewherePlayToTheirEndAndSplitIntoChannels) {
  const char* folder = std::getenv("GLASSMAG_SONGS");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) GTEST_SKIP() << "GLASSMAG_SONGS names no folder";
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".s3m") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) GTEST_SKIP() << folder << " holds no song";
  for (const auto& path : paths) {
    SCOPED_TRACE(path.string());
    player::SongFile file;
    ASSERT_EQ(player::ReadSongFile(path.string(), file), "");
    const Song song = Read(std::move(file));
    MemoryFile whole;
    player::RenderSink sink(whole, 48'000);
    player::RunListener nobody;
    const player::RunOutcome outcome = player::RunSong(song.file, song.header, player::RunSettings{}, sink, nobody);
    EXPECT_EQ(sink.Finish(outcome.seconds), "");
    EXPECT_EQ(outcome.end, player::RunEnd::kSongEnd);
    EXPECT_GT(outcome.seconds, 10);

    const player::RunSettings settings = Seconds(8);
    Stems stems;
    RenderStems(song, settings, 48'000, stems);
    EXPECT_EQ(stems.mix.samples, Render(song, settings, 48'000)) << "the mix is what -o writes";
    const auto sounding = std::count(stems.sounded.begin(), stems.sounded.end(), true);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < stems.mix.samples.size(); ++i) {
      std::int32_t sum = 0;
      for (const MemoryFile& stem : stems.stems) sum += stem.samples.at(i);
      ASSERT_LE(std::abs(sum - stems.mix.samples[i]), 2 * sounding) << "sample " << i;
      differing += sum != stems.mix.samples[i] ? 1 : 0;
    }
    EXPECT_LT(differing, stems.mix.samples.size() / 10'000);
    const auto first = std::find(stems.sounded.begin(), stems.sounded.end(), true) - stems.sounded.begin();
    ASSERT_LT(first, kCardVoices) << "no voice sounded";
    player::RunSettings alone = settings;
    alone.heard_voices = 1u << first;
    ExpectNearAlone(stems.stems[first].samples, Render(song, alone, 48'000));
  }
}

TEST(PlayerStems, RoundingToTheSumMovesTheNearestStemsOneStepEach) {
  struct Case {
    const char* name;
    std::vector<double> exact;
    std::vector<bool> may_move;
    std::int32_t target;
    bool together;
    std::vector<std::int16_t> out;
  };
  const Case cases[] = {
      {"already adds up", {1.2, 2.3, -0.4}, {true, true, true}, 3, true, {1, 2, 0}},
      {"one up: the nearest to rounding up", {1.4, 2.1, 0.3}, {true, true, true}, 4, true, {2, 2, 0}},
      {"one down", {1.6, 2.9, -0.6}, {true, true, true}, 3, true, {1, 3, -1}},
      {"two up", {0.4, 0.45, 0.2}, {true, true, true}, 2, true, {1, 1, 0}},
      {"a tie goes to the louder", {0.0, 100.0}, {true, true}, 101, true, {0, 101}},
      {"a stem not yet heard stays", {0.4, 0.1}, {false, true}, 1, true, {0, 1}},
      {"too far: the limiter's doing", {1000.0, 1000.0}, {true, true}, 1500, false, {1000, 1000}},
      {"at the top of 16 bits", {32767.0, 0.2}, {true, true}, 32768, true, {32767, 1}},
      {"half away from zero", {2.5, -2.5}, {true, true}, 0, true, {3, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int16_t> out;
    for (const double e : c.exact) out.push_back(player::RoundedSample(e));
    std::unique_ptr<bool[]> may_move(new bool[c.may_move.size()]);
    std::copy(c.may_move.begin(), c.may_move.end(), may_move.get());
    EXPECT_EQ(player::RoundToSum(c.exact, std::span<const bool>(may_move.get(), c.may_move.size()), c.target, out),
              c.together);
    EXPECT_EQ(out, c.out);
  }
}

// --fade: the frames before it as without it; within it, lower and lower
// and nothing at the last; the stems fade alike and still add up.
TEST(PlayerStems, AFadeShapesOnlyTheEndAndTheStemsFollowIt) {
  const Song song = ThirtyTwoChannels();
  constexpr std::uint32_t kRateHz = 24'000;
  const player::RunSettings settings = Seconds(3);
  player::FadePlan plan;
  plan.total = 3 * kRateHz;
  plan.frames = kRateHz;
  const std::vector<std::int16_t> plain = Render(song, settings, kRateHz);
  const std::vector<std::int16_t> faded = Render(song, settings, kRateHz, plan);
  ASSERT_EQ(plain.size(), faded.size());
  const std::size_t fade_from = 2 * (plan.total - plan.frames);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(fade_from), faded.begin()));
  for (std::size_t i = fade_from; i < faded.size(); ++i) {
    ASSERT_LE(std::abs(faded[i]), std::abs(plain[i])) << i;
  }
  EXPECT_EQ(faded[faded.size() - 1], 0);
  double early = 0, late = 0;  // the level in the fade's first and last tenths
  for (std::size_t k = 0; k < 2 * plan.frames / 10; ++k) {
    early += std::abs(faded[fade_from + k]);
    late += std::abs(faded[faded.size() - 1 - k]);
  }
  EXPECT_GT(early, 20 * late);

  Stems stems;
  std::vector<host::SoundFile*> files;
  for (auto& stem : stems.stems) files.push_back(&stem);
  player::StemsSink sink(stems.mix, files, kRateHz);
  sink.PlanFade(plan);
  player::RunListener nobody;
  const player::RunOutcome outcome = player::RunSong(song.file, song.header, settings, sink, nobody);
  ASSERT_EQ(sink.Finish(outcome.seconds), "");
  EXPECT_EQ(stems.mix.samples, faded);
  ExpectStemsAddUp(stems);
}

}  // namespace
}  // namespace glassmag::testing
