#include "sound/module_loader.h"

#include <algorithm>

#include "formats/s3m.h"

namespace glassmag::sound {
namespace {

constexpr std::uint8_t kPanLeft = 4;
constexpr std::uint8_t kPanRight = 11;
constexpr std::uint8_t kLoopedVoice = 0x08;
constexpr std::uint8_t kOneShotVoice = 0x00;

LoadResult Fail(LoadError error, std::uint32_t offset, int instrument = -1) { return {error, offset, instrument}; }

std::uint32_t Paragraphs(std::uint16_t parapointer) { return parapointer * formats::kS3mParagraphBytes; }

// Everything the loader reads, checked before anything changes.
LoadResult Validate(ModuleView module) {
  if (!module.Contains(0, formats::kS3mHeaderBytes)) return Fail(LoadError::kTooShort, 0);
  const std::uint16_t orders = module.Word(formats::kS3mOrderCountAt);
  const std::uint16_t instruments = module.Word(formats::kS3mInstrumentCountAt);
  const std::uint16_t patterns = module.Word(formats::kS3mPatternCountAt);
  if (instruments > kInstrumentSlots) return Fail(LoadError::kTooManyInstruments, formats::kS3mInstrumentCountAt);
  const std::uint32_t pointers = formats::kS3mOrderListAt + orders;
  if (!module.Contains(formats::kS3mOrderListAt, orders + 2u * (instruments + patterns))) {
    return Fail(LoadError::kTablesOutside, formats::kS3mOrderListAt);
  }
  for (std::uint32_t k = 0; k < orders; ++k) {
    const std::uint8_t entry = module.Byte(formats::kS3mOrderListAt + k);
    if (entry < formats::kS3mOrderMarker && entry >= patterns)
      return Fail(LoadError::kMissingPattern, formats::kS3mOrderListAt + k);
  }
  // Samples past the card's memory are not refused: the card has 20 address
  // bits, so they go on at its start, over the first ones, as the card
  // would hold them. (A set's song is checked to fit before it gets here.)
  for (int i = 0; i < instruments; ++i) {
    const std::uint32_t header = Paragraphs(module.Word(pointers + 2u * static_cast<std::uint32_t>(i)));
    if (!module.Contains(header, kInstrumentHeaderBytesRead)) return Fail(LoadError::kInstrumentOutside, header, i);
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
    case LoadError::kNoPattern:
      return "the order list has no pattern before its end";
  }
  return "unknown fault";
}

std::uint32_t InstrumentHeaderOffset(const DriverState& state, int instrument) {
  const std::uint32_t pointer =
      formats::kS3mOrderListAt + state.order_count + 2u * static_cast<std::uint32_t>(instrument);
  return Paragraphs(state.module.Word(pointer));
}

std::uint16_t PatternParapointer(const DriverState& state, std::uint8_t pattern) {
  const std::uint32_t pointer = formats::kS3mOrderListAt + state.order_count + 2u * (state.instrument_count + pattern);
  return state.module.Word(pointer);
}

LoadResult LoadModule(DriverState& state, Gf1Layer& gf1, ModuleView module) {
  state.module_loaded = false;
  if (const LoadResult checked = Validate(module); !checked.ok()) return checked;

  state.module = module;
  state.order_count = module.Word(formats::kS3mOrderCountAt);
  state.instrument_count = static_cast<std::uint8_t>(module.Word(formats::kS3mInstrumentCountAt));
  state.speed = module.Byte(formats::kS3mInitialSpeedAt);
  // A speed of 0 would make a row last 65536 ticks; take the format's default.
  if (state.speed == 0) state.speed = kDefaultSpeed;
  state.tick_rate = static_cast<std::uint16_t>(formats::S3mTickRateHz(module.Byte(formats::kS3mInitialTempoAt)));

  state.channel_count = 0;
  for (int c = 0; c < formats::kS3mChannels; ++c) {
    const std::uint8_t setting = module.Byte(formats::kS3mChannelSettingsAt + static_cast<std::uint32_t>(c));
    if (setting & formats::kS3mChannelDisabled) continue;
    ++state.channel_count;
    state.channel_pan_left[static_cast<std::size_t>(c)] =
        (setting & formats::kS3mChannelTypeMask) < formats::kS3mFirstRightChannel ? 1 : 0;
  }

  for (int i = 0; i < state.instrument_count; ++i) {
    // A rate past 16 bits plays at the highest one the driver has, not wrapped.
    const std::uint32_t header = InstrumentHeaderOffset(state, i);
    const std::uint32_t c2spd = module.Word(header + formats::kS3mC2SpdAt) |
                                std::uint32_t{module.Word(header + formats::kS3mC2SpdAt + 2)} << 16;
    state.instrument_c2spd[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(c2spd, 0xFFFF));
  }

  // The first pattern of the order list; the list was checked to lie inside.
  std::uint16_t entry_index = 0;
  std::uint8_t entry = formats::kS3mOrderEnd;
  while (entry_index < state.order_count) {
    entry = module.Byte(formats::kS3mOrderListAt + entry_index++);
    if (entry != formats::kS3mOrderMarker) break;
  }
  if (entry == formats::kS3mOrderMarker || entry == formats::kS3mOrderEnd) {
    return Fail(LoadError::kNoPattern, formats::kS3mOrderListAt);
  }
  state.pattern_paragraph = PatternParapointer(state, entry);
  state.order_position = entry_index;
  state.pattern_offset = formats::kS3mFirstRowAt;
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
    for (int v = 0; v < formats::kS3mChannels; ++v)
      gf1.Gf1SetPan(v, state.channel_pan_left[static_cast<std::size_t>(v)] ? kPanLeft : kPanRight);
  }
  state.module_loaded = true;
  return {};
}

}  // namespace glassmag::sound
