// The page's zip reader (web/zip_read.cpp): what a zip tool writes is read
// back byte for byte; each fault of the container is one finding naming
// the zip and the entry; nothing is inflated past the caller's cap.
#include "web/zip_read.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace glassmag::web {
namespace {

using formats::Bytes;

// Raw deflate, with no zlib header or checksum, as zip method 8 keeps it. The buffer is sized by
// deflateBound, so one Z_FINISH call is enough.
Bytes Deflated(const Bytes& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);  // raw, as in a zip
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An entry with deflate false is kept as it is, zip method 0. A path ending in "/" is a folder
// entry with no data.
struct Entry {
  std::string path;
  Bytes data;
  bool deflate = true;
};

// Little-endian, as every zip field is. Put32 writes the low half first.
void Put16(Bytes& b, std::size_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void Put32(Bytes& b, std::size_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A zip as zip tools write it: local headers and data, the central
// directory, its end record. Offsets of each central entry in `central_at`.
Bytes MadeZip(const std::vector<Entry>& entries, std::vector<std::size_t>* central_at = nullptr) {
  Bytes zip, central;
  for (const Entry& e : entries) {
    const Bytes packed = e.deflate ? Deflated(e.data) : e.data;
    const std::size_t local = zip.size();
    Put32(zip, 0x04034b50);
    // Version 20, no flags, then the method. The time/date and CRC-32 fields are written as zero.
    Put16(zip, 20), Put16(zip, 0), Put16(zip, e.deflate ? 8 : 0), Put32(zip, 0), Put32(zip, 0);
    Put32(zip, packed.size()), Put32(zip, e.data.size()), Put16(zip, e.path.size()), Put16(zip, 0);
    zip.insert(zip.end(), e.path.begin(), e.path.end());
    zip.insert(zip.end(), packed.begin(), packed.end());
    // Offsets are first taken within the central buffer and made absolute once the local part's
    // length is known.
    if (central_at) central_at->push_back(central.size());
    Put32(central, 0x02014b50);
    // Central entry layout: flags at byte 8, method at 10, compressed size at 20, full size at 24,
    // local header offset at 42. The faults below spoil these bytes.
    Put16(central, 20), Put16(central, 20), Put16(central, 0), Put16(central, e.deflate ? 8 : 0);
    Put32(central, 0), Put32(central, 0), Put32(central, packed.size()), Put32(central, e.data.size());
    Put16(central, e.path.size()), Put16(central, 0), Put16(central, 0), Put16(central, 0), Put16(central, 0);
    Put32(central, 0), Put32(central, local);
    central.insert(central.end(), e.path.begin(), e.path.end());
  }
  const std::size_t directory_at = zip.size();
  if (central_at) {
    for (std::size_t& at : *central_at) at += directory_at;
  }
  zip.insert(zip.end(), central.begin(), central.end());
  // The 22-byte end record: disk numbers, entry counts on this disk and in all, directory size,
  // directory offset, and an empty comment.
  Put32(zip, 0x06054b50);
  Put16(zip, 0), Put16(zip, 0), Put16(zip, entries.size()), Put16(zip, entries.size());
  Put32(zip, central.size()), Put32(zip, directory_at), Put16(zip, 0);
  return zip;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<std::string> Lines(const formats::Report& report) {
  std::vector<std::string> lines;
  for (const formats::Finding& f : report.findings()) lines.push_back(formats::FormatFinding(f));
  return lines;
}

TEST(ZipRead, WhatAZipToolWritesComesBackByteForByte) {
  // 70,000 bytes, more than 64 KiB, with a pattern that keeps changing.
  Bytes song(70'000);
  for (std::size_t i = 0; i < song.size(); ++i) song[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
  // The folder entry, the __MACOSX copy and .DS_Store are expected to be passed over, leaving
  // three entries.
  const Bytes zip = MadeZip({{"set/", {}, false},
                             {"set/text1.txt", Text("hello, world\n"), true},
                             {"set/song.s3m", song, true},
                             {"set/magazine.ini", Text("[font]\n"), false},
                             {"__MACOSX/set/._text1.txt", Text("resource fork"), false},
                             {"set/.DS_Store", Text("finder"), false}});
  formats::Report report;
  const std::vector<ZipEntry> entries = ListZip(zip, "set.zip", report);
  EXPECT_TRUE(report.findings().empty()) << Lines(report).front();
  ASSERT_EQ(entries.size(), 3u);
  const std::vector<std::pair<std::string, Bytes>> want = {
      {"text1.txt", Text("hello, world\n")}, {"song.s3m", song}, {"magazine.ini", Text("[font]\n")}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(entries[k].name, want[k].first);
    // The name drops the "set/" folder, and `where` keeps the zip's name and the full path.
    EXPECT_EQ(entries[k].where, "set.zip:set/" + want[k].first);
    EXPECT_EQ(ReadZipEntry(zip, entries[k], want[k].second.size(), report), want[k].second);
    // A cap one byte short gives nothing, and, as the check after the loop shows, no finding.
    EXPECT_EQ(ReadZipEntry(zip, entries[k], want[k].second.size() - 1, report), std::nullopt) << "past the cap";
  }
  EXPECT_TRUE(report.findings().empty()) << Lines(report).front();
}

TEST(ZipRead, EachFaultOfTheContainerIsOneFinding) {
  struct Case {
    const char* name;
    std::function<Bytes()> zip;
    std::size_t entries;  // listed
    const char* finding;
  };
  // Makes a zip of two deflated entries and hands it to `spoil` with the offset of its first
  // central entry.
  const auto one = [](std::function<void(Bytes&, std::size_t central)> spoil) {
    return [spoil] {
      std::vector<std::size_t> central;
      Bytes zip = MadeZip({{"text1.txt", Text("some text"), true}, {"text2.txt", Text("more"), true}}, &central);
      spoil(zip, central[0]);
      return zip;
    };
  };
  // The end record's total entry count sits 12 bytes from the file's end. 0xE9, 0x03 little-endian
  // asks for 1001 entries, where the zip holds 2.
  const Case cases[] = {
      {"not a zip", [] { return Text("just some text, long enough to look at"); }, 0,
       "x.zip: error: not a zip file: no end of its central directory (a .zip of the set's files)"},
      {"cut in half",
       [] {
         Bytes zip = MadeZip({{"text1.txt", Bytes(5000, 'a'), false}});
         // Halving the file drops the central directory and its end record.
         zip.resize(zip.size() / 2);
         return zip;
       },
       0, "x.zip: error: not a zip file: no end of its central directory"},
      {"too many entries", one([](Bytes& z, std::size_t) { z[z.size() - 12] = 0xE9, z[z.size() - 11] = 0x03; }), 0,
       "x.zip:byte "},
      {"encrypted", one([](Bytes& z, std::size_t c) { z[c + 8] |= 1; }), 1,
       "x.zip:text1.txt: error: encrypted (a zip without a password)"},
      {"another method", one([](Bytes& z, std::size_t c) { z[c + 10] = 12; }), 1,
       "x.zip:text1.txt: error: compression method 12 (stored (0) or deflated (8))"},
      {"no local header", one([](Bytes& z, std::size_t c) { z[c + 42] = 3; }), 1,
       "x.zip:text1.txt:byte 3: error: no local header where the directory says"},
      {"data past the end", one([](Bytes& z, std::size_t c) { z[c + 23] = 0x7f; }), 1,
       "bytes of data past the end of the zip"},
      {"a broken directory entry", one([](Bytes& z, std::size_t c) { z[c] = 'X'; }), 0,
       "x.zip:entry 1: error: broken central directory entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::Report report;
    const std::vector<ZipEntry> entries = ListZip(c.zip(), "x.zip", report);
    EXPECT_EQ(entries.size(), c.entries);
    const std::vector<std::string> lines = Lines(report);
    ASSERT_EQ(lines.size(), 1u);
    // A substring match, because some findings also give a byte offset that this test leaves open.
    EXPECT_NE(lines[0].find(c.finding), std::string::npos) << lines[0];
  }
}

TEST(ZipRead, WhatTheDataSaysIsCheckedAgainstTheDirectory) {
  std::vector<std::size_t> central;
  Bytes zip = MadeZip({{"text1.bin", Bytes(300'000, 'a'), true}}, &central);
  // Bytes 24 to 26 are the full-size field. 300,000 fits in three bytes, so its fourth byte was
  // already zero.
  zip[central[0] + 24] = 10, zip[central[0] + 25] = 0, zip[central[0] + 26] = 0;  // the directory says 10 bytes
  formats::Report report;
  const std::vector<ZipEntry> entries = ListZip(zip, "lie.zip", report);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 10u);
  // The real data is 300,000 bytes. Going past the cap of 1000 gives nothing and no finding, so
  // the directory's 10 is not checked yet.
  EXPECT_EQ(ReadZipEntry(zip, entries[0], 1000, report), std::nullopt) << "never inflated past the cap";
  EXPECT_TRUE(report.findings().empty());
  const std::optional<Bytes> all = ReadZipEntry(zip, entries[0], 300'000, report);
  EXPECT_EQ(all, Bytes(300'000, 'a'));
  // Once the cap allows it all, the data comes back, and the size the directory gave is named as a
  // fault.
  EXPECT_EQ(Lines(report),
            std::vector<std::string>{"lie.zip:text1.bin: error: 300000 bytes inflated, the zip says 10"});

  Bytes broken = MadeZip({{"text1.txt", Bytes(4000, 'b'), true}}, &central);
  // The local header is 30 bytes plus the 9-byte name, so byte 40 is the second byte of the
  // deflated data.
  broken[40] ^= 0xff;  // inside the deflated data
  formats::Report broken_report;
  const std::vector<ZipEntry> listed = ListZip(broken, "b.zip", broken_report);
  ASSERT_EQ(listed.size(), 1u);
  const std::optional<Bytes> got = ReadZipEntry(broken, listed[0], 10'000, broken_report);
  EXPECT_NE(got, Bytes(4000, 'b'));
  ASSERT_FALSE(broken_report.findings().empty());
  // rfind at position 0 asks whether the line starts with the zip and entry names.
  EXPECT_EQ(Lines(broken_report)[0].rfind("b.zip:text1.txt: error:", 0), 0u) << Lines(broken_report)[0];
}

}  // namespace
}  // namespace glassmag::web
