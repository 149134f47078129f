// The text pane and its two bars: one stored line drawn on one row, the
// whole pane, scrolling by a row, the title and key bars and the position
// indicators on them.
#include "viewer/pane.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/number_text.h"
#include "console/screen.h"
#include "platform/pc.h"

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
  uint8_t draw_attr = p.TextAttr;
  if (n > r.view.TotalLines) {
    PutBlanks(r, 1, row, p.TextAttr, 80);
    return;
  }

  const store::StoredLine line = store::LocateStoredLine(r.store, n);
  const std::span<const uint8_t> bytes = line.bytes;
  auto width_of = [&](uint8_t b) { return store::ScreenWidth(r.store, b, line.Classify(b)); };

  const int margin = r.MarginString.size();
  const int h = r.view.HorizontalOffset;
  size_t i = 0;
  int c = 0;  // the screen column of the next element
  if (h > 0) {
    // Skip phase: every element whose position is h or less goes unseen;
    // skipped style codes do not change the attribute.
    int w = margin;
    while (!line.End(i) && w <= h) w += width_of(bytes[i++]);
    if (line.End(i)) {
      // Nothing of the line starts after h: the row is blank.
      PutBlanks(r, 1, row, draw_attr, 80);
      return;
    }
    PutBlanks(r, 1, row, p.TextAttr, w - h);
    c = w - h + 1;
  }
  if (margin > 0) console::PutText(r.services, 1, row, p.TextAttr, r.MarginString.view());
  if (h == 0) c = margin + 1;

  // Draw phase, from where the skip phase stopped.
  for (; !line.End(i); ++i) {
    const uint8_t b = bytes[i];
    switch (line.Classify(b)) {
      case store::ByteClass::kStyle:
        draw_attr = store::IsStyleOn(b) ? p.HighlightAttr : p.TextAttr;
        break;
      case store::ByteClass::kTabStop:
        if (c <= 72) {
          PutBlanks(r, c, row, draw_attr, 8);
          c += 8;
        }
        break;
      case store::ByteClass::kFragment: {
        const std::string_view f = store::Fragment(r.store, b);
        const int len = static_cast<int>(f.size());
        if (c + len - 1 <= 80) {
          if (len > 0) console::PutText(r.services, static_cast<uint8_t>(c), row, draw_attr, f);
          c += len;
        }
        break;
      }
      case store::ByteClass::kHidden:
        break;
      case store::ByteClass::kPlain: {
        // A run of plain characters goes out in one write, cut at column 80.
        size_t j = i + 1;
        while (!line.End(j) && line.Classify(bytes[j]) == store::ByteClass::kPlain) ++j;
        const int fit = std::min<int>(static_cast<int>(j - i), 81 - c);
        if (fit > 0) {
          console::PutText(r.services, static_cast<uint8_t>(c), row, draw_attr,
                           std::string_view(reinterpret_cast<const char*>(&bytes[i]),
                                            static_cast<size_t>(fit)));
          c += fit;
        }
        i = j - 1;
        break;
      }
    }
  }
  PutBlanks(r, c, row, draw_attr, 81 - c);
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
