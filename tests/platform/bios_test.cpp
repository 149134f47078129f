// The emulated PC's power-on state, video BIOS answers per adapter, and ports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/pc.h"

namespace quire::platform {
namespace {

// Checks the emulated PC beneath the console library: its power-on state, cell addressing, video
// BIOS and output ports. Each test puts a Pc on a HeadlessBackend, usually configured here, then
// drives it through Int10 registers, typed BIOS calls or PortOut. Results are read from the Pc's
// fields, its cells and the back end's log. The cell helpers count rows and columns from 1 while
// the BIOS calls and the cursor fields count from 0, so expected positions often differ by one.
MachineConfig Machine(Adapter adapter, int rows = 25, uint8_t mode = 3) {
  MachineConfig c;
  c.adapter = adapter;
  c.rows = rows;
  c.video_mode = mode;
  return c;
}

// Takes the registers by value, because Int10 writes its answer into the set it is given. The
// caller's set stays as it was and the answer comes back as the result. The initialiser order is
// AX, BX, CX, DX.
Regs Call(Pc& pc, Regs r) {
  Int10(pc, r);
  return r;
}

// Puts a letter per row (A on row 1, B on row 2, ...) across all 80 columns.
void LetterRows(Pc& pc) {
  for (int row = 1; row <= pc.rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      uint8_t* cell = CellPtr(pc, col, row);
      // Letters start again after Z, so row 27 is A once more; on 25 rows each row has its own
      // letter, and a moved row can be recognised.
      cell[0] = static_cast<uint8_t>('A' + (row - 1) % 26);
      // A known attribute everywhere lets the scroll tests tell moved cells from freshly filled
      // ones.
      cell[1] = 0x07;
    }
  }
}

TEST(PowerOn, RowsAreHeldToWhatTheAdapterShows) {
  struct Case {
    Adapter adapter;
    int asked, rows;
  } cases[] = {
      {Adapter::kEgaVga, 25, 25}, {Adapter::kEgaVga, 43, 43},   {Adapter::kEgaVga, 50, 50},
      // A terminal of 24 rows gets a screen of 24; fewer are held to that.
      {Adapter::kEgaVga, 60, 50}, {Adapter::kEgaVga, 24, 24},   {Adapter::kEgaVga, 10, 24},
      {Adapter::kColour, 50, 25},
      {Adapter::kMonochrome, 43, 25},
  };
  // EGA/VGA holds the asked rows to 24..50, while the other two adapters show 25 whatever was
  // asked. The addressable cells follow that count: with 43 rows, row 43 has cells and row 44
  // gives null.
  for (const Case& c : cases) {
    HeadlessBackend backend(Machine(c.adapter, c.asked));
    Pc pc(backend);
    EXPECT_EQ(pc.rows, c.rows) << "adapter " << int(c.adapter) << " asked " << c.asked;
    EXPECT_EQ(ScreenCells(pc), 80 * c.rows);
    EXPECT_NE(CellPtr(pc, 80, c.rows), nullptr);
    EXPECT_EQ(CellPtr(pc, 1, c.rows + 1), nullptr);
  }
}

TEST(PowerOn, EveryCellIsABlankInTheStartupAttributeAndTheCursorIsHome) {
  MachineConfig config = Machine(Adapter::kEgaVga, 50);
  config.startup_attr = 0x1E;
  HeadlessBackend backend(config);
  Pc pc(backend);
  // Row 50 is the telling one: a fill that covered only 25 rows would pass the first two.
  for (int row : {1, 25, 50}) {
    EXPECT_EQ(RowText(pc, row), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(pc, 1, row), 0x1E);
    EXPECT_EQ(AttrAt(pc, 80, row), 0x1E);
  }
  EXPECT_EQ(pc.cursor_col, 0);
  EXPECT_EQ(pc.cursor_row, 0);
  EXPECT_TRUE(pc.blink);
  // 0x29 has bit 5 (0x20) set, in step with blink being on. The port test clears that bit by
  // writing 0x09.
  EXPECT_EQ(pc.mode_control, 0x29);
}

TEST(PowerOn, CursorShapeIsTheUnderlineOfTheMode) {
  HeadlessBackend colour(Machine(Adapter::kColour));
  Pc c(colour);
  EXPECT_EQ(c.cursor_start, 6);
  EXPECT_EQ(c.cursor_end, 7);
  HeadlessBackend mono(Machine(Adapter::kMonochrome, 25, 7));
  Pc m(mono);
  EXPECT_EQ(m.cursor_start, 12);
  EXPECT_EQ(m.cursor_end, 13);
}

TEST(CellAccess, CellsRunOnIntoTheNextRowAndStopAtTheLastOne) {
  HeadlessBackend backend;
  Pc pc(backend);
  // Addressing is linear, so column 81 of row 1 is cell 80 counted from 0, which is where row 2
  // begins.
  EXPECT_EQ(CellPtr(pc, 81, 1), CellPtr(pc, 1, 2));
  EXPECT_EQ(CellPtr(pc, 1, 1), &pc.vram[0]);
  // A cell is two bytes, character then attribute. Row 2 starts at byte 160, and column 3 lies two
  // cells, or 4 bytes, further on.
  EXPECT_EQ(CellPtr(pc, 3, 2), &pc.vram[160 + 4]);
  EXPECT_EQ(CellPtr(pc, 0, 1), nullptr);
  // Running on from row 25 would lead to row 26, which a 25-row screen does not have.
  EXPECT_EQ(CellPtr(pc, 81, 25), nullptr);
  // Outside the screen the reading helpers answer 0 where CellPtr gives null, so they can be
  // called with any position.
  EXPECT_EQ(CharAt(pc, 1, 26), 0);
  EXPECT_EQ(AttrAt(pc, 1, 0), 0);
}

// The three EGA/VGA probes and the font information, as each adapter answers.
TEST(VideoBios, ProbesAnswerOnlyOnEgaVga) {
  struct Case {
    Adapter adapter;
    int rows;
    bool answers;
  } cases[] = {
      {Adapter::kMonochrome, 25, false},
      {Adapter::kColour, 25, false},
      {Adapter::kEgaVga, 25, true},
      {Adapter::kEgaVga, 43, true},
      {Adapter::kEgaVga, 50, true},
  };
  for (const Case& c : cases) {
    HeadlessBackend backend(Machine(c.adapter, c.rows, c.adapter == Adapter::kMonochrome ? 7 : 3));
    Pc pc(backend);
    SCOPED_TRACE("adapter " + std::to_string(int(c.adapter)) + " rows " + std::to_string(c.rows));

    // AL goes in as 0, so finding 0x1C there afterwards means the call itself put it there. The
    // next probe does the same with 0x12.
    Regs r = Call(pc, Regs{0x1C00, 0x0000, 0x0007, 0x0000});
    EXPECT_EQ(r.al() == 0x1C, c.answers);

    r = Call(pc, Regs{0x1200, 0x0032, 0x0000, 0x0000});
    EXPECT_EQ(r.al() == 0x12, c.answers);

    // This probe shows its answer in CX, which is preset to 0xFFFF so that an untouched register
    // means no answer.
    r = Call(pc, Regs{0x1200, 0x0010, 0xFFFF, 0x0000});
    EXPECT_EQ(r.cx != 0xFFFF, c.answers);

    // DL preset to 0 stays 0 where no EGA/VGA answers.
    r = Call(pc, Regs{0x1130, 0x0000, 0x1234, 0x0000});
    // The font call gives the bottom row counted from 0, so 43 rows answer 42.
    EXPECT_EQ(r.dl(), c.answers ? c.rows - 1 : 0);
  }
}

TEST(VideoBios, BlinkBitIsSwitchedOnEgaVgaAndLogged) {
  HeadlessBackend backend;
  Pc pc(backend);
  Call(pc, Regs{0x1003, 0x0000, 0, 0});
  EXPECT_FALSE(pc.blink);
  Call(pc, Regs{0x1003, 0x0001, 0, 0});
  EXPECT_TRUE(pc.blink);
  // The log holds the calls in order, with BL as two hex digits.
  EXPECT_EQ(backend.log, (std::vector<std::string>{"int10 1003 bl=00", "int10 1003 bl=01"}));

  HeadlessBackend cga(Machine(Adapter::kColour));
  Pc plain(cga);
  Call(plain, Regs{0x1003, 0x0000, 0, 0});
  EXPECT_TRUE(plain.blink);  // no EGA/VGA BIOS to answer
}

TEST(VideoBios, SetModeClearsTheScreenAndResetsRowsAndCursor) {
  // Starting in mode 0x12 with 50 rows means the mode, the row count and the screen all have to
  // change for the checks below to hold.
  HeadlessBackend backend(Machine(Adapter::kEgaVga, 50, 0x12));
  Pc pc(backend);
  LetterRows(pc);
  pc.console.transcript = "earlier";
  Call(pc, Regs{0x0100, 0, 0x2000, 0});  // cursor shape and place must not survive
  Call(pc, Regs{0x0200, 0, 0, 0x0A05});
  Call(pc, Regs{0x1003, 0x0000, 0, 0});
  Call(pc, Regs{0x0083, 0, 0, 0});  // mode 3, bit 7 ignored
  EXPECT_EQ(pc.video_mode, 3);
  EXPECT_EQ(pc.rows, 25);
  EXPECT_EQ(RowText(pc, 1), std::string(80, ' '));
  EXPECT_EQ(AttrAt(pc, 40, 25), 0x07);
  EXPECT_EQ(pc.cursor_col, 0);
  EXPECT_EQ(pc.cursor_row, 0);
  EXPECT_EQ(pc.cursor_start, 6);
  EXPECT_EQ(pc.cursor_end, 7);
  EXPECT_TRUE(pc.blink);
  EXPECT_TRUE(pc.console.transcript.empty());
  // AL is preset to 0, so the 3 is the mode read back from the machine.
  EXPECT_EQ(Call(pc, Regs{0x0F00, 0x1234, 0, 0}).al(), 3);

  // The adapter is still EGA/VGA here, so the cursor shape comes from the mode number and not from
  // the adapter.
  Call(pc, Regs{0x0007, 0, 0, 0});
  EXPECT_EQ(pc.cursor_start, 12);
  EXPECT_EQ(pc.cursor_end, 13);
}

TEST(VideoBios, CursorIsSetAndReadWithItsShape) {
  HeadlessBackend backend;
  Pc pc(backend);
  Call(pc, Regs{0x010E, 0, 0x0E00, 0});  // hidden: start 14, end 0
  Call(pc, Regs{0x0200, 0, 0, 0x1827});   // row 24, column 39
  // CX and DX go in as 0xFFFF so that no expected value can be a leftover from the request.
  const Regs r = Call(pc, Regs{0x0300, 0, 0xFFFF, 0xFFFF});
  EXPECT_EQ(r.dh(), 24);
  EXPECT_EQ(r.dl(), 39);
  EXPECT_EQ(r.ch(), 14);
  EXPECT_EQ(r.cl(), 0);

  // BIOS row 24 and column 39 are row 25 and column 40 for CellPtr, so this is the cell under the
  // cursor.
  uint8_t* cell = CellPtr(pc, 40, 25);
  cell[0] = 'Q';
  cell[1] = 0x9E;
  // AH carries the attribute and AL the character; 'Q' is 0x51.
  EXPECT_EQ(Call(pc, Regs{0x0800, 0, 0, 0}).ax, 0x9E51);

  const Regs page = Call(pc, Regs{0x0F00, 0xFFFF, 0, 0});
  EXPECT_EQ(page.al(), 3);
  EXPECT_EQ(page.bh(), 0);
}

TEST(VideoBios, ScrollMovesAWindowAndFillsTheFreedRowsInTheFillAttribute) {
  HeadlessBackend backend;
  Pc pc(backend);
  LetterRows(pc);
  // Up by one: rows 2..4 (from 0: 1..3), columns 3..6 (from 0: 2..5).
  Call(pc, Regs{0x0601, 0x1E00, 0x0102, 0x0305});
  EXPECT_EQ(RowText(pc, 1, 1, 8), "AAAAAAAA");
  // Columns 3..6 take the letters of the row below, while columns 1, 2, 7 and 8 lie outside the
  // window and keep their own.
  EXPECT_EQ(RowText(pc, 2, 1, 8), "BBCCCCBB");
  EXPECT_EQ(RowText(pc, 3, 1, 8), "CCDDDDCC");
  EXPECT_EQ(RowText(pc, 4, 1, 8), "DD    DD");
  EXPECT_EQ(RowText(pc, 5, 1, 8), "EEEEEEEE");
  EXPECT_EQ(AttrAt(pc, 3, 4), 0x1E);
  // Moved cells bring their attribute along; the fill attribute goes only to the freed row 4.
  EXPECT_EQ(AttrAt(pc, 3, 3), 0x07);
  EXPECT_EQ(AttrAt(pc, 7, 4), 0x07);

  // Down by two over the same window.
  LetterRows(pc);
  Call(pc, Regs{0x0702, 0x4F00, 0x0102, 0x0305});
  EXPECT_EQ(RowText(pc, 2, 1, 8), "BB    BB");
  EXPECT_EQ(RowText(pc, 3, 1, 8), "CC    CC");
  // Row 4 receives what row 2 held, and the two rows above it become blank.
  EXPECT_EQ(RowText(pc, 4, 1, 8), "DDBBBBDD");
  EXPECT_EQ(AttrAt(pc, 6, 3), 0x4F);
  EXPECT_EQ(AttrAt(pc, 6, 4), 0x07);
}

TEST(VideoBios, ScrollOfZeroRowsClearsTheClippedWindow) {
  HeadlessBackend backend;
  Pc pc(backend);
  LetterRows(pc);
  pc.console.transcript = "message";
  // CX 0x1700 is row 23, column 0, which is screen row 24. DX 0xFFFF lies beyond both edges and is
  // cut to row 25, column 80.
  Call(pc, Regs{0x0600, 0x7000, 0x1700, 0xFFFF});  // rows 23.., clipped to 24
  EXPECT_EQ(RowText(pc, 23, 1, 4), "WWWW");
  EXPECT_EQ(RowText(pc, 24), std::string(80, ' '));
  EXPECT_EQ(RowText(pc, 25), std::string(80, ' '));
  EXPECT_EQ(AttrAt(pc, 80, 25), 0x70);
  EXPECT_EQ(pc.console.transcript, "message");  // not the whole screen

  // More rows than the window has: cleared as well.
  Call(pc, Regs{0x0663, 0x1700, 0x0000, 0x004F});
  // 0x63 asks for 99 rows in a window one row high.
  EXPECT_EQ(RowText(pc, 1), std::string(80, ' '));
  EXPECT_EQ(AttrAt(pc, 1, 1), 0x17);

  // A clear of the full screen, 0,0 to 24,79, is what empties the transcript; the two partial
  // clears before it must not.
  Call(pc, Regs{0x0600, 0x0700, 0x0000, 0x184F});
  EXPECT_TRUE(pc.console.transcript.empty());
  EXPECT_EQ(RowText(pc, 12), std::string(80, ' '));
}

// Each typed call leaves the machine exactly as its register form does: the
// same cells, cursor, shape, mode and blink bit, and the same answer.
TEST(VideoBios, TypedCallsActAsTheirRegisterForm) {
  // Argument orders differ between the two forms. A window is top, left, bottom, right, so {1, 2,
  // 10, 48} matches CX 0x0102 and DX 0x0A30. BiosSetCursor takes page, column, row, so 39, 24
  // matches DX 0x1827, where the row comes first.
  struct Case {
    const char* name;
    Regs regs;
    std::function<void(Pc&)> typed;
  } cases[] = {
      {"set mode 7", {0x0007, 0, 0, 0}, [](Pc& pc) { BiosSetMode(pc, 7); }},
      {"cursor shape", {0x0100, 0, 0x0305, 0}, [](Pc& pc) { BiosSetCursorShape(pc, {3, 5}); }},
      {"hidden cursor", {0x0100, 0, 0x0E00, 0},
       [](Pc& pc) { BiosSetCursorShape(pc, kHiddenCursor); }},
      {"set cursor", {0x0200, 0, 0, 0x1827}, [](Pc& pc) { BiosSetCursor(pc, 0, 39, 24); }},
      {"scroll up", {0x0602, 0x1E00, 0x0102, 0x0A30},
       [](Pc& pc) { BiosScrollWindow(pc, {1, 2, 10, 48}, 2, 0x1E, false); }},
      {"scroll down", {0x0701, 0x4F00, 0x0300, 0x174F},
       [](Pc& pc) { BiosScrollWindow(pc, {3, 0, 23, 79}, 1, 0x4F, true); }},
      {"clear", {0x0600, 0x7000, 0x0000, 0x184F},
       [](Pc& pc) { BiosScrollWindow(pc, {0, 0, 24, 79}, 0, 0x70, false); }},
      {"bright backgrounds", {0x1003, 0x0000, 0, 0}, [](Pc& pc) { BiosSetBlink(pc, false); }},
  };
  for (const Case& c : cases) {
    // Both machines start out the same and each has its own back end, so a difference afterwards
    // comes from the call.
    HeadlessBackend one, other;
    Pc by_regs(one), typed(other);
    LetterRows(by_regs);
    LetterRows(typed);
    // The case is const and Int10 writes to its registers, so it works on a copy.
    Regs r = c.regs;
    Int10(by_regs, r);
    c.typed(typed);
    EXPECT_EQ(typed.vram, by_regs.vram) << c.name;
    EXPECT_EQ(typed.cursor_col, by_regs.cursor_col) << c.name;
    EXPECT_EQ(typed.cursor_row, by_regs.cursor_row) << c.name;
    EXPECT_EQ(typed.cursor_start, by_regs.cursor_start) << c.name;
    EXPECT_EQ(typed.cursor_end, by_regs.cursor_end) << c.name;
    EXPECT_EQ(typed.video_mode, by_regs.video_mode) << c.name;
    EXPECT_EQ(typed.blink, by_regs.blink) << c.name;
  }

  // The reading calls answer what the register form answers.
  HeadlessBackend backend;
  Pc pc(backend);
  BiosSetCursor(pc, 0, 39, 24);
  BiosSetCursorShape(pc, {3, 5});
  uint8_t* cell = CellPtr(pc, 40, 25);
  cell[0] = 'Q';
  cell[1] = 0x9E;
  const BiosCursor cursor = BiosReadCursor(pc, 0);
  EXPECT_EQ(cursor.col, 39);
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.shape.start, 3);
  EXPECT_EQ(cursor.shape.end, 5);
  // BiosReadCell takes no position: it reads at the cursor, placed above on the cell just filled.
  const BiosCell under = BiosReadCell(pc);
  EXPECT_EQ(under.ch, 'Q');
  EXPECT_EQ(under.attr, 0x9E);
  EXPECT_EQ(BiosReadVideoState(pc).mode, 3);
  EXPECT_EQ(BiosReadVideoState(pc).page, 0);
}

