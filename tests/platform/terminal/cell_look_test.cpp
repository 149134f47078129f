// Cell glyphs, attribute colours for each colour depth, cursor shapes and
// the transcript text of the terminal back end.
#include "platform/terminal/cell_look.h"
#include "platform/terminal/presenter.h"
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace quire::platform::terminal {
namespace {

// Encodes a single code point, so that a glyph can be checked against a plain UTF-8 literal and a
// failed check prints a readable character instead of a number.
std::string Utf8(char32_t c) {
  std::string s;
  quire::AppendUtf8(s, c);
  return s;
}

TEST(CellGlyph, CodePage437GlyphsAndNeverAControlCharacter) {
  EXPECT_EQ(Utf8(CellGlyph(21, true)), "§");
  EXPECT_EQ(Utf8(CellGlyph(24, true)), "↑");
  EXPECT_EQ(Utf8(CellGlyph(25, true)), "↓");
  EXPECT_EQ(Utf8(CellGlyph(0xC9, true)), "╔");
  EXPECT_EQ(Utf8(CellGlyph(0xC4, true)), "─");
  EXPECT_EQ(Utf8(CellGlyph(27, true)), "←");  // the Esc byte draws as an arrow
  EXPECT_EQ(Utf8(CellGlyph(0, true)), " ");
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    const char32_t u = CellGlyph(static_cast<uint8_t>(b), true);
    // 80h to 9Fh are the C1 controls, which some terminals obey just like an escape sequence, so
    // they are barred along with those below 20h and DEL.
    EXPECT_FALSE(u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) << "byte " << b;
    const char32_t a = CellGlyph(static_cast<uint8_t>(b), false);
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
  }
  EXPECT_EQ(CellGlyph(24, false), U'^');
  EXPECT_EQ(CellGlyph(0xC9, false), U'+');
}

// A non-empty NO_COLOR beats everything, even 256 colours. Otherwise the colour count decides,
// rounded down to a depth that is supported: 88 colours give 16, since indexes meant for the
// 256-colour table would not fit there.
TEST(ChooseDepth, NoColorAndTheTerminalsColours) {
  EXPECT_EQ(ChooseDepth("1", true, 256), ColourDepth::kMonochrome);
  EXPECT_EQ(ChooseDepth("", true, 256), ColourDepth::k256);  // empty NO_COLOR does not count
  EXPECT_EQ(ChooseDepth(nullptr, false, 0), ColourDepth::kMonochrome);
  EXPECT_EQ(ChooseDepth(nullptr, true, 8), ColourDepth::k8);
  EXPECT_EQ(ChooseDepth(nullptr, true, 16), ColourDepth::k16);
  EXPECT_EQ(ChooseDepth(nullptr, true, 88), ColourDepth::k16);
  EXPECT_EQ(ChooseDepth(nullptr, true, 256), ColourDepth::k256);
}

// The 256-colour table: a 6x6x6 cube from 16 and a grey ramp from 232.
int XtermRgb(int index, int channel) {
  // The ramp runs from 8 at index 232 to 238 at 255, with the same value in each channel.
  if (index >= 232) return 8 + 10 * (index - 232);
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // Holds for 16 and up only; a lower index makes i negative and can read before the start of
  // kLevels. Example: 208 gives i = 192, digits 5, 2 and 0, and so the levels 255, 135 and 0, an
  // orange.
  const int i = index - 16;
  const int digit = channel == 0 ? i / 36 : channel == 1 ? (i / 6) % 6 : i % 6;
  return kLevels[digit];
}

// Searches the whole table by brute force instead of listing expected indexes, so any entry that
// ties for nearest passes.
TEST(TerminalColour, VgaPaletteIsTheNearest256ColourEntry) {
  static constexpr int kVga[16][3] = {
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};
  for (int c = 0; c < 16; ++c) {
    // Squared distance over the three channels; leaving out the root does not change which entry
    // is nearest.
    auto distance = [&](int index) {
      int d = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int diff = XtermRgb(index, ch) - kVga[c][ch];
        d += diff * diff;
      }
      return d;
    };
    const int chosen = TerminalColour(static_cast<uint8_t>(c), ColourDepth::k256);
    // An ASSERT, not an EXPECT: distance() below must not be called with an index under 16. Those
    // first 16 entries are also the ones users commonly redefine, so their RGB values cannot be
    // relied on.
    ASSERT_GE(chosen, 16) << "colour " << c;
    for (int other = 16; other < 256; ++other) {
      EXPECT_LE(distance(chosen), distance(other)) << "colour " << c << " vs index " << other;
    }
  }
}

