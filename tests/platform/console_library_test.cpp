// The console library: start-up, window, text output with wrap and scroll,
// key reads with the extended-key second call, Ctrl+Break and the exit chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/pc.h"

namespace quire::platform {
namespace {

// Checks the console library on the emulated PC: start-up, writing inside a window, key reads,
// Ctrl+Break and the exit chain. The fixture has run ConsoleInit on its Pc before a test begins;
// tests that need another adapter, a clean screen or a machine without ConsoleInit build their
// own. Members are initialised in the order declared, so backend must stay ahead of pc, which is
// built on it. Halt and Ctrl+Break leave by throwing ProgramEnd, so such tests catch it and then
// look at the screen, the transcript and the names in ran.
class ConsoleLibrary : public ::testing::Test {
 protected:
  explicit ConsoleLibrary(MachineConfig config = {}) : backend(config), pc(backend) {
    ConsoleInit(pc);
  }

  // Registers an exit procedure that notes its name and puts back the one
  // it replaced, as a program's exit procedures do.
  void Register(const std::string& name) {
    // Copied before the slot is overwritten. Each closure holds the procedure registered before
    // it, and so the chain is linked.
    auto previous = pc.exit_proc;
    pc.exit_proc = [this, name, previous] {
      pc.exit_proc = previous;
      ran.push_back(name);
    };
  }

  HeadlessBackend backend;
  Pc pc;
  std::vector<std::string> ran;
};

TEST(ConsoleStart, TextModeWindowAndAttributeComeFromTheBios) {
  // The want_ fields differ from the set-up in two rows. 0x9E loses bit 7 and becomes 0x1E.
  // Graphics mode 0x12 is replaced by mode 3, and that mode set also brings 25 rows and attribute
  // 0x07 in place of the 50 rows and 0x1E.
  struct Case {
    Adapter adapter;
    uint8_t mode;
    int rows;
    uint8_t startup_attr;
    uint8_t want_mode;
    int want_rows;
    uint8_t want_attr;
  } cases[] = {
      {Adapter::kEgaVga, 3, 50, 0x1E, 3, 50, 0x1E},
      {Adapter::kEgaVga, 3, 43, 0x9E, 3, 43, 0x1E},  // bit 7 cleared
      {Adapter::kEgaVga, 0x12, 50, 0x1E, 3, 25, 0x07},  // graphics: mode 3 set
      {Adapter::kColour, 1, 25, 0x17, 1, 25, 0x17},    // 0..3 used as found
      {Adapter::kMonochrome, 7, 25, 0x70, 7, 25, 0x70},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.adapter = c.adapter;
    config.video_mode = c.mode;
    config.rows = c.rows;
    config.startup_attr = c.startup_attr;
    HeadlessBackend backend(config);
    Pc pc(backend);
    ConsoleInit(pc);
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " rows " + std::to_string(c.rows));
    EXPECT_EQ(pc.video_mode, c.want_mode);
    EXPECT_EQ(pc.console.win_x1, 1);
    EXPECT_EQ(pc.console.win_y1, 1);
    EXPECT_EQ(pc.console.win_x2, 80);
    EXPECT_EQ(pc.console.win_y2, c.want_rows);
    EXPECT_EQ(pc.console.text_attr, c.want_attr);
    EXPECT_TRUE(pc.console.break_handling);
  }
}

TEST_F(ConsoleLibrary, TextModeSetsTheModeAndTheWholeScreenWindow) {
  // A smaller window first, so that the full-screen values below must come from ConsoleTextMode.
  ConsoleWindow(pc, 10, 5, 20, 8);
  ConsoleTextMode(pc, 3);
  EXPECT_EQ(pc.video_mode, 3);
  EXPECT_EQ(pc.console.win_x1, 1);
  EXPECT_EQ(pc.console.win_y1, 1);
  EXPECT_EQ(pc.console.win_x2, 80);
  EXPECT_EQ(pc.console.win_y2, 25);
}

TEST_F(ConsoleLibrary, CursorIsPlacedRelativeToTheWindowAndOutsideIsIgnored) {
  ConsoleWindow(pc, 11, 3, 20, 6);
  EXPECT_EQ(ConsoleWhereX(pc), 1);
  EXPECT_EQ(ConsoleWhereY(pc), 1);
  // The window is 10 columns by 4 rows, so this is its last cell: screen column 11 + 10 - 1 = 20
  // and row 3 + 4 - 1 = 6, or 19 and 5 from 0.
  ConsoleGotoXY(pc, 10, 4);
  EXPECT_EQ(pc.cursor_col, 19);
  EXPECT_EQ(pc.cursor_row, 5);
  // One step outside each of the four edges; the cursor must stay at 10, 4 each time.
  for (auto [x, y] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 5}}) {
    ConsoleGotoXY(pc, x, y);
    EXPECT_EQ(ConsoleWhereX(pc), 10) << x << "," << y;
    EXPECT_EQ(ConsoleWhereY(pc), 4);
  }
  // A window that does not fit the screen is refused.
  ConsoleWindow(pc, 1, 1, 81, 25);
  // Left beyond right is refused too, like the column and row past the screen in the calls around
  // it.
  ConsoleWindow(pc, 5, 1, 4, 25);
  ConsoleWindow(pc, 1, 1, 80, 26);
  // Refusal leaves the earlier window in force.
  EXPECT_EQ(pc.console.win_x1, 11);
  EXPECT_EQ(pc.console.win_y2, 6);
}

