// Marking a search hit on the pane: the matched characters of the search-mode
// line mapped to the screen columns where the pane shows them.
//
// The search finds its match in the decoded line, where a tab is eight
// blanks, a fragment its characters, a hidden mark one character and a style
// code nothing. The pane's layout walker tells, for every cell it shows, the
// index of that character in the decoded line, so the marking follows the
// pane exactly: a matched character scrolled off either edge, or a hidden
// mark, has no cell.
#include "search/match_marking.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "store/manuscript.h"
#include "viewer/line_layout.h"

namespace quire::search {

std::vector<uint8_t> MatchColumns(viewer::Viewer& vw, uint16_t n, int pos, int length) {
  std::vector<uint8_t> columns;
  if (pos < 1 || length < 1 || n < 1 || n > vw.view.TotalLines) return columns;
  const int first = pos;
  const int last = pos + length - 1;
  const store::StoredLine line = store::LocateStoredLine(vw.store, n);
  viewer::LayOutLine(line, viewer::PaneLayoutView(vw), [&](const viewer::LayoutPiece& piece) {
    if (piece.decoded == 0) return;  // the margin
    for (int k = 0; k < piece.count; ++k) {
      const int index = piece.decoded + k;
      if (index >= first && index <= last)
        columns.push_back(static_cast<uint8_t>(piece.column + k));
    }
  });
  return columns;
}

void MarkMatch(viewer::Viewer& vw, uint16_t n, uint8_t row, int pos, int length) {
  for (const uint8_t col : MatchColumns(vw, n, pos, length)) {
    const char ch = static_cast<char>(console::ReadCharAt(vw.services, col, row));
    console::PutText(vw.services, col, row, vw.palette.MatchAttr, std::string_view(&ch, 1));
  }
}

}  // namespace quire::search
