/*
 * Reads an S3M song in a fixed order of steps, each reporting to `report`. ReadHeader checks the
 * signature and header and reads its fields. ReadTables bounds the order list and parapointers
 * against the file. CheckOrders checks the order entries. ReadInstruments reads each instrument,
 * works out what the card plays, and places samples in card memory. CheckSize applies the
 * 48,000-byte rule for whoever asks. The tables must be read first: every later offset comes from
 * the counts and parapointers. After that, a failing step does not stop the others, so one call
 * reports every error it can find.
 */
#include "formats/s3m.h"

#include <algorithm>
#include <cstring>

#include "formats/internal/s3m_bytes.h"

namespace glassmag::formats {
namespace {

// What the driver reads of an instrument header: up to the C2SPD's low word.
constexpr std::uint32_t kInstrumentBytesRead = 0x22;

// Stops at the first 0 byte, turns any byte outside printable ASCII into '?', and trims trailing
// spaces, so the bytes "AB", 01h, ' ', ' ' give "AB?".
std::string Text(S3mBytes bytes, std::uint32_t at, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = bytes.Byte(at + static_cast<std::uint32_t>(i));
    if (c == 0) break;
    text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Names count from 1, as a tracker shows them: index 0 is "instrument 1".
std::string Instrument(std::size_t index) { return "instrument " + std::to_string(index + 1); }

// The instrument parapointers follow the order list at once: with 20 orders they start at byte 96
// + 20 = 116.
std::uint32_t InstrumentPointers(const S3mSong& song) { return kS3mOrderListAt + song.order_count; }

void ReadInstrument(S3mBytes bytes, std::uint32_t header, S3mInstrument& in) {
  in.header_offset = header;
  in.type = bytes.Byte(header + kS3mInstrumentTypeAt);
  in.name = Text(bytes, header + kS3mInstrumentNameAt, kS3mNameBytes);
  // A 24-bit paragraph number, high byte then low word, times 16: high 1 and low 2 give 65538 * 16
  // = 1048608. At most 28 bits, so it fits the 32-bit result.
  in.data_offset = (static_cast<std::uint32_t>(bytes.Byte(header + kS3mSampleDataHighAt)) << 16 |
                    bytes.Word(header + kS3mSampleDataLowAt)) *
                   kS3mParagraphBytes;
  in.length = bytes.Dword(header + kS3mSampleLengthAt);
  in.loop_begin = bytes.Dword(header + kS3mLoopBeginAt);
  in.loop_end = bytes.Dword(header + kS3mLoopEndAt);
  in.volume = bytes.Byte(header + kS3mDefaultVolumeAt);
  in.packing = bytes.Byte(header + kS3mPackingAt);
  in.flags = bytes.Byte(header + kS3mSampleFlagsAt);
  in.c2spd = bytes.Dword(header + kS3mC2SpdAt);
  in.signature = Text(bytes, header + kS3mSampleSignatureAt, kS3mSampleSignature.size());
  // The fit is worked out again from the raw header by the rule the driver's loader follows, so
  // what the player and checker report matches what the card is given.
  in.fit = FitS3mSample(bytes.all(), header);
}

// Warnings for an instrument that plays, but not as its header says.
void WarnInstrument(const S3mInstrument& in, std::size_t index, std::size_t file_size, const std::string& file,
                    Report& report) {
  const std::string place = Instrument(index);
  if (in.IsAdlib()) {
    report.Warning(file, place, "an AdLib instrument: silent", "the card plays samples only");
    return;
  }
  // Empty instruments and zero-length samples get no warnings at all.
  if (!in.IsSample() || in.length == 0) return;
  if (in.packing != 0) {
    report.Warning(file, place, "a packed sample: silent", "the driver plays plain samples only");
    return;
  }
  // Each says why a sample is cut: the end of the file (where it falls
  // within what the driver plays) or the driver's longest.
  const std::uint64_t available = in.data_offset < file_size ? file_size - in.data_offset : 0;
  // Compares only the part the driver plays (at most 65023 bytes). With a stated length of 100000,
  // 30000 bytes available warns here and not below; 70000 available warns only below. So each
  // sample gets one reason for its cut.
  if (std::min(in.length, kS3mLongestSampleBytes) > available) {
    report.Warning(file, place,
                   "the sample states " + std::to_string(in.length) + " bytes but the file holds " +
                       std::to_string(available) + " of them",
                   "it plays what is there");
  }
  if (in.length > kS3mLongestSampleBytes && available >= kS3mLongestSampleBytes) {
    report.Warning(file, place, "a sample of " + std::to_string(in.length) + " bytes is cut to its first 65023",
                   "the driver plays at most 65023 bytes of a sample");
  }
  if (in.SixteenBit()) {
    report.Warning(file, place, "a 16-bit sample: its bytes play as 8-bit ones, noisy and an octave up",
                   "the driver plays 8-bit samples");
  }
  if (in.Stereo()) {
    report.Warning(file, place, "a stereo sample: only its left channel plays", "the driver plays mono samples");
  }
  // Only a loop that begins inside the fitted sample is reported here. When the begin is at or
  // past the fitted length, the fit's loop is empty and the warning below is given instead, so no
  // loop gets both.
  if (in.Looped() && in.loop_end > in.fit.length && in.fit.length > 0 && in.loop_begin < in.fit.length) {
    report.Warning(file, place,
                   "the loop ends at " + std::to_string(in.loop_end) + ", past the sample's " +
                       std::to_string(in.fit.length) + " bytes",
                   "it is cut there");
  }
  if (in.Looped() && !in.fit.looped) {
    report.Warning(file, place, "the loop flag is set but the loop is empty", "the sample plays once");
  }
  if (in.volume > kS3mMaxVolume) {
    report.Warning(file, place, "default volume " + std::to_string(in.volume) + " plays as 64", "0 to 64");
  }
  if (in.c2spd > 0xFFFF) {
    report.Warning(file, place, "C2SPD " + std::to_string(in.c2spd) + " plays as 65535", "at most 65535");
  }
  if (in.c2spd == 0)
    report.Warning(file, place, "C2SPD 0", "1 to 65535; its notes play at the lowest pitch the card has");
}

// Why nothing of `song` is heard, or an empty string: no channel the driver
// plays, or no instrument with a sample it can play.
std::string Silence(const S3mSong& song) {
  // Checked first: with no enabled channel, the instruments do not matter.
  if (song.enabled_channels == 0) return "no channel is enabled, and the driver plays only enabled ones";
  int adlib = 0, packed = 0, empty = 0;
  for (const S3mInstrument& in : song.instruments) {
    // One instrument with a played sample is enough for the song to be heard.
    if (in.fit.length > 0) return {};
    if (in.IsAdlib()) {
      ++adlib;
    } else if (in.IsSample() && in.packing != 0 && in.length > 0) {
      ++packed;
    } else {
      // Everything else lands here, including type-0 instruments and plain samples whose data lies
      // wholly past the end of the file.
      ++empty;
    }
  }
  const int all = static_cast<int>(song.instruments.size());
  // Also reached when every instrument header ran past the file, since those are not added to
  // `instruments`.
  if (all == 0) return "the song has no instruments";
  if (adlib == all) return "every instrument is an AdLib one, and the card plays samples only";
  if (packed == all) return "every sample is packed, and the driver plays plain samples only";
  if (empty == all) return "no instrument holds sample data";
  return "no instrument has a sample the card can play (" + std::to_string(adlib) + " AdLib, " +
         std::to_string(packed) + " packed, " + std::to_string(empty) + " without sample data)";
}

// The signature, then the header's fields as they stand.
std::optional<S3mSong> ReadHeader(std::span<const std::uint8_t> module, const std::string& file, Report& report) {
  const S3mBytes bytes(module);
  const std::size_t size = module.size();
  // The signature is tested before the header's length, so a short file of another kind is
  // reported as not an S3M song.
  if (size < kS3mSignatureAt + kS3mSignature.size() ||
      std::memcmp(module.data() + kS3mSignatureAt, kS3mSignature.data(), kS3mSignature.size()) != 0) {
    report.Error(file, {}, "not an S3M song", "an S3M song has \"SCRM\" at byte 44");
    return std::nullopt;
  }
  if (size < kS3mHeaderBytes) {
    report.Error(file, "byte " + std::to_string(size), "the file ends inside the song's header",
                 "the header takes 96 bytes");
    return std::nullopt;
  }
  S3mSong song;
  song.title = Text(bytes, 0, kS3mNameBytes);
  song.end_marker = bytes.Byte(kS3mEndMarkerAt);
  song.file_type = bytes.Byte(kS3mFileTypeAt);
  song.order_count = bytes.Word(kS3mOrderCountAt);
  song.instrument_count = bytes.Word(kS3mInstrumentCountAt);
  song.pattern_count = bytes.Word(kS3mPatternCountAt);
  song.tracker_version = bytes.Word(kS3mTrackerVersionAt);
  song.sample_format = bytes.Word(kS3mSampleFormatAt);
  song.global_volume = bytes.Byte(kS3mGlobalVolumeAt);
  song.initial_speed = bytes.Byte(kS3mInitialSpeedAt);
  song.initial_tempo = bytes.Byte(kS3mInitialTempoAt);
  song.master_volume = bytes.Byte(kS3mMasterVolumeAt);
  song.default_pan = bytes.Byte(kS3mDefaultPanAt);
  for (int c = 0; c < kS3mChannels; ++c) {
    song.channel_settings[static_cast<std::size_t>(c)] =
        bytes.Byte(kS3mChannelSettingsAt + static_cast<std::uint32_t>(c));
    // Counts every channel with bit 7 clear, wherever it lies among the 32.
    if (!(song.channel_settings[static_cast<std::size_t>(c)] & kS3mChannelDisabled)) ++song.enabled_channels;
  }
  return song;
}

// The order list and the parapointers, which must lie inside the file.
bool ReadTables(std::span<const std::uint8_t> module, const std::string& file, Report& report, S3mSong& song) {
  const S3mBytes bytes(module);
  const std::size_t size = module.size();
  // Checked before the table bound, so a count past the driver's slots is named as that and not as
  // a short file.
  if (song.instrument_count > kS3mInstrumentSlots) {
    report.Error(file, "byte 34", std::to_string(song.instrument_count) + " instruments",
                 "the driver has 99 instrument slots");
    return false;
  }
  // With 20 orders, 10 instruments and 5 patterns, the tables end at 96 + 20 + 2 * 15 = 146.
  const std::uint64_t tables_end = std::uint64_t{kS3mOrderListAt} + song.order_count +
                                   2u * (std::uint64_t{song.instrument_count} + song.pattern_count);
  if (tables_end > size) {
    report.Error(file, "byte 96",
                 "the order list and parapointers of " + std::to_string(song.order_count) + " orders, " +
                     std::to_string(song.instrument_count) + " instruments and " + std::to_string(song.pattern_count) +
                     " patterns end at byte " + std::to_string(tables_end) + ", past the end of the file",
                 "the file holds " + std::to_string(size) + " bytes");
    return false;
  }
  // Inside the file because tables_end was checked against its size.
  song.orders.assign(module.begin() + kS3mOrderListAt, module.begin() + kS3mOrderListAt + song.order_count);
  // With the example above, the pattern parapointers start at 116 + 2 * 10 = 136.
  const std::uint32_t pattern_pointers = InstrumentPointers(song) + 2u * song.instrument_count;
  for (std::uint32_t p = 0; p < song.pattern_count; ++p) {
    song.pattern_offsets.push_back(std::uint32_t{bytes.Word(pattern_pointers + 2 * p)} * kS3mParagraphBytes);
  }
  return true;
}

// Every order entry names a pattern the song has, one comes before the end,
// and every pattern an entry names lies inside the file.
bool CheckOrders(const S3mSong& song, std::size_t size, const std::string& file, Report& report) {
  bool ok = true;
  for (std::size_t i = 0; i < song.orders.size(); ++i) {
    const std::uint8_t entry = song.orders[i];
    // Marker and end entries (254 and 255) are passed over here; only other entries at or past the
    // pattern count are errors.
    if (entry >= kS3mOrderMarker || entry < song.pattern_count) continue;
    report.Error(file, "order " + std::to_string(i), "names pattern " + std::to_string(entry),
                 "the song has " + std::to_string(song.pattern_count) + " patterns, 0 to " +
                     std::to_string(song.pattern_count - 1));
    ok = false;
  }
  // Fails on an empty list, or one holding only markers before its first end entry.
  if (!song.PatternEntryFrom(0)) {
    report.Error(file, "byte 96", "the order list has no pattern before its end",
                 "at least one order entry below 254 before the first 255");
    ok = false;
  }
  std::vector<bool> named(song.pattern_count, false);
  for (std::uint8_t entry : song.orders) {
    if (entry < song.pattern_count) named[entry] = true;
  }
  for (std::size_t p = 0; p < song.pattern_offsets.size(); ++p) {
    const std::uint32_t at = song.pattern_offsets[p];
    // Only patterns some order entry names are checked, and offset 0 is an empty pattern. A
    // pattern needs its 2-byte length word: in a 1000-byte file, 998 passes and 999 does not.
    if (!named[p] || at == 0 || std::uint64_t{at} + 2 <= size) continue;
    report.Error(file, "pattern " + std::to_string(p),
                 "lies at byte " + std::to_string(at) + ", past the end of the file",
                 "the file holds " + std::to_string(size) + " bytes");
    ok = false;
  }
  return ok;
}

// Where the driver puts a sample in card memory: one after another from
// address 0, each with its tail.
struct CardPlace {
  // The instrument's slot index from 0, as its parapointer stands, not its place in `instruments`.
  std::size_t instrument = 0;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Samples past the card's memory. The DOS magazine's own song must fit (an
// error for a set); the player plays any song as the card would hold it:
// the card has 20 address bits, so the samples placed past its end go on
// at its start, over those placed there first. False when it is an error.
bool CardOverflow(const std::vector<CardPlace>& placed, const std::string& file, S3mCheckFor check_for,
                  Report& report) {
  // The end of the last placed sample, which is the total the samples take. The caller only calls
  // when this exceeds 1 MiB.
  const std::uint64_t need = placed.empty() ? 0 : placed.back().end;
  // For an asset set or the magazine's own song, any overflow is an error, and no wrap is
  // described.
  if (check_for != S3mCheckFor::kPlayer) {
    report.Error(file, {}, "the samples need " + std::to_string(need) + " bytes of card memory",
                 "the card has 1048576 bytes, and each sample takes 512 more");
    return false;
  }
  std::vector<std::size_t> past, under;
  for (const CardPlace& p : placed) {
    if (p.end > kS3mCardMemoryBytes) {
      past.push_back(p.instrument);
    } else if (p.begin < need - kS3mCardMemoryBytes) {
      under.push_back(p.instrument);
    }
  }
  report.Warning(file, {},
                 "the samples need " + std::to_string(need) +
                     " bytes of card memory, more than its 1048576: " + S3mInstrumentsNamed(past) +
                     (past.size() == 1 ? " runs past its end and goes" : " run past its end and go") +
                     " on at its start" + (under.empty() ? std::string() : ", over " + S3mInstrumentsNamed(under)),
                 "each sample takes its length and 512 bytes; these play what the card then holds");
  return true;
}

// The instrument headers, what the card plays of each, and the card memory
// they take. An instrument's warnings are left out when a song that is
// otherwise sound (`ok` so far) is silent: one line says so instead.
bool ReadInstruments(std::span<const std::uint8_t> module, const std::string& file, Report& report, S3mSong& song,
                     bool ok, S3mCheckFor check_for) {
  const S3mBytes bytes(module);
  const std::size_t size = module.size();
  std::uint64_t card_bytes = 0;
  std::vector<CardPlace> placed;
  // Instrument findings are gathered apart so they can be replaced by a single line when the song
  // turns out silent.
  Report instrument_findings;
  for (std::size_t i = 0; i < song.instrument_count; ++i) {
    const std::uint32_t pointer = InstrumentPointers(song) + 2 * static_cast<std::uint32_t>(i);
    const std::uint32_t header = std::uint32_t{bytes.Word(pointer)} * kS3mParagraphBytes;
    // A header too short for what the driver reads is an error. The loop goes on, so every such
    // instrument is named.
    if (std::uint64_t{header} + kInstrumentBytesRead > size) {
      report.Error(file, Instrument(i),
                   "its header at byte " + std::to_string(header) + " runs past the end of the file",
                   "the file holds " + std::to_string(size) + " bytes");
      ok = false;
      continue;
    }
    S3mInstrument& in = song.instruments.emplace_back();
    ReadInstrument(bytes, header, in);
    WarnInstrument(in, i, size, file, instrument_findings);
    if (in.fit.length == 0) continue;
    // Samples are laid end to end, each followed by its 512-byte tail: fits of 1000 and 2000 bytes
    // take [0, 1512) and [1512, 4024).
    placed.push_back({i, card_bytes, card_bytes + in.fit.length + kS3mSampleTailBytes});
    card_bytes = placed.back().end;
  }
  song.silence = Silence(song);
  // Clamped to 32 bits for the song's field; the overflow check below uses the full 64-bit sum.
  song.card_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(card_bytes, 0xFFFFFFFF));
  if (card_bytes > kS3mCardMemoryBytes) ok &= CardOverflow(placed, file, check_for, report);
  // A song with errors keeps every instrument warning, even when it is silent too.
  if (song.silence.empty() || !ok) {
    report.Append(instrument_findings);
  } else {
    report.Warning(file, {}, "nothing to hear: " + song.silence);
  }
  return ok;
}

// The 48,000 bytes the DOS magazine kept for its song: what it means depends
// on who asks. False when it is an error.
bool CheckSize(std::size_t size, const std::string& file, Report& report, S3mCheckFor check_for) {
  // At most 48,000 bytes passes, whoever asks.
  if (size <= kS3mMagazineSongBytes) return true;
  switch (check_for) {
    case S3mCheckFor::kOwnSong:
      report.Error(file, {}, "the song takes " + std::to_string(size) + " bytes",
                   "at most 48,000: the magazine's own song must fit the DOS magazine's image");
      return false;
    case S3mCheckFor::kAssetSet:
      report.Warning(file, {}, "a song past 48,000 bytes: this one takes " + std::to_string(size),
                     "the DOS magazine's limit; ours plays it");
      return true;
    case S3mCheckFor::kPlayer:
      break;
  }
  // The player reads at most kS3mLargestSongBytes of a file: what it was
  // given of a larger one is not the song's size.
  const std::string takes = (size >= kS3mLargestSongBytes ? "at least " : "") + std::to_string(size);
  report.Note(
      file, {},
      "the song takes " + takes + " bytes: more than the 48000 the magazine's own song may take (this one plays it)");
  return true;
}

}  // namespace

std::optional<std::uint16_t> S3mSong::PatternEntryFrom(std::uint16_t from) const {
  for (std::size_t i = from; i < orders.size(); ++i) {
    // From {254, 3, 255}, the search from 0 gives 1; from {254, 255, 2} it gives nullopt, since
    // the end comes first.
    if (orders[i] == kS3mOrderEnd) return std::nullopt;
    if (orders[i] != kS3mOrderMarker) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

S3mSampleFit FitS3mSample(std::span<const std::uint8_t> module, std::uint32_t header) {
  const S3mBytes bytes(module);
  S3mSampleFit fit;
  // AdLib and empty instruments hold no sample; packed data the driver cannot
  // play: all of them are silent.
  if (bytes.Byte(header + kS3mInstrumentTypeAt) != kS3mSampleType || bytes.Byte(header + kS3mPackingAt) != 0)
    return fit;
  fit.data_offset = (static_cast<std::uint32_t>(bytes.Byte(header + kS3mSampleDataHighAt)) << 16 |
                     bytes.Word(header + kS3mSampleDataLowAt)) *
                    kS3mParagraphBytes;
  const std::uint64_t available = fit.data_offset < module.size() ? module.size() - fit.data_offset : 0;
  // The least of the stated length, what the file holds, and 65023: a stated 100000 with 80000
  // available gives 65023.
  fit.length = static_cast<std::uint32_t>(
      std::min<std::uint64_t>({bytes.Dword(header + kS3mSampleLengthAt), available, kS3mLongestSampleBytes}));
  if (bytes.Byte(header + kS3mSampleFlagsAt) & kS3mSampleLoopFlag) {
    // Both loop ends are clamped to the fitted length, so a loop starting at or past it becomes
    // empty.
    fit.loop_begin = std::min(bytes.Dword(header + kS3mLoopBeginAt), fit.length);
    fit.loop_end = std::min(bytes.Dword(header + kS3mLoopEndAt), fit.length);
    fit.looped = fit.loop_begin < fit.loop_end;
  }
  // A fit without a loop always has both loop fields at 0.
  if (!fit.looped) fit.loop_begin = fit.loop_end = 0;
  return fit;
}

std::string S3mInstrumentsNamed(const std::vector<std::size_t>& list) {
  std::string text = list.size() == 1 ? "instrument " : "instruments ";
  for (std::size_t k = 0; k < list.size();) {
    std::size_t last = k;
    while (last + 1 < list.size() && list[last + 1] == list[last] + 1) ++last;
    text += (k == 0 ? "" : ", ") + std::to_string(list[k] + 1);
    if (last > k) text += "-" + std::to_string(list[last] + 1);
    k = last + 1;
  }
  return text;
}

std::vector<std::size_t> S3mSamplesPlayedPast(const S3mSong& song, std::uint64_t bytes) {
  std::vector<std::size_t> past;
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const S3mInstrument& in = song.instruments[i];
    // Skips the same instruments the player leaves silent: not a sample, packed, or stated length
    // 0.
    if (!in.IsSample() || in.packing != 0 || in.length == 0) continue;
    // Uses the stated length, not the fit, since the fit was cut to the bytes given. A sample at
    // 13,000,000 with a stated 100000 bytes plays to 13,065,023, past 13,050,368.
    if (std::uint64_t{in.data_offset} + std::min(in.length, kS3mLongestSampleBytes) > bytes) past.push_back(i);
  }
  return past;
}

std::optional<S3mSong> ReadS3m(std::span<const std::uint8_t> module, std::string_view file_name, Report& report,
                               S3mCheckFor check_for) {
  const std::string file(file_name);
  auto song = ReadHeader(module, file, report);
  // Failure here stops at once: the later steps read offsets that depend on the counts and tables.
  if (!song || !ReadTables(module, file, report, *song)) return std::nullopt;
  bool ok = CheckOrders(*song, module.size(), file, report);
  // `ok` so far goes in, because it decides whether a silent song's instrument warnings are kept.
  ok = ReadInstruments(module, file, report, *song, ok, check_for);
  ok &= CheckSize(module.size(), file, report, check_for);
  if (!ok) return std::nullopt;
  return song;
}

}  // namespace glassmag::formats
