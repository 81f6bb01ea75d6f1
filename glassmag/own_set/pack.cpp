#include "glassmag/own_set/pack.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/existing.h"
#include "files/output_file.h"
#include "formats/asset_dir.h"

namespace glassmag::program {
namespace {

constexpr char kHeaderMark[8] = {'G', 'M', 'A', 'G', 'P', 'A', 'C', 'K'};
constexpr char kFooterMark[8] = {'G', 'M', 'A', 'G', 'E', 'N', 'D', '2'};
constexpr char kOldMark[8] = {'G', 'M', 'A', 'G', 'S', 'E', 'T', '1'};  // the first packed form, without checksum
constexpr std::uint32_t kFormat = 2;
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kHeaderCheckedBytes = 28;  // the header's bytes its own CRC covers
constexpr std::size_t kFooterBytes = 16;
constexpr std::size_t kMaxLabelBytes = 255;
constexpr unsigned kProgramMode = 0777;  // less the umask

void Put(formats::Bytes& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t Get(std::span<const std::uint8_t> d, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

std::uint32_t Crc32(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0, Z_NULL, 0);
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t take = std::min<std::size_t>(data.size() - at, 1u << 30);
    crc = crc32(crc, data.data() + at, static_cast<uInt>(take));
    at += take;
  }
  return static_cast<std::uint32_t>(crc);
}

bool HasMark(std::span<const std::uint8_t> bytes, std::size_t at, const char (&mark)[8]) {
  return bytes.size() >= at + sizeof mark && std::memcmp(bytes.data() + at, mark, sizeof mark) == 0;
}

std::string Plural(std::uint64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

std::string Damaged(const std::string& what) { return "this packed magazine is damaged: " + what + "; pack it again"; }

// The ELF image's own end: the furthest of its headers, segments and
// sections. Nothing when the file is not a 64-bit ELF file of this machine's
// byte order.
std::optional<std::uint64_t> ElfEnd(int fd) {
  Elf64_Ehdr eh{};
  if (pread(fd, &eh, sizeof eh, 0) != static_cast<ssize_t>(sizeof eh) ||
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB) ||
      (eh.e_phnum != 0 && eh.e_phentsize != sizeof(Elf64_Phdr)) ||
      (eh.e_shnum != 0 && eh.e_shentsize != sizeof(Elf64_Shdr))) {
    return std::nullopt;
  }
  std::uint64_t end = sizeof eh;
  end = std::max<std::uint64_t>(end, eh.e_phoff + std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr));
  end = std::max<std::uint64_t>(end, eh.e_shoff + std::uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr));
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (pread(fd, &ph, sizeof ph, static_cast<off_t>(eh.e_phoff + i * sizeof ph)) != static_cast<ssize_t>(sizeof ph))
      break;
    end = std::max<std::uint64_t>(end, ph.p_offset + ph.p_filesz);
  }
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh{};
    if (pread(fd, &sh, sizeof sh, static_cast<off_t>(eh.e_shoff + i * sizeof sh)) != static_cast<ssize_t>(sizeof sh))
      break;
    if (sh.sh_type != SHT_NOBITS) end = std::max<std::uint64_t>(end, sh.sh_offset + sh.sh_size);
  }
  return end;
}

bool ReadAt(int fd, std::uint64_t at, formats::Bytes& out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The entries of a whole payload into `result`, each held to its limit.
void ReadEntries(std::span<const std::uint8_t> entries, Unpacked& result) {
  formats::FileMap files;
  std::size_t at = 0;
  while (at < entries.size()) {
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
    if (files.count(name) != 0) {
      result.error = Damaged("it holds " + name + " twice");
      return;
    }
    if (formats::AssetFileLimit(name) == 0) {
      result.report.Note(name, "", "not a file of an asset set; left alone");
    } else if (formats::WithinAssetLimit(name, data.size(), result.report)) {
      files[name] = formats::Bytes(data.begin(), data.end());
    }
  }
  if (at != entries.size()) {
    result.error = Damaged("a file in it runs past the set's end");
    return;
  }
  result.files = std::move(files);
}

}  // namespace

