// The terminal's capabilities as the presenter and the back end use them,
// read from the terminfo database (through tinfo). The one place that
// includes <term.h>, whose macros would otherwise leak everywhere.
#pragma once

#include <string>

#include "platform/terminal/cell_look.h"
#include "platform/terminal/presenter.h"

namespace quire::platform::terminal {

// Everything read from terminfo for one terminal.
struct TermInfo {
  Caps caps;
  std::string smcup, rmcup;  // into and out of the alternate screen
  std::string set_shape;     // Ss: its parameter is a cursor style number
  std::string reset_shape;   // Se
  bool has_colours = false;
  int colours = 0;
  int known_rows = 0, known_cols = 0;  // the size terminfo knows, 0 where none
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

// Drops terminfo's padding marks ($<5>, $<2*/>) from a string: the presenter
// sends bytes as they are, and modern terminals need no padding.
std::string WithoutPadding(const std::string& s);

}  // namespace quire::platform::terminal
