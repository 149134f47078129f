// Marking a search hit on the pane: which screen columns show the matched
// characters of a line, found by walking the stored line as the pane draws it.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/reader.h"

namespace quire::search {

// The screen columns (1..80, rising) that show characters pos .. pos +
// length - 1 (1-based) of line n decoded in search mode, as the pane draws
// line n with the current margin and HorizontalOffset. A matched character
// that the pane does not show (a hidden mark, a skipped element, a tab or a
// fragment left out near the right edge) has no column.
std::vector<uint8_t> MatchColumns(viewer::Reader& r, uint16_t n, int pos, int length);

// Colours the cells of MatchColumns on screen row `row` in MatchAttr,
// keeping their characters.
void MarkMatch(viewer::Reader& r, uint16_t n, uint8_t row, int pos, int length);

}  // namespace quire::search
