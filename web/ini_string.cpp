// ini_parse_string for the web build, where libinih (Debian's, used by the
// native program) is not built for WebAssembly. It follows libinih 55 as
// Debian builds it, so that magazine.ini reads the same on the page:
// comments start a line with ; or #, or follow whitespace with ; inside a
// [section] or name = value line; name : value too; an indented line
// continues the previous value (all of it); a UTF-8 byte order mark is skipped; lines are read 199
// bytes at a time; sections and names keep at most 49 bytes; the result is 0
// or the number of the first line in error (parsing goes on after it).
// tests/web/ini_string_test.cpp compares it with libinih.
#include <ini.h>

#include <cctype>
#include <cstring>

namespace {

constexpr int kMaxLine = 200;
constexpr std::size_t kMaxSection = 50;
constexpr std::size_t kMaxName = 50;
constexpr const char* kStartCommentPrefixes = ";#";
constexpr const char* kInlineCommentPrefixes = ";";

char* RightStrip(char* s) {
  char* p = s + std::strlen(s);
  while (p > s && std::isspace(static_cast<unsigned char>(*--p))) *p = '\0';
  return s;
}

char* LeftSkip(const char* s) {
  while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
  return const_cast<char*>(s);
}

// The first of `chars` (any when null), or an inline comment after whitespace,
// or the end.
char* FindCharsOrComment(const char* s, const char* chars) {
  bool was_space = false;
  while (*s && (chars == nullptr || std::strchr(chars, *s) == nullptr) &&
         !(was_space && std::strchr(kInlineCommentPrefixes, *s) != nullptr)) {
    was_space = std::isspace(static_cast<unsigned char>(*s)) != 0;
    ++s;
  }
  return const_cast<char*>(s);
}

// At most size - 1 bytes of `src`, always terminated.
void CopyCut(char* dest, const char* src, std::size_t size) {
  const std::size_t n = strnlen(src, size - 1);
  std::memcpy(dest, src, n);
  dest[n] = '\0';
}

// Up to `num` - 1 bytes, through the next newline.
bool ReadLine(char* line, int num, const char*& text, std::size_t& left) {
  if (left == 0 || num < 2) return false;
  char* out = line;
  while (num > 1 && left != 0) {
    const char c = *text++;
    --left;
    *out++ = c;
    if (c == '\n') break;
    --num;
  }
  *out = '\0';
  return true;
}

}  // namespace

extern "C" int ini_parse_string(const char* string, ini_handler handler, void* user) {
  const char* text = string;
  std::size_t left = std::strlen(string);
  char line[kMaxLine];
  char section[kMaxSection] = "";
  char prev_name[kMaxName] = "";
  int lineno = 0;
  int error = 0;
  while (ReadLine(line, kMaxLine, text, left)) {
    ++lineno;
    char* start = line;
    if (lineno == 1 && static_cast<unsigned char>(start[0]) == 0xEF && static_cast<unsigned char>(start[1]) == 0xBB &&
        static_cast<unsigned char>(start[2]) == 0xBF) {
      start += 3;
    }
    start = LeftSkip(RightStrip(start));
    if (std::strchr(kStartCommentPrefixes, *start) != nullptr) {
      // a comment, or an empty line (strchr finds the terminator)
    } else if (*prev_name && *start && start > line) {
      // A continuation keeps an inline comment, as libinih 55 does.
      if (!handler(user, section, prev_name, start) && !error) error = lineno;
    } else if (*start == '[') {
      char* end = FindCharsOrComment(start + 1, "]");
      if (*end == ']') {
        *end = '\0';
        CopyCut(section, start + 1, sizeof(section));
        *prev_name = '\0';
      } else if (!error) {
        error = lineno;
      }
    } else if (*start) {
      char* end = FindCharsOrComment(start, "=:");
      if (*end == '=' || *end == ':') {
        *end = '\0';
        char* name = RightStrip(start);
        char* value = end + 1;
        end = FindCharsOrComment(value, nullptr);
        if (*end) *end = '\0';
        value = LeftSkip(value);
        RightStrip(value);
        CopyCut(prev_name, name, sizeof(prev_name));
        if (!handler(user, section, name, value) && !error) error = lineno;
      } else if (!error) {
        error = lineno;
      }
    }
  }
  return error;
}
