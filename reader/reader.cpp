#include "reader/reader.h"

#include <algorithm>

namespace glassmag::reader {
namespace {

using reader_layout::kBackgroundBytes;
// Copies what there is of `source` into `target` and leaves the rest zero: a
// short asset shows as blank glyphs or black picture, and nothing reads past it.
template <typename Target>
void CopyPadded(std::span<const std::uint8_t> source, Target& target) {
  const std::size_t count = std::min(source.size(), target.size());
  std::copy_n(source.begin(), count, target.begin());
}

}  // namespace

Reader::Reader(platform::Pc& pc, display::Video& video, ReaderState& state)
    : Reader(pc, video, state, EmbeddedReaderContent()) {}

Reader::Reader(platform::Pc& pc, display::Video& video, ReaderState& state, const ReaderContent& content)
    : pc_(pc),
      video_(video),
      state_(state),
      texts_(content.texts),
      charset_(content.charset),
      background_(kBackgroundBytes, 0) {
  CopyPadded(content.font, font_);
  CopyPadded(content.background, background_);
  CopyPadded(content.christmas, christmas_);
}

}  // namespace glassmag::reader
