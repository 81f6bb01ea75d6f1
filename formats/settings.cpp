/*
 * Parses a magazine settings file in an INI-like form into Settings, and writes one back from
 * MagazineTables. ReadLines splits the text into lines, tracks the current [section], and turns
 * each accepted `name = value` into an Entry, reporting faults, unknown names and repeats as it
 * goes. ParseSettings then reads each entry's value in two passes, so the code page is known
 * before the characters are decoded. Every finding is gathered as a KindedFinding, sorted by line
 * and handed to AddSummed with kListedPerKind. WriteSettings writes a commented file using the
 * section and key names that Sections lists.
 */
#include "formats/settings.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "formats/text_util.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

// Findings listed of one kind; the rest are counted in one line.
constexpr std::size_t kListedPerKind = 8;
// Longest piece of a line quoted in a message.
constexpr std::size_t kQuotedBytes = 40;
// Farthest a misspelt name may be from a known one to be suggested.
constexpr std::size_t kMostEdits = 2;

// One `name = value` line as written, with its section and line number.
struct Entry {
  std::size_t line = 0;
  std::string section;  // in lower case; empty before the first [section]
  std::string name;     // in lower case
  std::string written;  // the name as written, for messages
  std::string value;
  // Counts the characters of the raw line, leading blanks included: for `  tint = 1,2,3` the value
  // starts at byte 9, so this is 10.
  std::size_t value_column = 0;  // of the value's first character, counted from 1
};

// What a section may hold.
struct SectionKeys {
  std::string_view section;
  std::vector<std::string_view> names;
};

// The only sections and keys ReadLines accepts; file names are compared after Lower, so both are
// case-insensitive in the file.
const std::vector<SectionKeys>& Sections() {
  static const std::vector<SectionKeys> sections = {
      {"font", {"code_page", "characters"}},
      {"text1", {"colours", "tint", "music_order", "language"}},
      {"text2", {"colours", "tint", "music_order", "language"}},
      {"text3", {"colours", "tint", "music_order", "language"}},
      {"picture", {"music_order", "description"}},
  };
  return sections;
}

const SectionKeys* FindSection(std::string_view name) {
  for (const SectionKeys& s : Sections()) {
    if (s.section == name) return &s;
  }
  return nullptr;
}

std::string Lower(std::string_view text) {
  std::string s(text);
  // Only ASCII letters are lowered; every other byte, including the bytes of UTF-8 characters,
  // passes through unchanged.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Characters, as an editor counts columns: a byte that is no UTF-8 counts as one.
std::size_t Characters(std::string_view text) {
  std::size_t count = 0;
  for (; !text.empty(); ++count) text.remove_prefix(DecodeUtf8(text).length);
  return count;
}

// The first fault of UTF-8 in `text`: its byte offset and what is wrong.
struct Utf8Fault {
  std::size_t at = 0;
  std::string what;
};
std::optional<Utf8Fault> FirstUtf8Fault(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar decoded = DecodeUtf8(text.substr(at));
    // `at` is a byte offset into `text`; bad_value_at turns it into a column.
    if (!decoded.error.empty()) return Utf8Fault{at, decoded.error};
    at += decoded.length;
  }
  return std::nullopt;
}

// Up to a ; after a blank, which starts a comment.
std::string_view BeforeComment(std::string_view text) {
  // The scan starts at 1 because ReadLines has already dropped a line that begins with ;. A ; with
  // no blank before it, as in `a;b`, stays part of the value.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == ';' && IsBlank(text[i - 1])) return text.substr(0, i);
  }
  return text;
}

// A piece of a line for a message: at most kQuotedBytes, not cut inside a
// UTF-8 character.
std::string Quoted(std::string_view text) {
  if (text.size() <= kQuotedBytes) return "`" + std::string(text) + "`";
  // The loop below steps back over continuation bytes (10xxxxxx) so the cut lands just before a
  // lead byte: if byte 40 is the second byte of a two-byte character, the quote keeps bytes 0..38.
  std::size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "`" + std::string(text.substr(0, cut)) + "...` (" + std::to_string(text.size()) + " bytes)";
}

