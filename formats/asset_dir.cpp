#include "formats/asset_dir.h"

#include <filesystem>
#include <fstream>

#include "formats/catalogue.h"
#include "formats/settings.h"
#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

namespace fs = std::filesystem;

std::size_t Limit(const std::string& name) {
  if (name == kSettingsFile) return kSettingsMaxBytes;
  const CatalogueEntry* e = FindByFile(name);
  if (e == nullptr) return 0;
  return name == e->editable_file ? e->max_editable_bytes : e->max_raw_bytes;
}

}  // namespace

bool ReadBoundedFile(const std::string& path, std::size_t limit, const std::string& name, Bytes& out, Report& report) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) {
    report.Error(name, "", "cannot be read: " + ec.message());
    return false;
  }
  if (size > limit) {
    report.Error(name, "", Say(size, " bytes, not read"), Say("at most ", limit));
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out.assign(static_cast<std::size_t>(size), 0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!in || in.gcount() != static_cast<std::streamsize>(out.size())) {
    report.Error(name, "", "cannot be read");
    return false;
  }
  return true;
}

FileMap ReadAssetDir(const std::string& dir, Report& report) {
  FileMap files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    report.Error(dir, "", "not a folder", "a folder of asset files");
    return files;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const std::size_t limit = Limit(name);
    if (limit == 0) {
      report.Note(name, "", "not a file of an asset set; left alone");
      continue;
    }
    if (!entry.is_regular_file(ec)) {
      report.Error(name, "", "not a plain file");
      continue;
    }
    Bytes data;
    if (ReadBoundedFile(entry.path().string(), limit, name, data, report)) files[name] = std::move(data);
  }
  if (ec) report.Error(dir, "", "cannot be listed: " + ec.message());
  return files;
}

std::string WriteAssetDir(const FileMap& files, const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return dir + ": cannot make the folder: " + ec.message();
  for (const auto& [name, data] : files) {
    const fs::path path = fs::path(dir) / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) return path.string() + ": cannot be written";
  }
  return {};
}

}  // namespace glassmag::formats
