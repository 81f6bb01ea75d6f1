#include "module.h"

#include "effect_rules.h"
#include "formats/s3m.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace glassmag::tools::song {
namespace {

using formats::kS3mChannels;
using formats::kS3mNoteOff;
using formats::kS3mParagraphBytes;
using formats::kS3mRowHasCommand;
using formats::kS3mRowHasNote;
using formats::kS3mRowHasVolume;
using formats::kS3mRowsPerPattern;

constexpr std::uint8_t kUltraClickVoices = 16;
constexpr int kLeftPan = 4;       // the driver's pan for a left channel, 0..15
constexpr int kRightPan = 11;     // and for a right one
constexpr int kLowestOctave = 2;  // lower notes fall outside the driver's slide range
constexpr int kHighestOctave = 7;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

void Align(std::vector<std::uint8_t>& b) {
  while (b.size() % kS3mParagraphBytes) b.push_back(0);
}

std::uint16_t ParagraphOf(const std::vector<std::uint8_t>& b) {
  if (b.size() / kS3mParagraphBytes > 0xFFFF) throw std::runtime_error("module grew past 1 MB of parapointers");
  return static_cast<std::uint16_t>(b.size() / kS3mParagraphBytes);
}

class PatternPacker {
 public:
  PatternPacker(const Score& score, const std::vector<Sample>& samples) : score_(score), samples_(samples) {}

