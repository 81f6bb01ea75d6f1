// The sound files the hosts write: the resampler keeps time and pitch across
// a change of the card's rate, a WAV file's header matches its data (or says
// "unknown" on a stream), and a failed write keeps the old file.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <span>
#include <thread>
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

// A WAV file cannot hold 4 GB. The player's file and the magazine's --wav
// stop at the same limit, keep whole frames up to it, say so, and leave a
// valid file; the limit is lowered here to a few kilobytes.
TEST(WavLimit, BothWavsStopWithAValidFileAndSaySo) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::function<std::string(const std::string&, std::uint64_t)> run;  // the message of the cut
  };
  const Case cases[] = {
      {"the player's", 4000,
       [](const std::string& path, std::uint64_t limit) {
         std::string error;
         auto file = OpenSoundFile(path, 48'000, error, limit);
         EXPECT_TRUE(file) << error;
         const std::vector<std::int16_t> block(600, 1000);  // 1,200 bytes
         std::string stop;
         for (int i = 0; i < 10 && stop.empty(); ++i) stop = file->Write(block);
         EXPECT_TRUE(file->Full());
         EXPECT_EQ(file->Close(), stop);
         return stop;
       }},
      {"the magazine's", 4002,  // not a whole frame: the file keeps whole frames
       [](const std::string& path, std::uint64_t limit) {
         WavWriter wav(limit);
         EXPECT_EQ(wav.Open(path), "");
         wav.OnAudio(Tone(1000, WavWriter::kRateHz, 0.1), WavWriter::kRateHz);  // 17,640 bytes
         return wav.Close();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = std::filesystem::temp_directory_path() / "glassmag-wav-limit.wav";
    const std::string message = c.run(path.string(), c.limit);
    EXPECT_NE(message.find(path.string() + ": the sound reached 4 GB, the most a WAV file holds"), std::string::npos)
        << message;
    const WavBytes w = ReadAndRemove(path);
    ASSERT_EQ(w.bytes.size(), 44u + 4000);
    EXPECT_EQ(w.U32(4), w.bytes.size() - 8);
    EXPECT_EQ(w.U32(40), 4000u);
  }
}

// A stream cannot be rewound: its header says "length unknown" as streaming
// tools write it, and writing to a pipe is a success.
TEST(WavStream, APipeGetsTheUnknownLengthHeader) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<unsigned char> got;
  std::thread reader([&] {
    unsigned char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) got.insert(got.end(), chunk, chunk + n);
  });
  {
    WavWriter wav;
    ASSERT_EQ(wav.Open("/dev/fd/" + std::to_string(fds[1])), "");
    wav.OnAudio(Tone(1000, WavWriter::kRateHz, 0.5), WavWriter::kRateHz);
    EXPECT_EQ(wav.Close(), "");
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  const WavBytes w{got};
  ASSERT_GE(w.bytes.size(), 44u + 80'000);
  EXPECT_EQ(w.U32(4), 0xFFFFFFFFu);
  EXPECT_EQ(w.U32(40), 0xFFFFFFFFu);
}

// A write that fails midway (the file size limit, as a full disk would)
// leaves the old file as it was, for every format.
TEST(SoundFile, AFailedWriteKeepsTheOldFile) {
  for (const char* name : {"glassmag-full.wav", "glassmag-full.flac"}) {
    SCOPED_TRACE(name);
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path) << "old";
    std::string error;
    auto file = OpenSoundFile(path.string(), 48'000, error);
    ASSERT_TRUE(file) << error;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 << 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto tone = Tone(440, 48'000, 2.0);
    for (std::size_t at = 0; at < tone.size() && error.empty(); at += 4800) {
      error = file->Write(std::span(tone).subspan(at, 4800));
    }
    if (error.empty()) error = file->Close();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    file->Abandon();
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    std::filesystem::remove(path);
  }
}

// FLAC and Ogg carry the title and comment they are given, as tags that
// other programs read; a WAV takes none and is written as ever.
TEST(SoundFile, FlacAndOggCarryTheirTags) {
  for (const char* extension : {"flac", "ogg", "wav"}) {
    SCOPED_TRACE(extension);
    const auto path =
        std::filesystem::temp_directory_path() / ("glassmag-tags-" + std::to_string(getpid()) + "." + extension);
    std::string error;
    auto file = OpenSoundFile(path.string(), 48'000, error);
    ASSERT_TRUE(file) << error;
    file->SetTags({"Ice front (channel 3)", "channel 3"});
    EXPECT_EQ(file->Write(Tone(440, 48'000, 0.5)), "");
    ASSERT_EQ(file->Close(), "");
    SF_INFO info{};
    SNDFILE* read = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(read, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 24'000);
    const char* title = sf_get_string(read, SF_STR_TITLE);
    const char* comment = sf_get_string(read, SF_STR_COMMENT);
    if (std::string(extension) == "wav") {
      EXPECT_EQ(title, nullptr);
    } else {
      EXPECT_STREQ(title, "Ice front (channel 3)");
      EXPECT_STREQ(comment, "channel 3");
    }
    sf_close(read);
    std::filesystem::remove(path);
  }
}

TEST(WavWriter, AnUnwritablePathIsAClearError) {
  WavWriter wav;
  const std::string error = wav.Open("/nonexistent-dir/x.wav");
  EXPECT_NE(error.find("/nonexistent-dir/x.wav"), std::string::npos) << error;
}

}  // namespace
}  // namespace glassmag::host
