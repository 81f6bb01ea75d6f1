// Golden runs: the whole magazine, with its real sound driver and card, plays
// fixed key scripts; every frame is rendered and hashed, and so is the card's
// sound as the card hands it to its audio sink, and the bytes of a WAV file of
// one run. The expected values were recorded from the code before any speed
// work, so that an optimisation can show it changed nothing anyone sees or
// hears.
//
// What may re-record which value, and only in the commit that makes the
// change, saying so in its message:
// - frame hashes and frame counts: never. The same keys and date show the same
//   pictures at the same frames.
// - sound hashes (`sound`, `samples`, and with them `wav`): only when the
//   card's output itself is changed on purpose (they were recorded with the
//   line output's DC-blocking stage in place).
// - `wav`: when the host resampler or the WAV writer is changed on purpose
//   (a different resampler or quality).
//
// A frame hash covers the frame's size and its pixels; the run hash chains the
// frame hashes. A checkpoint is the chained hash at every kCheckpointFrames-th
// frame, so a failure names the stretch of frames where the first difference
// lies. The sound hash covers every stereo sample in order and the sample rate
// at each change, not the block sizes, so re-blocking the card's output keeps
// it.
//
// To print the table below from the code as it stands:
//   GLASSMAG_GOLDEN_PRINT=1 ./glassmag_golden_tests
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/assets.h"
#include "host/audio/wav_writer.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"
#include "host/run/machine.h"
#include "platform/pc.h"

namespace glassmag::testing {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::uint64_t kCheckpointFrames = 64;
constexpr std::uint64_t kFrameLimit = 4'000;  // every script ends long before

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) { return (h ^ word) * kFnvPrime; }

// Hashes the sound as handed over, and passes it on to a WAV writer if any.
class HashingSink : public platform::AudioSink {
 public:
  explicit HashingSink(platform::AudioSink* next) : next_(next) {}
  void OnAudio(std::span<const std::int16_t> stereo, std::uint32_t rate_hz) override {
    if (rate_hz != rate_hz_) {
      hash_ = Mix(hash_, std::uint64_t{1} << 40 | rate_hz);
      rate_hz_ = rate_hz;
    }
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
      const std::uint32_t pair = static_cast<std::uint16_t>(stereo[i]) |
                                 static_cast<std::uint32_t>(static_cast<std::uint16_t>(stereo[i + 1])) << 16;
      hash_ = Mix(hash_, pair);
    }
    samples_ += stereo.size() / 2;
    if (next_ != nullptr) next_->OnAudio(stereo, rate_hz);
  }
  std::uint64_t hash() const { return hash_; }
  std::uint64_t samples() const { return samples_; }

 private:
  platform::AudioSink* next_;
  std::uint64_t hash_ = kFnvOffset;
  std::uint32_t rate_hz_ = 0;
  std::uint64_t samples_ = 0;
};

struct Observed {
  bool exited = false;
  std::uint64_t frames = 0;
  std::uint64_t run_hash = kFnvOffset;
  std::vector<std::uint64_t> checkpoints;
  std::uint64_t sound = 0;
  std::uint64_t samples = 0;
  std::uint64_t wav = 0;
};

class FrameHasher : public platform::Host {
 public:
  FrameHasher(std::vector<host::KeyEvent> keys, Observed& out) : rule_(std::move(keys), kFrameLimit), out_(out) {}

  void Start(platform::Pc& pc) { rule_.Start(pc.keyboard()); }

  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    const auto size = pc.vga().DisplaySize();
    pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
    pc.vga().Render(pixels_.data());
    std::uint64_t h = Mix(kFnvOffset, static_cast<std::uint64_t>(size.width) << 32 | size.height);
    const std::size_t n = pixels_.size();
    for (std::size_t i = 0; i + 1 < n; i += 2) h = Mix(h, pixels_[i] | std::uint64_t{pixels_[i + 1]} << 32);
    if (n % 2 != 0) h = Mix(h, pixels_[n - 1]);
    out_.run_hash = Mix(out_.run_hash, h);
    if (frame % kCheckpointFrames == 0) out_.checkpoints.push_back(out_.run_hash);
    return rule_.OnFrame(pc.keyboard(), frame);
  }

 private:
  host::FrameRule rule_;
  Observed& out_;
  std::vector<std::uint32_t> pixels_;
};

struct Script {
  const char* name;
  const char* keys;
  platform::DosDate date;
  bool card;
  bool wav;
};

std::uint64_t HashFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t h = kFnvOffset;
  for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>(); ++it) {
    h = Mix(h, static_cast<std::uint8_t>(*it));
  }
  return h;
}

