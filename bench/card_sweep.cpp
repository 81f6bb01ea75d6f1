// A sine sweep through the wave-table card, to judge the host resampler by
// ear and by spectrogram: one voice loops a 64-sample 16-bit sine while its
// frequency register climbs from 20 Hz to 19 kHz over ten seconds, with the
// magazine's 16 active voices (38,587.5 Hz). Writes the card's own samples
// and the same samples resampled to 44,100 Hz by the host resampler: with our
// fixed-ratio filter, with each of libsoxr's recipes, and as the resampler
// did before it took the card's exact rate (high quality from 38,587 Hz):
//
//   glassmag_card_sweep OUT_DIR    ->  card.wav, fixed_ratio.wav, low.wav,
//                                      medium.wav, high.wav, very_high.wav,
//                                      whole_hz.wav, and fixed_ratio_float.wav,
//                                      high_float.wav,
//                                      very_high_float.wav (32-bit float)
//
// Then, e.g., `sox OUT_DIR/medium.wav -n remix 1 spectrogram -o medium.png`.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <soxr.h>

#include "bench/gf1_registers.h"
#include "host/audio/resampler.h"
#include "platform/audio.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t kBase = bench::kGf1Base;
constexpr int kTableSamples = 64;
constexpr double kStartHz = 20;
constexpr double kEndHz = 19'000;
constexpr double kSweepSeconds = 10;
constexpr glassmag::platform::Ticks kUpdate =
    glassmag::platform::kTicksPerSecond / 1000;  // a new frequency every millisecond
constexpr std::uint32_t kOutputRateHz = 44'100;

struct Collect : glassmag::platform::AudioSink {
  void OnAudio(std::span<const std::int16_t> samples, std::uint32_t rate_hz) override {
    this->samples.insert(this->samples.end(), samples.begin(), samples.end());
    this->rate_hz = rate_hz;
  }
  std::vector<std::int16_t> samples;
  std::uint32_t rate_hz = 0;
};

// 16-bit PCM, or 32-bit float for float samples.
template <typename Sample>
bool WriteWav(const std::string& path, const std::vector<Sample>& samples, std::uint32_t rate_hz) {
  constexpr bool kFloat = std::is_same_v<Sample, float>;
  constexpr std::uint32_t kBytes = sizeof(Sample);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const auto data = static_cast<std::uint32_t>(samples.size() * kBytes);
  auto put = [f](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
  };
  std::fputs("RIFF", f);
  put(data + 36, 4);
  std::fputs("WAVEfmt ", f);
  put(16, 4);
  put(kFloat ? 3 : 1, 2);
  put(2, 2);
  put(rate_hz, 4);
  put(rate_hz * 2 * kBytes, 4);
  put(2 * kBytes, 2);
  put(8 * kBytes, 2);
  std::fputs("data", f);
  put(data, 4);
  for (const Sample s : samples) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &s, kBytes);
    put(bits, kBytes);
  }
  return std::fclose(f) == 0;
}

