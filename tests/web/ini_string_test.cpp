// The web build's ini_parse_string (web/ini_string.cpp, compiled here under
// another name) against Debian's libinih: the same calls and the same result
// for every case, so that magazine.ini reads the same on the page.
#include <ini.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" int web_ini_parse_string(const char* string, ini_handler handler, void* user);

namespace {

struct Calls {
  std::vector<std::string> seen;
  bool refuse_b = false;  // the handler says no to name "b"
};

int Record(void* user, const char* section, const char* name, const char* value) {
  auto* calls = static_cast<Calls*>(user);
  calls->seen.push_back(std::string(section) + "|" + name + "|" + value);
  return !(calls->refuse_b && std::string(name) == "b");
}

TEST(WebIniString, SameAsLibinih) {
  const std::string long_value(260, 'x');
  const std::string long_name(70, 'n');
  const std::vector<std::string> cases = {
      "",
      "a = 1\n",
      "\xEF\xBB\xBF[s]\na=1\n",
      "; comment\n# also\n[text1]\ntint = 21,35,52\nmusic_order = 0\n",
      "[s]\na = 1 ; inline\nb = 2;not a comment\nc : 3\n",
      "[s]\na = first\n  second line\n\tthird ; cut\n",
      "[s\na = 1\n",
      "[s] trailing\nnovalue\n=empty name\n",
      "[" + long_name + "]\n" + long_name + " = v\n  more\n",
      "a = " + long_value + "\nb = 2\n",
      "[s]\r\na = 1\r\n  b\r\n",
      "a=1\nno equals here\nb=2\nalso none\n",
      "  indented = first\n",
      "[]\n= \n[a]b]\nk=v\n",
  };
  for (bool refuse : {false, true}) {
    for (const std::string& text : cases) {
      Calls ours;
      Calls theirs;
      ours.refuse_b = theirs.refuse_b = refuse;
      const int our_result = web_ini_parse_string(text.c_str(), Record, &ours);
      const int their_result = ini_parse_string(text.c_str(), Record, &theirs);
      EXPECT_EQ(our_result, their_result) << text;
      EXPECT_EQ(ours.seen, theirs.seen) << text;
    }
  }
}

}  // namespace
