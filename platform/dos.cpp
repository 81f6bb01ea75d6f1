/*
 * Date helpers and "$"-string trimming for the DOS services. MakeDate checks the range and the
 * month length before WeekdayOf fills in the weekday, so a date it returns is always consistent.
 */
#include "platform/dos.h"

#include <algorithm>

namespace glassmag::platform {

// Example: 1 January 2026 counts as year 2025, giving (2025 + 506 - 20 + 5 + 0 + 1) % 7 = 4, which
// is Thursday. Month must be 1..12, because it indexes the table.
std::uint8_t WeekdayOf(int year, int month, int day) {
  // Zeller-style count from a fixed Sunday, valid for the Gregorian calendar.
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  const int w = (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
  return static_cast<std::uint8_t>(w);
}

bool MakeDate(int year, int month, int day, DosDate& out) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > days) return false;
  out.year = static_cast<std::uint16_t>(year);
  out.month = static_cast<std::uint8_t>(month);
  out.day = static_cast<std::uint8_t>(day);
  out.weekday = WeekdayOf(year, month, day);
  return true;
}

// The result is a view into text; with no "$", find returns end and the whole span comes back.
std::span<const std::uint8_t> DollarString(std::span<const std::uint8_t> text) {
  const auto end = std::find(text.begin(), text.end(), static_cast<std::uint8_t>('$'));
  return text.first(static_cast<std::size_t>(end - text.begin()));
}

}  // namespace glassmag::platform
