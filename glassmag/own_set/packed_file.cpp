// Finding the packed set in a program file, and telling every way it can be
// damaged apart from a program that carries none.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <optional>

#include "files/existing.h"
#include "glassmag/own_set/internal/pack_layout.h"
#include "glassmag/own_set/pack.h"

namespace glassmag::program {

using namespace pack_layout;

namespace {

constexpr std::size_t kChunkBytes = 1u << 20;  // the program is checked in pieces of this size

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

// The first `bytes` of the file, as a packed program's header holds them.
bool MeasureFileStart(int fd, std::uint64_t bytes, ProgramPart& part) {
  formats::Bytes chunk(kChunkBytes);
  part = {bytes, 0};
  for (std::uint64_t at = 0; at < bytes;) {
    const std::span<std::uint8_t> piece(chunk.data(),
                                        static_cast<std::size_t>(std::min<std::uint64_t>(bytes - at, kChunkBytes)));
    if (!ReadAt(fd, at, piece)) return false;
    part.crc = Crc32(piece, part.crc);
    at += piece.size();
  }
  return true;
}

// The set that starts at `start` and ends with the file, read and checked
// whole, program included.
Unpacked ReadWhole(int fd, const std::string& path, std::uint64_t start, std::uint64_t size) {
  Unpacked result;
  result.packed = true;
  ProgramPart program;
  formats::Bytes tail(static_cast<std::size_t>(size - start));
  if (!MeasureFileStart(fd, start, program) || !ReadAt(fd, start, tail)) {
    result.error = path + ": the packed magazine cannot be read: " + files::SystemError();
    return result;
  }
  return UnpackTail(program, tail);
}

// Where the footer says the set starts, when it leads to a whole header that
// agrees with it.
std::optional<std::uint64_t> StartByFooter(int fd, std::span<const std::uint8_t> last, std::uint64_t size) {
  if (last.size() < kFooterBytes || !HasMark(last, kFooterBytes - sizeof kFooterMark, kFooterMark)) return {};
  const std::uint64_t total = Get(last, 0, 8);
  if (total < kHeaderBytes + kFooterBytes || total > size) return {};
  const std::uint64_t start = size - total;
  formats::Bytes header(kHeaderBytes);
  if (!ReadAt(fd, start, header) || !HeaderFault(header).empty() || WholeBytes(header) != total ||
      Get(header, kProgramBytesAt, 8) != start) {
    return {};
  }
  return start;
}

// Whether the footer is format 2's and leads to a whole header of that
// format: a changed byte of this format's end mark can read as the older
// one, and is then damage, not age.
bool Format2ByFooter(int fd, std::span<const std::uint8_t> last, std::uint64_t size) {
  if (last.size() < kFooterBytes || !HasMark(last, kFooterBytes - sizeof kFormat2FooterMark, kFormat2FooterMark)) {
    return false;
  }
  const std::uint64_t total = Get(last, 0, 8);
  formats::Bytes header(kFormat2HeaderCrcAt + 4);
  return total >= header.size() + kFooterBytes && total <= size && ReadAt(fd, size - total, header) &&
         IsFormat2Header(header);
}

// Bytes after the program's end that cannot be read as a whole set: why.
std::string TailFault(int fd, std::uint64_t program_end, std::uint64_t size, bool footer_mark) {
  const std::uint64_t tail_bytes = size - program_end;
  formats::Bytes header(static_cast<std::size_t>(std::min<std::uint64_t>(tail_bytes, kHeaderBytes)));
  if (!ReadAt(fd, program_end, header)) return Damaged("the bytes after the program cannot be read");
  const std::size_t mark_bytes = std::min(header.size(), sizeof kHeaderMark);
  const bool starts_as_set = std::memcmp(header.data(), kHeaderMark, mark_bytes) == 0;
  if (tail_bytes < kHeaderBytes && starts_as_set) {
    return Damaged("it ends inside its own header, " + Plural(tail_bytes, "byte") +
                   " after the program (the file was cut short)");
  }
  if (!starts_as_set && !footer_mark) {
    return Damaged("the " + Plural(tail_bytes, "byte") +
                   " after the program's end are not a packed set (bytes were added, or its header changed)");
  }
  if (tail_bytes < kHeaderBytes) return Damaged("its header does not match its own checksum");
  if (std::string fault = HeaderFault(header); !fault.empty()) return fault;
  // A whole header: either the length is wrong, or the footer is.
  if (std::string fault = LengthFault(header, tail_bytes); !fault.empty()) return fault;
  return Damaged("its end mark is not as packed");
}

}  // namespace

bool pack_layout::ReadAt(int fd, std::uint64_t at, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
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
  formats::Bytes last(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFooterBytes)));
  if (!ReadAt(fd, size - last.size(), last)) {
    result.error = path + ": cannot be read to look for a packed set: " + files::SystemError();
    close(fd);
    return result;
  }
  const std::size_t mark_at = last.size() - std::min(last.size(), sizeof kFooterMark);
  if (const std::optional<std::uint64_t> start = StartByFooter(fd, last, size)) {
    result = ReadWhole(fd, path, *start, size);
  } else if (HasMark(last, mark_at, kFormat1Mark) || Format2ByFooter(fd, last, size)) {
    result.packed = true;
    result.error = OlderFormat(HasMark(last, mark_at, kFormat1Mark) ? 1 : 2);
  } else if (const std::optional<std::uint64_t> end = ElfEnd(fd); end && *end > size) {
    result.packed = true;
    result.error = Damaged("the file ends inside the program itself, at byte " + std::to_string(size) +
                           ", before the end its own headers give (it was cut short, or they changed)");
  } else if (end && *end < size) {
    result.packed = true;
    result.error = TailFault(fd, *end, size, HasMark(last, mark_at, kFooterMark));
  } else if (!end && HasMark(last, mark_at, kFooterMark)) {
    result.packed = true;
    result.error = Damaged("its end mark does not lead to a whole header");
  }
  result.program_bytes = result.packed ? result.program_bytes : static_cast<std::size_t>(size);
  close(fd);
  return result;
}

}  // namespace glassmag::program
