// Tests of the UTF-8 encoder at the edges of each sequence length.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quire {
namespace {

TEST(AppendUtf8, EachLengthAtItsEdges) {
  const struct {
    char32_t c;
    std::string bytes;
  } cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xA7, "\xC2\xA7"},  // section sign
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2502, "\xE2\x94\x82"},  // box drawing vertical
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendUtf8(out, c.c);
    EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace quire
