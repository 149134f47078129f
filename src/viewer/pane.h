// The text pane and the two status bars.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/viewer.h"

namespace quire::viewer {

enum class ScrollDirection { kDown, kUp };

void DrawLine(Viewer& vw, uint16_t n, uint8_t row);
void RedrawPane(Viewer& vw);
void ScrollPane(Viewer& vw, ScrollDirection direction);
void DrawBars(Viewer& vw);
void DrawPositionIndicators(Viewer& vw);
void WriteCentredBetween(Viewer& vw, uint8_t left, uint8_t right, uint8_t row, uint8_t attr,
                         std::string_view text);
void BlankBottomRow(Viewer& vw);

}  // namespace quire::viewer
