// A document's line numbers (-N) in a column of their own, left of its text.
//
// The column holds each line's own number (SourceLine: the document's line,
// not a row or a reflowed line) right-aligned in as many digits as the
// document's last line needs, at least kLeastNumberDigits, in the palette's
// number_attr, and a blank in the text's look after them. A wrapped line
// shows its number on its first row only, its other rows leave the digits
// blank; so does every line but one of those a layout made of one source
// line (a reflowed paragraph). Lines past the end have no column. The
// numbers never scroll sideways.
//
// The column is as wide as the line count needs, so a count that grows (input
// still coming) may widen it: FitTextColumns, called wherever the rows
// measured are forgotten, follows the count; a layout made for the text's
// width (Markdown) is made again by its owner when the width changed.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "viewer/viewer.h"

namespace quire::viewer {

inline constexpr int kLeastNumberDigits = 7;
// The fewest columns the column leaves the text; a screen narrower than
// that and the column shows no numbers.
inline constexpr int kLeastTextColumns = 20;

// The columns the number column takes on the screen now (its digits and the
// blank after them): 0 without -N, for a described manuscript, or where the
// screen would leave the text fewer than kLeastTextColumns.
int NumberColumnWidth(const Viewer& vw);

// Sets the view's text columns (ViewState::text_column, text_columns) for
// the screen's width, the numbers and the line count.
void FitTextColumns(Viewer& vw);

// Appends the number column's cells for row `row` (from 0) of line n.
void AppendNumberCells(Viewer& vw, uint64_t n, uint64_t row,
                       std::vector<console::DocumentCell>& out);

}  // namespace quire::viewer
