// S3M songs as our wave-table driver and card play them: one checked reader
// for the player, the asset checker and the driver's loader, so that all of
// them say the same about the same song.
//
// | file offset      | field                          | read as               |
// |------------------|--------------------------------|-----------------------|
// | 00h  28 bytes    | title                          |                       |
// | 1Ch  byte        | end-of-text marker (1Ah)       | not checked           |
// | 1Dh  byte        | file type (16)                 | not checked           |
// | 20h  word        | orders                         | order list length     |
// | 22h  word        | instruments                    | at most 99            |
// | 24h  word        | patterns                       | bounds the orders     |
// | 2Ch  4 bytes     | "SCRM"                         | required              |
// | 30h  byte        | global volume                  | ignored by the driver |
// | 31h, 32h bytes   | initial speed, tempo           |                       |
// | 33h  byte        | master volume, bit 7 stereo    | ignored by the driver |
// | 35h  byte        | FCh: a pan table follows       | ignored by the driver |
// | 40h  32 bytes    | channel settings               |                       |
// | 60h              | orders, then instrument and pattern parapointers (words) |
//
// | instrument offset | field                                               |
// |-------------------|-----------------------------------------------------|
// | 00h byte          | type: 0 empty, 1 sample, 2..7 AdLib                 |
// | 0Dh byte, 0Eh word| sample data parapointer, high byte then low word    |
// | 10h, 14h, 18h     | length, loop begin, loop end (32-bit)               |
// | 1Ch byte          | default volume 0..64                                |
// | 1Eh byte          | packing: 0 plain                                    |
// | 1Fh byte          | flags: 1 loop, 2 stereo, 4 16-bit                   |
// | 20h dword         | C2SPD                                               |
// | 30h 28 bytes      | name                                                |
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/finding.h"

