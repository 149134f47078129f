// Which terminals get the alternate-scroll mode: terminfo does not list it,
// so the terminal's name decides.
#include "platform/terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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

// The colour strings formatted without terminfo's formatter are its bytes
// for every colour: the 256-colour forms of xterm, tmux and screen, the
// eight-colour form of xterm and the Linux console, and a form it does not
// know (passed through).
TEST(TerminalCaps, ColoursFormattedAsTerminfoFormatsThem) {
  const char* forms[] = {
      "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
      "\033[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m",
      "\033[3%p1%dm",
      "\033[4%p1%dm",
      "\033[%?%p1%{8}%<%t3%p1%d%e38;5;%p1%d%;m",
  };
  for (const char* form : forms) {
    for (int colour = 0; colour < 256; ++colour) {
      ASSERT_EQ(FormatColour(form, colour), FormatThroughTerminfo(form, colour, 0))
          << form << " colour " << colour;
    }
  }
  EXPECT_EQ(FormatColour(forms[0], 200), "\033[38;5;200m");
  EXPECT_EQ(FormatColour(forms[1], 9), "\033[101m");
}

// A terminal whose strings are the ANSI parameters has its colours joined
// into them and keeps no colour strings; another (the plain "ansi" entry,
// whose reset is no ANSI one) keeps its own strings for the colours used.
TEST(TerminalCaps, ColourStringsKeptOnlyWhereTheyAreNotTheAnsiParameters) {
  const int fd = ::open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  {
    TermInfo xterm;
    std::string error;
    ASSERT_TRUE(LoadTermInfo("xterm-256color", fd, xterm, &error)) << error;
    PrepareColours(xterm, {1, 4, 200});
    EXPECT_TRUE(xterm.caps.ansi_sgr);
    EXPECT_TRUE(xterm.caps.setaf.empty());
    EXPECT_TRUE(xterm.caps.setab.empty());
    ReleaseTermInfo(xterm);
  }
  {
    TermInfo ansi;
    std::string error;
    ASSERT_TRUE(LoadTermInfo("ansi", fd, ansi, &error)) << error;
    PrepareColours(ansi, {1, 4});
    EXPECT_FALSE(ansi.caps.ansi_sgr);
    ASSERT_EQ(ansi.caps.setaf.size(), 256u);
    ASSERT_EQ(ansi.caps.setab.size(), 256u);
    EXPECT_EQ(ansi.caps.setaf[1], "\033[31m");
    EXPECT_EQ(ansi.caps.setab[4], "\033[44m");
    EXPECT_EQ(ansi.caps.setaf[2], "");  // not used by the looks
    ReleaseTermInfo(ansi);
  }
  ::close(fd);
}

}  // namespace
}  // namespace quire::platform::terminal