TEST_F(ConsoleLibrary, TextWrapsAtTheWindowEdgeAndScrollsTheWindowOnly) {
  for (int row = 1; row <= 25; ++row) {
    // Only the character byte is written, so the attributes stay 0x07 for the checks outside the
    // window.
    for (int col = 1; col <= 80; ++col) *CellPtr(pc, col, row) = '.';
  }
  ConsoleWindow(pc, 11, 3, 15, 4);
  pc.console.text_attr = 0x1F;
  // The window is 5 columns by 2 rows. ABCDE and FGHIJ fill it, the wrap after J scrolls it by one
  // row, and KLM lands on the bottom row with the cursor at column 4.
  ConsoleWrite(pc, "ABCDEFGHIJKLM");
  // Rows 3..4, columns 9..17: ABCDE went up out of the window.
  EXPECT_EQ(RowText(pc, 2, 9, 17), ".........");
  EXPECT_EQ(RowText(pc, 3, 9, 17), "..FGHIJ..");
  EXPECT_EQ(RowText(pc, 4, 9, 17), "..KLM  ..");
  EXPECT_EQ(RowText(pc, 5, 9, 17), ".........");
  EXPECT_EQ(AttrAt(pc, 13, 4), 0x1F);
  EXPECT_EQ(AttrAt(pc, 14, 4), 0x1F);  // the scrolled-in row's blanks
  EXPECT_EQ(AttrAt(pc, 10, 4), 0x07);
  EXPECT_EQ(ConsoleWhereX(pc), 4);
  EXPECT_EQ(ConsoleWhereY(pc), 2);

  // The window's last cell: the cursor wraps and the window scrolls at once.
  ConsoleWrite(pc, "NO");
  EXPECT_EQ(RowText(pc, 3, 11, 15), "KLMNO");
  EXPECT_EQ(RowText(pc, 4, 11, 15), "     ");
  EXPECT_EQ(ConsoleWhereX(pc), 1);
  EXPECT_EQ(ConsoleWhereY(pc), 2);
}

TEST_F(ConsoleLibrary, ControlBytesActAsOnAConsole) {
  // The last two fields are the cursor after the write. A backspace moves the cursor without
  // erasing, so in the first row X replaces c. The literal with \x07 is split in two because a hex
  // escape would otherwise take the b as a further digit.
  struct Case {
    const char* text;
    const char* row1;
    const char* row2;
    int x, y;
  } cases[] = {
      {"abc\bX", "abX   ", "      ", 4, 1},
      {"\b\bab", "ab    ", "      ", 3, 1},  // not past the left edge
      {"xyz\rQ", "Qyz   ", "      ", 2, 1},
      {"ab\ncd", "ab    ", "  cd  ", 5, 2},  // line feed keeps the column
      {"ab\r\ncd", "ab    ", "cd    ", 3, 2},
      {"a\x07" "b", "ab    ", "      ", 3, 1},
  };
  for (const Case& c : cases) {
    // A machine of its own for each case, so that text from one cannot show up in the next.
    HeadlessBackend fresh_backend;
    Pc fresh(fresh_backend);
    ConsoleInit(fresh);
    ConsoleWrite(fresh, c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RowText(fresh, 1, 1, 6), c.row1);
    EXPECT_EQ(RowText(fresh, 2, 1, 6), c.row2);
    EXPECT_EQ(ConsoleWhereX(fresh), c.x);
    EXPECT_EQ(ConsoleWhereY(fresh), c.y);
  }
}

TEST_F(ConsoleLibrary, BellRingsWithoutTakingACell) {
  ConsoleWrite(pc, "\x07\x07");
  EXPECT_EQ(backend.bells, 2);
  EXPECT_EQ(RowText(pc, 1, 1, 3), "   ");
  EXPECT_EQ(ConsoleWhereX(pc), 1);
}

