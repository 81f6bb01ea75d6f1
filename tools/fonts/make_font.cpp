// make_font: turns a glyph sheet into the binary font the emulator and the reader load,
// or puts a reader font for a set's own letters together from sheets.
//
//   make_font <sheet> <out.bin> [--preview <out.pgm>] [--scale <n>] [--sample <text>]...
//   make_font --compose <font.png|font.bin> --page <N> --characters <58 characters> <sheet>...
//
// With --compose the font is written through a temporary renamed into place,
// and the [font] lines of magazine.ini that go with it are printed.
//
// Exit status 0 on success, 1 on a bad sheet or I/O failure, 2 on bad arguments.
#include "compose.h"
#include "files/output_file.h"
#include "formats/finding.h"
#include "formats/picture_files.h"
#include "preview.h"
#include "sheet.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

void Usage() {
  std::cerr << "usage: make_font <sheet> <out.bin> [--preview <out.pgm>] [--scale <n>] "
               "[--sample <text>]...\n"
               "       make_font --compose <font.png|font.bin> --page <N> --characters <58 characters> "
               "<sheet>...\n";
}

struct Compose {
  std::string out;
  std::string page;
  std::string characters;
};

void WriteReplacing(const std::string& path, const glassmag::formats::Bytes& bytes) {
  const std::span<const std::uint8_t> parts[] = {bytes};
  const std::string error = glassmag::files::WriteWholeFile(path, parts);
  if (!error.empty()) throw std::runtime_error(error);
}

// The font for a set's own characters, and the lines that name them.
int RunCompose(const Compose& compose, const std::vector<std::string>& sheet_paths) {
  namespace formats = glassmag::formats;
  namespace fonts = glassmag::tools::fonts;
  const auto page = fonts::PageArgument(compose.page);
  if (!page) {
    std::cerr << "make_font: --page `" << formats::ShownSafely(compose.page)
              << "` is not a code page (the number alone, one of " << formats::PageNumbersListed() << ")\n";
    return kExitUsage;
  }
  if (sheet_paths.empty() || compose.characters.empty()) {
    Usage();
    return kExitUsage;
  }
  try {
    std::vector<fonts::Sheet> sheets;
    for (const std::string& path : sheet_paths) sheets.push_back(fonts::LoadSheet(path));
    const auto font = fonts::ComposeFont(compose.characters, *page, sheets);
    // Checked before the font is written: a font its lines cannot name is of no use.
    const std::string lines = fonts::FontSettingsLines(font, *page);
    const bool png = compose.out.size() > 4 && compose.out.substr(compose.out.size() - 4) == ".png";
    WriteReplacing(compose.out, png ? formats::FontToPng(font.font) : font.font);
    std::cout << lines;
  } catch (const std::exception& error) {
    std::cerr << "make_font: " << error.what() << "\n";
    return kExitBadInput;
  }
  return 0;
}

void WriteBinary(const glassmag::tools::fonts::Sheet& sheet, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  for (const auto& glyph : sheet.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  if (std::string error = glassmag::files::WriteWholeFile(path, bytes); !error.empty()) throw std::runtime_error(error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string preview_path;
  glassmag::tools::fonts::PreviewOptions preview;
  Compose compose;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--compose" && has_value) {
      compose.out = argv[++i];
    } else if (arg == "--page" && has_value) {
      compose.page = argv[++i];
    } else if (arg == "--characters" && has_value) {
      compose.characters = argv[++i];
    } else if (arg == "--preview" && has_value) {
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
  if (!compose.out.empty()) return RunCompose(compose, positional);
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
