// The column of a document's line numbers: its width for the line count,
// the text columns beside it, and its cells on each row.
#include "viewer/line_number_column.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "store/document.h"
#include "viewer/display_rows.h"
#include "viewer/document_cells.h"

namespace quire::viewer {
namespace {

int Digits(uint64_t n) {
  int digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

bool Blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// Whether line n shows its number: every line does where each line is its
// own. Where the layout made several lines of one source line (a paragraph
// reflowed, a blank laid before the block it leads into), the number goes on
// the first of them with text, or the first of all when none has any.
bool ShowsItsNumber(const Viewer& vw, uint64_t n) {
  if (vw.source_lines.empty()) return true;
  const uint64_t source = SourceLine(vw, n);
  uint64_t first = n;
  while (first > 1 && SourceLine(vw, first - 1) == source) --first;
  for (uint64_t k = first; k <= vw.view.TotalLines && SourceLine(vw, k) == source; ++k) {
    if (!Blank(vw.document->Line(k).text)) return k == n;
  }
  return n == first;
}

}  // namespace

int NumberColumnWidth(const Viewer& vw) {
  if (!vw.line_numbers || vw.document == nullptr) return 0;
  const int width = std::max(Digits(LastSourceLineGuess(vw)), kLeastNumberDigits) + 1;
  return vw.view.ScreenColumns - width >= kLeastTextColumns ? width : 0;
}

void FitTextColumns(Viewer& vw) {
  ViewState& v = vw.view;
  const int width = NumberColumnWidth(vw);
  v.text_column = width + 1;
  v.text_columns = std::max(v.ScreenColumns - width, 1);
}

void AppendNumberCells(Viewer& vw, uint64_t n, uint64_t row,
                       std::vector<console::DocumentCell>& out) {
  const int width = vw.view.text_column - 1;
  if (width <= 0) return;
  const console::DocumentCell blank = BlankCell(PlainLook(vw));
  if (vw.document == nullptr || n < 1 || n > vw.view.TotalLines) {
    out.insert(out.end(), static_cast<size_t>(width), blank);
    return;
  }
  const CellLook look = AttrLook(vw.palette.number_attr);
  std::string digits;
  if (row == 0 && ShowsItsNumber(vw, n)) digits = std::to_string(SourceLine(vw, n));
  const size_t field = static_cast<size_t>(width - 1);
  if (digits.size() > field) digits.erase(0, digits.size() - field);
  digits.insert(0, field - digits.size(), ' ');
  for (const char ch : digits) {
    console::DocumentCell cell = BlankCell(look);
    if (ch != ' ') {
      cell.ch = static_cast<uint8_t>(ch);
      cell.text.glyph = static_cast<uint8_t>(ch);
    }
    out.push_back(cell);
  }
  out.push_back(blank);
}

}  // namespace quire::viewer
