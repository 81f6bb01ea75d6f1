/*
 * Compares an S3M song with what the driver will make of it and sends warnings and notes to a
 * Report. ReportS3mDifferences checks the header first. It then scans each pattern named in the
 * order list once, and a Collector groups the findings by kind, keeping the first place of each.
 * After those come a note on the song's overall pitch, channel checks, and a trace of the order
 * list. TraceS3mPass follows that list as the driver's sequencer does until it comes back to an
 * entry already played. Last come sample offsets and the time the upload takes.
 */
#include "player/song_differences.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/s3m.h"
#include "platform/pit.h"
#include "sound/module_loader.h"
#include "sound/pitch_tables.h"
#include "sound/tick_timer.h"

namespace glassmag::player {

using formats::kS3mChannelDisabled;
using formats::kS3mChannels;
using formats::kS3mChannelTypeMask;
using formats::kS3mFirstRightChannel;
using formats::kS3mHeardVoices;
using formats::kS3mMaxVolume;
using formats::kS3mNoNote;
using formats::kS3mNoteOff;
using formats::kS3mOrderEnd;
using formats::kS3mOrderListAt;
using formats::kS3mOrderMarker;
using formats::kS3mPanGiven;
using formats::kS3mPanMask;
using formats::kS3mPanTableFollows;
using formats::kS3mRowsPerPattern;
using formats::kS3mSampleTailBytes;
using formats::kS3mStereoBit;
using formats::ReadS3mRow;
using formats::S3mInstrument;

namespace {

// The timer counts at the PIT's real input; the driver divides the rate it
// believes in (sound::kTimerInputHz) by the tick rate.
constexpr double kTimerInputHz = platform::Pit::kInputHz;
constexpr double kSlowestDivisor = 65536;              // a divisor of 0
constexpr double kUploadSecondsPerByte = 3 * 0.75e-6;  // three bus writes a byte
// The only two pan positions the driver uses; ReportHeader compares each pan-table entry with the
// one for its channel.
constexpr int kPanLeft = 4;
constexpr int kPanRight = 11;
constexpr int kOffCentre = 16;  // a sample's mean byte this far from 128 (-18 dBFS) is worth a note
// Pitch: the driver writes 376,764 / period to the card's frequency control,
// whose bits 15..1 are the address step per output sample (1/512 byte), at
// 617,400 / 16 samples a second; trackers play 14,317,456 / period bytes a
// second. Both a note's exact period and its pitch on the card in cents.
constexpr double kCardRateHz = 617'400.0 / 16;
constexpr double kStepsPerByte = 512;
constexpr double kTrackerClockHz = 14'317'456;
constexpr double kOutOfTune_cents = 25;  // a quarter of a semitone from the song's other notes: out of tune

// Formats with a fixed count of decimals, e.g. Fixed(38.6, 0) gives "39".
std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Masks to the low byte so that any int prints as two digits, e.g. -1 gives "FF".
std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// Commands 1 to 26 are the letters A to Z, e.g. command 20 with info 7Dh gives "T7D"; any other
// number shows as '?'.
std::string Effect(std::uint8_t command, std::uint8_t info) {
  const char letter = command >= 1 && command <= 26 ? static_cast<char>('A' + command - 1) : '?';
  return std::string(1, letter) + Hex2(info);
}

// One kind of difference: its first place and how many others there are.
struct Seen {
  std::string place;
  std::string what;
  std::string allowed;
  int more = 0;
};

// Holds one finding per key. Flush reports them in the order they were first added, which order_
// keeps because the map alone would sort them by key.
class Collector {
 public:
  void Add(const std::string& key, const std::string& place, const std::string& what, const std::string& allowed = {}) {
    // A new key stores this finding; a repeated key only raises the count, and its place and
    // wording are dropped.
    auto [it, fresh] = seen_.try_emplace(key);
    if (fresh) {
      order_.push_back(key);
      it->second = {place, what, allowed, 0};
    } else {
      ++it->second.more;
    }
  }
  void Flush(const std::string& file, Report& report) const {
    for (const std::string& key : order_) {
      const Seen& s = seen_.at(key);
      std::string what = s.what;
      // e.g. one repeat gives " (and 1 more place)", three give " (and 3 more places)".
      if (s.more > 0) what += " (and " + std::to_string(s.more) + " more place" + (s.more == 1 ? "" : "s") + ")";
      report.Warning(file, s.place, what, s.allowed);
    }
  }