namespace glassmag::formats {

inline constexpr std::uint32_t kS3mHeaderBytes = 0x60;
inline constexpr std::uint32_t kS3mInstrumentHeaderBytes = 0x50;
inline constexpr int kS3mInstrumentSlots = 99;  // the driver's per-instrument tables
inline constexpr int kS3mChannels = 32;
inline constexpr int kS3mRowsPerPattern = 64;
inline constexpr int kS3mHeardVoices = 16;                                             // the card runs 16 active voices
inline constexpr std::uint32_t kS3mSampleTailBytes = 512;                              // uploaded past every sample
inline constexpr std::uint32_t kS3mLongestSampleBytes = 0xFFFF - kS3mSampleTailBytes;  // 65,023 bytes
inline constexpr std::uint32_t kS3mCardMemoryBytes = 1u << 20;
inline constexpr std::uint32_t kS3mMagazineSongBytes = 48'000;  // what the magazine's image holds
inline constexpr std::uint16_t kS3mStandardC2SpdHz = 8363;      // the rate C-4 plays at, as most samples state
// The tempo sets the tick rate in proportion: tempo 125 runs 50 ticks a
// second. The driver's timer takes whole ticks (tempo 127 runs 50).
inline constexpr int kS3mStandardTempoBpm = 125;
inline constexpr int kS3mStandardTickRateHz = 50;
inline constexpr int S3mTickRateHz(int tempo_bpm) { return tempo_bpm * kS3mStandardTickRateHz / kS3mStandardTempoBpm; }
inline constexpr std::uint32_t kS3mParagraphBytes = 16;  // parapointers count in these

// The largest song whose samples keep within 64 KiB, the most the player
// reads: the header with 256 order entries, 99 instrument and 100 pattern
// parapointers and a pan table; 99 instrument headers; 100 patterns of 64
// KiB (what a pattern's length word counts) and 99 samples of 64 KiB (past
// the driver's longest with its tail), each of them at a paragraph of its
// own: 13,050,368 bytes. Other trackers write longer samples (the length is
// 32 bits), so a song may be larger; of each sample the driver plays the
// first 65,023 bytes only, and every header and pattern lies within the
// first 1 MiB and 64 KiB (their parapointers are 16 bits). Such a song
// plays whole from its first 13,050,368 bytes when they hold the part of
// every sample that plays (S3mSamplesPlayedPast).
inline constexpr int kS3mMostOrders = 256;
inline constexpr int kS3mMostPatterns = 100;
inline constexpr std::uint32_t kS3mLargestPatternBytes = 1u << 16;
inline constexpr std::uint32_t kS3mLargestSampleBytes = 1u << 16;
inline constexpr std::uint32_t S3mParagraphsOf(std::uint32_t bytes) {
  return (bytes + kS3mParagraphBytes - 1) / kS3mParagraphBytes * kS3mParagraphBytes;
}
inline constexpr std::uint32_t kS3mLargestSongBytes =
    S3mParagraphsOf(kS3mHeaderBytes + kS3mMostOrders + 2 * (kS3mInstrumentSlots + kS3mMostPatterns) + kS3mChannels) +
    kS3mInstrumentSlots * kS3mInstrumentHeaderBytes + kS3mMostPatterns * kS3mLargestPatternBytes +
    kS3mInstrumentSlots * kS3mLargestSampleBytes;
static_assert(kS3mLargestSongBytes == 13'050'368);

// Header fields, as offsets from the start of the file.
inline constexpr std::uint32_t kS3mNameBytes = 28;  // the title, and every instrument's name
inline constexpr std::uint32_t kS3mEndMarkerAt = 0x1C;
inline constexpr std::uint32_t kS3mFileTypeAt = 0x1D;
inline constexpr std::uint32_t kS3mOrderCountAt = 0x20;
inline constexpr std::uint32_t kS3mInstrumentCountAt = 0x22;
inline constexpr std::uint32_t kS3mPatternCountAt = 0x24;
inline constexpr std::uint32_t kS3mTrackerVersionAt = 0x28;
inline constexpr std::uint32_t kS3mSampleFormatAt = 0x2A;
inline constexpr std::uint32_t kS3mSignatureAt = 0x2C;
inline constexpr std::uint32_t kS3mGlobalVolumeAt = 0x30;
inline constexpr std::uint32_t kS3mInitialSpeedAt = 0x31;
inline constexpr std::uint32_t kS3mInitialTempoAt = 0x32;
inline constexpr std::uint32_t kS3mMasterVolumeAt = 0x33;
inline constexpr std::uint32_t kS3mDefaultPanAt = 0x35;
inline constexpr std::uint32_t kS3mChannelSettingsAt = 0x40;
inline constexpr std::uint32_t kS3mOrderListAt = kS3mHeaderBytes;

// Header values.
inline constexpr std::string_view kS3mSignature = "SCRM";
inline constexpr std::uint8_t kS3mEndMarker = 0x1A;          // ends the title when the file is typed out
inline constexpr std::uint8_t kS3mFileType = 0x10;           // 16: a module of this kind
inline constexpr std::uint16_t kS3mTrackerVersion = 0x1320;  // the version most songs state: tracker 1, 3.20
inline constexpr std::uint16_t kS3mUnsignedSamples = 2;      // the sample format word; 1 is signed
inline constexpr std::uint8_t kS3mStereoBit = 0x80;          // of the master volume; clear means mono
inline constexpr std::uint8_t kS3mMasterVolumeMask = 0x7F;   // the master volume itself
inline constexpr std::uint8_t kS3mPanTableFollows = 0xFC;    // the default pan byte that says so
inline constexpr std::uint8_t kS3mMaxVolume = 64;            // global, default and event volumes: 0..64
// A channel setting: bit 7 disables the channel; types 0..7 are left sample
// channels, 8..15 right ones, 16 and up AdLib ones; FFh is the usual unused
// channel.
inline constexpr std::uint8_t kS3mChannelDisabled = 0x80;
inline constexpr std::uint8_t kS3mChannelTypeMask = 0x7F;
inline constexpr std::uint8_t kS3mFirstRightChannel = 8;
inline constexpr std::uint8_t kS3mFirstAdlibChannel = 16;
inline constexpr std::uint8_t kS3mUnusedChannel = 0xFF;
// A pan table entry: bit 5 set when its low nibble (0 left .. 15 right) counts.
inline constexpr std::uint8_t kS3mPanGiven = 0x20;
inline constexpr std::uint8_t kS3mPanMask = 0x0F;

// The order list: entries are pattern numbers, or these two.
inline constexpr std::uint8_t kS3mOrderMarker = 0xFE;  // passed over
inline constexpr std::uint8_t kS3mOrderEnd = 0xFF;

// Instrument header fields, as offsets from the header.
inline constexpr std::uint32_t kS3mInstrumentTypeAt = 0x00;
inline constexpr std::uint32_t kS3mSampleDataHighAt = 0x0D;
inline constexpr std::uint32_t kS3mSampleDataLowAt = 0x0E;
inline constexpr std::uint32_t kS3mSampleLengthAt = 0x10;
inline constexpr std::uint32_t kS3mLoopBeginAt = 0x14;
inline constexpr std::uint32_t kS3mLoopEndAt = 0x18;
inline constexpr std::uint32_t kS3mDefaultVolumeAt = 0x1C;
inline constexpr std::uint32_t kS3mPackingAt = 0x1E;
inline constexpr std::uint32_t kS3mSampleFlagsAt = 0x1F;
inline constexpr std::uint32_t kS3mC2SpdAt = 0x20;
inline constexpr std::uint32_t kS3mInstrumentNameAt = 0x30;
inline constexpr std::uint32_t kS3mSampleSignatureAt = 0x4C;
inline constexpr std::string_view kS3mSampleSignature = "SCRS";
inline constexpr std::uint8_t kS3mSampleType = 1;
inline constexpr std::uint8_t kS3mFirstAdlibType = 2;
inline constexpr std::uint8_t kS3mSampleLoopFlag = 0x01;
inline constexpr std::uint8_t kS3mSampleStereoFlag = 0x02;
inline constexpr std::uint8_t kS3mSample16BitFlag = 0x04;

// Patterns: a length word, then packed rows. Each event starts with a byte
// of the channel and what follows it (note and instrument, volume, command
// and info); a 0 byte ends the row.
inline constexpr std::uint32_t kS3mFirstRowAt = 2;  // past the pattern's length word
inline constexpr std::uint8_t kS3mRowChannelMask = 0x1F;
inline constexpr std::uint8_t kS3mRowHasNote = 0x20;
inline constexpr std::uint8_t kS3mRowHasVolume = 0x40;
inline constexpr std::uint8_t kS3mRowHasCommand = 0x80;
// A note byte is octave << 4 | semitone, or one of these two.
inline constexpr std::uint8_t kS3mNoteOff = 0xFE;
inline constexpr std::uint8_t kS3mNoNote = 0xFF;

// A sample as the card gets it: what the file states, cut to what the file
// holds and what the driver can address; loops cut to the sample.
struct S3mSampleFit {
  std::uint32_t data_offset = 0;  // bytes from the start of the file
  std::uint32_t length = 0;       // bytes uploaded (plus the 512-byte tail); 0 = silent
  std::uint32_t loop_begin = 0;
  std::uint32_t loop_end = 0;
  bool looped = false;
};

struct S3mInstrument {
  std::uint32_t header_offset = 0;
  std::uint8_t type = 0;
  std::string name;
  std::uint32_t data_offset = 0;  // from the 24-bit parapointer
  std::uint32_t length = 0;       // as stated (samples: bytes for 8-bit mono)
  std::uint32_t loop_begin = 0;
  std::uint32_t loop_end = 0;
  std::uint8_t volume = 0;
  std::uint8_t packing = 0;
  std::uint8_t flags = 0;
  std::uint32_t c2spd = 0;
  std::string signature;  // "SCRS" for a sample; not read by the driver
  S3mSampleFit fit;       // what the card plays