  std::vector<std::uint8_t> Pack(const Pattern& pat) {
    std::vector<std::uint8_t> out(formats::kS3mFirstRowAt, 0);  // the length word, set below
    std::array<int, kS3mChannels> inst_of{};
    for (int row = 0; row < kS3mRowsPerPattern; ++row) {
      for (int ch = 0; ch < kS3mChannels; ++ch) {
        const Cell& c = pat.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
        if (c.Empty()) continue;
        Event(pat, row, ch, c, inst_of[static_cast<std::size_t>(ch)], out);
      }
      out.push_back(0);
    }
    Put16(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
  }

 private:
  [[noreturn]] void Fail(const Pattern& pat, int row, int ch, const std::string& what) const {
    auto it = pat.origin.find(row * kS3mChannels + ch);
    std::string where = it != pat.origin.end() ? it->second : pat.where;
    throw std::runtime_error(where + ": pattern '" + pat.name + "' row " + std::to_string(row) + " channel " +
                             std::to_string(ch) + ": " + what);
  }

  void Event(const Pattern& pat, int row, int ch, const Cell& c, int& inst_of, std::vector<std::uint8_t>& out) {
    if (ch >= static_cast<int>(score_.pans.size())) Fail(pat, row, ch, "channel is not enabled");
    bool sounding_note = c.note >= 0 && c.note != kS3mNoteOff;
    std::uint8_t what = static_cast<std::uint8_t>(ch);
    std::uint8_t note = formats::kS3mNoNote, inst = 0;
    if (c.note == kS3mNoteOff) {
      if (c.inst) Fail(pat, row, ch, "a note-off takes no instrument");
      what |= kS3mRowHasNote;
      note = kS3mNoteOff;
    } else if (sounding_note) {
      int used = c.inst ? c.inst : inst_of;
      if (!used) Fail(pat, row, ch, "note without an instrument (give it one on the channel's first note)");
      int module_note = c.note + 12 * samples_[static_cast<std::size_t>(used - 1)].octave_shift;
      int octave = module_note / 12;
      if (octave < kLowestOctave || octave > kHighestOctave)
        Fail(pat, row, ch, "note lands in module octave " + std::to_string(octave) + " (2..7 allowed)");
      what |= kS3mRowHasNote;
      note = static_cast<std::uint8_t>((octave << 4) | (module_note % 12));
      // Every new note names its instrument so that no note depends on
      // what an earlier pattern left in the channel. A portamento target
      // keeps the sound that is already playing.
      inst = static_cast<std::uint8_t>(c.cmd == 'G' ? c.inst : used);
    } else if (c.inst) {
      what |= kS3mRowHasNote;
      inst = static_cast<std::uint8_t>(c.inst);
    }
    if (c.inst) inst_of = c.inst;
    if (inst) used_.insert(inst);
    if (c.vol >= 0) what |= kS3mRowHasVolume;
    if (c.cmd) {
      std::string problem = EffectProblem(c.cmd, c.info, sounding_note);
      if (!problem.empty()) Fail(pat, row, ch, problem);
      if (c.cmd == 'B' && c.info >= static_cast<int>(score_.order.size()))
        Fail(pat, row, ch, "jump past the order list");
      what |= kS3mRowHasCommand;
    }
    out.push_back(what);
    if (what & kS3mRowHasNote) {
      out.push_back(note);
      out.push_back(inst);
    }
    if (what & kS3mRowHasVolume) out.push_back(static_cast<std::uint8_t>(c.vol));
    if (what & kS3mRowHasCommand) {
      out.push_back(static_cast<std::uint8_t>(c.cmd - 'A' + 1));
      out.push_back(static_cast<std::uint8_t>(c.info));
    }
  }

  const Score& score_;
  const std::vector<Sample>& samples_;

 public:
  std::set<int> used_;  // instrument numbers that some event names
};

// card_address: where the driver places the sample in the card's memory.
void WriteInstrumentHeader(std::vector<std::uint8_t>& b, std::size_t at, const InstrumentRecipe& recipe,
                           const Sample& s, std::uint16_t data_paragraph, std::uint32_t card_address) {
  b[at + formats::kS3mInstrumentTypeAt] = formats::kS3mSampleType;
  b[at + formats::kS3mSampleDataHighAt] = 0;  // the file is far below 1 MB
  Put16(b, at + formats::kS3mSampleDataLowAt, data_paragraph);
  Put32(b, at + formats::kS3mSampleLengthAt, static_cast<std::uint32_t>(s.data.size()));
  Put32(b, at + formats::kS3mLoopBeginAt, s.looped ? s.loop_begin : 0);
  Put32(b, at + formats::kS3mLoopEndAt, s.looped ? s.loop_end : 0);
  b[at + formats::kS3mDefaultVolumeAt] = static_cast<std::uint8_t>(s.default_volume);
  b[at + formats::kS3mPackingAt] = 0;                                               // not packed
  b[at + formats::kS3mSampleFlagsAt] = s.looped ? formats::kS3mSampleLoopFlag : 0;  // mono, 8-bit
  Put32(b, at + formats::kS3mC2SpdAt, formats::kS3mStandardC2SpdHz);
  // The tracker's note of where the sample sits in wave-table memory, in
  // 32-byte units and never 0 for a used sample; players read a set of
  // distinct values as "arranged for a wave-table card" and play the module
  // with that card's rules, which are the ones the magazine's driver keeps.
  Put16(b, at + 0x28, std::max<std::uint32_t>(1, card_address / 32));
  // The name keeps a 0 byte at its end.
  for (std::size_t i = 0; i < recipe.name.size() && i < formats::kS3mNameBytes - 1; ++i)
    b[at + formats::kS3mInstrumentNameAt + i] = static_cast<std::uint8_t>(recipe.name[i]);
  std::copy(formats::kS3mSampleSignature.begin(), formats::kS3mSampleSignature.end(),
            b.begin() + static_cast<std::ptrdiff_t>(at + formats::kS3mSampleSignatureAt));
}

}  // namespace

std::vector<std::uint8_t> BuildModule(const Score& score, const std::vector<Sample>& samples, ModuleStats& stats) {
  const std::size_t orders = (score.order.size() + 2) & ~static_cast<std::size_t>(1);  // end marker, even count
  const std::size_t instruments = score.instruments.size();
  const std::size_t patterns = score.patterns.size();

  std::vector<std::uint8_t> b(formats::kS3mHeaderBytes, 0);
  // Title left blank: bytes 0..27 stay zero.
  b[formats::kS3mEndMarkerAt] = formats::kS3mEndMarker;
  b[formats::kS3mFileTypeAt] = formats::kS3mFileType;
  Put16(b, formats::kS3mOrderCountAt, static_cast<std::uint32_t>(orders));
  Put16(b, formats::kS3mInstrumentCountAt, static_cast<std::uint32_t>(instruments));
  Put16(b, formats::kS3mPatternCountAt, static_cast<std::uint32_t>(patterns));
  Put16(b, 0x26, 0);  // flags: none
  Put16(b, formats::kS3mTrackerVersionAt, formats::kS3mTrackerVersion);
  Put16(b, formats::kS3mSampleFormatAt, formats::kS3mUnsignedSamples);
  std::copy(formats::kS3mSignature.begin(), formats::kS3mSignature.end(),
            b.begin() + std::ptrdiff_t{formats::kS3mSignatureAt});
  b[formats::kS3mGlobalVolumeAt] = static_cast<std::uint8_t>(score.global_volume);
  b[formats::kS3mInitialSpeedAt] = static_cast<std::uint8_t>(score.speed);
  b[formats::kS3mInitialTempoAt] = static_cast<std::uint8_t>(score.tempo);
  b[formats::kS3mMasterVolumeAt] = static_cast<std::uint8_t>(formats::kS3mStereoBit | score.master_volume);
  b[0x34] = kUltraClickVoices;
  b[formats::kS3mDefaultPanAt] = formats::kS3mPanTableFollows;
  // Left channels take types 0..7 in turn, right ones 8..15.
  int left = 0, right = 0;
  for (std::size_t ch = 0; ch < kS3mChannels; ++ch) {
    std::uint8_t& setting = b[formats::kS3mChannelSettingsAt + ch];
    if (ch >= score.pans.size())
      setting = formats::kS3mUnusedChannel;
    else
      setting = static_cast<std::uint8_t>(score.pans[ch] == 'L' ? (left++ & 7)
                                                                : formats::kS3mFirstRightChannel + (right++ & 7));
  }

  for (const std::string& name : score.order) {
    auto it =
        std::find_if(score.patterns.begin(), score.patterns.end(), [&](const Pattern& p) { return p.name == name; });
    b.push_back(static_cast<std::uint8_t>(it - score.patterns.begin()));
  }
  while (b.size() < formats::kS3mOrderListAt + orders) b.push_back(formats::kS3mOrderEnd);
  const std::size_t inst_ptrs = b.size();
  b.resize(b.size() + 2 * instruments, 0);
  const std::size_t pat_ptrs = b.size();
  b.resize(b.size() + 2 * patterns, 0);
  for (std::size_t ch = 0; ch < kS3mChannels; ++ch) {  // the pan table: a byte per channel
    std::uint8_t pan = 0;
    if (ch < score.pans.size())
      pan = static_cast<std::uint8_t>(formats::kS3mPanGiven | (score.pans[ch] == 'L' ? kLeftPan : kRightPan));
    b.push_back(pan);
  }
  Align(b);

  std::vector<std::size_t> header_at(instruments);
  for (std::size_t i = 0; i < instruments; ++i) {
    header_at[i] = b.size();
    Put16(b, inst_ptrs + 2 * i, ParagraphOf(b));
    b.resize(b.size() + formats::kS3mInstrumentHeaderBytes, 0);
  }
  // Samples before patterns: the driver uploads 512 bytes past each sample's
  // end, and this way those bytes always lie inside the file.
  std::uint32_t card_address = 0;
  for (std::size_t i = 0; i < instruments; ++i) {
    Align(b);
    WriteInstrumentHeader(b, header_at[i], score.instruments[i], samples[i], ParagraphOf(b), card_address);
    card_address += static_cast<std::uint32_t>(samples[i].data.size()) + formats::kS3mSampleTailBytes;
    b.insert(b.end(), samples[i].data.begin(), samples[i].data.end());
    stats.sample_bytes += samples[i].data.size();
  }
  const std::size_t samples_end = b.size();
  PatternPacker packer(score, samples);
  for (std::size_t p = 0; p < patterns; ++p) {
    Align(b);
    Put16(b, pat_ptrs + 2 * p, ParagraphOf(b));
    std::vector<std::uint8_t> packed = packer.Pack(score.patterns[p]);
    stats.pattern_bytes += packed.size();
    b.insert(b.end(), packed.begin(), packed.end());
  }
  // Keep the driver's 512-byte upload past the last sample inside the file
  // even when the patterns are short.
  if (b.size() < samples_end + formats::kS3mSampleTailBytes) b.resize(samples_end + formats::kS3mSampleTailBytes, 0);
  Align(b);
  for (const InstrumentRecipe& recipe : score.instruments)
    if (!packer.used_.count(recipe.number))
      throw std::runtime_error(recipe.where + ": instrument '" + recipe.name +
                               "' is never played (it would only take card memory)");

  stats.file_bytes = b.size();
  stats.patterns = static_cast<int>(patterns);
  stats.orders = static_cast<int>(orders);
  stats.instruments = static_cast<int>(instruments);
  return b;
}

}  // namespace glassmag::tools::song
