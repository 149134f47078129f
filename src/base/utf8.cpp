// UTF-8 encoding and decoding of one Unicode character.
#include "base/utf8.h"

#include <cstdint>

namespace quire {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // The lead byte carries the top bits and each later byte six more: 20ACh gives E2h, 82h, ACh.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool NextCodePoint(std::string_view text, size_t* pos, char32_t* c) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b0 = byte(*pos);
  int extra = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. C0h 80h decodes to 0, below 80h, so the range
  // check at the end refuses it as overlong.
  char32_t least = 0;
  if (b0 < 0x80) {
    *c = b0;
    *pos += 1;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, value = b0 & 0x1F, least = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, value = b0 & 0x0F, least = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, value = b0 & 0x07, least = 0x10000;
  } else {
    *pos += 1;
    return false;
  }
  size_t i = *pos + 1;
  for (int k = 0; k < extra; ++k, ++i) {
    // The byte that breaks the sequence is not consumed, since it may start the next character:
    // for E2h 41h, *pos stops at 41h and the next call reads "A".
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
      *pos = i;
      return false;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  *pos = i;
  // By now *pos is past the whole sequence, so a refused value is skipped in one call. *c is
  // written only on success, so callers must not read it after false.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *c = value;
  return true;
}

}  // namespace quire
