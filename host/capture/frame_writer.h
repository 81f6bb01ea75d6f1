// Saving frames: PNG (libpng) or binary PPM, from 0xFFRRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glassmag::host {

enum class ImageFormat { kPng, kPpm };

// Returns an empty string on success, else what went wrong (with the path).
// `one_of_many`: one of a run's frames, in a folder cleaned once by
// CleanFrameFolder rather than looked through for every frame.
std::string WriteImage(const std::string& path, ImageFormat format, int width, int height,
                       const std::vector<std::uint32_t>& argb, bool one_of_many = false);

// Removes the temporaries killed runs left in the frames' folder `dir`.
void CleanFrameFolder(const std::string& dir);

// "DIR/frame-000123.png"
std::string FramePath(const std::string& dir, std::uint64_t frame, ImageFormat format);

}  // namespace glassmag::host
