// The version --version prints: the project's, with the commit it was built
// from where the build knows it.
#pragma once

#include <string>

#if __has_include("host/version.h")
#include "host/version.h"
#endif

namespace glassmag::player {

inline std::string VersionText() {
#if __has_include("host/version.h")
  std::string text = glassmag::host::kVersion;
  if (*glassmag::host::kCommit != '\0') text += std::string(" (") + glassmag::host::kCommit + ")";
  return text;
#else
  return "(version unknown)";
#endif
}

}  // namespace glassmag::player
