// Terminal key sequences (xterm and tmux) decoded into BIOS key codes.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

#include "platform/keys.h"
#include <string>
#include <vector>

namespace quire::platform::terminal {
namespace {

// Decodes bytes as one burst; with `pause` the escape delay then passes.
std::vector<TermInput> Decode(const std::string& bytes, bool pause = false, bool utf8 = true) {
  KeyDecoder d;
  d.utf8 = utf8;
  std::vector<TermInput> out;
  for (char c : bytes) DecodeByte(d, static_cast<uint8_t>(c), out);
  if (pause) DecodeTimeout(d, out);
  return out;
}

}  // namespace

// Readable failures: kind and the BIOS code.
void PrintTo(const TermInput& t, std::ostream* os) {
  *os << "{kind " << int(t.kind) << ", ch " << int(t.key.ch) << ", scan " << int(t.key.scan) << "}";
}

namespace {

TermInput K(uint8_t ch) { return {InputKind::kKey, {ch, 0}}; }
TermInput X(uint8_t scan) { return {InputKind::kKey, {0, scan}}; }

struct Case {
  const char* what;
  std::string bytes;
  TermInput expected;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what << ": " << ::testing::PrintToString(c.bytes) << " -> ";
  PrintTo(c.expected, os);
}

class OneKey : public ::testing::TestWithParam<Case> {};

TEST_P(OneKey, DecodesToItsBiosCode) {
  const Case& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), std::vector<TermInput>{c.expected}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    CursorBlock, OneKey,
    ::testing::Values(
        Case{"Up CSI", "\033[A", X(72)}, Case{"Down CSI", "\033[B", X(80)},
        Case{"Right CSI", "\033[C", X(77)}, Case{"Left CSI", "\033[D", X(75)},
        Case{"Home CSI", "\033[H", X(71)}, Case{"End CSI", "\033[F", X(79)},
        Case{"Up SS3", "\033OA", X(72)}, Case{"Left SS3", "\033OD", X(75)},
        Case{"Home SS3", "\033OH", X(71)}, Case{"End SS3", "\033OF", X(79)},
        Case{"Home tmux", "\033[1~", X(71)}, Case{"End tmux", "\033[4~", X(79)},
        Case{"Home rxvt", "\033[7~", X(71)}, Case{"End rxvt", "\033[8~", X(79)},
        Case{"Ins", "\033[2~", X(82)}, Case{"Del", "\033[3~", X(83)},
        Case{"PgUp", "\033[5~", X(73)}, Case{"PgDn", "\033[6~", X(81)},
        Case{"Shift+Up is Up", "\033[1;2A", X(72)},
        Case{"Ctrl+Left", "\033[1;5D", X(115)}, Case{"Ctrl+Right", "\033[1;5C", X(116)},
        Case{"Ctrl+End", "\033[1;5F", X(117)}, Case{"Ctrl+PgDn", "\033[6;5~", X(118)},
        Case{"Ctrl+Home", "\033[1;5H", X(119)}, Case{"Ctrl+PgUp", "\033[5;5~", X(132)},
        Case{"Ctrl+End tmux", "\033[4;5~", X(117)},
        Case{"Alt+Up", "\033[1;3A", X(152)}, Case{"Ctrl+Shift+Left", "\033[1;6D", X(115)},
        Case{"Shift+Tab", "\033[Z", X(15)}));

INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, OneKey,
    ::testing::Values(
        Case{"F1 SS3", "\033OP", X(59)}, Case{"F4 SS3", "\033OS", X(62)},
        Case{"F1 old xterm", "\033[11~", X(59)}, Case{"F5", "\033[15~", X(63)},
        Case{"F6", "\033[17~", X(64)}, Case{"F10", "\033[21~", X(68)},
        Case{"F11", "\033[23~", X(133)}, Case{"F12", "\033[24~", X(134)},
        Case{"Shift+F1", "\033[1;2P", X(84)}, Case{"Shift+F1 old", "\033O2P", X(84)},
        Case{"Ctrl+F1", "\033[1;5P", X(94)}, Case{"Alt+F1", "\033[1;3P", X(104)},
        Case{"Shift+F5", "\033[15;2~", X(88)}, Case{"Ctrl+F10", "\033[21;5~", X(103)},
        Case{"Alt+F10", "\033[21;3~", X(113)}, Case{"Alt+F4", "\033[1;3S", X(107)},
        Case{"Shift+F12", "\033[24;2~", X(136)}, Case{"Alt+F11", "\033[23;3~", X(139)},
        Case{"F1 Linux console", "\033[[A", X(59)}, Case{"F5 Linux console", "\033[[E", X(63)}));

