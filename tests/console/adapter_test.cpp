// Tests of the adapter and timer set-up: the blink bit per adapter kind with
// the port and BIOS log, and the timer put back through the exit chain on
// every kind of program end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/machine.h"

namespace quire::console {
namespace {

using platform::Adapter;
using platform::ProgramEnd;
using testing::Machine;
using testing::TestMachine;

// The port writes and BIOS calls in the log, without the idle calls.
std::vector<std::string> HardwareLog(const platform::HeadlessBackend& backend) {
  std::vector<std::string> out;
  for (const std::string& e : backend.log)
    if (e.rfind("out ", 0) == 0 || e.rfind("int10", 0) == 0) out.push_back(e);
  return out;
}

using Log = std::vector<std::string>;

TEST(BlinkBitTest, BrightBackgroundAndBlinkPerKind) {
  struct Case {
    const char* name;
    platform::MachineConfig config;
    AdapterKind kind;
    Log bright, blink;
  };
  const Case cases[] = {
      {"monochrome", Machine(Adapter::kMonochrome, 7), AdapterKind::kMonochrome, {}, {}},
      {"colour without EGA/VGA", Machine(Adapter::kColour, 3), AdapterKind::kColour, {"out 3D8 09"}, {"out 3D8 29"}},
      {"EGA/VGA", Machine(Adapter::kEgaVga, 3), AdapterKind::kEgaVga, {"int10 1003 bl=00"}, {"int10 1003 bl=01"}},
      {"kind 0", Machine(Adapter::kEgaVga, 3), static_cast<AdapterKind>(0), {}, {}},
      {"kind 4", Machine(Adapter::kEgaVga, 3), static_cast<AdapterKind>(4), {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m(k.config);
    m.backend.log.clear();
    SetBrightBackground(m.c, k.kind);
    EXPECT_EQ(HardwareLog(m.backend), k.bright);
    const bool changes = !k.bright.empty();
    EXPECT_EQ(m.pc.blink, !changes);  // bright backgrounds now, where the kind has them

    m.backend.log.clear();
    RestoreBlink(m.c, k.kind);
    EXPECT_EQ(HardwareLog(m.backend), k.blink);
    EXPECT_TRUE(m.pc.blink);
  }
}

TEST(BlinkBitTest, SettingBrightBackgroundTwiceIsLikeOnce) {
  TestMachine m(Machine(Adapter::kColour, 3));
  SetBrightBackground(m.c, AdapterKind::kColour);
  const uint8_t once = m.pc.mode_control;
  SetBrightBackground(m.c, AdapterKind::kColour);
  EXPECT_EQ(m.pc.mode_control, once);
  EXPECT_EQ(once, 0x09);
  EXPECT_FALSE(m.pc.blink);
}

TEST(TimerTest, SetupPutsChannelZeroIntoModeTwoWithTheFullCount) {
  TestMachine m;
  m.backend.log.clear();
  TimerSetup(m.c);
  EXPECT_EQ(HardwareLog(m.backend), (Log{"out 43 34", "out 40 00", "out 40 00"}));
  EXPECT_EQ(m.pc.timer_mode, 2);
  EXPECT_EQ(m.pc.timer_count, 0);
  EXPECT_TRUE(static_cast<bool>(m.pc.exit_proc));
}

// Every end of the program runs the exit chain: the timer goes back into
// mode 3, and the procedures registered before TimerSetup run after it.
TEST(TimerTest, EveryProgramEndRestoresTheTimerAndContinuesTheChain) {
  struct Case {
    const char* name;
    int exit_code;
    void (*run)(TestMachine&);  // what happens after the set-up
  };
  const Case cases[] = {
      {"normal end after reading keys", 0,
       [](TestMachine& m) {
         m.backend.Type("xq");
         ReadKeyEvent(m.c);
         ReadKeyEvent(m.c);
         PutText(m.c, 1, 1, 0x07, "bye");
         platform::Halt(m.pc, 0);
       }},
      {"Ctrl+Break during a key wait", 255,
       [](TestMachine& m) {
         m.backend.Key('a').Break();
         ReadKeyEvent(m.c);
         ReadKeyEvent(m.c);
       }},
      {"early stop before anything else", 0, [](TestMachine& m) { platform::Halt(m.pc, 0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TestMachine m;
    // Two procedures registered before the timer's, each putting back the
    // one it found, as every exit procedure does.
    std::vector<std::string> ran;
    m.pc.exit_proc = [&] { ran.push_back("oldest"); };
    std::function<void()> before_older = m.pc.exit_proc;
    m.pc.exit_proc = [&] {
      ran.push_back(m.pc.timer_mode == 3 ? "older, timer restored" : "older, timer not restored");
      m.pc.exit_proc = before_older;
    };
    TimerSetup(m.c);
    m.backend.log.clear();

    int code = -1;
    try {
      k.run(m);
    } catch (const ProgramEnd& end) {
      code = end.exit_code;
    }
    EXPECT_EQ(code, k.exit_code);
    EXPECT_EQ(ran, (std::vector<std::string>{"older, timer restored", "oldest"}));
    EXPECT_EQ(HardwareLog(m.backend), (Log{"out 43 36", "out 40 00", "out 40 00"}));
    EXPECT_EQ(m.pc.timer_mode, 3);
    EXPECT_EQ(m.pc.timer_count, 0);
    EXPECT_EQ(m.pc.timer_command, 0x36);
    EXPECT_FALSE(static_cast<bool>(m.pc.exit_proc));
  }
}

TEST(TimerTest, RestoreWithNothingRegisteredBeforeEndsTheChain) {
  TestMachine m;
  TimerSetup(m.c);
  platform::RunExitChain(m.pc);
  EXPECT_EQ(m.pc.timer_mode, 3);
  EXPECT_FALSE(static_cast<bool>(m.pc.exit_proc));
  m.backend.log.clear();
  platform::RunExitChain(m.pc);  // runs once only
  EXPECT_TRUE(HardwareLog(m.backend).empty());
}

}  // namespace
}  // namespace quire::console
