// An asset set: the blocks the magazine reads, in the layouts it reads them,
// plus the tables a set may change. The embedded set, a folder of one's own
// and a packed program all reach the magazine as one of these.
#pragma once

#include <array>
#include <map>
#include <string>

#include "formats/finding.h"
#include "formats/image.h"
#include "formats/layout.h"
#include "formats/text.h"

namespace glassmag::formats {

struct TextColours {
  std::array<Dac6, kStoredColours> colours{};  // colour 0 is the typed text, 1..7 the background's
  Dac6 tint{};                                 // mixed half and half into 8..15 under the band
};

// The tables of the magazine a set may change; every field is given.
struct MagazineTables {
  CodePage code_page = CodePage::k437;  // what the charset's and texts' bytes are
  Charset charset{};
  std::array<TextColours, kTextCount> texts{};
  std::array<std::uint8_t, kTextCount> music_start_orders{};
  std::uint8_t picture_order = 0;
  // For readers who do not see the page: each text's language (a BCP 47
  // tag such as "en" or "fi") and what the picture screen shows. The
  // magazine never reads them; the web page's text layer and text view do.
  std::array<std::string, kTextCount> languages;
  std::string picture_description;
};

struct AssetSet {
  Bytes title;                          // PCX
  Bytes picture;                        // RIX3
  Bytes background;                     // three planes
  Bytes christmas;                      // one bit a pixel
  Bytes font;                           // 58 x 24 bytes
  std::array<Bytes, kTextCount> texts;  // NUL-terminated 64-byte lines
  Bytes song;                           // S3M
  MagazineTables tables;
};

// File name to content: a folder read into memory, or the files a packed
// program carries.
using FileMap = std::map<std::string, Bytes>;

}  // namespace glassmag::formats