// The PC has blue in bit 0 and red in bit 2, ANSI the reverse, so the two bits swap while green
// and brightness stay. PC 3 (cyan, 011) becomes 6 (110), and 9 becomes 12. With eight colours the
// brightness bit is dropped too, so 9 ends as 4.
TEST(TerminalColour, PcOrderBecomesAnsiOrder) {
  // PC: 0 black 1 blue 2 green 3 cyan 4 red 5 magenta 6 brown 7 grey.
  const int16_t expected16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(TerminalColour(static_cast<uint8_t>(c), ColourDepth::k16), expected16[c]) << c;
    EXPECT_EQ(TerminalColour(static_cast<uint8_t>(c), ColourDepth::k8), expected16[c] & 7) << c;
  }
}

// The blink member here is the adapter's mode, whether bit 7 of the attribute means blinking or a
// bright background; look.blink is the expected result.
struct LookCase {
  uint8_t attr;
  ColourDepth depth;
  bool blink;
  CellLook look;
};
// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print raw bytes. The int casts keep attr from printing as a character, and
// std::dec undoes std::hex, which would otherwise stick.
void PrintTo(const LookCase& c, std::ostream* os) {
  const CellLook& l = c.look;
  *os << "attr " << std::hex << int(c.attr) << std::dec << "h, depth " << int(c.depth)
      << (c.blink ? ", blink" : "") << " -> fg " << l.fg << " bg " << l.bg << (l.bold ? " bold" : "")
      << (l.underline ? " underline" : "") << (l.reverse ? " reverse" : "")
      << (l.blink ? " blink" : "") << (l.invisible ? " invisible" : "");
}

// Adds nothing of its own; it ties the parameter type to a name, so that the colour and monochrome
// tables below run through the same test body.
class AttrLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(AttrLook, IsAsTheAdapterShowsIt) {
  const LookCase& c = GetParam();
  EXPECT_EQ(LookOfAttr(c.attr, c.depth, c.blink), c.look)
      << "attr " << std::hex << int(c.attr) << " blink " << c.blink;
}

CellLook Colours(int16_t fg, int16_t bg) { return {fg, bg}; }
// Takes the look by value, so it changes and returns a copy; colours and the other flags pass
// through.
CellLook With(CellLook l, bool bold, bool blink) {
  l.bold = bold;
  l.blink = blink;
  return l;
}
// -1 for both colours means the terminal's own, so only the flags tell monochrome attributes
// apart.
CellLook Mono(bool bold, bool underline, bool reverse, bool blink, bool invisible = false) {
  return {-1, -1, bold, underline, reverse, blink, invisible};
}

// The low four bits are the foreground, the next three the background. 1Eh is 14 on 1: entries 227
// (255, 255, 95) and 19 (0, 0, 175) at 256 colours. CFh at eight colours has background 12, which
// maps to 9 and, without brightness, to 1; the foreground 15 becomes 7 plus bold.
INSTANTIATE_TEST_SUITE_P(
    Colour, AttrLook,
    ::testing::Values(
        // White on blue, yellow on blue, the reader's bars.
        LookCase{0x1F, ColourDepth::k16, false, Colours(15, 4)},
        LookCase{0x1E, ColourDepth::k256, false, Colours(227, 19)},
        LookCase{0x30, ColourDepth::k16, false, Colours(0, 6)},
        LookCase{0x06, ColourDepth::k16, false, Colours(3, 0)},  // brown
        // Bit 7: a bright background while bright backgrounds are on ...
        LookCase{0x9F, ColourDepth::k16, false, Colours(15, 12)},
        LookCase{0xE0, ColourDepth::k256, false, Colours(16, 227)},
        // ... blinking over the dark background otherwise.
        LookCase{0x9F, ColourDepth::k16, true, With(Colours(15, 4), false, true)},
        // Eight colours: a bright foreground in bold, a bright background lost.
        LookCase{0x1E, ColourDepth::k8, false, With(Colours(3, 4), true, false)},
        LookCase{0xCF, ColourDepth::k8, false, With(Colours(7, 1), true, false)}));

