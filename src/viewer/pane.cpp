// The text pane and its two bars: one stored line drawn on one row, the
// whole pane, scrolling by a row, the title and key bars and the position
// indicators on them.
#include "viewer/pane.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "viewer/commands.h"
#include "viewer/document_cells.h"
#include "viewer/line_layout.h"

namespace quire::viewer {
namespace {

using namespace std::string_view_literals;

// The bars' width; columns 1 to 64 of the title bar take the title.
constexpr int kBarWidth = 80;
constexpr int kTitleWidth = 64;
// The output commands' field on the key bar.
constexpr int kOutputField = 19;

constexpr std::string_view kBlanks80 =
    "                                                                                ";

void PutBlanks(Viewer& vw, int col, int row, uint8_t attr, int n) {
  if (n <= 0) return;
  console::PutText(vw.services, static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr,
                   kBlanks80.substr(0, n));
}

}  // namespace

void DrawLine(Viewer& vw, uint64_t n, int row) {
  if (vw.document != nullptr) {
    std::vector<console::DocumentCell> cells;
    DocumentRowCells(vw, n, cells);
    console::PutCells(vw.services, 1, row, cells);
    return;
  }
  const Palette& p = vw.palette;
  if (n > vw.view.TotalLines) {
    PutBlanks(vw, 1, row, p.TextAttr, 80);
    return;
  }
  // The visible pieces go straight into the row; what the line leaves of it
  // is blank in the attribute in force at the line's end.
  const store::StoredLine line = store::LocateStoredLine(vw.store, static_cast<uint16_t>(n));
  const LayoutEnd end = LayOutLine(line, PaneLayoutView(vw), [&](const LayoutPiece& piece) {
    if (piece.chars == nullptr) {
      PutBlanks(vw, piece.column, row, piece.attr, piece.count);
    } else {
      console::PutText(vw.services, static_cast<uint8_t>(piece.column), static_cast<uint8_t>(row),
                       piece.attr,
                       std::string_view(reinterpret_cast<const char*>(piece.chars),
                                        static_cast<size_t>(piece.count)));
    }
  });
  PutBlanks(vw, end.column, row, end.attr, 81 - end.column);
}

void RedrawPane(Viewer& vw) {
  const int rows = vw.view.ScreenRows;
  for (int k = 1; k <= rows - 2; ++k) {
    // A described manuscript's line numbers are 16 bits wide.
    const uint64_t n = vw.view.TopLine + static_cast<uint64_t>(k);
    DrawLine(vw, vw.document != nullptr ? n : static_cast<uint16_t>(n), k + 1);
  }
}

void ScrollPane(Viewer& vw, ScrollDirection direction) {
  // The video BIOS scrolls the pane's rectangle by one row and fills the
  // vacated row with blanks in the text attribute; the caller draws the new
  // line into it at once.
  platform::Pc& pc = Machine(vw);
  // Rows 2 .. ScreenRows - 1, columns 1 .. 80, counted from 0.
  const platform::BiosWindow pane{1, 0, static_cast<uint8_t>(vw.view.ScreenRows - 2),
                                  static_cast<uint8_t>(vw.view.ScreenColumns - 1)};
  platform::BiosScrollWindow(pc, pane, 1, vw.palette.TextAttr,
                             direction == ScrollDirection::kDown);
}

void DrawBars(Viewer& vw) {
  const uint8_t attr = vw.palette.BarAttr;
  // The title bar: the manuscript's title in columns 1 to 64, then its
  // commands in columns 65 to 80, filled from the right end in table order.
  PString commands;
  for (const CommandRow& row : CommandTable()) {
    if (row.bar_place != BarPlace::kTitleBar || !ShownOnBar(vw, row)) continue;
    PString left(row.bar);
    if (!commands.empty()) left.Append(", "sv);
    left.Append(commands);
    commands = left;
  }
  PString title;
  title.Append(store::ManuscriptTitle(vw.store));
  title.Cut(kTitleWidth);
  title.AppendRepeated(' ', kBarWidth - 2 - commands.size() - title.size());
  title.push_back(' ');
  title.Append(commands);
  title.push_back(' ');
  console::PutText(vw.services, 1, 1, attr, title.view());

  // The key bar: room for the indicators, the commands, the output commands
  // in a field of their own, and its end.
  PString bar;
  bar.Append(" L: "sv);
  bar.AppendRepeated(' ', 10);
  PString output;
  PString end;
  for (const CommandRow& row : CommandTable()) {
    if (row.bar_place == BarPlace::kNone || !ShownOnBar(vw, row)) continue;
    switch (row.bar_place) {
      case BarPlace::kKeyBar: bar.Append(row.bar); break;
      case BarPlace::kKeyBarOutput: output.Append(row.bar); break;
      case BarPlace::kKeyBarEnd: end.Append(row.bar); break;
      default: break;
    }
  }
  bar.Append(output);
  bar.AppendRepeated(' ', kOutputField - output.size());
  bar.Append(end);
  WriteCentredBetween(vw, 1, 80, vw.view.ScreenRows, attr, bar.view());

  DrawPositionIndicators(vw);
}

void DrawPositionIndicators(Viewer& vw) {
  const ViewState& v = vw.view;
  unsigned i = static_cast<unsigned>(v.TopLine) + v.ScreenRows - 2;
  if (i > v.TotalLines) i = v.TotalLines;
  // A damaged image may claim no lines at all: the share is then 0.
  const unsigned p = v.TotalLines == 0 ? 0 : (i * 200 + v.TotalLines) / (2u * v.TotalLines);

  PString text = NumberText(i, 5);
  text.Append(NumberText(p, 4));
  text.push_back('%');
  console::PutText(vw.services, 4, v.ScreenRows, vw.palette.BarAttr, text.view());

  // The current section's title stands beside the menu that leads to it,
  // and only where the title bar offers that menu.
  const int t = store::MenuTitleCount(vw.store);
  if (t == 0 || !ShownOnBar(vw, CommandOf(CommandId::kMenu))) return;
  int k = t;
  for (int j = 1; j <= t - 1; ++j) {
    if (v.CurrentLine < store::SectionTable(vw.store, j + 1)) {
      k = j;
      break;
    }
  }
  PString title;
  title.push_back(21);
  title.push_back('-');
  title.Append(store::MenuTitle(vw.store, k));
  WriteCentredBetween(vw, 23, 64, 1, vw.palette.BarAttr, title.view());
}

void WriteCentredBetween(Viewer& vw, uint8_t left, uint8_t right, uint8_t row, uint8_t attr,
                         std::string_view text) {
  const int n = static_cast<int>(text.size());
  const int w = right - left + 1;
  const int start = n >= w ? left : left + (w - n) / 2;
  console::PutText(vw.services, static_cast<uint8_t>(start), row, attr, text);
}

void BlankBottomRow(Viewer& vw) { PutBlanks(vw, 1, vw.view.ScreenRows, vw.palette.TextAttr, 80); }

}  // namespace quire::viewer
