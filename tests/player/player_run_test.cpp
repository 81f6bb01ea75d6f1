// glassmag-player playing tiny songs: it starts with the first row, ends
// where the song ends (a jump back, the end of the list), after --loops
// passes or at --seconds, and writes exactly that much sound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "player/end_detector.h"
#include "player/render_sink.h"
#include "player/song_differences.h"
#include "player/song_report.h"
#include "player/song_run.h"
#include "tests/player/memory_file.h"
#include "tests/sound/tiny_song.h"

namespace glassmag::testing {
namespace {

using player::RunEnd;

constexpr std::uint32_t kRateHz = 48'000;
// Speed 6 at tempo 125: 50 ticks a second as the driver asks, 49.995 as
// the timer's whole divisor gives them.
const double kRowSeconds = 6.0 / player::TicksPerSecond(125);

class RowLog : public player::RunListener {
 public:
  void OnRow(const player::RowRead& row) override { rows.push_back({row.entry, row.row}); }
  std::vector<std::pair<int, int>> rows;  // entry, row
};

struct Played {
  player::RunOutcome outcome;
  std::vector<std::int16_t> samples;
  std::vector<std::pair<int, int>> rows;
  std::uint64_t frames_limited = 0;
};

Played Play(const TinySong& tiny, player::RunSettings settings) {
  player::SongFile song{"tiny.s3m", tiny.Build()};
  formats::Report report;
  const auto header = formats::ReadS3m(song.bytes, song.name, report);
  EXPECT_TRUE(header);
  MemoryFile file;
  player::RenderSink sink(file, kRateHz);
  RowLog log;
  Played p;
  p.outcome = player::RunSong(song, *header, settings, sink, log);
  EXPECT_EQ(sink.Finish(p.outcome.seconds), "");
  p.frames_limited = sink.limiter().frames_limited();
  p.samples = std::move(file.samples);
  p.rows = std::move(log.rows);
  return p;
}

// A loud one-row note at the start of pattern 0; every pattern 64 rows.
TinySong Song(std::vector<std::uint8_t> orders, std::vector<SongPattern> patterns) {
  TinySong song;
  song.orders = std::move(orders);
  song.patterns = std::move(patterns);
  song.instruments = {SongInstrument{.length = 4000, .loop_begin = 0, .loop_end = 4000, .loop = true, .fill = 0xF0}};
  song.patterns[0].resize(std::max<std::size_t>(song.patterns[0].size(), 1));
  song.patterns[0][0].push_back(SongEvent{.channel = 0, .note = kNoteC4, .instrument = 1});
  return song;
}

SongRow Jump(char effect, int info) { return {SongEvent{.channel = 1, .command = Cmd(effect), .info = info}}; }

SongRow Events(std::vector<std::pair<char, int>> effects) {
  SongRow row;
  for (const auto& [effect, info] : effects) {
    row.push_back(SongEvent{.channel = static_cast<int>(row.size()) + 1, .command = Cmd(effect), .info = info});
  }
  return row;
}

// Every jump form, played and checked: the rows heard before the song would
// begin again, and what --check says of a loop the driver plays for ever
// (nullptr: it says nothing of one).
TEST(PlayerRun, EveryJumpFormEndsWhereTheSongComesBack) {
  struct Case {
    const char* name;
    TinySong song;
    unsigned start;
    unsigned loops;
    double rows;  // rows heard
    const char* check;
  };
  const SongPattern plain;
  const SongPattern back_to_0_on_row_1 = {SongRow{}, Jump('B', 0)};
  const SongPattern skip_on_row_0 = {Jump('C', 0)};
  const SongPattern nested_loops = {SongRow{}, Events({{'S', 0xB0}}), Events({{'S', 0xB0}}), Events({{'S', 0xB2}}),
                                    SongRow{}, Events({{'S', 0xB1}})};
  const char* one_row_for_ever = "the driver plays this one row for ever";
  const Case cases[] = {
      {"two patterns to the end marker", Song({0, 1, 0xFF}, {plain, plain}), 0, 1, 128, nullptr},
      {"a list that just ends", Song({0, 1}, {plain, plain}), 0, 1, 128, nullptr},
      {"markers passed over", Song({0, 0xFE, 1, 0xFF}, {plain, plain}), 0, 1, 128, nullptr},
      {"a jump back", Song({0, 1, 2, 0xFF}, {plain, back_to_0_on_row_1, plain}), 0, 1, 64 + 2,
       "tiny.s3m:pattern 1, row 1, channel 2: note: the song comes back to order 0 after 66 rows, where the player "
       "ends it: order 2 of the list is never played (--order N starts there)"},
      {"a break forward", Song({0, 1, 2, 0xFF}, {plain, skip_on_row_0, plain}), 0, 1, 64 + 1 + 64, nullptr},
      {"twice round", Song({0, 1, 0xFF}, {plain, plain}), 0, 2, 256, nullptr},
      {"from the second entry to the end", Song({0, 1, 2, 0xFF}, {plain, plain, plain}), 1, 1, 128, nullptr},
      {"a pattern that jumps to itself", Song({0, 1, 0xFF}, {plain, SongPattern{SongRow{}, Jump('B', 1)}}), 0, 1, 66,
       nullptr},
      {"B on row 0 to its own entry", Song({0, 0xFF}, {SongPattern{Jump('B', 0)}}), 0, 1, 1,
       "pattern 0, row 0, channel 2: warning: effect B00 on the pattern's first row leads back to order 0, already "
       "played: the driver plays this one row for ever (the player ends the song where it comes back to an order it "
       "has played)"},
      {"the same, three times", Song({0, 0xFF}, {SongPattern{Jump('B', 0)}}), 0, 3, 3, one_row_for_ever},
      {"C on row 0 of the last entry", Song({0, 0xFF}, {skip_on_row_0}), 0, 1, 1,
       "effect C00 on the pattern's first row"},
      {"B on row 0 past the end", Song({0, 1, 0xFF}, {plain, SongPattern{Jump('B', 9)}}), 0, 1, 64 + 1, nullptr},
      {"B on row 0 past the end, from the only entry", Song({0}, {SongPattern{Jump('B', 5)}}), 0, 1, 1,
       one_row_for_ever},
      {"B on row 0 onto the end marker", Song({0, 0xFF, 1}, {SongPattern{Jump('B', 1)}, plain}), 0, 1, 1,
       one_row_for_ever},
      {"B onto a marker goes on after it", Song({0, 0xFE, 1, 0xFF}, {SongPattern{{}, {}, {}, Jump('B', 1)}, plain}), 0,
       1, 4 + 64, nullptr},
      {"B and C on one row: B's target",
       Song({0, 1, 2, 0xFF}, {plain, SongPattern{{}, {}, Events({{'C', 0}, {'B', 0}})}, plain}), 0, 1, 64 + 3, nullptr},
      {"first rows round and round", Song({0, 1, 0xFF}, {skip_on_row_0, skip_on_row_0}), 0, 1, 2,
       "the driver plays these 2 rows, each a pattern's first, for ever"},
      {"B on row 0 to its own entry, from --order", Song({0, 1, 0xFF}, {plain, SongPattern{Jump('B', 1)}}), 1, 1, 1,
       one_row_for_ever},
      {"nested pattern loops, which the driver ignores", Song({0, 0xFF}, {nested_loops}), 0, 1, 64, nullptr},
  };
  for (const Case& c : cases) {
    player::RunSettings settings;
    settings.start_entry = static_cast<std::uint16_t>(c.start);
    settings.loops = c.loops;
    const Played p = Play(c.song, settings);
    EXPECT_EQ(p.outcome.end, RunEnd::kSongEnd) << c.name;
    EXPECT_NEAR(p.outcome.seconds, c.rows * kRowSeconds, 0.0005) << c.name;
    // The file holds exactly that time.
    EXPECT_NEAR(static_cast<double>(p.samples.size() / 2), p.outcome.seconds * kRateHz, 1) << c.name;

    formats::Report report;
    player::CheckSong({"tiny.s3m", c.song.Build()}, report);
    std::string lines;
    for (const auto& f : report.findings()) lines += formats::FormatFinding(f) + "\n";
    if (c.check != nullptr) {
      EXPECT_NE(lines.find(c.check), std::string::npos) << c.name << ":\n" << lines;
    } else {
      EXPECT_EQ(lines.find("for ever"), std::string::npos) << c.name << ":\n" << lines;
    }
  }
}

TEST(PlayerRun, ASongHeldLongerThanTheLongestStopsThere) {
  // Four row delays hold a row for 1,311 s; the run stops at its longest
  // (24 hours for the player; 2 s here) and says that no end was found.
  SongRow delays = Events({{'S', 0xEF}, {'S', 0xEF}, {'S', 0xEF}});
  delays.push_back(SongEvent{.channel = 0, .command = Cmd('S'), .info = 0xEF});
  player::RunSettings settings;
  settings.longest_seconds = 2;
  const Played p = Play(Song({0, 0xFF}, {SongPattern{{}, delays}}), settings);
  EXPECT_EQ(p.outcome.end, RunEnd::kNoEnd);
  EXPECT_FALSE(p.outcome.rows_overrun);
  EXPECT_DOUBLE_EQ(p.outcome.seconds, 2);
  EXPECT_EQ(p.samples.size(), 2u * 2 * kRateHz);
  EXPECT_EQ(p.outcome.last.row, 1);
}

// A song as large as trackers write them: 32 channels and 99 samples, more
// than an asset set's 1 MiB, its samples more than the card's memory. It is
// read, its samples past the card's end and those they land on are named,
// and it plays as the card holds it.
TEST(PlayerRun, ASongLargerThanASetAndTheCardIsReadNamedAndPlayed) {
  TinySong song;
  song.samples_last = true;
  song.channel_settings.clear();
  for (int c = 0; c < 32; ++c) song.channel_settings.push_back(static_cast<std::uint8_t>(c % 16));
  song.instruments.clear();
  for (int i = 0; i < 99; ++i) {
    song.instruments.push_back(SongInstrument{.length = 11000,
                                              .loop_begin = 0,
                                              .loop_end = 11000,
                                              .loop = true,
                                              .fill = static_cast<std::uint8_t>(0x90 + i)});
  }
  SongPattern pattern(1);
  for (int c = 0; c < 32; ++c) pattern[0].push_back(SongEvent{.channel = c, .note = kNoteC4, .instrument = 99 - 3 * c});
  song.patterns = {pattern};
  const std::vector<std::uint8_t> bytes = song.Build();

  const std::string path = ::testing::TempDir() + "large-" + std::to_string(::getpid()) + ".s3m";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  player::SongFile file;
  EXPECT_EQ(player::ReadSongFile(path, file), "");
  std::remove(path.c_str());
  EXPECT_GT(file.bytes.size(), std::size_t{1} << 20);
  EXPECT_EQ(file.bytes, bytes);

  formats::Report report;
  EXPECT_EQ(player::CheckSong({"large.s3m", bytes}, report), player::kExitDifferent);
  std::string lines;
  for (const auto& f : report.findings()) lines += formats::FormatFinding(f) + "\n";
  EXPECT_NE(lines.find("large.s3m: warning: the samples need 1139688 bytes of card memory, more than its 1048576: "
                       "instruments 92-99 run past its end and go on at its start, over instruments 1-8"),
            std::string::npos)
      << lines;

  player::RunSettings settings;
  settings.seconds = 1.0;
  const Played played = Play(song, settings);
  EXPECT_EQ(played.outcome.end, RunEnd::kTimeLimit);
  EXPECT_NE(std::count(played.samples.begin(), played.samples.end(), 0), std::ssize(played.samples)) << "silence";
}

// Other trackers write samples longer than 64 KiB, so a song may be larger
// than the most the player reads. The driver plays only the first 65,023
// bytes of a sample: the song plays from what is read when those of every
// sample lie there, and is refused, naming the samples, when they do not.
TEST(PlayerRun, ASongPastTheMostThePlayerReadsPlaysWhenItsSamplesPlayFromWhatIsRead) {
  constexpr std::uint32_t kRead = player::kLargestSongBytes;
  struct Case {
    const char* name;
    std::uint32_t second_sample_at;  // 0: where the song puts it
    std::uint32_t second_sample_bytes;
    std::uint32_t file_bytes;
    const char* refusal;  // empty: it plays
  };
  const Case cases[] = {
      {"a long last sample", 0, 0, kRead + 4096, ""},
      {"a sample that starts past there", kRead + 16, 70'000, kRead + 70'016,
       "read as far as byte 13050368: the sample of instrument 2 plays from past there (a song takes at most "
       "13050368 bytes, the largest with samples within 64 KiB; a larger one only where what lies past that is the "
       "rest of samples longer than the 65023 bytes the driver plays of each)"},
      {"a sample whose played part crosses it", kRead - 1024, 200'000, kRead - 1024 + 200'000,
       "the sample of instrument 2 plays from past there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TinySong song;
    song.instruments = {SongInstrument{}, SongInstrument{}};
    song.patterns = {SongPattern{SongRow{SongEvent{.channel = 0, .note = kNoteC4, .instrument = 2}}}};
    song.samples_last = true;
    std::vector<std::uint8_t> bytes = song.Build();
    const std::size_t header = 16u * (bytes[0x60 + 2 + 2] | bytes[0x60 + 2 + 3] << 8);  // instrument 2's
    std::uint32_t at = 16u * (bytes[header + 0x0D] << 16 | bytes[header + 0x0E] | bytes[header + 0x0F] << 8);
    if (c.second_sample_at != 0) {
      at = c.second_sample_at;
      bytes[header + 0x0D] = static_cast<std::uint8_t>(at / 16 >> 16);
      bytes[header + 0x0E] = static_cast<std::uint8_t>(at / 16);
      bytes[header + 0x0F] = static_cast<std::uint8_t>(at / 16 >> 8);
    }
    const std::uint32_t length = c.second_sample_bytes != 0 ? c.second_sample_bytes : c.file_bytes - at;
    for (int k = 0; k < 4; ++k) bytes[header + 0x10 + k] = static_cast<std::uint8_t>(length >> 8 * k);
    bytes.resize(c.file_bytes, 0x90);

    const std::string path = ::testing::TempDir() + "past-" + std::to_string(::getpid()) + ".s3m";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    player::SongFile file;
    const std::string error = player::ReadSongFile(path, file);
    std::remove(path.c_str());
    if (*c.refusal != '\0') {
      EXPECT_NE(error.find(path + ": error: " + std::to_string(c.file_bytes) + " bytes, read as far as byte"),
                std::string::npos)
          << error;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_TRUE(file.bytes.empty());
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(file.bytes.size(), kRead);
    EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), bytes.begin()));
    formats::Report report;
    player::CheckSong(file, report);
    std::string lines;
    for (const auto& f : report.findings()) lines += formats::FormatFinding(f) + "\n";
    EXPECT_NE(lines.find(file.name + ": note: the player read its first 13050368 bytes of " +
                         std::to_string(c.file_bytes) + ", which hold all the driver plays of it"),
              std::string::npos)
        << lines;
    EXPECT_NE(
        lines.find("instrument 2: warning: a sample of " + std::to_string(length) + " bytes is cut to its first 65023"),
        std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("but the file holds"), std::string::npos) << lines;
    // What was read is not the song's size.
    EXPECT_NE(lines.find("the song takes at least 13050368 bytes"), std::string::npos) << lines;
  }
}

TEST(PlayerRun, TheFirstRowIsHeardAtOnceAndSecondsCountFromIt) {
  // A long sample takes the card about 0.15 s to load; none of it is heard.
  TinySong song = Song({0, 0xFF}, {SongPattern{}});
  song.instruments[0].length = 65000;
  song.instruments[0].loop_end = 65000;
  player::RunSettings settings;
  settings.seconds = 2.5;
  settings.loops = 0;
  const Played p = Play(song, settings);
  EXPECT_EQ(p.outcome.end, RunEnd::kTimeLimit);
  EXPECT_EQ(p.samples.size(), 2u * 120'000);
  std::size_t first_sound = 0;
  while (first_sound < p.samples.size() && std::abs(p.samples[first_sound]) < 1000) ++first_sound;
  EXPECT_LT(first_sound / 2, kRateHz * 5 / 1000) << "the note starts within 5 ms";
  // The rows read: the song's first, from row 0.
  ASSERT_FALSE(p.rows.empty());
  EXPECT_EQ(p.rows.front(), std::make_pair(0, 0));
  // Ends with a fade, not a click.
  EXPECT_EQ(p.samples.back(), 0);
}

TEST(PlayerRun, ASumPastFullScaleIsLoweredNotClipped) {
  // Eight channels on the left side, each starting a note of the loudest
  // byte: the card's sum goes several times past full scale, where the card
  // itself saturates. The player takes the sum before that and lowers it.
  TinySong song = Song({0, 0xFF}, {SongPattern{}});
  song.channel_settings = {0, 1, 2, 3, 4, 5, 6, 7};
  song.instruments[0].fill = 0xFF;  // unsigned: the highest level
  for (int c = 1; c < 8; ++c) song.patterns[0][0].push_back(SongEvent{.channel = c, .note = kNoteC4, .instrument = 1});
  player::RunSettings settings;
  settings.seconds = 0.5;
  settings.loops = 0;
  const Played p = Play(song, settings);
  const auto [low, high] = std::minmax_element(p.samples.begin(), p.samples.end());
  EXPECT_GE(*low, -32766);
  EXPECT_LE(*high, 32766);
  EXPECT_GT(std::max(-*low, int{*high}), 30000) << "loud, just below full scale";
  EXPECT_GT(p.frames_limited, 0u);
}

TEST(EndDetector, JumpsBackEndASongJumpsForwardDoNot) {
  struct Step {
    std::uint16_t entry;
    bool jumped;
    bool ends;
  };
  struct Case {
    const char* name;
    std::uint16_t start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"straight through, then round", 0, {{1, false, false}, {2, false, false}, {0, false, true}}},
      {"from the middle round to the start", 5, {{6, false, false}, {0, false, true}}},
      {"a jump back to an entry not played yet",
       5,
       {{6, false, false}, {2, true, false}, {3, false, false}, {5, false, true}}},
      {"a jump back to one played", 0, {{1, false, false}, {2, false, false}, {1, true, true}}},
      {"after the end, counting starts again",
       0,
       {{1, false, false}, {0, false, true}, {1, false, false}, {0, false, true}}},
  };
  for (const Case& c : cases) {
    player::EndDetector ends;
    ends.Restart(c.start);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(ends.Enter(c.steps[i].entry, c.steps[i].jumped), c.steps[i].ends) << c.name << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace glassmag::testing
