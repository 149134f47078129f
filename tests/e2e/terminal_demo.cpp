// Draws a known screen through the console services on the terminal back
// end, for the end-to-end tests in tmux: a frame, coloured texts with bright
// backgrounds, code page 437 glyphs, a pop-up and an input field.
//
//   terminal_demo        edit the field; Enter ends (exit code 0), Esc, Up
//                        and Down show the key and edit again
//   terminal_demo keys   show each key's code on row 22; Enter ends
// Ctrl+C ends through the console library's Ctrl+Break (exit code 255).
#include <cstdio>
#include <cstring>
#include <string>

#include "base/pstring.h"
#include "console/adapter.h"
#include "console/services.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "platform/terminal/terminal_backend.h"

namespace {

using namespace quire;
using namespace quire::console;

AdapterKind KindOf(Services& c) {
  if (!IsColourScreen(c)) return AdapterKind::kMonochrome;
  return HasEgaVga(c) ? AdapterKind::kEgaVga : AdapterKind::kColour;
}

void DrawDemo(Services& c) {
  const uint8_t rows = static_cast<uint8_t>(c.pc->rows);
  ClearArea(c, 1, 1, 80, rows, 7, 1);
  DrawBox(c, 1, 1, 80, rows, 15, 1, 2);
  WriteCentred(c, 2, 79, 2, 14, 1, "Terminal demo");
  PutText(c, 4, 4, MakeAttr(0, 12), " black on light red ");  // a bright background
  PutText(c, 26, 4, MakeAttr(15, 2), " white on green ");
  PutText(c, 44, 4, MakeAttr(14, 0), " yellow on black ");
  PutText(c, 4, 6, 0x1F, "Glyphs: \x15 section \x18 up \x19 down \xDA\xC4\xBF \xB3 \xC0\xC4\xD9 \xB0\xB1\xB2");
  PutText(c, 4, 7, 0x1F, "Raw escape: \x1b[2J stays text");
  OpenPopup(c, 40, 9, 76, 15, 15, 4, 1);
  WriteCentred(c, 42, 74, 11, 15, 4, "Pop-up window");
  WriteCentred(c, 42, 74, 13, 14, 4, "\x10 press Enter \x11");
}

std::string CodeText(uint8_t code, bool extended) {
  char text[40];
  std::snprintf(text, sizeof text, "Key: %s %3d   ", extended ? "ext" : "chr", code);
  return text;
}

int Run(Services& c, bool keys_mode) {
  platform::Pc& pc = *c.pc;
  platform::ConsoleInit(pc);
  ScreenSetup(c);
  PopupSetup(c);
  KeyboardSetup(c);
  const AdapterKind kind = KindOf(c);
  SetBrightBackground(c, kind);
  DrawDemo(c);

  PString text = "abc";
  for (;;) {
    if (keys_mode) {
      MoveCursor(c, 4, 22);
      ShowCursor(c);
      const KeyEvent key = ReadKeyEvent(c);
      PutText(c, 4, 22, 0x1E, CodeText(key.code, key.ExtendedKey));
      if (key.code == 13 && !key.ExtendedKey) break;
      continue;
    }
    const KeyEvent last_key = InputField(c, 4, 20, 20, "Name: ", text, pc.console.text_attr);
    if (last_key.code == 13) break;
    PutText(c, 4, 22, 0x1E, CodeText(last_key.code, last_key.ExtendedKey));
  }
  RestoreBlink(c, kind);
  ShowCursor(c);
  platform::ConsoleClrScr(pc);
  platform::ConsoleWrite(pc, keys_mode ? "terminal_demo: keys done\r\n"
                                       : "terminal_demo: typed " + text.str() + "\r\n");
  platform::Halt(pc, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool keys_mode = argc > 1 && std::strcmp(argv[1], "keys") == 0;
  quire::platform::TerminalBackend term;
  std::string error;
  if (!term.Start(&error)) {
    std::fprintf(stderr, "terminal_demo: %s\n", error.c_str());
    return 1;
  }
  int code = 0;
  {
    quire::platform::Pc pc(term);
    Services c(pc);
    try {
      code = Run(c, keys_mode);
    } catch (const quire::platform::ProgramEnd& end) {
      code = end.exit_code;
    }
    term.Finish(pc);
  }
  return code;
}