TEST_F(ConsoleLibrary, LineFeedOnTheBottomRowScrollsInTheCurrentAttribute) {
  ConsoleWrite(pc, "top");
  ConsoleGotoXY(pc, 1, 25);
  pc.console.text_attr = 0x4E;
  // The line feed on row 25 scrolls the whole screen: "last" moves to row 24 and "top" leaves row
  // 1.
  ConsoleWrite(pc, "last\r\n");
  EXPECT_EQ(RowText(pc, 1, 1, 4), "    ");
  EXPECT_EQ(RowText(pc, 24, 1, 4), "last");
  EXPECT_EQ(RowText(pc, 25, 1, 4), "    ");
  EXPECT_EQ(AttrAt(pc, 40, 25), 0x4E);
  // Cells that were on the screen keep their attribute; only the row scrolled in takes 0x4E.
  EXPECT_EQ(AttrAt(pc, 40, 24), 0x07);
  EXPECT_EQ(ConsoleWhereY(pc), 25);
}

TEST_F(ConsoleLibrary, TheBiosCursorFollowsTheOutput) {
  ConsoleWindow(pc, 21, 11, 60, 15);
  // "de" ends on the window's second row with the cursor at its column 3, which is screen row 11 +
  // 1 = 12 and column 21 + 2 = 23.
  ConsoleWrite(pc, "abc\r\nde");
  Regs r;
  r.ax = 0x0300;
  Int10(pc, r);
  EXPECT_EQ(r.dh(), 11);  // row 12 from 0
  EXPECT_EQ(r.dl(), 22);  // column 23 from 0
}

TEST_F(ConsoleLibrary, ClearScreenBlanksTheWindowAndForgetsTheTranscript) {
  ConsoleWrite(pc, "hello\r\n");
  EXPECT_EQ(pc.console.transcript, "hello\r\n");
  ConsoleWrite(pc, "more");
  EXPECT_EQ(pc.console.transcript, "hello\r\nmore");

  // The window covers columns 2..3 of rows 1..2, so clearing it cuts "el" out of "hello" and "or"
  // out of "more".
  ConsoleWindow(pc, 2, 1, 3, 2);
  pc.console.text_attr = 0x30;
  ConsoleClrScr(pc);
  EXPECT_EQ(RowText(pc, 1, 1, 5), "h  lo");
  EXPECT_EQ(RowText(pc, 2, 1, 5), "m  e ");
  EXPECT_EQ(AttrAt(pc, 2, 2), 0x30);
  EXPECT_EQ(AttrAt(pc, 4, 2), 0x07);
  EXPECT_EQ(pc.cursor_col, 1);
  EXPECT_EQ(pc.cursor_row, 0);
  // The transcript goes even though only part of the screen was cleared; a partial BIOS scroll
  // leaves it alone.
  EXPECT_TRUE(pc.console.transcript.empty());
}

TEST_F(ConsoleLibrary, SnowCheckingWaitsForARetracePerCharacter) {
  MachineConfig config;
  config.adapter = Adapter::kColour;
  HeadlessBackend cga(config);
  Pc plain(cga);
  ConsoleInit(plain);
  ConsoleWrite(plain, "ab");
  EXPECT_EQ(plain.status_reads, 0u);
  plain.console.snow_check = true;
  ConsoleWrite(plain, "cd\r\n");
  // Two characters take a cell, and each waits for one to eight reads.
  EXPECT_GE(plain.status_reads, 2u);
  EXPECT_LE(plain.status_reads, 16u);
  EXPECT_EQ(RowText(plain, 1, 1, 4), "abcd");
}

TEST_F(ConsoleLibrary, ExtendedKeyGivesZeroAndThenItsScanCode) {
  // An extended key is one stroke but needs two reads, 0 and then the scan code. The 'a' between
  // two of them shows that the second half does not leak into the next key.
  backend.Extended(key::kDown).Key('a').Extended(key::kF1);
  EXPECT_EQ(ConsoleReadKey(pc), 0);
  EXPECT_EQ(ConsoleReadKey(pc), key::kDown);
  EXPECT_EQ(ConsoleReadKey(pc), 'a');
  EXPECT_EQ(ConsoleReadKey(pc), 0);
  EXPECT_EQ(ConsoleReadKey(pc), key::kF1);
  EXPECT_GE(backend.presents, 3);  // every wait shows the screen first
}