// "did you mean `tint`? " for the nearest known name within kMostEdits, or nothing.
std::string Suggestion(std::string_view name, const std::vector<std::string_view>& known) {
  std::string_view best;
  std::size_t best_distance = kMostEdits + 1;
  for (std::string_view k : known) {
    // A long name is far from every short one: no need to measure it.
    if (name.size() > k.size() + kMostEdits) continue;
    const std::size_t d = EditDistance(name, k);
    // Only a smaller distance replaces `best`, so ties keep the earlier known name. Because
    // best_distance starts at kMostEdits + 1, a name 3 edits away gets no suggestion, while `tnt`,
    // 1 edit from `tint`, is offered `tint`.
    if (d < best_distance) best = k, best_distance = d;
  }
  return best.empty() ? "" : "did you mean `" + std::string(best) + "`? ";
}

// Wraps each name in `before` and `after` and separates them with commas: SectionNames with [ and
// ] gives `[font], [text1], ...`.
std::string Joined(const std::vector<std::string_view>& names, std::string_view before, std::string_view after) {
  std::string out;
  for (std::string_view n : names)
    out += (out.empty() ? "" : ", ") + std::string(before) + std::string(n) + std::string(after);
  return out;
}

std::vector<std::string_view> SectionNames() {
  std::vector<std::string_view> names;
  for (const SectionKeys& s : Sections()) names.push_back(s.section);
  return names;
}

