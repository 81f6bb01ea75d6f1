// Which effect commands the song may use. The magazine's sound driver plays
// A, B, C, D, E, F, G, H, J, K, L, O, Q, S (cut, delay, row delay) and T, and
// shares one info memory among most of them; other players keep separate
// memories. A command whose meaning would depend on that memory (an info byte
// of 0) or whose reading differs between players is refused, so the song
// sounds the same everywhere.
#pragma once

#include <string>

namespace glassmag::tools::song {

// Command letters are 'A'..'Z'. Returns an empty string when the command may
// be used, else why not. has_note: the same event starts or aims at a note.
std::string EffectProblem(char letter, int info, bool has_note);

}  // namespace glassmag::tools::song