// Foreground 1 underlines, bit 3 is bold and 70h reverses. 1Fh shows that other backgrounds are
// ignored. 00h, 08h and 88h are invisible, and that suppresses both bold and blink. 87h appears
// twice, since bit 7 counts only while blink mode is on.
INSTANTIATE_TEST_SUITE_P(
    Monochrome, AttrLook,
    ::testing::Values(LookCase{0x07, ColourDepth::kMonochrome, true, Mono(false, false, false, false)},
                      LookCase{0x0F, ColourDepth::kMonochrome, true, Mono(true, false, false, false)},
                      LookCase{0x01, ColourDepth::kMonochrome, true, Mono(false, true, false, false)},
                      LookCase{0x09, ColourDepth::kMonochrome, true, Mono(true, true, false, false)},
                      LookCase{0x70, ColourDepth::kMonochrome, true, Mono(false, false, true, false)},
                      LookCase{0xF0, ColourDepth::kMonochrome, true, Mono(false, false, true, true)},
                      LookCase{0x87, ColourDepth::kMonochrome, true, Mono(false, false, false, true)},
                      LookCase{0x87, ColourDepth::kMonochrome, false, Mono(false, false, false, false)},
                      LookCase{0x1F, ColourDepth::kMonochrome, true, Mono(true, false, false, false)},
                      LookCase{0x00, ColourDepth::kMonochrome, true, Mono(false, false, false, false, true)},
                      LookCase{0x08, ColourDepth::kMonochrome, true, Mono(false, false, false, false, true)},
                      LookCase{0x88, ColourDepth::kMonochrome, true, Mono(false, false, false, false, true)}));

TEST(ShapeOfCursor, FromTheBiosScanLines) {
  EXPECT_EQ(ShapeOfCursor(14, 0, false), CursorShape::kHidden);  // the reader's HideCursor
  EXPECT_EQ(ShapeOfCursor(14, 0, true), CursorShape::kHidden);
  EXPECT_EQ(ShapeOfCursor(0x26, 7, false), CursorShape::kHidden);  // start bit 5
  EXPECT_EQ(ShapeOfCursor(6, 7, false), CursorShape::kUnderline);
  EXPECT_EQ(ShapeOfCursor(12, 13, true), CursorShape::kUnderline);
  EXPECT_EQ(ShapeOfCursor(0, 7, false), CursorShape::kBlock);
  EXPECT_EQ(ShapeOfCursor(0, 13, true), CursorShape::kBlock);
  EXPECT_EQ(ShapeOfCursor(4, 7, false), CursorShape::kBlock);  // half a cell
}

TEST(TranscriptText, GlyphsOnTheNormalScreen) {
  EXPECT_EQ(TranscriptText("Valid colours 0..18\r\n", true), "Valid colours 0..18\r\n");
  EXPECT_EQ(TranscriptText("^C\r\n", true), "^C\r\n");
  EXPECT_EQ(TranscriptText("\x15 \x18\x19 \xC9\xCD\xBB", true), "§ ↑↓ ╔═╗");
  // The literal is split because a hex escape takes every hex digit that follows, so "\x07b" would
  // be a single character. With the escape byte drawn as an arrow, "[2J" stays text and clears
  // nothing.
  EXPECT_EQ(TranscriptText("a\x07" "b\x1b[2J", true), "ab←[2J");  // no bell, no raw escape
  EXPECT_EQ(TranscriptText("\x18\xC9", false), "^+");
}

