#include "glassmag/own_set/pack.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace glassmag::host {
namespace {

constexpr char kMark[8] = {'G', 'M', 'A', 'G', 'S', 'E', 'T', '1'};
constexpr std::size_t kTrailerBytes = 16;

void Put32(formats::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t Get(std::span<const std::uint8_t> d, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<std::size_t>(i)];
  return v;
}

}  // namespace

formats::Bytes PackTrailer(const formats::FileMap& files) {
  formats::Bytes out;
  for (const auto& [name, data] : files) {
    Put32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  const std::uint64_t length = out.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), kMark, kMark + sizeof kMark);
  return out;
}

Unpacked Unpack(std::span<const std::uint8_t> tail, std::size_t image_bytes) {
  Unpacked result;
  result.program_bytes = image_bytes;
  if (tail.size() < kTrailerBytes || std::memcmp(tail.data() + tail.size() - sizeof kMark, kMark, sizeof kMark) != 0) {
    return result;
  }
  const std::uint64_t length = Get(tail, tail.size() - kTrailerBytes, 8);
  if (length > tail.size() - kTrailerBytes || length > kMaxPackedBytes) {
    result.error = "the packed asset set is damaged (its length is past the file)";
    return result;
  }
  const std::span<const std::uint8_t> entries = tail.subspan(tail.size() - kTrailerBytes - length, length);
  result.program_bytes = image_bytes - kTrailerBytes - static_cast<std::size_t>(length);
  formats::FileMap files;
  std::size_t at = 0;
  while (at < entries.size()) {
    if (entries.size() - at < 4) break;
    const std::uint64_t name_bytes = Get(entries, at, 4);
    at += 4;
    if (name_bytes > entries.size() - at) break;
    std::string name(entries.begin() + static_cast<std::ptrdiff_t>(at),
                     entries.begin() + static_cast<std::ptrdiff_t>(at + name_bytes));
    at += name_bytes;
    if (entries.size() - at < 4) break;
    const std::uint64_t data_bytes = Get(entries, at, 4);
    at += 4;
    if (data_bytes > entries.size() - at) break;
    files[name] = formats::Bytes(entries.begin() + static_cast<std::ptrdiff_t>(at),
                                 entries.begin() + static_cast<std::ptrdiff_t>(at + data_bytes));
    at += data_bytes;
  }
  if (at != entries.size()) {
    result.error = "the packed asset set is damaged (an entry runs past its end)";
    return result;
  }
  result.files = std::move(files);
  return result;
}

Unpacked ReadPackedSet(const std::string& path) {
  Unpacked none;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size < kTrailerBytes) return none;
  std::ifstream in(path, std::ios::binary);
  formats::Bytes trailer(kTrailerBytes);
  in.seekg(static_cast<std::streamoff>(size - kTrailerBytes));
  in.read(reinterpret_cast<char*>(trailer.data()), kTrailerBytes);
  if (!in || std::memcmp(trailer.data() + 8, kMark, sizeof kMark) != 0) {
    none.program_bytes = static_cast<std::size_t>(size);
    return none;
  }
  const std::uint64_t length = Get(trailer, 0, 8);
  if (length > kMaxPackedBytes || length > size - kTrailerBytes) {
    return Unpack(trailer, static_cast<std::size_t>(size));  // reports the damage
  }
  formats::Bytes tail(static_cast<std::size_t>(length) + kTrailerBytes);
  in.seekg(static_cast<std::streamoff>(size - tail.size()));
  in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  if (!in) {
    none.error = "the packed asset set cannot be read";
    return none;
  }
  return Unpack(tail, static_cast<std::size_t>(size));
}

std::string WritePackedProgram(const std::string& self, const formats::FileMap& files, const std::string& out) {
  const Unpacked own = ReadPackedSet(self);
  std::error_code ec;
  const std::size_t program_bytes =
      own.files ? own.program_bytes : static_cast<std::size_t>(std::filesystem::file_size(self, ec));
  if (ec) return self + ": cannot read the program: " + ec.message();
  std::ifstream in(self, std::ios::binary);
  formats::Bytes program(program_bytes);
  in.read(reinterpret_cast<char*>(program.data()), static_cast<std::streamsize>(program.size()));
  if (!in) return self + ": cannot read the program";
  const formats::Bytes trailer = PackTrailer(files);
  {
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    o.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    o.close();
    if (!o) return out + ": cannot be written";
  }
  namespace fs = std::filesystem;
  fs::permissions(out, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, ec);
  if (ec) return out + ": cannot be made executable: " + ec.message();
  return {};
}

}  // namespace glassmag::host
