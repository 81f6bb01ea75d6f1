// Writes the fixed-ratio filter's tables of the usual rates as C++ source
// (host/audio/polyphase_table.h), run by the build: the same code builds
// them as a program would at run time, and each float is written exactly.
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "host/audio/polyphase_table.h"
#include "platform/gf1.h"

namespace {

using glassmag::host::RateRatio;

constexpr int kDriverVoices = 16;  // the card's voices as the magazine and the player run it
constexpr std::uint32_t kUsualRatesHz[] = {44'100, 48'000, 96'000};

bool Write(std::FILE* out, const std::vector<RateRatio>& ratios) {
  std::fprintf(out, "// Made by host/audio/make_polyphase_tables.cpp when the program is built.\n");
  std::fprintf(out, "#include <iterator>\n\n#include \"host/audio/polyphase_table.h\"\n\n");
  std::fprintf(out, "namespace glassmag::host {\nnamespace {\n\n");
  for (std::size_t t = 0; t < ratios.size(); ++t) {
    const std::vector<float> rows = BuildPolyphaseRows(ratios[t], glassmag::host::PolyphaseWindowPath::kPlain);
    std::fprintf(out, "alignas(64) constexpr float kRows%zu[] = {\n", t);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::fprintf(out, "%af,%s", static_cast<double>(rows[i]), i % 8 == 7 ? "\n" : " ");
    }
    std::fprintf(out, "};\n\n");
  }
  std::fprintf(out, "constexpr RateRatio kRatios[] = {");
  for (const RateRatio& r : ratios) std::fprintf(out, "{%u, %u}, ", r.up, r.down);
  std::fprintf(out, "};\nconstexpr std::span<const float> kTables[] = {");
  for (std::size_t t = 0; t < ratios.size(); ++t) std::fprintf(out, "kRows%zu, ", t);
  std::fprintf(out,
               "};\n\n}  // namespace\n\n"
               "std::span<const RateRatio> BuiltInPolyphaseRatios() { return kRatios; }\n\n"
               "std::span<const float> BuiltInPolyphaseRows(RateRatio ratio) {\n"
               "  for (std::size_t t = 0; t < std::size(kRatios); ++t) {\n"
               "    if (kRatios[t].up == ratio.up && kRatios[t].down == ratio.down) return kTables[t];\n"
               "  }\n  return {};\n}\n\n}  // namespace glassmag::host\n");
  return std::ferror(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_polyphase_tables OUTPUT.cpp\n");
    return 2;
  }
  std::vector<RateRatio> ratios;
  for (const std::uint32_t hz : kUsualRatesHz) {
    // As PolyphaseResampler::SmallRatio reduces it (a test checks that these are its ratios).
    const std::uint64_t up = std::uint64_t{hz} * kDriverVoices;
    const std::uint64_t down = glassmag::platform::Gf1::kMasterClockHz;
    const std::uint64_t common = std::gcd(up, down);
    ratios.push_back({static_cast<std::uint32_t>(up / common), static_cast<std::uint32_t>(down / common)});
  }
  const std::string path = argv[1];
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr || !Write(out, ratios) || std::fclose(out) != 0) {
    std::fprintf(stderr, "make_polyphase_tables: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
