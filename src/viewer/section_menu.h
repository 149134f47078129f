// The section menu: the titles in one, two or three columns, chosen with the
// arrow keys or by typing the start of a title.
#pragma once

#include "viewer/viewer.h"

namespace quire::viewer {

// The menu over the whole screen; with a choice the view moves to that
// section. Ends with the bars and the pane drawn. False when the reader left
// it with Esc.
bool SectionMenu(Viewer& vw);
// The titles and the key loop; MenuSelection is the entry chosen. False on
// Esc, true on Enter.
bool MenuDialog(Viewer& vw, uint8_t fg, uint8_t bg, uint8_t selection_attr);

}  // namespace quire::viewer
