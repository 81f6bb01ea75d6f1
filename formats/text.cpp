#include "formats/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "formats/code_pages.h"
#include "formats/text_util.h"
#include "formats/utf8.h"

namespace glassmag::formats {
namespace {

constexpr std::uint8_t kPad = 0x20;
constexpr std::uint8_t kEnd = 0x00;
// Findings listed of one kind; the rest are counted in one line.
constexpr std::size_t kListedPerKind = 8;

// Kinds of findings, each summed up on its own.
constexpr const char* kNotInFont = "characters the font lacks";
constexpr const char* kNotInPage = "characters the code page lacks";
constexpr const char* kUnaccented = "letters shown without their accents";
constexpr const char* kPlain = "typographic characters written plainly";
constexpr const char* kBadUtf8 = "faults of UTF-8";
constexpr const char* kControl = "control characters";
constexpr const char* kTab = "tabs";
constexpr const char* kLongWord = "words longer than 64 characters";
constexpr const char* kLongLine = "lines longer than 64 characters";
constexpr const char* kCounts = "counts";

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

std::string CodePoint(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

std::string Shown(std::uint8_t byte, CodePage page) { return DescribeCharacter(ByteToUnicode(byte, page), page); }

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += EncodeUtf8(c);
  return out;
}

bool InCharset(const Charset& charset, std::uint8_t byte) {
  return std::find(charset.begin(), charset.end(), byte) != charset.end();
}

// One finding per character (or fault) of a kind: where it first appears
// and how often; the kinds are then summed up (AddSummed).
class Tally {
 public:
  void Count(const char* kind, Severity severity, const Position& where, const std::string& what,
             const std::string& allowed) {
    const std::string key = std::string(kind) + '\n' + what;
    const auto [entry, fresh] = index_.try_emplace(key, entries_.size());
    if (fresh) entries_.push_back({kind, severity, where, what, allowed, 0});
    ++entries_[entry->second].count;
  }

  void AddTo(Report& report, const std::string& file) const {
    std::vector<KindedFinding> findings;
    for (const Entry& e : entries_) {
      std::string what = e.what;
      if (e.count > 1) what += Say(", ", e.count, " times");
      std::string place = e.where.line == 0 ? "" : Say("line ", e.where.line);
      if (e.where.column != 0) place += Say(", column ", e.where.column);
      findings.push_back({e.kind, {file, place, e.severity, what, e.allowed}});
    }
    AddSummed(report, findings, kListedPerKind);
  }

 private:
  struct Entry {
    const char* kind;
    Severity severity;
    Position where;
    std::string what;
    std::string allowed;
    std::size_t count;
  };
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t> index_;
};

// Each character the font lacks, where it first appears and how often.
void CountOutsideCharset(const Bytes& bytes, const std::vector<Position>& where, const Charset& charset, CodePage page,
                         Tally& tally) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == kEnd || InCharset(charset, b)) continue;
    std::string allowed = "the characters of magazine.ini [font]; others show as empty cells";
    const char32_t code = ByteToUnicode(b, page);
    const auto lower = UnicodeToByte(UnicodeLower(code), page);
    if (lower && *lower != b && InCharset(charset, *lower)) {
      allowed = "write '" + EncodeUtf8(UnicodeLower(code)) + "': the font draws lower-case letters in capital forms";
    }
    tally.Count(kNotInFont, Severity::kWarning, where[i], Shown(b, page) + " is not in the font's characters", allowed);
  }
}

// The font draws its letters in capital forms and may have no capitals of
// its own: a capital the font lacks is written as its lower case.
char32_t LowerCase(char32_t code) { return UnicodeLower(code); }

// A lower-case letter without its accent, for a font that lacks the letter:
// the letter under the accents, or for letters that are not built of one
// the plain letters a typewriter would write.
std::u32string Unaccented(char32_t code) {
  switch (code) {
    case 0x00DF:
      return U"ss";
    case 0x00E6:
      return U"ae";
    case 0x00F0:
    case 0x0111:
      return U"d";  // ð đ
    case 0x00F8:
      return U"o";
    case 0x00FE:
      return U"th";
    case 0x0131:
      return U"i";  // dotless i
    case 0x0142:
      return U"l";
    case 0x0153:
      return U"oe";
    default:
      break;
  }
  const char32_t base = UnicodeBase(code);
  return base == 0 ? std::u32string() : std::u32string(1, base);
}

