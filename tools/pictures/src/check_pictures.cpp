// Checks the four picture assets against the rules the program relies on.
//   check_pictures <asset-dir>                 report every broken rule
//   check_pictures --self-test <asset-dir>     break good assets on purpose and
//                                              make sure each fault is reported
//   check_pictures --same-pixels <a> <b>       compare two binary PPM files
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "formats.h"

using namespace glassmag::tools::pictures;

namespace {

// The order of this list is what the index constants kBackground..kScreen refer to, and SelfTest
// loads the assets in this order. Reordering one without the other makes faults hit the wrong
// file.
const char* const kAssets[] = {"background.bin", "christmas.bin", "title.pcx", "picture.rix"};

// Replaces `out` with the whole file read as raw bytes. It prints a message only when the file
// cannot be opened.
bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "%s: cannot open\n", path.c_str());
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Each asset that cannot be read counts as one failure, and the remaining assets are still
// checked. Each problem string adds one more failure. The exit code is 0 only when every asset
// opened and reported nothing.
int CheckDirectory(const std::string& dir) {
  int failures = 0;
  for (const char* a : kAssets) {
    Bytes data;
    std::string path = dir + "/" + a;
    if (!ReadFile(path, data)) {
      ++failures;
      continue;
    }
    for (const std::string& problem : OwnPictureProblems(a, data)) {
      std::fprintf(stderr, "%s: %s\n", dir.c_str(), problem.c_str());
      ++failures;
    }
  }
  if (failures == 0) std::printf("all four pictures obey their format rules\n");
  return failures == 0 ? 0 : 1;
}

// A deliberately broken copy of one asset and the words its report must contain.
struct Fault {
  // `expected` is searched for as a substring of the whole report, so it may be any fragment of
  // one problem line.
  const char* name;
  std::size_t asset;  // index into kAssets
  std::function<void(Bytes&)> apply;
  const char* expected;
};

// These must match the positions of the names in kAssets.
constexpr std::size_t kBackground = 0, kOverlay = 1, kTitle = 2, kScreen = 3;

// A run-length stream whose second run carries on past the end of row 0.
void MakeRowCrossing(Bytes& pcx) {
  // Five runs of 63 give 315 pixels; a run of 6 then carries past pixel 320.
  static constexpr std::uint8_t kStream[] = {0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xFF, 5, 0xC6, 5};
  // The bound on the file size keeps the write inside a title shorter than the header plus this
  // stream. In that case only the bytes that fit are overwritten.
  for (std::size_t i = 0; i < std::size(kStream) && kPcxHeaderBytes + i < pcx.size(); ++i)
    pcx[kPcxHeaderBytes + i] = kStream[i];
}

