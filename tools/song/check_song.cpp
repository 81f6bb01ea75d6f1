// check_song: reads a finished S3M file through the format library's reader,
// held to our own song's rules (the 48,000 bytes of the DOS magazine's
// image), then checks it against what the magazine expects of its song.
//   check_song FILE.s3m --sections 0,10,25,34 --min-seconds 240
// Prints the length of every section; exits 1 listing every problem found.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "effect_rules.h"
#include "formats/s3m.h"

namespace glassmag::tools::song {
namespace {

using formats::S3mEvent;
using formats::S3mInstrument;
using formats::S3mSong;

// Channels 0..8 must be enabled and every later one disabled; events on channel 9 or above are
// refused, and each section's row 0 must reach exactly this many distinct channels.
constexpr int kEnabledChannels = 9;
constexpr int kMinMasterVolume = 16;
// 65,536 bytes, compared with the reader's card_bytes rather than with the plain sum of sample
// lengths.
constexpr std::uint32_t kCardBudgetBytes = 64 * 1024;  // a quarter of the 256 KB card
constexpr int kMinPatternEntries = 35;
// Upper bound on the rows WalkSection steps through for one section before it reports that the
// section never jumps back.
constexpr int kMaxWalkRows = 100000;  // a section that loops for longer than this never closes

using Row = std::vector<S3mEvent>;

// Upper-case hex with no padding: 0x1320 prints as "0x1320", 10 as "0xA".
std::string Hex(unsigned v) {
  std::ostringstream o;
  o << "0x" << std::hex << std::uppercase << v;
  return o.str();
}

// Messages in the order found; an empty list is what lets CheckSections run and each next section
// be walked, and it decides the exit code.
struct Problems {
  std::vector<std::string> list;
  void Add(const std::string& what) { list.push_back(what); }
};

// A sounding note: a note byte below kS3mNoteOff, so a note-off and any byte at or above it do not
// count.
bool IsNote(const S3mEvent& e) { return e.has_note && e.note < formats::kS3mNoteOff; }

// Holds the header to fixed values; speed 6 and tempo 125 are also the start values WalkSection
// assumes for every section.
void CheckHeader(const S3mSong& song, Problems& problems) {
  if (!song.title.empty()) problems.Add("title is not blank");
  if (song.end_marker != formats::kS3mEndMarker || song.file_type != formats::kS3mFileType)
    problems.Add("bytes 0x1C/0x1D are not 0x1A 0x10");
  if (song.tracker_version != formats::kS3mTrackerVersion) {
    problems.Add("tracker version is " + Hex(song.tracker_version) + ", not 0x1320");
  }
  if (song.sample_format != formats::kS3mUnsignedSamples) problems.Add("sample format word is not 2 (unsigned)");
  if (song.initial_speed != 6) problems.Add("initial speed is not 6");
  if (song.initial_tempo != formats::kS3mStandardTempoBpm) problems.Add("initial tempo is not 125");
  if (song.global_volume > formats::kS3mMaxVolume) problems.Add("global volume above 64");
  if (!(song.master_volume & formats::kS3mStereoBit)) problems.Add("master volume byte lacks the stereo bit");
  if ((song.master_volume & formats::kS3mMasterVolumeMask) < kMinMasterVolume) problems.Add("master volume below 16");
  // A setting below kS3mFirstAdlibChannel counts as enabled; each of the first nine must be, and
  // every later one must be exactly kS3mUnusedChannel.
  for (int ch = 0; ch < formats::kS3mChannels; ++ch) {
    const unsigned s = song.channel_settings[static_cast<std::size_t>(ch)];
    if (ch < kEnabledChannels && s >= formats::kS3mFirstAdlibChannel) {
      problems.Add("channel " + std::to_string(ch) + " is not enabled (" + Hex(s) + ")");
    }
    if (ch >= kEnabledChannels && s != formats::kS3mUnusedChannel) {
      problems.Add("channel " + std::to_string(ch) + " is not disabled with 0xFF");
    }
  }
}

// Our samples: plain 8-bit mono, the driver's 512-byte tail inside the
// file, C2SPD 8363, and a quarter of the card at most.
void CheckInstruments(const S3mSong& song, std::size_t file_bytes, Problems& problems) {
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < song.instruments.size(); ++i) {
    const S3mInstrument& in = song.instruments[i];
    const std::string who = "instrument " + std::to_string(i + 1) + ": ";
    if (!in.IsSample()) problems.Add(who + "not a sampled instrument");
    if (in.signature != formats::kS3mSampleSignature) problems.Add(who + "no SCRS signature");
    // Widened to 64 bits so the sum cannot wrap. Example: data at offset 1000 with length 2000
    // needs a file of at least 3000 plus kS3mSampleTailBytes bytes. Empty samples are skipped.
    if (in.length > 0 && std::uint64_t{in.data_offset} + in.length + formats::kS3mSampleTailBytes > file_bytes) {
      problems.Add(who + "fewer than 512 bytes of file follow the sample");
    }
    // A looped sample needs begin < end <= length: with length 1000, loop 200..1000 passes and
    // 200..1001 fails. An unlooped one must leave both points at 0.
    if (in.Looped() && !(in.loop_begin < in.loop_end && in.loop_end <= in.length)) {
      problems.Add(who + "loop " + std::to_string(in.loop_begin) + ".." + std::to_string(in.loop_end) +
                   " does not fit the sample");
    } else if (!in.Looped() && (in.loop_begin || in.loop_end)) {
      problems.Add(who + "loop points on a sample without the loop flag");
    }
    if (in.c2spd != formats::kS3mStandardC2SpdHz) problems.Add(who + "C2SPD is not 8363");
    total += in.length;
  }
  std::cout << "samples: " << total << " bytes, " << song.card_bytes << " bytes of card memory\n";
  if (song.card_bytes > kCardBudgetBytes) {
    problems.Add("samples take " + std::to_string(song.card_bytes) +
                 " bytes of card memory, more than a quarter of 256 KB");
  }
}

// A pattern's rows through the format's row reader; empty when it cannot be
// read (the reader has said why).
std::vector<Row> ReadPattern(std::span<const std::uint8_t> module, const S3mSong& song, unsigned p,
                             Problems& problems) {
  const std::string who = "pattern " + std::to_string(p) + ": ";
  std::vector<Row> rows;
  // Rows start kS3mFirstRowAt bytes into the pattern, past its length word; ReadS3mRow hands back
  // the next row's offset, or nothing once a row would run past the module.
  std::uint32_t at = song.pattern_offsets[p] + formats::kS3mFirstRowAt;
  for (int r = 0; r < formats::kS3mRowsPerPattern; ++r) {
    Row row;
    const auto next = formats::ReadS3mRow(module, at, row);
    if (!next) {
      problems.Add(who + "runs past the file in row " + std::to_string(r));
      // A pattern that fails anywhere yields no rows at all, so CheckEvents skips it and
      // WalkSection stops on it without a second message.
      return {};
    }
    at = *next;
    rows.push_back(std::move(row));
  }
  return rows;
}

void CheckEvents(const std::vector<Row>& rows, const S3mSong& song, unsigned p, Problems& problems) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const S3mEvent& e : rows[r]) {
      const std::string place = "pattern " + std::to_string(p) + ": row " + std::to_string(r) + " channel " +
                                std::to_string(e.channel) + ": ";
      if (e.channel >= kEnabledChannels) problems.Add(place + "event on a disabled channel");
      if (e.has_note) {
        // High nibble is the octave, low nibble the semitone: 0x4B (octave 4, semitone 11) passes,
        // 0x4C and 0x80 fail.
        if (IsNote(e) && ((e.note & 0x0F) > 11 || (e.note >> 4) > 7))
          problems.Add(place + "bad note byte " + Hex(e.note));
        // Instrument numbers are 1-based and 0 means none, hence the > test and the index
        // instrument - 1.
        if (e.instrument > song.instruments.size()) {
          problems.Add(place + "instrument " + std::to_string(e.instrument) + " does not exist");
        } else if (e.instrument && song.instruments[e.instrument - 1u].length == 0) {
          problems.Add(place + "instrument without a sample");
        }
        if (IsNote(e) && e.instrument == 0) problems.Add(place + "note without an instrument");
      }
      if (e.has_volume && e.volume > formats::kS3mMaxVolume) problems.Add(place + "volume above 64");
      if (!e.has_command) continue;
      // Command numbers 1..26 stand for A..Z, so 20 becomes 'T'; any other number cannot be named
      // and skips the effect rules.
      if (e.command < 1 || e.command > 26) {
        problems.Add(place + "command number " + std::to_string(e.command));
        continue;
      }
      const std::string why = EffectProblem(static_cast<char>('A' + e.command - 1), e.info, IsNote(e));
      if (!why.empty()) problems.Add(place + why);
    }
  }
}