// Reads the lines: comments (; or # first on a line, or ; after a blank),
// [section] and `name = value` (or `name: value`), each line of any length;
// lines end at LF, CR LF or CR. Faults, duplicates and unknown names are
// found here, so that every finding names its line.
std::vector<Entry> ReadLines(std::string_view text, const std::string& file, std::vector<KindedFinding>& findings) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A UTF-8 byte order mark is skipped so that it does not stick to the first line's text.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  auto say = [&](const char* kind, Severity severity, std::size_t line, std::string what, std::string allowed) {
    findings.push_back({kind, {file, Say("line ", line), severity, std::move(what), std::move(allowed)}});
  };
  const std::string section_list = Joined(SectionNames(), "[", "]");

  std::vector<Entry> entries;
  std::vector<std::pair<std::string, std::size_t>> sections_seen;  // name, line
  std::string section;
  bool section_known = true;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view raw = text.substr(0, end);
    const std::string_view line = Trim(raw);
    // A CR directly followed by LF is skipped as one ending, so CR LF counts as one line and CR CR
    // as two. A last line with no ending takes the rest of the text, which ends the loop.
    std::size_t skip = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++skip;
    text.remove_prefix(skip);
    // Blank and comment-only lines still advance `number`, so later findings name their true line.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    const std::string_view content = Trim(BeforeComment(line));
    // `content` is never empty here, because `line` starts with a non-blank and BeforeComment only
    // cuts after a blank at index 1 or later.
    if (content.front() == '[') {
      const std::size_t close = content.find(']');
      if (close == std::string_view::npos) {
        say("lines that are not settings", Severity::kError, number, Quoted(content) + " has no closing ]",
            "[section]");
        // After a broken header section_known is false, so the keys below it are skipped without
        // warnings of their own until the next header.
        section = "", section_known = false;
        continue;
      }
      // Text after the ] is ignored and inner blanks are trimmed, so `[ Font ]` names the font
      // section.
      const std::string_view written = Trim(content.substr(1, close - 1));
      section = Lower(written);
      section_known = FindSection(section) != nullptr;
      const auto seen =
          std::find_if(sections_seen.begin(), sections_seen.end(), [&](const auto& s) { return s.first == section; });
      // An unknown section is never added to sections_seen, so each repeat of it gets its own
      // unknown-section warning.
      if (!section_known) {
        say("unknown sections", Severity::kWarning, number,
            "[" + std::string(written) + "] is not a section; its keys are ignored",
            Suggestion(section, SectionNames()) + "the sections are " + section_list);
      } else if (seen != sections_seen.end()) {
        say("repeated sections", Severity::kWarning, number, Say("[", section, "] again, first at line ", seen->second),
            "each section once; the keys of both are read, a later key over an earlier one");
      } else {
        sections_seen.emplace_back(section, number);
      }
      continue;
    }

    // The first = or : splits the name from the value, so a value may contain = or : but a name
    // cannot.
    const std::size_t equals = content.find_first_of("=:");
    if (equals == std::string_view::npos) {
      say("lines that are not settings", Severity::kError, number,
          Quoted(content) + " is not a [section] or a `key = value` line",
          "[section], key = value, or a comment starting with ;");
      continue;
    }
    const std::string_view value = Trim(content.substr(equals + 1));
    // value.data() points into raw because Trim only narrows views, so the pointer difference is
    // the value's byte offset in the raw line.
    Entry entry{number,
                section,
                Lower(Trim(content.substr(0, equals))),
                std::string(Trim(content.substr(0, equals))),
                std::string(value),
                1 + Characters(raw.substr(0, static_cast<std::size_t>(value.data() - raw.data())))};
    if (!section_known) continue;  // warned with its section
    const SectionKeys* keys = FindSection(section);
    // section_known is true here, so a null lookup means no header has been read yet and `section`
    // is empty.
    if (keys == nullptr) {
      say("keys outside a section", Severity::kWarning, number,
          Quoted(entry.written) + " is outside any section; ignored", "keys go under " + section_list);
      continue;
    }
    if (std::find(keys->names.begin(), keys->names.end(), entry.name) == keys->names.end()) {
      say("unknown keys", Severity::kWarning, number,
          "[" + section + "] " + Quoted(entry.written) + " is not a setting; ignored",
          Suggestion(entry.name, keys->names) + "[" + section + "] takes " + Joined(keys->names, "`", "`"));
      continue;
    }
    const auto earlier = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.section == entry.section && e.name == entry.name;
    });
    if (earlier != entries.end()) {
      say("repeated keys", Severity::kWarning, number,
          Say("[", section, "] ", entry.name, " again, first at line ", earlier->line),
          "each key once; this later one is used");
      // Erasing the earlier entry leaves one entry per section and name, the last one written.
      // This is also how the keys of a repeated section merge, with a later key replacing an
      // earlier one.
      entries.erase(earlier);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// "1, 2, 3" or "1 2 3": numbers 0..max, exactly `count` of them.
std::optional<std::vector<int>> Numbers(std::string_view text, std::size_t count, int max) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Spaces, commas and tabs are all separators and may repeat, so `1,,2` and ` 1 2 ` both read
    // as two numbers.
    if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
      ++i;
      continue;
    }
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars accepts a leading minus but not a plus, so `-1` is rejected by the range test and
    // `+1` as no number; a value past int's range fails with an error code.
    if (ec != std::errc() || v < 0 || v > max) return std::nullopt;
    out.push_back(v);
    i = static_cast<std::size_t>(end - text.data());
    // Stops as soon as there is one number too many, without reading the rest.
    if (out.size() > count) return std::nullopt;
  }
  // For `1, 2, 3` with count 3 the result is {1, 2, 3}; `1 2` fails here as too few.
  if (out.size() != count) return std::nullopt;
  return out;
}

int TextIndex(const std::string& section) {
  if (section == "text1") return 0;
  if (section == "text2") return 1;
  if (section == "text3") return 2;
  return -1;
}

// The number of a "line N" place, to list the findings in the file's order.
std::size_t LineOf(const Finding& f) {
  std::size_t line = 0;
  if (f.place.size() > 5) std::from_chars(f.place.data() + 5, f.place.data() + f.place.size(), line);
  return line;
}

std::string Colour(Dac6 c) { return Say(int{c.r}, ",", int{c.g}, ",", int{c.b}); }

// "866", "cp866" or "CP 866".
std::optional<CodePage> ReadCodePage(std::string_view text) {
  const std::string lower = Lower(text);
  std::string_view digits = lower;
  // `CP 866` is lowered to `cp 866`, then `cp` is dropped and the blank trimmed; what remains must
  // be digits only, so `866x` fails.
  if (digits.substr(0, 2) == "cp") digits = Trim(digits.substr(2));
  int number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return CodePageNumbered(number);
}

std::string Allowed() { return "the DOS code pages " + PageNumbersListed() + "; 437 when left out"; }