TEST(VideoBios, TypedProbesAnswerOnlyOnEgaVga) {
  for (const Adapter adapter : {Adapter::kMonochrome, Adapter::kColour, Adapter::kEgaVga}) {
    // The rows asked are 43 for each adapter, and only EGA/VGA keeps them, so its bottom row is
    // 42.
    HeadlessBackend backend(Machine(adapter, 43, adapter == Adapter::kMonochrome ? 7 : 3));
    Pc pc(backend);
    const bool ega = adapter == Adapter::kEgaVga;
    EXPECT_EQ(BiosStateSaveAnswers(pc), ega);
    EXPECT_EQ(BiosVideoAccessAnswers(pc), ega);
    EXPECT_EQ(BiosEgaInfoAnswers(pc), ega);
    EXPECT_EQ(BiosFontBottomRow(pc), ega ? 42 : 0);
  }
}

TEST(Ports, ModeControlSetsTheBlinkBitOnColourAdaptersOnly) {
  struct Case {
    Adapter adapter;
    bool effect;
  } cases[] = {{Adapter::kColour, true}, {Adapter::kEgaVga, true}, {Adapter::kMonochrome, false}};
  for (const Case& c : cases) {
    HeadlessBackend backend(Machine(c.adapter));
    Pc pc(backend);
    PortOut(pc, kModeControlPort, 0x09);
    EXPECT_EQ(pc.blink, !c.effect);
    // On a monochrome adapter the write changes neither field, yet it still appears in the log
    // below.
    EXPECT_EQ(pc.mode_control, c.effect ? 0x09 : 0x29);
    PortOut(pc, kModeControlPort, 0x29);
    EXPECT_TRUE(pc.blink);
    EXPECT_EQ(backend.log, (std::vector<std::string>{"out 3D8 09", "out 3D8 29"}));
  }
}