  bool IsSample() const { return type == kS3mSampleType; }
  bool IsAdlib() const { return type >= kS3mFirstAdlibType; }
  bool Looped() const { return (flags & kS3mSampleLoopFlag) != 0; }
  bool Stereo() const { return (flags & kS3mSampleStereoFlag) != 0; }
  bool SixteenBit() const { return (flags & kS3mSample16BitFlag) != 0; }
};

struct S3mSong {
  std::string title;
  std::uint16_t order_count = 0;
  std::uint16_t instrument_count = 0;
  std::uint16_t pattern_count = 0;
  std::uint16_t tracker_version = 0;
  std::uint8_t end_marker = 0;      // 1Ch, not read by the driver
  std::uint8_t file_type = 0;       // 1Dh, not read by the driver
  std::uint16_t sample_format = 0;  // 2Ah: 1 signed, 2 unsigned; the driver takes unsigned
  std::uint8_t global_volume = kS3mMaxVolume;
  std::uint8_t initial_speed = 6;
  std::uint8_t initial_tempo = kS3mStandardTempoBpm;
  std::uint8_t master_volume = 0;
  std::uint8_t default_pan = 0;
  std::array<std::uint8_t, kS3mChannels> channel_settings{};
  std::vector<std::uint8_t> orders;
  std::vector<S3mInstrument> instruments;
  std::vector<std::uint32_t> pattern_offsets;  // bytes from the start; 0 = an empty pattern
  std::uint32_t card_bytes = 0;                // card memory the samples take, tails included
  int enabled_channels = 0;                    // the driver plays channels 0 .. enabled - 1
  // Why nothing of the song can be heard ("every instrument is an AdLib
  // one"); empty when something can.
  std::string silence;

