// make_font: turns a glyph sheet into the binary font the emulator and the reader load.
//
//   make_font <sheet> <out.bin> [--preview <out.pgm>] [--scale <n>] [--sample <text>]...
//
// Exit status 0 on success, 1 on a bad sheet or I/O failure, 2 on bad arguments.
#include "preview.h"
#include "sheet.h"

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

void Usage() {
  std::cerr << "usage: make_font <sheet> <out.bin> [--preview <out.pgm>] [--scale <n>] "
               "[--sample <text>]...\n";
}

void WriteBinary(const glassmag::tools::fonts::Sheet& sheet, const std::string& path) {
  std::vector<char> bytes;
  for (const auto& glyph : sheet.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path + ": cannot write font");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string preview_path;
  glassmag::tools::fonts::PreviewOptions preview;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--preview" && has_value) {
      preview_path = argv[++i];
    } else if (arg == "--sample" && has_value) {
      preview.samples.emplace_back(argv[++i]);
    } else if (arg == "--scale" && has_value) {
      try {
        preview.scale = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        std::cerr << "make_font: --scale needs a number\n";
        return kExitUsage;
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << "make_font: unknown or incomplete option " << arg << "\n";
      Usage();
      return kExitUsage;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    Usage();
    return kExitUsage;
  }
  try {
    const auto sheet = glassmag::tools::fonts::LoadSheet(positional[0]);
    WriteBinary(sheet, positional[1]);
    if (!preview_path.empty()) glassmag::tools::fonts::WritePreview(sheet, preview, preview_path);
  } catch (const std::exception& error) {
    std::cerr << "make_font: " << error.what() << "\n";
    return kExitBadInput;
  }
  return 0;
}