TEST(Ports, TimerTakesACommandThenTheCountLowByteFirst) {
  HeadlessBackend backend;
  Pc pc(backend);
  // 0x34 is 00 11 010 0 in binary: channel 0, low byte then high byte, mode 2. That access choice
  // is why two count bytes are expected.
  PortOut(pc, kTimerCommandPort, 0x34);
  EXPECT_EQ(pc.timer_mode, 2);
  EXPECT_EQ(pc.timer_bytes_expected, 2);
  PortOut(pc, kTimerChannel0Port, 0x9C);
  EXPECT_EQ(pc.timer_bytes_expected, 1);
  PortOut(pc, kTimerChannel0Port, 0x2E);
  // The first byte is the low half: 0x9C + 0x2E * 256 = 0x2E9C.
  EXPECT_EQ(pc.timer_count, 0x2E9C);
  EXPECT_EQ(pc.timer_bytes_expected, 0);

  PortOut(pc, kTimerCommandPort, 0x36);
  PortOut(pc, kTimerChannel0Port, 0x00);
  PortOut(pc, kTimerChannel0Port, 0x00);
  EXPECT_EQ(pc.timer_command, 0x36);
  EXPECT_EQ(pc.timer_mode, 3);
  // A count of 0 is kept as the 0 that was written.
  EXPECT_EQ(pc.timer_count, 0);
  EXPECT_EQ(backend.log, (std::vector<std::string>{"out 43 34", "out 40 9C", "out 40 2E", "out 43 36",
                                              "out 40 00", "out 40 00"}));

  // A command for another channel leaves channel 0 alone.
  PortOut(pc, kTimerCommandPort, 0xB6);
  // 0xB6 selects channel 2. It carries mode 3 as well, so the bytes expected, still 0, show that
  // channel 0 was left alone.
  EXPECT_EQ(pc.timer_mode, 3);
  EXPECT_EQ(pc.timer_bytes_expected, 0);
}