// The plain form of common typography (quotes, dashes, spaces, the ellipsis,
// bullets) as a typewriter writes it; nothing for other characters. Marks
// that show nothing (a soft hyphen, zero-width spaces) are dropped.
std::optional<std::u32string_view> PlainForm(char32_t code) {
  switch (code) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
    case 0x2039:
    case 0x203A:
    case 0x00B4:
      return U"'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
    case 0x00AB:
    case 0x00BB:
      return U"\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
      return U"-";
    case 0x00A0:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return U" ";
    case 0x00AD:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
      return U"";
    case 0x2026:
      return U"...";
    case 0x2022:
    case 0x2023:
    case 0x2043:
    case 0x25E6:
    case 0x2219:
    case 0x00B7:
      return U"*";
    case 0x00A9:
      return U"(c)";
    case 0x00AE:
      return U"(r)";
    case 0x2122:
      return U"(tm)";
    case 0x00D7:
      return U"x";
    case 0x2044:
      return U"/";
    case 0x00BC:
      return U"1/4";
    case 0x00BD:
      return U"1/2";
    case 0x00BE:
      return U"3/4";
    default:
      return std::nullopt;
  }
}

// `text` as bytes of the font's characters, or nothing when one is missing.
std::optional<Bytes> AllInCharset(std::u32string_view text, const Charset& charset, CodePage page) {
  Bytes out;
  for (char32_t c : text) {
    const auto byte = UnicodeToByte(c, page);
    if (!byte || !InCharset(charset, *byte)) return std::nullopt;
    out.push_back(*byte);
  }
  return out;
}

// The bytes a printable character is written as: itself where the font has
// it, else its lower case (silently), its letter without accents or its
// plain form (with a note), else itself to show as an empty cell (warned
// with the font's characters), and a space for a character the page lacks
// (warned here, with the pages that hold it).
Bytes Written(char32_t code, const Charset& charset, CodePage page, const Position& here, Tally& tally) {
  const auto byte = UnicodeToByte(code, page);
  if (byte && InCharset(charset, *byte)) return {*byte};
  const char32_t lower = LowerCase(code);
  if (const auto as_lower = AllInCharset(std::u32string(1, lower), charset, page)) return *as_lower;
  const std::u32string base = Unaccented(lower);
  if (const auto as_base = base.empty() ? std::nullopt : AllInCharset(base, charset, page)) {
    tally.Count(kUnaccented, Severity::kNote, here,
                DescribeCharacter(code, page) + " is written as '" + Utf8(base) + "'",
                "the font has no such letter; it is written without its accent");
    return *as_base;
  }
  if (const auto plain = PlainForm(code)) {
    tally.Count(kPlain, Severity::kNote, here, DescribeCharacter(code, page) + " is written as '" + Utf8(*plain) + "'",
                "typography in the plain form the font has");
    Bytes out;
    for (char32_t c : *plain) out.push_back(*UnicodeToByte(c, page));
    return out;
  }
  if (byte) return {*byte};
  const char32_t alone[] = {code};
  const std::string holders = PagesNamed(alone);
  tally.Count(kNotInPage, Severity::kWarning, here,
              DescribeCharacter(code, page) +
                  (holders.empty() ? " is in none of code pages " + PageNumbersListed()
                                   : " is not in " + PageName(page) + " (" + PagesHave(holders) + " it)"),
              "characters of " + PageName(page) + "; it shows as an empty cell");
  return {kPad};
}

// A text being taken in: the block so far, where each byte came from, the
// findings, and for our own texts the lines each blank cell appears on.
struct Import {
  const Charset& charset;
  CodePage page;
  const TextRules& rules;
  Bytes block;
  std::vector<Position> where;
  Tally tally;
  bool faulty = false;
  std::vector<std::vector<std::size_t>> blank_cell_lines;
};