// Plays a section from its first order entry, as the driver would, until the
// jump back to that entry; returns its length in seconds (negative if it
// never closes).
double WalkSection(const std::vector<int>& order, const std::vector<std::vector<Row>>& patterns, int start, int last,
                   Problems& problems) {
  const std::string who = "section at order " + std::to_string(start) + ": ";
  // Starts from speed 6 and tempo 125 on every call, not from where the previous section ended;
  // CheckSectionStart requires row 0 to set both anyway.
  int speed = 6, tempo = formats::kS3mStandardTempoBpm;
  double seconds = 0.0;
  int pos = start, row = 0, walked = 0;
  std::set<int> visited;
  while (walked++ < kMaxWalkRows) {
    if (pos < start || pos > last) {
      problems.Add(who + "plays order entry " + std::to_string(pos) + ", outside the section");
      return -1;
    }
    if (order[static_cast<std::size_t>(pos)] < 0) {
      problems.Add(who + "reaches the end of the order list");
      return -1;
    }
    visited.insert(pos);
    const auto& rows = patterns[static_cast<std::size_t>(order[static_cast<std::size_t>(pos)])];
    if (rows.empty()) return -1;
    int jump = -1, delay = 1;
    bool brk = false;
    // A sets speed, T tempo, B a jump target, C a break, and SEx multiplies the row's length by
    // x+1; a later event in the same row overrides an earlier A, T or B.
    for (const S3mEvent& e : rows[static_cast<std::size_t>(row)]) {
      if (!e.has_command) continue;
      if (e.command == 1) speed = e.info;
      if (e.command == 20) tempo = e.info;
      if (e.command == 2) jump = e.info;
      if (e.command == 3) brk = true;
      if (e.command == 19 && (e.info >> 4) == 0xE) delay *= 1 + (e.info & 0x0F);
    }
    // Row length is speed times delay ticks at the tempo's tick rate: speed 6 with SE2 gives 6 x 3
    // = 18 ticks.
    seconds += static_cast<double>(speed * delay) / formats::S3mTickRateHz(tempo);
    ++row;
    // The row holding B is counted before the section ends; B is tested before C, so a row with
    // both ends the section.
    if (jump >= 0) {
      if (jump != start) {
        problems.Add(who + "jumps to order entry " + std::to_string(jump));
        return -1;
      }
      // Every entry start..last must have been played: a section 10..24 needs all 15 entries
      // visited.
      if (static_cast<int>(visited.size()) != last - start + 1) problems.Add(who + "skips some of its order entries");
      return seconds;
    }
    // C or the pattern's last row moves on to the next order entry at row 0; C's info is not read,
    // as CheckEvents admits only C00.
    if (brk || row == formats::kS3mRowsPerPattern) {
      row = 0;
      ++pos;
    }
  }
  problems.Add(who + "never jumps back to its start");
  return -1;
}

