// The text pane and the two status bars.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer.h"

namespace quire::viewer {

enum class ScrollDirection { kDown, kUp };

// Line n on pane row `row` (a blank row past the last line).
void DrawLine(Viewer& vw, uint64_t n, int row);
void RedrawPane(Viewer& vw);
void ScrollPane(Viewer& vw, ScrollDirection direction);
void DrawBars(Viewer& vw);
void DrawPositionIndicators(Viewer& vw);
void WriteCentredBetween(Viewer& vw, uint8_t left, uint8_t right, uint8_t row, uint8_t attr,
                         std::string_view text);
void BlankBottomRow(Viewer& vw);
// On a document, a question or message on the bottom row has the row to
// itself: the whole row blank in `attr` first. A described manuscript keeps
// what its row shows.
void ClearBottomRowForDocument(Viewer& vw, uint8_t attr);

}  // namespace quire::viewer
