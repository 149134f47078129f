// One document line laid out cluster by cluster and seen through the pane:
// the one walker that the pane and the match marking use for documents.
//
// The layout: the margin's blanks take positions 0 .. margin - 1; after them
// every grapheme cluster of the text takes the next positions by its width
// (base/unicode_text.h): a character 1 or 2, a control "^X" 2, a byte that
// is not UTF-8 "\xNN" 4, a C1 control "\uNNNN" 6, a format character alone
// none; a tab reaches the next multiple of 8 counted from the text's start;
// the bytes of a hidden run take none. Screen column k (1..columns) shows
// position offset + k - 1.
//
// A cluster inside the pane is one piece. One that straddles either edge
// shows its part inside: a wide character or a tab as blanks (half a wide
// character is never drawn), a visible form ("\xNN", "^X") as its characters
// that fall inside, as they are ASCII one cell each.
//
// Every piece tells the bytes of the line it shows, so a caller can find the
// cells of any byte range (the match marking paints exactly the cells of the
// matched bytes) and the run whose style the piece has.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/unicode_text.h"
#include "store/document.h"

namespace quire::viewer {

inline constexpr int kDocumentTabSize = 8;

// A cluster boundary of a line that an earlier walk found (its byte and the
// position its cluster starts at, the margin counted), to walk on from
// there instead of from the line's start; byte 0 is the line's start.
struct LayoutResume {
  uint64_t byte = 0;
  uint64_t position = 0;
};

// Where a document line is seen from, and through how many columns.
struct DocumentLayoutView {
  int margin = 0;        // blank positions before the text
  uint64_t offset = 0;   // the position shown in column 1
  int columns = 80;      // the pane's width
};

enum class PieceKind : uint8_t {
  kMargin,  // blanks of the margin: no bytes of the line
  kBlank,   // a tab, or the visible part of a wide cluster cut by an edge
  kText,    // a whole cluster of text: 1 or 2 cells (2: a wide character)
  kForm,    // a visible form's characters `skip` .. skip + count - 1
};

// `count` cells from screen column `column` that show bytes [begin, end) of
// the line's text: the cluster `cluster` (begin and end are its bytes; for
// the margin both are 0). `run` is the style run that holds the cluster's
// first byte, or null for plain text.
struct DocumentPiece {
  int column = 1;
  int count = 0;
  PieceKind kind = PieceKind::kMargin;
  uint64_t begin = 0;
  uint64_t end = 0;
  Cluster cluster;
  int skip = 0;
  const store::StyleRun* run = nullptr;
};

// The columns a cluster takes at `position` positions after the text's start.
inline int ClusterColumns(const Cluster& c, uint64_t position) {
  if (c.kind == ClusterKind::kTab) {
    return kDocumentTabSize - static_cast<int>(position % kDocumentTabSize);
  }
  return c.width;
}

// Lays out the line as seen through `view` and passes every visible piece to
// sink(const DocumentPiece&), left to right, never outside columns
// 1..view.columns. Returns the first column not written (columns + 1 when
// the line fills the row). The walk stops at the pane's right edge; it
// starts at `start`, a cluster at or before the view's offset.
template <typename Sink>
int LayOutDocumentLine(std::string_view text, std::span<const store::StyleRun> runs,
                       const DocumentLayoutView& view, Sink&& sink, LayoutResume start = {}) {
  const uint64_t left = view.offset;
  const uint64_t right = left + static_cast<uint64_t>(std::max(view.columns, 0));
  uint64_t pos = 0;  // the position of the next piece

  // The part of n positions from pos inside the pane, as one piece.
  auto emit = [&](uint64_t n, DocumentPiece piece) {
    const uint64_t from = std::max(pos, left);
    const uint64_t to = std::min(pos + n, right);
    if (from < to) {
      const bool whole = from == pos && to == pos + n;
      piece.column = static_cast<int>(from - left) + 1;
      piece.count = static_cast<int>(to - from);
      if (piece.kind == PieceKind::kText && !whole) piece.kind = PieceKind::kBlank;
      if (piece.kind == PieceKind::kForm) piece.skip = static_cast<int>(from - pos);
      sink(piece);
    }
    pos += n;
  };

  const uint64_t text_start = static_cast<uint64_t>(std::max(view.margin, 0));
  if (start.byte == 0)
    emit(text_start, DocumentPiece{});
  else
    pos = start.position;
  size_t r = 0;  // the first run that may hold the next cluster
  ClusterWalker walker(text, start.byte);
  Cluster c;
  while (pos < right && walker.Next(c)) {
    // Runs that end at or before the cluster, places (runs of no bytes)
    // among them, hold none of it.
    while (r < runs.size() && runs[r].end() <= c.begin) ++r;
    const store::StyleRun* run =
        r < runs.size() && runs[r].begin <= c.begin ? &runs[r] : nullptr;
    if (run != nullptr && (run->flags & store::kHidden)) continue;
    const int n = ClusterColumns(c, pos - text_start);
    if (n == 0) continue;
    DocumentPiece piece;
    piece.begin = c.begin;
    piece.end = c.end;
    piece.cluster = c;
    piece.run = run;
    switch (c.kind) {
      case ClusterKind::kTab: piece.kind = PieceKind::kBlank; break;
      case ClusterKind::kText:
      case ClusterKind::kLoneMark: piece.kind = PieceKind::kText; break;
      default: piece.kind = PieceKind::kForm; break;
    }
    emit(static_cast<uint64_t>(n), piece);
  }
  return static_cast<int>(std::clamp<uint64_t>(pos, left, right) - left) + 1;
}

// The positions a whole line takes: its margin and its text's width, tabs
// at stops of 8 and hidden runs left out, as the walk counts them.
inline uint64_t DocumentLineWidth(std::string_view text, std::span<const store::StyleRun> runs,
                                  int margin) {
  uint64_t width = 0;
  size_t r = 0;
  ClusterWalker walker(text);
  Cluster c;
  while (walker.Next(c)) {
    while (r < runs.size() && runs[r].end() <= c.begin) ++r;
    const bool hidden =
        r < runs.size() && runs[r].begin <= c.begin && (runs[r].flags & store::kHidden);
    if (!hidden) width += static_cast<uint64_t>(ClusterColumns(c, width));
  }
  return width + static_cast<uint64_t>(std::max(margin, 0));
}

}  // namespace quire::viewer
