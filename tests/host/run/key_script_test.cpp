// Key names: the suggestions for a near miss, the list in --help, and the
// version line both programs print.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/run/key_script.h"
#include "host/run/version.h"

namespace glassmag::host {
namespace {

// VersionText must begin with the program name and a space, which rfind at position 0 checks as a
// prefix only; the size check then asks for at least one character after that space.
TEST(Version, NamesTheProgramAndVersion) {
  const std::string text = VersionText("glassmag-player");
  EXPECT_EQ(text.rfind("glassmag-player ", 0), 0u) << text;
  EXPECT_GT(text.size(), std::string("glassmag-player 1").size() - 1);
}

// Each typed name maps to the closest known key name, and to an empty suggestion when none is
// close enough, as with "xyzzy".
TEST(KeyNames, NearMissesGetASuggestion) {
  const struct {
    const char* typed;
    const char* suggested;
  } cases[] = {{"escape", "esc"},       {"return", "enter"}, {"pgdn", "pagedown"}, {"page_up", "pageup"},
               {"kp_enter", "kpenter"}, {"f13", "f1"},       {"spce", "space"},    {"backspce", "backspace"},
               {"xyzzy", ""},           {"qq", "q"}};
  for (const auto& c : cases) EXPECT_EQ(SuggestKeyName(c.typed), c.suggested) << c.typed;
}

TEST(KeyNames, HelpListsEveryName) {
  // Padding the list with a space on each side lets a name at the very start or end be matched as
  // a whole word, so "f1" is not found inside "f12".
  const std::string list = KeyNameList(100);
  for (const char* name : {"esc", "ralt", "rctrl", "backspace", "home", "pageup", "kpenter", "pause", "f12"}) {
    EXPECT_NE((" " + list + " ").find(std::string(" ") + name + " "), std::string::npos) << name;
  }
  // Each line must fit the 100 columns; the last line has no '\n', so find returns npos and min
  // clamps it to the string's end.
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find('\n', start), list.size());
    EXPECT_LE(end - start, 100u);
    start = end + 1;
  }
}

}  // namespace
}  // namespace glassmag::host
