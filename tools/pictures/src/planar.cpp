/*
 * Converts indexed images to and from three bit-plane layouts: the reader background, plain
 * one-bit masks, and the picture-screen RIX file. The background stores three whole planes one
 * after another, while RIX stores each row as four plane rows side by side after a header and a
 * 16-colour palette. Each pack function has an unpack function that reverses it. In every layout
 * pixel x is bit 7 - (x & 7) of byte x / 8, so the leftmost pixel is the high bit.
 */
#include <stdexcept>

#include "formats.hpp"

namespace pictures {
namespace {

constexpr int kPageRowBytes = kPageWidth / 8;
constexpr int kScreenPlaneRowBytes = kScreenWidth / 8;
// One RIX row holds the four plane rows back to back, with plane 0 first.
constexpr std::size_t kRixRowBytes = 4 * kScreenPlaneRowBytes;

void require_size(const IndexedImage& image, int w, int h, const char* what) {
    if (image.width != w || image.height != h)
        throw std::runtime_error(std::string(what) + ": picture must be " + std::to_string(w) + "x" + std::to_string(h));
}

} // namespace

// Bit p of each pixel goes into plane p. Only bits 0..2 are kept, so only colours 0..7 survive and
// any higher bits are dropped. The output starts zeroed and bits are only ORed in.
Bytes pack_background(const IndexedImage& page) {
    require_size(page, kPageWidth, kPageHeight, "background");
    Bytes out(kBackgroundBytes, 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                if ((page.at(x, y) >> p) & 1)
                    out[p * kPlaneBytes + static_cast<std::size_t>(y) * kPageRowBytes + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x & 7));
    return out;
}

// The size must match exactly. Each pixel is rebuilt by ORing in bit p from every plane that has
// it set.
IndexedImage unpack_background(const Bytes& data) {
    if (data.size() != kBackgroundBytes) throw std::runtime_error("background: wrong size");
    IndexedImage page(kPageWidth, kPageHeight, 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                if (data[p * kPlaneBytes + static_cast<std::size_t>(y) * kPageRowBytes + x / 8] & (0x80 >> (x & 7)))
                    page.at(x, y) = static_cast<std::uint8_t>(page.at(x, y) | (1 << p));
    return page;
}

// Sets a bit only where the pixel equals on_value; every other value becomes 0. Rows are rounded
// up to whole bytes, so a width of 10 takes 2 bytes per row with 6 bits unused.
Bytes pack_bits(const IndexedImage& image, std::uint8_t on_value) {
    const int row_bytes = (image.width + 7) / 8;
    Bytes out(static_cast<std::size_t>(row_bytes) * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) == on_value)
                out[static_cast<std::size_t>(y) * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    return out;
}

// Gives pixels 0 and 1, not on_value, so a mask packed with any other on_value does not come back
// unchanged.
IndexedImage unpack_bits(const Bytes& data, int width, int height) {
    const int row_bytes = (width + 7) / 8;
    if (data.size() != static_cast<std::size_t>(row_bytes) * height) throw std::runtime_error("bitmap: wrong size");
    IndexedImage image(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = (data[static_cast<std::size_t>(y) * row_bytes + x / 8] >> (7 - (x & 7))) & 1;
    return image;
}

Bytes pack_rix(const IndexedImage& image, const std::array<Dac6, 16>& palette) {
    require_size(image, kScreenWidth, kScreenHeight, "picture screen");
    // The header is a 10-byte tag-and-size block: the four tag bytes, the width and height
    // little-endian, then two further bytes as written. The 16 palette entries of 3 bytes each
    // follow at offset 10.
    Bytes out{'R', 'I', 'X', '3', kScreenWidth & 0xFF, kScreenWidth >> 8, kScreenHeight & 0xFF, kScreenHeight >> 8, 0xAB, 0x04};
    for (const Dac6& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
    // Zero-pads to the full file size so that the pixel bits can be ORed in at kRixHeaderBytes.
    out.resize(kRixBytes, 0);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int p = 0; p < 4; ++p)
            for (int x = 0; x < kScreenWidth; ++x)
                if ((image.at(x, y) >> p) & 1)
                    out[kRixHeaderBytes + y * kRixRowBytes + p * kScreenPlaneRowBytes + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x & 7));
    return out;
}

IndexedImage unpack_rix(const Bytes& data, std::array<Dac6, 16>* palette) {
    if (data.size() != kRixBytes) throw std::runtime_error("picture screen: wrong size");
    if (palette)
        for (std::size_t i = 0; i < 16; ++i) (*palette)[i] = {data[10 + 3 * i], data[11 + 3 * i], data[12 + 3 * i]};
    IndexedImage image(kScreenWidth, kScreenHeight, 0);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int p = 0; p < 4; ++p)
            for (int x = 0; x < kScreenWidth; ++x)
                if (data[kRixHeaderBytes + y * kRixRowBytes + p * kScreenPlaneRowBytes + x / 8] & (0x80 >> (x & 7)))
                    image.at(x, y) = static_cast<std::uint8_t>(image.at(x, y) | (1 << p));
    return image;
}

} // namespace pictures
