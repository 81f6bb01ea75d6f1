// The magazine's embedded set: the committed assets and the magazine's own tables.
#include "assets/assets.h"
#include "formats/own_tables.h"

namespace glassmag::assets {

formats::MagazineTables EmbeddedTables() { return formats::OwnMagazineTables(); }

const formats::AssetSet& EmbeddedSet() {
  // A function-local static builds the set on the first call, so every caller shares one set. Each
  // asset is copied out of the linked image into its own byte vector.
  static const formats::AssetSet set = [] {
    auto bytes = [](std::span<const std::uint8_t> s) { return formats::Bytes(s.begin(), s.end()); };
    formats::AssetSet s;
    s.title = bytes(TitlePicture());
    s.picture = bytes(PictureScreenImage());
    s.background = bytes(BackgroundPicture());
    s.christmas = bytes(ChristmasOverlay());
    s.font = bytes(ReaderFont());
    // Only indexes below kTextCount are filled, through Text's index mapping.
    for (int i = 0; i < formats::kTextCount; ++i) s.texts[static_cast<std::size_t>(i)] = bytes(Text(i));
    s.song = bytes(ModuleImage());
    s.tables = EmbeddedTables();
    return s;
  }();
  return set;
}

}  // namespace glassmag::assets
