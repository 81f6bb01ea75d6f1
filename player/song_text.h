// How the player shows a song: its header (--info and the terminal), the
// status line, and one line per row for --trace.
#pragma once

#include <string>

#include "formats/s3m.h"
#include "player/song_run.h"

namespace glassmag::player {

// Several lines, each ending in a newline.
std::string HeaderText(const std::string& name, const formats::S3mSong& song);
// "order 3/38  pattern 5  row 12  0:41.2  tempo 125 speed 6"
std::string StatusText(const Progress& progress, std::uint16_t order_count);
// "3 5 12 | C-4 01 40 A06 | ... ..."; `channels` columns.
std::string TraceText(const RowRead& row, int channels);

}  // namespace glassmag::player
