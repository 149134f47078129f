// The text pane and its two bars: one stored line drawn on one row, the
// whole pane, scrolling by a row, the title and key bars and the position
// indicators on them.
#include "viewer/pane.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "console/screen.h"
#include "platform/pc.h"
#include "viewer/commands.h"
#include "viewer/display_rows.h"
#include "viewer/document_cells.h"
#include "viewer/line_layout.h"
#include "viewer/line_number_column.h"
#include "viewer/menu_entries.h"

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
  // A document's rows may be wider than 80 columns.
  while (n > 0) {
    const int part = std::min<int>(n, static_cast<int>(kBlanks80.size()));
    console::PutText(vw.services, static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr,
                     kBlanks80.substr(0, static_cast<size_t>(part)));
    col += part;
    n -= part;
  }
}

// The columns of the position indicators: the line number's (at least 5)
// and the share's 5.
int IndicatorWidth(const Viewer& vw) {
  int digits = 1;
  const uint64_t total = vw.document != nullptr ? LastSourceLineGuess(vw) : vw.view.TotalLines;
  for (uint64_t t = total; t >= 10; t /= 10) ++digits;
  return (vw.document != nullptr ? std::max(digits, 5) : 5) + 5;
}

// The last column of a document's title, left of the title bar's commands
// (`commands` columns and the blanks around them).
int DocumentTitleEnd(const Viewer& vw, int commands) {
  return vw.view.ScreenColumns - commands - 2;
}

// The title bar's commands, filled from the right end in table order.
PString TitleBarCommands(const Viewer& vw) {
  PString commands;
  for (const CommandRow& row : CommandTable()) {
    if (row.bar_place != BarPlace::kTitleBar || !ShownOnBar(vw, row)) continue;
    PString left(row.bar);
    if (!commands.empty()) left.Append(", "sv);
    left.Append(commands);
    commands = left;
  }
  return commands;
}

// A document's title bar: a blank, the title as UTF-8 cut at a cluster
// boundary, the commands at the right end between blanks.
void DrawDocumentTitleBar(Viewer& vw, std::string_view commands) {
  platform::Pc& pc = Machine(vw);
  const CellLook look = AttrLook(vw.palette.BarAttr);
  const int columns = vw.view.ScreenColumns;
  const int end = DocumentTitleEnd(vw, static_cast<int>(commands.size()));
  std::vector<console::DocumentCell> cells;
  cells.push_back(BlankCell(look));
  std::string title(vw.document->Title());
  if (!vw.document_count_note.empty()) title += " (" + vw.document_count_note + ")";
  AppendTextCells(pc, title, std::max(end - 1, 0), look, cells);
  cells.resize(static_cast<size_t>(std::max(end + 1, 0)), BlankCell(look));
  for (const char ch : commands) {
    console::DocumentCell cell = BlankCell(look);
    cell.ch = static_cast<uint8_t>(ch);
    cells.push_back(cell);
  }
  cells.resize(static_cast<size_t>(columns), BlankCell(look));
  console::PutCells(vw.services, 1, 1, cells);
}

// The current section's title on a document's title bar: "§-" and the
// title centred from column 23 to the title's end.
void DrawDocumentSectionTitle(Viewer& vw, std::string_view section) {
  platform::Pc& pc = Machine(vw);
  const CellLook look = AttrLook(vw.palette.BarAttr);
  constexpr int kLeft = 23;
  const int width = DocumentTitleEnd(vw, TitleBarCommands(vw).size()) - kLeft + 1;
  if (width < 3) return;
  std::vector<console::DocumentCell> cells;
  AppendTextCells(pc, "\u00A7-", width, look, cells);
  AppendTextCells(pc, section, width - 2, look, cells);
  const int n = static_cast<int>(cells.size());
  console::PutCells(vw.services, kLeft + (width - n) / 2, 1, cells);
}

// A document's key bar on a screen too narrow for all of it: the output
// field without its padding, and whole commands left out from the right
// (the movements first, then the output commands) until the rest fits; the
// end (<Q>uit) stays.
PString FittedKeyBar(const Viewer& vw) {
  std::vector<std::string_view> moves, output;
  std::string_view end;
  for (const CommandRow& row : CommandTable()) {
    if (row.bar_place == BarPlace::kNone || !ShownOnBar(vw, row)) continue;
    if (row.bar_place == BarPlace::kKeyBar) moves.push_back(row.bar);
    if (row.bar_place == BarPlace::kKeyBarOutput) output.push_back(row.bar);
    if (row.bar_place == BarPlace::kKeyBarEnd) end = row.bar;
  }
  const int fixed = 4 + IndicatorWidth(vw);
  auto length = [&] {
    int n = fixed + static_cast<int>(end.size());
    for (std::string_view m : moves) n += static_cast<int>(m.size());
    for (std::string_view o : output) n += static_cast<int>(o.size());
    return n;
  };
  while (length() > vw.view.ScreenColumns && !moves.empty()) moves.pop_back();
  // Some moves are parts of one ("PgUp/", "Dn,", "Hm,", "End, "): the last
  // one kept ends where a command ends, or with a comma and a blank added
  // where there is room for it, so that the output commands never follow
  // it unspaced.
  bool spaced = false;
  while (!moves.empty() && moves.back().back() != ' ') {
    if (moves.back().back() == ',' && length() < vw.view.ScreenColumns) {
      spaced = true;
      break;
    }
    moves.pop_back();
  }
  const int blank = spaced ? 1 : 0;
  while (length() + blank > vw.view.ScreenColumns && !output.empty()) output.pop_back();
  PString bar;
  bar.Append(" L: "sv);
  bar.AppendRepeated(' ', IndicatorWidth(vw));
  for (std::string_view m : moves) bar.Append(m);
  if (spaced) bar.Append(" "sv);
  for (std::string_view o : output) bar.Append(o);
  bar.Append(end);
  return bar;
}

}  // namespace

