// Small helpers for building messages.
#pragma once

#include <sstream>
#include <string>

namespace glassmag::formats {

template <typename... Parts>
std::string Say(const Parts&... parts) {
  std::ostringstream s;
  (s << ... << parts);
  return s.str();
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
