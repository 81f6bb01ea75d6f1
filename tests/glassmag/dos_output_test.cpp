// The DOS program's text on the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glassmag/dos_output.h"

namespace glassmag::program {
namespace {

TEST(DosOutput, DosLineEndsBecomeOursAndTheTextEndsOnANewLine) {
  const struct {
    std::vector<std::string> blocks;
    std::string out;
  } cases[] = {
      {{"No card.\r\n\r\nSorry :)"}, "No card.\n\nSorry :)\n"},
      {{"split\r", "\nline\r\n"}, "split\nline\n"},  // CR LF across two writes
      {{"a\rb"}, "a\rb\n"},                          // a lone CR stays
      {{""}, ""},
  };
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    DosOutput out(file);
    for (const std::string& block : c.blocks) out.Write(block);
    out.EndLine();
    std::rewind(file);
    std::string got;
    for (int ch; (ch = std::fgetc(file)) != EOF;) got += static_cast<char>(ch);
    std::fclose(file);
    EXPECT_EQ(got, c.out);
  }
}

}  // namespace
}  // namespace glassmag::program
