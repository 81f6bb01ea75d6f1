// The sound files the hosts write: the resampler keeps time and pitch across
// a change of the card's rate, and a WAV file's header matches its data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "host/audio/resampler.h"
#include "host/audio/sound_file.h"
#include "host/audio/wav_writer.h"

namespace glassmag::host {
namespace {

std::vector<std::int16_t> Tone(double hz, std::uint32_t rate_hz, double seconds) {
  const auto frames = static_cast<std::size_t>(rate_hz * seconds);
  std::vector<std::int16_t> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate_hz));
    samples[2 * i] = v;
    samples[2 * i + 1] = v;
  }
  return samples;
}

// Upward zero crossings per second of the left channel.
double Pitch(const std::vector<std::int16_t>& samples, std::uint32_t rate_hz) {
  int crossings = 0;
  for (std::size_t i = 2; i < samples.size(); i += 2) {
    if (samples[i - 2] < 0 && samples[i] >= 0) ++crossings;
  }
  return crossings / (static_cast<double>(samples.size() / 2) / rate_hz);
}

TEST(Resampler, KeepsTimeAndPitchAcrossARateChange) {
  struct Case {
    std::uint32_t first_rate_hz, second_rate_hz;
  };
  for (const Case c : {Case{44'100, 38'587}, Case{38'587, 19'293}, Case{38'587, 44'100}}) {
    Resampler resampler(44'100);
    std::vector<std::int16_t> out;
    resampler.Process(Tone(440, c.first_rate_hz, 1.0), c.first_rate_hz, out);
    resampler.Process(Tone(440, c.second_rate_hz, 1.0), c.second_rate_hz, out);
    resampler.Drain(out);
    const double seconds = static_cast<double>(out.size() / 2) / 44'100;
    EXPECT_NEAR(seconds, 2.0, 0.01) << c.second_rate_hz;
    // The pitch of each second, away from the change in between.
    const std::size_t quarter = 44'100 / 4 * 2;
    const std::vector<std::int16_t> first(out.begin() + quarter, out.begin() + 3 * quarter);
    const std::vector<std::int16_t> second(out.begin() + 5 * quarter, out.begin() + 7 * quarter);
    EXPECT_NEAR(Pitch(first, 44'100), 440.0, 2.5) << c.first_rate_hz;
    EXPECT_NEAR(Pitch(second, 44'100), 440.0, 2.5) << c.second_rate_hz;
  }
}

TEST(Resampler, AtTheOutputRateTheSamplesPassUnchanged) {
  Resampler resampler(44'100);
  const std::vector<std::int16_t> tone = Tone(440, 44'100, 0.5);
  std::vector<std::int16_t> out;
  resampler.Process(tone, 44'100, out);
  resampler.Drain(out);
  EXPECT_EQ(out, tone);
}

TEST(WavWriter, HeaderDescribesTheData) {
  const auto path = std::filesystem::temp_directory_path() / "glassmag-wav-test.wav";
  {
    WavWriter wav;
    ASSERT_EQ(wav.Open(path.string()), "");
    const auto tone = Tone(1000, 44'100, 0.5);
    wav.OnAudio(tone, 44'100);
    ASSERT_EQ(wav.Close(), "");
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  ASSERT_GE(bytes.size(), 44u);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(22), 2);        // stereo
  EXPECT_EQ(u32(24), 44'100u);  // rate
  EXPECT_EQ(u16(34), 16);       // bits
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(u32(40), bytes.size() - 44);
  EXPECT_NEAR(static_cast<double>(u32(40)) / 4, 22'050, 100);  // half a second of frames
}

struct WavBytes {
  std::vector<unsigned char> bytes;
  std::uint32_t U32(std::size_t at) const {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  }
};

WavBytes ReadAndRemove(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  WavBytes w{std::vector<unsigned char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())};
  std::filesystem::remove(path);
  return w;
}

// A WAV file cannot hold 4 GB. Both writers stop at their limit with an
// error that says so, and leave a valid file of what fits; the limit is
// lowered here to a few kilobytes.
TEST(WavLimit, ThePlayersWavStopsWithAnErrorAndAValidFile) {
  constexpr std::uint64_t kLimit = 4000;
  const auto path = std::filesystem::temp_directory_path() / "glassmag-wav-limit-player.wav";
  std::string error;
  auto file = OpenSoundFile(path.string(), 48'000, error, kLimit);
  ASSERT_TRUE(file) << error;
  const std::vector<std::int16_t> block(600, 1000);  // 1,200 bytes
  int written = 0;
  std::string stop;
  while (stop.empty() && written < 10) {
    stop = file->Write(block);
    if (stop.empty()) ++written;
  }
  EXPECT_EQ(written, 3);
  EXPECT_NE(stop.find("reached 4 GB, the most a WAV file holds"), std::string::npos) << stop;
  EXPECT_NE(stop.find(path.string()), std::string::npos) << stop;
  EXPECT_EQ(file->Close(), "");
  const WavBytes w = ReadAndRemove(path);
  ASSERT_EQ(w.bytes.size(), 44u + 3 * 1200);
  EXPECT_EQ(w.U32(4), w.bytes.size() - 8);
  EXPECT_EQ(w.U32(40), 3u * 1200);
}

TEST(WavLimit, TheMagazinesWavSaysWhatWasLeftOut) {
  constexpr std::uint64_t kLimit = 4002;  // not a whole frame: the file keeps whole frames
  const auto path = std::filesystem::temp_directory_path() / "glassmag-wav-limit-magazine.wav";
  WavWriter wav(kLimit);
  ASSERT_EQ(wav.Open(path.string()), "");
  wav.OnAudio(Tone(1000, WavWriter::kRateHz, 0.1), WavWriter::kRateHz);  // 17,640 bytes
  const std::string error = wav.Close();
  EXPECT_NE(error.find("reached 4 GB, the most a WAV file holds"), std::string::npos) << error;
  const WavBytes w = ReadAndRemove(path);
  ASSERT_EQ(w.bytes.size(), 44u + 4000);
  EXPECT_EQ(w.U32(4), w.bytes.size() - 8);
  EXPECT_EQ(w.U32(40), 4000u);
}

TEST(WavWriter, AnUnwritablePathIsAClearError) {
  WavWriter wav;
  const std::string error = wav.Open("/nonexistent-dir/x.wav");
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace glassmag::host
