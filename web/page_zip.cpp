// The zips a set comes in, read for the page by the module's own reader
// (web/zip_read.h): the page hands over the zip's bytes, lists its entries
// and reads each one up to the size the set takes of it. One zip at a time:
// the next one replaces it.
#include <emscripten.h>

#include <string>
#include <vector>

#include "formats/finding.h"
#include "web/zip_read.h"

namespace {

struct OpenZip {
  glassmag::formats::Bytes bytes;
  std::vector<glassmag::web::ZipEntry> entries;
  glassmag::formats::Bytes read;  // the entry read last
  glassmag::formats::Report report;
  std::string said;  // the last text handed to the page
};

OpenZip& TheZip() {
  static OpenZip zip;
  return zip;
}

const char* Said(std::string text) {
  TheZip().said = std::move(text);
  return TheZip().said.c_str();
}

}  // namespace

extern "C" {

// Room for a zip of `size` bytes, for the page to fill; the zip before goes.
EMSCRIPTEN_KEEPALIVE std::uint8_t* glassmag_zip_begin(double size) {
  OpenZip& zip = TheZip();
  zip = OpenZip{};
  zip.bytes.resize(static_cast<std::size_t>(size));
  return zip.bytes.data();
}

// Lists the zip's entries (its faults go to the report); how many there are.
EMSCRIPTEN_KEEPALIVE int glassmag_zip_list(const char* name) {
  OpenZip& zip = TheZip();
  zip.entries = glassmag::web::ListZip(zip.bytes, name, zip.report);
  return static_cast<int>(zip.entries.size());
}

EMSCRIPTEN_KEEPALIVE const char* glassmag_zip_entry_name(int index) {
  return TheZip().entries.at(static_cast<std::size_t>(index)).name.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* glassmag_zip_entry_where(int index) {
  return TheZip().entries.at(static_cast<std::size_t>(index)).where.c_str();
}
EMSCRIPTEN_KEEPALIVE double glassmag_zip_entry_size(int index) {
  return TheZip().entries.at(static_cast<std::size_t>(index)).size;
}

// Reads entry `index` if it holds at most `cap` bytes: 1, and its bytes are
// at glassmag_zip_data; else 0.
EMSCRIPTEN_KEEPALIVE int glassmag_zip_read(int index, double cap) {
  OpenZip& zip = TheZip();
  auto got = glassmag::web::ReadZipEntry(zip.bytes, zip.entries.at(static_cast<std::size_t>(index)),
                                         static_cast<std::size_t>(cap), zip.report);
  zip.read = got ? std::move(*got) : glassmag::formats::Bytes();
  return got ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* glassmag_zip_data() { return TheZip().read.data(); }
EMSCRIPTEN_KEEPALIVE double glassmag_zip_data_size() { return static_cast<double>(TheZip().read.size()); }

// What was found since the last call, a finding a line.
EMSCRIPTEN_KEEPALIVE const char* glassmag_zip_findings() {
  OpenZip& zip = TheZip();
  const std::string text = zip.report.Text();
  zip.report = glassmag::formats::Report();
  return Said(text);
}

}  // extern "C"
