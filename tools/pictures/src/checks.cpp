/*
 * Checks the four picture files byte by byte against fixed layouts. Each check_* function takes
 * the raw file and returns readable problem lines, empty when the file passes. The size is tested
 * first, and a wrong size ends the check at once, so every later fixed offset stays inside the
 * data. The background is unpacked to look for colour 0 and then tested on its packed planes. The
 * title's header, run-length stream, marker and palette are checked in turn, and the picture
 * screen's header, palette and blank areas last. Several checks stop at the first fault of their
 * kind.
 */
#include <sstream>

#include "formats.hpp"

namespace pictures {
namespace {

// Each plane stores one bit per pixel, so a row takes one byte per 8 pixels.
constexpr int kPageRowBytes = kPageWidth / 8;

// The fold expression streams every argument in order, so numbers and text can be mixed freely in
// one message.
template <typename... Parts>
std::string say(const Parts&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    return s.str();
}

bool size_is(const Bytes& data, std::size_t expected, const char* what, std::vector<std::string>& problems) {
    if (data.size() == expected) return true;
    problems.push_back(say(what, ": size is ", data.size(), " bytes, expected ", expected));
    return false;
}

// Little-endian 16-bit read: for example, bytes 3Fh 01h give 319.
int read16(const Bytes& d, std::size_t at) { return d[at] | (d[at + 1] << 8); }

} // namespace

std::vector<std::string> check_background(const Bytes& data) {
    std::vector<std::string> problems;
    if (!size_is(data, kBackgroundBytes, "background", problems)) return problems;
    IndexedImage page = unpack_background(data);
    int zeros = 0;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            if (page.at(x, y) == 0 && zeros++ == 0)
                problems.push_back(say("background: pixel (", x, ",", y, ") uses colour 0, the text colour"));
    if (zeros > 1) problems.push_back(say("background: ", zeros, " pixels in all use colour 0"));
    for (int y = 0; y < kOverlayRows; ++y)
        for (int b = kOverlayLeft / 8; b < kPageRowBytes; ++b) {
            std::size_t at = static_cast<std::size_t>(y) * kPageRowBytes + b;
            // Every byte of the rectangle must have planes 0 and 1 all set and plane 2 clear. The
            // message calls this plain colour 3. The check stops at the first byte that differs.
            if (data[at] != 0xFF || data[kPlaneBytes + at] != 0xFF || data[2 * kPlaneBytes + at] != 0) {
                problems.push_back(say("background: row ", y, ", pixels ", 8 * b, "..", 8 * b + 7,
                                       " are not plain colour 3 (the seasonal rectangle)"));
                return problems;
            }
        }
    return problems;
}

std::vector<std::string> check_overlay(const Bytes& data) {
    std::vector<std::string> problems;
    // Only the size is checked for the overlay.
    size_is(data, kOverlayBytes, "christmas overlay", problems);
    return problems;
}

std::vector<std::string> check_title(const Bytes& data) {
    std::vector<std::string> problems;
    if (!size_is(data, kTitleBytes, "title", problems)) return problems;
    struct Field {
        std::size_t at;
        int size;
        int value;
        const char* name;
    };
    // The fixed header fields describe a 320×240, 8-bit, single-plane picture with 320 bytes per
    // line. Two-byte fields are read little-endian.
    static constexpr Field kFields[] = {
        {0, 1, 0x0A, "manufacturer"}, {1, 1, 5, "version"},       {2, 1, 1, "encoding"},     {3, 1, 8, "bits per pixel"},
        {4, 2, 0, "xmin"},            {6, 2, 0, "ymin"},          {8, 2, 319, "xmax"},       {10, 2, 239, "ymax"},
        {12, 2, 320, "h resolution"}, {14, 2, 200, "v resolution"}, {64, 1, 0, "reserved"}, {65, 1, 1, "planes"},
        {66, 2, 320, "bytes per line"}, {68, 2, 0, "palette type"},
    };
    for (const Field& f : kFields) {
        int v = f.size == 1 ? data[f.at] : read16(data, f.at);
        if (v != f.value) problems.push_back(say("title: header ", f.name, " at offset ", f.at, " is ", v, ", expected ", f.value));
    }
    for (std::size_t i = 70; i < kPcxHeaderBytes; ++i)
        if (data[i] != 0) {
            problems.push_back(say("title: header byte ", i, " is not zero"));
            break;
        }
    // The 256-colour palette starts one byte after the stream, past the marker byte.
    const std::size_t palette_at = kPcxHeaderBytes + kTitleRleBytes + 1;
    // The 48-byte header palette at offset 16 must repeat the first 16 colours of the 256-colour
    // palette.
    for (std::size_t i = 0; i < 48; ++i)
        if (data[16 + i] != data[palette_at + i]) {
            problems.push_back(say("title: header palette byte ", i, " differs from the 256-colour palette"));
            break;
        }

    // Walk the stream: runs C2..FF only, never across a row end, pixels below 64.
    std::size_t pos = kPcxHeaderBytes;
    const std::size_t end = kPcxHeaderBytes + kTitleRleBytes;
    const std::size_t total = static_cast<std::size_t>(kTitleWidth) * kTitleHeight;
    std::size_t n = 0;
    // `n` counts the pixels covered and `pos` is the stream offset. The walk stops when either the
    // image is full or the stream ends.
    while (n < total && pos < end) {
        std::uint8_t b = data[pos];
        if (b & 0x80) {
            int count = b & 0x3F;
            // Headers C0h and C1h would give runs of 0 and 1 pixels, which this title never uses.
            if (b < 0xC2) {
                problems.push_back(say("title: run header ", int(b), " at offset ", pos, " (only C2h..FFh allowed)"));
                return problems;
            }
            // A run header in the last stream byte has no value. Leaving the loop here makes the
            // size summary below report it.
            if (pos + 1 >= end) break;
            if (data[pos + 1] >= kTitleColours) {
                problems.push_back(say("title: run value ", int(data[pos + 1]), " at offset ", pos + 1, " is not below 64"));
                return problems;
            }
            // `n % kTitleWidth` is the column where the run starts. A run that starts at column
            // 315 with count 6 would cover column 320 and so cross into the next row.
            if (n % kTitleWidth + count > static_cast<std::size_t>(kTitleWidth)) {
                problems.push_back(say("title: run at offset ", pos, " crosses the end of row ", n / kTitleWidth));
                return problems;
            }
            n += static_cast<std::size_t>(count);
            pos += 2;
        } else {
            if (b >= kTitleColours) {
                problems.push_back(say("title: literal pixel ", int(b), " at offset ", pos, " is not below 64"));
                return problems;
            }
            ++n;
            ++pos;
        }
    }
    // The stream must end exactly at its expected length having covered every pixel, with nothing
    // short and nothing left over.
    if (n != total || pos != end)
        problems.push_back(say("title: run-length data covers ", n, " pixels in ", pos - kPcxHeaderBytes,
                               " bytes; expected ", total, " pixels in exactly ", kTitleRleBytes));
    if (data[end] != 0x0C) problems.push_back(say("title: byte ", end, " is ", int(data[end]), ", expected the 0Ch marker"));
    // Every palette entry from colour 64 on must be zero. The entry index is the byte's distance
    // into the palette divided by 3.
    for (std::size_t i = palette_at + 3 * kTitleColours; i < data.size(); ++i)
        if (data[i] != 0) {
            problems.push_back(say("title: palette colour ", (i - palette_at) / 3, " is not zero (colours 64..255 must be)"));
            break;
        }
    return problems;
}

std::vector<std::string> check_picture_screen(const Bytes& data) {
    std::vector<std::string> problems;
    if (!size_is(data, kRixBytes, "picture screen", problems)) return problems;
    if (data[0] != 'R' || data[1] != 'I' || data[2] != 'X' || data[3] != '3') problems.push_back("picture screen: no RIX3 identifier");
    // Width and height are little-endian 16-bit fields at offsets 4 and 6.
    if (read16(data, 4) != kScreenWidth || read16(data, 6) != kScreenHeight)
        problems.push_back(say("picture screen: size field is ", read16(data, 4), "x", read16(data, 6), ", expected 320x200"));
    if (data[8] != 0xAB || data[9] != 0x04)
        problems.push_back(say("picture screen: palette/storage type ", int(data[8]), "/", int(data[9]), ", expected 171/4"));
    // Palette bytes run from offset 10 to the end of the header, and each must be at most 63.
    for (std::size_t i = 10; i < kRixHeaderBytes; ++i)
        if (data[i] > 63) {
            problems.push_back(say("picture screen: palette byte ", i - 10, " is ", int(data[i]), ", above 63"));
            break;
        }
    // Entry 8 starts 24 bytes into the palette, so its three bytes are compared with entry 0's.
    for (std::size_t i = 0; i < 3; ++i)
        if (data[10 + i] != data[10 + 24 + i]) {
            problems.push_back("picture screen: palette entry 8 must be stored equal to entry 0");
            break;
        }
    for (int y = 0; y < kScreenHeight; ++y) {
        // Each row is 160 bytes, four planes of 40 bytes. Bytes 120..159 are plane 3, which must
        // stay zero, and rows in the blank tail must be zero in every plane.
        const std::size_t row = kRixHeaderBytes + static_cast<std::size_t>(y) * 160;
        for (std::size_t b = 0; b < 160; ++b) {
            bool plane3 = b >= 120;
            bool tail = y >= kScreenHeight - kRixBlankTailRows;
            if ((plane3 || tail) && data[row + b] != 0) {
                problems.push_back(say("picture screen: row ", y, " plane ", b / 40, " byte ", b % 40, " is not zero (",
                                       plane3 ? "plane 3 must be empty" : "the last seven rows must be colour 0", ")"));
                return problems;
            }
        }
    }
    return problems;
}

} // namespace pictures
