/*
 * Parses a text score into a Score. LoadLines first flattens the root file and its includes into
 * one list of comment-stripped lines, each tagged with its file:line. Reader then walks that list
 * with a single cursor, pos_: top-level directives take one line each, while part and pattern
 * bodies advance the same cursor up to their "end". Channels must come before patterns.
 * Instruments and parts are looked up as soon as a line uses them, so they must be defined above
 * that line. Order names are checked only in Finish, after every line is read.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace glassmag::tools::song {
namespace {

using formats::kS3mChannels;
using formats::kS3mNoteOff;
using formats::kS3mRowsPerPattern;

// The root file is read at depth 0, so eight levels of nested includes are allowed and a ninth
// fails; this also stops an include cycle from recursing forever.
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxInstruments = 99;

struct Line {
  std::string text;   // comment stripped, trimmed
  std::string where;  // file:line
};

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// Only plain digit strings are accepted, with no sign. Strings of nine or more digits become -1
// before std::stol can overflow, and -1 fails because every caller here passes a lo of at least 0;
// for example, "123456789" is rejected.
int ToInt(const std::string& where, const std::string& text, int lo, int hi, const std::string& what) {
  bool ok = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  long v = ok && text.size() < 9 ? std::stol(text) : -1;
  if (!ok || v < lo || v > hi)
    Fail(where, what + " '" + text + "' must be a number " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(v);
}

// Loads a file and every file it includes, in reading order.
void LoadLines(const std::string& path, const std::string& from, int depth, std::vector<Line>& out) {
  // The depth check comes before opening the file, so a cycle is reported at the include line that
  // went too deep.
  if (depth > kMaxIncludeDepth) Fail(from, "includes nested too deeply");
  std::ifstream in(path);
  // Errors are blamed on the include line that asked for the file; for the root file, which has no
  // such line, the path itself is used.
  if (!in) Fail(from.empty() ? path : from, "cannot open '" + path + "'");
  std::string dir;
  // The trailing slash is kept so that a relative include resolves next to the including file; for
  // example, "songs/a.txt" including "b.txt" reads "songs/b.txt".
  if (auto slash = path.find_last_of('/'); slash != std::string::npos) dir = path.substr(0, slash + 1);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::string where = path + ":" + std::to_string(number);
    // A ';' starts a comment anywhere on a line, so no token can contain one.
    if (auto semi = raw.find(';'); semi != std::string::npos) raw.erase(semi);
    std::string text = Trim(raw);
    // Empty lines are dropped here, which is what lets every later w[0] and t[0] access assume at
    // least one word.
    if (text.empty()) continue;
    auto w = Words(text);
    if (w[0] == "include") {
      if (w.size() != 2) Fail(where, "include takes one file name");
      // The included file's lines are appended at this point, so out keeps textual reading order
      // across files.
      LoadLines(w[1][0] == '/' ? w[1] : dir + w[1], where, depth + 1, out);
      continue;
    }
    out.push_back({text, where});
  }
}

bool IsNote(const std::string& t) {
  return t.size() == 3 && t[0] >= 'A' && t[0] <= 'G' && (t[1] == '-' || t[1] == '#') &&
         std::isdigit(static_cast<unsigned char>(t[2]));
}

// The table gives semitones above C for A..G. For example, "C#4" is 4*12+1 = 49 and "A-3" is 36+9
// = 45. The octave digit may be 8 or 9 here; the 0..95 range is checked in Place.
int NoteNumber(const std::string& where, const std::string& t) {
  static const int semitone_of[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  int semi = semitone_of[t[0] - 'A'] + (t[1] == '#' ? 1 : 0);
  if (t[1] == '#' && (t[0] == 'E' || t[0] == 'B')) Fail(where, "no such note '" + t + "'");
  return (t[2] - '0') * 12 + semi;
}

// A command is an uppercase letter followed by two uppercase hex digits, such as "H24"; "h24" and
// "Ha4" are both rejected.
bool IsCommand(const std::string& t) {
  return t.size() == 3 && t[0] >= 'A' && t[0] <= 'Z' && std::isxdigit(static_cast<unsigned char>(t[1])) &&
         std::isxdigit(static_cast<unsigned char>(t[2])) && !std::islower(static_cast<unsigned char>(t[1])) &&
         !std::islower(static_cast<unsigned char>(t[2]));
}

class Reader {
 public:
  explicit Reader(std::vector<Line> lines) : lines_(std::move(lines)) {}

  // Part and pattern directives move pos_ past their own bodies, so this loop only ever sees
  // top-level lines.
  Score Run() {
    while (pos_ < lines_.size()) TopLevel(lines_[pos_++]);
    Finish();
    return std::move(score_);
  }

 private:
  void TopLevel(const Line& line) {
    auto w = Words(line.text);
    const std::string& key = w[0];
    auto one_number = [&](int lo, int hi) {
      if (w.size() != 2) Fail(line.where, key + " takes one value");
      return ToInt(line.where, w[1], lo, hi, key);
    };
    // A repeated directive overwrites the earlier value, whereas order lines (below) accumulate.
    if (key == "speed")
      score_.speed = one_number(1, 31);
    else if (key == "tempo")
      score_.tempo = one_number(48, 255);
    else if (key == "master")
      score_.master_volume = one_number(16, 127);
    else if (key == "global")
      score_.global_volume = one_number(0, 64);
    else if (key == "channels")
      ReadChannels(line, w);
    else if (key == "sections")
      ReadSections(line, w);
    else if (key == "instrument")
      ReadInstrument(line, w);
    else if (key == "part")
      ReadPart(line, w);
    else if (key == "pattern")
      ReadPattern(line, w);
    else if (key == "order") {
      // Several order lines concatenate into one list; order_where_ keeps only the last one, for
      // Finish's messages.
      for (std::size_t i = 1; i < w.size(); ++i) score_.order.push_back(w[i]);
      order_where_ = line.where;
    } else
      Fail(line.where, "unknown directive '" + key + "'");
  }

  void ReadChannels(const Line& line, const std::vector<std::string>& w) {
    // The word count includes the keyword itself, hence the limit of kS3mChannels + 1.
    if (w.size() < 2 || w.size() > kS3mChannels + 1) Fail(line.where, "channels needs 1..32 pan letters");
    score_.pans.clear();
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] != "L" && w[i] != "R") Fail(line.where, "channel pan must be L or R, not '" + w[i] + "'");
      score_.pans.push_back(w[i][0]);
    }
  }

  void ReadSections(const Line& line, const std::vector<std::string>& w) {
    score_.section_starts.clear();
    for (std::size_t i = 1; i < w.size(); ++i)
      score_.section_starts.push_back(ToInt(line.where, w[i], 0, 255, "section start"));
    // This also fails when the line gives no numbers at all, since the list is then empty.
    if (score_.section_starts.empty() || score_.section_starts[0] != 0)
      Fail(line.where, "the first section starts at order 0");
  }

  void ReadInstrument(const Line& line, const std::vector<std::string>& w) {
    if (w.size() < 4) Fail(line.where, "instrument NUMBER NAME KIND key=value...");
    InstrumentRecipe recipe;
    recipe.number = ToInt(line.where, w[1], 1, kMaxInstruments, "instrument number");
    recipe.name = w[2];
    recipe.kind = w[3];
    recipe.where = line.where;
    // Names must start with a lower-case letter, so they can never be read as notes, commands or
    // two-digit instrument numbers.
    if (!std::islower(static_cast<unsigned char>(recipe.name[0])) ||
        !std::all_of(recipe.name.begin(), recipe.name.end(),
                     [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '_'; }))
      Fail(line.where, "instrument name '" + recipe.name + "' must be lower case letters, digits and _");
    if (score_.instrument_numbers.count(recipe.name))
      Fail(line.where, "instrument '" + recipe.name + "' defined twice");
    // If a key appears twice, the later value wins; an empty value is stored as given.
    for (std::size_t i = 4; i < w.size(); ++i) {
      auto eq = w[i].find('=');
      if (eq == std::string::npos || eq == 0) Fail(line.where, "expected key=value, got '" + w[i] + "'");
      recipe.params[w[i].substr(0, eq)] = w[i].substr(eq + 1);
    }
    // Numbers must equal position + 1, so instruments[number - 1] is always the recipe for that
    // number; DefaultVolume relies on this.
    if (recipe.number != static_cast<int>(score_.instruments.size()) + 1)
      Fail(line.where, "instruments must be numbered 1, 2, 3... in order; expected " +
                           std::to_string(score_.instruments.size() + 1));
    score_.instrument_numbers[recipe.name] = recipe.number;
    score_.instruments.push_back(recipe);
  }

  // Reads one cell of a grid line: tokens in any order, each field once.
  // held: set when the command carries '*', i.e. goes on for every row of
  // the line's step; null where that is not allowed.
  Cell ReadCell(const std::string& where, const std::string& text, bool* held = nullptr) {
    Cell c;
    for (const std::string& t : Words(text)) {
      // Tokens made only of '.' and '-', such as "..." or "---", are empty-field placeholders.
      if (t.find_first_not_of(".-") == std::string::npos) continue;  // placeholders
      if (t == "^^^" || t == "===") {
        if (c.note >= 0) Fail(where, "two notes in one cell");
        c.note = kS3mNoteOff;
      } else if (IsNote(t)) {
        if (c.note >= 0) Fail(where, "two notes in one cell");
        c.note = NoteNumber(where, t);
      } else if (t.size() >= 2 && t[0] == 'v' && std::isdigit(static_cast<unsigned char>(t[1]))) {
        if (c.vol >= 0) Fail(where, "two volumes in one cell");
        c.vol = ToInt(where, t.substr(1), 0, 64, "volume");
      } else if (IsCommand(t) || (t.size() == 4 && t[3] == '*' && IsCommand(t.substr(0, 3)))) {
        if (c.cmd) Fail(where, "two commands in one cell");
        c.cmd = t[0];
        // info comes from the two hex digits, so it is 0..255; "H24" gives 0x24 = 36.
        c.info = std::stoi(t.substr(1, 2), nullptr, 16);
        if (t.size() == 4) {
          // held is null when the part's step is 1, because there are then no filler rows to carry
          // the command into.
          if (!held) Fail(where, "'" + t + "': a held command (*) needs a part with step 2 or more");
          *held = true;
        }
      } else if (t.size() == 2 && std::isdigit(static_cast<unsigned char>(t[0])) &&
                 std::isdigit(static_cast<unsigned char>(t[1]))) {
        if (c.inst) Fail(where, "two instruments in one cell");
        c.inst = ToInt(where, t, 1, static_cast<int>(score_.instruments.size()), "instrument");
      } else if (score_.instrument_numbers.count(t)) {
        if (c.inst) Fail(where, "two instruments in one cell");
        c.inst = score_.instrument_numbers[t];
      } else {
        Fail(where, "cannot read '" + t + "' (note like C#4, ^^^, instrument, vNN, or command like H24)");
      }
    }
    return c;
  }

  void ReadPart(const Line& head, const std::vector<std::string>& w) {
    Part p;
    p.where = head.where;
    int step = 1;
    // The only accepted forms are "part NAME" and "part NAME step N".
    if (w.size() == 4 && w[2] == "step")
      step = ToInt(head.where, w[3], 1, 64, "step");
    else if (w.size() != 2)
      Fail(head.where, "part NAME [step N]");
    p.name = w[1];
    if (score_.parts.count(p.name)) Fail(head.where, "part '" + p.name + "' defined twice");
    // The part's rows are taken from the shared cursor, so the main loop resumes after the "end"
    // line.
    for (;;) {
      if (pos_ >= lines_.size()) Fail(head.where, "part '" + p.name + "' has no end");
      const Line& line = lines_[pos_++];
      if (line.text == "end") break;
      std::vector<Cell> row;
      std::vector<bool> held;
      // A lone "-" means an all-empty row once a multi-column width is known. Before that, or in a
      // one-column part, it goes through ReadCell as a placeholder and yields one empty cell.
      if (line.text == "-" && p.columns > 1) {
        row.assign(static_cast<std::size_t>(p.columns), Cell{});
      } else {
        std::stringstream in(line.text);
        std::string column;
        // std::getline yields no field after a trailing '|', so the check below adds one; "C-4|"
        // becomes two columns.
        while (std::getline(in, column, '|')) {
          bool held_here = false;
          row.push_back(ReadCell(line.where, column, step > 1 ? &held_here : nullptr));
          held.push_back(held_here);
        }
        if (line.text.back() == '|') {
          row.push_back(Cell{});
          held.push_back(false);
        }
        // The first row fixes the width, and every later row must match it.
        if (p.columns == 0) p.columns = static_cast<int>(row.size());
        if (static_cast<int>(row.size()) != p.columns)
          Fail(line.where, "row has " + std::to_string(row.size()) + " columns, part has " + std::to_string(p.columns));
      }
      p.rows.push_back(row);
      // With step N, each written row is followed by N-1 empty rows. Only held commands are copied
      // into them; for example, step 2 with "H24*" gives a row with the note and then a row
      // holding just H24.
      for (int i = 1; i < step; ++i) {
        std::vector<Cell> filler(static_cast<std::size_t>(p.columns), Cell{});
        // held is empty for "-" rows, so their fillers stay fully empty.
        for (std::size_t col = 0; col < held.size(); ++col) {
          if (!held[col]) continue;
          filler[col].cmd = row[col].cmd;
          filler[col].info = row[col].info;
        }
        p.rows.push_back(filler);
      }
    }
    if (p.rows.empty()) Fail(head.where, "part '" + p.name + "' has no rows");
    // The row count includes filler rows; for example, 33 written rows at step 2 make 66 rows and
    // fail.
    if (p.rows.size() > kS3mRowsPerPattern) Fail(head.where, "part '" + p.name + "' is longer than a pattern");
    score_.parts[p.name] = std::move(p);
  }

  // name[+N|-N][*K][/P]: part, transposition, repeats, volume percent.
  struct Item {
    std::string name;
    int transpose = 0;
    int repeat = 1;
    int percent = 100;
  };

  // Splits an item such as "bass+12*2/50" into part bass, +12 semitones, 2 repeats and 50 percent.
  // A repeated modifier overwrites the earlier one, and a modifier with no digits fails in ToInt.
  Item ReadItem(const std::string& where, const std::string& t) {
    Item it;
    std::size_t i = 0;
    while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
    it.name = t.substr(0, i);
    if (it.name.empty()) Fail(where, "expected a part name in '" + t + "'");
    while (i < t.size()) {
      char op = t[i++];
      std::size_t j = i;
      while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j;
      std::string digits = t.substr(i, j - i);
      i = j;
      if (op == '+')
        it.transpose = ToInt(where, digits, 0, 48, "transposition");
      else if (op == '-')
        it.transpose = -ToInt(where, digits, 0, 48, "transposition");
      else if (op == '*')
        it.repeat = ToInt(where, digits, 1, 64, "repeat count");
      else if (op == '/')
        it.percent = ToInt(where, digits, 1, 100, "volume percent");
      else
        Fail(where, std::string("unknown modifier '") + op + "' in '" + t + "'");
    }
    return it;
  }

  int DefaultVolume(int inst) const {
    const auto& params = score_.instruments[static_cast<std::size_t>(inst - 1)].params;
    auto it = params.find("vol");
    // The fallback 48 is the same as Synthesize's default for vol, so scaling uses the volume the
    // sample would otherwise play at.
    return it == params.end() ? 48 : std::stoi(it->second);
  }

  // cursor is the pattern row where the next part lands. "@N" sets it, "_N" skips N rows, and each
  // placed part advances it by the part's length.
  void Place(Pattern& pat, const Line& line, int first, int last, const std::vector<std::string>& items) {
    int cursor = 0;
    for (const std::string& t : items) {
      if (t[0] == '@') {
        cursor = ToInt(line.where, t.substr(1), 0, kS3mRowsPerPattern - 1, "row");
        continue;
      }
      if (t[0] == '_') {
        cursor += ToInt(line.where, t.substr(1), 1, kS3mRowsPerPattern, "rest");
        continue;
      }
      Item it = ReadItem(line.where, t);
      auto found = score_.parts.find(it.name);
      if (found == score_.parts.end()) Fail(line.where, "no part named '" + it.name + "'");
      const Part& part = found->second;
      if (part.columns != last - first + 1)
        Fail(line.where, "part '" + part.name + "' has " + std::to_string(part.columns) + " columns for " +
                             std::to_string(last - first + 1) + " channels");
      for (int r = 0; r < it.repeat; ++r) {
        if (cursor >= kS3mRowsPerPattern) Fail(line.where, "part '" + part.name + "' starts past the pattern's end");
        // carried holds the last instrument seen in each column during this repeat, so a note
        // without its own instrument can still find a default volume for percent scaling.
        std::vector<int> carried(static_cast<std::size_t>(part.columns), 0);
        for (std::size_t row = 0; row < part.rows.size(); ++row) {
          int target = cursor + static_cast<int>(row);
          for (int col = 0; col < part.columns; ++col) {
            Cell c = part.rows[row][static_cast<std::size_t>(col)];
            if (c.inst) carried[static_cast<std::size_t>(col)] = c.inst;
            // Empty cells never overwrite, so overlapping placements merge. A non-empty cell
            // replaces the whole earlier cell, and rows beyond row 63 are dropped.
            if (c.Empty() || target >= kS3mRowsPerPattern) continue;  // echoes may run past the end
            // Transposition applies only to real notes; note-offs pass unchanged.
            if (c.note >= 0 && c.note != kS3mNoteOff) {
              c.note += it.transpose;
              if (c.note < 0 || c.note > 95) Fail(line.where, "transposing '" + part.name + "' leaves octaves 0..7");
            }
            if (it.percent != 100 && c.note >= 0 && c.note != kS3mNoteOff) {
              int inst = carried[static_cast<std::size_t>(col)];
              if (c.vol < 0 && !inst)
                Fail(line.where, "volume percent needs the instrument in part '" + part.name + "'");
              int base = c.vol >= 0 ? c.vol : DefaultVolume(inst);
              // Rounding is half up: base 48 at /50 gives (2400+50)/100 = 24, and 33 at /50 gives
              // 17.
              c.vol = (base * it.percent + 50) / 100;
            } else if (it.percent != 100 && c.vol >= 0) {
              c.vol = (c.vol * it.percent + 50) / 100;
            }
            int ch = first + col;
            pat.cells[static_cast<std::size_t>(target)][static_cast<std::size_t>(ch)] = c;
            // The key is row * kS3mChannels + channel; for example, row 2, channel 3 gives 67.
            pat.origin[target * kS3mChannels + ch] = line.where;
          }
        }
        cursor += static_cast<int>(part.rows.size());
      }
    }
  }

  void ReadPattern(const Line& head, const std::vector<std::string>& w) {
    if (w.size() != 2) Fail(head.where, "pattern NAME");
    Pattern pat;
    pat.name = w[1];
    pat.where = head.where;
    for (const auto& other : score_.patterns)
      if (other.name == pat.name) Fail(head.where, "pattern '" + pat.name + "' defined twice");
    int channel_count = static_cast<int>(score_.pans.size());
    // Channel ranges and fx channels are checked against this count, so the channels line must
    // come first.
    if (channel_count == 0) Fail(head.where, "channels must come before the first pattern");
    for (;;) {
      if (pos_ >= lines_.size()) Fail(head.where, "pattern '" + pat.name + "' has no end");
      const Line& line = lines_[pos_++];
      auto t = Words(line.text);
      if (t[0] == "end") break;
      // Row 0 gets a note-off only in channels that have no note there yet. A later line that
      // writes a note to that cell replaces it.
      if (t[0] == "start") {
        // Entering a section: silence whatever the last section left ringing.
        for (int ch = 0; ch < channel_count; ++ch) {
          Cell& c = pat.cells[0][static_cast<std::size_t>(ch)];
          if (c.note < 0) c.note = kS3mNoteOff;
        }
        continue;
      }
      // Adds a command to a cell while keeping its note, instrument and volume. A later channel
      // line that writes the same cell replaces it, command included.
      if (t[0] == "fx") {
        if (t.size() != 4) Fail(line.where, "fx ROW CHANNEL COMMAND");
        int row = ToInt(line.where, t[1], 0, kS3mRowsPerPattern - 1, "row");
        int ch = ToInt(line.where, t[2], 0, channel_count - 1, "channel");
        if (!IsCommand(t[3])) Fail(line.where, "'" + t[3] + "' is not a command like B0A");
        Cell& c = pat.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(ch)];
        if (c.cmd) Fail(line.where, "row " + t[1] + " channel " + t[2] + " already has a command");
        c.cmd = t[3][0];
        c.info = std::stoi(t[3].substr(1), nullptr, 16);
        continue;
      }
      // The first word must end in its only colon, as in "2:" or "0-3:".
      auto colon = t[0].find(':');
      if (colon == std::string::npos || colon + 1 != t[0].size())
        Fail(line.where, "expected 'CH:' or 'CH-CH:' or fx/start/end");
      std::string range = t[0].substr(0, colon);
      auto dash = range.find('-');
      // Without a dash, substr(0, npos) takes the whole range text. The lower bound for last is
      // first, so "3-1:" is rejected.
      int first = ToInt(line.where, range.substr(0, dash), 0, channel_count - 1, "channel");
      int last = dash == std::string::npos
                     ? first
                     : ToInt(line.where, range.substr(dash + 1), first, channel_count - 1, "channel");
      Place(pat, line, first, last, std::vector<std::string>(t.begin() + 1, t.end()));
    }
    score_.patterns.push_back(std::move(pat));
  }

  // Cross-checks run only after everything is read: every order name must be a pattern, every
  // pattern must appear in the order, and every section must start inside the order list.
  void Finish() {
    if (score_.pans.empty()) Fail("score", "no channels line");
    if (score_.instruments.empty()) Fail("score", "no instruments");
    if (score_.order.empty()) Fail("score", "no order line");
    for (const std::string& name : score_.order) {
      bool known =
          std::any_of(score_.patterns.begin(), score_.patterns.end(), [&](const Pattern& p) { return p.name == name; });
      if (!known) Fail(order_where_, "order names unknown pattern '" + name + "'");
    }
    for (const Pattern& p : score_.patterns)
      if (std::find(score_.order.begin(), score_.order.end(), p.name) == score_.order.end())
        Fail(p.where, "pattern '" + p.name + "' is never used in the order list");
    for (int start : score_.section_starts)
      if (start >= static_cast<int>(score_.order.size())) Fail(order_where_, "a section starts past the order list");
  }

  std::vector<Line> lines_;
  // This is the shared cursor into lines_, advanced by Run, ReadPart and ReadPattern.
  std::size_t pos_ = 0;
  Score score_;
  // This stays "score" when no order line exists; Finish fails on that before it uses the value.
  std::string order_where_ = "score";
};

}  // namespace

Score ReadScore(const std::string& path) {
  std::vector<Line> lines;
  // The empty from means an unopenable root file is reported under its own path.
  LoadLines(path, "", 0, lines);
  return Reader(std::move(lines)).Run();
}

}  // namespace glassmag::tools::song
