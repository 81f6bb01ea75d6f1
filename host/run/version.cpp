/*
 * Joins the program's name and kVersion, and adds the commit in parentheses only when kCommit is
 * not empty.
 */
#include "host/run/version.h"

#include "host/run/version_build.h"

namespace glassmag::host {

std::string VersionText(const std::string& program) {
  std::string text = program + " " + kVersion;
  if (kCommit[0] != '\0') text += std::string(" (git ") + kCommit + ")";
  return text;
}

}  // namespace glassmag::host
