// --check names every place where our driver and card play a song
// differently from its tracker, with the exit code a song maker can test;
// and the command line refuses what it cannot do, in our words.
#include <gtest/gtest.h>

#include <random>

#include "assets/assets.h"

#include "player/player_options.h"
#include "player/song_report.h"
#include "tests/sound/tiny_song.h"

namespace glassmag::testing {
namespace {

// Joins every finding in the report, one per line, through formats::FormatFinding, so a test can
// search for a substring and a failure can print the whole report.
std::string Lines(const formats::Report& report) {
  std::string out;
  for (const auto& f : report.findings()) out += formats::FormatFinding(f) + "\n";
  return out;
}

// The song has one pattern: row 0 plays C4 on channel 0 with instrument 1, and row 1 is the given
// row. Findings on that row read "pattern 0, row 1", with channels counted from 1, so an event on
// channel 1 is reported as "channel 2".
TinySong WithRow(SongRow row) {
  TinySong song;
  song.patterns = {SongPattern{SongRow{SongEvent{.channel = 0, .note = kNoteC4, .instrument = 1}}, std::move(row)}};
  return song;
}

// Each expected text is a substring of the report; a case passes when the check returns
// kExitDifferent and the report contains that text anywhere.
TEST(PlayerCheck, NamesEachDifferenceAndWhereItIs) {
  struct Case {
    const char* name;
    TinySong song;
    const char* expected;
  };
  // Only the header tempo changes, so the warning points at the header byte ("byte 50") and names
  // no pattern or row.
  TinySong tempo = WithRow({});
  tempo.tempo = 128;
  // The event sits on channel index 5, which the report names as channel 6.
  TinySong right_half = WithRow({SongEvent{.channel = 5, .note = kNoteC4, .instrument = 1}});
  right_half.channel_settings = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x08};  // channels 5 and 6 enabled
  TinySong wide = WithRow({});
  wide.instruments[0].length = 64;
  const Case cases[] = {
      {"global volume", WithRow({SongEvent{.channel = 1, .command = Cmd('V'), .info = 0x20}}),
       "tiny.s3m:pattern 0, row 1, channel 2: warning: effect V20 (global volume) is ignored by the driver"},
      {"a pattern loop", WithRow({SongEvent{.channel = 0, .command = Cmd('S'), .info = 0xB2}}),
       "pattern 0, row 1, channel 1: warning: effect SB2 (pattern loop) is ignored by the driver"},
      {"panning",
       WithRow({SongEvent{.channel = 0, .command = Cmd('X'), .info = 0x40},
                SongEvent{.channel = 1, .command = Cmd('S'), .info = 0x83}}),
       "effect X40 (panning) is ignored"},
      {"a tempo the timer rounds", WithRow({SongEvent{.channel = 0, .command = Cmd('T'), .info = 0x80}}),
       "effect T80: tempo 128 plays as 127.5 (51.0 ticks a second)"},
      {"the initial tempo too", tempo, "tiny.s3m:byte 50: warning: initial tempo 128 plays as 127.5"},
      {"four row delays",
       WithRow({SongEvent{.channel = 0, .command = Cmd('S'), .info = 0xEF},
                SongEvent{.channel = 1, .command = Cmd('S'), .info = 0xEF},
                SongEvent{.channel = 2, .command = Cmd('S'), .info = 0xEF},
                SongEvent{.channel = 3, .command = Cmd('S'), .info = 0xEF}}),
       "4 row delays (SEx) on one row multiply: at speed 6 and tempo 125 the row lasts 1310.8 s"},
      {"enabled channels the driver never plays", right_half,
       "warning: enabled channels 6 are never played (the driver plays channels 1 to 2, as many as are enabled)"},
      // Octave 0 at 8363 still fits the period table, but the card cannot tune it.
      {"octave 0", WithRow({SongEvent{.channel = 0, .note = 0x00, .instrument = 1}}),
       "warning: this note plays 251 cents flat, 236 more than the song's other notes: the card takes its frequency "
       "control in steps of 2, coarse for low notes"},
      {"a note byte that is no note", WithRow({SongEvent{.channel = 0, .note = 0x4C, .instrument = 1}}),
       "pattern 0, row 1, channel 1: warning: note byte 4Ch is no note: ignored"},
      {"a missing instrument", WithRow({SongEvent{.channel = 0, .note = kNoteC4, .instrument = 7}}),
       "warning: instrument 7 does not exist: silent (the song has 1)"},
      {"a jump past the list", WithRow({SongEvent{.channel = 0, .command = Cmd('B'), .info = 9}}),
       "effect B09 jumps past the order list: it goes on at order 0"},
      {"a break to a row", WithRow({SongEvent{.channel = 0, .command = Cmd('C'), .info = 0x10}}),
       "effect C10: the next pattern starts at row 0, not at the row given"},
      {"a low note the card cannot tune", WithRow({SongEvent{.channel = 0, .note = 0x10, .instrument = 1}}),
       "pattern 0, row 1, channel 1: warning: this note plays 112 cents flat, 98 more than the song's other notes"},
  };
  // Every song is checked under the name "tiny.s3m", so findings that carry a location begin with
  // that prefix.
  for (const Case& c : cases) {
    player::SongFile song{"tiny.s3m", c.song.Build()};
    formats::Report report;
    const int result = player::CheckSong(song, report);
    // An empty expected text means the song must come back kExitOk, with no difference named.
    if (*c.expected == '\0') {
      EXPECT_EQ(result, player::kExitOk) << c.name << ":\n" << Lines(report);  // octave 0 at 8363 still fits
      continue;
    }
    EXPECT_EQ(result, player::kExitDifferent) << c.name << ":\n" << Lines(report);
    EXPECT_NE(Lines(report).find(c.expected), std::string::npos) << c.name << ":\n" << Lines(report);
  }
}

TEST(PlayerCheck, EverySongIsNotedToPlayFifteenCentsFlat) {
  formats::Report report;
  // A row with no events still produces a finding, but it is a note, not a warning, so the exit
  // code stays kExitOk.
  EXPECT_EQ(player::CheckSong({"tiny.s3m", WithRow({}).Build()}, report), player::kExitOk) << Lines(report);
  EXPECT_NE(Lines(report).find("tiny.s3m: note: the song plays 15 cents flat of its tracker's pitch"),
            std::string::npos)
      << Lines(report);
}

TEST(PlayerCheck, ExitCodesTellPlaysAsWrittenFromDifferentFromUnplayable) {
  TinySong clean = WithRow({});
  TinySong different = WithRow({SongEvent{.channel = 0, .command = Cmd('V'), .info = 0x20}});
  // The same low note as the octave 0 case, but the instrument's c2spd is set below the 3496 the
  // comment gives. The expected result is still kExitDifferent, not kExitUnplayable.
  TinySong low = WithRow({SongEvent{.channel = 0, .note = 0x00, .instrument = 1}});
  low.instruments[0].c2spd = 2000;  // octave 0 needs at least 3496
  std::vector<std::uint8_t> broken = clean.Build();
  // Offset 60h is the first byte of the order list. The song has only pattern 0, so an order of 5
  // names a pattern that does not exist, and only this song is expected to return kExitUnplayable.
  broken[0x60] = 5;  // an order naming a missing pattern
  const struct {
    std::vector<std::uint8_t> bytes;
    int exit_code;
  } cases[] = {{clean.Build(), player::kExitOk},
               {different.Build(), player::kExitDifferent},
               {low.Build(), player::kExitDifferent},
               {broken, player::kExitUnplayable}};
  // The four songs cover the three exit codes: plays as written, plays differently (including the
  // low note), and cannot be played.
  for (const auto& c : cases) {
    formats::Report report;
    EXPECT_EQ(player::CheckSong({"tiny.s3m", c.bytes}, report), c.exit_code) << Lines(report);
  }
}

TEST(PlayerCheck, APatternSavedShortIsNamed) {
  // Some trackers save fewer than 64 rows; the driver reads the rest from
  // the bytes that follow. The length word tells.
  TinySong song = WithRow({});
  song.patterns.push_back(SongPattern{});
  song.orders = {0, 1, 0xFF};
  std::vector<std::uint8_t> m = song.Build();
  // In the S3M layout, the order list starts at 60h and here holds 3 bytes (0, 1, FFh). The single
  // instrument's 2-byte pointer follows, so pattern 0's pointer sits at 65h. It is a little-endian
  // count of 16-byte paragraphs, and multiplying by 16 gives the byte offset of the pattern.
  const std::size_t pattern = (m[0x60 + 3 + 2] | m[0x60 + 3 + 3] << 8) * 16u;
  // The pattern's first two bytes are its length word. Setting them to 12 leaves 10 bytes of rows,
  // fewer than the 64 rows the pattern needs. The finding is expected for pattern 0.
  m[pattern] = 12;  // 10 bytes of rows: 5 rows after row 0's note
  m[pattern + 1] = 0;
  formats::Report report;
  EXPECT_EQ(player::CheckSong({"tiny.s3m", m}, report), player::kExitDifferent);
  EXPECT_NE(Lines(report).find("tiny.s3m:pattern 0: warning: its 12 bytes hold "), std::string::npos) << Lines(report);
}

// The driver ends a row after 128 events whether or not its 0 byte came;
// the song maker is told where, and what is read next.
TEST(PlayerCheck, ARowTheDriverEndsAt128EventsIsNamed) {
  // Each case fills one row with a number of events and then checks whether the 128-event warning
  // is named.
  const struct {
    const char* name;
    int row;
    int events;
    const char* expected;  // empty: no such warning
  } cases[] = {
      {"127 events and the 0", 1, 127, ""},
      {"128 events: the 0 is read as the next row", 1, 128,
       "tiny.s3m:pattern 0, row 1: warning: the row runs to 128 events without its 0 byte: the driver ends it there "
       "and reads the bytes that follow as row 2 (a row names each of the 32 channels at most once, then a 0 byte)"},
      {"200 events on the last row", 63, 200,
       "tiny.s3m:pattern 0, row 63: warning: the row runs to 128 events without its 0 byte: the driver ends it there "
       "and the pattern with it ("},
  };
  for (const auto& c : cases) {
    TinySong song;
    // The pattern holds only row + 1 rows, so the filled row is the last row written. With row 63,
    // that is row 63 of a 64-row pattern.
    song.patterns = {SongPattern(static_cast<std::size_t>(c.row) + 1)};
    song.patterns[0][0] = {SongEvent{.channel = 0, .note = kNoteC4, .instrument = 1}};
    // All events in the row name channel 1, repeated events times. With 127 events the row's 0
    // byte still comes within the limit; with 128 or more it does not.
    song.patterns[0][static_cast<std::size_t>(c.row)] =
        SongRow(static_cast<std::size_t>(c.events), SongEvent{.channel = 1});
    formats::Report report;
    const int result = player::CheckSong({"tiny.s3m", song.Build()}, report);
    if (*c.expected == '\0') {
      // For the case without the warning, only the absence of the phrase is checked; the exit code
      // is not tested, since other findings may still occur.
      EXPECT_EQ(Lines(report).find("without its 0 byte"), std::string::npos) << c.name << ":\n" << Lines(report);
      continue;
    }
    EXPECT_EQ(result, player::kExitDifferent) << c.name;
    EXPECT_NE(Lines(report).find(c.expected), std::string::npos) << c.name << ":\n" << Lines(report);
  }
}

// The differences report walks every reachable pattern with the driver's
// tables: damaged songs that still pass the reader get a bounded answer (the
// sanitizer build checks the reads).
TEST(PlayerCheck, RandomDamageToOurSongGetsAnAnswer) {
  // A fixed seed of 11 makes the 200 damaged songs the same on every run. Each round overwrites 20
  // random bytes of the song image.
  const auto image = assets::ModuleImage();
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> m(image.begin(), image.end());
    for (int k = 0; k < 20; ++k) m[random() % m.size()] = static_cast<std::uint8_t>(random());
    formats::Report report;
    const int exit_code = player::CheckSong({"damaged.s3m", m}, report);
    // For damaged input the rule is an exact match: kExitUnplayable is returned exactly when the
    // report holds errors. Anything else that passes the reader must end in one of the other codes
    // without an error.
    EXPECT_EQ(exit_code == player::kExitUnplayable, report.HasErrors()) << Lines(report);
  }
}

