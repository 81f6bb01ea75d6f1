#pragma once
#include <cstdint>

namespace glassmag::tools::pictures {

// Small fixed-seed generator (xorshift32): the pictures must come out the same
// on every machine, so nothing here may depend on the standard library's engines.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}

  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform integer in [0, bound).
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint32_t>(bound)); }
  // Uniform value in [0, 1).
  double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }
  double between(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint32_t state_;
};

}  // namespace glassmag::tools::pictures
