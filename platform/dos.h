// The DOS services the program uses (int 21h).
//
// | AH  | service                                                        |
// |-----|----------------------------------------------------------------|
// | 09h | print a string ended by "$" (to the screen and standard output) |
// | 2Ah | get date: CX year, DH month, DL day, AL day of the week        |
// | 4Ch | terminate with a return code                                   |
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glassmag::platform {

struct DosDate {
  std::uint16_t year = 2026;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t weekday = 0;  // 0 = Sunday
};

// Day of the week of a Gregorian date (0 = Sunday).
std::uint8_t WeekdayOf(int year, int month, int day);
// The date with its weekday filled in; false when it is not a real date.
bool MakeDate(int year, int month, int day, DosDate& out);

// The bytes of a "$"-terminated string that DOS prints: everything before the
// first "$", or the whole span when there is none.
std::span<const std::uint8_t> DollarString(std::span<const std::uint8_t> text);

}  // namespace glassmag::platform
