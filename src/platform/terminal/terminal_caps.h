// The terminal's capabilities as the presenter and the back end use them,
// read from the terminfo database (through tinfo). The one place that
// includes <term.h>, whose macros would otherwise leak everywhere.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/presenter.h"

namespace quire::platform::terminal {

// Everything read from terminfo for one terminal.
struct TermInfo {
  Caps caps;
  std::string smcup, rmcup;  // into and out of the alternate screen
  std::string set_shape;     // Ss: its parameter is a cursor style number
  std::string reset_shape;   // Se
  std::string bel;           // the audible bell, empty where none
  bool has_colours = false;
  int colours = 0;
  int known_rows = 0, known_cols = 0;  // the size terminfo knows, 0 where none
  bool rgb = false;  // the RGB or Tc flag: 24-bit colours
  // The document styles (platform kStyle.. flags) the terminal shows: bold,
  // underline, italic (sitm) and strikethrough (smxx) where it has them.
  uint8_t styles = 0;
  // A cursor style, formatted from set_shape.
  std::string Shape(int style) const;

  void* loaded = nullptr;  // tinfo's record of the description, while in use
};

// Loads the terminal's description (the name, or $TERM when null). False
// with a message when there is none or the terminal cannot address the
// cursor or clear the screen.
bool LoadTermInfo(const char* term, int fd, TermInfo& info, std::string* error);

// Frees tinfo's record of the description (the strings copied out stay).
void ReleaseTermInfo(TermInfo& info);

// Fills the colour strings of caps for the colours the looks use, and joins
// SGR parameters where the terminal's strings are the ANSI ones.
void PrepareColours(TermInfo& info, const std::vector<int>& colours_used);

// The scroll region over rows 0..rows-1, as bytes (empty without csr).
std::string FullRegion(const TermInfo& info, int rows);

// True for a terminal (by its TERM name) known to have the alternate-scroll
// mode, DEC private mode 1007: on the alternate screen the mouse wheel sends
// Up and Down instead of scrolling the terminal's history. Terminfo does not
// list the mode, and a terminal without it may show the sequence or act on it
// otherwise, so it goes only to the terminals named here.
bool HasAlternateScroll(std::string_view term);

// Whether the terminal takes OSC 8 hyperlinks, told by what it says of
// itself: VTE 0.50 and later (VTE_VERSION 5000), kitty, foot, WezTerm,
// iTerm2, Windows Terminal, Ghostty, Konsole (KONSOLE_VERSION 20.12 on) and
// the terminal of VS Code. Terminfo does not list the sequence, and a
// terminal that does not know it may print it, so any other terminal (tmux
// and screen among them, the Linux console, an unknown xterm) gets none.
// QUIRE_HYPERLINKS "0" or "1" decides instead where it is set.
struct HyperlinkHints {
  const char* term = nullptr;
  const char* term_program = nullptr;
  const char* vte_version = nullptr;
  const char* konsole_version = nullptr;
  const char* wt_session = nullptr;
  const char* override_value = nullptr;  // QUIRE_HYPERLINKS
  bool inside_multiplexer = false;       // TMUX or STY set
};
bool TakesHyperlinks(const HyperlinkHints& hints);
// The hints as this process's environment gives them.
HyperlinkHints HyperlinkHintsOfEnvironment();

// The bytes that take the terminal into the full-screen mode: the alternate
// screen where it has one, and the alternate-scroll mode where wanted (only
// with an alternate screen, the one place the mode acts).
std::string EnterBytes(const TermInfo& info, bool alt_scroll);

// The bytes that leave the full-screen mode of a terminal of `rows` rows:
// normal look, whole scroll region, visible cursor of the usual shape, the
// alternate-scroll mode off where it was sent, the normal screen. A terminal
// without an alternate screen keeps the last screen: the cursor goes to its
// last row and down one, so that the text scrolls up and whatever comes next
// (the shell's prompt) starts on a clean last row.
std::string LeaveBytes(const TermInfo& info, int rows, bool alt_scroll);

// Strikethrough where terminfo has no smxx: SGR 9 on the xterm family
// (xterm and the terminals that call themselves xterm all take it), nothing
// elsewhere.
std::string StrikeFallback(std::string_view term);

// Drops terminfo's padding marks ($<5>, $<2*/>) from a string: the presenter
// sends bytes as they are, and modern terminals need no padding.
std::string WithoutPadding(const std::string& s);

// A colour string (setaf, setab) formatted for one colour: the xterm
// family's forms directly, any other through terminfo's formatter, which
// FormatThroughTerminfo always uses (the test compares the two).
std::string FormatColour(const std::string& cap, int colour);
std::string FormatThroughTerminfo(const std::string& cap, int a, int b);

}  // namespace quire::platform::terminal
