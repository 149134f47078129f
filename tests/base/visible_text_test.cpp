// Quoted input made safe for a terminal: which bytes are escaped and which
// pass, for the messages of both programs.
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quire {
namespace {

TEST(VisibleText, ControlBytesBecomeEscapesEverythingElsePasses) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain words, a \\ and a ~", "plain words, a \\ and a ~"},
      {"title\x1b]0;EVIL\x07x", "title\\x1b]0;EVIL\\x07x"},  // terminal title
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tnew\nline\rdel\x7f", "tab\\x09new\\x0aline\\x0ddel\\x7f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},             // C1 CSI in UTF-8
      {"\x9b" "31m", "\\x9b31m"},                      // a bare C1 byte
      {"caf\xc3\xa9 \xe2\x94\x82 \xf0\x9f\x93\x96", "caf\xc3\xa9 \xe2\x94\x82 \xf0\x9f\x93\x96"},
      {"\xc3", "\\xc3"},                               // cut sequence at the end
      {"\xc0\xaf", "\\xc0\\xaf"},                      // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},             // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

TEST(VisibleText, EscapingTwiceChangesNothingMore) {
  const std::string once = VisibleText("a\x1b[31mb\x07");
  EXPECT_EQ(VisibleText(once), once);
}

}  // namespace
}  // namespace quire
