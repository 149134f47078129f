// The scheme parameter, the 19 colour schemes, the attributes that do not
// come from a scheme, and Alt+C on colour and monochrome adapters.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/headless.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

constexpr platform::MachineConfig kMono{.adapter = platform::Adapter::kMonochrome, .video_mode = 7};
constexpr platform::MachineConfig kCga{.adapter = platform::Adapter::kColour, .video_mode = 3};

// Line 1 is "a", then "b" in bold left on: column 1 shows TextAttr, column 2
// and the rest of the row HighlightAttr; the title bar shows BarAttr.
bind::ImageDescription Styled(uint8_t default_scheme = 0) {
  bind::ImageDescription d;
  d.title = "Schemes";
  d.default_scheme = default_scheme;
  d.lines = {"a\x06" "b", "plain"};
  return d;
}

// What a scheme looks like on screen: the attribute of plain text, of bold
// text, and of the bars, read from the cells.
struct Look {
  uint8_t text, highlight, bar;
  bool operator==(const Look&) const = default;
};

Look LookOnScreen(const ReaderHarness& h) { return {h.Attr(1, 2), h.Attr(2, 2), h.Attr(1, 1)}; }

// The look of scheme n as the command line selects it.
Look LookOfScheme(int n) {
  ReaderHarness h(Styled());
  h.Run({std::to_string(n)});
  return LookOnScreen(h);
}

// The screen drawn in the reader's palette, row by row as attribute letters:
// plain text t, bold text and the blanks after it h, both bars b.
void ExpectScreenInPalette(const ReaderHarness& h) {
  const viewer::Palette& p = h.reader->viewer.palette;
  const std::map<uint8_t, char> legend = {{p.TextAttr, 't'}, {p.HighlightAttr, 'h'},
                                          {p.BarAttr, 'b'}};
  EXPECT_EQ(h.AttrLetters(1, 1, 4, legend), "bbbb");
  EXPECT_EQ(h.AttrLetters(2, 1, 4, legend), "thhh");
  EXPECT_EQ(h.AttrLetters(2, 77, 80, legend), "hhhh");
  EXPECT_EQ(h.AttrLetters(3, 1, 4, legend), "tttt");
  EXPECT_EQ(h.AttrLetters(25, 77, 80, legend), "bbbb");
}

void ExpectScreenInScheme(const ReaderHarness& h, int n) {
  ExpectScreenInPalette(h);
  EXPECT_EQ(LookOnScreen(h), LookOfScheme(n)) << "scheme " << n;
}

TEST(Schemes, EachParameterSelectsItsScheme) {
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> looks;
  for (int n = 0; n < 19; ++n) {
    ReaderHarness h(Styled(3));
    EXPECT_EQ(h.Run({std::to_string(n)}), -1);
    EXPECT_EQ(h.reader->viewer.CurrentScheme, n);
    SCOPED_TRACE("scheme " + std::to_string(n));
    ExpectScreenInPalette(h);
    const Look look = LookOnScreen(h);
    // Every scheme tells plain text, bold text and the bars apart.
    EXPECT_NE(look.text, look.highlight);
    EXPECT_NE(look.text, look.bar);
    EXPECT_NE(look.highlight, look.bar);
    looks.insert({look.text, look.highlight, look.bar});
    EXPECT_EQ(h.reader->viewer.palette.PromptAttr, (n == 4 || n == 7) ? 0x0F : 0x1F) << n;
    EXPECT_EQ(h.reader->viewer.palette.MatchAttr, 0x30);
  }
  EXPECT_EQ(looks.size(), 19u);  // nineteen different looks
}

// A few schemes as the reader sees them: the colours of plain text, bold
// text and the bars (background * 16 + foreground; bit 7 a bright background).
TEST(Schemes, ShowTheirColoursOnThePaneAndBars) {
  struct Case {
    int scheme;
    Look look;
  } cases[] = {
      {0, {0x07, 0x0E, 0x70}},   // light grey on black, yellow, black on light grey
      {5, {0x0F, 0x0E, 0x4F}},   // white, yellow; white on red bars
      {10, {0x1F, 0x1E, 0x90}},  // white on blue, yellow on blue; bars on light blue
      {15, {0x9F, 0x9E, 0x70}},  // on a bright blue background
      {18, {0x6E, 0x6F, 0x40}},  // yellow and white on brown; black on red bars
  };
  for (const Case& c : cases) {
    ReaderHarness h(Styled());
    h.Run({std::to_string(c.scheme)});
    EXPECT_EQ(LookOnScreen(h), c.look) << "scheme " << c.scheme;
    EXPECT_FALSE(h.pc->blink);  // bit 7 shows as a bright background
  }
}

struct ParameterCase {
  std::vector<std::string> args;
  int scheme;  // -1: the message and exit code 0
};
void PrintTo(const ParameterCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.args) << " -> scheme " << c.scheme;
}