// One source line in bytes of the page, with where each byte came from.
struct SourceLine {
  Bytes bytes;
  std::vector<Position> from;
  std::size_t columns = 0;  // characters in the source line
};

// The next line of `source`, which it leaves past the line's end (LF, CR LF
// or a CR alone).
std::string_view NextLine(std::string_view& source) {
  const std::size_t end = source.find_first_of("\r\n");
  const std::string_view line = source.substr(0, end);
  std::size_t skip = end == std::string_view::npos ? source.size() : end + 1;
  if (end != std::string_view::npos && source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n') {
    ++skip;
  }
  source.remove_prefix(skip);
  return line;
}

std::string Quoted(char32_t code) {
  std::string quoted(1, '\'');
  quoted += EncodeUtf8(code);
  quoted += '\'';
  return quoted;
}

// Why our own text may not have `code`, with what to write instead.
std::string NotInOwnFont(char32_t code, CodePage page, bool blank_cell_possible) {
  if (LowerCase(code) != code) {
    return "capital letter " + Quoted(code) + ": the font has only lower case (it draws it in capital forms); write " +
           Quoted(LowerCase(code));
  }
  std::string what = DescribeCharacter(code, page) + " is not in the reader's font";
  if (const auto plain = PlainForm(code)) return what + ": write " + "'" + Utf8(*plain) + "'";
  if (blank_cell_possible) return what + " (allow it with --blank-cell)";
  return what;
}

// Our own text's character: the font's as it stands, or a blank cell it
// allows; anything else is an error.
void ConvertOwn(char32_t code, const Position& here, std::size_t line_number, Import& in, SourceLine& out) {
  const auto byte = UnicodeToByte(code, in.page);
  const auto& cells = in.rules.blank_cells;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (code == static_cast<unsigned char>(cells[i].character)) {
      in.blank_cell_lines[i].push_back(line_number);
      out.bytes.push_back(static_cast<std::uint8_t>(code));
      out.from.push_back(here);
      return;
    }
  }
  if (byte && InCharset(in.charset, *byte)) {
    out.bytes.push_back(*byte);
    out.from.push_back(here);
    return;
  }
  const bool could_blank = code < 0x80 && CanBeBlankCell(in.charset, static_cast<char>(code));
  in.tally.Count(kNotInFont, Severity::kError, here, NotInOwnFont(code, in.page, could_blank),
                 "our texts are written for the font as it is");
  in.faulty = true;
}

SourceLine ConvertLine(std::string_view line, std::size_t line_number, Import& in) {
  const bool own = in.rules.strictness == Strictness::kOwnAsset;
  SourceLine out;
  while (!line.empty()) {
    const Position here{line_number, ++out.columns};
    const DecodedChar decoded = DecodeUtf8(line);
    line.remove_prefix(decoded.length);
    if (!decoded.error.empty()) {
      in.tally.Count(kBadUtf8, Severity::kError, here, decoded.error, "a UTF-8 text file");
      in.faulty = true;
      continue;
    }
    char32_t code = decoded.code;
    if (code == U'\t' && own) {
      in.tally.Count(kTab, Severity::kError, here, "tab character: use spaces", "our texts line up with spaces");
      in.faulty = true;
      continue;
    }
    if (code == U'\t') {
      in.tally.Count(kTab, Severity::kWarning, here, "a tab", "spaces; each tab is taken as one space");
      code = U' ';
    }
    if (code < 0x20 || code == 0x7F) {
      in.tally.Count(kControl, Severity::kError, here, "control character " + CodePoint(code), "printable characters");
      in.faulty = true;
      continue;
    }
    if (own) {
      ConvertOwn(code, here, line_number, in, out);
      continue;
    }
    for (std::uint8_t byte : Written(code, in.charset, in.page, here, in.tally)) {
      out.bytes.push_back(byte);
      out.from.push_back(here);
    }
  }
  return out;
}

void AppendPadded(const SourceLine& line, std::size_t start, std::size_t take, std::size_t line_number, Import& in) {
  const auto first = static_cast<std::ptrdiff_t>(start);
  const auto last = static_cast<std::ptrdiff_t>(start + take);
  in.block.insert(in.block.end(), line.bytes.begin() + first, line.bytes.begin() + last);
  in.where.insert(in.where.end(), line.from.begin() + first, line.from.begin() + last);
  in.block.insert(in.block.end(), kTextLineBytes - take, kPad);
  in.where.insert(in.where.end(), kTextLineBytes - take, Position{line_number, 0});
}

