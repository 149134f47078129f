// The text pane and the two status bars.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/reader.h"

namespace quire::viewer {

enum class ScrollDirection { kDown, kUp };

void DrawLine(Reader& r, uint16_t n, uint8_t row);
void RedrawPane(Reader& r);
void ScrollPane(Reader& r, ScrollDirection direction);
void DrawBars(Reader& r);
void DrawPositionIndicators(Reader& r);
void WriteCentredBetween(Reader& r, uint8_t left, uint8_t right, uint8_t row, uint8_t attr,
                         std::string_view text);
void BlankBottomRow(Reader& r);

}  // namespace quire::viewer