Observed Play(const Script& script) {
  Observed out;
  auto machine = std::make_unique<host::Machine>(host::MachineConfig{.date = script.date, .card = script.card},
                                                 assets::EmbeddedSet());
  platform::Pc* pc = &machine->pc();

  host::KeyScriptResult keys = host::ParseKeyScript(script.keys);
  EXPECT_EQ(keys.error, "") << script.name;
  FrameHasher hasher(std::move(keys.events), out);
  pc->SetHost(&hasher);
  hasher.Start(*pc);

  host::WavWriter wav;
  const std::filesystem::path wav_path =
      std::filesystem::temp_directory_path() / ("glassmag_golden_" + std::to_string(::getpid()) + ".wav");
  if (script.wav) {
    EXPECT_EQ(wav.Open(wav_path.string()), "");
  }
  HashingSink sink(script.wav ? &wav : nullptr);
  pc->SetAudioSink(&sink);

  const platform::RunResult result = machine->Run();
  out.exited = result.exited;
  out.frames = pc->Frames();
  if (pc->gf1() != nullptr) pc->gf1()->Flush();
  pc->SetAudioSink(nullptr);
  out.sound = sink.hash();
  out.samples = sink.samples();
  if (script.wav) {
    EXPECT_EQ(wav.Close(), "");
    out.wav = HashFile(wav_path);
    std::filesystem::remove(wav_path);
  }
  return out;
}

struct Expected {
  const char* name;
  std::uint64_t frames;
  std::uint64_t run_hash;
  std::vector<std::uint64_t> checkpoints;
  std::uint64_t sound;
  std::uint64_t samples;
  std::uint64_t wav;  // 0: no WAV for this run
};

// The title and a stray key before the keyboard filter; the reader typing a
// full page, the pause cut short by a held key, the wipe, text changes with
// cross-fades and a held text key; the picture screen and back; the seasonal
// page; no card.
const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"title", "1:a 400:esc", {2026, 6, 1, 1}, true, false},
      {"reader", "400:1 1250:+a 1262:-a 1450:2 1600:+f3 1640:-f3 1800:esc", {2026, 6, 1, 1}, true, true},
      {"picture", "400:tab 700:tab 900:2 1000:tab 1300:3 1500:esc", {2026, 6, 1, 1}, true, false},
      {"seasonal", "400:f2 1300:esc", {2026, 12, 24, 4}, true, false},
      {"no_card", "600:1 1000:tab 1200:esc", {2026, 6, 1, 1}, false, false},
  };
  return scripts;
}

const std::vector<Expected>& Recorded() {
  static const std::vector<Expected> recorded = {
      // clang-format off
      {"title", 455, 0x144D97196C1FC893ULL,
       {0x46B3E71D91D4E77BULL, 0xFBF1C462FEDEA404ULL, 0x762FF25393F08804ULL, 0x20FD5A8D57BD6C04ULL,
        0xF0BC010119BC5004ULL, 0x23D0A9B2AFE53404ULL, 0x462D4F4EB5FCBD7AULL},
       0x2C896B781E28A0D4ULL, 287723, 0},
      {"reader", 1826, 0x7216FADDCA180158ULL,
       {0x46B3E71D91D4E77BULL, 0xFBF1C462FEDEA404ULL, 0x762FF25393F08804ULL, 0x20FD5A8D57BD6C04ULL,
        0xF0BC010119BC5004ULL, 0x23D0A9B2AFE53404ULL, 0x462D4F4EB5FCBD7AULL, 0x1FBAE8B2D17D8424ULL,
        0xC00714C2E665565DULL, 0x5AA7F32CD8962C15ULL, 0x43743FC458B05D4EULL, 0x816C9732C90DD75CULL,
        0x3C74FCFEA1B4570CULL, 0x8E0C1B4CB03B65F9ULL, 0xC6F604915AA4878CULL, 0x7BA73AE4E1ECE81FULL,
        0x9E5619E8A26EA022ULL, 0xA111833F99A9E6F4ULL, 0x5C4B503854A10BECULL, 0x900F42ECE92F98FAULL,
        0xADF2FEF521F62B7FULL, 0xC0382E88720B9400ULL, 0xD5D1D68CA8DDD81EULL, 0xDF549FCB32211564ULL,
        0xBC680749EC699374ULL, 0xBE5C35B1A6C34AF4ULL, 0xF68BC4EBF1CAE6B6ULL, 0x1AEACAC402E3BDB4ULL},
       0x8318254858CB8AB0ULL, 1170322, 0x5A1F6DB31A4B8437ULL},
      {"picture", 1526, 0xE94EBE6605B4E328ULL,
       {0x46B3E71D91D4E77BULL, 0xFBF1C462FEDEA404ULL, 0x762FF25393F08804ULL, 0x20FD5A8D57BD6C04ULL,
        0xF0BC010119BC5004ULL, 0x23D0A9B2AFE53404ULL, 0x462D4F4EB5FCBD7AULL, 0xC29A67F5BCA13697ULL,
        0xAF171A18456BEE6FULL, 0x5923E23D3FB05F8AULL, 0xECDA29D5FCAC84DAULL, 0x78EC682A17B9FBAFULL,
        0x79F8B371F1971CBDULL, 0xCFE6C7B9FD2F5342ULL, 0xC1F70462AFAE8936ULL, 0x17D9BC3643962FB3ULL,
        0x5C54530BE880B135ULL, 0x3F03F01A36749215ULL, 0xB14E12EAEAB64EC0ULL, 0x79B8F9E75E6B4701ULL,
        0xCB413D107C946FE5ULL, 0x34BB8FBB996F7B12ULL, 0x5608DC2C0867925AULL},
       0xD9B83891D31321B6ULL, 909263, 0},
      {"seasonal", 1339, 0x2B17EBCC6FB7AB44ULL,
       {0x46B3E71D91D4E77BULL, 0xFBF1C462FEDEA404ULL, 0x762FF25393F08804ULL, 0x20FD5A8D57BD6C04ULL,
        0xF0BC010119BC5004ULL, 0x23D0A9B2AFE53404ULL, 0x462D4F4EB5FCBD7AULL, 0x8B7796164AA0B702ULL,
        0xB2DD236A9FDAA621ULL, 0xD2DC4DEEF39819B5ULL, 0x75B27C1960C149E0ULL, 0x241A5A118BA53368ULL,
        0x089E4E1E1DBAD8E7ULL, 0x984E25B488FCEA3CULL, 0x31E5E37A008BEECEULL, 0x2ECA6CFE41E8763DULL,
        0x0C267022EDFD9094ULL, 0x7D00E627A6902C3BULL, 0x6132A0874EA09FCAULL, 0x33C2F0900FAF7229ULL},
       0xC7E408699F5CE005ULL, 856809, 0},
      {"no_card", 1202, 0xBECD6F99BCC831B7ULL,
       {0x1973F7C7C2F53C43ULL, 0xF69611B1B2285203ULL, 0x2DDE73D2EDDE76C3ULL, 0xB09CBFE246516C83ULL,
        0x6BE9FAED3CC5FCBDULL, 0x85BDB912FBD4C2C9ULL, 0xEFCBE17BE5B038C1ULL, 0x2167440508C3E3C1ULL,
        0xE790B11065F996C1ULL, 0x15A3F67E979BACC9ULL, 0xC8230E50C1A98BAEULL, 0x6D1E4EF073E5235FULL,
        0x26847DFEA6016779ULL, 0x14BF0665E452849DULL, 0xEA4BDD316A3FF945ULL, 0xA0379967F06767C5ULL,
        0x2EC292CF81A77B12ULL, 0xD8A107C274C95727ULL},
       0x14650FB0739D0383ULL, 0, 0},
      // clang-format on
  };
  return recorded;
}