TEST(PlayerCheck, ASampleOffCentreIsANoteOnly) {
  // The card's line output takes a held offset away; other players keep it
  // and measure it as level. It is not heard, so the song still plays as written.
  TinySong song = WithRow({});
  // The copy makes instrument 2 identical to instrument 1 except for its fill byte, so the offset
  // is the only difference.
  song.instruments.push_back(song.instruments[0]);
  // The centre is 80h (128), and 80h minus 50h is 30h, which is 48. That matches the "-48 of 128"
  // in the expected note.
  song.instruments[1].fill = 0x50;  // 48 below the centre
  formats::Report report;
  EXPECT_EQ(player::CheckSong({"tiny.s3m", song.Build()}, report), player::kExitOk) << Lines(report);
  EXPECT_NE(Lines(report).find("tiny.s3m:instrument 2: note: the samples of instruments 2 sit off centre (instrument 2 "
                               "by -48 of 128)"),
            std::string::npos)
      << Lines(report);
}

// The program name goes in front as argv[0], because ParsePlayerOptions takes argc and argv as
// main receives them.
player::PlayerParse Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "glassmag-player");
  return player::ParsePlayerOptions(static_cast<int>(args.size()), args.data());
}

TEST(PlayerOptions, NumbersOutOfRangeAreRefused) {
  // The list holds bad numbers (NaN, infinity, negative, zero, too large, trailing units) and bad
  // combinations: --loops 0 with a file output, --check with --info, two outputs, and an unknown
  // option. Each must give no options and the kExitUnplayable code.
  const std::vector<std::vector<const char*>> refused = {
      {"--seconds", "nan"},
      {"--seconds", "inf"},
      {"--seconds", "-3"},
      {"--seconds", "0"},
      {"--seconds", "1e9"},
      {"--seconds", "5s"},
      {"--order", "-1"},
      {"--order", "256"},
      {"--rate", "0"},
      {"--rate", "44.1k"},
      {"--loops", "-2"},
      {"--loops", "1001"},
      {"--loops", "0", "-o", "x.wav"},
      {"--check", "--info"},
      {"-o", "a.wav", "--wav", "b.wav"},
      {"--no-such-option"},
  };
  for (const auto& args : refused) {
    const auto parsed = Parse(args);
    // The failure message prints only the first two arguments, which is enough to tell the cases
    // apart.
    EXPECT_FALSE(parsed.options) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(parsed.exit_code, player::kExitUnplayable) << args[0];
  }
}

TEST(PlayerOptions, WhatABenchmarkAndAUserType) {
  // Both --wav and -o set the output file. --order 0 is accepted even though the lowest refused
  // value is -1.
  auto p = Parse({"--wav", "out.wav", "--seconds", "76.8", "--order", "0"});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->output, "out.wav");
  EXPECT_DOUBLE_EQ(*p.options->seconds, 76.8);
  EXPECT_EQ(p.options->order, 0u);
  // Several song names are collected in order. "-" is kept as the output name as given, and
  // "--rate native" sets native_rate instead of a number.
  p = Parse({"a.s3m", "b.s3m", "-o", "-", "--rate", "native", "--loops", "2", "-q"});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->songs.size(), 2u);
  EXPECT_EQ(p.options->output, "-");
  EXPECT_TRUE(p.options->native_rate);
  EXPECT_EQ(p.options->loops, 2u);
  EXPECT_TRUE(p.options->quiet);
  // --check switches the mode to kCheck, and the file name after it is still accepted.
  p = Parse({"--check", "a.s3m"});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->mode, player::Mode::kCheck);
}

}  // namespace
}  // namespace glassmag::testing