// The order is LC_ALL, LC_CTYPE, LANG, with an empty value treated as unset. The first one set
// settles it even when it says no. The codeset is read after the dot, in any case, with or without
// the hyphen, and an @ suffix is ignored.
TEST(LocaleIsUtf8, TheFirstVariableSetDecides) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "en_GB.utf8", nullptr, true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {"", "", "fr_FR.Utf-8", true},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL wins
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "utf8", false},  // no codeset part
  };
  for (const Case& c : cases) {
    // Null pointers are replaced by "-" because streaming a null char pointer is undefined.
    EXPECT_EQ(LocaleIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// Every colour kind of a text cell at every depth: the terminal's own, an
// index kept where the terminal has it and the nearest otherwise, RGB itself
// only with direct colour; monochrome (NO_COLOR) drops every colour.
TEST(CellLook, ExtendedColoursAtEveryDepth) {
  using D = ColourDepth;
  struct Case {
    uint32_t colour;
    D depth;
    // Matters only for RGB colours at 256 depth; the FF0000h row sets it at 16 colours and still
    // expects index 9.
    bool direct;
    // Wider than the 16-bit expectations above, since a direct colour holds 24 bits plus the kRgb
    // mark. Index 244 for 808080h comes from the ramp: 8 + 10 * 12 = 128.
    int32_t want;
  } cases[] = {
      {0, D::k256, true, kNoColour},
      {kColourDefault, D::k256, false, -1},
      {kColourDefault, D::k8, false, -1},
      {kColourIndexed | 208, D::k256, false, 208},
      {kColourIndexed | 9, D::k16, false, 9},
      {kColourIndexed | 196, D::k16, false, 9},    // pure red: bright red
      {kColourIndexed | 196, D::k8, false, 1},     // red
      {kColourIndexed | 12, D::k8, false, 4},      // bright blue: blue
      {kColourRgb | 0x0A141E, D::k256, true, Look::kRgb | 0x0A141E},
      {kColourRgb | 0xFF8700, D::k256, false, 208},  // the cube's orange
      {kColourRgb | 0x808080, D::k256, false, 244},  // the grey ramp
      {kColourRgb | 0xFF0000, D::k16, true, 9},
      {kColourRgb | 0x00CD00, D::k8, false, 2},
      {kColourRgb | 0x0A141E, D::kMonochrome, true, -1},
      {kColourIndexed | 208, D::kMonochrome, false, -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ExtendedColour(k.colour, k.depth, k.direct), k.want)
        << std::hex << k.colour << " at depth " << static_cast<int>(k.depth);
  }
}

// Any one of the three signs is enough for direct colour, but the text must be a known word: "yes"
// does not count.
TEST(CellLook, DirectColourWidthsAndCjkLocales) {
  EXPECT_TRUE(HasDirectColour(true, false, nullptr));
  EXPECT_TRUE(HasDirectColour(false, true, ""));
  EXPECT_TRUE(HasDirectColour(false, false, "truecolor"));
  EXPECT_TRUE(HasDirectColour(false, false, "24bit"));
  EXPECT_FALSE(HasDirectColour(false, false, "yes"));
  EXPECT_FALSE(HasDirectColour(false, false, nullptr));
  // Ideographs, Hangul and emoji are doubtful in any locale. In a CJK locale Ж and λ join them,
  // while 'a', ─, α and ½, all code page 437 characters, do not.
  struct Width {
    char32_t c;
    bool cjk, differs;
  } widths[] = {
      {U'a', true, false},  {U'─', true, false},  {U'é', false, false}, {U'Ж', false, false},
      {U'Ж', true, true},   {U'λ', true, true}, {U'α', true, false},   {U'漢', false, true}, {U'한', false, true},
      {U'😀', false, true}, {U'€', false, true},  {U'½', true, false},
  };
  for (const Width& w : widths) {
    // The cast prints the code point as a number; C++20 streams refuse a char32_t.
    EXPECT_EQ(WidthMayDiffer(w.c, w.cjk), w.differs) << static_cast<int>(w.c) << " cjk " << w.cjk;
  }
  EXPECT_TRUE(LocaleIsCjk(nullptr, nullptr, "ja_JP.UTF-8"));
  EXPECT_TRUE(LocaleIsCjk("zh_CN.UTF-8", nullptr, "en_US.UTF-8"));
  EXPECT_TRUE(LocaleIsCjk(nullptr, "ko_KR.UTF-8", nullptr));
  // The same precedence as for UTF-8: LC_ALL names no CJK language, so the Japanese LANG is not
  // consulted.
  EXPECT_FALSE(LocaleIsCjk("C.UTF-8", nullptr, "ja_JP.UTF-8"));
  EXPECT_FALSE(LocaleIsCjk(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace quire::platform::terminal
