// The text pane and its two bars: one stored line drawn on one row, the
// whole pane, scrolling by a row, the title and key bars and the position
// indicators on them.
#include "viewer/pane.h"

#include <cstdint>
#include <string_view>

#include "base/number_text.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "viewer/line_layout.h"

namespace quire::viewer {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kBlanks80 =
    "                                                                                ";

void PutBlanks(Reader& r, int col, uint8_t row, uint8_t attr, int n) {
  if (n <= 0) return;
  console::PutText(r.services, static_cast<uint8_t>(col), row, attr, kBlanks80.substr(0, n));
}

}  // namespace

void DrawLine(Reader& r, uint16_t n, uint8_t row) {
  const Palette& p = r.palette;
  if (n > r.view.TotalLines) {
    PutBlanks(r, 1, row, p.TextAttr, 80);
    return;
  }
  // The visible pieces go straight into the row; what the line leaves of it
  // is blank in the attribute in force at the line's end.
  const store::StoredLine line = store::LocateStoredLine(r.store, n);
  const LayoutEnd end = LayOutLine(line, PaneLayoutView(r), [&](const LayoutPiece& piece) {
    if (piece.chars == nullptr) {
      PutBlanks(r, piece.column, row, piece.attr, piece.count);
    } else {
      console::PutText(r.services, static_cast<uint8_t>(piece.column), row, piece.attr,
                       std::string_view(reinterpret_cast<const char*>(piece.chars),
                                        static_cast<size_t>(piece.count)));
    }
  });
  PutBlanks(r, end.column, row, end.attr, 81 - end.column);
}

void RedrawPane(Reader& r) {
  const int rows = r.view.ScreenRows;
  for (int k = 1; k <= rows - 2; ++k) {
    DrawLine(r, static_cast<uint16_t>(r.view.TopLine + k), static_cast<uint8_t>(k + 1));
  }
}

void ScrollPane(Reader& r, ScrollDirection direction) {
  // The video BIOS scrolls the pane's rectangle by one row and fills the
  // vacated row with blanks in the console's current attribute.
  platform::Pc& pc = Machine(r);
  // Rows 2 .. ScreenRows - 1, columns 1 .. 80, counted from 0.
  const platform::BiosWindow pane{1, 0, static_cast<uint8_t>(r.view.ScreenRows - 2), 79};
  platform::BiosScrollWindow(pc, pane, 1, pc.console.text_attr,
                             direction == ScrollDirection::kDown);
}

void DrawBars(Reader& r) {
  const uint8_t attr = r.palette.BarAttr;
  PString title;
  title.Append(store::ManuscriptTitle(r.store));
  title.Cut(64);
  title.AppendRepeated(' ', 64 - title.size());
  title.Append(store::MenuTitleCount(r.store) >= 1 ? " <I>nfo, <M>enu "sv : "         <I>nfo "sv);
  console::PutText(r.services, 1, 1, attr, title.view());

  PString bar;
  bar.Append(" L: "sv);
  bar.AppendRepeated(' ', 10);
  bar.push_back(24);
  bar.push_back('/');
  bar.push_back(25);
  bar.Append(", "sv);
  bar.Append("PgUp/Dn,Hm,End, <F>ind, <R>epeat, "sv);
  std::string_view output;
  switch (store::OutputPermission(r.store)) {
    case 1: output = "<P>rint, "; break;
    case 2: output = "<T>o file,"; break;
    case 3: output = "<P>rint, <T>o file,"; break;
    default: break;
  }
  bar.Append(output);
  bar.AppendRepeated(' ', 19 - static_cast<int>(output.size()));
  bar.Append(" <Q>uit "sv);
  WriteCentredBetween(r, 1, 80, r.view.ScreenRows, attr, bar.view());

  DrawPositionIndicators(r);
}

void DrawPositionIndicators(Reader& r) {
  const ViewState& v = r.view;
  unsigned i = static_cast<unsigned>(v.TopLine) + v.ScreenRows - 2;
  if (i > v.TotalLines) i = v.TotalLines;
  // A damaged image may claim no lines at all: the share is then 0.
  const unsigned p = v.TotalLines == 0 ? 0 : (i * 200 + v.TotalLines) / (2u * v.TotalLines);

  PString text = NumberText(i, 5);
  text.Append(NumberText(p, 4));
  text.push_back('%');
  console::PutText(r.services, 4, v.ScreenRows, r.palette.BarAttr, text.view());

  const int t = store::MenuTitleCount(r.store);
  if (t == 0) return;
  int k = t;
  for (int j = 1; j <= t - 1; ++j) {
    if (v.CurrentLine < store::SectionTable(r.store, j + 1)) {
      k = j;
      break;
    }
  }
  PString title;
  title.push_back(21);
  title.push_back('-');
  title.Append(store::MenuTitle(r.store, k));
  WriteCentredBetween(r, 23, 64, 1, r.palette.BarAttr, title.view());
}

void WriteCentredBetween(Reader& r, uint8_t left, uint8_t right, uint8_t row, uint8_t attr,
                         std::string_view text) {
  const int n = static_cast<int>(text.size());
  const int w = right - left + 1;
  const int start = n >= w ? left : left + (w - n) / 2;
  console::PutText(r.services, static_cast<uint8_t>(start), row, attr, text);
}

void BlankBottomRow(Reader& r) { PutBlanks(r, 1, r.view.ScreenRows, r.palette.TextAttr, 80); }

}  // namespace quire::viewer