TEST_F(ConsoleLibrary, KeyPressedTellsABufferedKeyWithoutTakingIt) {
  EXPECT_FALSE(ConsoleKeyPressed(pc));
  // The key goes straight into the buffer, because polling does not take entries from the script.
  pc.keys.push_back({'x', 0x2D});
  EXPECT_TRUE(ConsoleKeyPressed(pc));
  EXPECT_TRUE(ConsoleKeyPressed(pc));
  EXPECT_EQ(ConsoleReadKey(pc), 'x');
  EXPECT_FALSE(ConsoleKeyPressed(pc));
  // The buffer is empty here; a pending break alone counts as a key pressed, so a program that
  // polls first goes on to the read that acts on it.
  SignalBreak(pc);
  EXPECT_TRUE(ConsoleKeyPressed(pc));
}

TEST(ConsoleBreak, IsNotActedOnBeforeTheLibraryIsSetUp) {
  HeadlessBackend backend;
  // No ConsoleInit follows, so break handling has not been set up.
  Pc pc(backend);
  SignalBreak(pc);
  EXPECT_FALSE(ConsoleKeyPressed(pc));
  ConsoleWrite(pc, "ok");
  EXPECT_EQ(RowText(pc, 1, 1, 2), "ok");
}

// Ctrl+Break at a key read and at a text write: "^C" and a line end at the
// cursor, exit code 255, and the exit chain ran.
TEST_F(ConsoleLibrary, BreakAtAKeyReadEndsTheProgramWith255) {
  Register("timer");
  ConsoleGotoXY(pc, 5, 3);
  backend.Break().Key('q');
  try {
    ConsoleReadKey(pc);
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
    // False tells a program that ended itself from a run that stopped because the script was used
    // up.
    EXPECT_FALSE(end.script_ended);
  }
  EXPECT_EQ(RowText(pc, 3, 1, 8), "    ^C  ");
  EXPECT_EQ(ConsoleWhereX(pc), 1);
  EXPECT_EQ(ConsoleWhereY(pc), 4);
  EXPECT_EQ(ran, std::vector<std::string>{"timer"});
  EXPECT_EQ(pc.console.transcript, "^C\r\n");
  EXPECT_FALSE(backend.ScriptDone());  // the q was never read
}

TEST_F(ConsoleLibrary, APendingBreakWinsOverAKeyTypedBeforeIt) {
  // The break is typed ahead, so the same wait delivers both and the read finds a key and a break
  // together.
  backend.Key('a').Break(true);
  EXPECT_THROW(ConsoleReadKey(pc), ProgramEnd);
  EXPECT_EQ(RowText(pc, 1, 1, 2), "^C");
  // The key is neither returned nor dropped.
  ASSERT_EQ(pc.keys.size(), 1u);
  EXPECT_EQ(pc.keys.front().ch, 'a');
}

TEST_F(ConsoleLibrary, BreakAtATextWriteWritesOnlyTheCaretC) {
  Register("timer");
  ConsoleWrite(pc, "ab");
  SignalBreak(pc);
  try {
    ConsoleWrite(pc, "hello");
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 255);
  }
  EXPECT_EQ(RowText(pc, 1, 1, 8), "ab^C    ");
  EXPECT_EQ(ConsoleWhereY(pc), 2);
  EXPECT_EQ(ran, std::vector<std::string>{"timer"});
  // The flag is cleared once acted on, so a later write does not end the program again.
  EXPECT_FALSE(pc.console.break_pending);
}

TEST_F(ConsoleLibrary, HaltRunsTheExitChainNewestFirst) {
  Register("oldest");
  Register("middle");
  Register("newest");
  try {
    Halt(pc, 7);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 7);
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"newest", "middle", "oldest"}));
  // Each procedure puts back the one before it, and the oldest puts back the empty slot it found.
  EXPECT_FALSE(pc.exit_proc);
  RunExitChain(pc);  // empty now: nothing runs twice
  EXPECT_EQ(ran.size(), 3u);
}

TEST_F(ConsoleLibrary, AProcedureThatPutsNothingBackEndsTheChain) {
  Register("oldest");
  // Set directly and not through Register, so nothing restores "oldest". That this runs just once
  // means RunExitChain itself empties the slot.
  pc.exit_proc = [this] { ran.push_back("drops the rest"); };
  RunExitChain(pc);
  EXPECT_EQ(ran, std::vector<std::string>{"drops the rest"});
}

TEST_F(ConsoleLibrary, DelayPresentsThenPauses) {
  ConsoleDelay(pc, 1500);
  EXPECT_EQ(backend.presents, 1);
  EXPECT_EQ(backend.pauses, std::vector<int>{1500});
  // The pause moves the back end's own clock forward by the same number of milliseconds.
  EXPECT_EQ(backend.clock_ms, 1500u);
}

}  // namespace
}  // namespace quire::platform
