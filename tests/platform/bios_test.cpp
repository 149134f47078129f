// The emulated PC's power-on state, video BIOS answers per adapter, and ports.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "platform/pc.h"

namespace quire::platform {
namespace {

MachineConfig Machine(Adapter adapter, int rows = 25, uint8_t mode = 3) {
  MachineConfig c;
  c.adapter = adapter;
  c.rows = rows;
  c.video_mode = mode;
  return c;
}

Regs Call(Pc& pc, Regs r) {
  Int10(pc, r);
  return r;
}

// Puts a letter per row (A on row 1, B on row 2, ...) across all 80 columns.
void LetterRows(Pc& pc) {
  for (int row = 1; row <= pc.rows; ++row) {
    for (int col = 1; col <= kColumns; ++col) {
      uint8_t* cell = CellPtr(pc, col, row);
      cell[0] = static_cast<uint8_t>('A' + (row - 1) % 26);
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
      {Adapter::kEgaVga, 60, 50}, {Adapter::kEgaVga, 10, 25},   {Adapter::kColour, 50, 25},
      {Adapter::kMonochrome, 43, 25},
  };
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
  for (int row : {1, 25, 50}) {
    EXPECT_EQ(RowText(pc, row), std::string(80, ' ')) << row;
    EXPECT_EQ(AttrAt(pc, 1, row), 0x1E);
    EXPECT_EQ(AttrAt(pc, 80, row), 0x1E);
  }
  EXPECT_EQ(pc.cursor_col, 0);
  EXPECT_EQ(pc.cursor_row, 0);
  EXPECT_TRUE(pc.blink);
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
  EXPECT_EQ(CellPtr(pc, 81, 1), CellPtr(pc, 1, 2));
  EXPECT_EQ(CellPtr(pc, 1, 1), &pc.vram[0]);
  EXPECT_EQ(CellPtr(pc, 3, 2), &pc.vram[160 + 4]);
  EXPECT_EQ(CellPtr(pc, 0, 1), nullptr);
  EXPECT_EQ(CellPtr(pc, 81, 25), nullptr);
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

    Regs r = Call(pc, Regs{0x1C00, 0x0000, 0x0007, 0x0000});
    EXPECT_EQ(r.al() == 0x1C, c.answers);

    r = Call(pc, Regs{0x1200, 0x0032, 0x0000, 0x0000});
    EXPECT_EQ(r.al() == 0x12, c.answers);

    r = Call(pc, Regs{0x1200, 0x0010, 0xFFFF, 0x0000});
    EXPECT_EQ(r.cx != 0xFFFF, c.answers);
    if (c.answers) {
      EXPECT_EQ(r.bh(), 0);
      EXPECT_EQ(r.bl(), 3);
    } else {
      EXPECT_EQ(r.bx, 0x0010);
    }

    r = Call(pc, Regs{0x1130, 0x0000, 0x1234, 0x0000});
    EXPECT_EQ(r.dl(), c.answers ? c.rows - 1 : 0);
    if (!c.answers) {
      EXPECT_EQ(r.cx, 0x1234);
    }
  }
}

TEST(VideoBios, BlinkBitIsSwitchedOnEgaVgaAndLogged) {
  HeadlessBackend backend;
  Pc pc(backend);
  Call(pc, Regs{0x1003, 0x0000, 0, 0});
  EXPECT_FALSE(pc.blink);
  Call(pc, Regs{0x1003, 0x0001, 0, 0});
  EXPECT_TRUE(pc.blink);
  EXPECT_EQ(backend.log, (std::vector<std::string>{"int10 1003 bl=00", "int10 1003 bl=01"}));

  HeadlessBackend cga(Machine(Adapter::kColour));
  Pc plain(cga);
  Call(plain, Regs{0x1003, 0x0000, 0, 0});
  EXPECT_TRUE(plain.blink);  // no EGA/VGA BIOS to answer
}

TEST(VideoBios, SetModeClearsTheScreenAndResetsRowsAndCursor) {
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
  EXPECT_EQ(Call(pc, Regs{0x0F00, 0x1234, 0, 0}).ax, 0x5003);

  Call(pc, Regs{0x0007, 0, 0, 0});
  EXPECT_EQ(pc.cursor_start, 12);
  EXPECT_EQ(pc.cursor_end, 13);
}

TEST(VideoBios, CursorIsSetAndReadWithItsShape) {
  HeadlessBackend backend;
  Pc pc(backend);
  Call(pc, Regs{0x010E, 0, 0x0E00, 0});  // hidden: start 14, end 0
  Call(pc, Regs{0x0200, 0, 0, 0x1827});   // row 24, column 39
  const Regs r = Call(pc, Regs{0x0300, 0, 0xFFFF, 0xFFFF});
  EXPECT_EQ(r.dh(), 24);
  EXPECT_EQ(r.dl(), 39);
  EXPECT_EQ(r.ch(), 14);
  EXPECT_EQ(r.cl(), 0);

  uint8_t* cell = CellPtr(pc, 40, 25);
  cell[0] = 'Q';
  cell[1] = 0x9E;
  EXPECT_EQ(Call(pc, Regs{0x0800, 0, 0, 0}).ax, 0x9E51);

  const Regs page = Call(pc, Regs{0x0F00, 0xFFFF, 0, 0});
  EXPECT_EQ(page.al(), 3);
  EXPECT_EQ(page.ah(), 80);
  EXPECT_EQ(page.bh(), 0);
}

TEST(VideoBios, ScrollMovesAWindowAndFillsTheFreedRowsInTheFillAttribute) {
  HeadlessBackend backend;
  Pc pc(backend);
  LetterRows(pc);
  // Up by one: rows 2..4 (from 0: 1..3), columns 3..6 (from 0: 2..5).
  Call(pc, Regs{0x0601, 0x1E00, 0x0102, 0x0305});
  EXPECT_EQ(RowText(pc, 1, 1, 8), "AAAAAAAA");
  EXPECT_EQ(RowText(pc, 2, 1, 8), "BBCCCCBB");
  EXPECT_EQ(RowText(pc, 3, 1, 8), "CCDDDDCC");
  EXPECT_EQ(RowText(pc, 4, 1, 8), "DD    DD");
  EXPECT_EQ(RowText(pc, 5, 1, 8), "EEEEEEEE");
  EXPECT_EQ(AttrAt(pc, 3, 4), 0x1E);
  EXPECT_EQ(AttrAt(pc, 3, 3), 0x07);
  EXPECT_EQ(AttrAt(pc, 7, 4), 0x07);

  // Down by two over the same window.
  LetterRows(pc);
  Call(pc, Regs{0x0702, 0x4F00, 0x0102, 0x0305});
  EXPECT_EQ(RowText(pc, 2, 1, 8), "BB    BB");
  EXPECT_EQ(RowText(pc, 3, 1, 8), "CC    CC");
  EXPECT_EQ(RowText(pc, 4, 1, 8), "DDBBBBDD");
  EXPECT_EQ(AttrAt(pc, 6, 3), 0x4F);
  EXPECT_EQ(AttrAt(pc, 6, 4), 0x07);
}

TEST(VideoBios, ScrollOfZeroRowsClearsTheClippedWindow) {
  HeadlessBackend backend;
  Pc pc(backend);
  LetterRows(pc);
  pc.console.transcript = "message";
  Call(pc, Regs{0x0600, 0x7000, 0x1700, 0xFFFF});  // rows 23.., clipped to 24
  EXPECT_EQ(RowText(pc, 23, 1, 4), "WWWW");
  EXPECT_EQ(RowText(pc, 24), std::string(80, ' '));
  EXPECT_EQ(RowText(pc, 25), std::string(80, ' '));
  EXPECT_EQ(AttrAt(pc, 80, 25), 0x70);
  EXPECT_EQ(pc.console.transcript, "message");  // not the whole screen

  // More rows than the window has: cleared as well.
  Call(pc, Regs{0x0663, 0x1700, 0x0000, 0x004F});
  EXPECT_EQ(RowText(pc, 1), std::string(80, ' '));
  EXPECT_EQ(AttrAt(pc, 1, 1), 0x17);

  Call(pc, Regs{0x0600, 0x0700, 0x0000, 0x184F});
  EXPECT_TRUE(pc.console.transcript.empty());
  EXPECT_EQ(RowText(pc, 12), std::string(80, ' '));
}

TEST(VideoBios, UnknownFunctionsLeaveRegistersAlone) {
  HeadlessBackend backend;
  Pc pc(backend);
  for (uint16_t ax : {0x0500, 0x0E41, 0x1A00, 0x1001, 0x1100, 0x1C01}) {
    const Regs in{ax, 0x1234, 0x5678, 0x9ABC};
    const Regs out = Call(pc, in);
    EXPECT_EQ(out.ax, in.ax) << std::hex << ax;
    EXPECT_EQ(out.bx, in.bx);
    EXPECT_EQ(out.cx, in.cx);
    EXPECT_EQ(out.dx, in.dx);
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
    EXPECT_EQ(pc.mode_control, c.effect ? 0x09 : 0x29);
    PortOut(pc, kModeControlPort, 0x29);
    EXPECT_TRUE(pc.blink);
    EXPECT_EQ(backend.log, (std::vector<std::string>{"out 3D8 09", "out 3D8 29"}));
  }
}

TEST(Ports, TimerTakesACommandThenTheCountLowByteFirst) {
  HeadlessBackend backend;
  Pc pc(backend);
  PortOut(pc, kTimerCommandPort, 0x34);
  EXPECT_EQ(pc.timer_mode, 2);
  EXPECT_EQ(pc.timer_bytes_expected, 2);
  PortOut(pc, kTimerChannel0Port, 0x9C);
  EXPECT_EQ(pc.timer_bytes_expected, 1);
  PortOut(pc, kTimerChannel0Port, 0x2E);
  EXPECT_EQ(pc.timer_count, 0x2E9C);
  EXPECT_EQ(pc.timer_bytes_expected, 0);

  PortOut(pc, kTimerCommandPort, 0x36);
  PortOut(pc, kTimerChannel0Port, 0x00);
  PortOut(pc, kTimerChannel0Port, 0x00);
  EXPECT_EQ(pc.timer_command, 0x36);
  EXPECT_EQ(pc.timer_mode, 3);
  EXPECT_EQ(pc.timer_count, 0);
  EXPECT_EQ(backend.log, (std::vector<std::string>{"out 43 34", "out 40 9C", "out 40 2E", "out 43 36",
                                              "out 40 00", "out 40 00"}));

  // A command for another channel leaves channel 0 alone.
  PortOut(pc, kTimerCommandPort, 0xB6);
  EXPECT_EQ(pc.timer_mode, 3);
  EXPECT_EQ(pc.timer_bytes_expected, 0);
}

TEST(Ports, OtherPortsAreLoggedWithoutEffect) {
  HeadlessBackend backend;
  Pc pc(backend);
  const Pc before = pc;
  PortOut(pc, 0x378, 0x41);
  EXPECT_EQ(backend.log, std::vector<std::string>{"out 378 41"});
  EXPECT_EQ(pc.vram, before.vram);
  EXPECT_EQ(pc.mode_control, before.mode_control);
  EXPECT_EQ(pc.timer_count, before.timer_count);
}

// The retrace wait of a plain colour adapter: read until bit 0 is clear,
// then until it is set, or stop at once on bit 3. Every wait must end soon.
TEST(Ports, StatusPortLetsEveryRetraceWaitEnd) {
  HeadlessBackend backend(Machine(Adapter::kColour));
  Pc pc(backend);
  bool saw_vertical = false;
  for (int wait = 0; wait < 1000; ++wait) {
    const uint64_t start = pc.status_reads;
    for (;;) {
      ASSERT_LT(pc.status_reads - start, 8u) << "wait " << wait << " does not end";
      const uint8_t status = PortIn(pc, kStatusPort);
      if (status & 0x08) {
        saw_vertical = true;
        break;
      }
      if (status & 0x01) continue;
      bool ended = false;
      for (int i = 0; i < 8 && !ended; ++i) ended = PortIn(pc, kStatusPort) & 0x01;
      ASSERT_TRUE(ended);
      break;
    }
  }
  EXPECT_TRUE(saw_vertical);
  EXPECT_GE(pc.status_reads, 1000u);
}

}  // namespace
}  // namespace quire::platform
