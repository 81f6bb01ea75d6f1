/*
 * Builds the band's sine table and triangle table once each, on the first call to SineTable or
 * TriangleTable, and hands out references to the same function-local statics. The sine uses 1024
 * steps per turn over 1280 entries, so entries from 1024 on are the start of a second turn.
 */
#include "reader/wave_tables.h"

#include <cmath>
#include <numbers>

namespace glassmag::reader {
namespace {

constexpr double kAmplitude = 255.0;

std::array<std::int16_t, kSineEntries> MakeSine() {
  std::array<std::int16_t, kSineEntries> table{};
  for (int i = 0; i < kSineEntries; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / kFullTurn;
    // For example, i = 256 gives sin(pi/2) = 1, so the entry is 255; i = 1280 is never reached.
    table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(angle)));
  }
  return table;
}

std::array<std::int16_t, kTriangleEntries> MakeTriangle() {
  std::array<std::int16_t, kTriangleEntries> table{};
  for (int i = 0; i < kTriangleEntries; ++i) {
    int v = i;
    // i = 300 gives 212; i = 900 gives 512 - 900 first and is then overwritten by 900 - 1024 =
    // -124; i = 768 stays at -256.
    if (i > 256) v = 512 - i;
    if (i > 768) v = i - 1024;
    table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
  }
  return table;
}

}  // namespace

// Immutable after their first use; every magazine reads the same values.
const std::array<std::int16_t, kSineEntries>& SineTable() {
  static const auto table = MakeSine();
  return table;
}

const std::array<std::int16_t, kTriangleEntries>& TriangleTable() {
  static const auto table = MakeTriangle();
  return table;
}

}  // namespace glassmag::reader
