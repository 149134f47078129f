// Which terminals get the alternate-scroll mode: terminfo does not list it,
// so the terminal's name decides.
#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

namespace quire::platform::terminal {
namespace {

TEST(TerminalCaps, AlternateScrollOnlyWhereTheTerminalHasIt) {
  const struct {
    const char* term;
    bool has;
  } cases[] = {
      {"xterm", true},          {"xterm-256color", true}, {"xterm-direct", true},
      {"alacritty", true},      {"foot", true},           {"foot-direct", true},
      {"tmux", false},          {"tmux-256color", false}, {"screen", false},
      {"screen-256color", false}, {"screen.xterm-256color", false},
      {"vt100", false},         {"vt220", false},         {"ansi", false},
      {"linux", false},         {"rxvt-unicode-256color", false},
      {"xtermjunk", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasAlternateScroll(c.term), c.has) << c.term;
}

// Strikethrough where terminfo has no smxx: SGR 9 for the xterm family only.
TEST(TerminalCaps, StrikethroughFallbackOnlyForTheXtermFamily) {
  EXPECT_EQ(StrikeFallback("xterm"), "\033[9m");
  EXPECT_EQ(StrikeFallback("xterm-color"), "\033[9m");
  EXPECT_EQ(StrikeFallback("xtermjunk"), "");
  EXPECT_EQ(StrikeFallback("screen"), "");
  EXPECT_EQ(StrikeFallback("linux"), "");
}

}  // namespace
}  // namespace quire::platform::terminal
