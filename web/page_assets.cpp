/*
 * Collects the files of one own asset set and builds it: Begin empties the collection and the
 * report, Add hands out a zero-filled buffer under the file's name for each file the catalogue
 * takes, and Refuse records files left unread. Finish checks them against the embedded set,
 * keeping the result only without errors; Current falls back to the embedded set otherwise.
 */
#include "web/page_assets.h"

#include "assets/assets.h"
#include "formats/catalogue.h"

namespace glassmag::web {

void PageAssets::Begin() {
  files_.clear();
  refused_.clear();
  report_ = formats::Report{};
}

std::uint8_t* PageAssets::Add(const std::string& name, std::size_t size) {
  if (!formats::TakesFile(name, size, report_)) {
    if (formats::FileLimit(name) != 0) refused_.insert(name);  // too large: in the folder, not read
    return nullptr;
  }
  formats::Bytes& data = files_[name];
  data.assign(size, 0);
  return data.data();
}

bool PageAssets::Finish() {
  formats::AssetSet set = formats::LoadChecked(files_, refused_, assets::EmbeddedSet(), report_);
  files_.clear();
  // On errors the previous own set, if any, stays current; the file buffers are freed either way.
  if (report_.HasErrors()) return false;
  own_ = std::move(set);
  return true;
}

void PageAssets::UseEmbedded() { own_.reset(); }

const formats::AssetSet& PageAssets::Current() const { return own_ ? *own_ : assets::EmbeddedSet(); }

std::string PageAssets::ReportText() const { return report_.Text(); }

}  // namespace glassmag::web