// The resampler before: libsoxr's high quality from the card's rate in whole Hz.
std::vector<std::int16_t> WholeHz(const std::vector<std::int16_t>& in, std::uint32_t rate_hz) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::vector<std::int16_t> out(in.size() * 2);
  std::size_t done = 0;
  soxr_oneshot(rate_hz, kOutputRateHz, 2, in.data(), in.size() / 2, nullptr, out.data(), out.size() / 2, &done, &io,
               &quality, nullptr);
  out.resize(done * 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glassmag_card_sweep OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  glassmag::platform::Pc pc;
  Collect card;
  pc.SetAudioSink(&card);
  bench::Gf1Reg8(pc, 0x4C, 0x00);
  bench::Gf1Reg8(pc, 0x4C, 0x01);
  bench::Gf1Reg8(pc, 0x0E, 0xCF);  // 16 active voices
  bench::Gf1Reg8(pc, 0x4C, 0x07);
  pc.Out(kBase, 0x01);  // line out on
  // One cycle of a sine in 16-bit samples at the start of DRAM.
  for (int i = 0; i < kTableSamples; ++i) {
    const auto s = static_cast<std::uint16_t>(std::lround(32'000 * std::sin(2 * M_PI * i / kTableSamples)));
    for (int b = 0; b < 2; ++b) {
      bench::Gf1Reg16(pc, 0x43, static_cast<std::uint16_t>(2 * i + b));
      bench::Gf1Reg8(pc, 0x44, 0);
      pc.Out(kBase + 0x107, static_cast<std::uint8_t>(s >> (8 * b)));
    }
  }
  pc.Out(kBase + 0x102, 0);
  bench::Gf1Reg16(pc, 0x09, 0xF000);  // half of full scale
  bench::Gf1Reg8(pc, 0x0C, 7);
  bench::Gf1Reg16(pc, 0x02, 0);
  bench::Gf1Reg16(pc, 0x03, 0);
  bench::Gf1Reg16(pc, 0x04, 0);
  bench::Gf1Reg16(pc, 0x05, static_cast<std::uint16_t>(kTableSamples << 9));  // the loop ends where it starts again
  bench::Gf1Reg16(pc, 0x0A, 0);
  bench::Gf1Reg16(pc, 0x0B, 0);
  const double rate_hz = pc.gf1()->OutputRate_hz();
  auto frequency_register = [rate_hz](double hz) {
    // Bits 15..1: samples a output sample in 6.9 fixed point.
    return static_cast<std::uint16_t>(std::lround(hz * kTableSamples / rate_hz * 512) << 1);
  };
  bench::Gf1Reg16(pc, 0x01, frequency_register(kStartHz));
  bench::Gf1Reg8(pc, 0x00, 0x0C);  // 16-bit, looped, playing
  const int updates = static_cast<int>(kSweepSeconds * 1000);
  for (int k = 0; k < updates; ++k) {
    pc.Out(kBase + 0x102, 0);
    bench::Gf1Reg16(pc, 0x01,
                    frequency_register(kStartHz * std::pow(kEndHz / kStartHz, static_cast<double>(k) / updates)));
    pc.Advance(kUpdate);
  }
  bench::Gf1Reg16(pc, 0x09, 0);
  pc.Advance(kUpdate);
  pc.gf1()->Flush();
  pc.SetAudioSink(nullptr);

  bool ok = WriteWav(dir + "/card.wav", card.samples, card.rate_hz);
  using Quality = glassmag::host::Resampler::Quality;
  const std::pair<Quality, const char*> recipes[] = {{Quality::kLow, "low"},
                                                     {Quality::kMedium, "medium"},
                                                     {Quality::kHigh, "high"},
                                                     {Quality::kVeryHigh, "very_high"},
                                                     {Quality::kFixedRatio, "fixed_ratio"}};
  for (const auto& [quality, name] : recipes) {
    glassmag::host::Resampler resampler(kOutputRateHz, quality);
    std::vector<std::int16_t> out;
    resampler.Process(card.samples, card.rate_hz, out);
    resampler.Drain(out);
    ok = WriteWav(dir + "/" + name + ".wav", out, kOutputRateHz) && ok;
  }
  // In floats, to tell the filters' own errors from the 16-bit rounding.
  std::vector<float> card_float(card.samples.begin(), card.samples.end());
  for (float& v : card_float) v /= 32768.0F;
  for (const auto& [quality, name] : {recipes[2], recipes[3], recipes[4]}) {
    glassmag::host::FloatResampler resampler(kOutputRateHz, quality);
    std::vector<float> out;
    resampler.Process(card_float, card.rate_hz, out);
    resampler.Drain(out);
    ok = WriteWav(dir + "/" + name + "_float.wav", out, kOutputRateHz) && ok;
  }
  ok = WriteWav(dir + "/whole_hz.wav", WholeHz(card.samples, card.rate_hz), kOutputRateHz) && ok;
  if (!ok) {
    std::fprintf(stderr, "glassmag_card_sweep: cannot write to %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
