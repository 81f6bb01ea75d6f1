// compose_song: reads the song's text score, synthesizes its instruments and
// writes the S3M module that the magazine plays.
//   compose_song SCORE OUTPUT
#include "module.hpp"
#include "score.hpp"
#include "synth.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxModuleBytes = 48000;  // the space the magazine keeps for its music

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: compose_song SCORE OUTPUT.s3m\n";
        return 2;
    }
    try {
        song::Score score = song::read_score(argv[1]);
        std::vector<song::Sample> samples;
        for (const auto& recipe : score.instruments) samples.push_back(song::synthesize(recipe));
        song::ModuleStats stats;
        std::vector<std::uint8_t> bytes = song::build_module(score, samples, stats);
        if (bytes.size() > kMaxModuleBytes)
            throw std::runtime_error(std::string(argv[1]) + ": module is " + std::to_string(bytes.size()) +
                                     " bytes, more than " + std::to_string(kMaxModuleBytes));
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error(std::string(argv[2]) + ": cannot write");
        std::cout << argv[2] << ": " << stats.file_bytes << " bytes; " << stats.instruments << " instruments, "
                  << stats.sample_bytes << " sample bytes; " << stats.patterns << " patterns, " << stats.pattern_bytes
                  << " pattern bytes; " << stats.orders << " order entries\n";
    } catch (const std::exception& e) {
        std::cerr << "compose_song: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
