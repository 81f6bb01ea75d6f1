// make_text: checks one reader text written in UTF-8 and writes its block,
// through the format library's text importer held to our own texts' rules.
//
//   make_text --lines N [--blank-cell C=COUNT]... INPUT.txt OUTPUT.bin
//
// Exit status 0 when the block was written, 1 when the text has problems
// (each reported as file:line L, column C), 2 for a wrong command line or a
// file that cannot be read or written.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "formats/own_tables.h"
#include "formats/text.h"

namespace glassmag::tools::texts {
namespace {

// A text with problems exits with 1; a wrong command line and any file that cannot be read or
// written share 2.
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

struct Options {
  // lines stays 0 until --lines sets it, and ParseArguments refuses to finish without it;
  // blank_cells grows with each --blank-cell.
  formats::TextRules rules{formats::Strictness::kOwnAsset, 0, {}};
  std::string input;
  std::string output;
};

// Callers rely on this never returning: ParseBlankCell, for one, reads *count straight after its
// check.
[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "make_text: " << why << "\n"
            << "usage: make_text --lines N [--blank-cell C=COUNT]... INPUT.txt OUTPUT.bin\n";
  std::exit(kExitUsage);
}

// Only 1 to 6 decimal digits pass, so stoul never sees a sign, a space or a value over 999999 and
// cannot throw; "0" passes, and each caller decides about zero (--lines refuses it, a blank-cell
// count takes it).
std::optional<std::size_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoul(text);
}

formats::BlankCell ParseBlankCell(const std::string& value, const formats::Charset& charset) {
  // size() > 2 with '=' at index 1 means one character, '=', then at least one digit: "&=3" gives
  // '&' and 3, while "&=", "&3" and "&&=3" are refused.
  const auto count = value.size() > 2 && value[1] == '=' ? ParseCount(value.substr(2)) : std::nullopt;
  if (!count) Usage("--blank-cell wants C=COUNT, for example '&=3', not '" + value + "'");
  if (!formats::CanBeBlankCell(charset, value[0])) {
    Usage(std::string("--blank-cell: '") + value[0] + "' must be a printable ASCII character that the font lacks");
  }
  return {value[0], *count};
}

// Options and file names may come in any order; repeated --lines keeps the last value, each
// --blank-cell adds a rule, and a lone "-" counts as a file name because only longer arguments
// starting with '-' are options.
Options ParseArguments(int argc, char** argv, const formats::Charset& charset) {
  Options options;
  bool have_lines = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lines" || arg == "--blank-cell") {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      // Advancing i here keeps the option's value from being taken again as a file name.
      const std::string value = argv[++i];
      if (arg == "--blank-cell") {
        options.rules.blank_cells.push_back(ParseBlankCell(value, charset));
        continue;
      }
      const auto count = ParseCount(value);
      if (!count || *count == 0) Usage("--lines wants a positive number, not '" + value + "'");
      options.rules.lines = *count;
      have_lines = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (!have_lines) Usage("--lines N is required");
  if (files.size() != 2) Usage("give one input and one output file");
  options.input = files[0];
  options.output = files[1];
  return options;
}

int Run(int argc, char** argv) {
  // The tables are built before parsing so --blank-cell characters are checked against the same
  // charset the importer then uses.
  const formats::MagazineTables tables = formats::OwnMagazineTables();
  const formats::Charset charset = tables.charset;
  const Options options = ParseArguments(argc, argv, charset);

  std::ifstream in(options.input, std::ios::binary);
  if (!in) {
    std::cerr << options.input << ": error: cannot open the file for reading\n";
    return kExitUsage;
  }
  // Read in binary, whole, so every byte reaches the importer unchanged, line endings included.
  const std::vector<std::uint8_t> source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching the end of the file is normal; only bad() marks a read error.
  if (in.bad()) {
    std::cerr << options.input << ": error: reading the file failed\n";
    return kExitUsage;
  }

  formats::Report report;
  const auto block = formats::ImportText(source, charset, tables.code_page, options.input, report, options.rules);
  // Every finding is printed, warnings too; a block is written only when one came back and the
  // report has no errors, so warnings alone do not stop output.
  for (const auto& finding : report.findings()) std::cerr << formats::FormatFinding(finding) << '\n';
  if (!block || report.HasErrors()) {
    std::cerr << options.input << ": nothing written\n";
    return kExitProblems;
  }

  // WriteWholeFile reports success with an empty string and failure with a message to print.
  if (std::string error = glassmag::files::WriteWholeFile(options.output, *block); !error.empty()) {
    std::cerr << error << '\n';
    return kExitUsage;
  }
  return 0;
}

}  // namespace
}  // namespace glassmag::tools::texts

int main(int argc, char** argv) { return glassmag::tools::texts::Run(argc, argv); }