 private:
  std::map<std::string, Seen> seen_;
  std::vector<std::string> order_;
};

// The tick rate the driver really gets, times 2.5, is the tempo the song plays at. A difference
// under 0.05 ticks a second (0.125 in tempo) counts as none, and none gives an empty string.
std::string TempoDifference(int tempo) {
  const double played = TicksPerSecond(tempo) * 2.5;
  if (std::abs(played - tempo) < 0.05 * 2.5) return {};
  return "tempo " + std::to_string(tempo) + " plays as " + Fixed(played, 1) + " (" + Fixed(TicksPerSecond(tempo), 1) +
         " ticks a second)";
}

// Commands the driver does not act on, by number (9 is I, 24 is X); any other number, handled or
// out of range, gives nullptr.
const char* IgnoredEffect(std::uint8_t command) {
  switch (command) {
    case 9:
      return "tremor";
    case 13:
    case 14:
    case 16:
      return "not an S3M effect";
    case 18:
      return "tremolo";
    case 21:
      return "fine vibrato";
    case 22:
      return "global volume";
    case 23:
      return "global volume slide";
    case 24:
      return "panning";
    case 25:
      return "panbrello";
    case 26:
      return "MIDI macro";
    default:
      return nullptr;
  }
}

// S (command 19) sub-commands by the high nibble of info; C, D and E give nullptr, and
// ScanPatterns counts SE delays itself.
const char* IgnoredS(std::uint8_t high) {
  switch (high) {
    case 0x0:
      return "filter";
    case 0x1:
      return "glissando";
    case 0x2:
      return "finetune";
    case 0x3:
      return "vibrato waveform";
    case 0x4:
      return "tremolo waveform";
    case 0x5:
      return "panbrello waveform";
    case 0x6:
      return "fine pattern delay";
    case 0x7:
      return "instrument control";
    case 0x8:
      return "panning";
    case 0x9:
      return "sound control";
    case 0xA:
      return "stereo control";
    case 0xB:
      return "pattern loop";
    case 0xF:
      return "funk repeat";
    default:
      return nullptr;
  }
}

// State shared while the patterns are scanned: used marks each channel that has any event, and
// any_note becomes true once a note plays at a pitch the driver can reach, which enables the
// overall pitch note.
struct Scan {
  const S3mSong& song;
  Collector found;
  std::array<bool, kS3mChannels> used{};
  bool any_note = false;
};

// The driver's period for a note at a C2SPD as the loader keeps it (cut to
// 16 bits); 0xFFFF when the note lies below what it can play.
std::uint16_t NotePeriod(std::uint8_t note, std::uint32_t c2spd) {
  // The clamp comes before the narrowing, so 70,000 becomes 65,535 rather than wrapping to 4,464.
  return sound::NotePeriod(note, static_cast<std::uint16_t>(std::min<std::uint32_t>(c2spd, 0xFFFF)));
}

// How far the card plays a note from the tracker's pitch, in cents (below 0: flat).
double CardCents(std::uint8_t note, std::uint32_t c2spd, std::uint16_t period) {
  // The semitone is the low nibble and the octave the high one; each octave up halves the period.
  // The % 12 keeps the table index in range, though ScanEvent already skips such notes.
  const double exact_period = static_cast<double>(sound::kNoteScale) * sound::kPeriodTable[(note & 0x0F) % 12] /
                              static_cast<double>(1u << (note >> 4)) / std::min<std::uint32_t>(c2spd, 0xFFFF);
  const double tracker = kTrackerClockHz / exact_period;
  // Shifting out bit 0 leaves the address step in bits 15..1.
  const double step = sound::FrequencyControl(period) >> 1;
  const double card = step * kCardRateHz / kStepsPerByte;
  // A card playing at half the tracker's rate gives -1200.
  return 1200 * std::log2(card / tracker);
}

// The part every note shares: the driver's scale against the tracker's clock.
double CommonCents() {
  // The same ratio without a period's rounding, the / 2 matching the shift in CardCents; a note's
  // CardCents minus this is its own rounding error.
  return 1200 * std::log2(sound::kFrequencyScale * kCardRateHz / 2 / kStepsPerByte / kTrackerClockHz);
}

// instrument is the channel's last instrument within the pattern; a note without one plays with
// it, so it is updated here for later rows.
void ScanEvent(Scan& scan, const S3mEvent& e, const std::string& place, std::uint8_t& instrument) {
  const S3mSong& song = scan.song;
  scan.used[e.channel] = true;
  if (e.has_note && e.instrument != 0) {
    instrument = e.instrument;
    // The number is kept even when it names no instrument, and the pitch check below then skips
    // that channel's notes.
    if (e.instrument > song.instrument_count) {
      scan.found.Add("no instrument", place, "instrument " + std::to_string(e.instrument) + " does not exist: silent",
                     "the song has " + std::to_string(song.instrument_count));
    }
  }
  if (e.has_note && e.note != kS3mNoteOff && e.note != kS3mNoNote) {
    // A low nibble of 12 to 15 names no semitone; note-off and empty notes were set aside just
    // above.
    if ((e.note & 0x0F) >= 12) {
      scan.found.Add("no note", place, "note byte " + Hex2(e.note) + "h is no note: ignored");
    } else if (instrument != 0 && instrument <= song.instruments.size()) {
      const std::uint16_t period = NotePeriod(e.note, song.instruments[instrument - 1u].c2spd);
      // NotePeriod's 0xFFFF marks a note below the table; a frequency control of 0 marks one above
      // it.
      if (period == 0xFFFF) {
        scan.found.Add("low note", place, "a note below the period table: it plays at the lowest pitch");
      } else if (sound::FrequencyControl(period) == 0) {
        scan.found.Add("high note", place, "a note above the period table: the voice keeps its last pitch");
      } else {
        scan.any_note = true;
        const double cents = CardCents(e.note, song.instruments[instrument - 1u].c2spd, period);
        // Only what this note loses beyond the shift all notes share counts: if CommonCents were
        // -10 and this note -40, it is 30 cents out and reported.
        if (std::abs(cents - CommonCents()) > kOutOfTune_cents) {
          scan.found.Add("out of tune", place,
                         "this note plays " + Fixed(-cents, 0) + " cents flat, " + Fixed(CommonCents() - cents, 0) +
                             " more than the song's other notes: the card takes its frequency control in steps of "
                             "2, coarse for low notes");
        }
      }
    }
  }
  if (e.has_volume && e.volume > kS3mMaxVolume) {
    scan.found.Add("volume", place, "volume " + std::to_string(e.volume) + " plays as 64", "0 to 64");
  }
  if (!e.has_command) return;
  // For S, the high nibble of info picks the sub-command.
  const std::uint8_t high = e.info >> 4;
  // The branches are exclusive, so one event gives at most one effect finding.
  if (const char* name = IgnoredEffect(e.command)) {
    scan.found.Add("effect " + std::to_string(e.command), place,
                   "effect " + Effect(e.command, e.info) + " (" + name + ") is ignored by the driver");
  } else if (e.command == 19 && IgnoredS(high)) {
    scan.found.Add("S" + std::to_string(high), place,
                   "effect " + Effect(e.command, e.info) + " (" + IgnoredS(high) + ") is ignored by the driver");
  } else if (e.command > 26) {
    scan.found.Add("bad effect", place, "effect number " + std::to_string(e.command) + " is no effect: ignored");
  } else if (e.command == 2 && e.info >= song.order_count) {
    scan.found.Add("jump past", place,
                   "effect " + Effect(e.command, e.info) + " jumps past the order list: it goes on at order 0");
  } else if (e.command == 3 && e.info != 0) {
    scan.found.Add("break row", place,
                   "effect " + Effect(e.command, e.info) + ": the next pattern starts at row 0, not at the row given");
  } else if (e.command == 20) {
    const std::string d = TempoDifference(e.info);
    if (!d.empty())
      scan.found.Add("tempo " + std::to_string(e.info), place, "effect " + Effect(e.command, e.info) + ": " + d);
  }
}

// A row the driver ends at its limit of events: whatever was meant, what
// follows is read as the next row.
void ScanLongRow(Scan& scan, std::uint8_t pattern, int row) {
  // On the last row there is no next row in the pattern, so the rest of the pattern goes.
  const std::string then = row + 1 < kS3mRowsPerPattern
                               ? "reads the bytes that follow as row " + std::to_string(row + 1)
                               : "the pattern with it";
  scan.found.Add("long row", "pattern " + std::to_string(pattern) + ", row " + std::to_string(row),
                 "the row runs to " + std::to_string(formats::kS3mMostEventsPerRow) +
                     " events without its 0 byte: the driver ends it there and " + then,
                 "a row names each of the " + std::to_string(kS3mChannels) + " channels at most once, then a 0 byte");
}

// Each pattern named in the order list is scanned once. Indices past pattern_count are skipped, as
// are patterns with offset 0, which hold no data. Instruments start unset in each pattern, so a
// note without an instrument at its top is not pitch-checked.
void ScanPatterns(Scan& scan, std::span<const std::uint8_t> module) {
  const S3mSong& song = scan.song;
  std::vector<bool> done(song.pattern_count, false);
  std::vector<S3mEvent> events;
  for (const std::uint8_t p : song.orders) {
    if (p >= song.pattern_count || done[p]) continue;
    done[p] = true;
    if (song.pattern_offsets[p] == 0) continue;
    const std::uint32_t start = song.pattern_offsets[p];
    // The length word counts the packed rows, with or without itself
    // depending on the tracker that wrote it: allow for both.
    const std::uint32_t stated = std::uint32_t{module[start]} | std::uint32_t{module[start + 1]} << 8;
    // Taking the larger reading (word not counted) flags a pattern as short only when even that
    // end is passed. e.g. start 1000 and a word of 100 give 1102; a word of 2 or less is not
    // checked at all.
    const std::uint32_t stated_end = start + stated + 2;
    std::uint32_t at = start + 2;
    std::array<std::uint8_t, kS3mChannels> instrument{};
    for (int row = 0; row < kS3mRowsPerPattern; ++row) {
      if (at >= stated_end && stated > 2) {
        // Some trackers save shorter patterns; the driver always reads 64
        // rows, so the rest come from whatever bytes follow.
        scan.found.Add("short pattern", "pattern " + std::to_string(p),
                       "its " + std::to_string(stated) + " bytes hold " + std::to_string(row) +
                           " rows: the driver reads rows " + std::to_string(row) +
                           " to 63 from the bytes that follow it, and plays them");
        break;
      }
      const auto next = ReadS3mRow(module, at, events);
      if (!next) break;  // CheckS3m reports it
      at = *next;
      // A row holding exactly the most events is read as one the driver ended at its limit.
      if (events.size() == static_cast<std::size_t>(formats::kS3mMostEventsPerRow)) ScanLongRow(scan, p, row);
      int delays = 0;
      // The row length is estimated from the initial speed (6 when 0), not from any speed set by
      // earlier A effects.
      std::uint32_t ticks = song.initial_speed == 0 ? 6 : song.initial_speed;
      std::string delay_place;
      for (const S3mEvent& e : events) {
        const std::string place = "pattern " + std::to_string(p) + ", row " + std::to_string(row) + ", channel " +
                                  std::to_string(e.channel + 1);
        ScanEvent(scan, e, place, instrument[e.channel]);
        if (e.has_command && e.command == 19 && (e.info >> 4) == 0xE) {
          // Each delay multiplies the driver's 16-bit tick count.
          ++delays;
          // e.g. speed 6 with SE3 then SE2: 6 × 4 = 24, then 24 × 3 = 72 ticks; a product that
          // wraps to 0 plays as 65,536.
          ticks = (ticks * ((e.info & 0x0F) + 1u)) & 0xFFFF;
          if (delay_place.empty()) delay_place = place;
        }
      }
      // A single SEx is ordinary; only stacked delays are reported.
      if (delays > 1) {
        const int speed = song.initial_speed == 0 ? 6 : song.initial_speed;
        const double seconds = (ticks == 0 ? 65536.0 : ticks) / TicksPerSecond(song.initial_tempo);
        scan.found.Add("row delays", delay_place,
                       std::to_string(delays) + " row delays (SEx) on one row multiply: at speed " +
                           std::to_string(speed) + " and tempo " + std::to_string(song.initial_tempo) +
                           " the row lasts " + Fixed(seconds, 1) + " s");
      }
    }
  }
}

// The places are byte offsets in the file's header.
void ReportHeader(const S3mSong& song, std::span<const std::uint8_t> module, const std::string& file, Report& report) {
  if (song.global_volume != kS3mMaxVolume) {
    report.Warning(file, "byte 48", "global volume " + std::to_string(song.global_volume) + " is ignored",
                   "the song plays at 64");
  }
  // The stereo flag lives in the master volume byte.
  if (!(song.master_volume & kS3mStereoBit)) {
    report.Warning(file, "byte 51", "the song is marked mono", "the driver still pans its channels left and right");
  }
  if (song.default_pan == kS3mPanTableFollows) {
    // The driver pans each channel by its left or right setting alone.
    const std::uint64_t table = kS3mOrderListAt + song.order_count + 2u * (song.instrument_count + song.pattern_count);
    std::string moved;
    // Stops at the enabled-channel count or the end of the file, whichever comes first.
    for (int c = 0; c < song.enabled_channels && table + static_cast<unsigned>(c) < module.size(); ++c) {
      const std::uint8_t pan = module[table + static_cast<unsigned>(c)];
      const std::uint8_t setting = song.channel_settings[static_cast<std::size_t>(c)];
      // Disabled channels, and channels whose type is a right-hand one, get the right pan; all
      // others get the left.
      const int driver = (setting & kS3mChannelDisabled) || (setting & kS3mChannelTypeMask) >= kS3mFirstRightChannel
                             ? kPanRight
                             : kPanLeft;
      // Entries without their given bit, or already at the driver's pan, are not listed.
      if (!(pan & kS3mPanGiven) || (pan & kS3mPanMask) == driver) continue;
      moved += (moved.empty() ? "" : ", ") + std::to_string(c + 1) + " (" + std::to_string(pan & kS3mPanMask) +
               " plays as " + std::to_string(driver) + ")";
    }
    if (!moved.empty()) {
      report.Warning(file, "byte 53", "the pan table is ignored: channels " + moved,
                     "the driver pans 4 on the left and 11 on the right, by the channel settings");
    }
  }
  if (song.initial_speed == 0) report.Warning(file, "byte 49", "initial speed 0 plays as 6");
  if (const std::string d = TempoDifference(song.initial_tempo); !d.empty()) {
    report.Warning(file, "byte 50", "initial " + d);
  }
}

// Three lists come from the scan's used channels: enabled channels past the count the driver
// plays, disabled ones within it, and played ones past the voices the card has.
void ReportChannels(const S3mSong& song, const std::array<bool, kS3mChannels>& used, const std::string& file,
                    Report& report) {
  const int played = song.enabled_channels;
  std::string never, disabled_played, unheard;
  // Checks all channel slots, since used may mark any of them.
  for (int c = 0; c < kS3mChannels; ++c) {
    const bool enabled = !(song.channel_settings[static_cast<std::size_t>(c)] & kS3mChannelDisabled);
    if (enabled && c >= played && used[static_cast<std::size_t>(c)])
      never += (never.empty() ? "" : ", ") + std::to_string(c + 1);
    if (!enabled && c < played && used[static_cast<std::size_t>(c)]) {
      disabled_played += (disabled_played.empty() ? "" : ", ") + std::to_string(c + 1);
    }
    if (c < played && c >= kS3mHeardVoices && used[static_cast<std::size_t>(c)]) {
      unheard += (unheard.empty() ? "" : ", ") + std::to_string(c + 1);
    }
  }
  const std::string rule = "the driver plays channels 1 to " + std::to_string(played) + ", as many as are enabled";
  if (!never.empty()) report.Warning(file, {}, "enabled channels " + never + " are never played", rule);
  if (!disabled_played.empty()) report.Warning(file, {}, "disabled channels " + disabled_played + " are played", rule);
  if (!unheard.empty()) {
    report.Warning(file, {}, "channels " + unheard + " are not heard", "the card plays 16 voices");
  }
}

// A sample whose bytes sit well off their centre holds a constant offset
// while a note plays. The card's line output takes it away within a few
// hundredths of a second (its coupling stage); other players pass it on and
// count it in their level, though it is not heard.
void ReportOffsets(const S3mSong& song, std::span<const std::uint8_t> module, const std::string& file, Report& report) {
  std::string which;
  int worst_offset = 0;
  std::size_t worst = 0;
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const S3mInstrument& in = song.instruments[i];
    // Samples without uploaded bytes, or whose data starts past the end of the file, are skipped;
    // a length running past the file is cut at its end.
    if (in.fit.length == 0 || in.data_offset >= module.size()) continue;
    const std::uint64_t length = std::min<std::uint64_t>(in.length, module.size() - in.data_offset);
    std::uint64_t from = 0;
    std::uint64_t to = length;
    // A loop is used only when it lies inside the sample; otherwise the whole sample is averaged.
    if (in.Looped() && in.loop_begin < in.loop_end && in.loop_end <= length) {  // what a held note repeats
      from = in.loop_begin;
      to = in.loop_end;
    }
    if (to <= from) continue;
    std::int64_t sum = 0;
    for (std::uint64_t k = from; k < to; ++k)
      sum += module[in.data_offset + k] - 128;  // the driver's bytes are unsigned
    // Integer division truncates towards zero: a mean of 15.9 gives 15 and is not reported.
    const auto offset = static_cast<int>(sum / static_cast<std::int64_t>(to - from));
    if (std::abs(offset) < kOffCentre) continue;
    which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
    // On a tie the earlier instrument stays the worst.
    if (std::abs(offset) > std::abs(worst_offset)) {
      worst_offset = offset;
      worst = i;
    }
  }
  if (which.empty()) return;
  report.Note(
      file, "instrument " + std::to_string(worst + 1),
      "the samples of instruments " + which + " sit off centre (instrument " + std::to_string(worst + 1) + " by " +
          std::to_string(worst_offset) +
          " of 128): the card's line output takes the offset away "
          "while a note holds; other players keep it, which adds to their measured level, not to what is heard");
}

// The entry the driver plays when it moves on from order-list index
// `index`: markers passed over, the end marker or the end of the list round
// to the start; as many reads as its sequencer allows.
std::optional<std::uint16_t> EntryFrom(const S3mSong& song, std::uint32_t index) {
  // The bound ends the search for a list of only markers, returning nothing instead of wrapping
  // for ever.
  const std::uint32_t reads = 2u * song.order_count + 2;
  for (std::uint32_t n = 0; n < reads; ++n) {
    // An index past the list reads like the end marker and wraps to 0.
    const std::uint8_t entry = index < song.orders.size() ? song.orders[index] : kS3mOrderEnd;
    if (entry == kS3mOrderEnd) {
      index = 0;
      continue;
    }
    if (entry != kS3mOrderMarker) return static_cast<std::uint16_t>(index);
    ++index;
  }
  return std::nullopt;
}

// "2, 5 to 9 and 12": runs of entries as ranges.
std::string EntryList(const std::vector<std::uint16_t>& entries) {
  std::vector<std::string> runs;
  // Each run grows while the next entry is one more; an empty list gives an empty string, and the
  // last two runs are joined by " and ".
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    runs.push_back(std::to_string(entries[i]) + (j > i ? " to " + std::to_string(entries[j]) : ""));
    i = j + 1;
  }
  std::string text;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
    text += runs[i];
  }
  return text;
}

