// The headless back end: the key script, typed-ahead keys, the end of a run,
// the keyboard BIOS and idle call on top of it, the clock and the printer sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/pc.h"

namespace quire::platform {
namespace {

struct Headless : ::testing::Test {
  HeadlessBackend backend;
  Pc pc{backend};
};

std::string Chars(const std::deque<KeyStroke>& keys) {
  std::string s;
  for (const KeyStroke& k : keys) s.push_back(k.ch ? static_cast<char>(k.ch) : '#');
  return s;
}

TEST_F(Headless, EachWaitBringsOneEntryAndTheKeysTypedAheadBehindIt) {
  backend.Key('a').Key('b', true).Extended(key::kDown, true).Key('c').Type("de");
  EXPECT_EQ(BiosReadKey(pc).ch, 'a');
  EXPECT_EQ(Chars(pc.keys), "b#");

  // Polls bring nothing: the script's next entry waits for the next wait.
  pc.keys.clear();
  EXPECT_FALSE(BiosKeyWaiting(pc));
  PollInput(pc);
  EXPECT_TRUE(pc.keys.empty());

  Int28(pc);
  EXPECT_EQ(Chars(pc.keys), "c");
  Int28(pc);  // a key is waiting: the idle call does not wait for another
  EXPECT_EQ(Chars(pc.keys), "c");
  EXPECT_EQ(BiosReadKey(pc).ch, 'c');
  EXPECT_EQ(BiosReadKey(pc).ch, 'd');
  EXPECT_FALSE(backend.ScriptDone());
  EXPECT_EQ(BiosReadKey(pc).ch, 'e');
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(Headless, WaitingWithTheScriptRunOutEndsTheRun) {
  backend.Key('x');
  pc.exit_proc = [] { ADD_FAILURE() << "the exit chain is not the end of a script"; };
  EXPECT_EQ(BiosReadKey(pc).ch, 'x');
  try {
    BiosReadKey(pc);
    FAIL() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(end.script_ended);
    EXPECT_EQ(end.exit_code, -1);
  }
  EXPECT_THROW(Int28(pc), ProgramEnd);
  EXPECT_NO_THROW(PollInput(pc));  // a poll never waits, so never ends the run
  EXPECT_FALSE(BiosKeyWaiting(pc));
}

TEST_F(Headless, KeyWaitingShowsTheHeadWithoutTakingIt) {
  pc.keys.push_back({0, key::kPgDn});
  pc.keys.push_back({'z', 0});
  KeyStroke next;
  EXPECT_TRUE(BiosKeyWaiting(pc, &next));
  EXPECT_EQ(next.ch, 0);
  EXPECT_EQ(next.scan, key::kPgDn);
  EXPECT_EQ(pc.keys.size(), 2u);
  const KeyStroke taken = BiosReadKey(pc);
  EXPECT_EQ(taken.scan, key::kPgDn);
  EXPECT_EQ(Chars(pc.keys), "z");
}

TEST_F(Headless, ABreakEntrySignalsCtrlBreakAndStopsTheIdleWait) {
  ConsoleInit(pc);
  backend.Break().Key('k');
  Int28(pc);
  EXPECT_TRUE(pc.console.break_pending);
  EXPECT_TRUE(pc.keys.empty());
  Int28(pc);  // the break is due: no further wait
  EXPECT_TRUE(pc.keys.empty());
  EXPECT_FALSE(backend.ScriptDone());
  EXPECT_EQ(backend.log, (std::vector<std::string>{"int28", "int28"}));
}

TEST_F(Headless, WaitsPresentFirstAndPollsPresentAtMostEvery16Ms) {
  backend.Key('a');
  BiosReadKey(pc);
  EXPECT_EQ(backend.presents, 1);

  const int before = backend.presents;
  PollInput(pc);
  PollInput(pc);
  EXPECT_EQ(backend.presents, before);
  backend.clock_ms += 15;
  PollInput(pc);
  EXPECT_EQ(backend.presents, before);
  backend.clock_ms += 1;
  PollInput(pc);
  EXPECT_EQ(backend.presents, before + 1);
  PollInput(pc);
  EXPECT_EQ(backend.presents, before + 1);
  backend.clock_ms += 100;
  EXPECT_FALSE(ConsoleKeyPressed(pc));
  EXPECT_EQ(backend.presents, before + 2);
}

TEST_F(Headless, PausesAreRecordedAndAdvanceTheClock) {
  backend.Pause(pc, 1500);
  backend.Pause(pc, 25);
  EXPECT_EQ(backend.pauses, (std::vector<int>{1500, 25}));
  EXPECT_EQ(backend.NowMs(), 1525u);
}

TEST_F(Headless, PrinterSinkTakesEveryByteOrFails) {
  OpenPrinterChannel(pc);
  EXPECT_TRUE(backend.printer_opened);
  EXPECT_EQ(backend.log, std::vector<std::string>{"lpt1 open raw"});
  const uint8_t bytes[] = {0x1B, 'E', 0x00, 0xFF, '\r', '\n'};
  size_t written = 0;
  EXPECT_EQ(PrinterWrite(pc, bytes, &written), PrinterWriteResult::kDone);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(backend.printer_bytes, std::string("\x1B" "E\0\xFF\r\n", 6));
  EXPECT_EQ(PrinterStatus(pc), 0x90);
  backend.printer_status = 0x18;
  EXPECT_EQ(PrinterStatus(pc), 0x18);
  backend.printer_write_fails = true;
  EXPECT_EQ(PrinterWrite(pc, bytes, &written), PrinterWriteResult::kFailed);
  EXPECT_EQ(backend.printer_bytes.size(), 6u);

  // A sink that stops taking bytes hands over the next key with the pause.
  backend.printer_write_fails = false;
  backend.printer_capacity = 8;
  backend.Key('x');
  EXPECT_EQ(PrinterWrite(pc, bytes, &written), PrinterWriteResult::kPaused);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(pc.keys.size(), 1u);
  pc.keys.clear();
  EXPECT_THROW(PrinterWrite(pc, bytes, &written), ProgramEnd);  // the script is done
}

TEST_F(Headless, ScreenIsReadBackByCell) {
  ConsoleInit(pc);
  ConsoleGotoXY(pc, 78, 2);
  pc.console.text_attr = 0x5E;
  ConsoleWrite(pc, "xyz");
  EXPECT_EQ(RowText(pc, 2, 77, 80), " xyz");
  EXPECT_EQ(RowText(pc, 2, 70, 200), "        xyz");  // cut at column 80
  EXPECT_EQ(RowText(pc, 26), "");
  EXPECT_EQ(CharAt(pc, 80, 2), 'z');
  EXPECT_EQ(AttrAt(pc, 80, 2), 0x5E);
  EXPECT_EQ(CharAt(pc, 81, 2), 0);  // no running on into the next row
  EXPECT_EQ(AttrAt(pc, 77, 2), 0x07);
}

// A back end that keeps no record, as the terminal one: the Pc records
// nothing and its ports, BIOS calls and idle waits act all the same.
struct UnrecordedBackend : HeadlessBackend {
  std::vector<std::string>* EventLog() override { return nullptr; }
};

TEST(EventLog, ABackEndWithoutARecordGetsNothingRecorded) {
  UnrecordedBackend backend;
  Pc pc(backend);
  EXPECT_EQ(pc.log, nullptr);
  ConsoleInit(pc);
  OpenPrinterChannel(pc);
  PortOut(pc, kModeControlPort, 0x09);
  PortOut(pc, kTimerCommandPort, 0x34);
  Regs r;
  r.ax = 0x1003;
  Int10(pc, r);
  backend.Key('k');
  Int28(pc);
  EXPECT_FALSE(pc.blink);
  EXPECT_EQ(pc.timer_mode, 2);
  EXPECT_EQ(pc.keys.size(), 1u);
  EXPECT_TRUE(backend.log.empty());
}

}  // namespace
}  // namespace quire::platform
