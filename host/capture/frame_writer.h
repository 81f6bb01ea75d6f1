// Saving frames: PNG (libpng) or binary PPM, from 0xFFRRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glassmag::host {

enum class ImageFormat { kPng, kPpm };

// Returns an empty string on success, else what went wrong (with the path).
std::string WriteImage(const std::string& path, ImageFormat format, int width, int height,
                       const std::vector<std::uint32_t>& argb);

// "DIR/frame-000123.png"
std::string FramePath(const std::string& dir, std::uint64_t frame, ImageFormat format);

}  // namespace glassmag::host
