// make_text: checks one reader text written in UTF-8 and writes its block.
//
//   make_text --lines N [--blank-cell C=COUNT]... INPUT.txt OUTPUT.bin
//
// Exit status 0 when the block was written, 1 when the text has problems
// (each reported as file:line:column), 2 for a wrong command line or a file
// that cannot be read or written.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "text_block.hpp"

namespace {

using glassmag::texts::BlankCellRule;

constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;
constexpr std::size_t kMaxReportedProblems = 40;

struct Options {
  std::size_t lines = 0;
  std::vector<BlankCellRule> blank_cells;
  std::string input;
  std::string output;
};

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "make_text: " << why << "\n"
            << "usage: make_text --lines N [--blank-cell C=COUNT]... INPUT.txt OUTPUT.bin\n";
  std::exit(kExitUsage);
}

std::optional<std::size_t> ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoul(text);
}

Options ParseArguments(int argc, char** argv) {
  Options options;
  bool have_lines = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lines" || arg == "--blank-cell") {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--lines") {
        const auto count = ParseCount(value);
        if (!count || *count == 0) Usage("--lines wants a positive number, not '" + value + "'");
        options.lines = *count;
        have_lines = true;
        continue;
      }
      const auto count = value.size() > 2 && value[1] == '=' ? ParseCount(value.substr(2)) : std::nullopt;
      if (!count) Usage("--blank-cell wants C=COUNT, for example '&=3', not '" + value + "'");
      if (!glassmag::texts::CanBeBlankCell(value[0])) {
        Usage(std::string("--blank-cell: '") + value[0] +
              "' must be a printable ASCII character that the font lacks");
      }
      options.blank_cells.push_back({value[0], *count});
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

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseArguments(argc, argv);

  std::ifstream in(options.input, std::ios::binary);
  if (!in) {
    std::cerr << options.input << ": error: cannot open the file for reading\n";
    return kExitUsage;
  }
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::cerr << options.input << ": error: reading the file failed\n";
    return kExitUsage;
  }

  const auto block = glassmag::texts::BuildTextBlock(source, options.lines, options.blank_cells);
  if (!block.problems.empty()) {
    std::size_t shown = 0;
    for (const auto& problem : block.problems) {
      if (++shown > kMaxReportedProblems) {
        std::cerr << options.input << ": and " << block.problems.size() - kMaxReportedProblems
                  << " more problems\n";
        break;
      }
      std::cerr << options.input;
      if (problem.line != 0) std::cerr << ':' << problem.line << ':' << problem.column;
      std::cerr << ": error: " << problem.what << '\n';
    }
    std::cerr << options.input << ": nothing written\n";
    return kExitProblems;
  }

  std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(block.bytes.data()),
            static_cast<std::streamsize>(block.bytes.size()));
  out.close();
  if (!out) {
    std::cerr << options.output << ": error: cannot write the block\n";
    return kExitUsage;
  }
  return 0;
}
