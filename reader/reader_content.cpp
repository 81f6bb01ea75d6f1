#include "reader/reader_content.h"

#include "assets/assets.h"

namespace glassmag {

using reader_layout::kTextCount;
ReaderContent EmbeddedReaderContent() {
  ReaderContent content;
  for (int i = 0; i < kTextCount; ++i) content.texts[static_cast<std::size_t>(i)] = assets::Text(i);
  content.font = assets::ReaderFont();
  content.background = assets::BackgroundPicture();
  content.christmas = assets::ChristmasOverlay();
  return content;
}

}  // namespace glassmag
