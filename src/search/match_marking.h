// Marking a search hit on the pane: which screen columns show the matched
// characters of a line, found by the pane's own layout walker.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/viewer.h"

namespace quire::search {

// The screen columns (1..80, rising) that show characters pos .. pos +
// length - 1 (1-based) of line n decoded in search mode, as the pane lays
// line n out with the current margin and HorizontalOffset. A matched
// character that the pane does not show (a hidden mark, or one scrolled off
// either edge) has no column; of a tab or fragment that straddles an edge,
// the matched characters inside have theirs.
std::vector<uint8_t> MatchColumns(viewer::Viewer& vw, uint16_t n, int pos, int length);

// Colours the cells of MatchColumns on screen row `row` in MatchAttr,
// keeping their characters.
void MarkMatch(viewer::Viewer& vw, uint16_t n, uint8_t row, int pos, int length);

}  // namespace quire::search
