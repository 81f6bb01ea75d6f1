// The example sets under examples/ as a maker finds them: each loads with no
// warning and runs frame for frame as recorded. Their frames are their own;
// the magazine's golden runs (golden_test.cpp) are untouched by them.
//
// A change to an example set's files changes its frames on purpose: record
// them again in the same commit, saying so:
//   GLASSMAG_EXAMPLES_PRINT=1 ./glassmag_example_tests
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "formats/asset_dir.h"
#include "formats/asset_load.h"
#include "host/run/frame_rule.h"
#include "host/run/key_script.h"
#include "host/run/machine.h"
#include "platform/pc.h"

namespace glassmag::testing {
namespace {

// The 64-bit FNV offset basis and prime; Mix applies the FNV-1a step to a whole 64-bit word rather
// than to a byte.
constexpr std::uint64_t kFnvOffset = 1469598103934665603ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
// A checkpoint every 256 frames narrows a mismatch to one window without recording every frame.
constexpr std::uint64_t kCheckpointFrames = 256;
constexpr std::uint64_t kFrameLimit = 6'000;  // every script ends long before

std::uint64_t Mix(std::uint64_t h, std::uint64_t word) { return (h ^ word) * kFnvPrime; }

// What one run produced, compared field by field with an Example.
struct Observed {
  bool exited = false;
  std::uint64_t frames = 0;
  std::uint64_t run_hash = kFnvOffset;
  std::vector<std::uint64_t> checkpoints;
};

// Hashes each rendered frame into Observed and feeds keys through the frame rule; Start must be
// called before the machine runs.
class FrameHasher : public platform::Host {
 public:
  FrameHasher(std::vector<host::KeyEvent> keys, Observed& out) : rule_(std::move(keys), kFrameLimit), out_(out) {}

  void Start(platform::Pc& pc) { rule_.Start(pc.keyboard()); }

  bool OnFrame(platform::Pc& pc, std::uint64_t frame) override {
    const auto size = pc.vga().DisplaySize();
    // Resized on every frame, since the display size is read anew each time.
    pixels_.resize(static_cast<std::size_t>(size.width) * size.height);
    pc.vga().Render(pixels_.data());
    // The size goes in first, width in the high half, so two frames with the same pixels in a
    // different shape hash differently.
    std::uint64_t h = Mix(kFnvOffset, static_cast<std::uint64_t>(size.width) << 32 | size.height);
    for (std::uint32_t p : pixels_) h = Mix(h, p);
    // run_hash chains every frame in order, so a difference in any frame changes the final value.
    out_.run_hash = Mix(out_.run_hash, h);
    // Frame numbers that are multiples of 256 store the chain so far as a checkpoint.
    if (frame % kCheckpointFrames == 0) out_.checkpoints.push_back(out_.run_hash);
    // The result comes from the frame rule, which holds the key script and the kFrameLimit bound.
    return rule_.OnFrame(pc.keyboard(), frame);
  }

 private:
  host::FrameRule rule_;
  Observed& out_;
  std::vector<std::uint32_t> pixels_;
};

// A recorded run: its expected frame count, its final run hash and its checkpoints, laid out the
// way Print writes them.
struct Example {
  const char* folder;  // under examples/
  const char* keys;    // each text typed for a while, then Esc
  std::uint64_t frames;
  std::uint64_t run_hash;
  std::vector<std::uint64_t> checkpoints;
};

// Built once; each entry has the same layout as one block of Print's output.
const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      // clang-format off
      {"cyrillic", "400:1 1500:2 2600:3 3700:esc", 3739, 0xC2FE29001D6FB28AULL,
       {0x21C9FFE8A0BEB726ULL, 0x739C407F334D4AB4ULL, 0x92D65B65CF82E99CULL, 0xC5149A28034A3750ULL,
        0xD7EECC97B0471220ULL, 0x5DBB5CEA7840B445ULL, 0xEC3543982A0A9E74ULL, 0xB2EF4991B66FB008ULL,
        0xF86D5A786FC17E68ULL, 0x81FDFC5C65ADF9ABULL, 0x370D942A5D0153E9ULL, 0xB3B88D1977E53B99ULL,
        0x15BD3524001C7D2EULL, 0xA70A0CE751FE19E2ULL}},
      {"greek", "400:1 1500:2 2600:3 3700:esc", 3726, 0x26EF4C7C520A82A5ULL,
       {0x21C9FFE8A0BEB726ULL, 0x8437417D9BA52E68ULL, 0x3DD8A0D103431773ULL, 0x2BC5CA89BD9986D3ULL,
        0xC88CFE42DCCA5DDCULL, 0xA2973BFDAF76EC0AULL, 0xD00ED47368C2C09DULL, 0x492F7D5CF8B2E10AULL,
        0x4DF94EDF40C5700CULL, 0xC823703ECF56C50CULL, 0x292D14F1D6DAD724ULL, 0x06D4EA6D1B4801D3ULL,
        0x1FFEA836D6DD4387ULL, 0x011F05D02F3C7BE3ULL}},
      {"polish", "400:1 1500:2 2600:3 3700:esc", 3726, 0x2DB1AA0F31E81BFFULL,
       {0x21C9FFE8A0BEB726ULL, 0x8BF5C05D7AD144D4ULL, 0x6BD9EDFFCAECAA98ULL, 0xFDB6D4FEEB441E7DULL,
        0xD5A64D0E1464AF7EULL, 0x35214F4C8B667385ULL, 0x51827ADE40AE854CULL, 0x4CF52447F8DE6CD7ULL,
        0x5878F40854E8DA5FULL, 0x09F8737CC578833FULL, 0xB8E77E3775B8872CULL, 0xEB665B5155837275ULL,
        0x39C6C7E38994583CULL, 0x354B88CB6A3E7E46ULL}},
      {"spanish", "400:1 1500:2 2600:3 3700:esc", 3738, 0x562DDC46DE8D8C0BULL,
       {0x21C9FFE8A0BEB726ULL, 0xB8C104D1BD1BAB1EULL, 0x65872E6B097318D0ULL, 0xEA96AC90789FF27BULL,
        0x4D8928200E646020ULL, 0xDC8F82DE684F62FFULL, 0xD4DC9EC3E401D1BCULL, 0xFECF5E2ABC4BE15EULL,
        0xFB4D4872D1F20DC9ULL, 0x0C6A440F2CB3A669ULL, 0x36C6EA57445D70C3ULL, 0x56B91140D95D2595ULL,
        0x35F8E3A8DE1B5083ULL, 0xFD51F470BE6D736CULL}},
      // clang-format on
  };
  return examples;
}

