// Control bytes of quoted input turned into visible escapes.
#include "base/visible_text.h"

#include <cstdint>

#include "base/utf8.h"

namespace quire {
namespace {

void AppendEscape(std::string* out, uint8_t b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->append("\\x");
  out->push_back(kHex[b >> 4]);
  out->push_back(kHex[b & 15]);
}

}  // namespace

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char32_t c = 0;
    const bool ok = NextCodePoint(text, &pos, &c);
    if (pos <= start) pos = start + 1;  // always move on
    // Tab and line feed are below 20h, so they are escaped too and the result stays on one line.
    if (ok && c >= 0x20 && c != 0x7F && (c < 0x80 || c > 0x9F)) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    // Escapes show the input's bytes, not the code point: U+0085 comes out as "\xc2\x85", and a
    // cut-off E2h 82h as "\xe2\x82".
    for (size_t i = start; i < pos; ++i) AppendEscape(&out, static_cast<uint8_t>(text[i]));
  }
  return out;
}

}  // namespace quire