// Row 0 of a section's first pattern must set speed (A) and tempo (T) and put a note or note-off
// on each enabled channel, so the section's start does not rest on what played before it.
void CheckSectionStart(const std::vector<int>& order, const std::vector<std::vector<Row>>& patterns, int start,
                       Problems& problems) {
  const std::string who = "section at order " + std::to_string(start) + ": ";
  const int p = order[static_cast<std::size_t>(start)];
  if (p < 0 || patterns[static_cast<std::size_t>(p)].empty()) return;
  bool speed = false, tempo = false;
  std::set<int> channels;
  for (const S3mEvent& e : patterns[static_cast<std::size_t>(p)][0]) {
    speed |= e.has_command && e.command == 1;
    tempo |= e.has_command && e.command == 20;
    // Any note byte other than kS3mNoNote counts, note-offs included; the set counts a channel
    // once however many events it has.
    if (e.has_note && e.note != formats::kS3mNoNote) channels.insert(e.channel);
  }
  if (!speed || !tempo) problems.Add(who + "row 0 does not set both speed (A) and tempo (T)");
  if (static_cast<int>(channels.size()) != kEnabledChannels) {
    problems.Add(who + "row 0 leaves a channel without a note or note-off");
  }
}

// The order list as pattern numbers, -1 for markers and the end.
std::vector<int> PatternOrder(const S3mSong& song, int& pattern_entries) {
  // Bytes at or above pattern_count become -1: with 20 patterns, orders {0, 5, 0xFE, 0xFF} give
  // {0, 5, -1, -1} and pattern_entries 2.
  std::vector<int> order;
  pattern_entries = 0;
  for (std::uint8_t o : song.orders) {
    if (o < song.pattern_count) ++pattern_entries;
    order.push_back(o < song.pattern_count ? static_cast<int>(o) : -1);
  }
  return order;
}

