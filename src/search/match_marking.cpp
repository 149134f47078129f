// Marking a search hit on the pane: the matched characters of the search-mode
// line mapped to the screen columns where the pane draws them.
//
// The search finds its match in the decoded line, where a tab is eight
// blanks, a fragment its characters, a hidden mark one character and a style
// code nothing. The pane draws the stored line instead, with the margin,
// the sideways skip and the right-edge rules. Walking the stored elements
// once with both counts in step gives, for every decoded character, the
// column it is drawn in, or none when the pane leaves it out.
#include "search/match_marking.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "store/manuscript.h"

namespace quire::search {
std::vector<uint8_t> MatchColumns(viewer::Reader& r, uint16_t n, int pos, int length) {
  std::vector<uint8_t> columns;
  if (pos < 1 || length < 1 || n < 1 || n > r.view.TotalLines) return columns;
  const int first = pos;
  const int last = pos + length - 1;

  const store::StoredLine line = store::LocateStoredLine(r.store, n);

  // Width on screen and count of decoded characters of one element.
  auto width_of = [&](uint8_t b, store::ByteClass e) { return store::ScreenWidth(r.store, b, e); };
  auto decoded_of = [&](uint8_t b, store::ByteClass e) -> int {
    if (e == store::ByteClass::kHidden) return 1;
    return width_of(b, e);
  };
  auto mark = [&](int index, int col) {
    if (index >= first && index <= last && col >= 1 && col <= 80)
      columns.push_back(static_cast<uint8_t>(col));
  };

  const int margin = r.MarginString.size();
  const int h = r.view.HorizontalOffset;
  size_t i = 0;
  int d = 0;  // decoded characters before the element at i
  int c = 0;  // screen column of the element at i
  if (h > 0) {
    // Elements at position h or less are skipped by the pane: none of their
    // characters is drawn, so none is marked.
    int w = margin;
    while (!line.End(i) && w <= h) {
      const uint8_t b = line.bytes[i++];
      const store::ByteClass e = line.Classify(b);
      w += width_of(b, e);
      d += decoded_of(b, e);
    }
    if (line.End(i)) return columns;
    c = w - h + 1;
  } else {
    c = margin + 1;
  }

  for (; !line.End(i) && d < last; ++i) {
    const uint8_t b = line.bytes[i];
    const store::ByteClass e = line.Classify(b);
    switch (e) {
      case store::ByteClass::kStyle:
        break;
      case store::ByteClass::kHidden:
        d += 1;  // searched like a character, never drawn
        break;
      case store::ByteClass::kTabStop:
        if (c <= 72) {
          for (int k = 0; k < 8; ++k) mark(d + 1 + k, c + k);
          c += 8;
        }
        d += 8;
        break;
      case store::ByteClass::kFragment: {
        const int len = width_of(b, e);
        if (c + len - 1 <= 80) {
          for (int k = 0; k < len; ++k) mark(d + 1 + k, c + k);
          c += len;
        }
        d += len;
        break;
      }
      case store::ByteClass::kPlain:
        if (c <= 80) {
          mark(d + 1, c);
          ++c;
        }
        d += 1;
        break;
    }
  }
  return columns;
}

void MarkMatch(viewer::Reader& r, uint16_t n, uint8_t row, int pos, int length) {
  for (const uint8_t col : MatchColumns(r, n, pos, length)) {
    const char ch = static_cast<char>(console::ReadCharAt(r.services, col, row));
    console::PutText(r.services, col, row, r.palette.MatchAttr, std::string_view(&ch, 1));
  }
}

}  // namespace quire::search