formats::Bytes PackedSet(const formats::FileMap& files, const std::string& label) {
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
  Put(out, Crc32(out), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  Put(out, out.size() + kFooterBytes, 8);
  out.insert(out.end(), kFooterMark, kFooterMark + sizeof kFooterMark);
  return out;
}

bool CheckPackedHeader(std::span<const std::uint8_t> header, std::uint64_t tail_bytes, Unpacked& result) {
  result.packed = true;
  if (tail_bytes < kHeaderBytes || header.size() < kHeaderBytes) {
    result.error = Damaged("it ends inside its own header, " + Plural(tail_bytes, "byte") +
                           " after the program (the file was cut short)");
    return false;
  }
  if (!HasMark(header, 0, kHeaderMark) ||
      Get(header, kHeaderCheckedBytes, 4) != Crc32(header.first(kHeaderCheckedBytes))) {
    result.error = Damaged("its header does not match its own checksum");
    return false;
  }
  if (const std::uint64_t format = Get(header, 8, 4); format != kFormat) {
    result.error = "this packed magazine was made by another glassmag (packed set format " + std::to_string(format) +
                   "; this one reads format " + std::to_string(kFormat) + "); pack it again with this one";
    return false;
  }
  const std::uint64_t label_bytes = Get(header, 12, 4);
  const std::uint64_t payload_bytes = Get(header, 16, 8);
  result.checksum = static_cast<std::uint32_t>(Get(header, 24, 4));
  if (payload_bytes > kMaxPackedBytes || label_bytes > std::min<std::uint64_t>(payload_bytes, kMaxLabelBytes)) {
    result.error = Damaged("its header gives a payload of " + Plural(payload_bytes, "byte") + " (at most " +
                           std::to_string(kMaxPackedBytes) + ")");
    return false;
  }
  const std::uint64_t whole = kHeaderBytes + payload_bytes + kFooterBytes;
  if (tail_bytes < whole) {
    result.error = Damaged(Plural(whole - tail_bytes, "byte") + (whole - tail_bytes == 1 ? " is" : " are") +
                           " missing at its end (the file was cut short)");
    return false;
  }
  if (tail_bytes > whole) {
    result.error = Damaged(Plural(tail_bytes - whole, "byte") + (tail_bytes - whole == 1 ? " was" : " were") +
                           " added after its end");
    return false;
  }
  return true;
}

Unpacked UnpackTail(std::span<const std::uint8_t> tail) {
  Unpacked result;
  if (!CheckPackedHeader(tail.first(std::min(tail.size(), kHeaderBytes)), tail.size(), result)) return result;
  const std::size_t label_bytes = static_cast<std::size_t>(Get(tail, 12, 4));
  const std::span<const std::uint8_t> payload = tail.subspan(kHeaderBytes, tail.size() - kHeaderBytes - kFooterBytes);
  if (Get(tail, tail.size() - kFooterBytes, 8) != tail.size() ||
      !HasMark(tail, tail.size() - sizeof kFooterMark, kFooterMark)) {
    result.error = Damaged("its end mark is not as packed");
    return result;
  }
  if (const std::uint32_t crc = Crc32(payload); crc != result.checksum) {
    char what[128];
    std::snprintf(what, sizeof what, "its contents changed since it was packed (CRC-32 %08x, packed as %08x)", crc,
                  result.checksum);
    result.error = Damaged(what);
    return result;
  }
  result.label.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(label_bytes));
  ReadEntries(payload.subspan(label_bytes), result);
  return result;
}

Unpacked ReadPackedSet(const std::string& path) {
  Unpacked result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    result.error = path + ": cannot be read to look for a packed set: " + files::SystemError();
    if (fd >= 0) close(fd);
    return result;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  formats::Bytes last(std::min<std::uint64_t>(size, kFooterBytes));
  const bool read_last = ReadAt(fd, size - last.size(), last);
  std::optional<std::uint64_t> program = ElfEnd(fd);
  if (!program && read_last && last.size() == kFooterBytes && HasMark(last, 8, kFooterMark)) {
    // Not an ELF file: the footer says where the set starts.
    program = size - std::min<std::uint64_t>(size, Get(last, 0, 8));
  }
  result.program_bytes = static_cast<std::size_t>(std::min(size, program.value_or(size)));
  if (program && *program > size) {
    result.packed = true;
    result.error = Damaged(Plural(*program - size, "byte") +
                           " of the program itself are missing at its end (the file was cut short)");
  }
  const std::uint64_t tail_bytes = size - result.program_bytes;
  formats::Bytes header(std::min<std::uint64_t>(tail_bytes, kHeaderBytes));
  if (!result.error.empty() || tail_bytes == 0 || !ReadAt(fd, result.program_bytes, header) || !read_last) {
    close(fd);
    return result;
  }
  if (tail_bytes >= sizeof kOldMark && HasMark(last, last.size() - sizeof kOldMark, kOldMark)) {
    result.packed = true;
    result.error =
        "this packed magazine was made by an older glassmag, whose packed sets carry no checksum; "
        "pack it again with this one";
  } else if (!HasMark(header, 0, kHeaderMark) &&
             !HasMark(last, last.size() - std::min(last.size(), sizeof kFooterMark), kFooterMark)) {
    // Bytes after the program that are not a set of ours: left alone.
  } else if (CheckPackedHeader(header, tail_bytes, result)) {
    formats::Bytes tail(static_cast<std::size_t>(tail_bytes));
    if (ReadAt(fd, result.program_bytes, tail)) {
      const std::size_t program_bytes = result.program_bytes;
      result = UnpackTail(tail);
      result.program_bytes = program_bytes;
    } else {
      result.error = path + ": the packed set cannot be read: " + files::SystemError();
    }
  }
  close(fd);
  return result;
}

std::string DescribePackedSet(const std::string& path) {
  const Unpacked set = ReadPackedSet(path);
  if (!set.packed) return {};
  if (!set.error.empty()) return set.error;
  std::string label;
  for (const char c : set.label) label += (c >= ' ' && c != 0x7F) ? c : '?';
  std::size_t bytes = 0;
  for (const auto& entry : *set.files) bytes += entry.second.size();
  char line[256];
  std::snprintf(line, sizeof line, "packed magazine: the set \"%s\", %zu files, %zu bytes, CRC-32 %08x", label.c_str(),
                set.files->size(), bytes, set.checksum);
  return line;
}

std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& label,
                               const std::string& out, bool force) {
  const Unpacked own = ReadPackedSet(self);
  formats::Bytes program(own.program_bytes);
  const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC);
  const bool read = fd >= 0 && ReadAt(fd, 0, program);
  if (fd >= 0) close(fd);
  if (!read) return self + ": cannot read the program: " + files::SystemError();
  const formats::Bytes set = PackedSet(files, label);
  const std::span<const std::uint8_t> parts[] = {program, set};

  const files::Inspected there = files::Inspect(AT_FDCWD, out, parts);
  if (there.state == files::Existing::kSame) return {};
  if (there.state == files::Existing::kLink || there.state == files::Existing::kNotPlain || !there.error.empty()) {
    return files::Refusal(out, there, "pack elsewhere");
  }
  if (there.state == files::Existing::kDiffers && !force) {
    return out + ": a file is there already; nothing written (give --force to replace it)";
  }
  return files::WriteWholeFile(out, parts, {.new_mode = kProgramMode, .executable = true, .streams = false});
}

}  // namespace glassmag::program