// Where a list of characters a page lacks would fit.
std::string Holders(std::u32string_view codes) {
  const std::string pages = PagesNamed(codes);
  if (pages.empty()) return "no single one of code pages " + PageNumbersListed() + " has them all";
  return PagesHave(pages) + " them all: name it as [font] code_page";
}

// The characters a page lacks, each by its name, at most kListedPerKind.
std::string Described(std::u32string_view codes, CodePage page) {
  std::string out;
  // With 10 missing characters, 8 are named and ` and 2 more` follows.
  for (std::size_t i = 0; i < codes.size() && i < kListedPerKind; ++i)
    out += (i ? ", " : "") + DescribeCharacter(codes[i], page);
  if (codes.size() > kListedPerKind) out += Say(" and ", codes.size() - kListedPerKind, " more");
  return out;
}

bool LanguageTag(std::string_view tag) {
  // BCP 47's shape, not its registry: subtags of 1..8 letters or digits,
  // joined by hyphens, the first of 2..8 letters.
  std::size_t start = 0;
  bool first = true;
  // Using `<=` lets the last subtag be checked: for `pt-BR`, `pt` and `BR` pass and `start`
  // becomes 6, past the size of 5. An empty tag or a trailing hyphen gives an empty part and
  // fails.
  while (start <= tag.size()) {
    const std::size_t end = std::min(tag.find('-', start), tag.size());
    const std::string_view part = tag.substr(start, end - start);
    if (part.empty() || part.size() > 8 || (first && part.size() < 2)) return false;
    for (char c : part) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      // Digits are allowed only after the first subtag.
      if (!letter && (first || c < '0' || c > '9')) return false;
    }
    first = false;
    start = end + 1;
  }
  return true;
}

