// The one mapping between a document's lines and the pane's rows, used by
// drawing, scrolling, the bars, the placing of search hits and marking.
//
// A described manuscript, and a document whose lines are chopped (-S, or
// scrolled sideways), show one line on one row: row 0 of each line; so does
// a line kept on one row (store::kNoWrap, a table's) among wrapped ones,
// shown from Viewer::no_wrap_offset. A
// document whose lines wrap (the default) shows a line on as many rows as
// its layout needs at the pane's width: row j shows the positions from
// RowStart(j) up to RowStart(j + 1), never splitting a wide character (it
// moves to the next row whole); a tab or a visible form that straddles the
// edge shows its part on each row.
//
// The view's top is a place: the document line on the pane's first row
// (ViewState::CurrentLine) and which of its rows stands there
// (ViewState::TopRow). Counts and numbers shown to the user are the
// document's own lines (SourceLine), never rows.
#pragma once

#include <cstdint>

#include "viewer/viewer.h"

namespace quire::viewer {

// A row of the document: line `line` (from 1), its row `row` (from 0).
struct RowPlace {
  uint64_t line = 1;
  uint64_t row = 0;
  bool operator==(const RowPlace&) const = default;
};

// Whether the pane wraps long lines now: a document, not chopped, not
// scrolled sideways.
bool WrapsLines(const Viewer& vw);
// Whether line n is kept on one row while the other lines wrap.
bool KeptOnOneRow(Viewer& vw, uint64_t n);
// Whether the sideways keys move the lines kept on one row (their
// no_wrap_offset) rather than the view: lines wrap, and the pane shows such a
// line wider than the pane. SidewaysOffset is the offset they move.
bool SidewaysMovesKeptLines(Viewer& vw);
uint64_t& SidewaysOffset(Viewer& vw);
// Where line n, kept on one row among wrapped ones, is shown from:
// no_wrap_offset, but never further than shows its end on the pane's last
// column (a table that fits the pane stays where it is).
uint64_t KeptLineOffset(Viewer& vw, uint64_t n);
// The rows line n takes (1 for an empty line, a line past the end, or
// whenever lines do not wrap).
uint64_t RowCount(Viewer& vw, uint64_t n);
// The position (counted as the line's layout counts them, margin included)
// where row j of line n begins.
uint64_t RowStart(Viewer& vw, uint64_t n, uint64_t j);
// The row of line n that shows position pos.
uint64_t RowOfPosition(Viewer& vw, uint64_t n, uint64_t pos);
// The position where byte `byte` of line n's text stands in its layout (the
// first position of the cluster that holds it).
uint64_t PositionOfByte(Viewer& vw, uint64_t n, uint64_t byte);

RowPlace TopPlace(const Viewer& vw);
void SetTop(Viewer& vw, RowPlace p);
// Moves p down (up) by at most k rows, not past the document's last row
// (first row); returns the rows moved.
uint64_t MoveDown(Viewer& vw, RowPlace& p, uint64_t k);
uint64_t MoveUp(Viewer& vw, RowPlace& p, uint64_t k);
// The top that shows the document's last row on the pane's last row, or
// the first row when the document is shorter than the pane.
RowPlace LastTop(Viewer& vw);
// Whether the pane, from its top, shows the document's last row.
bool PaneShowsEnd(Viewer& vw);
// The place on pane row k (1 the first); a line past the end beyond it.
RowPlace PaneRowPlace(Viewer& vw, int k);
// The document line on the pane's last row (the last line when the
// document ends above it).
uint64_t BottomLine(Viewer& vw);

// The document's own line that line n starts on (n itself unless the
// layout records source lines), and the last of them.
uint64_t SourceLine(const Viewer& vw, uint64_t n);
uint64_t LastSourceLine(const Viewer& vw);
// The same, or while the document's lines are still being counted, the
// store's guess at the whole count where that is more: what the digits of
// the bars and the number column are laid out for.
uint64_t LastSourceLineGuess(const Viewer& vw);
// The first line that starts on source line s, or the last one before it.
uint64_t LineOfSource(const Viewer& vw, uint64_t s);

// Draws the row at place p on screen row `screen_row`.
void DrawRow(Viewer& vw, RowPlace p, int screen_row);
// Forgets the rows measured: the width, the chopping or the lines changed.
void ForgetRows(Viewer& vw);
// Puts line n's row that shows byte `byte` on the pane's row `above` (as
// a TopLine `above` lines before it would; fewer at the document's start), and when lines are chopped scrolls
// sideways as far as needed for the bytes [byte, end) to show.
void PlaceBytes(Viewer& vw, uint64_t n, uint64_t byte, uint64_t end, uint64_t above);
// Paints the cells that show bytes [begin, end) of line n, wherever on the
// pane they stand, in attr; the characters stay.
void PaintBytes(Viewer& vw, uint64_t n, uint64_t begin, uint64_t end, uint8_t attr);
// The widest line among those on the pane that the sideways keys move: the
// positions it takes.
uint64_t WidestLineOnPane(Viewer& vw);

}  // namespace quire::viewer
