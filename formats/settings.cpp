#include "formats/settings.h"

#include <ini.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "formats/text_util.h"

namespace glassmag::formats {
namespace {

constexpr std::size_t kMaxUnknown = 12;

struct Entry {
  std::string section;
  std::string name;
  std::string value;
};

int Collect(void* user, const char* section, const char* name, const char* value) {
  static_cast<std::vector<Entry>*>(user)->push_back({section, name, value});
  return 1;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return s;
}

// "1, 2, 3" or "1 2 3": numbers 0..max, exactly `count` of them.
std::optional<std::vector<int>> Numbers(std::string_view text, std::size_t count, int max) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
      ++i;
      continue;
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (ec != std::errc() || v < 0 || v > max) return std::nullopt;
    out.push_back(v);
    i = static_cast<std::size_t>(end - text.data());
    if (out.size() > count) return std::nullopt;
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

int TextIndex(const std::string& section) {
  if (section == "text1") return 0;
  if (section == "text2") return 1;
  if (section == "text3") return 2;
  return -1;
}

std::string Colour(Dac6 c) { return Say(int{c.r}, ",", int{c.g}, ",", int{c.b}); }

}  // namespace

Settings ParseSettings(std::span<const std::uint8_t> ini, const std::string& file, Report& report) {
  Settings settings;
  if (std::find(ini.begin(), ini.end(), 0) != ini.end()) {
    report.Error(file, "", "a NUL byte", "a text file");
    return settings;
  }
  const std::string text(ini.begin(), ini.end());
  std::vector<Entry> entries;
  const int bad_line = ini_parse_string(text.c_str(), Collect, &entries);
  if (bad_line > 0) {
    report.Error(file, Say("line ", bad_line), "not a [section] or a `key = value` line",
                 "[section], key = value, or a comment starting with ;");
  } else if (bad_line < 0) {
    report.Error(file, "", "could not be read", "a text file");
  }

  std::size_t unknown = 0;
  for (const Entry& e : entries) {
    const std::string section = Lower(e.section);
    const std::string name = Lower(e.name);
    const std::string place = "[" + e.section + "] " + e.name;
    const int text_index = TextIndex(section);
    if (section == "font" && name == "characters") {
      const std::string& v = e.value;
      if (v.size() < 2 || v.front() != '"' || v.back() != '"') {
        report.Error(file, place, "the characters are not between double quotes",
                     "characters = \"...\" (a ; after a space starts a comment, so keep none inside)");
        continue;
      }
      std::string bad;
      const auto bytes = Utf8ToCp437(std::string_view(v).substr(1, v.size() - 2), &bad);
      if (!bytes) {
        report.Error(file, place, bad + " has no code page 437 form", "characters of code page 437");
      } else if (bytes->size() != kCharsetBytes) {
        report.Error(file, place, Say(bytes->size(), " characters"),
                     Say("exactly ", kCharsetBytes, ", one for each glyph of the font in order"));
      } else {
        Charset charset{};
        std::copy(bytes->begin(), bytes->end(), charset.begin());
        settings.charset = charset;
      }
    } else if (text_index >= 0 && name == "colours") {
      const auto n = Numbers(e.value, 3 * kStoredColours, 63);
      if (!n) {
        report.Error(file, place, "\"" + e.value + "\"", "8 colours of red,green,blue, each 0..63");
        continue;
      }
      std::array<Dac6, kStoredColours> colours{};
      for (std::size_t c = 0; c < colours.size(); ++c) {
        colours[c] = {static_cast<std::uint8_t>((*n)[3 * c]), static_cast<std::uint8_t>((*n)[3 * c + 1]),
                      static_cast<std::uint8_t>((*n)[3 * c + 2])};
      }
      settings.colours[static_cast<std::size_t>(text_index)] = colours;
    } else if (text_index >= 0 && name == "tint") {
      const auto n = Numbers(e.value, 3, 63);
      if (!n) {
        report.Error(file, place, "\"" + e.value + "\"", "red,green,blue, each 0..63");
        continue;
      }
      settings.tints[static_cast<std::size_t>(text_index)] =
          Dac6{static_cast<std::uint8_t>((*n)[0]), static_cast<std::uint8_t>((*n)[1]), static_cast<std::uint8_t>((*n)[2])};
    } else if (text_index >= 0 && name == "music_order") {
      const auto n = Numbers(e.value, 1, 255);
      if (!n) {
        report.Error(file, place, "\"" + e.value + "\"", "an order-list position 0..255");
        continue;
      }
      settings.music_start_orders[static_cast<std::size_t>(text_index)] = static_cast<std::uint8_t>((*n)[0]);
    } else if (section == "picture" && name == "music_order") {
      const auto n = Numbers(e.value, 1, 255);
      if (!n) {
        report.Error(file, place, "\"" + e.value + "\"", "an order-list position 0..255");
        continue;
      }
      settings.picture_order = static_cast<std::uint8_t>((*n)[0]);
    } else if (unknown++ < kMaxUnknown) {
      report.Warning(file, place, "not a setting of the magazine; ignored",
                     "[font] characters, [text1..3] colours, tint, music_order, [picture] music_order");
    }
  }
  if (unknown > kMaxUnknown) {
    report.Warning(file, "", Say(unknown - kMaxUnknown, " more lines that are not settings; ignored"));
  }
  return settings;
}

bool CharsetFitsSettings(const Charset& charset) {
  for (std::size_t i = 0; i < charset.size(); ++i) {
    if (charset[i] == 0) return false;
    if (charset[i] == ';' && i > 0 && charset[i - 1] == ' ') return false;
  }
  return true;
}

std::string WriteSettings(const MagazineTables& tables, bool with_blocks) {
  std::string out =
      "; glassmag magazine settings. Lines starting with ; are comments.\n"
      "; Every setting may be left out: it then keeps the magazine's own value.\n";
  if (with_blocks) {
    out +=
      "\n"
      "[font]\n"
      "; The character that each glyph of font.png draws, glyph 0 first, left to right\n"
      "; and row by row: exactly 58, between double quotes, characters of code page 437.\n"
      "; A character met twice draws with its first glyph. Text characters not listed\n"
      "; here show as empty cells.\n";
    if (CharsetFitsSettings(tables.charset)) {
      out += "characters = \"" + Cp437ToUtf8(tables.charset) + "\"\n";
    } else {
      out += "; (These characters cannot stand between quotes here: charset.bin holds them.)\n";
    }
  }
  for (std::size_t t = 0; t < kTextCount; ++t) {
    const TextColours& colours = tables.texts[t];
    out += Say("\n[text", t + 1, "]\n");
    if (t == 0 && with_blocks) {
      out +=
          "; colours: 8 colours as red,green,blue, each 0..63 (the VGA's 6-bit values).\n"
          ";   Colour 0 is the typed text, colours 1..7 are those of background.png.\n";
    }
    if (t == 0) {
      out +=
          "; tint: red,green,blue (0..63), mixed half and half into every colour under the\n"
          ";   glass band on the right.\n"
          "; music_order: the song's order-list position where the music goes on when\n"
          ";   this text is chosen (keys 1, 2, 3 or F1, F2, F3).\n";
    }
    if (with_blocks) {
      out += "colours =";
      for (const Dac6& c : colours.colours) out += "  " + Colour(c);
      out += "\n";
    }
    out += "tint = " + Colour(colours.tint) + "\n";
    out += Say("music_order = ", int{tables.music_start_orders[t]}, "\n");
  }
  out += Say(
      "\n[picture]\n"
      "; music_order: the order-list position where the music goes on when Tab shows\n"
      "; picture.png.\n"
      "music_order = ",
      int{tables.picture_order}, "\n");
  return out;
}

}  // namespace glassmag::formats
