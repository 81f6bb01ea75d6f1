// The packed program's trailer: what is appended comes back, and a damaged
// trailer is refused without reading past the file.
#include <gtest/gtest.h>

#include "glassmag/own_set/pack.h"

namespace glassmag::host {
namespace {

formats::Bytes Program() { return formats::Bytes(1000, 0x90); }

TEST(PackedSet, TheAppendedFilesComeBackAndThePlainProgramHasNone) {
  const formats::FileMap files = {{"text1.txt", {'h', 'i', '\n'}}, {"song.s3m", formats::Bytes(300, 7)}, {"empty", {}}};
  formats::Bytes image = Program();
  const formats::Bytes trailer = PackTrailer(files);
  image.insert(image.end(), trailer.begin(), trailer.end());
  const Unpacked unpacked = Unpack(image, image.size());
  EXPECT_TRUE(unpacked.error.empty());
  ASSERT_TRUE(unpacked.files);
  EXPECT_EQ(*unpacked.files, files);
  EXPECT_EQ(unpacked.program_bytes, 1000u);

  const formats::Bytes plain = Program();
  const Unpacked none = Unpack(plain, plain.size());
  EXPECT_FALSE(none.files);
  EXPECT_TRUE(none.error.empty());
  EXPECT_EQ(none.program_bytes, 1000u);
}

TEST(PackedSet, DamagedTrailersAreRefused) {
  const formats::FileMap files = {{"text1.txt", {'h', 'i', '\n'}}};
  const formats::Bytes trailer = PackTrailer(files);
  struct Case {
    const char* name;
    std::size_t at;      // byte of the trailer to change, counted from its end
    std::uint8_t value;
  };
  const Case cases[] = {
      {"length past the file", 16 - 7, 0x10},  // the length's top byte
      {"name length past the entries", trailer.size(), 0xFF},
      {"data length past the entries", trailer.size() - 4 - 9, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::Bytes image = Program();
    formats::Bytes damaged = trailer;
    damaged[damaged.size() - c.at] = c.value;
    image.insert(image.end(), damaged.begin(), damaged.end());
    const Unpacked unpacked = Unpack(image, image.size());
    EXPECT_FALSE(unpacked.files);
    EXPECT_NE(unpacked.error.find("damaged"), std::string::npos);
  }
}

}  // namespace
}  // namespace glassmag::host
