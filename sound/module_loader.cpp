#include "sound/module_loader.h"

#include <algorithm>

#include "formats/s3m.h"

namespace glassmag::sound {
namespace {

constexpr std::uint8_t kChannelDisabled = 0x80;
constexpr std::uint8_t kChannelTypeMask = 0x7F;
constexpr std::uint8_t kFirstRightChannelType = 8;
constexpr std::uint8_t kPanLeft = 4;
constexpr std::uint8_t kPanRight = 11;
constexpr std::uint8_t kLoopedVoice = 0x08;
constexpr std::uint8_t kOneShotVoice = 0x00;
constexpr std::uint32_t kHeaderBytes = s3m::kOrderList;

LoadResult Fail(LoadError error, std::uint32_t offset, int instrument = -1) { return {error, offset, instrument}; }

std::uint32_t Paragraphs(std::uint16_t parapointer) { return parapointer * s3m::kParagraphBytes; }

// Everything the loader reads, checked before anything changes.
LoadResult Validate(ModuleView module) {
  if (!module.Contains(0, kHeaderBytes)) return Fail(LoadError::kTooShort, 0);
  const std::uint16_t orders = module.Word(s3m::kOrderCount);
  const std::uint16_t instruments = module.Word(s3m::kInstrumentCount);
  const std::uint16_t patterns = module.Word(s3m::kPatternCount);
  if (instruments > kInstrumentSlots) return Fail(LoadError::kTooManyInstruments, s3m::kInstrumentCount);
  const std::uint32_t pointers = s3m::kOrderList + orders;
  if (!module.Contains(s3m::kOrderList, orders + 2u * (instruments + patterns))) {
    return Fail(LoadError::kTablesOutside, s3m::kOrderList);
  }
  for (std::uint32_t k = 0; k < orders; ++k) {
    const std::uint8_t entry = module.Byte(s3m::kOrderList + k);
    if (entry < s3m::kOrderMarker && entry >= patterns) return Fail(LoadError::kMissingPattern, s3m::kOrderList + k);
  }
  std::uint32_t card_bytes = 0;
  for (int i = 0; i < instruments; ++i) {
    const std::uint32_t header = Paragraphs(module.Word(pointers + 2u * static_cast<std::uint32_t>(i)));
    if (!module.Contains(header, kInstrumentHeaderBytesRead)) return Fail(LoadError::kInstrumentOutside, header, i);
    const formats::S3mSampleFit fit = formats::FitS3mSample(module.all(), header);
    if (fit.length == 0) continue;
    card_bytes += fit.length + kSampleTailBytes;
    if (card_bytes > kCardAddressSpace) return Fail(LoadError::kCardMemoryFull, header, i);
  }
  return {};
}

}  // namespace

const char* Describe(LoadError error) {
  switch (error) {
    case LoadError::kNone:
      return "loaded";
    case LoadError::kTooShort:
      return "the module is shorter than its header";
    case LoadError::kTooManyInstruments:
      return "more than 99 instruments";
    case LoadError::kTablesOutside:
      return "the order list or instrument parapointers run past the end";
    case LoadError::kInstrumentOutside:
      return "an instrument header lies past the end";
    case LoadError::kMissingPattern:
      return "an order entry names a pattern the module does not have";
    case LoadError::kCardMemoryFull:
      return "the samples do not fit the card's memory";
    case LoadError::kNoPattern:
      return "the order list has no pattern before its end";
  }
  return "unknown fault";
}

std::uint32_t InstrumentHeaderOffset(const DriverState& state, int instrument) {
  const std::uint32_t pointer = s3m::kOrderList + state.order_count + 2u * static_cast<std::uint32_t>(instrument);
  return Paragraphs(state.module.Word(pointer));
}

std::uint16_t PatternParapointer(const DriverState& state, std::uint8_t pattern) {
  const std::uint32_t pointer = s3m::kOrderList + state.order_count + 2u * (state.instrument_count + pattern);
  return state.module.Word(pointer);
}

LoadResult LoadModule(DriverState& state, Gf1Layer& gf1, ModuleView module) {
  state.module_loaded = false;
  if (const LoadResult checked = Validate(module); !checked.ok()) return checked;

  state.module = module;
  state.order_count = module.Word(s3m::kOrderCount);
  state.instrument_count = static_cast<std::uint8_t>(module.Word(s3m::kInstrumentCount));
  state.speed = module.Byte(s3m::kInitialSpeed);
  // A speed of 0 would make a row last 65536 ticks; take the format's default.
  if (state.speed == 0) state.speed = kDefaultSpeed;
  state.tick_rate = static_cast<std::uint16_t>(formats::S3mTickRateHz(module.Byte(s3m::kInitialTempo)));

  state.channel_count = 0;
  for (int c = 0; c < kChannels; ++c) {
    const std::uint8_t setting = module.Byte(s3m::kChannelSettings + static_cast<std::uint32_t>(c));
    if (setting & kChannelDisabled) continue;
    ++state.channel_count;
    state.channel_pan_left[static_cast<std::size_t>(c)] = (setting & kChannelTypeMask) < kFirstRightChannelType ? 1 : 0;
  }

  for (int i = 0; i < state.instrument_count; ++i) {
    // A rate past 16 bits plays at the highest one the driver has, not wrapped.
    const std::uint32_t header = InstrumentHeaderOffset(state, i);
    const std::uint32_t c2spd = module.Word(header + s3m::kC2Spd) | std::uint32_t{module.Word(header + s3m::kC2Spd + 2)}
                                                                        << 16;
    state.instrument_c2spd[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(c2spd, 0xFFFF));
  }

  // The first pattern of the order list; the list was checked to lie inside.
  std::uint16_t entry_index = 0;
  std::uint8_t entry = s3m::kOrderEnd;
  while (entry_index < state.order_count) {
    entry = module.Byte(s3m::kOrderList + entry_index++);
    if (entry != s3m::kOrderMarker) break;
  }
  if (entry == s3m::kOrderMarker || entry == s3m::kOrderEnd) {
    return Fail(LoadError::kNoPattern, s3m::kOrderList);
  }
  state.pattern_paragraph = PatternParapointer(state, entry);
  state.order_position = entry_index;
  state.pattern_offset = kFirstRowOffset;
  state.row_number = 0;

  std::uint32_t address = 0;
  for (int i = 0; i < state.instrument_count; ++i) {
    const std::uint32_t header = InstrumentHeaderOffset(state, i);
    // Without the loop flag the loop words count as 0; the image itself is
    // left as it is (it may be read-only). Samples and loops are cut to what
    // the module holds and the driver can address.
    const formats::S3mSampleFit fit = formats::FitS3mSample(module.all(), header);
    SamplePlacement& sample = state.samples[static_cast<std::size_t>(i)];
    sample.voice_mode = fit.looped ? kLoopedVoice : kOneShotVoice;
    sample.loop_start = fit.loop_begin;
    sample.end = fit.looped ? fit.loop_end : fit.length;
    if (fit.length == 0) continue;
    sample.start = address;
    sample.loop_start += address;
    sample.end += address;
    const auto upload = static_cast<std::uint16_t>(fit.length + kSampleTailBytes);
    const std::uint32_t data = fit.data_offset;
    if (state.device_code == kWaveTableDevice) gf1.Gf1Upload(module.Bytes(data, upload), upload, address);
    address += upload;
  }

  if (state.device_code == kWaveTableDevice) {
    for (int v = 0; v < kChannels; ++v)
      gf1.Gf1SetPan(v, state.channel_pan_left[static_cast<std::size_t>(v)] ? kPanLeft : kPanRight);
  }
  state.module_loaded = true;
  return {};
}

}  // namespace glassmag::sound
