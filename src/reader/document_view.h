// The movements of a document's view, row by row where its lines wrap, the
// sideways moves by half a screen and to the ends of the lines on the
// screen, chopping or wrapping long lines, and the layout again for a new
// screen size that keeps the line at the pane's top where it was.
#pragma once

#include <cstdint>

#include "reader/session.h"

namespace quire::reader {

// The positions of the document's widest line (measured once), and the
// offset that shows its end in the pane's last column (where the sideways
// keys move the lines kept on one row, the end of the widest on the pane).
uint64_t WidestLine(viewer::Viewer& vw);
uint64_t LastDocumentOffset(viewer::Viewer& vw);

void DocumentLineUp(Session& s);
void DocumentLineDown(Session& s);
void DocumentPageUp(Session& s);
void DocumentPageDown(Session& s);
void DocumentTop(Session& s);
void DocumentEnd(Session& s);

// Sideways by half the text's width; to the column where the longest line
// on the screen ends in the pane's last column; back to the first column.
void HalfScreenLeft(Session& s);
void HalfScreenRight(Session& s);
void ToLinesEnd(Session& s);
void ToLinesStart(Session& s);

// Long lines chopped at the pane's edge, or wrapped onto the rows below.
void ToggleChopping(Session& s);

// Markdown's text width in `columns` text columns: those less the margin,
// and at most kReadingWidth, a measure that the eye still follows back to
// the next line's start (longer lines of prose read worse, not faster).
inline constexpr int kReadingWidth = 100;
int MarkdownWidthFor(int columns, int margin);

// Lays a Markdown document out for the screen's width when it was laid out
// for another (at the start, and after a resize), keeping the pane's top
// on the same line of the document. Returns whether it did.
bool LayOutForScreen(Session& s);

// The screen took the terminal's new size: the document laid out for it,
// the top kept, the pane and bars drawn again.
void DocumentResized(Session& s);

}  // namespace quire::reader
