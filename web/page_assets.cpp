#include "web/page_assets.h"

#include "assets/assets.h"
#include "formats/catalogue.h"
#include "formats/settings.h"

namespace glassmag::web {

std::size_t PageAssets::Limit(const std::string& name) {
  if (name == formats::kSettingsFile) return formats::kSettingsMaxBytes;
  const formats::CatalogueEntry* entry = formats::FindByFile(name);
  if (entry == nullptr) return 0;
  return name == entry->editable_file ? entry->max_editable_bytes : entry->max_raw_bytes;
}

std::string PageAssets::EditableName(const std::string& name) {
  if (name == formats::kSettingsFile) return name;
  const formats::CatalogueEntry* entry = formats::FindByFile(name);
  return entry != nullptr ? entry->editable_file : "";
}

void PageAssets::Begin() {
  files_.clear();
  refused_.clear();
  report_ = formats::Report{};
}

std::uint8_t* PageAssets::Add(const std::string& name, std::size_t size) {
  const std::size_t limit = Limit(name);
  if (limit == 0) {
    report_.Note(name, "", "not a file of an asset set; left alone");
    return nullptr;
  }
  if (size > limit) {
    report_.Error(name, "", std::to_string(size) + " bytes, not read", "at most " + std::to_string(limit));
    refused_.insert(name);
    return nullptr;
  }
  formats::Bytes& data = files_[name];
  data.assign(size, 0);
  return data.data();
}

bool PageAssets::Finish() {
  formats::Report loaded;
  formats::AssetSet set = formats::LoadAssetSet(files_, assets::EmbeddedSet(), loaded);
  files_.clear();
  // A refused file was in the folder: saying that it is not would be a
  // second finding for the one problem.
  for (const formats::Finding& finding : loaded.findings()) {
    if (finding.severity == formats::Severity::kNote && RefusedAsset(finding.file)) continue;
    report_.Add(finding);
  }
  if (report_.HasErrors()) return false;
  own_ = std::move(set);
  return true;
}

bool PageAssets::RefusedAsset(const std::string& file) const {
  const formats::CatalogueEntry* entry = formats::FindByFile(file);
  for (const std::string& name : refused_) {
    if (name == file) return true;
    if (entry != nullptr && (name == entry->raw_file || name == entry->editable_file)) return true;
  }
  return false;
}

void PageAssets::UseEmbedded() { own_.reset(); }

const formats::AssetSet& PageAssets::Current() const { return own_ ? *own_ : assets::EmbeddedSet(); }

std::string PageAssets::ReportText() const {
  std::string text;
  for (const formats::Finding& finding : report_.findings()) text += formats::FormatFinding(finding) + "\n";
  return text;
}

}  // namespace glassmag::web
