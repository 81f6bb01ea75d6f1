// Small helpers for building messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace glassmag::formats {

template <typename... Parts>
std::string Say(const Parts&... parts) {
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
}

// Levenshtein distance: how many single-character edits turn `a` into `b`,
// for the "did you mean" of a name typed wrong.
inline std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace glassmag::formats

#include "formats/finding.h"

namespace glassmag::formats {

// True when `report` gained an error after its first `from` findings.
inline bool ErrorsSince(const Report& report, std::size_t from) {
  const auto& all = report.findings();
  for (std::size_t i = from; i < all.size(); ++i) {
    if (all[i].severity == Severity::kError) return true;
  }
  return false;
}

}  // namespace glassmag::formats
