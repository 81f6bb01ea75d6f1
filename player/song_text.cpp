/*
 * Turns a loaded song's header, the player's progress and each row the driver reads into lines of
 * text. Every line is built through Format, which prints into a 256-byte buffer, so longer text is
 * cut there; Note and Time give the note and clock columns.
 */
#include "player/song_text.h"

#include <array>
#include <cstdio>

#include "formats/s3m.h"
#include "player/song_differences.h"

namespace glassmag::player {
namespace {

constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Note(std::uint8_t note) {
  if (note == formats::kS3mNoNote) return "...";
  if (note == formats::kS3mNoteOff) return "^^^";
  if ((note & 0x0F) >= 12) return "???";
  return std::string(kNoteNames[note & 0x0F]) + static_cast<char>('0' + (note >> 4) % 10);
}

// Minutes, then seconds with one decimal, zero-padded to four characters: 65.5 gives "1:05.5".
std::string Time(double seconds) {
  const auto whole = static_cast<long>(seconds);
  return Format("%ld:%04.1f", whole / 60, seconds - static_cast<double>(whole / 60 * 60));
}

}  // namespace

std::string HeaderText(const std::string& name, const formats::S3mSong& song) {
  int samples = 0;
  // An instrument counts as having a sample only when its fit has a length.
  for (const auto& in : song.instruments) samples += in.fit.length > 0 ? 1 : 0;
  std::string text = name + "\n";
  text += "  title       " + (song.title.empty() ? std::string("(none)") : song.title) + "\n";
  text +=
      Format("  channels    %d (the driver plays channels 1 to %d)\n", song.enabled_channels, song.enabled_channels);
  text += Format("  orders      %u, patterns %u\n", song.order_count, song.pattern_count);
  text += Format("  instruments %u, %d with samples\n", song.instrument_count, samples);
  text += Format("  card memory %u of 1048576 bytes (%.0f %%)\n", song.card_bytes,
                 100.0 * song.card_bytes / formats::kS3mCardMemoryBytes);
  text += Format("  tempo       %u (%.1f ticks a second), speed %u\n", song.initial_tempo,
                 TicksPerSecond(song.initial_tempo), song.initial_speed);
  return text;
}

std::string StatusText(const Progress& p, std::uint16_t order_count) {
  // tick_rate times 2.5 is shown as the tempo: a tick_rate of 50 shows 125.
  return Format("order %u/%u  pattern %u  row %2u  %s  tempo %.0f speed %u", p.entry, order_count, p.pattern, p.row,
                Time(p.seconds).c_str(), p.tick_rate * 2.5, p.speed);
}

std::string TraceText(const RowRead& row, int channels) {
  std::string text = Format("%3u %3u %2u", row.entry, row.pattern, row.row);
  // One column per channel, dots unless an event names it; with two events for one channel the
  // later would win.
  for (int c = 0; c < channels; ++c) {
    std::string cell = "... .. .. ...";
    for (const formats::S3mEvent& e : row.events) {
      if (e.channel != c) continue;
      cell = e.has_note ? Note(e.note) : "...";
      cell += e.has_note && e.instrument != 0 ? Format(" %02u", e.instrument) : " ..";
      cell += e.has_volume ? Format(" %02u", e.volume) : " ..";
      // Commands 1 to 26 print as the letters A to Z with the info in hex: command 1, info 6 gives
      // "A06"; any other command shows "?" and its info.
      if (e.has_command && e.command >= 1 && e.command <= 26) {
        cell += Format(" %c%02X", 'A' + e.command - 1, e.info);
      } else {
        cell += e.has_command ? Format(" ?%02X", e.info) : " ...";
      }
    }
    text += " | " + cell;
  }
  return text;
}

}  // namespace glassmag::player
