// Look-alikes for characters code page 437 lacks, the tilde, and the count
// of what was replaced.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "import/charset.h"
#include "import_test_util.h"

namespace quire::import {
namespace {

TEST(CharsetTest, EveryRuleGivesItsLookAlike) {
  struct Case {
    const char* utf8;
    const char* shown;  // the stored text, shown in UTF-8
    int replaced;
  };
  const Case cases[] = {
      {"plain ASCII {x}", "plain ASCII {x}", 0},
      {"café Ä ñ ½ ß ± ÷ ° §", "café Ä ñ ½ ß ± ÷ ° §", 0},  // in the code page
      {"a‐b‑c–d", "a-b-c-d", 3},                            // hyphens, en dash
      {"a—b―c", "a--b--c", 2},                              // em dash, bar
      {"‘x’ “y” „z‟", "'x' \"y\" \"z\"", 6},               // curly quotes
      {"wait…", "wait...", 1},                               // ellipsis
      {"• one ‣ two", "∙ one ∙ two", 2},                     // bullets
      {"a\u00A0b\u2009c\u202Fd\u3000e", "a b c d e", 4},     // no-break and other spaces
      {"zero\u200Bwidth\uFEFF", "zerowidth", 2},             // zero-width characters
      {"→ ← ↔ ⇒", "-> <- <-> =>", 4},                        // arrows
      {"3×4 ≠ 5", "3x4 != 5", 2},                            // multiplication, not equal
      {"¾ ⅓ ⅞", "3/4 1/3 7/8", 3},                           // fractions outside the page
      {"Łódź Ærø Œuvre", "Lódz Æro Ouvre", 4},               // accented letters to base
      {"Ø Š ő", "O S o", 3},
      {"e\u0301", "e", 1},                                   // a combining accent
      {"snow ☃ 中", "snow ? ?", 2},                           // nothing near: "?"
      {"~/bin", "≈/bin", 1},                                 // the tilde, visible
      {"© ® ™ €", "(C) (R) (TM) EUR", 4},
  };
  for (const Case& c : cases) {
    std::string stored;
    ReplacementLog log;
    ConvertText(c.utf8, 1, &stored, &log);
    EXPECT_EQ(Shown(stored), c.shown) << c.utf8;
    EXPECT_EQ(log.total, c.replaced) << c.utf8;
    for (const char ch : stored) {
      const uint8_t b = static_cast<uint8_t>(ch);
      EXPECT_TRUE((b >= 32 && b != 126) || b == 20 || b == 21) << c.utf8 << ": byte " << int{b};
    }
  }
}

TEST(CharsetTest, ControlBytesNulAndInvalidUtf8BecomeQuestionMarks) {
  std::string stored;
  ReplacementLog log;
  ConvertText(std::string_view("a\0b\x1b[c\xff\xc3(d\x80", 11), 4, &stored, &log);
  EXPECT_EQ(stored, "a?b?[c?" "?(d?");
  EXPECT_EQ(log.total, 5);
  ASSERT_EQ(log.distinct.size(), 5u);
  EXPECT_EQ(DescribeReplacement(log.distinct[0]), "U+0000");
  EXPECT_EQ(DescribeReplacement(log.distinct[2]), "byte 0xFF (invalid UTF-8)");
}

TEST(CharsetTest, EachDistinctCharacterIsKeptOnceWithItsFirstLineAndCount) {
  ReplacementLog log;
  std::string stored;
  ConvertText("a—b", 3, &stored, &log);
  ConvertText("“c”—", 7, &stored, &log);
  ASSERT_EQ(log.distinct.size(), 3u);
  EXPECT_EQ(log.total, 4);
  EXPECT_EQ(log.distinct[0].c, U'—');
  EXPECT_EQ(log.distinct[0].first_line, 3);
  EXPECT_EQ(log.distinct[0].count, 2);
  EXPECT_EQ(log.distinct[1].first_line, 7);
  EXPECT_EQ(DescribeReplacement(log.distinct[0]), "\"—\" (U+2014)");
}

TEST(CharsetTest, TabsExpandToStopsOfEightCountingCharacters) {
  EXPECT_EQ(ExpandTabs("\tx"), "        x");
  EXPECT_EQ(ExpandTabs("abc\tx\ty"), "abc     x       y");
  EXPECT_EQ(ExpandTabs("é\tx"), "é       x");
}

}  // namespace
}  // namespace quire::import
