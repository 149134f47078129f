// One stored line laid out position by position and seen through the pane's
// 80 columns: the one walker that both the pane and the match marking use.
//
// The layout: the margin's blanks take positions 0 .. margin - 1; after them
// every element of the line takes the next positions: a character one, a tab
// eight blanks, a fragment code its characters; style codes and hidden marks
// take none. Each position has the attribute the style codes before it set
// (on codes the highlight, off codes the text attribute; the margin is always
// in the text attribute). Screen column k (1..80) shows position offset + k - 1.
// An element that straddles either edge shows exactly its part inside.
//
// The walk reads the stored bytes once, decodes nothing into a buffer, and
// hands the visible part to a sink as pieces: runs of cells left to right,
// never overlapping, never outside columns 1..80.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/manuscript.h"
#include "viewer/viewer.h"

namespace quire::viewer {

inline constexpr int kPaneColumns = 80;

// Where the line is seen from and in which attributes.
struct LayoutView {
  int margin = 0;   // MarginString's length, 0..80
  int offset = 0;   // HorizontalOffset: the position shown in column 1
  uint8_t text_attr = 0;
  uint8_t highlight_attr = 0;
};

inline LayoutView PaneLayoutView(const Viewer& vw) {
  return {vw.MarginString.size(), static_cast<int>(vw.view.HorizontalOffset), vw.palette.TextAttr,
          vw.palette.HighlightAttr};
}

// `count` consecutive cells from screen column `column`, all in `attr`.
// `chars` holds their characters, or is null for blanks (the margin, a tab).
// `decoded` is the 1-based index, in the line decoded in search mode, of the
// first cell's character (the next cells follow on by one); 0 for the margin,
// which is no part of the line's text.
struct LayoutPiece {
  int column;
  int count;
  uint8_t attr;
  const uint8_t* chars;
  int decoded;
};

// What follows the last piece: the first column not yet written (81 when the
// line fills the row) and the attribute in force at the line's end, in which
// the rest of the row is blank. When the line fills the row, the walk stops
// there and `attr` is that of the last position shown.
struct LayoutEnd {
  int column;
  uint8_t attr;
};

// Lays out `line` as seen through `view` and passes every visible piece to
// sink(const LayoutPiece&), left to right.
template <typename Sink>
LayoutEnd LayOutLine(const store::StoredLine& line, const LayoutView& view, Sink&& sink) {
  const int left = view.offset;               // the position in column 1
  const int right = left + kPaneColumns;      // the first position past column 80
  uint8_t attr = view.text_attr;
  int pos = 0;      // the position of the next element
  int decoded = 0;  // search-mode characters before the next element

  // The part of the n positions from pos that lies inside the pane; `text`
  // is false for the margin, whose blanks are no characters of the line.
  auto emit = [&](int n, const uint8_t* chars, bool text) {
    const int from = std::max(pos, left);
    const int to = std::min(pos + n, right);
    if (from < to) {
      const int skip = from - pos;
      sink(LayoutPiece{from - left + 1, to - from, attr, chars ? chars + skip : nullptr,
                       text ? decoded + 1 + skip : 0});
    }
    pos += n;
  };

  emit(view.margin, nullptr, false);
  const std::span<const uint8_t> bytes = line.bytes;
  size_t i = 0;
  while (!line.End(i) && pos < right) {
    const uint8_t b = bytes[i];
    switch (line.Classify(b)) {
      case store::ByteClass::kStyle:
        attr = store::IsStyleOn(b) ? view.highlight_attr : view.text_attr;
        ++i;
        break;
      case store::ByteClass::kHidden:
        ++decoded;  // searched like a character, never shown
        ++i;
        break;
      case store::ByteClass::kTabStop:
        emit(8, nullptr, true);
        decoded += 8;
        ++i;
        break;
      case store::ByteClass::kFragment: {
        const std::string_view f = line.FragmentOf(b);
        const int n = static_cast<int>(f.size());
        emit(n, reinterpret_cast<const uint8_t*>(f.data()), true);
        decoded += n;
        ++i;
        break;
      }
      case store::ByteClass::kPlain: {
        // A run of plain characters is one piece.
        size_t j = i + 1;
        while (!line.End(j) && line.Classify(bytes[j]) == store::ByteClass::kPlain) ++j;
        const int n = static_cast<int>(j - i);
        emit(n, &bytes[i], true);
        decoded += n;
        i = j;
        break;
      }
    }
  }
  return {std::clamp(pos - left, 0, kPaneColumns) + 1, attr};
}

}  // namespace quire::viewer
