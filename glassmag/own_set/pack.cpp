/*
 * Builds the set that is appended to a copy of the program, and reads and checks it again. The set
 * is a 44-byte header, then a payload made of the label followed by entries (u32 name length,
 * name, u32 data length, data), then a 16-byte footer holding the set's whole length and an end
 * mark, all little-endian. PackedSet writes it, and WritePackedProgram puts it after the program
 * bytes. UnpackTail checks the bytes after the program before ReadEntries splits the payload.
 */
#include "glassmag/own_set/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/existing.h"
#include "files/output_file.h"
#include "formats/asset_dir.h"
#include "formats/catalogue.h"
#include "glassmag/own_set/internal/pack_layout.h"

namespace glassmag::program {

using namespace pack_layout;

namespace {

constexpr std::size_t kMaxLabelBytes = 255;
constexpr unsigned kProgramMode = 0777;  // less the umask

// Little-endian, the inverse of Get: Put(out, 0x0102, 2) appends 02 then 01; bits above 8*bytes
// are dropped.
void Put(formats::Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string Changed(const char* what, std::uint32_t crc, std::uint32_t packed) {
  char text[160];
  std::snprintf(text, sizeof text, "%s changed since it was packed (CRC-32 %08x, packed as %08x)", what, crc, packed);
  return Damaged(text);
}

// The entries of a whole payload into `result`, each held to its limit.
void ReadEntries(std::span<const std::uint8_t> entries, Unpacked& result) {
  formats::FileMap files;
  std::size_t at = 0;
  while (at < entries.size()) {
    // The test is written as remaining-minus-4 so nothing wraps: the length word must fit, then
    // the name it gives must fit; a break leaves `at` short of the end, which is reported below as
    // damage.
    if (entries.size() - at < 4 || Get(entries, at, 4) > entries.size() - at - 4) break;
    const std::size_t name_bytes = static_cast<std::size_t>(Get(entries, at, 4));
    const std::string name(entries.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           entries.begin() + static_cast<std::ptrdiff_t>(at + 4 + name_bytes));
    at += 4 + name_bytes;
    if (entries.size() - at < 4 || Get(entries, at, 4) > entries.size() - at - 4) break;
    const std::size_t data_bytes = static_cast<std::size_t>(Get(entries, at, 4));
    at += 4;
    const std::span<const std::uint8_t> data = entries.subspan(at, data_bytes);
    at += data_bytes;
    // A repeated name is fatal: result.files is left unset and no later entry is read.
    if (files.count(name) != 0) {
      result.error = Damaged("it holds " + formats::ShownSafely(name) + " twice");
      return;
    }
    // TakesFile decides whether an entry is kept, adding any finding to result.report; refused
    // entries are left out of the map.
    if (formats::TakesFile(name, data.size(), result.report)) files[name] = formats::Bytes(data.begin(), data.end());
  }
  if (at != entries.size()) {
    result.error = Damaged("a file in it runs past the set's end");
    return;
  }
  result.files = std::move(files);
}

}  // namespace

std::uint32_t pack_layout::Crc32(std::span<const std::uint8_t> data, std::uint32_t start) {
  uLong crc = start;
  // zlib's crc32 takes a uInt length, so the data goes in 1 GiB pieces; continuing from `start`
  // gives the same value as one pass.
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t take = std::min<std::size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, data.data() + at, static_cast<uInt>(take));
    at += take;
  }
  return static_cast<std::uint32_t>(crc);
}