const Expected* RecordedFor(const char* name) {
  for (const Expected& e : Recorded()) {
    if (std::string(e.name) == name) return &e;
  }
  return nullptr;
}

std::string Hex(std::uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llXULL", static_cast<unsigned long long>(v));
  return text;
}

void Print(const Script& s, const Observed& o) {
  std::printf("      {\"%s\", %llu, %s,\n       {", s.name, static_cast<unsigned long long>(o.frames),
              Hex(o.run_hash).c_str());
  for (std::size_t i = 0; i < o.checkpoints.size(); ++i) {
    std::printf("%s%s", i == 0 ? "" : (i % 4 == 0 ? ",\n        " : ", "), Hex(o.checkpoints[i]).c_str());
  }
  std::printf("},\n       %s, %llu, %s},\n", Hex(o.sound).c_str(), static_cast<unsigned long long>(o.samples),
              s.wav ? Hex(o.wav).c_str() : "0");
}

class GoldenRuns : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GoldenRuns, FramesAndSoundAreUnchanged) {
  const Script& script = Scripts()[GetParam()];
  const Observed o = Play(script);
  if (std::getenv("GLASSMAG_GOLDEN_PRINT") != nullptr) Print(script, o);
  const Expected* expected = RecordedFor(script.name);
  ASSERT_NE(expected, nullptr) << "nothing recorded for " << script.name;
  const Expected& g = *expected;
  EXPECT_TRUE(o.exited) << "the script should end the program before frame " << kFrameLimit;
  EXPECT_EQ(o.frames, g.frames);
  for (std::size_t i = 0; i < g.checkpoints.size(); ++i) {
    const std::uint64_t got = i < o.checkpoints.size() ? o.checkpoints[i] : 0;
    if (got != g.checkpoints[i]) {
      ADD_FAILURE() << "the first different frame is in frames " << i * kCheckpointFrames + 1 << ".."
                    << (i + 1) * kCheckpointFrames;
      break;
    }
  }
  EXPECT_EQ(Hex(o.run_hash), Hex(g.run_hash)) << "frames";
  EXPECT_EQ(o.samples, g.samples);
  EXPECT_EQ(Hex(o.sound), Hex(g.sound)) << "sound as the card hands it over";
  EXPECT_EQ(Hex(o.wav), Hex(g.wav)) << "WAV file bytes";
}

std::string RunName(const ::testing::TestParamInfo<std::size_t>& info) { return Scripts()[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenRuns, ::testing::Range<std::size_t>(0, Scripts().size()), RunName);

}  // namespace
}  // namespace glassmag::testing
