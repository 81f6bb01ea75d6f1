// What a check of outside data found: one line per finding, in the form
//   FILE:PLACE: error|warning: what is wrong (what is allowed)
// Every reader of a file a user gives us reports through this, so that the
// checker, the magazine and the player say the same thing about the same file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glassmag::formats {

enum class Severity {
  kError,    // the file cannot be used as it is
  kWarning,  // it is used, but does not show or play as its maker may expect
  kNote,     // information only (a file taken from the embedded set, say)
};

struct Finding {
  std::string file;   // as the user named it: "title.png", "song.s3m"
  std::string place;  // "byte 34", "line 12, column 5", "pattern 3, row 12, channel 2"; may be empty
  Severity severity = Severity::kError;
  std::string what;     // "300 colours"
  std::string allowed;  // "at most 64"; may be empty
};

class Report {
 public:
  void Add(Finding finding) { findings_.push_back(std::move(finding)); }
  void Error(std::string file, std::string place, std::string what, std::string allowed = {}) {
    Add({std::move(file), std::move(place), Severity::kError, std::move(what), std::move(allowed)});
  }
  void Warning(std::string file, std::string place, std::string what, std::string allowed = {}) {
    Add({std::move(file), std::move(place), Severity::kWarning, std::move(what), std::move(allowed)});
  }
  void Note(std::string file, std::string place, std::string what) {
    Add({std::move(file), std::move(place), Severity::kNote, std::move(what), {}});
  }
  void Append(const Report& other) {
    findings_.insert(findings_.end(), other.findings_.begin(), other.findings_.end());
  }

  std::size_t Count(Severity severity) const;
  bool HasErrors() const { return Count(Severity::kError) != 0; }
  const std::vector<Finding>& findings() const { return findings_; }
  // Every finding as FormatFinding writes it, one a line.
  std::string Text() const;

 private:
  std::vector<Finding> findings_;
};

// How strict a check is. A user's set is held to what the magazine can show
// and play. Our own assets, made by the tools in tools/, are also held to the
// exact layout of the DOS magazine's files (a fixed PCX stream length, runs
// within rows, blank header fields, the size its image kept for the song), so
// that the tools check their output with the same reader the program uses.
enum class Strictness { kUserSet, kOwnAsset };

// A finding and the kind it belongs to, named as a plural ("characters the
// code page lacks"): findings of one kind read alike, so past the first
// few they are only counted.
struct KindedFinding {
  std::string kind;
  Finding finding;
};

// Adds `findings` to `report` in their order, at most `listed` of each kind;
// the rest of a kind becomes one line ("... and 997 more characters the code
// page lacks like those above"), so that a file with a thousand faults
// of one kind stays readable.
inline void AddSummed(Report& report, const std::vector<KindedFinding>& findings, std::size_t listed) {
  struct Kind {
    std::string name;
    std::size_t count = 0;
    const Finding* first = nullptr;
  };
  std::vector<Kind> kinds;
  for (const KindedFinding& k : findings) {
    auto kind = kinds.begin();
    while (kind != kinds.end() && kind->name != k.kind) ++kind;
    if (kind == kinds.end()) kind = kinds.insert(kinds.end(), Kind{k.kind, 0, &k.finding});
    if (kind->count++ < listed) report.Add(k.finding);
  }
  for (const Kind& kind : kinds) {
    if (kind.count <= listed) continue;
    report.Add({kind.first->file, "", kind.first->severity,
                "... and " + std::to_string(kind.count - listed) + " more " + kind.name + " like those above",
                kind.first->allowed});
  }
}

// `text` with every character that would steer a terminal instead of
// showing (C0 and C1 controls, DEL, the bidirectional marks and overrides,
// line separators) written as "<U+202E>", and bytes that are not UTF-8 as
// "<0x9B>", so that a finding quoting a file shows what is there.
std::string ShownSafely(std::string_view text);

// "title.png:byte 34: error: 300 colours (at most 64)"; without a place
// "title.png: error: ..."; without an allowance no parentheses. Every part
// as ShownSafely gives it.
std::string FormatFinding(const Finding& f);

}  // namespace glassmag::formats
