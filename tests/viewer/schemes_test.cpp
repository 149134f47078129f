// The scheme parameter, the 19 colour schemes, the attributes that do not
// come from a scheme, and Alt+C on colour and monochrome adapters.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

constexpr platform::MachineConfig kMono{.adapter = platform::Adapter::kMonochrome, .video_mode = 7};
constexpr platform::MachineConfig kCga{.adapter = platform::Adapter::kColour, .video_mode = 3};

struct Triple {
  uint8_t text, highlight, bar;
};
// The schemes as a reader sees them.
constexpr std::array<Triple, 19> kExpected = {{
    {0x07, 0x0E, 0x70}, {0x07, 0x0C, 0x80}, {0x07, 0x0C, 0x40}, {0x07, 0x0E, 0x80},
    {0x07, 0x0F, 0x1E}, {0x0F, 0x0E, 0x4F}, {0x02, 0x03, 0x80}, {0x0E, 0x0F, 0x1F},
    {0x03, 0x0F, 0x90}, {0x03, 0x0F, 0x30}, {0x1F, 0x1E, 0x90}, {0x1F, 0x1E, 0x70},
    {0x1F, 0x1E, 0x30}, {0x1E, 0x1F, 0x70}, {0x1A, 0x1F, 0x90}, {0x9F, 0x9E, 0x70},
    {0x5E, 0x5F, 0x40}, {0x8F, 0x8E, 0x70}, {0x6E, 0x6F, 0x40},
}};

// Line 1 is "a", then "b" in bold left on: column 1 shows TextAttr, column 2
// and the rest of the row HighlightAttr; the title bar shows BarAttr.
bind::ImageDescription Styled(uint8_t default_scheme = 0) {
  bind::ImageDescription d;
  d.title = "Schemes";
  d.default_scheme = default_scheme;
  d.lines = {"a\x06" "b", "plain"};
  return d;
}

void ExpectScreenInScheme(const ReaderHarness& h, int n) {
  EXPECT_EQ(h.Attr(1, 2), kExpected[n].text) << "scheme " << n;
  EXPECT_EQ(h.Attr(2, 2), kExpected[n].highlight) << "scheme " << n;
  EXPECT_EQ(h.Attr(3, 2), kExpected[n].highlight) << "scheme " << n;  // trailing blanks
  EXPECT_EQ(h.Attr(1, 3), kExpected[n].text) << "scheme " << n;
  EXPECT_EQ(h.Attr(1, 1), kExpected[n].bar) << "scheme " << n;
  EXPECT_EQ(h.Attr(80, 25), kExpected[n].bar) << "scheme " << n;
}

TEST(Schemes, EachParameterSelectsItsScheme) {
  for (int n = 0; n < 19; ++n) {
    ReaderHarness h(Styled(3));
    EXPECT_EQ(h.Run({std::to_string(n)}), -1);
    EXPECT_EQ(h.reader->CurrentScheme, n);
    ExpectScreenInScheme(h, n);
    EXPECT_EQ(h.reader->palette.PromptAttr, (n == 4 || n == 7) ? 0x0F : 0x1F) << n;
    EXPECT_EQ(h.reader->palette.MatchAttr, 0x30);
  }
}

struct ParameterCase {
  std::vector<std::string> args;
  int scheme;  // -1: the message and exit code 0
};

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
    EXPECT_EQ(h.reader->CurrentScheme, GetParam().scheme);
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
  EXPECT_EQ(h.reader->CurrentScheme, 0);
  EXPECT_EQ(h.reader->AdapterKind, 1);
  ExpectScreenInScheme(h, 0);
  EXPECT_EQ(h.reader->palette.PromptAttr, 0x0F);
  EXPECT_EQ(h.reader->palette.MatchAttr, 0x70);
}

TEST(Schemes, MonochromeTakesAParameterButKeepsItsPromptAndMatch) {
  ReaderHarness h(Styled(5), kMono);
  h.Run({"10"});
  ExpectScreenInScheme(h, 10);
  EXPECT_EQ(h.reader->palette.PromptAttr, 0x0F);
  EXPECT_EQ(h.reader->palette.MatchAttr, 0x70);
}

TEST(Schemes, AdapterKindsAndBrightBackgrounds) {
  ReaderHarness ega(Styled());
  ega.Run();
  EXPECT_EQ(ega.reader->AdapterKind, 3);
  EXPECT_FALSE(ega.pc->blink);

  ReaderHarness cga(Styled(), kCga);
  cga.Run();
  EXPECT_EQ(cga.reader->AdapterKind, 2);
  EXPECT_EQ(cga.pc->mode_control & 0x20, 0);  // blink bit off: bright backgrounds
}

TEST(AltC, CyclesThroughAllNineteenAndBack) {
  ReaderHarness h(Styled(0));
  for (int i = 0; i < 19; ++i) h.backend.Extended(platform::key::kAltC);
  h.Run();
  EXPECT_EQ(h.reader->CurrentScheme, 0);
  ExpectScreenInScheme(h, 0);
}

TEST(AltC, RedrawsBarsAndPaneInEachNextScheme) {
  for (int presses = 1; presses <= 18; ++presses) {
    ReaderHarness h(Styled(0));
    for (int i = 0; i < presses; ++i) h.backend.Extended(platform::key::kAltC);
    h.Run();
    EXPECT_EQ(h.reader->CurrentScheme, presses);
    ExpectScreenInScheme(h, presses);
    EXPECT_EQ(h.reader->palette.PromptAttr, (presses == 4 || presses == 7) ? 0x0F : 0x1F);
  }
}

TEST(AltC, FromSevenOnTheCommandLineGoesToEight) {
  ReaderHarness h(Styled(0));
  h.backend.Extended(platform::key::kAltC);
  h.Run({"7"});
  EXPECT_EQ(h.reader->CurrentScheme, 8);
  EXPECT_EQ(h.reader->palette.PromptAttr, 0x1F);
}

TEST(AltC, ADefaultAbove18ShowsScheme18AndCyclesToZero) {
  ReaderHarness h(Styled(40));
  h.Run();
  EXPECT_EQ(h.reader->CurrentScheme, 40);
  ExpectScreenInScheme(h, 18);
  EXPECT_EQ(h.reader->palette.PromptAttr, 0x1F);

  ReaderHarness cycled(Styled(40));
  cycled.backend.Extended(platform::key::kAltC);
  cycled.Run();
  EXPECT_EQ(cycled.reader->CurrentScheme, 0);
  ExpectScreenInScheme(cycled, 0);
}

TEST(AltC, DoesNothingOnMonochrome) {
  ReaderHarness h(Styled(0), kMono);
  h.backend.Extended(platform::key::kAltC);
  h.Run();
  EXPECT_EQ(h.reader->CurrentScheme, 0);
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
