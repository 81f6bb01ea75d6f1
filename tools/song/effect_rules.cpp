/*
 * Decides, for one effect command and its info byte, why the song may not use it, returning an
 * empty string when it may. The pattern packer and check_song's event check both call it, so the
 * same rules stop a build and flag a finished file. Info is split into high and low nibbles for
 * the rules that read them, and any letter without a case is refused.
 */
#include "effect_rules.h"

#include "formats/s3m.h"

namespace glassmag::tools::song {

std::string EffectProblem(char letter, int info, bool has_note) {
  const int hi = info >> 4;
  const int lo = info & 0x0F;
  switch (letter) {
    case 'A':
      if (info < 1 || info > 31) return "speed must be 1..31";
      return {};
    case 'B':
      return {};  // the target is checked against the order list
    case 'C':
      if (info != 0) return "break must be C00 (the driver always starts the next pattern at row 0)";
      return {};
    case 'D':
    case 'K':
    case 'L':
      if (info == 0) return "slide needs a nonzero info byte (no effect memory)";
      if (info == 0x0F || info == 0xF0 || info == 0xFF) return "ambiguous volume slide";
      // Only one nibble may be nonzero unless the other is F: D32 fails, while D30, D03, D3F and
      // DF3 pass.
      if (hi != 0 && lo != 0 && hi != 0x0F && lo != 0x0F) return "volume slide must be D0y, Dx0, DxF or DFy";
      if (letter == 'L' && has_note) return "a note with L is read differently by other players; use G";
      return {};
    case 'E':
    case 'F':
      if (info == 0) return "portamento needs a nonzero info byte (no effect memory)";
      // From 0xE0 up, a zero low nibble is refused: EE0 and EF0 fail, EE1 passes.
      if (info >= 0xE0 && lo == 0) return "fine portamento by 0 does nothing";
      return {};
    case 'G':
      if (info == 0) return "tone portamento needs a nonzero speed (no effect memory)";
      return {};
    case 'H':
      if (hi == 0 || lo == 0) return "vibrato needs both speed and depth (no effect memory)";
      return {};
    case 'J':
      if (info == 0) return "arpeggio needs a nonzero info byte (no effect memory)";
      return {};
    case 'O':
      if (info == 0) return "sample offset needs a nonzero info byte";
      return {};
    case 'Q':
      if (lo == 0) return "retrigger needs a nonzero interval";
      if (hi == 8) return "retrigger with x=8 never retriggers";
      return {};
    case 'S':
      if (hi != 0x0C && hi != 0x0D && hi != 0x0E) return "only SCx, SDx and SEx are played";
      if (lo == 0) return "SC0, SD0 and SE0 mean different things to different players";
      return {};
    case 'T':
      if (info < 48) return "tempo below 48 does not fit the driver's timer";
      // Passes when info times the standard tick rate divides evenly by the standard tempo; tempos
      // below 48 were already refused above.
      if ((info * formats::kS3mStandardTickRateHz) % formats::kS3mStandardTempoBpm != 0)
        return "tempo must be a multiple of 5 so every player keeps the same time";
      return {};
    default:
      return std::string("command ") + letter + " is not played by the driver";
  }
}

}  // namespace glassmag::tools::song