INSTANTIATE_TEST_SUITE_P(
    AltLetters, OneKey,
    ::testing::Values(Case{"Alt+Q", "\033q", X(16)}, Case{"Alt+P", "\033p", X(25)},
                      Case{"Alt+A", "\033a", X(30)}, Case{"Alt+L", "\033l", X(38)},
                      Case{"Alt+Z", "\033z", X(44)}, Case{"Alt+M", "\033m", X(50)},
                      Case{"Alt+C", "\033c", X(46)}, Case{"Alt+Shift+C", "\033C", X(46)},
                      Case{"Alt+1", "\0331", X(120)}, Case{"Alt+0", "\0330", X(129)}));

INSTANTIATE_TEST_SUITE_P(
    Ordinary, OneKey,
    ::testing::Values(Case{"Enter", "\r", K(13)}, Case{"Backspace 127", "\x7f", K(8)},
                      Case{"Ctrl+H", "\b", K(8)}, Case{"Tab", "\t", K(9)},
                      Case{"Ctrl+A", "\x01", K(1)}, Case{"Ctrl+Y", "\x19", K(25)},
                      Case{"letter", "a", K('a')}, Case{"tilde", "~", K('~')},
                      Case{"e acute", "\xC3\xA9", K(0x82)}, Case{"u umlaut", "\xC3\xBC", K(0x81)},
                      Case{"light shade", "\xE2\x96\x91", K(0xB0)},
                      Case{"alpha", "\xCE\xB1", K(0xE0)},
                      Case{"keypad Enter, application mode", "\033OM", K(13)}));

TEST(KeyDecoder, KeysTheBackEndActsOn) {
  EXPECT_EQ(Decode("\x03"), (std::vector<TermInput>{{InputKind::kBreak, {}}}));
  EXPECT_EQ(Decode("\x1a"), (std::vector<TermInput>{{InputKind::kSuspend, {}}}));
  // Ctrl+L repaints first, then reaches the program as its code 12.
  EXPECT_EQ(Decode("\x0c"), (std::vector<TermInput>{{InputKind::kRepaint, {}}, K(12)}));
}