void CheckSections(std::span<const std::uint8_t> module, const S3mSong& song, const std::vector<int>& starts,
                   double min_seconds, Problems& problems) {
  int pattern_entries = 0;
  const std::vector<int> order = PatternOrder(song, pattern_entries);
  if (pattern_entries < kMinPatternEntries) {
    problems.Add("only " + std::to_string(pattern_entries) + " order entries name patterns");
  }
  std::vector<std::vector<Row>> patterns;
  for (unsigned p = 0; p < song.pattern_count; ++p) {
    patterns.push_back(ReadPattern(module, song, p, problems));
    CheckEvents(patterns.back(), song, p, problems);
  }
  // The last section ends at index pattern_entries - 1, which is the final pattern entry when
  // every marker and end byte follows the patterns in the list.
  const int last_entry = pattern_entries - 1;
  double total = 0;
  // Stops at the first problem from any source, so sections are walked only when every pattern was
  // read and passed its event checks.
  for (std::size_t s = 0; s < starts.size() && problems.list.empty(); ++s) {
    const int first = starts[s];
    // Each section ends just before the next start: starts 0,10,25,34 with 40 pattern entries give
    // 0..9, 10..24, 25..33 and 34..39.
    const int last = s + 1 < starts.size() ? starts[s + 1] - 1 : last_entry;
    if (first > last_entry) {
      problems.Add("section start " + std::to_string(first) + " is past the order list");
      break;
    }
    CheckSectionStart(order, patterns, first, problems);
    const double seconds = WalkSection(order, patterns, first, last, problems);
    if (seconds > 0) {
      std::cout << "section " << s + 1 << ": orders " << first << ".." << last << ", " << seconds << " s\n";
      total += seconds;
    }
  }
  std::cout << "total: " << total << " s; file " << module.size() << " bytes; " << song.instrument_count
            << " instruments, " << song.pattern_count << " patterns, " << song.order_count << " order entries"
            << std::endl;
  if (total < min_seconds) {
    problems.Add("sections last " + std::to_string(total) + " s in all, less than " + std::to_string(min_seconds));
  }
}

// One path plus --sections and --min-seconds in any order; an option with no value after it is
// taken as the path, or is a usage error once a path is set. Returns 0 when clean, 1 on any
// problem, 2 on a usage or open error.
int Run(int argc, char** argv) {
  std::string path, sections_arg = "0";
  double min_seconds = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sections" && i + 1 < argc) {
      sections_arg = argv[++i];
    } else if (a == "--min-seconds" && i + 1 < argc) {
      min_seconds = std::stod(argv[++i]);
    } else if (path.empty()) {
      path = a;
    } else {
      std::cerr << "usage: check_song FILE.s3m [--sections 0,10,...] [--min-seconds N]\n";
      return 2;
    }
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "check_song: cannot open '" << path << "'\n";
    return 2;
  }
  const std::vector<std::uint8_t> module{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int> starts;
  std::stringstream sections(sections_arg);
  // "0,10,25" gives {0, 10, 25}; an empty item, as in "0,,5", makes stoi throw and ends in exit 2.
  for (std::string item; std::getline(sections, item, ',');) starts.push_back(std::stoi(item));

  // The format's reader first, held to our own song's size: every finding
  // but a note is a problem in our own song.
  formats::Report report;
  // kOwnSong holds the file to the song's own limits; kNote findings are ignored, and any other
  // one is printed and blocks the song-specific checks.
  const bool playable = formats::CheckS3m(module, path, report, formats::S3mCheckFor::kOwnSong);
  bool format_faults = false;
  for (const auto& f : report.findings()) {
    if (f.severity == formats::Severity::kNote) continue;
    std::cerr << formats::FormatFinding(f) << "\n";
    format_faults = true;
  }
  Problems problems;
  formats::Report again;  // the same findings, already shown
  // ReadS3m runs only on a playable file and writes to a second report so that its findings are
  // not printed twice.
  const auto song = playable ? formats::ReadS3m(module, path, again) : std::nullopt;
  // Song checks need a parsed song and no format findings; sections are checked only after header
  // and instruments pass.
  if (song && !format_faults) {
    CheckHeader(*song, problems);
    CheckInstruments(*song, module.size(), problems);
    if (problems.list.empty()) CheckSections(module, *song, starts, min_seconds, problems);
  }
  for (const auto& p : problems.list) std::cerr << path << ": " << p << "\n";
  return problems.list.empty() && !format_faults ? 0 : 1;
}

}  // namespace
}  // namespace glassmag::tools::song

int main(int argc, char** argv) {
  try {
    return glassmag::tools::song::Run(argc, argv);
  } catch (const std::exception& e) {  // a malformed number in the arguments
    std::cerr << "check_song: " << e.what() << "\n";
    return 2;
  }
}
