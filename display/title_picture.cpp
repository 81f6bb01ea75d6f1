#include "display/title_picture.h"

namespace glassmag {

void TitlePicture::DecodeTitlePicture(std::span<const std::uint8_t> picture) { (void)picture; }

}  // namespace glassmag
