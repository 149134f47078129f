// OSC 8 hyperlinks from the presenter, on frame pairs: a link's cells go out
// inside one hyperlink, adjacent links each in their own, nothing joins a
// link after a cursor move or an erase, every frame ends outside a link,
// and a terminal that does not take them gets none; and which terminals do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/presenter.h"
#include "platform/terminal/terminal_caps.h"

namespace quire::platform::terminal {
namespace {

const std::vector<std::string> kLinks = {"https://example.org/a", "mailto:x@example.org"};
constexpr const char* kClose = "\033]8;;\033\\";

std::string Open(int k) { return "\033]8;;" + kLinks[static_cast<size_t>(k - 1)] + "\033\\"; }

Frame Blank() {
  Frame f = BlankFrame(3, 20);
  f.links = &kLinks;
  return f;
}

void Put(Frame& f, int row, int col, const std::string& s, uint16_t link) {
  for (size_t i = 0; i < s.size(); ++i) {
    Cell& c = f.at(row, col + static_cast<int>(i));
    c.ch = static_cast<unsigned char>(s[i]);
    c.link = link;
  }
}

std::string Present(Shown& shown, const Frame& f, bool hyperlinks = true) {
  Caps caps = AnsiCaps(true, true);
  caps.hyperlinks = hyperlinks;
  std::string out;
  PresentFrame(shown, f, caps, out);
  return out;
}

// Between each opening and the next sequence of OSC 8 the bytes hold no
// cursor move, erase or scroll; and the last OSC 8 closes.
void ExpectLinksClosedBeforeMoves(const std::string& out) {
  size_t pos = 0;
  std::string last;
  while ((pos = out.find("\033]8;;", pos)) != std::string::npos) {
    const size_t end = out.find("\033\\", pos);
    ASSERT_NE(end, std::string::npos);
    last = out.substr(pos, end + 2 - pos);
    const size_t next = out.find("\033]8;;", end);
    if (last != kClose) {
      const std::string inside = out.substr(end + 2, next - end - 2);
      EXPECT_EQ(inside.find("H"), std::string::npos) << inside;
      EXPECT_EQ(inside.find("\033[K"), std::string::npos) << inside;
      EXPECT_EQ(inside.find("\n"), std::string::npos) << inside;
    }
    pos = end;
  }
  if (!last.empty()) {
    EXPECT_EQ(last, kClose);
  }
}

TEST(PresenterLinks, ALinksCellsGoOutInsideOneHyperlink) {
  Frame f = Blank();
  Put(f, 1, 2, "see ", 0);
  Put(f, 1, 6, "site", 1);
  Put(f, 1, 10, "mail", 2);
  Put(f, 1, 14, " end", 0);
  Shown shown;
  const std::string out = Present(shown, f);
  EXPECT_NE(out.find(Open(1) + "site" + Open(2) + "mail" + kClose + " end"), std::string::npos)
      << out;
  ExpectLinksClosedBeforeMoves(out);

  // Off: the same frame has no hyperlink at all.
  Shown plain;
  EXPECT_EQ(Present(plain, f, false).find("\033]8"), std::string::npos);
}

TEST(PresenterLinks, OnlyChangedCellsAreSentAndNoLinkJoinsAMove) {
  Frame f = Blank();
  Put(f, 1, 2, "site", 1);
  Put(f, 2, 2, "plain text", 0);
  Shown shown;
  Present(shown, f);

  // A change after the link: the link is not sent again.
  Frame g = f;
  Put(g, 1, 12, "x", 0);
  const std::string out = Present(shown, g);
  EXPECT_EQ(out.find("\033]8"), std::string::npos) << out;

  // The link's cells alone become another link: they are sent again, and
  // the link ends before the cursor goes on to the next change.
  Frame h = g;
  Put(h, 1, 2, "site", 2);
  Put(h, 2, 15, "y", 0);
  const std::string again = Present(shown, h);
  EXPECT_NE(again.find(Open(2) + "site" + kClose), std::string::npos) << again;
  ExpectLinksClosedBeforeMoves(again);

  // A link that ends the row before an erased tail is closed before the
  // erase; one whose number the frame has no address for is no link.
  Frame k = Blank();
  Put(k, 0, 0, "abcdefghijklmnop", 0);
  Shown fresh;
  Present(fresh, k);
  Frame m = Blank();
  Put(m, 0, 0, "ab", 1);
  Put(m, 0, 2, "cd", 9);
  const std::string erased = Present(fresh, m);
  EXPECT_NE(erased.find(Open(1) + "ab" + kClose + "cd"), std::string::npos) << erased;
  ExpectLinksClosedBeforeMoves(erased);
}

TEST(TerminalCaps, HyperlinksOnlyWhereTheTerminalSaysItTakesThem) {
  struct Case {
    const char* what;
    HyperlinkHints hints;
    bool takes;
  };
  const Case cases[] = {
      {"nothing known", {}, false},
      {"a plain xterm", {"xterm-256color"}, false},
      {"the Linux console", {"linux"}, false},
      {"VTE 0.50", {"xterm-256color", nullptr, "5000"}, true},
      {"VTE 0.48", {"xterm-256color", nullptr, "4800"}, false},
      {"VTE, not a number", {"xterm-256color", nullptr, "5x"}, false},
      {"kitty", {"xterm-kitty"}, true},
      {"foot", {"foot"}, true},
      {"iTerm2", {"xterm-256color", "iTerm.app"}, true},
      {"Konsole 21.04", {"xterm-256color", nullptr, nullptr, "210400"}, true},
      {"Konsole 20.08", {"xterm-256color", nullptr, nullptr, "200800"}, false},
      {"Windows Terminal", {"xterm-256color", nullptr, nullptr, nullptr, "a-b-c"}, true},
      {"inside tmux, even in kitty", {"xterm-kitty", nullptr, nullptr, nullptr, nullptr,
                                      nullptr, true}, false},
      {"QUIRE_HYPERLINKS=1", {"linux", nullptr, nullptr, nullptr, nullptr, "1"}, true},
      {"QUIRE_HYPERLINKS=0", {"xterm-kitty", nullptr, nullptr, nullptr, nullptr, "0"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TakesHyperlinks(c.hints), c.takes) << c.what;
}

}  // namespace
}  // namespace quire::platform::terminal
