/*
 * Gathers the reader's texts, font, pictures and character set out of an asset set as views, with
 * no copies made here.
 */
#include "reader/reader_content.h"

#include "assets/assets.h"

namespace glassmag::reader {

ReaderContent ReaderContentOf(const formats::AssetSet& set) {
  ReaderContent content;
  // Only the first kTextCount texts of the set are taken.
  for (std::size_t i = 0; i < content.texts.size(); ++i) content.texts[i] = set.texts[i];
  content.font = set.font;
  content.background = set.background;
  content.christmas = set.christmas;
  content.charset = set.tables.charset;
  return content;
}

ReaderContent EmbeddedReaderContent() { return ReaderContentOf(assets::EmbeddedSet()); }

}  // namespace glassmag::reader
