// The program entry: the console services set up in their fixed order, the
// viewer started, the command loop, the shutdown, and every end of the
// program brought back here through the exit chain.
#include "reader/program.h"

#include <exception>
#include <new>

#include "console/adapter.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "reader/command_loop.h"
#include "viewer/startup.h"

namespace quire::reader {

// Exit codes of the ends that do not come through Halt: an exhausted
// allocation stops the program as the run-time's heap overflow error does
// (203); any other escaped fault is 1. The exit chain runs for both, so the
// timer is put back however the program ends.
inline constexpr int kOutOfMemoryExit = 203;
inline constexpr int kFaultExit = 1;

int RunProgram(Session& s) {
  platform::Pc& pc = Machine(s.viewer);
  console::Services& c = s.viewer.services;
  try {
    platform::ConsoleInit(pc);
    platform::OpenPrinterChannel(pc);
    console::ScreenSetup(c);
    console::PopupSetup(c);
    console::KeyboardSetup(c);
    console::TimerSetup(c);
    viewer::StartViewer(s.viewer);
    search::ResetSearch(s.search);
    output::ResetOutput(s.output);
    CommandLoop(s);
    viewer::ShutDownViewer(s.viewer);
    platform::Halt(pc, 0);
  } catch (const platform::ProgramEnd& end) {
    return end.script_ended ? -1 : end.exit_code;
  } catch (const std::bad_alloc&) {
    platform::RunExitChain(pc);
    return kOutOfMemoryExit;
  } catch (const std::exception&) {
    platform::RunExitChain(pc);
    return kFaultExit;
  }
}

}  // namespace quire::reader
