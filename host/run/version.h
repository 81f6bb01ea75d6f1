// The version lines both programs print for --version.
#pragma once

#include <string>

namespace glassmag::host {

// "glassmag 1.0.0 (git 0123456789ab)": the program, the project's version and
// the commit it was built from, when it was built from a git work tree.
std::string VersionText(const std::string& program);

}  // namespace glassmag::host
