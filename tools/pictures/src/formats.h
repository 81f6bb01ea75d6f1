#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/pcx.h"
#include "formats/planar.h"
#include "image.h"
#include "palettes.h"

namespace glassmag::tools::pictures {

using glassmag::formats::Bytes;

// The fixed layouts, as the program reads them.
using glassmag::formats::kBackgroundBytes;
using glassmag::formats::kOverlayBytes;
using glassmag::formats::kOverlayGroundColour;
using glassmag::formats::kOverlayLeft;
using glassmag::formats::kOverlayRows;
using glassmag::formats::kOverlayWidth;
using glassmag::formats::kPageHeight;
using glassmag::formats::kPageWidth;
using glassmag::formats::kPcxHeaderBytes;
using glassmag::formats::kPlaneBytes;
using glassmag::formats::kRixBlankTailRows;
using glassmag::formats::kRixBytes;
using glassmag::formats::kRixHeaderBytes;
using glassmag::formats::kScreenHeight;
using glassmag::formats::kScreenWidth;
using glassmag::formats::kTitleBytes;
using glassmag::formats::kTitleColours;
using glassmag::formats::kTitleHeight;
using glassmag::formats::kTitleRleBytes;
using glassmag::formats::kTitleWidth;

// The converters live in the format library, where the program's importer
// uses them too. EncodePcx pads the run-length stream to exactly `rle_bytes`
// bytes and throws std::runtime_error when the picture does not fit.
using glassmag::formats::EncodePcx;
using glassmag::formats::NaturalRleBytes;
using glassmag::formats::PackBackground;
using glassmag::formats::PackBits;
using glassmag::formats::PackRix;
using glassmag::formats::UnpackBackground;
using glassmag::formats::UnpackBits;
using glassmag::formats::UnpackRix;

// Decodes the stream the way the title decoder does (bit 7 marks a run);
// throws std::runtime_error naming the first fault.
IndexedImage DecodePcx(const Bytes& data, std::array<Rgb, 256>* palette);

// Every finding of the format library's check of one of our pictures
// (named by its file: background.bin, christmas.bin, title.pcx,
// picture.rix), warnings too: our own pictures keep every rule.
std::vector<std::string> OwnPictureProblems(const std::string& file, const Bytes& data);

}  // namespace glassmag::tools::pictures
