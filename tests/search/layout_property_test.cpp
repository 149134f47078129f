// The pane's rows and the hit marking against the layout rule, over random
// lines (fragments, tabs, styles, hidden marks, literal lines), margins 0..80
// and offsets 0..193. The expected row is built here from the line decoded in
// output mode, not from the stored bytes the pane walks; a compressed line
// must draw exactly as the same text stored uncompressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "search/match_marking.h"
#include "support/reader_fixture.h"
#include "viewer/pane.h"

namespace quire::testing {
namespace {

constexpr int kLines = 300;
constexpr int kFragments = 24;  // codes 127 .. 127 + kFragments - 1
constexpr uint8_t kRow = 2;

struct Fixture {
  bind::ImageDescription compressed;  // fragment codes and literal lines
  bind::ImageDescription plain;       // the same text, CompressionFlag 0
};

// Random stored lines whose output-mode decoding stays within 255 bytes,
// and their twins with every fragment written out and no literal marker.
Fixture MakeFixture(uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  Fixture f;
  f.compressed.title = f.plain.title = "Layout";
  f.compressed.compression_flag = 1;
  for (int k = 0; k < kFragments; ++k) {
    std::string frag;
    const int len = 1 + below(5);
    for (int i = 0; i < len; ++i) frag.push_back(static_cast<char>('A' + below(26)));
    f.compressed.fragments[static_cast<size_t>(k)] = frag;
  }
  static const uint8_t kStyles[] = {3, 4, 5, 6, 16, 17};
  for (int n = 0; n < kLines; ++n) {
    const bool literal = below(5) == 0;
    const int target = below(6) == 0 ? below(12) : below(251);  // some very short lines
    std::string stored = literal ? "\x01" : "";
    std::string twin;
    int decoded = 0;  // output-mode length so far
    for (;;) {
      std::string piece, text;
      const int kind = below(20);
      if (kind < 2) {
        piece = "\t";
        text = piece;
      } else if (kind < 5 && !literal) {
        const int code = below(kFragments);
        piece.push_back(static_cast<char>(127 + code));
        text = f.compressed.fragments[static_cast<size_t>(code)];
      } else if (kind < 7) {
        piece.push_back(static_cast<char>(kStyles[below(6)]));
        text = piece;
      } else if (kind < 8) {
        piece = "~";  // the hidden mark
        text = piece;
      } else if (kind < 9) {
        // Byte 255 is a character everywhere; 127..254 only on a literal line.
        piece.push_back(static_cast<char>(literal && below(2) ? 0xB3 + below(0x30) : 0xFF));
        text = piece;
      } else {
        piece.push_back(static_cast<char>(' ' + below(94)));
        if (piece[0] == '~') piece[0] = '-';
        text = piece;
      }
      const int out_len = text[0] == '\t' ? 8 : static_cast<int>(text.size());
      if (decoded + out_len > target) break;
      decoded += out_len;
      stored += piece;
      twin += text;
    }
    f.compressed.lines.push_back(stored);
    f.plain.lines.push_back(twin);
  }
  return f;
}

std::string Escaped(std::string_view bytes) {
  std::ostringstream out;
  for (const char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 32 && b < 127) out << ch;
    else out << "\\x" << std::hex << static_cast<int>(b) << std::dec;
  }
  return out.str();
}

// One cell of the laid-out line: its character, attribute and the 1-based
// index of its character in the search-mode line (0 for a margin blank).
struct Cell {
  uint8_t ch;
  uint8_t attr;
  int decoded;
};

struct Layout {
  std::vector<Cell> positions;
  uint8_t end_attr;
};

// The layout rule applied to the line decoded in output mode: the margin's
// blanks, then a position for every byte but style codes (which set the
// attribute) and hidden marks (which are searched but never shown).
Layout LayOut(std::string_view decoded, int margin, const viewer::Palette& p) {
  Layout l{std::vector<Cell>(static_cast<size_t>(margin), Cell{' ', p.TextAttr, 0}), p.TextAttr};
  uint8_t attr = p.TextAttr;
  int index = 0;
  for (const char ch : decoded) {
    const auto b = static_cast<uint8_t>(ch);
    if (store::IsStyleCode(b)) {
      attr = store::IsStyleOn(b) ? p.HighlightAttr : p.TextAttr;
      continue;
    }
    ++index;
    if (b == store::kHiddenMark) continue;
    l.positions.push_back(Cell{b, attr, index});
  }
  l.end_attr = attr;
  return l;
}

// The 80 cells the rule puts on the row at offset h.
std::vector<Cell> ExpectedRow(const Layout& l, int h) {
  std::vector<Cell> row;
  for (int k = 0; k < 80; ++k) {
    const size_t at = static_cast<size_t>(h + k);
    row.push_back(at < l.positions.size() ? l.positions[at] : Cell{' ', l.end_attr, 0});
  }
  return row;
}

void SetMargin(viewer::Viewer& r, int margin) {
  r.MarginString = PString(std::string(static_cast<size_t>(margin), ' '));
}

struct View {
  int margin;
  int offset;
};

// Edge views and random ones, margins 0..80, offsets 0..193.
std::vector<View> Views(std::mt19937& rng) {
  std::vector<View> views = {{0, 0}, {0, 1}, {80, 0}, {80, 193}, {0, 193}, {5, 3}};
  for (int i = 0; i < 6; ++i)
    views.push_back({static_cast<int>(rng() % 81), static_cast<int>(rng() % 194)});
  return views;
}

class LayoutProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LayoutProperty, RowsFollowTheLayoutRuleWithAndWithoutCompression) {
  const uint32_t seed = GetParam();
  const Fixture f = MakeFixture(seed);
  ReaderHarness ch(f.compressed);
  ReaderHarness ph(f.plain);
  ch.Run();
  ph.Run();
  reader::Session& cr = *ch.reader;
  reader::Session& pr = *ph.reader;
  ASSERT_EQ(cr.viewer.view.TotalLines, kLines);
  std::mt19937 rng(seed * 7 + 1);
  int failures = 0;
  for (int n = 1; n <= kLines && failures < 5; ++n) {
    store::DecodeLine(cr.viewer.store, static_cast<uint16_t>(n), store::DecodeMode::kOutput);
    const std::string decoded(cr.viewer.store.line_buffer.view());
    for (const View& v : Views(rng)) {
      SetMargin(cr.viewer, v.margin);
      SetMargin(pr.viewer, v.margin);
      cr.viewer.view.HorizontalOffset = pr.viewer.view.HorizontalOffset = static_cast<uint8_t>(v.offset);
      const std::vector<Cell> want = ExpectedRow(LayOut(decoded, v.margin, cr.viewer.palette), v.offset);
      viewer::DrawLine(cr.viewer, static_cast<uint16_t>(n), kRow);
      viewer::DrawLine(pr.viewer, static_cast<uint16_t>(n), kRow);
      std::string want_text, want_attrs, got_attrs, plain_attrs;
      for (int col = 1; col <= 80; ++col) {
        want_text.push_back(static_cast<char>(want[static_cast<size_t>(col - 1)].ch));
        want_attrs.push_back(static_cast<char>(want[static_cast<size_t>(col - 1)].attr));
        got_attrs.push_back(static_cast<char>(ch.Attr(col, kRow)));
        plain_attrs.push_back(static_cast<char>(ph.Attr(col, kRow)));
      }
      const std::string context = "seed " + std::to_string(seed) + " line " + std::to_string(n) +
                                  " margin " + std::to_string(v.margin) + " offset " +
                                  std::to_string(v.offset) + ": " +
                                  Escaped(f.compressed.lines[static_cast<size_t>(n - 1)]);
      const bool ok = ch.Row(kRow) == want_text && got_attrs == want_attrs &&
                      ph.Row(kRow) == want_text && plain_attrs == want_attrs;
      EXPECT_EQ(Escaped(ch.Row(kRow)), Escaped(want_text)) << context;
      EXPECT_EQ(Escaped(got_attrs), Escaped(want_attrs)) << context;
      EXPECT_EQ(Escaped(ph.Row(kRow)), Escaped(want_text)) << "uncompressed, " << context;
      EXPECT_EQ(Escaped(plain_attrs), Escaped(want_attrs)) << "uncompressed, " << context;
      if (!ok) ++failures;
    }
  }
  // A line past the manuscript's end: 80 blanks in the text attribute.
  cr.viewer.view.HorizontalOffset = 7;
  viewer::DrawLine(cr.viewer, kLines + 1, kRow);
  EXPECT_EQ(ch.Row(kRow), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(ch.Attr(col, kRow), cr.viewer.palette.TextAttr);
}

TEST_P(LayoutProperty, MarkingColoursExactlyTheMatchedCharactersCells) {
  const uint32_t seed = GetParam();
  const Fixture f = MakeFixture(seed);
  ReaderHarness h(f.compressed);
  h.Run();
  reader::Session& r = *h.reader;
  std::mt19937 rng(seed * 13 + 5);
  int failures = 0;
  for (int n = 1; n <= kLines && failures < 5; ++n) {
    store::DecodeLine(r.viewer.store, static_cast<uint16_t>(n), store::DecodeMode::kOutput);
    const std::string decoded(r.viewer.store.line_buffer.view());
    store::DecodeLine(r.viewer.store, static_cast<uint16_t>(n), store::DecodeMode::kSearch);
    const int searched = r.viewer.store.line_buffer.size();
    if (searched == 0) continue;
    for (const View& v : Views(rng)) {
      // A match anywhere in the search-mode line, up to 80 characters long.
      const int pos = 1 + static_cast<int>(rng() % static_cast<uint32_t>(searched));
      const int room = std::min(80, searched - pos + 1);
      const int length = 1 + static_cast<int>(rng() % static_cast<uint32_t>(room));
      SetMargin(r.viewer, v.margin);
      r.viewer.view.HorizontalOffset = static_cast<uint8_t>(v.offset);
      const std::vector<Cell> row = ExpectedRow(LayOut(decoded, v.margin, r.viewer.palette), v.offset);
      std::string want_cols, want_letters;
      for (int col = 1; col <= 80; ++col) {
        const int d = row[static_cast<size_t>(col - 1)].decoded;
        const bool matched = d >= pos && d < pos + length;
        if (matched) want_cols += std::to_string(col) + " ";
        want_letters.push_back(matched ? 'M' : '.');
      }
      std::string got_cols;
      for (const uint8_t col : search::MatchColumns(r.viewer, static_cast<uint16_t>(n), pos, length))
        got_cols += std::to_string(col) + " ";
      viewer::DrawLine(r.viewer, static_cast<uint16_t>(n), kRow);
      const std::string before = h.Row(kRow);
      search::MarkMatch(r.viewer, static_cast<uint16_t>(n), kRow, pos, length);
      std::string got_letters;
      for (int col = 1; col <= 80; ++col)
        got_letters.push_back(h.Attr(col, kRow) == r.viewer.palette.MatchAttr ? 'M' : '.');
      const std::string context = "seed " + std::to_string(seed) + " line " + std::to_string(n) +
                                  " margin " + std::to_string(v.margin) + " offset " +
                                  std::to_string(v.offset) + " match " + std::to_string(pos) +
                                  "+" + std::to_string(length) + ": " +
                                  Escaped(f.compressed.lines[static_cast<size_t>(n - 1)]);
      EXPECT_EQ(got_cols, want_cols) << context;
      EXPECT_EQ(got_letters, want_letters) << context;
      EXPECT_EQ(h.Row(kRow), before) << "the marking changed a character, " << context;
      if (got_cols != want_cols || got_letters != want_letters) ++failures;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LayoutProperty, ::testing::Values(1u, 2u, 3u, 20261223u));

}  // namespace
}  // namespace quire::testing
