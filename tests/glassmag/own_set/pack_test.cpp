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
#include <string>
#include <utility>
#include <vector>

#include "formats/finding.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {
namespace {

// A small program the reader knows the end of: an ELF header and one
// segment that holds it, its own program header and some code.
constexpr std::size_t kCodeBytes = 1000;

// Builds a 64-bit little-endian ELF header, one program header right after it and 1000 code bytes.
// The single PT_LOAD segment's p_filesz covers the whole image, 64 + 56 + 1000 = 1120 bytes, so
// the headers give where the program ends. Each call builds the same bytes, so the tests call it
// again to compare sizes and checksums.
formats::Bytes Program() {
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ehsize = sizeof eh;
  eh.e_phoff = sizeof eh;
  eh.e_phnum = 1;
  eh.e_phentsize = sizeof(Elf64_Phdr);
  Elf64_Phdr ph{};
  ph.p_type = PT_LOAD;
  ph.p_filesz = sizeof eh + sizeof ph + kCodeBytes;
  formats::Bytes image(sizeof eh + sizeof ph);
  std::memcpy(image.data(), &eh, sizeof eh);
  std::memcpy(image.data() + sizeof eh, &ph, sizeof ph);
  // Code byte i is i * 7 cut to 8 bits: 0, 7, 14, and so on, wrapping past 255.
  for (std::size_t i = 0; i < kCodeBytes; ++i) image.push_back(static_cast<std::uint8_t>(i * 7));
  return image;
}

// The set packed by most tests: two files whose contents are runs of a single byte.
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

// The program image followed by the set that PackedSet builds for that image and the label mymag;
// the header's program length and CRC fields, damaged below, record that program.
formats::Bytes PackedProgram(const formats::FileMap& files) {
  formats::Bytes image = Program();
  const formats::Bytes set = PackedSet(image, files, "mymag");
  image.insert(image.end(), set.begin(), set.end());
  return image;
}

// The message is matched as a prefix after the fixed opening, so the CRC cases can stop before the
// numbers; every such error must also end with ; pack it again.
void ExpectDamaged(const Unpacked& unpacked, const std::string& message) {
  EXPECT_TRUE(unpacked.packed);
  EXPECT_FALSE(unpacked.files);
  EXPECT_EQ(unpacked.error.rfind("this packed magazine is damaged: " + message, 0), 0u) << unpacked.error;
  EXPECT_TRUE(unpacked.error.ends_with("; pack it again")) << unpacked.error;
}

TEST(PackedSet, TheAppendedFilesComeBackWithTheirNameAndThePlainProgramHasNone) {
  const Unpacked unpacked = ReadFile(PackedProgram(kFiles));
  EXPECT_EQ(unpacked.error, "");
  ASSERT_TRUE(unpacked.files);
  EXPECT_EQ(*unpacked.files, kFiles);
  EXPECT_EQ(unpacked.label, "mymag");
  // program_bytes is the program's length whether or not it is packed, and the recorded checksum
  // equals MeasureProgram's CRC of the plain program.
  EXPECT_EQ(unpacked.program_bytes, Program().size());
  EXPECT_EQ(unpacked.program_checksum, MeasureProgram(Program()).crc);

  const Unpacked none = ReadFile(Program());
  EXPECT_FALSE(none.packed);
  EXPECT_FALSE(none.files);
  EXPECT_EQ(none.error, "");
  EXPECT_EQ(none.program_bytes, Program().size());
}

TEST(PackedSet, DamagedPackedFilesAreRefusedSayingHow) {
  const std::size_t program = Program().size();
  // The set's header begins right where the program ends, at byte 1120.
  const std::size_t header = program;                            // where the set's header starts
  // The last 16 bytes are the footer: an 8-byte length, flipped below at its low and high bytes,
  // followed by an 8-byte mark.
  const std::size_t footer = PackedProgram(kFiles).size() - 16;  // where its footer starts
  auto flip = [](std::size_t at) { return [at](formats::Bytes& b) { b[at] ^= 0x20; }; };
  struct Case {
    std::string name;
    std::function<void(formats::Bytes&)> damage;
    std::string message;  // after "this packed magazine is damaged: "
  };
  // The header offsets follow the cases: mark at 0, format at 8, label length at 12, payload
  // length 16 to 23, payload CRC at 24, program length up to 35, program CRC at 36 and the
  // header's own CRC at 40; a change to any of them fails that last check. Cuts report how many
  // bytes are missing, so dropping one byte reports 1 byte.
  std::vector<Case> cases = {
      {"cut by one byte", [](formats::Bytes& b) { b.pop_back(); },
       "1 byte is missing at its end (the file was cut short)"},
      {"cut past the footer", [](formats::Bytes& b) { b.resize(b.size() - 100); },
       "100 bytes are missing at its end (the file was cut short)"},
      {"cut inside the header", [&](formats::Bytes& b) { b.resize(program + 43); },
       "it ends inside its own header, 43 bytes after the program (the file was cut short)"},
      {"cut inside the program", [&](formats::Bytes& b) { b.resize(program - 1); },
       "the file ends inside the program itself, at byte " + std::to_string(program - 1) +
           ", before the end its own headers give (it was cut short, or they changed)"},
      {"one byte appended", [](formats::Bytes& b) { b.push_back('\n'); }, "1 byte was added after its end"},
      {"five bytes appended", [](formats::Bytes& b) { b.insert(b.end(), 5, 0); }, "5 bytes were added after its end"},
      {"three flips in the code",
       [&](formats::Bytes& b) {
         // Three bit flips in the code, past the 120 bytes of headers, are caught by the program's
         // CRC; so are the flips at 40, inside e_shoff, and at 1, inside the ELF magic.
         for (const std::size_t at : {200u, 201u, 900u}) b[at] ^= 1;
       },
       "its program part changed since it was packed (CRC-32 "},
      {"the program's section table moved", flip(40), "its program part changed since it was packed (CRC-32 "},
      {"the program's ELF mark", flip(1), "its program part changed since it was packed (CRC-32 "},
      {"a byte of a file", flip(header + 44 + 60), "its set changed since it was packed (CRC-32 "},
      {"the header's mark", flip(header), "its header does not match its own checksum"},
      {"the header's format", flip(header + 8), "its header does not match its own checksum"},
      {"the header's label length", flip(header + 12), "its header does not match its own checksum"},
      {"the header's payload length, low", flip(header + 16), "its header does not match its own checksum"},
      {"the header's payload length, high", flip(header + 23), "its header does not match its own checksum"},
      {"the header's payload CRC", flip(header + 24), "its header does not match its own checksum"},
      {"the header's program length, high", flip(header + 35), "its header does not match its own checksum"},
      {"the header's program CRC", flip(header + 36), "its header does not match its own checksum"},
      {"the header's own CRC", flip(header + 40), "its header does not match its own checksum"},
      {"the footer's length, low", flip(footer), "its end mark is not as packed"},
      {"the footer's length, high", flip(footer + 7), "its end mark is not as packed"},
      {"the footer's mark", flip(footer + 15), "its end mark is not as packed"},
      {"the footer's mark read as the older form's", [](formats::Bytes& b) { b.back() ^= 1; },
       "its end mark is not as packed"},
  };
  // Cuts of 1 to 7 bytes past the program's end stay inside the header, and each names its exact
  // count, with 1 byte in the singular.
  for (std::size_t k = 1; k <= 7; ++k) {
    cases.push_back({"cut " + std::to_string(k) + " bytes into the set",
                     [=](formats::Bytes& b) { b.resize(program + k); },
                     "it ends inside its own header, " + std::to_string(k) + (k == 1 ? " byte" : " bytes") +
                         " after the program (the file was cut short)"});
  }
  // Each case damages a fresh copy, so no case sees another's change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::Bytes image = PackedProgram(kFiles);
    c.damage(image);
    ExpectDamaged(ReadFile(image), c.message);
  }
}

