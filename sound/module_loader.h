// LoadModule: reads the header fields playback needs, fills the instrument
// and channel tables, uploads the samples to card memory and sets the play
// position to the first pattern of the order list.
//
// | module offset                        | field                         |
// |--------------------------------------|-------------------------------|
// | 20h  word                            | number of orders              |
// | 22h  word                            | number of instruments, 0..99  |
// | 24h  word                            | number of patterns            |
// | 31h  byte                            | initial speed                 |
// | 32h  byte                            | initial tempo                 |
// | 40h  32 bytes                        | channel settings              |
// | 60h  OrderCount bytes                | order list (FEh marker, FFh end) |
// | then InstrumentCount words           | instrument parapointers       |
// | then one word per pattern            | pattern parapointers          |
//
// | instrument header offset | field                                     |
// |--------------------------|-------------------------------------------|
// | 00h byte                 | type: only 1 (a sample) sounds            |
// | 0Dh byte, 0Eh word       | sample data parapointer, high and low     |
// | 10h dword                | sample length                             |
// | 14h, 18h dwords          | loop begin, loop end                      |
// | 1Ch byte                 | default volume (read by the sequencer)    |
// | 1Eh byte                 | packing: only 0 (plain) sounds            |
// | 1Fh byte                 | flags, bit 0 loop                         |
// | 20h dword                | C2SPD                                     |
//
// Fields are read at their full width. A sample is cut to what the module
// holds and to the 65,023 bytes the driver can address (its length plus the
// 512 bytes uploaded after it must fit 16 bits), its loop to the sample;
// AdLib, empty and packed instruments are silent; a C2SPD above 65,535
// plays at 65,535. formats/s3m.h has the same rule and says what was cut.
// Samples are placed one after another from card address 0; past the
// card's 1 MB the addresses wrap to its start, as the card's 20 address
// bits have it.
#pragma once

#include <cstdint>

#include "sound/driver_state.h"
#include "sound/internal/gf1_layer.h"
#include "sound/internal/module_view.h"

namespace glassmag::sound {

enum class LoadError {
  kNone,
  kTooShort,            // the header ends before its channel settings
  kTooManyInstruments,  // more than the 99 slots
  kTablesOutside,       // the order list or instrument parapointers run past the end
  kInstrumentOutside,   // an instrument header lies past the end
  kMissingPattern,      // an order entry names a pattern the module does not have
  kNoPattern,           // the order list has no pattern before its end marker
};

struct LoadResult {
  LoadError error = LoadError::kNone;
  std::uint32_t offset = 0;  // where in the module the fault was found
  int instrument = -1;       // 0-based, when an instrument is at fault
  bool ok() const { return error == LoadError::kNone; }
};

const char* Describe(LoadError error);

inline constexpr std::uint32_t kInstrumentHeaderBytesRead = 0x22;
inline constexpr std::uint16_t kSampleTailBytes = 512;  // uploaded past each sample
inline constexpr std::uint32_t kCardAddressSpace = 0x100000;
inline constexpr std::uint16_t kDefaultSpeed = 6;

// Where module offsets of the pattern and instrument tables lie.
std::uint32_t InstrumentHeaderOffset(const DriverState& state, int instrument);
std::uint16_t PatternParapointer(const DriverState& state, std::uint8_t pattern);

// Card accesses (upload, pans) are made for device 1 only.
LoadResult LoadModule(DriverState& state, Gf1Layer& gf1, ModuleView module);

}  // namespace glassmag::sound
