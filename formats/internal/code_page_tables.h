// Tables made by tools/code_pages/make_tables.py (formats/code_page_tables.cpp
// is its output; run it again to change them): the upper halves of the DOS
// code pages a set may be written in, and what the checks say and fold of
// each character those pages hold.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace glassmag::formats {

inline constexpr std::size_t kPageCount = 5;

// Bytes 80h..FFh of one code page as Unicode.
struct PageHalf {
  std::uint16_t number;
  std::array<char32_t, 128> high;
};

// `lower` and `base` are 0 where the character has no lower case or no
// accents to drop.
struct CharacterFacts {
  char32_t code;
  char32_t lower;
  char32_t base;
  const char* name;
};

extern const std::array<PageHalf, kPageCount> kPageHalves;

// Sorted by code.
std::span<const CharacterFacts> AllCharacterFacts();

}  // namespace glassmag::formats