std::string Unquoted(const std::string& value) {
  // Strips one pair of double quotes only when both ends have one; a lone one-byte `"` stays as it
  // is.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

Settings ParseSettings(std::span<const std::uint8_t> ini, const std::string& file, Report& report) {
  Settings settings;
  // The size is checked first, then any NUL byte; either check returns the default Settings with a
  // single error.
  if (ini.size() > kSettingsMaxBytes) {
    report.Error(file, "", Say(ini.size(), " bytes"), Say("at most ", kSettingsMaxBytes));
    return settings;
  }
  if (const auto nul = std::find(ini.begin(), ini.end(), 0); nul != ini.end()) {
    report.Error(file, Say("byte ", nul - ini.begin()), "a NUL byte", "a text file");
    return settings;
  }
  std::vector<KindedFinding> findings;
  // The bytes are viewed as text in place; each Entry copies its strings, so nothing later points
  // into `ini`.
  const std::vector<Entry> entries =
      ReadLines(std::string_view(reinterpret_cast<const char*>(ini.data()), ini.size()), file, findings);
  auto bad_value = [&](const Entry& e, const std::string& what, const std::string& allowed) {
    findings.push_back(
        {"values out of range",
         {file, Say("line ", e.line), Severity::kError, "[" + e.section + "] " + e.name + " " + what, allowed}});
  };
  // For a fault at a byte of the value: its column too, as an editor counts.
  auto bad_value_at = [&](const Entry& e, std::size_t at, const std::string& what, const std::string& allowed) {
    // e.value is the trimmed value, so the column of its first character plus the characters
    // before byte `at` gives the fault's column.
    const std::size_t column = e.value_column + Characters(std::string_view(e.value).substr(0, at));
    findings.push_back({"values out of range",
                        {file, Say("line ", e.line, ", column ", column), Severity::kError,
                         "[" + e.section + "] " + e.name + " " + what, allowed}});
  };

  // The characters are read in the page, wherever in [font] it is named.
  for (const Entry& e : entries) {
    // ReadLines keeps only the last code_page in [font], so this runs at most once. An unreadable
    // page leaves the setting unset, and 437 is used below.
    if (e.section != "font" || e.name != "code_page") continue;
    settings.code_page = ReadCodePage(e.value);
    if (!settings.code_page) bad_value(e, Quoted(e.value) + " is not a code page glassmag knows", Allowed());
  }
  const CodePage page = settings.code_page.value_or(CodePage::k437);
  for (const Entry& e : entries) {
    const int text_index = TextIndex(e.section);
    if (e.section == "font" && e.name == "characters") {
      const std::string& v = e.value;
      if (v.size() < 2 || v.front() != '"' || v.back() != '"') {
        bad_value(e, "are not between double quotes",
                  "characters = \"...\" (a ; after a space starts a comment, so keep none inside)");
        continue;
      }
      // Decoded before the UTF-8 check, but the result is used only once that check passes.
      const PageBytes read = Utf8ToBytes(std::string_view(v).substr(1, v.size() - 2), page);
      // The whole value is searched, quotes included, so the byte offset matches e.value for
      // bad_value_at.
      if (const auto fault = FirstUtf8Fault(v)) {
        bad_value_at(e, fault->at, "are not UTF-8: " + fault->what, "a UTF-8 text file");
      } else if (!read.missing.empty()) {
        bad_value(e, "hold characters " + PageName(page) + " lacks: " + Described(read.missing, page),
                  "characters of " + PageName(page) + "; " + Holders(read.missing));
      } else if (read.bytes.size() != kCharsetBytes) {
        bad_value(e, Say("are ", read.bytes.size(), " characters"),
                  Say("exactly ", kCharsetBytes, ", one for each glyph of the font in order"));
      } else {
        Charset charset{};
        std::copy(read.bytes.begin(), read.bytes.end(), charset.begin());
        settings.charset = charset;
      }
    } else if (text_index >= 0 && e.name == "colours") {
      // Reads 3 × kStoredColours numbers; colour c takes numbers 3c, 3c+1 and 3c+2, so colour 1 is
      // made from the 4th, 5th and 6th.
      const auto n = Numbers(e.value, 3 * kStoredColours, 63);
      if (!n) {
        bad_value(e, Quoted(e.value), "8 colours of red,green,blue, each 0..63");
        continue;
      }
      std::array<Dac6, kStoredColours> colours{};
      for (std::size_t c = 0; c < colours.size(); ++c) {
        colours[c] = {static_cast<std::uint8_t>((*n)[3 * c]), static_cast<std::uint8_t>((*n)[3 * c + 1]),
                      static_cast<std::uint8_t>((*n)[3 * c + 2])};
      }
      settings.colours[static_cast<std::size_t>(text_index)] = colours;
    } else if (text_index >= 0 && e.name == "tint") {
      const auto n = Numbers(e.value, 3, 63);
      if (!n) {
        bad_value(e, Quoted(e.value), "red,green,blue, each 0..63");
        continue;
      }
      settings.tints[static_cast<std::size_t>(text_index)] = Dac6{
          static_cast<std::uint8_t>((*n)[0]), static_cast<std::uint8_t>((*n)[1]), static_cast<std::uint8_t>((*n)[2])};
    } else if (text_index >= 0 && e.name == "language") {
      std::string tag = Unquoted(e.value);
      if (!LanguageTag(tag)) {
        bad_value(e, Quoted(e.value) + " is not a language tag", "a tag such as en, fi or pt-BR");
        continue;
      }
      settings.languages[static_cast<std::size_t>(text_index)] = std::move(tag);
    } else if (e.section == "picture" && e.name == "description") {
      // Read aloud and shown on the page: it must be text, and whole.
      if (const auto fault = FirstUtf8Fault(e.value)) {
        bad_value_at(e, fault->at, "is not UTF-8: " + fault->what, "a UTF-8 text file");
        continue;
      }
      // A value that opens a quote must close it; a lone `"` fails too, because its one quote
      // cannot be both ends. A closing quote with no opening one is kept as written.
      if (!e.value.empty() && e.value.front() == '"' && (e.value.size() == 1 || e.value.back() != '"')) {
        bad_value_at(e, 0, "has no closing double quote",
                     "description = \"...\" on one line; a ; after a space starts a comment, so keep none inside");
        continue;
      }
      std::string text = Unquoted(e.value);
      // The limit applies to the text without its quotes.
      if (text.size() > kDescriptionMaxBytes) {
        bad_value(e, Say("is ", text.size(), " bytes"), Say("at most ", kDescriptionMaxBytes, ", a sentence or two"));
        continue;
      }
      settings.picture_description = std::move(text);
    } else if (e.name == "music_order") {
      const auto n = Numbers(e.value, 1, 255);
      if (!n) {
        bad_value(e, Quoted(e.value), "an order-list position 0..255");
        continue;
      }
      const auto order = static_cast<std::uint8_t>((*n)[0]);
      if (text_index >= 0) {
        settings.music_start_orders[static_cast<std::size_t>(text_index)] = order;
      } else {
        settings.picture_order = order;
      }
    }
  }
  // The sort is stable, so findings on one line keep the order they were found in, while those
  // from ReadLines and those from values interleave by line.
  std::stable_sort(findings.begin(), findings.end(), [](const KindedFinding& a, const KindedFinding& b) {
    return LineOf(a.finding) < LineOf(b.finding);
  });
  AddSummed(report, findings, kListedPerKind);
  return settings;
}

// False for a 0 byte, or for a ; right after a space, which ReadLines would take as the start of a
// comment.
bool CharsetFitsSettings(const Charset& charset) {
  for (std::size_t i = 0; i < charset.size(); ++i) {
    if (charset[i] == 0) return false;
    if (charset[i] == ';' && i > 0 && charset[i - 1] == ' ') return false;
  }
  return true;
}

// Builds the file in the order that Sections lists; with_blocks adds the characters and colours
// lines and their explanations.
std::string WriteSettings(const MagazineTables& tables, bool with_blocks) {
  std::string out =
      "; glassmag magazine settings. Lines starting with ; are comments.\n"
      "; Every setting may be left out: it then keeps the magazine's own value.\n";
  out +=
      "\n"
      "[font]\n"
      "; code_page: the DOS code page the texts and the font's characters are written\n"
      ";   in: " +
      PageNumbersListed() + ". The magazine shows bytes; this names their letters.\n" +
      Say("code_page = ", Number(tables.code_page), "\n");
  if (with_blocks) {
    out +=
        "; characters: the character that each glyph of font.png draws, glyph 0 first,\n"
        ";   left to right and row by row: exactly 58, between double quotes, characters\n"
        ";   of the code page. A character met twice draws with its first glyph. Text\n"
        ";   characters not listed here show as empty cells.\n";
    if (CharsetFitsSettings(tables.charset)) {
      out += "characters = \"" + BytesToUtf8(tables.charset, tables.code_page) + "\"\n";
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
    // The explanations shared by all texts are written only under [text1]; [text2] and [text3]
    // hold just their values.
    if (t == 0) {
      out +=
          "; tint: red,green,blue (0..63), mixed half and half into every colour under the\n"
          ";   glass band on the right.\n"
          "; music_order: the song's order-list position where the music goes on when\n"
          ";   this text is chosen (keys 1, 2, 3 or F1, F2, F3).\n";
    }
    if (with_blocks) {
      out += "colours =";
      // Colours are separated by two spaces, each written as `r,g,b`; Numbers treats spaces and
      // commas alike, so the line reads back as 3 × kStoredColours numbers.
      for (const Dac6& c : colours.colours) out += "  " + Colour(c);
      out += "\n";
    }
    out += "tint = " + Colour(colours.tint) + "\n";
    out += Say("music_order = ", int{tables.music_start_orders[t]}, "\n");
    if (t == 0) out += "; language: the text's language for screen readers and the web page (en, fi, pt-BR).\n";
    // An empty language or description is left out, so on reading the magazine keeps its own
    // value.
    if (!tables.languages[t].empty()) out += "language = " + tables.languages[t] + "\n";
  }
  out +=
      Say("\n[picture]\n"
          "; music_order: the order-list position where the music goes on when Tab shows\n"
          "; picture.png.\n"
          "music_order = ",
          int{tables.picture_order},
          "\n"
          "; description: what picture.png shows, in a sentence or two, for readers who\n"
          "; do not see it (a ; after a space starts a comment).\n");
  if (!tables.picture_description.empty()) out += "description = \"" + tables.picture_description + "\"\n";
  return out;
}

}  // namespace glassmag::formats
