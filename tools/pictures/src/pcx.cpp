/*
 * Writes and reads the 8-bit run-length PCX used for the title picture. encode_pcx splits the
 * image into per-row runs with split_runs and checks that their shortest encoding, which
 * natural_rle_bytes counts, fits the fixed size rle_bytes. It then pads the stream to exactly that
 * size by writing parts of longer runs as literal bytes, and ends the file with a 0x0C marker and
 * a 256-colour palette. decode_pcx reads such a file back into a fixed-size title image and can
 * also return its palette.
 */
#include <stdexcept>

#include "formats.hpp"

namespace pictures {
namespace {

// Kept at 63 because the count shares a byte with the 0xC0 flag and has only six bits.
constexpr int kMaxRun = 63;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::uint8_t kPaletteMarker = 0x0C;

struct Run {
    std::uint8_t value;
    int count;
};

// Little-endian: the low byte goes at `at` and the high byte after it.
void put16(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Row by row, runs of at most 63 equal pixels; a run never crosses a row end.
std::vector<Run> split_runs(const IndexedImage& image) {
    std::vector<Run> runs;
    for (int y = 0; y < image.height; ++y) {
        int x = 0;
        while (x < image.width) {
            std::uint8_t v = image.at(x, y);
            int n = 1;
            while (x + n < image.width && n < kMaxRun && image.at(x + n, y) == v) ++n;
            runs.push_back({v, n});
            x += n;
        }
    }
    return runs;
}

} // namespace

std::size_t natural_rle_bytes(const IndexedImage& image) {
    std::size_t natural = 0;
    // A single pixel costs one literal byte; any longer run costs a flag byte plus a value byte.
    // Example: a row of five equal pixels followed by one other pixel costs 2 + 1 = 3 bytes.
    for (const Run& r : split_runs(image)) natural += r.count == 1 ? 1 : 2;
    return natural;
}

Bytes encode_pcx(const IndexedImage& image, const std::array<Rgb, 256>& palette, std::size_t rle_bytes) {
    // Values below 64 never have the two top bits set, so each one can be written as a plain
    // literal byte without being read back as a run header.
    for (std::uint8_t v : image.pixels)
        if (v >= kTitleColours) throw std::runtime_error("title: pixel value " + std::to_string(v) + " is not below 64");
    std::vector<Run> runs = split_runs(image);
    std::size_t natural = natural_rle_bytes(image);
    if (natural > rle_bytes)
        throw std::runtime_error("title: run-length data needs " + std::to_string(natural) + " bytes, more than " +
                                 std::to_string(rle_bytes));

    // Pad to the exact length: a run of n written as k literals plus a run of
    // n - k costs k bytes more, a run written wholly as literals n - 2 more.
    std::size_t missing = rle_bytes - natural;
    std::vector<int> literal_tail(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size() && missing > 0; ++i) {
        int n = runs[i].count;
        // Runs of 1 are already literal, and a run of 2 costs 2 bytes either way, so only runs of
        // 3 or more can add bytes.
        if (n < 3) continue;
        if (missing >= static_cast<std::size_t>(n - 2)) {
            literal_tail[i] = n;
            missing -= static_cast<std::size_t>(n - 2);
        } else {
            // Example: with 4 bytes missing and a run of 10, 4 < 8, so 4 pixels go out as literals
            // after a run of 6. That is 2 + 4 = 6 bytes instead of 2.
            literal_tail[i] = static_cast<int>(missing);
            missing = 0;
        }
    }
    // Thrown when the runs of 3 or more, all written as literals, still leave the stream short.
    if (missing > 0) throw std::runtime_error("title: too few runs to pad the data to its fixed length");

    Bytes out(kPcxHeaderBytes, 0);
    out[0] = 0x0A; // manufacturer
    out[1] = 5;    // version
    out[2] = 1;    // run-length encoding
    out[3] = 8;    // bits per pixel
    // The X and Y minimum fields stay zero, so the maximum fields hold the last column and the
    // last row.
    put16(out, 8, image.width - 1);
    put16(out, 10, image.height - 1);
    put16(out, 12, 320); // resolution fields
    put16(out, 14, 200);
    // Only the first 16 colours fit the header's palette field; the full palette follows the pixel
    // data.
    for (std::size_t i = 0; i < 16; ++i) {
        out[16 + 3 * i] = palette[i].r;
        out[17 + 3 * i] = palette[i].g;
        out[18 + 3 * i] = palette[i].b;
    }
    out[65] = 1; // planes
    // Bytes per line equals the width because there is one plane of 8-bit pixels.
    put16(out, 66, image.width);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        int as_run = r.count == literal_tail[i] ? 0 : r.count - literal_tail[i];
        int literals = r.count - as_run;
        // An untouched single-pixel run would give a one-pixel run header, so it is written as one
        // literal instead.
        if (as_run == 1) {
            ++literals;
            as_run = 0;
        }
        // The count sits in the low six bits of the flag byte, and the pixel value follows.
        if (as_run > 0) out.insert(out.end(), {static_cast<std::uint8_t>(kRunFlag | as_run), r.value});
        out.insert(out.end(), static_cast<std::size_t>(literals), r.value);
    }
    // The marker and the 768 palette bytes make the 769-byte tail that decode_pcx expects at the
    // end of the file.
    out.push_back(kPaletteMarker);
    for (const Rgb& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
    return out;
}

IndexedImage decode_pcx(const Bytes& data, std::array<Rgb, 256>* palette) {
    if (data.size() < kPcxHeaderBytes + 769) throw std::runtime_error("title: file too short");
    // The size is always the title size, whatever the header's dimension fields say.
    IndexedImage image(kTitleWidth, kTitleHeight, 0);
    std::size_t pos = kPcxHeaderBytes;
    std::size_t n = 0;
    const std::size_t total = image.pixels.size();
    // Run data ends where the 769-byte palette tail begins.
    const std::size_t stream_end = data.size() - 769;
    while (n < total) {
        if (pos >= stream_end) throw std::runtime_error("title: run-length data ends early");
        std::uint8_t b = data[pos++];
        // Only the top bit is tested, and the count comes from the low six bits. A count of 0
        // consumes two bytes and writes nothing, and a run that would pass the last pixel is cut
        // off.
        if (b & 0x80) {
            if (pos >= stream_end) throw std::runtime_error("title: run header at the end of the data");
            std::uint8_t v = data[pos++];
            for (int i = 0; i < (b & 0x3F) && n < total; ++i) image.pixels[n++] = v;
        } else {
            image.pixels[n++] = b;
        }
    }
    if (data[stream_end] != kPaletteMarker) throw std::runtime_error("title: no palette marker after the data");
    // A null palette pointer skips copying the palette, but the marker is still checked.
    if (palette)
        for (std::size_t i = 0; i < 256; ++i)
            (*palette)[i] = {data[stream_end + 1 + 3 * i], data[stream_end + 2 + 3 * i], data[stream_end + 3 + 3 * i]};
    return image;
}

} // namespace pictures
