// Pitch and volume: the fixed tables and the integer arithmetic between a
// channel's period and volume and what the wave-table card takes.
//
// | quantity      | form                                   | range             |
// |---------------|----------------------------------------|-------------------|
// | period        | 16-bit, larger is lower                | slides: 28..8191  |
// | channel volume| 0..64                                  | 65 table entries  |
// | card volume   | 16-bit logarithmic word; ramps use the high byte | 0x4E20..0xDFDC |
#pragma once

#include <array>
#include <cstdint>

#include "formats/s3m.h"

namespace glassmag::sound {

inline constexpr std::uint16_t kSilentLevel = 0x4E20;  // volume 0, a cut, a reset voice
inline constexpr std::uint16_t kStopLevel = 0x61A8;    // a voice fades to this before it stops
inline constexpr std::uint16_t kPeriodMin = 0x1C;
inline constexpr std::uint16_t kPeriodMax = 0x1FFF;
// Octave 4 at the standard C2SPD is the period table.
inline constexpr std::uint32_t kNoteScale = 16 * formats::kS3mStandardC2SpdHz;
inline constexpr std::uint32_t kFrequencyScale = 376764;  // period 1712 plays at FC 220 with 16 voices

// Period of each semitone C..B at octave 4 and C2SPD 8363.
inline constexpr std::array<std::uint16_t, 12> kPeriodTable = {1712, 1616, 1524, 1440, 1356, 1280,
                                                               1208, 1140, 1076, 1016, 960,  907};

// 65536 x 2^(-n/12); entry 0 is 65535 so that every product stays in 32 bits.
inline constexpr std::array<std::uint16_t, 16> kSemitoneRatioTable = {
    65535, 61858, 58386, 55109, 52016, 49097, 46341, 43740, 41285, 38968, 36781, 34716, 32768, 30929, 29193, 27554};

// One sine period, 128 x sin(2 pi i / 128) rounded, limited to -128..127.
inline constexpr std::array<std::int8_t, 128> kVibratoTable = {
    0,    6,    13,   19,   25,   31,   37,   43,   49,   55,   60,   66,   71,   76,   81,   86,   91,   95,   99,
    103,  106,  110,  113,  116,  118,  121,  122,  124,  126,  127,  127,  127,  127,  127,  127,  127,  126,  124,
    122,  121,  118,  116,  113,  110,  106,  103,  99,   95,   91,   86,   81,   76,   71,   66,   60,   55,   49,
    43,   37,   31,   25,   19,   13,   6,    0,    -6,   -13,  -19,  -25,  -31,  -37,  -43,  -49,  -55,  -60,  -66,
    -71,  -76,  -81,  -86,  -91,  -95,  -99,  -103, -106, -110, -113, -116, -118, -121, -122, -124, -126, -127, -127,
    -128, -128, -128, -127, -127, -126, -124, -122, -121, -118, -116, -113, -110, -106, -103, -99,  -95,  -91,  -86,
    -81,  -76,  -71,  -66,  -60,  -55,  -49,  -43,  -37,  -31,  -25,  -19,  -13,  -6,
};

// Channel volume 0..64 to the card's logarithmic volume word.
inline constexpr std::array<std::uint16_t, 65> kGf1VolumeTable = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0, 0xB700, 0xB930, 0xBB50, 0xBD90, 0xBFB0,
    0xC0D0, 0xC1E0, 0xC300, 0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0, 0xC9E0, 0xCAF0, 0xCBC0, 0xCCE0,
    0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150, 0xD1A0, 0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480,
    0xD4E0, 0xD550, 0xD5C0, 0xD630, 0xD6A0, 0xD720, 0xD790, 0xD810, 0xD890, 0xD900, 0xD990, 0xD9D0, 0xDA50,
    0xDAD0, 0xDB20, 0xDBB0, 0xDBF0, 0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80, 0xDFDC};

// Note byte (octave << 4 | semitone 0..11) at an instrument's C2SPD to a
// period. A quotient that does not fit 16 bits, or a rate of 0, gives the
// lowest pitch there is, 0xFFFF, rather than a wrapped one.
std::uint16_t NotePeriod(std::uint8_t note, std::uint16_t c2spd);

// The card's frequency control for a period; 0 means "period too small,
// leave the voice's frequency as it is".
std::uint16_t FrequencyControl(std::uint16_t period);

// The period n semitones higher (n 0..15).
std::uint16_t SemitoneStep(std::uint16_t period, int n);

// The vibrato's signed period offset at depth 0..15 and position 0..127.
int VibratoOffset(int depth, int position);

}  // namespace glassmag::sound