// The pass's loop, for song makers: a loop of first rows the driver plays
// for ever (a warning), and the entries the pass never reaches (a note).
void ReportPass(const S3mSong& song, std::span<const std::uint8_t> module, const std::string& file, Report& report) {
  const S3mPass pass = TraceS3mPass(song, module);
  // Only a loop closed by a jump whose every pattern plays a single row is an endless stretch of
  // first rows.
  if (pass.first_rows_only && pass.closed_by_jump) {
    const std::string rows = pass.loop_rows == 1
                                 ? "this one row"
                                 : "these " + std::to_string(pass.loop_rows) + " rows, each a pattern's first,";
    report.Warning(file, pass.jump_place,
                   "effect " + Effect(pass.jump.command, pass.jump.info) +
                       " on the pattern's first row leads back to order " + std::to_string(pass.repeat_entry) +
                       ", already played: the driver plays " + rows + " for ever",
                   "the player ends the song where it comes back to an order it has played");
  }
  std::vector<std::uint16_t> unplayed;
  // Counts entries up to the end marker only, leaving markers out.
  for (std::uint16_t i = 0; i < song.orders.size() && song.orders[i] != kS3mOrderEnd; ++i) {
    if (song.orders[i] != kS3mOrderMarker && !pass.played[i]) unplayed.push_back(i);
  }
  if (unplayed.empty()) return;
  report.Note(file, pass.closed_by_jump ? pass.jump_place : std::string(),
              "the song comes back to order " + std::to_string(pass.repeat_entry) + " after " +
                  std::to_string(pass.rows) + " rows, where the player ends it: order" +
                  (unplayed.size() == 1 ? " " : "s ") + EntryList(unplayed) + " of the list " +
                  (unplayed.size() == 1 ? "is" : "are") + " never played (--order N starts there)");
}

}  // namespace

