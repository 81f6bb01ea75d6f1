/*
 * Decodes UTF-8 one character at a time, giving a message for each kind of malformed sequence, and
 * encodes a code point back to UTF-8 for messages. A bad sequence always counts as one byte taken,
 * so a caller can step past it and go on.
 */
#include "formats/utf8.h"

#include <cstdio>

namespace glassmag::formats {
namespace {

std::string HexByte(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(byte));
  return buffer;
}

// Length 1 means only the lead byte is skipped, and decoding starts again at the byte after it.
DecodedChar Invalid(unsigned char lead, std::string why) {
  return {0, 1, "invalid utf-8 at byte " + HexByte(lead) + " (" + why + "); save the file as utf-8"};
}

}  // namespace

DecodedChar DecodeUtf8(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead < 0x80) return {lead, 1, {}};

  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;  // anything below this is an overlong form
  // For example, lead 0xC3 gives 0x03, and next byte 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return Invalid(lead, "not the first byte of a character");
  }
  // Checked before the loop so that rest[i] never reads past the input.
  if (rest.size() < length) return Invalid(lead, "character cut short");
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(rest[i]);
    if ((next & 0xC0) != 0x80) return Invalid(lead, "character cut short");
    code = (code << 6) | (next & 0x3F);
  }
  // C0 80 decodes to 0, which is below 0x80, so this two-byte NUL is refused.
  if (code < smallest) return Invalid(lead, "overlong form");
  // A four-byte lead can reach 0x1FFFFF, so values past U+10FFFF are refused here, along with the
  // surrogates.
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return Invalid(lead, "not a unicode character");
  }
  return {code, length, {}};
}

std::string EncodeUtf8(char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace glassmag::formats
