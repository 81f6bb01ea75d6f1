// What a folder holds, for tests that check nothing of the user's was
// touched: each name with a plain file's bytes or a link's target.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace glassmag::testing {

inline std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Links as "-> target"; anything not a plain file as "(special)".
inline std::map<std::string, std::string> Listing(const std::filesystem::path& dir) {
  std::map<std::string, std::string> all;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    all[name] = e.is_symlink()        ? "-> " + std::filesystem::read_symlink(e.path()).string()
                : e.is_regular_file() ? Contents(e.path())
                                      : "(special)";
  }
  return all;
}

}  // namespace glassmag::testing