// Follows the order list from its first playable entry, pattern by pattern, as the driver would. A
// row holding B or C ends the pattern there. The pass stops at the first entry met a second time,
// or at the first entry reached by wrapping rather than by a jump. It records the rows played and
// the loop that would repeat. played has at least 256 slots.
S3mPass TraceS3mPass(const S3mSong& song, std::span<const std::uint8_t> module) {
  S3mPass pass;
  pass.played.assign(std::max<std::size_t>(song.orders.size(), 256), false);
  std::optional<std::uint16_t> entry = EntryFrom(song, 0);
  if (!entry) return pass;
  struct Visit {
    std::uint16_t entry;
    std::uint64_t rows;
  };
  std::vector<Visit> visits;
  std::vector<S3mEvent> events;
  std::uint16_t current = *entry;
  pass.played[current] = true;
  for (;;) {
    const std::uint8_t pattern = song.orders[current];
    // Offset 0 is a pattern without data: its rows are counted but hold no events.
    std::uint32_t at = song.pattern_offsets[pattern] == 0 ? 0 : song.pattern_offsets[pattern] + 2;
    std::uint32_t next_index = current + 1u;  // the driver keeps the index after the entry it plays
    bool jumped = false;
    int row = 0;
    for (; row < kS3mRowsPerPattern; ++row) {
      ++pass.rows;
      events.clear();
      if (at != 0) {
        const auto after = ReadS3mRow(module, at, events);
        if (!after) return pass;  // CheckS3m refuses such a song
        at = *after;
      }
      for (const S3mEvent& e : events) {
        if (!e.has_command || (e.command != 2 && e.command != 3)) continue;
        // B sets the position, C only asks for the move: with both, B's target.
        if (e.command == 2) next_index = e.info;
        // The first C is recorded unless a B follows in the same row; a B always replaces the
        // recorded jump.
        if (!jumped || e.command == 2) {
          pass.jump = e;
          pass.jump_place = "pattern " + std::to_string(pattern) + ", row " + std::to_string(row) + ", channel " +
                            std::to_string(e.channel + 1);
        }
        jumped = true;
      }
      if (jumped) break;
    }
    // A jump on row r plays r + 1 rows; without one, row is 64 and the min keeps it there.
    visits.push_back({current, static_cast<std::uint64_t>(std::min(row + 1, kS3mRowsPerPattern))});
    entry = EntryFrom(song, next_index);
    if (!entry) return pass;
    // Without a jump, landing on the same or an earlier entry means the list ran out and wrapped.
    const bool wrapped = !jumped && *entry <= current;
    if (wrapped || pass.played[*entry]) {
      pass.repeat_entry = *entry;
      pass.closed_by_jump = jumped;
      // Searches back for the last visit of the entry played again; the loop runs from there to
      // the end. e.g. visits 0, 1, 2 coming back to 1 sum the rows of visits 1 and 2. When the
      // entry was never visited, every visit is summed.
      std::size_t first = visits.size();
      while (first > 0 && visits[first - 1].entry != *entry) --first;
      if (first > 0) --first;
      pass.first_rows_only = true;
      for (std::size_t v = first; v < visits.size(); ++v) {
        pass.loop_rows += visits[v].rows;
        pass.first_rows_only &= visits[v].rows == 1;
      }
      return pass;
    }
    pass.played[*entry] = true;
    current = *entry;
  }
}