  // The index of the first order entry that names a pattern, from `from` on
  // (markers passed over); nullopt at the end marker or the end of the list.
  std::optional<std::uint16_t> PatternEntryFrom(std::uint16_t from) const;
};

// One event of a packed row.
struct S3mEvent {
  std::uint8_t channel = 0;
  bool has_note = false;           // note and instrument bytes
  std::uint8_t note = kS3mNoNote;  // octave << 4 | semitone; FEh note off, FFh none
  std::uint8_t instrument = 0;     // 1-based, 0 none
  bool has_volume = false;
  std::uint8_t volume = 0;
  bool has_command = false;
  std::uint8_t command = 0;  // 1 = A .. 26 = Z
  std::uint8_t info = 0;
};

// The driver ends a row after this many events, whether or not its 0 byte
// has come: a row names each channel at most once, so more means the
// pattern is broken, and the row ends there rather than run on.
inline constexpr int kS3mMostEventsPerRow = 4 * kS3mChannels;

// Reads the packed row at `offset` into `events`, as the driver reads it.
// Returns the offset just past the row's 0 byte, or after `max_events`
// events where the driver ends the row without reading on; nullopt when the
// row runs past the end of the file.
std::optional<std::uint32_t> ReadS3mRow(std::span<const std::uint8_t> module, std::uint32_t offset,
                                        std::vector<S3mEvent>& events, int max_events = kS3mMostEventsPerRow);

// The sample rule the driver's loader follows, for the instrument header at
// `header_offset` (which must lie inside the file).
S3mSampleFit FitS3mSample(std::span<const std::uint8_t> module, std::uint32_t header_offset);

// The samples whose played part (their first 65,023 bytes at most) does not
// lie within the first `bytes` of the file, by index from 0.
std::vector<std::size_t> S3mSamplesPlayedPast(const S3mSong& song, std::uint64_t bytes);

// "instrument 4", "instruments 1-16, 20": indices from 0, named from 1.
std::string S3mInstrumentsNamed(const std::vector<std::size_t>& list);

// Who asks. A song past the 48,000 bytes the magazine's own song keeps within
// is a warning for an asset set (the DOS magazine held no more; ours plays
// it), a note for the player, which exists to play other songs, and an error
// for our own song (tools/song), which must fit the DOS magazine's image.
enum class S3mCheckFor { kPlayer, kAssetSet, kOwnSong };

// Reads the header, the tables and the instruments. Errors for what cannot
// be played at all, warnings for what plays but not as written (cut or
// silent samples). Returns nullopt on any error.
std::optional<S3mSong> ReadS3m(std::span<const std::uint8_t> module, std::string_view file_name, Report& report,
                               S3mCheckFor check_for = S3mCheckFor::kPlayer);

// ReadS3m, then every pattern the song can reach: rows that run past the end
// are errors; every place where this driver and card play the song
// differently from the tracker it was written in is a warning (the first
// place of each kind, with a count of the others). True when the song can be
// played. Bounded by the file's size; safe on any bytes.
bool CheckS3m(std::span<const std::uint8_t> module, std::string_view file_name, Report& report,
              S3mCheckFor check_for = S3mCheckFor::kPlayer);

}  // namespace glassmag::formats