const std::vector<Fault>& Faults() {
  // The list is built once, on the first call, and the same vector is returned afterwards.
  // SelfTest calls this both to run the faults and to count them.
  static const std::vector<Fault> list = {
      {"colour 0 in the footer", kBackground,
       [](Bytes& b) {
         // With 80 bytes per row, this clears the top bit of byte 2 of row 400 in each of the
         // three planes. That zeroes every plane bit of one pixel in that row, the one the
         // expected text calls pixel 16,400.
         for (int p = 0; p < 3; ++p) b[p * kPlaneBytes + 400 * 80 + 2] &= 0x7F;
       },
       "background.bin:pixel 16,400: error: colour 0"},
      {"pixel of colour 7 in the seasonal rectangle", kBackground,
       [](Bytes& b) { b[2 * kPlaneBytes + 100 * 80 + 50] = 0x10; },
       "error: the seasonal rectangle is not plain colour 3"},
      {"background one byte short", kBackground, [](Bytes& b) { b.pop_back(); }, "error: 115199 bytes"},
      {"overlay one row long", kOverlay, [](Bytes& b) { b.resize(b.size() + 44, 0); }, "(exactly 14608"},
      {"title one byte long", kTitle, [](Bytes& b) { b.push_back(0); }, "(exactly 22854"},
      {"run header C1h", kTitle,
       [](Bytes& b) {
         // In a valid title, literal pixels and run values are below 64, so the first byte at or
         // above C2h is a run header. Lowering it to C1h makes it a run of 1.
         for (std::size_t i = kPcxHeaderBytes;; ++i)
           if (b[i] >= 0xC2) {
             b[i] = 0xC1;
             break;
           }
       },
       "a run of 1 pixels (our title's runs are C2h..FFh)"},
      {"literal pixel 64", kTitle,
       [](Bytes& b) {
         // A byte with bit 7 set is a run header followed by its value, so the scan skips two
         // bytes. Otherwise it steps one. The first literal found becomes 40h, which stays a
         // literal but is out of range.
         for (std::size_t i = kPcxHeaderBytes;; i += b[i] & 0x80 ? 2 : 1)
           if (!(b[i] & 0x80)) {
             b[i] = 0x40;
             break;
           }
       },
       "pixel value 64 (below 64"},
      {"run across a row end", kTitle, MakeRowCrossing, "crosses the end of row 0"},
      {"palette marker missing", kTitle, [](Bytes& b) { b[kPcxHeaderBytes + kTitleRleBytes] = 0; },
       "where the palette marker belongs"},
      {"palette colour 64 lit", kTitle, [](Bytes& b) { b[kTitleBytes - 768 + 3 * 64] = 1; },
       "palette colour 64 is not black"},
      {"palette type 2", kTitle, [](Bytes& b) { b[68] = 2; }, "header palette type is 2"},
      {"header palette differs", kTitle, [](Bytes& b) { b[20] ^= 1; }, "header palette colour 1 differs"},
      {"plane 3 in use", kScreen, [](Bytes& b) { b[kRixHeaderBytes + 50 * 160 + 130] = 1; }, "plane 3 is not zero"},
      {"drawing in the last row", kScreen, [](Bytes& b) { b[kRixBytes - 160] = 0x80; },
       "row 199: error: the last seven rows"},
      {"palette byte above 63", kScreen, [](Bytes& b) { b[10 + 7 * 3] = 64; }, "palette value 64"},
      {"entry 8 differs from entry 0", kScreen, [](Bytes& b) { b[10 + 24] ^= 1; }, "entry 8 differs"},
      {"wrong identifier", kScreen, [](Bytes& b) { b[3] = '2'; }, "no RIX3 identifier"},
  };
  return list;
}

// All four assets must load, or the test stops with 1. A good asset that already reports problems
// is counted as a failure but does not stop the planted faults from running.
int SelfTest(const std::string& dir) {
  Bytes good[std::size(kAssets)];
  for (std::size_t i = 0; i < std::size(kAssets); ++i)
    if (!ReadFile(dir + "/" + kAssets[i], good[i])) return 1;
  int failures = 0;
  for (std::size_t i = 0; i < std::size(kAssets); ++i)
    if (!OwnPictureProblems(kAssets[i], good[i]).empty()) {
      std::fprintf(stderr, "%s: the good asset is rejected; the self-test needs valid input\n", kAssets[i]);
      ++failures;
    }
  for (const Fault& f : Faults()) {
    // Each fault works on a fresh copy of the good bytes, so faults never accumulate.
    Bytes broken = good[f.asset];
    f.apply(broken);
    std::string report;
    // The joined report holds one problem per line, for the substring search below and for
    // printing on a miss.
    for (const std::string& p : OwnPictureProblems(kAssets[f.asset], broken)) report += p + "\n";
    if (report.find(f.expected) == std::string::npos) {
      std::fprintf(stderr, "fault '%s' was not reported as '%s'; report was:\n%s", f.name, f.expected,
                   report.empty() ? "(nothing)\n" : report.c_str());
      ++failures;
    }
  }
  if (failures == 0) std::printf("all %zu planted faults were reported\n", Faults().size());
  return failures == 0 ? 0 : 1;
}

