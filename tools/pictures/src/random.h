#pragma once
#include <cstdint>

namespace glassmag::tools::pictures {

// Small fixed-seed generator (xorshift32): the pictures must come out the same
// on every machine, so nothing here may depend on the standard library's engines.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}

  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform integer in [0, bound).
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint32_t>(bound)); }
  // Uniform value in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 8) / 16777216.0; }
  double Between(double lo, double hi) { return lo + (hi - lo) * Unit(); }

 private:
  std::uint32_t state_;
};

}  // namespace glassmag::tools::pictures