// Wrap at the last space that keeps a line within 64 columns; the space at
// the break is dropped, as a word processor does.
void AppendWrapped(const SourceLine& line, std::size_t line_number, Import& in) {
  const Bytes& bytes = line.bytes;
  std::size_t start = 0;
  do {
    std::size_t take = bytes.size() - start;
    std::size_t next = bytes.size();
    if (take > kTextLineBytes) {
      std::size_t space = kTextLineBytes;
      while (space > 0 && bytes[start + space] != kPad) --space;
      if (space == 0) {
        take = kTextLineBytes;
        next = start + take;
        in.tally.Count(kLongWord, Severity::kWarning, line.from[start], "a word longer than 64 characters",
                       "it is cut at column 64");
      } else {
        take = space;
        next = start + space + 1;
      }
    }
    AppendPadded(line, start, take, line_number, in);
    start = next;
  } while (start < bytes.size() && in.block.size() <= kTextMaxBytes);
}

// Our own text: one source line a screen line.
void AppendOwnLine(const SourceLine& line, std::size_t line_number, Import& in) {
  if (line.columns > kTextLineBytes) {
    in.tally.Count(kLongLine, Severity::kError, {line_number, kTextLineBytes + 1},
                   Say("line is ", line.columns, " characters long; a screen line holds ", kTextLineBytes),
                   "our texts are not wrapped");
    in.faulty = true;
    return;
  }
  AppendPadded(line, 0, line.bytes.size(), line_number, in);
}

std::string Times(std::size_t count) { return count == 1 ? "once" : Say(count, " times"); }

// Our own text's line count and blank cells.
void CheckOwnCounts(std::size_t lines, Import& in) {
  if (lines != in.rules.lines) {
    in.tally.Count(kCounts, Severity::kError, {},
                   Say("the text has ", lines, " lines; it must have exactly ", in.rules.lines),
                   "the line count given to the tool");
    in.faulty = true;
  }
  for (std::size_t i = 0; i < in.rules.blank_cells.size(); ++i) {
    const BlankCell& cell = in.rules.blank_cells[i];
    const auto& found = in.blank_cell_lines[i];
    if (found.size() == cell.count) continue;
    std::string what = Quoted(static_cast<unsigned char>(cell.character)) + " appears " +
                       (found.empty() ? "nowhere" : Times(found.size()));
    if (!found.empty()) {
      what += found.size() == 1 ? " (line " : " (lines ";
      for (std::size_t k = 0; k < found.size(); ++k) what += (k ? ", " : "") + std::to_string(found[k]);
      what += ")";
    }
    in.tally.Count(kCounts, Severity::kError, {}, what + "; it must appear exactly " + Times(cell.count), "");
    in.faulty = true;
  }
}

}  // namespace

void CheckTextBlock(std::span<const std::uint8_t> block, const Charset& charset, CodePage page, const std::string& file,
                    Report& report) {
  if (block.size() > kTextMaxBytes) {
    report.Error(file, "", Say(block.size(), " bytes"),
                 Say("at most ", kTextMaxBytes, " (", kTextMaxLines, " lines): the reader counts in 16 bits"));
    return;
  }
  if (block.empty() || block.back() != kEnd) {
    report.Error(file, Say("byte ", block.size()), "no NUL byte at the end", "lines of 64 bytes, then one 00h");
    return;
  }
  const auto nul = std::find(block.begin(), block.end(), kEnd);
  const std::size_t length = static_cast<std::size_t>(nul - block.begin());
  if (length + 1 < block.size()) {
    report.Warning(file, Say("byte ", length), "a NUL byte inside the text",
                   "one 00h at the end; the text ends here and what follows is never shown");
  }
  if (length == 0) report.Warning(file, "", "the text is empty", "at least one line; the reader shows empty pages");
  if (length % kTextLineBytes != 0) {
    report.Warning(file, Say("line ", length / kTextLineBytes + 1),
                   Say("the last line is ", length % kTextLineBytes, " bytes long"),
                   "64; it is typed up to its end and the text starts again");
  }
  Bytes bytes(block.begin(), nul);
  std::vector<Position> where(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) where[i] = {i / kTextLineBytes + 1, i % kTextLineBytes + 1};
  Tally tally;
  CountOutsideCharset(bytes, where, charset, page, tally);
  tally.AddTo(report, file);
}

