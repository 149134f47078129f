// Tests of the code page 437 tables: glyphs, the way back from Unicode, ASCII look-alikes.
#include "base/cp437.h"

#include <gtest/gtest.h>

namespace quire {
namespace {

TEST(Cp437, ShowsTheDisplaysGlyphs) {
  const struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {{0, U' '},       {1, U'\u263A'},   {9, U'\u25CB'},   {13, U'\u266A'},
               {21, U'\u00A7'}, {24, U'\u2191'},  {25, U'\u2193'},  {32, U' '},
               {'A', U'A'},     {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'},
               {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'}, {219, U'\u2588'},
               {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
}

// Every byte but 0 (shown as the blank of byte 32) has a glyph of its own and
// comes back from it.
TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u00A4'), std::nullopt);  // currency sign: not in the code page
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0), std::nullopt);
}

TEST(Cp437, AsciiLookAlikesArePrintable) {
  for (int b = 0; b < 256; ++b) {
    const char c = Cp437ToAscii(static_cast<uint8_t>(b));
    EXPECT_GE(c, 32) << b;
    EXPECT_LE(c, 126) << b;
  }
  const struct {
    uint8_t byte;
    char ascii;
  } cases[] = {{'a', 'a'}, {0, ' '}, {24, '^'}, {25, 'v'}, {130, 'e'},
               {179, '|'}, {196, '-'}, {197, '+'}, {219, '#'}, {255, ' '}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.byte), c.ascii) << int(c.byte);
}

}  // namespace
}  // namespace quire