// Binary PPM: "P6", width, height, maxval (with optional # comments), then data.
bool ReadPpm(const std::string& path, int& w, int& h, Bytes& pixels) {
  Bytes file;
  if (!ReadFile(path, file)) return false;
  std::size_t pos = 0;
  // The token reader skips whitespace and `#` comments up to the end of their line. It then
  // gathers bytes up to the next whitespace, and returns an empty string at end of file.
  auto token = [&]() {
    std::string t;
    while (pos < file.size()) {
      char c = static_cast<char>(file[pos]);
      if (c == '#')
        while (pos < file.size() && file[pos] != '\n') ++pos;
      else if (std::isspace(static_cast<unsigned char>(c)))
        ++pos;
      else
        break;
    }
    while (pos < file.size() && !std::isspace(file[pos])) t += static_cast<char>(file[pos++]);
    return t;
  };
  std::string magic = token(), ws = token(), hs = token(), maxs = token();
  // Only one byte is skipped after maxval, so pixel data that begins with a whitespace value is
  // not eaten. If the file ends right after maxval, pos passes the size, and that case is checked
  // below.
  ++pos;  // the single whitespace byte before the data
  // Width and height must be digits only and at most 5 long, which keeps std::stoi within int
  // range.
  if (magic != "P6" || maxs != "255" || ws.empty() || hs.empty() || ws.size() > 5 || hs.size() > 5 ||
      ws.find_first_not_of("0123456789") != std::string::npos ||
      hs.find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, "%s: not a binary PPM with maxval 255\n", path.c_str());
    return false;
  }
  w = std::stoi(ws);
  h = std::stoi(hs);
  std::size_t need = static_cast<std::size_t>(w) * h * 3;
  // The pixel data must be exactly width × height × 3 bytes, so trailing bytes are rejected too.
  if (pos > file.size() || file.size() - pos != need) {
    std::fprintf(stderr, "%s: expected %zu bytes of pixel data for %dx%d, found %zu\n", path.c_str(), need, w, h,
                 pos > file.size() ? std::size_t{0} : file.size() - pos);
    return false;
  }
  pixels.assign(file.begin() + static_cast<std::ptrdiff_t>(pos), file.end());
  return true;
}

// Returns 1 on the first differing byte. The byte offset is turned into a pixel and channel. For
// example, with width 320, offset 1925 is pixel 641, which is (1,2), channel 2.
int SamePixels(const std::string& a, const std::string& b) {
  int wa, ha, wb, hb;
  Bytes pa, pb;
  if (!ReadPpm(a, wa, ha, pa) || !ReadPpm(b, wb, hb, pb)) return 1;
  if (wa != wb || ha != hb) {
    std::fprintf(stderr, "%s is %dx%d but %s is %dx%d\n", a.c_str(), wa, ha, b.c_str(), wb, hb);
    return 1;
  }
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (pa[i] != pb[i]) {
      std::size_t px = i / 3;
      std::fprintf(stderr, "pixel (%zu,%zu) differs: %s has %d, %s has %d in channel %zu\n", px % wa, px / wa,
                   a.c_str(), pa[i], b.c_str(), pb[i], i % 3);
      return 1;
    }
  std::printf("%s and %s show the same %dx%d pixels\n", a.c_str(), b.c_str(), wa, ha);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  // Any single argument that does not start with '-' is taken as the asset directory. Unknown
  // forms fall through to the usage text and exit code 2.
  if (argc == 2 && mode[0] != '-') return CheckDirectory(mode);
  if (argc == 3 && mode == "--self-test") return SelfTest(argv[2]);
  if (argc == 4 && mode == "--same-pixels") return SamePixels(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: check_pictures <asset-dir>\n"
               "       check_pictures --self-test <asset-dir>\n"
               "       check_pictures --same-pixels <a.ppm> <b.ppm>\n");
  return 2;
}
