// The packed program: what is appended comes back with its name, and a
// packed file that was cut, extended or changed anywhere is refused with a
// message that says so; a program without a set is left alone.
#include <elf.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "formats/finding.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {
namespace {

// The smallest program the reader knows the end of: an ELF header alone.
formats::Bytes Program() {
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ehsize = sizeof eh;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&eh);
  return formats::Bytes(bytes, bytes + sizeof eh);
}

const formats::FileMap kFiles = {{"text1.bin", formats::Bytes(128, 'a')}, {"song.s3m", formats::Bytes(300, 7)}};

Unpacked ReadFile(const formats::Bytes& image) {
  // One file a process: ctest runs the tests of this file side by side.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("glassmag_pack_test_" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  Unpacked unpacked = ReadPackedSet(path.string());
  std::filesystem::remove(path);
  return unpacked;
}

formats::Bytes PackedProgram(const formats::FileMap& files) {
  formats::Bytes image = Program();
  const formats::Bytes set = PackedSet(files, "mymag");
  image.insert(image.end(), set.begin(), set.end());
  return image;
}

TEST(PackedSet, TheAppendedFilesComeBackWithTheirNameAndThePlainProgramHasNone) {
  const Unpacked unpacked = ReadFile(PackedProgram(kFiles));
  EXPECT_EQ(unpacked.error, "");
  ASSERT_TRUE(unpacked.files);
  EXPECT_EQ(*unpacked.files, kFiles);
  EXPECT_EQ(unpacked.label, "mymag");
  EXPECT_EQ(unpacked.program_bytes, Program().size());

  const Unpacked none = ReadFile(Program());
  EXPECT_FALSE(none.packed);
  EXPECT_FALSE(none.files);
  EXPECT_EQ(none.error, "");
}

TEST(PackedSet, DamagedPackedFilesAreRefusedSayingHow) {
  const std::size_t program = Program().size();
  struct Case {
    const char* name;
    std::function<void(formats::Bytes&)> damage;
    const char* message;  // after "this packed magazine is damaged: "
  };
  const Case cases[] = {
      {"cut by one byte", [](formats::Bytes& b) { b.pop_back(); },
       "1 byte is missing at its end (the file was cut short)"},
      {"cut past the footer", [](formats::Bytes& b) { b.resize(b.size() - 100); },
       "100 bytes are missing at its end (the file was cut short)"},
      {"cut inside the header", [&](formats::Bytes& b) { b.resize(program + 10); },
       "it ends inside its own header, 10 bytes after the program (the file was cut short)"},
      {"one byte appended", [](formats::Bytes& b) { b.push_back('\n'); }, "1 byte was added after its end"},
      {"a byte of a file flipped", [&](formats::Bytes& b) { b[program + 60] ^= 1; },
       "its contents changed since it was packed (CRC-32 "},
      {"a byte of the header's length flipped", [&](formats::Bytes& b) { b[program + 16] ^= 1; },
       "its header does not match its own checksum"},
      {"the header's mark lost", [&](formats::Bytes& b) { b[program] = 'X'; },
       "its header does not match its own checksum"},
      {"the end mark changed", [](formats::Bytes& b) { b.back() = '3'; }, "its end mark is not as packed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::Bytes image = PackedProgram(kFiles);
    c.damage(image);
    const Unpacked unpacked = ReadFile(image);
    EXPECT_TRUE(unpacked.packed);
    EXPECT_FALSE(unpacked.files);
    EXPECT_EQ(unpacked.error.rfind(std::string("this packed magazine is damaged: ") + c.message, 0), 0u)
        << unpacked.error;
    EXPECT_TRUE(unpacked.error.ends_with("; pack it again")) << unpacked.error;
  }
}

// A set whose checksum is right but whose files break the folder's limits
// (never written by --pack, which reads the set from a folder) is held to
// the same limits, with the folder reader's message.
TEST(PackedSet, FilesPastTheirLimitsAreRefusedAsInAFolder) {
  formats::FileMap files = kFiles;
  files["text1.bin"] = formats::Bytes(8u << 20, 'a');
  files["notes.md"] = {'x'};
  const Unpacked unpacked = ReadFile(PackedProgram(files));
  EXPECT_EQ(unpacked.error, "");
  ASSERT_TRUE(unpacked.files);
  EXPECT_EQ(unpacked.files->count("text1.bin"), 0u);
  EXPECT_EQ(unpacked.files->count("notes.md"), 0u);
  ASSERT_EQ(unpacked.report.findings().size(), 2u);
  EXPECT_EQ(formats::FormatFinding(unpacked.report.findings()[0]),
            "notes.md: note: not a file of an asset set; left alone");
  EXPECT_EQ(formats::FormatFinding(unpacked.report.findings()[1]),
            "text1.bin: error: 8388608 bytes, not read (at most 65535)");
}

TEST(PackedSet, AProgramPackedByTheFirstFormIsToldToBePackedAgain) {
  formats::Bytes image = Program();
  for (const char c : std::string("entries and length GMAGSET1")) image.push_back(static_cast<std::uint8_t>(c));
  const Unpacked unpacked = ReadFile(image);
  EXPECT_EQ(unpacked.error,
            "this packed magazine was made by an older glassmag, whose packed sets carry no checksum; "
            "pack it again with this one");
}

}  // namespace
}  // namespace glassmag::program
