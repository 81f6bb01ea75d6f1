// Renders a font into a greyscale picture for eyeballing: every glyph in a grid,
// then sample lines set the way the font is shown on screen.
#pragma once

#include "sheet.h"

#include <string>
#include <vector>

namespace glassmag::tools::fonts {

struct PreviewOptions {
  int scale = 3;                     // screen pixels per font pixel
  std::vector<std::string> samples;  // one line each; empty = built-in samples
};

// Writes a binary PGM (P5); throws std::runtime_error when the file cannot be written.
void WritePreview(const Sheet& sheet, const PreviewOptions& options, const std::string& path);

}  // namespace glassmag::tools::fonts
