// The checked song reader: what cannot be played is an error naming the
// place, what plays differently from its header is a warning, a healthy song
// says nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "assets/assets.h"
#include "formats/s3m.h"
#include "tests/sound/tiny_song.h"

namespace glassmag::testing {
namespace {

using formats::Report;
using formats::Severity;

// Little-endian writers as the S3M header stores its words: low byte first; Put32 writes the low
// word, then the high word.
void Put16(std::vector<std::uint8_t>& m, std::size_t at, std::uint16_t v) {
  m[at] = static_cast<std::uint8_t>(v);
  m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
  Put16(m, at, static_cast<std::uint16_t>(v));
  Put16(m, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Reads a little-endian 16-bit word; the caller keeps at + 1 inside m.
std::uint16_t Word(const std::vector<std::uint8_t>& m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | m[at + 1] << 8);
}

// Two patterns, the first holding one C4 event for instrument 1; the order list 0, 1 then the end
// marker 0xFF; two 64-byte samples, the second looped over its whole length.
TinySong Healthy() {
  TinySong song;
  song.patterns = {SongPattern{{SongEvent{0, kNoteC4, 1}}}, SongPattern{}};
  song.orders = {0, 1, 0xFF};
  song.instruments = {SongInstrument{.length = 64},
                      SongInstrument{.length = 64, .loop_begin = 0, .loop_end = 64, .loop = true}};
  return song;
}
// S3M puts the order list at 0x60 (its length at 0x20), then one word per instrument (count at
// 0x22), then one word per pattern; each word is a paragraph offset, hence * 16. In Healthy's 3
// orders, instrument i's word sits at 0x63 + 2i and pattern p's at 0x67 + 2p.
std::size_t HeaderOf(const std::vector<std::uint8_t>& m, int i) {
  return Word(m, 0x60 + Word(m, 0x20) + 2 * static_cast<std::size_t>(i)) * 16u;
}
std::size_t PatternOf(const std::vector<std::uint8_t>& m, int p) {
  return Word(m, 0x60 + Word(m, 0x20) + 2 * (Word(m, 0x22) + static_cast<std::size_t>(p))) * 16u;
}

// Joins every finding, each ending in a newline, so the tests can search for a piece of text
// across all of them.
std::string Lines(const Report& report) {
  std::string out;
  for (const auto& f : report.findings()) out += formats::FormatFinding(f) + "\n";
  return out;
}

TEST(S3mReader, AHealthySongSaysNothingAndReadsItsHeader) {
  const std::vector<std::uint8_t> m = Healthy().Build();
  Report report;
  EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", report));
  EXPECT_TRUE(report.findings().empty()) << Lines(report);
  const auto song = formats::ReadS3m(m, "song.s3m", report);
  ASSERT_TRUE(song);
  EXPECT_EQ(song->order_count, 3);
  EXPECT_EQ(song->instrument_count, 2);
  EXPECT_EQ(song->pattern_count, 2);
  EXPECT_EQ(song->enabled_channels, 2);
  // Each of the two samples takes its 64 bytes plus 512, giving 1152.
  EXPECT_EQ(song->card_bytes, 2u * (64 + 512));
  EXPECT_TRUE(song->instruments[1].fit.looped);
}

TEST(S3mReader, OurOwnSongPassesClean) {
  const auto image = assets::ModuleImage();
  Report report;
  EXPECT_TRUE(formats::CheckS3m(image, "song.s3m", report));
  EXPECT_TRUE(report.findings().empty()) << Lines(report);
}

struct ErrorCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> damage;
  const char* expected;  // a part of the one error line
};

// The offsets follow the header: 0x22 (byte 34) is the instrument count and 0x24 the pattern
// count; setting order entry 1 (0x61) to 7 names a pattern the song lacks; a parapointer of 0xF000
// paragraphs points to byte 983040.
TEST(S3mReader, WhatCannotBePlayedIsAnErrorThatSaysWhere) {
  const ErrorCase cases[] = {
      {"a text file",
       [](auto& m) {
         const std::string readme = "This is the README of a song collection.\nIt has more than 99 words in it.\n";
         m.assign(readme.begin(), readme.end());
       },
       "song.s3m: error: not an S3M song (an S3M song has \"SCRM\" at byte 44)"},
      {"an empty file", [](auto& m) { m.clear(); }, "song.s3m: error: not an S3M song"},
      {"a cut header", [](auto& m) { m.resize(0x50); },
       "song.s3m:byte 80: error: the file ends inside the song's header"},
      {"256 instruments", [](auto& m) { Put16(m, 0x22, 0x0100); },
       "song.s3m:byte 34: error: 256 instruments (the driver has 99 instrument slots)"},
      {"tables past the end", [](auto& m) { Put16(m, 0x24, 0x7FFF); }, "past the end of the file"},
      {"a missing pattern", [](auto& m) { m[0x61] = 7; },
       "song.s3m:order 1: error: names pattern 7 (the song has 2 patterns, 0 to 1)"},
      {"no pattern before the end",
       [](auto& m) {
         // 0xFE is a marker and 0xFF the end, so the list now holds no pattern at all.
         m[0x60] = 0xFE;
         m[0x61] = 0xFF;
       },
       "error: the order list has no pattern before its end"},
      {"a pattern past the end", [](auto& m) { Put16(m, 0x60 + 3 + 4 + 2, 0xF000); },
       "song.s3m:pattern 1: error: lies at byte 983040, past the end of the file"},
      {"an instrument header past the end", [](auto& m) { Put16(m, 0x60 + 3 + 2, 0xF000); },
       "song.s3m:instrument 2: error: its header at byte 983040 runs past the end of the file"},
      {"a row that never ends",
       [](auto& m) {
         // A packed pattern starts with its 2-byte length; the file is cut 10 bytes after that, so
         // ten event bytes follow and no zero ends the row before the file does.
         const std::size_t p = PatternOf(m, 1);
         m.resize(p + 2 + 10);
         std::fill(m.begin() + static_cast<std::ptrdiff_t>(p) + 2, m.end(), 0x40);  // volume events, no row end
       },
       "song.s3m:pattern 1, row 0: error: the row never ends"},
  };
  // Each case damages a fresh build, so no case depends on another.
  for (const ErrorCase& c : cases) {
    std::vector<std::uint8_t> m = Healthy().Build();
    c.damage(m);
    Report report;
    EXPECT_FALSE(formats::CheckS3m(m, "song.s3m", report)) << c.name;
    ASSERT_TRUE(report.HasErrors()) << c.name;
    EXPECT_NE(Lines(report).find(c.expected), std::string::npos) << c.name << ":\n" << Lines(report);
  }
}

// severity defaults to a warning; a case may ask for another severity, and the test checks that at
// least one finding has it.
struct WarningCase {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> change;
  const char* expected;
  Severity severity = Severity::kWarning;
};

// The driver ends a row after 128 events without reading on: what follows
// is the next row, even the 0 byte that was meant to end this one.
TEST(S3mReader, ARowEndsAfter128EventsAsTheDriverReadsIt) {
  struct Case {
    const char* name;
    int events;
    std::vector<std::size_t> row_sizes;  // events in each row read
  };
  const Case cases[] = {
      {"127 events and its 0", 127, {127, 0}},
      {"128 events: the 0 is a row of its own", 128, {128, 0, 0}},
      {"130 events: the last two make the next row", 130, {128, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes;
    // 0x01 gives a channel with no flag bits set, so each event is a single byte and carries
    // nothing.
    for (int e = 0; e < c.events; ++e) bytes.push_back(0x01);  // channel 2, nothing given
    bytes.push_back(0);
    bytes.push_back(0);  // the next row, empty
    std::vector<formats::S3mEvent> events;
    std::uint32_t at = 0;
    for (const std::size_t size : c.row_sizes) {
      // The size check after each read shows that events holds only the row just read, not the
      // rows before it.
      const auto next = formats::ReadS3mRow(bytes, at, events);
      ASSERT_TRUE(next);
      EXPECT_EQ(events.size(), size);
      at = *next;
    }
    // For 130 events: the first read takes 128 events, the second the remaining 2 and the 0 that
    // ends them, the third the final 0 as an empty row, ending at byte 132.
    EXPECT_EQ(at, bytes.size());
  }
}

// Instrument header offsets: byte 0 is the type (2 and 3 are AdLib), 0x10 the length, 0x18 the
// loop end, 0x1C the volume, 0x1E the pack byte, 0x1F the flags (2 stereo, 4 16-bit), 0x20 C2SPD;
// channel settings are the 32 bytes at 0x40.
TEST(S3mReader, WhatPlaysDifferentlyIsAWarningAndStillPlays) {
  const WarningCase cases[] = {
      {"a sample cut short", [](auto& m) { Put32(m, HeaderOf(m, 1) + 0x10, 5000); },
       "song.s3m:instrument 2: warning: the sample states 5000 bytes but the file holds"},
      {"a sample past the driver's limit",
       [](auto& m) {
         // 0x10100 is 65792 bytes; the 70,000 appended bytes make sure the sample is really there,
         // so only the driver's 65023 limit applies.
         Put32(m, HeaderOf(m, 0) + 0x10, 0x10100);
         m.resize(m.size() + 70'000, 0x80);
       },
       "song.s3m:instrument 1: warning: a sample of 65792 bytes is cut to its first 65023"},
      {"an AdLib instrument", [](auto& m) { m[HeaderOf(m, 0)] = 2; },
       "song.s3m:instrument 1: warning: an AdLib instrument: silent"},
      {"only AdLib instruments",
       [](auto& m) {
         m[HeaderOf(m, 0)] = 2;
         m[HeaderOf(m, 1)] = 3;
       },
       "song.s3m: warning: nothing to hear: every instrument is an AdLib one, and the card plays samples only"},
      {"only packed samples",
       [](auto& m) {
         m[HeaderOf(m, 0) + 0x1E] = 1;
         m[HeaderOf(m, 1) + 0x1E] = 1;
       },
       "song.s3m: warning: nothing to hear: every sample is packed, and the driver plays plain samples only"},
      {"an AdLib instrument and a packed sample",
       [](auto& m) {
         m[HeaderOf(m, 0)] = 2;
         m[HeaderOf(m, 1) + 0x1E] = 1;
       },
       "warning: nothing to hear: no instrument has a sample the card can play (1 AdLib, 1 packed, 0 without"},
      {"no channel enabled", [](auto& m) { std::fill_n(m.begin() + 0x40, 32, 0xFF); },
       "song.s3m: warning: nothing to hear: no channel is enabled, and the driver plays only enabled ones"},
      {"a packed sample", [](auto& m) { m[HeaderOf(m, 0) + 0x1E] = 1; }, "warning: a packed sample: silent"},
      {"a 16-bit sample", [](auto& m) { m[HeaderOf(m, 0) + 0x1F] = 4; }, "warning: a 16-bit sample"},
      {"a stereo sample", [](auto& m) { m[HeaderOf(m, 0) + 0x1F] = 2; }, "warning: a stereo sample: only its left"},
      {"a loop past the end", [](auto& m) { Put32(m, HeaderOf(m, 1) + 0x18, 100); },
       "instrument 2: warning: the loop ends at 100, past the sample's 64 bytes"},
      {"a wide C2SPD", [](auto& m) { Put32(m, HeaderOf(m, 0) + 0x20, 70000); },
       "instrument 1: warning: C2SPD 70000 plays as 65535"},
      {"a loud default volume", [](auto& m) { m[HeaderOf(m, 0) + 0x1C] = 80; },
       "instrument 1: warning: default volume 80 plays as 64 (0 to 64)"},
  };
  for (const WarningCase& c : cases) {
    std::vector<std::uint8_t> m = Healthy().Build();
    c.change(m);
    Report report;
    // A warning case must still pass the check and so stay playable; it must also contain the
    // expected text.
    EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", report)) << c.name << ":\n" << Lines(report);
    EXPECT_NE(Lines(report).find(c.expected), std::string::npos) << c.name << ":\n" << Lines(report);
    bool found = false;
    for (const auto& f : report.findings()) found |= f.severity == c.severity;
    EXPECT_TRUE(found) << c.name;
  }
}

// The card holds 1 MiB and each sample takes its length and 512 bytes: a
// set's song must fit, the player plays any song as the card would hold it
// and names the samples that run past the end and those they land on.
TEST(S3mReader, SamplesPastTheCardsMemoryAreAnErrorInASetAndNamedForThePlayer) {
  struct Case {
    const char* name;
    std::vector<SongInstrument> instruments;
    const char* warning;
  };
  // Each sample takes 65023 + 512 = 65535 bytes, so 16 of them (1048560) fit in the card's 1048576
  // and the 17th runs past.
  const SongInstrument longest{.length = 65023};
  // The empty sample takes nothing: 98 × 65535 = 6422430, and instruments 18-99 run past while 1-5
  // and 7-17 fill the card.
  std::vector<SongInstrument> with_empty(99, longest);
  with_empty[5].length = 0;
  const Case cases[] = {
      {"seventeen of the longest", std::vector<SongInstrument>(17, longest),
       "song.s3m: warning: the samples need 1114095 bytes of card memory, more than its 1048576: instrument 17 runs "
       "past its end and goes on at its start, over instrument 1 (each sample takes its length and 512 bytes; these "
       "play what the card then holds)"},
      {"99 of them, one empty", with_empty,
       "song.s3m: warning: the samples need 6422430 bytes of card memory, more than its 1048576: instruments 18-99 "
       "run past its end and go on at its start, over instruments 1-5, 7-17 ("},
  };
  for (const Case& c : cases) {
    TinySong big = Healthy();
    big.instruments = c.instruments;
    big.samples_last = true;
    const std::vector<std::uint8_t> m = big.Build();
    Report for_a_set;
    // For an asset set the overflow is an error and the check fails; the default check below is
    // the player's and keeps it as a warning.
    EXPECT_FALSE(formats::CheckS3m(m, "song.s3m", for_a_set, formats::S3mCheckFor::kAssetSet)) << c.name;
    EXPECT_NE(Lines(for_a_set).find("song.s3m: error: the samples need"), std::string::npos) << c.name << ":\n"
                                                                                             << Lines(for_a_set);
    Report for_the_player;
    EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", for_the_player)) << c.name << ":\n" << Lines(for_the_player);
    EXPECT_NE(Lines(for_the_player).find(c.warning), std::string::npos) << c.name << ":\n" << Lines(for_the_player);
  }
}

TEST(S3mReader, ASongPastTheMagazinesSizeIsAWarningInAnAssetSetAndANoteForThePlayer) {
  std::vector<std::uint8_t> m = Healthy().Build();
  // Padding with zeros lengthens the file without changing what plays, so only its size is judged.
  m.resize(50'000, 0);
  Report for_the_player;
  EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", for_the_player));
  EXPECT_EQ(Lines(for_the_player),
            "song.s3m: note: the song takes 50000 bytes: more than the 48000 the magazine's own song may take (this "
            "one plays it)\n");
  Report for_a_set;
  EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", for_a_set, formats::S3mCheckFor::kAssetSet));
  EXPECT_EQ(Lines(for_a_set),
            "song.s3m: warning: a song past 48,000 bytes: this one takes 50000 (the DOS magazine's limit; ours plays "
            "it)\n");
  // Exactly 48,000 bytes gives no finding, so the limit itself is allowed.
  m.resize(48'000);  // at the limit: nothing to say
  Report at_the_limit;
  EXPECT_TRUE(formats::CheckS3m(m, "song.s3m", at_the_limit, formats::S3mCheckFor::kAssetSet));
  EXPECT_EQ(Lines(at_the_limit), "");
}

// Any bytes at all: a bounded answer, never a read outside them (the
// sanitizer build checks the reads).
TEST(S3mReader, EveryCutOfOurSongAndRandomDamageGetAnAnswer) {
  const auto image = assets::ModuleImage();
  const std::vector<std::uint8_t> song(image.begin(), image.end());
  // Every 97th length from 0 up to one byte short of the whole song must produce at least one
  // finding; a cut song is never silent.
  for (std::size_t size = 0; size < song.size(); size += 97) {
    const std::vector<std::uint8_t> cut(song.begin(), song.begin() + static_cast<std::ptrdiff_t>(size));
    Report report;
    formats::CheckS3m(cut, "cut.s3m", report);
    EXPECT_FALSE(report.findings().empty()) << size;
  }
  // A fixed seed makes the 200 rounds of 20 random byte changes the same on every run; whatever
  // the check accepts, ReadS3m must also read.
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> m = song;
    for (int k = 0; k < 20; ++k) m[random() % m.size()] = static_cast<std::uint8_t>(random());
    Report report;
    if (formats::CheckS3m(m, "damaged.s3m", report)) {
      ASSERT_TRUE(formats::ReadS3m(m, "damaged.s3m", report));
    }
  }
}

}  // namespace
}  // namespace glassmag::testing
