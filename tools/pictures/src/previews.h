#pragma once
#include <string>
#include <vector>

#include "pictures.h"

namespace glassmag::tools::pictures {

// Writes PNG previews of the pictures as the reader shows them (sample text,
// the tinted band, the seasonal overlay, the picture screen with a few
// bright lines) into `dir`; returns the paths written.
std::vector<std::string> WritePreviews(const std::string& dir, const IndexedImage& background,
                                       const IndexedImage& christmas, const TitlePage& title,
                                       const ScreenPicture& screen);

}  // namespace glassmag::tools::pictures