class SchemeParameter : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(SchemeParameter, ReadsTheFirstSixCharactersAsANumber) {
  ReaderHarness h(Styled(5));
  const int code = h.Run(GetParam().args);
  if (GetParam().scheme < 0) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(h.pc->console.transcript, "\r\nValid colours 0..18\r\n");
    // Nothing was drawn: no title bar.
    EXPECT_NE(h.Row(1, 1, 7), "Schemes");
  } else {
    EXPECT_EQ(code, -1);
    EXPECT_EQ(h.reader->viewer.CurrentScheme, GetParam().scheme);
    ExpectScreenInScheme(h, GetParam().scheme);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, SchemeParameter,
    ::testing::Values(ParameterCase{{}, 5}, ParameterCase{{"3", "4"}, 5},
                      ParameterCase{{"18"}, 18}, ParameterCase{{"+7"}, 7},
                      ParameterCase{{"$0F"}, 15}, ParameterCase{{"$0f"}, 15},
                      ParameterCase{{"0000005"}, 0}, ParameterCase{{"  12"}, 12},
                      ParameterCase{{"-0"}, 0}, ParameterCase{{"19"}, -1},
                      ParameterCase{{"256"}, -1}, ParameterCase{{"-1"}, -1},
                      ParameterCase{{"abc"}, -1}, ParameterCase{{"1x"}, -1},
                      ParameterCase{{"7 "}, -1}, ParameterCase{{""}, -1},
                      ParameterCase{{"+"}, -1}, ParameterCase{{"$"}, -1},
                      ParameterCase{{"$13"}, -1}));

TEST(Schemes, MonochromeStartsInSchemeZeroWithFixedPromptAndMatch) {
  ReaderHarness h(Styled(5), kMono);
  h.Run();
  EXPECT_EQ(h.reader->viewer.CurrentScheme, 0);
  EXPECT_EQ(h.reader->viewer.AdapterKind, console::AdapterKind::kMonochrome);
  ExpectScreenInScheme(h, 0);
  EXPECT_EQ(h.reader->viewer.palette.PromptAttr, 0x0F);
  EXPECT_EQ(h.reader->viewer.palette.MatchAttr, 0x70);
}

TEST(Schemes, MonochromeTakesAParameterButKeepsItsPromptAndMatch) {
  ReaderHarness h(Styled(5), kMono);
  h.Run({"10"});
  ExpectScreenInScheme(h, 10);
  EXPECT_EQ(h.reader->viewer.palette.PromptAttr, 0x0F);
  EXPECT_EQ(h.reader->viewer.palette.MatchAttr, 0x70);
}

TEST(Schemes, AdapterKindsAndBrightBackgrounds) {
  ReaderHarness ega(Styled());
  ega.Run();
  EXPECT_EQ(ega.reader->viewer.AdapterKind, console::AdapterKind::kEgaVga);
  EXPECT_FALSE(ega.pc->blink);

  ReaderHarness cga(Styled(), kCga);
  cga.Run();
  EXPECT_EQ(cga.reader->viewer.AdapterKind, console::AdapterKind::kColour);
  EXPECT_EQ(cga.pc->mode_control & 0x20, 0);  // blink bit off: bright backgrounds
}

TEST(AltC, CyclesThroughAllNineteenAndBack) {
  ReaderHarness h(Styled(0));
  for (int i = 0; i < 19; ++i) h.backend.Extended(platform::key::kAltC);
  h.Run();
  EXPECT_EQ(h.reader->viewer.CurrentScheme, 0);
  ExpectScreenInScheme(h, 0);
}

TEST(AltC, RedrawsBarsAndPaneInEachNextScheme) {
  for (int presses = 1; presses <= 18; ++presses) {
    ReaderHarness h(Styled(0));
    for (int i = 0; i < presses; ++i) h.backend.Extended(platform::key::kAltC);
    h.Run();
    EXPECT_EQ(h.reader->viewer.CurrentScheme, presses);
    ExpectScreenInScheme(h, presses);
    EXPECT_EQ(h.reader->viewer.palette.PromptAttr, (presses == 4 || presses == 7) ? 0x0F : 0x1F);
  }
}

TEST(AltC, FromSevenOnTheCommandLineGoesToEight) {
  ReaderHarness h(Styled(0));
  h.backend.Extended(platform::key::kAltC);
  h.Run({"7"});
  EXPECT_EQ(h.reader->viewer.CurrentScheme, 8);
  EXPECT_EQ(h.reader->viewer.palette.PromptAttr, 0x1F);
}

TEST(AltC, ADefaultAbove18ShowsScheme18AndCyclesToZero) {
  ReaderHarness h(Styled(40));
  h.Run();
  EXPECT_EQ(h.reader->viewer.CurrentScheme, 40);
  ExpectScreenInScheme(h, 18);
  EXPECT_EQ(h.reader->viewer.palette.PromptAttr, 0x1F);

  ReaderHarness cycled(Styled(40));
  cycled.backend.Extended(platform::key::kAltC);
  cycled.Run();
  EXPECT_EQ(cycled.reader->viewer.CurrentScheme, 0);
  ExpectScreenInScheme(cycled, 0);
}

TEST(AltC, DoesNothingOnMonochrome) {
  ReaderHarness h(Styled(0), kMono);
  h.backend.Extended(platform::key::kAltC);
  h.Run();
  EXPECT_EQ(h.reader->viewer.CurrentScheme, 0);
  ExpectScreenInScheme(h, 0);
}

TEST(AltC, WorksOnAPlainColourAdapter) {
  ReaderHarness h(Styled(0), kCga);
  h.backend.Extended(platform::key::kAltC);
  h.Run();
  ExpectScreenInScheme(h, 1);
}

}  // namespace
}  // namespace quire::testing