// Every byte counts: a change of any one byte, and a cut anywhere after the
// program's end, are refused; no message names a size the file does not
// have.
TEST(PackedSet, EveryFlipAndEveryCutIsRefused) {
  // Flipping the top bit of each byte in turn, the program's bytes included, must always be
  // refused as damage and never read as files.
  const formats::Bytes whole = PackedProgram(kFiles);
  const std::size_t program = Program().size();
  for (std::size_t at = 0; at < whole.size(); ++at) {
    formats::Bytes image = whole;
    image[at] ^= 0x80;
    const Unpacked unpacked = ReadFile(image);
    ASSERT_FALSE(unpacked.files) << "flip at " << at;
    ASSERT_TRUE(unpacked.error.starts_with("this packed magazine is damaged: ")) << at << ": " << unpacked.error;
  }
  // Every cut from half the program up to one byte short of the whole is refused, except a cut at
  // exactly 1120 bytes, which leaves a plain program.
  for (std::size_t size = program / 2; size < whole.size(); ++size) {
    if (size == program) continue;  // exactly the program: it carries no set
    const Unpacked unpacked =
        ReadFile(formats::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    ASSERT_FALSE(unpacked.files) << "cut to " << size;
    ASSERT_TRUE(unpacked.error.starts_with("this packed magazine is damaged: ")) << size << ": " << unpacked.error;
    // Every run of digits in the message must be at most the whole packed size, so a length read
    // from cut or damaged bytes never reaches the text; the 32 of CRC-32 passes this easily.
    for (std::size_t at = 0; (at = unpacked.error.find_first_of("0123456789", at)) != std::string::npos;) {
      const std::size_t end = unpacked.error.find_first_not_of("0123456789", at);
      ASSERT_LE(std::stoull(unpacked.error.substr(at, end - at)), whole.size()) << unpacked.error;
      at = end;
    }
  }
}

// 41 stray bytes after a plain program are reported as damage, not ignored, and the message gives
// their count.
TEST(PackedSet, BytesAfterAPlainProgramAreNotTakenForNothing) {
  formats::Bytes image = Program();
  for (const char c : std::string("not a set: 41 bytes of something else...."))
    image.push_back(static_cast<std::uint8_t>(c));
  ExpectDamaged(ReadFile(image),
                "the 41 bytes after the program's end are not a packed set (bytes were added, or "
                "its header changed)");
}

// A set whose checksum is right but whose files break the folder's limits
// (never written by --pack, which reads the set from a folder) is held to
// the same limits, with the folder reader's message.
TEST(PackedSet, FilesPastTheirLimitsAreRefusedAsInAFolder) {
  // 8 << 20 is 8388608 bytes, past the 65535 a file may have, and notes.md is not an asset name.
  // The set's checksum holds, so there is no error: both files are left out with one finding each,
  // the note first.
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

// The older forms: the first without a checksum, the second with a
// checksum of the set only. Each is named, whole or cut, so that the user
// knows to pack it again.
TEST(PackedSet, ProgramsPackedByOlderFormsAreToldToBePackedAgain) {
  // The first older form: some bytes ending with the mark GMAGSET1, with no checksum.
  formats::Bytes first = Program();
  for (const char c : std::string("entries and length GMAGSET1")) first.push_back(static_cast<std::uint8_t>(c));

  // A 28-byte format-2 header: GMAGPACK, format 2 at byte 8, payload length 5 at byte 16 and zeros
  // elsewhere; MeasureProgram's CRC of those bytes is then appended little-endian, making 32
  // bytes.
  formats::Bytes header = {'G', 'M', 'A', 'G', 'P', 'A', 'C', 'K', 2, 0, 0, 0, 0, 0,
                           0,   0,   5,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0};
  const std::uint32_t crc = MeasureProgram(header).crc;
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  formats::Bytes second = Program();
  second.insert(second.end(), header.begin(), header.end());
  for (const char c : std::string("12345")) second.push_back(static_cast<std::uint8_t>(c));
  // The footer's length covers header, payload and footer together, 32 + 5 + 16 = 53, stored
  // little-endian before the mark GMAGEND2.
  const std::uint64_t total = header.size() + 5 + 16;
  for (int i = 0; i < 8; ++i) second.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
  for (const char c : std::string("GMAGEND2")) second.push_back(static_cast<std::uint8_t>(c));
  // With the last byte of its mark cut off, the file is still named format 2 rather than damaged.
  formats::Bytes second_cut = second;
  second_cut.pop_back();

  // Each older form counts as packed but yields no files, and its message names its own format
  // number against the 3 this reader takes.
  for (const auto& [image, format] : {std::pair{first, 1}, std::pair{second, 2}, std::pair{second_cut, 2}}) {
    const Unpacked unpacked = ReadFile(image);
    EXPECT_TRUE(unpacked.packed);
    EXPECT_FALSE(unpacked.files);
    EXPECT_EQ(unpacked.error, "this packed magazine is of an older format (packed set format " +
                                  std::to_string(format) +
                                  ", made by an older glassmag; this one reads format 3): pack it again with this "
                                  "glassmag");
  }
}

}  // namespace
}  // namespace glassmag::program