void DrawLine(Viewer& vw, uint64_t n, int row) {
  if (vw.document != nullptr) {
    DrawRow(vw, {n, 0}, row);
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
  if (vw.document != nullptr) {
    // Row by row from the top's place: wrapped lines take several. Lines
    // that do not wrap show one row each, from their first.
    if (!WrapsLines(vw)) vw.view.TopRow = 0;
    // A line count that grew since the rows were last forgotten widens the
    // number column here at the latest (the rows are measured anew for the
    // text's new width).
    FitTextColumns(vw);
    RowPlace p = TopPlace(vw);
    for (int k = 1; k <= rows - 2; ++k) {
      if (k > 1 && MoveDown(vw, p, 1) == 0) p = {vw.view.TotalLines + 1, 0};
      DrawRow(vw, p, k + 1);
    }
    return;
  }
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
  // commands in columns 65 to 80.
  const PString commands = TitleBarCommands(vw);
  if (vw.document != nullptr) {
    DrawDocumentTitleBar(vw, commands.view());
  } else {
    PString title;
    title.Append(store::ManuscriptTitle(vw.store));
    title.Cut(kTitleWidth);
    title.AppendRepeated(' ', kBarWidth - 2 - commands.size() - title.size());
    title.push_back(' ');
    title.Append(commands);
    title.push_back(' ');
    console::PutText(vw.services, 1, 1, attr, title.view());
  }

  // The key bar: room for the indicators, the commands, the output commands
  // in a field of their own, and its end.
  PString bar;
  bar.Append(" L: "sv);
  bar.AppendRepeated(' ', IndicatorWidth(vw));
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
  if (vw.document != nullptr && bar.size() > vw.view.ScreenColumns) {
    bar = FittedKeyBar(vw);
  }
  if (vw.document != nullptr) {
    // From column 1, so the indicators stand where they stand on 80
    // columns; the rest of the row is the bar's.
    const int columns = vw.view.ScreenColumns;
    PString row;
    row.Append(bar.view().substr(0, static_cast<size_t>(columns)));
    console::PutText(vw.services, 1, vw.view.ScreenRows, attr, row.view());
    PutBlanks(vw, row.size() + 1, vw.view.ScreenRows, attr, columns - row.size());
  } else {
    WriteCentredBetween(vw, 1, 80, vw.view.ScreenRows, attr, bar.view());
  }

  DrawPositionIndicators(vw);
}

void DrawPositionIndicators(Viewer& vw) {
  const ViewState& v = vw.view;
  uint64_t i = v.TopLine + static_cast<uint64_t>(v.ScreenRows - 2);
  uint64_t total = v.TotalLines;
  const uint64_t bottom = vw.document == nullptr ? 0 : BottomLine(vw);
  if (vw.document == nullptr) {
    i = static_cast<unsigned>(i);
  } else {
    // The document's own line on the pane's last row, whatever rows the
    // lines above it wrap onto or however its layout reflowed them.
    i = SourceLine(vw, bottom);
    total = LastSourceLine(vw);
  }
  if (i > total) i = total;
  // A damaged image may claim no lines at all: the share is then 0.
  const uint64_t p = total == 0 ? 0 : (i * 200 + total) / (2u * total);

  // The line number takes at least 5 columns, a document's as many as its
  // last line's number has digits.
  const int digits = IndicatorWidth(vw) - 5;
  PString text;
  if (vw.document == nullptr) {
    text = NumberText(static_cast<uint32_t>(i), 5);
  } else {
    const std::string number = std::to_string(i);
    text.AppendRepeated(' ', digits - static_cast<int>(number.size()));
    text.Append(number);
  }
  // While the document's lines are being counted the share is of its bytes,
  // up to the end of the line on the last row, or unknown where the store
  // cannot tell.
  if (vw.document != nullptr && !vw.document->LineCountFinal()) {
    const double bytes = vw.document->ShareOfBytesAfter(bottom);
    if (bytes < 0)
      text.Append("   ?"sv);
    else
      text.Append(NumberText(static_cast<uint32_t>(std::min(bytes, 1.0) * 100 + 0.5), 4));
  } else {
    text.Append(NumberText(static_cast<uint32_t>(p), 4));
  }
  text.push_back('%');
  console::PutText(vw.services, 4, v.ScreenRows, vw.palette.BarAttr, text.view());

  // The current section's title stands beside the menu that leads to it,
  // and only where the title bar offers that menu.
  const int t = MenuEntryCount(vw);
  if (t == 0 || !ShownOnBar(vw, CommandOf(CommandId::kMenu))) return;
  const int k = CurrentMenuEntry(vw);
  if (vw.document != nullptr) {
    // The field is drawn whole: a shorter title leaves nothing of a longer.
    DrawDocumentTitleBar(vw, TitleBarCommands(vw).view());
    DrawDocumentSectionTitle(vw, MenuEntryTitle(vw, k));
    return;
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

void BlankBottomRow(Viewer& vw) {
  PutBlanks(vw, 1, vw.view.ScreenRows, vw.palette.TextAttr, vw.view.ScreenColumns);
}

void ClearBottomRowForDocument(Viewer& vw, uint8_t attr) {
  if (vw.document == nullptr) return;
  PutBlanks(vw, 1, vw.view.ScreenRows, attr, vw.view.ScreenColumns);
}

}  // namespace quire::viewer
