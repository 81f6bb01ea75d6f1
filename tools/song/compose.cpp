// compose_song: reads the song's text score, synthesizes its instruments and
// writes the S3M module that the magazine plays.
//   compose_song SCORE OUTPUT
#include "module.h"
#include "score.h"
#include "synth.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "files/output_file.h"
#include "formats/s3m.h"

// Runs score, samples, module and file in that order; samples are built in the order of
// score.instruments, so BuildModule can pair each recipe with its sample by index. A wrong
// argument count exits 2; any exception from reading the score onward exits 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: compose_song SCORE OUTPUT.s3m\n";
    return 2;
  }
  try {
    glassmag::tools::song::Score score = glassmag::tools::song::ReadScore(argv[1]);
    std::vector<glassmag::tools::song::Sample> samples;
    for (const auto& recipe : score.instruments) samples.push_back(glassmag::tools::song::Synthesize(recipe));
    glassmag::tools::song::ModuleStats stats;
    std::vector<std::uint8_t> bytes = glassmag::tools::song::BuildModule(score, samples, stats);
    // The size limit is tested before writing, so an oversized module never reaches OUTPUT.
    if (bytes.size() > glassmag::formats::kS3mMagazineSongBytes)
      throw std::runtime_error(std::string(argv[1]) + ": module is " + std::to_string(bytes.size()) +
                               " bytes, more than " + std::to_string(glassmag::formats::kS3mMagazineSongBytes));
    // WriteWholeFile reports failure as a nonempty message, which is thrown to reach the exit-1
    // path.
    if (std::string error = glassmag::files::WriteWholeFile(argv[2], bytes); !error.empty()) {
      throw std::runtime_error(error);
    }
    std::cout << argv[2] << ": " << stats.file_bytes << " bytes; " << stats.instruments << " instruments, "
              << stats.sample_bytes << " sample bytes; " << stats.patterns << " patterns, " << stats.pattern_bytes
              << " pattern bytes; " << stats.orders << " order entries\n";
  } catch (const std::exception& e) {
    std::cerr << "compose_song: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