TEST(KeyDecoder, EscIsToldFromAltByTheDelay) {
  KeyDecoder d;
  std::vector<TermInput> out;
  DecodeByte(d, 27, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(DecodePending(d));
  DecodeTimeout(d, out);
  DecodeByte(d, 'a', out);
  EXPECT_EQ(out, (std::vector<TermInput>{K(27), K('a')}));
  EXPECT_FALSE(DecodePending(d));

  EXPECT_EQ(Decode("\033", true), std::vector<TermInput>{K(27)});
  EXPECT_EQ(Decode("\033\033", true), (std::vector<TermInput>{K(27), K(27)}));
  EXPECT_EQ(Decode("\033O", true), std::vector<TermInput>{X(24)});  // Alt+O
  EXPECT_TRUE(Decode("\033").empty());  // still waiting for more
  // Esc followed at once by a non-letter: both keys.
  EXPECT_EQ(Decode("\033\r"), (std::vector<TermInput>{K(27), K(13)}));
}

TEST(KeyDecoder, SequencesSplitAcrossReadsAndBackToBack) {
  KeyDecoder d;
  std::vector<TermInput> out;
  for (char c : std::string("\033[1;")) DecodeByte(d, static_cast<uint8_t>(c), out);
  EXPECT_TRUE(DecodePending(d));
  for (char c : std::string("5D")) DecodeByte(d, static_cast<uint8_t>(c), out);
  EXPECT_EQ(out, std::vector<TermInput>{X(115)});

  EXPECT_EQ(Decode("\033[A\033[Bq\033OP"), (std::vector<TermInput>{X(72), X(80), K('q'), X(59)}));
}

TEST(KeyDecoder, DropsWhatIsNoKey) {
  EXPECT_TRUE(Decode("\033[?1;2c").empty());   // a terminal's reply
  EXPECT_TRUE(Decode("\033[200~").empty());    // paste marker
  EXPECT_TRUE(Decode("\033[99~").empty());
  EXPECT_TRUE(Decode("\x80\xBF").empty());      // stray continuation bytes
  EXPECT_TRUE(Decode("\033[1;5", true).empty());  // a sequence cut off
  // A character broken off by another keeps the other.
  EXPECT_EQ(Decode("\xC3" "a"), std::vector<TermInput>{K('a')});
  // An overlong parameter string is still one (unknown) sequence, then text.
  EXPECT_EQ(Decode("\033[" + std::string(100, '1') + "~x"), std::vector<TermInput>{K('x')});
}

// A character that code page 437 has no byte for is the text key with its
// code point, which only a document's field takes.
TEST(KeyDecoder, TextBeyondTheCodePageIsATextKey) {
  for (const auto& [bytes, code] : {std::pair<std::string, char32_t>{"\xE2\x82\xAC", 0x20AC},
                                    {"\xD0\xBF", 0x043F}, {"\xF0\x9F\x98\x80", 0x1F600}}) {
    const std::vector<TermInput> in = Decode(bytes);
    ASSERT_EQ(in.size(), 1u) << bytes;
    EXPECT_EQ(in[0].key.ch, 0);
    EXPECT_EQ(in[0].key.scan, key::kText);
    EXPECT_EQ(in[0].key.text, code);
  }
}

// Text whose code page byte is a control code never acts as the key of that
// code: typed or pasted, it is dropped, and the keys themselves still work.
TEST(KeyDecoder, TextIsNeverAControlKey) {
  const char* glyphs[] = {
      "\xE2\x86\x90",  // left arrow, byte 27 (Esc)
      "\xE2\x99\xAA",  // eighth note, byte 13 (Enter)
      "\xE2\x97\x98",  // inverse bullet, byte 8 (Backspace)
      "\xC2\xA7",      // section sign, byte 21 (Ctrl+U)
      "\xE2\x8C\x82",  // house, byte 127
      "\xE2\x98\xBA",  // smiling face, byte 1 (Ctrl+A)
  };
  for (const char* g : glyphs) {
    EXPECT_EQ(Decode(std::string("a") + g + "b"), (std::vector<TermInput>{K('a'), K('b')})) << g;
  }
  // Outside UTF-8 the same rule holds for Latin-1: the section sign again.
  EXPECT_EQ(Decode("\xA7", false, false), std::vector<TermInput>{});
  EXPECT_EQ(Decode("\033", true), std::vector<TermInput>{K(27)});
  EXPECT_EQ(Decode("\r\x7f"), (std::vector<TermInput>{K(13), K(8)}));
}

TEST(KeyDecoder, EightBitBytesAreLatin1OutsideUtf8) {
  EXPECT_EQ(Decode("\xE9", false, false), std::vector<TermInput>{K(0x82)});
  EXPECT_EQ(Decode("\xE9", false, true), std::vector<TermInput>{});
}

TEST(KeyDecoder, EscapeDelay) {
  EXPECT_EQ(EscapeDelayMs(nullptr), 25);
  EXPECT_EQ(EscapeDelayMs(""), 25);
  EXPECT_EQ(EscapeDelayMs("10"), 10);
  EXPECT_EQ(EscapeDelayMs("0"), 25);
  EXPECT_EQ(EscapeDelayMs("fast"), 25);
  EXPECT_EQ(EscapeDelayMs("100ms"), 25);
}

}  // namespace
}  // namespace quire::platform::terminal
