// Screen output services: text straight into the screen cells, centred text,
// rectangles, frames in five styles, pop-up windows with the screen and
// cursor saved and put back, cursor operations, runs of one character, the
// skip-table text search, and what kind of display is in use.
//
// Columns and rows count from 1. Requests that would overrun (more than 80
// repeats, cells past the screen's last one, an eleventh pop-up) are refused
// safely: the part that does not fit is dropped.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/pstring.h"
#include "console/services.h"

namespace quire::console {

uint8_t MakeAttr(uint8_t fg, uint8_t bg);
void PutText(Services& c, uint8_t col, uint8_t row, uint8_t attr, std::string_view text);
void WriteColoured(Services& c, uint8_t col, uint8_t row, uint8_t fg, uint8_t bg,
                   std::string_view text);
void WriteCentred(Services& c, uint8_t left, uint8_t right, uint8_t row, uint8_t fg, uint8_t bg,
                  std::string_view text);
void WriteChars(Services& c, uint8_t col, uint8_t row, std::string_view text);
void PaintAttr(Services& c, uint8_t col, uint8_t row, uint8_t attr, uint16_t count);
void PaintArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg);
void ClearArea(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg);
void FillArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t fg, uint8_t bg,
              uint8_t ch);
void DrawBox(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
             int16_t style);
void DrawPanel(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
               int16_t style);
void OpenPopup(Services& c, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t fg, uint8_t bg,
               int16_t style);
void ClosePopup(Services& c);
void ReadArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t* buffer);
void WriteArea(Services& c, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, const uint8_t* buffer);
uint8_t ReadCharAt(Services& c, uint8_t col, uint8_t row);

// One cell of a document as laid out for the screen: the code page 437
// look-alike byte (what ReadCharAt reads and a terminal without UTF-8
// shows), the attribute, and the text cell with the glyph (from
// platform::InternCluster), style flags and extended colours. The second
// cell of a wide cluster has kStyleWideRight and glyph 0.
struct DocumentCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  platform::CellText text;
};

// The look-alike byte of a character: its code page 437 byte where the code
// page has it and the byte is no control glyph, '?' otherwise (a blank for
// 0).
uint8_t LookAlikeByte(char32_t c);

// Writes a run of document cells from (col, row) rightwards, all three parts
// of each; cells past the screen's last are refused (dropped and counted, as
// PutText does). The old write services (PutText, WriteChars, FillArea,
// WriteArea, ...) clear the text cells they write; PaintAttr keeps a cell's
// glyph and styles but drops its extended colours, so that the painted
// attribute shows.
void PutCells(Services& c, int col, int row, std::span<const DocumentCell> cells);

void MoveCursor(Services& c, uint8_t col, uint8_t row);
uint8_t CursorColumn(Services& c);
uint8_t CursorRow(Services& c);
void SetCursorShape(Services& c, uint8_t start, uint8_t end);
void ShowCursor(Services& c);
void HideCursor(Services& c);

PString RepeatChar(uint8_t n, uint8_t ch);   // n at most 80
PString FillString(uint8_t ch, uint8_t n);
uint8_t FindText(std::string_view pattern, std::string_view text);

bool IsColourScreen(const Services& c);
bool HasEgaVga(Services& c);
uint8_t VideoMode(Services& c);

void ScreenSetup(Services& c);
void PopupSetup(Services& c);

}  // namespace quire::console