// A divisor of 0 counts as 65,536, the slowest the timer runs.
double TicksPerSecond(int tempo) {
  const std::uint16_t divisor = sound::TickDivisor(static_cast<std::uint16_t>(formats::S3mTickRateHz(tempo)));
  return kTimerInputHz / (divisor == 0 ? kSlowestDivisor : divisor);
}

void ReportS3mDifferences(const S3mSong& song, std::span<const std::uint8_t> module, std::string_view file_name,
                          Report& report) {
  const std::string file(file_name);
  ReportHeader(song, module, file, report);
  // Findings from the scan are flushed before the later checks, so all pattern warnings come right
  // after the header's.
  Scan scan{song, {}, {}};
  ScanPatterns(scan, module);
  scan.found.Flush(file, report);
  if (scan.any_note) {
    report.Note(file, {},
                "the song plays " + Fixed(-CommonCents(), 0) +
                    " cents flat of its tracker's pitch: the "
                    "driver's frequency control is 376,764 / period at the card's 38,587.5 samples a second");
  }
  ReportChannels(song, scan.used, file, report);
  ReportPass(song, module, file, report);
  ReportOffsets(song, module, file, report);
  std::uint64_t uploaded = 0;
  for (const S3mInstrument& in : song.instruments) {
    // Every uploaded sample also sends its tail bytes.
    if (in.fit.length > 0) uploaded += in.fit.length + kS3mSampleTailBytes;
  }
  // e.g. 200,000 bytes take 0.45 s.
  if (uploaded > 0) {
    report.Note(file, {},
                "loading the samples into the card takes " + Fixed(uploaded * kUploadSecondsPerByte, 2) +
                    " s before the first row (the player does not count it)");
  }
}

}  // namespace glassmag::player