TEST(Ports, OtherPortsAreLoggedWithoutEffect) {
  HeadlessBackend backend;
  Pc pc(backend);
  // A copy taken before the write gives the later checks something to compare with.
  const Pc before = pc;
  PortOut(pc, 0x378, 0x41);
  EXPECT_EQ(backend.log, std::vector<std::string>{"out 378 41"});
  EXPECT_EQ(pc.vram, before.vram);
  EXPECT_EQ(pc.mode_control, before.mode_control);
  EXPECT_EQ(pc.timer_count, before.timer_count);
}

// The retrace wait on the emulated status port: every wait ends after a few
// reads, some of them at a vertical retrace; without a colour adapter the
// port reads as an open bus and the wait ends at once.
TEST(Ports, EveryRetraceWaitEndsSoon) {
  HeadlessBackend backend(Machine(Adapter::kColour));
  Pc pc(backend);
  uint64_t most = 0;
  for (int wait = 0; wait < 1000; ++wait) {
    // status_reads keeps growing over the machine's life, so the cost of one wait is the
    // difference across it.
    const uint64_t start = pc.status_reads;
    AwaitRetrace(pc);
    most = std::max(most, pc.status_reads - start);
  }
  EXPECT_LE(most, 8u);
  // A thousand waits need at least a thousand reads, so a wait that never looked at the port would
  // show here.
  EXPECT_GE(pc.status_reads, 1000u);

  HeadlessBackend mono_backend(Machine(Adapter::kMonochrome, 25, 7));
  Pc mono(mono_backend);
  AwaitRetrace(mono);
  EXPECT_EQ(mono.status_reads, 1u);
}

}  // namespace
}  // namespace quire::platform