bool CanBeBlankCell(const Charset& charset, char ch) {
  return ch > ' ' && ch < 0x7F && !InCharset(charset, static_cast<std::uint8_t>(ch));
}

std::optional<Bytes> ImportText(std::span<const std::uint8_t> utf8, const Charset& charset, CodePage page,
                                const std::string& file, Report& report, const TextRules& rules) {
  std::string_view source(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (source.substr(0, kByteOrderMark.size()) == kByteOrderMark) source.remove_prefix(kByteOrderMark.size());

  Import in{charset, page, rules, {}, {}, {}, false, std::vector<std::vector<std::size_t>>(rules.blank_cells.size())};
  std::size_t line_number = 0;
  while (!source.empty() && in.block.size() <= kTextMaxBytes) {
    ++line_number;
    const SourceLine line = ConvertLine(NextLine(source), line_number, in);
    if (rules.strictness == Strictness::kOwnAsset) {
      AppendOwnLine(line, line_number, in);
    } else {
      AppendWrapped(line, line_number, in);
    }
  }
  if (in.block.size() + 1 > kTextMaxBytes) {
    in.tally.AddTo(report, file);
    report.Error(file, Say("line ", line_number), "the text is longer than the reader can count",
                 Say("at most ", kTextMaxLines, " lines of 64 characters after wrapping"));
    return std::nullopt;
  }
  if (rules.strictness == Strictness::kOwnAsset) CheckOwnCounts(line_number, in);
  // Our own texts have met the font character by character.
  if (!in.faulty && rules.strictness == Strictness::kUserSet)
    CountOutsideCharset(in.block, in.where, charset, page, in.tally);
  in.tally.AddTo(report, file);
  if (in.faulty) return std::nullopt;
  if (in.block.empty())
    report.Warning(file, "", "the text is empty", "at least one line; the reader shows empty pages");
  in.block.push_back(kEnd);
  return in.block;
}

std::string ExportText(std::span<const std::uint8_t> block, CodePage page) {
  std::string out;
  const auto nul = std::find(block.begin(), block.end(), kEnd);
  const std::size_t length = static_cast<std::size_t>(nul - block.begin());
  for (std::size_t at = 0; at < length; at += kTextLineBytes) {
    std::size_t end = std::min(length, at + kTextLineBytes);
    while (end > at && block[end - 1] == kPad) --end;
    out += BytesToUtf8(block.subspan(at, end - at), page);
    out += '\n';
  }
  return out;
}

std::string ShownText(std::span<const std::uint8_t> block, const Charset& charset, CodePage page) {
  const auto nul = std::find(block.begin(), block.end(), kEnd);
  Bytes shown(block.begin(), nul);
  for (std::uint8_t& b : shown) {
    if (!InCharset(charset, b)) b = kPad;
  }
  return ExportText(shown, page);
}

std::string BytesToUtf8(std::span<const std::uint8_t> bytes, CodePage page) {
  std::string out;
  for (std::uint8_t b : bytes) out += EncodeUtf8(ByteToUnicode(b, page));
  return out;
}

PageBytes Utf8ToBytes(std::string_view text, CodePage page) {
  PageBytes out;
  while (!text.empty()) {
    const DecodedChar decoded = DecodeUtf8(text);
    text.remove_prefix(decoded.length);
    if (!decoded.error.empty()) {
      if (out.utf8_error.empty()) out.utf8_error = decoded.error;
      continue;
    }
    if (const auto byte = UnicodeToByte(decoded.code, page)) {
      out.bytes.push_back(*byte);
    } else if (out.missing.find(decoded.code) == std::u32string::npos) {
      out.missing += decoded.code;
    }
  }
  return out;
}

}  // namespace glassmag::formats