std::string pack_layout::HeaderFault(std::span<const std::uint8_t> header) {
  if (header.size() < kHeaderBytes) return Damaged("its header is cut short");
  // Format 2 is tested first, so an old packed magazine gets the older-format message instead of a
  // checksum failure; its CRC sits at byte 28, not 40.
  if (IsFormat2Header(header)) return OlderFormat(2);
  if (!HasMark(header, 0, kHeaderMark) || Get(header, kHeaderCrcAt, 4) != Crc32(header.first(kHeaderCrcAt))) {
    return Damaged("its header does not match its own checksum");
  }
  // A format number is taken as real only after the header CRC holds.
  if (const std::uint64_t format = Get(header, kFormatAt, 4); format != kFormat) {
    return "this packed magazine was made by another glassmag (packed set format " + std::to_string(format) +
           "; this one reads format " + std::to_string(kFormat) + "): pack it again with this glassmag";
  }
  const std::uint64_t label_bytes = Get(header, kLabelBytesAt, 4);
  const std::uint64_t payload_bytes = Get(header, kPayloadBytesAt, 8);
  // The payload is bounded by kMaxPackedBytes, and the label by the payload and by kMaxLabelBytes,
  // so the label slice in UnpackTail stays inside the payload.
  if (payload_bytes > kMaxPackedBytes || label_bytes > std::min<std::uint64_t>(payload_bytes, kMaxLabelBytes)) {
    return Damaged("its header gives a payload of " + Plural(payload_bytes, "byte") + " (at most " +
                   std::to_string(kMaxPackedBytes) + ")");
  }
  return {};
}

std::string pack_layout::LengthFault(std::span<const std::uint8_t> header, std::uint64_t tail_bytes) {
  const std::uint64_t whole = WholeBytes(header);
  // Example: a 100-byte payload makes whole 160; a tail of 158 bytes gives "2 bytes are missing",
  // and one of 161 gives "1 byte was added".
  if (tail_bytes < whole) {
    const std::uint64_t missing = whole - tail_bytes;
    return Damaged(Plural(missing, "byte") + (missing == 1 ? " is" : " are") +
                   " missing at its end (the file was cut short)");
  }
  if (tail_bytes > whole) {
    const std::uint64_t added = tail_bytes - whole;
    return Damaged(Plural(added, "byte") + (added == 1 ? " was" : " were") + " added after its end");
  }
  return {};
}

std::uint64_t pack_layout::WholeBytes(std::span<const std::uint8_t> header) {
  return kHeaderBytes + Get(header, kPayloadBytesAt, 8) + kFooterBytes;
}