std::string Hex(std::uint64_t v) {
  char text[32];
  // Sixteen upper-case hex digits with the ULL suffix, the way the table entries are spelled.
  std::snprintf(text, sizeof text, "0x%016llXULL", static_cast<unsigned long long>(v));
  return text;
}

void Print(const Example& e, const Observed& o) {
  std::printf("      {\"%s\", \"%s\", %llu, %s,\n       {", e.folder, e.keys, static_cast<unsigned long long>(o.frames),
              Hex(o.run_hash).c_str());
  for (std::size_t i = 0; i < o.checkpoints.size(); ++i) {
    // Four checkpoints to a line, the layout of the table in Examples().
    std::printf("%s%s", i == 0 ? "" : (i % 4 == 0 ? ",\n        " : ", "), Hex(o.checkpoints[i]).c_str());
  }
  std::printf("}},\n");
}

class ExampleSets : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ExampleSets, LoadWithoutWarningsAndRunAsRecorded) {
  const Example& example = Examples()[GetParam()];
  formats::Report report;
  const formats::FileMap files =
      formats::ReadAssetDir(std::string(GLASSMAG_SOURCE_DIR) + "/examples/" + example.folder, report);
  const formats::AssetSet set = formats::LoadAssetSet(files, assets::EmbeddedSet(), report);
  // Any finding above a note fails the test: an example set must load with no warning.
  for (const formats::Finding& f : report.findings()) {
    EXPECT_EQ(f.severity, formats::Severity::kNote) << formats::FormatFinding(f);
  }

  Observed o;
  auto machine = std::make_unique<host::Machine>(host::MachineConfig{.date = {2026, 6, 1, 1}, .card = true}, set);
  host::KeyScriptResult keys = host::ParseKeyScript(example.keys);
  ASSERT_EQ(keys.error, "");
  FrameHasher hasher(std::move(keys.events), o);
  machine->pc().SetHost(&hasher);
  hasher.Start(machine->pc());
  o.exited = machine->Run().exited;
  o.frames = machine->pc().Frames();
  // Printed before any expectation, so recording works even while the values still differ.
  if (std::getenv("GLASSMAG_EXAMPLES_PRINT") != nullptr) Print(example, o);

  EXPECT_TRUE(o.exited) << "the script should end the program before frame " << kFrameLimit;
  EXPECT_EQ(o.frames, example.frames);
  for (std::size_t i = 0; i < example.checkpoints.size(); ++i) {
    // A missing checkpoint counts as 0, so a run that ends early fails at its first missing
    // window.
    const std::uint64_t got = i < o.checkpoints.size() ? o.checkpoints[i] : 0;
    if (got != example.checkpoints[i]) {
      // Only the first differing window is named, because the chained hash makes every later
      // checkpoint differ too.
      ADD_FAILURE() << "the first different frame is in frames " << i * kCheckpointFrames + 1 << ".."
                    << (i + 1) * kCheckpointFrames;
      break;
    }
  }
  // Compared as hex text, so that a failure shows both values in the table's spelling.
  EXPECT_EQ(Hex(o.run_hash), Hex(example.run_hash)) << "frames";
}

// Each instance is named after its folder.
std::string Name(const ::testing::TestParamInfo<std::size_t>& info) { return Examples()[info.param].folder; }

// One instance for each table entry, chosen by index.
INSTANTIATE_TEST_SUITE_P(Folders, ExampleSets, ::testing::Range<std::size_t>(0, Examples().size()), Name);

}  // namespace
}  // namespace glassmag::testing
