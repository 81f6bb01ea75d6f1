// Decodes one code point at a time and says exactly what is wrong with bad UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glassmag::formats {

struct DecodedChar {
  char32_t code = 0;
  std::size_t length = 0;  // bytes taken from the input, at least 1
  std::string error;       // empty when the sequence was valid
};

// `rest` must not be empty.
DecodedChar DecodeUtf8(std::string_view rest);

// Encodes a code point for messages; invalid code points come out as U+FFFD.
std::string EncodeUtf8(char32_t code);

}  // namespace glassmag::formats