formats::Bytes PackedSet(std::span<const std::uint8_t> program, const formats::FileMap& files,
                         const std::string& label) {
  const std::string name = label.substr(0, kMaxLabelBytes);
  formats::Bytes payload(name.begin(), name.end());
  for (const auto& [file, data] : files) {
    Put(payload, file.size(), 4);
    payload.insert(payload.end(), file.begin(), file.end());
    Put(payload, data.size(), 4);
    payload.insert(payload.end(), data.begin(), data.end());
  }
  formats::Bytes out(kHeaderMark, kHeaderMark + sizeof kHeaderMark);
  Put(out, kFormat, 4);
  Put(out, name.size(), 4);
  Put(out, payload.size(), 8);
  Put(out, Crc32(payload), 4);
  Put(out, program.size(), 8);
  Put(out, Crc32(program), 4);
  // The header CRC covers the 40 bytes written so far: mark, format, label length, payload length
  // and CRC, program length and CRC.
  Put(out, Crc32(out), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  // The footer's length counts header, payload and footer: label "mine" and one 3-byte file "a"
  // give a payload of 4+4+1+4+3 = 16 bytes and a stored length of 44+16+16 = 76.
  Put(out, out.size() + kFooterBytes, 8);
  out.insert(out.end(), kFooterMark, kFooterMark + sizeof kFooterMark);
  return out;
}

ProgramPart MeasureProgram(std::span<const std::uint8_t> program) { return {program.size(), Crc32(program)}; }

Unpacked UnpackTail(const ProgramPart& program, std::span<const std::uint8_t> tail) {
  Unpacked result;
  // packed is set even when a check fails, so DescribePackedSet returns the error instead of an
  // empty line.
  result.packed = true;
  result.program_bytes = static_cast<std::size_t>(program.bytes);
  if (tail.size() < kHeaderBytes) {
    result.error = Damaged("it ends inside its own header, " + Plural(tail.size(), "byte") +
                           " after the program (the file was cut short)");
    return result;
  }
  const std::span<const std::uint8_t> header = tail.first(kHeaderBytes);
  // The length is checked only for a sound header, because WholeBytes trusts its payload field.
  result.error = HeaderFault(header);
  if (result.error.empty()) result.error = LengthFault(header, tail.size());
  if (!result.error.empty()) return result;
  result.checksum = static_cast<std::uint32_t>(Get(header, kPayloadCrcAt, 4));
  result.program_checksum = static_cast<std::uint32_t>(Get(header, kProgramCrcAt, 4));
  const std::size_t label_bytes = static_cast<std::size_t>(Get(header, kLabelBytesAt, 4));
  const std::span<const std::uint8_t> payload = tail.subspan(kHeaderBytes, tail.size() - kHeaderBytes - kFooterBytes);
  // Each check runs only when the ones before it passed, so the first fault found is the one
  // reported.
  if (Get(tail, tail.size() - kFooterBytes, 8) != tail.size() ||
      !HasMark(tail, tail.size() - sizeof kFooterMark, kFooterMark)) {
    result.error = Damaged("its end mark is not as packed");
  } else if (const std::uint64_t packed_bytes = Get(header, kProgramBytesAt, 8); packed_bytes != program.bytes) {
    result.error = Damaged("the program before its set has " + Plural(program.bytes, "byte") +
                           ", and was packed with " + Plural(packed_bytes, "byte"));
  } else if (program.crc != result.program_checksum) {
    result.error = Changed("its program part", program.crc, result.program_checksum);
  } else if (const std::uint32_t crc = Crc32(payload); crc != result.checksum) {
    result.error = Changed("its set", crc, result.checksum);
  }
  if (!result.error.empty()) return result;
  result.label.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(label_bytes));
  ReadEntries(payload.subspan(label_bytes), result);
  return result;
}

std::string DescribePackedSet(const Unpacked& set) {
  if (!set.packed) return {};
  if (!set.error.empty() || !set.files) return set.error;
  std::size_t bytes = 0;
  // The byte count covers file data only, not names or the label; an example line is: packed
  // magazine: the set "mine", 3 files, 1200 bytes, CRC-32 0a1b2c3d.
  for (const auto& entry : *set.files) bytes += entry.second.size();
  char line[128];
  std::snprintf(line, sizeof line, "\", %zu files, %zu bytes, CRC-32 %08x", set.files->size(), bytes, set.checksum);
  return "packed magazine: the set \"" + formats::ShownSafely(set.label) + line;
}

std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& label,
                               const std::string& out, bool force) {
  const Unpacked own = ReadPackedSet(self);
  // Only the program part, as long as ReadPackedSet gives it, is copied; the new set is appended
  // after it.
  formats::Bytes program(own.program_bytes);
  const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  const bool read = fd >= 0 && ReadAt(fd, 0, program);
  if (fd >= 0) close(fd);
  if (!read) return self + ": cannot read the program: " + files::SystemError();
  const formats::Bytes set = PackedSet(program, files, label);
  const std::span<const std::uint8_t> parts[] = {program, set};

  const files::Inspected there = files::Inspect(AT_FDCWD, out, parts);
  if (there.state == files::Existing::kSame) return {};
  // Links, files that are not plain, and files that cannot be inspected are refused even with
  // --force.
  if (there.state == files::Existing::kLink || there.state == files::Existing::kNotPlain || !there.error.empty()) {
    return files::Refusal(out, there, "pack elsewhere");
  }
  if (there.state == files::Existing::kDiffers && !force) {
    return out + ": a file is there already; nothing written (give --force to replace it)";
  }
  return files::WriteWholeFile(out, parts, {.new_mode = kProgramMode, .executable = true, .streams = false});
}

}  // namespace glassmag::program
