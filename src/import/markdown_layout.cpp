// Markdown's blocks laid out for a width: reflowed paragraphs behind the
// markers and bars of their lists and quotes, headings with their rules,
// code as written, tables in aligned columns. Each line knows the source
// line it starts on, and every heading opens a section.
#include <algorithm>

#include "base/unicode_text.h"
#include "import/markdown_blocks.h"

namespace quire::import {
namespace {

constexpr int kNarrowest = 20;  // text columns left however deep the nesting
constexpr std::string_view kRuleHeavy = "\xE2\x95\x90";  // ═
constexpr std::string_view kRuleLight = "\xE2\x94\x80";  // ─
constexpr std::string_view kCodeIndent = "  ";

int Width(std::string_view text) { return static_cast<int>(TextWidth(text)); }

std::string Repeated(std::string_view piece, int times) {
  std::string s;
  for (int k = 0; k < times; ++k) s.append(piece);
  return s;
}

struct Layout {
  LaidOutMarkdown out;
  std::string margin;

  // Ends a line: trailing blanks dropped (a line of blanks is empty), its runs
  // kept inside what is left.
  void Add(store::DocumentLine line, uint64_t source_line, bool keep_trailing = false) {
    std::string& t = line.text;
    size_t keep = t.size();
    if (!keep_trailing)
      while (keep > 0 && t[keep - 1] == ' ') --keep;
    if (keep <= margin.size() && t.find_first_not_of(' ') == std::string::npos) keep = 0;
    if (keep < t.size()) {
      t.resize(keep);
      while (!line.runs.empty() && line.runs.back().begin >= keep) line.runs.pop_back();
      if (!line.runs.empty() && line.runs.back().end() > keep)
        line.runs.back().length = keep - line.runs.back().begin;
    }
    out.lines.push_back(std::move(line));
    // A footnote, laid out at the end, was defined further up: its lines
    // carry the source line reached, so that the source lines only grow
    // (the bar's line and share, and finding a line by its source line,
    // count on it).
    if (!out.source_lines.empty()) source_line = std::max(source_line, out.source_lines.back());
    out.source_lines.push_back(source_line);
  }

  store::DocumentLine Start(std::string_view prefix) const {
    store::DocumentLine line;
    line.text.reserve(margin.size() + prefix.size() + 80);
    line.text = margin;
    line.text.append(prefix);
    return line;
  }
};

// Copies text[begin, end) of an inline to the end of a line with the runs
// over it; *cursor is the first run that may still reach that far, and only
// moves on.
void CopyPiece(store::DocumentLine* line, const MarkdownInline& in, size_t begin, size_t end,
               size_t* cursor) {
  const size_t at = line->text.size();
  line->text.append(in.text, begin, end - begin);
  const std::vector<store::StyleRun>& runs = in.runs;
  while (*cursor < runs.size() && runs[*cursor].end() <= begin) ++*cursor;
  for (size_t k = *cursor; k < runs.size() && runs[k].begin < end; ++k) {
    store::StyleRun r = runs[k];
    const uint64_t from = std::max<uint64_t>(r.begin, begin);
    const uint64_t to = std::min<uint64_t>(r.end(), end);
    if (to <= from) continue;
    r.begin = at + (from - begin);
    r.length = to - from;
    if (!line->runs.empty()) {
      store::StyleRun& last = line->runs.back();
      if (last.end() == r.begin && last.flags == r.flags && last.link == r.link &&
          last.heading_level == r.heading_level) {
        last.length += r.length;
        continue;
      }
    }
    line->runs.push_back(r);
  }
}

struct Prefixes {
  std::string first, rest, gap;
  int rest_width = 0;
};

// The bars and markers in front of block `index`'s lines: its first line
// shows the marker of every item it begins; the others, and the blank
// line before it, hang under them. Deeper containers add nothing once fewer
// than kNarrowest columns of text would be left.
Prefixes PrefixesOf(const MarkdownBlocks& md, uint64_t index, int width) {
  Prefixes p;
  std::vector<uint32_t> chain;
  for (uint32_t c = md.blocks[index].container; c != kNoContainer; c = md.containers[c].parent)
    chain.push_back(c);
  const int limit = width - kNarrowest;
  for (size_t k = chain.size(); k-- > 0;) {
    const MarkdownContainer& c = md.containers[chain[k]];
    const int w = Width(c.marker);
    if (p.rest_width + w > limit) break;
    const bool opens_here = c.first_block == index;
    if (c.kind == MarkdownContainer::Kind::kQuote) {
      p.first += c.marker;
      p.rest += c.marker;
      if (!opens_here) p.gap += c.marker;
    } else {
      const std::string blank(static_cast<size_t>(w), ' ');
      p.first += opens_here ? c.marker : blank;
      p.rest += blank;
      if (!opens_here) p.gap += blank;
    }
    p.rest_width += w;
  }
  return p;
}

// Reflows an inline text behind the prefixes, breaking between words and
// at hard breaks.
void Reflow(Layout& l, const MarkdownInline& in, const Prefixes& p, uint64_t source_line,
            int width, int narrowest = kNarrowest) {
  const std::string_view text = in.text;
  const int first_width = Width(p.first);
  const auto limit_of = [&](int prefix_width) {
    return prefix_width + std::max(width - prefix_width, narrowest);
  };
  store::DocumentLine line = l.Start(p.first);
  int column = first_width, limit = limit_of(first_width);
  bool has_word = false;
  size_t cursor = 0, break_cursor = 0;
  uint64_t line_source = source_line;
  const auto source_of = [&](size_t offset) {
    while (break_cursor < in.breaks.size() && in.breaks[break_cursor] < offset) ++break_cursor;
    return source_line + break_cursor;
  };
  const auto flush = [&] {
    l.Add(std::move(line), line_source);
    line = l.Start(p.rest);
    column = p.rest_width;
    limit = limit_of(p.rest_width);
    has_word = false;
  };
  size_t pos = 0, separator = std::string_view::npos;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      if (separator == std::string_view::npos) separator = pos;
      ++pos;
      continue;
    }
    if (text[pos] == '\n') {
      if (!has_word) line_source = source_of(pos);
      flush();
      separator = std::string_view::npos;
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    size_t begin = pos;
    int word_width = Width(text.substr(begin, end - begin));
    pos = end;
    if (has_word && column + 1 + word_width > limit) flush();
    if (has_word) {
      CopyPiece(&line, in, separator, separator + 1, &cursor);
      ++column;
    } else {
      line_source = source_of(begin);
    }
    separator = std::string_view::npos;
    // A word wider than the whole line is broken at the edge.
    while (column + word_width > limit) {
      const std::string_view word = text.substr(begin, end - begin);
      size_t take = CutAtColumn(word, static_cast<size_t>(limit - column)).byte;
      if (take == 0) {
        if (has_word) {
          flush();
          continue;
        }
        Cluster c;
        ClusterWalker walker(word);
        take = walker.Next(c) ? c.end : word.size();
      }
      CopyPiece(&line, in, begin, begin + take, &cursor);
      begin += take;
      word_width = Width(text.substr(begin, end - begin));
      has_word = true;
      flush();
      line_source = source_of(begin);
      if (begin == end) break;
    }
    if (begin < end) {
      CopyPiece(&line, in, begin, end, &cursor);
      column += word_width;
      has_word = true;
    }
  }
  if (has_word || text.empty()) l.Add(std::move(line), line_source);
}

// Lines kept as written (code, HTML), each behind its prefix.
void KeepLines(Layout& l, const MarkdownBlock& b, const Prefixes& p, bool code) {
  std::string_view text = b.content.text;
  if (text.ends_with('\n')) text.remove_suffix(1);
  uint64_t source = b.source_line;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    store::DocumentLine line = l.Start(first ? p.first : p.rest);
    // Code stands apart from the prose around it: indented, in its style.
    if (code) line.text.append(kCodeIndent);
    if (code && !piece.empty()) {
      store::StyleRun r;
      r.begin = line.text.size();
      r.length = piece.size();
      r.flags = store::kCode;
      line.runs.push_back(r);
    }
    line.text.append(piece);
    l.Add(std::move(line), source++, !piece.empty());
    if (end >= text.size()) break;
    start = end + 1;
  }
}

// The text of a cell reflowed to its column's width, one document line
// (without margin) per row of the cell; at least one.
std::vector<store::DocumentLine> CellLines(const MarkdownInline& cell, int width) {
  Layout cell_layout;
  Reflow(cell_layout, cell, Prefixes{}, 1, width, 1);
  if (cell_layout.out.lines.empty()) cell_layout.out.lines.emplace_back();
  return std::move(cell_layout.out.lines);
}

// Appends src's text and runs to the end of *dst.
void AppendLine(store::DocumentLine* dst, const store::DocumentLine& src) {
  size_t cursor = 0;
  MarkdownInline in;
  in.text = src.text;
  in.runs = src.runs;
  CopyPiece(dst, in, 0, in.text.size(), &cursor);
}

// The widths of a table's columns: each as wide as its widest cell, and
// while the table is wider than `room`, the widest column one narrower, down
// to kNarrowestColumn (or its widest cell, if that is narrower). No column is
// ever dropped: a table that cannot fit stays wider than the room.
constexpr int kNarrowestColumn = 6;
std::vector<int> ColumnWidths(const MarkdownTable& t, size_t columns, int room) {
  std::vector<int> widths(columns, 1), least(columns, 1);
  for (const auto& row : t.rows)
    for (size_t c = 0; c < row.size() && c < columns; ++c) {
      int widest = 0;
      const std::string_view text = row[c].text;
      size_t start = 0;
      for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        widest = std::max(widest, Width(text.substr(start, end - start)));
        if (end >= text.size()) break;
        start = end + 1;
      }
      widths[c] = std::max(widths[c], widest);
    }
  for (size_t c = 0; c < columns; ++c) least[c] = std::min(widths[c], kNarrowestColumn);
  // The frame takes "│ " before each column, " " after it and a last "│".
  int total = 1;
  for (const int w : widths) total += w + 3;
  while (total > room) {
    size_t widest = columns;
    for (size_t c = 0; c < columns; ++c)
      if (widths[c] > least[c] && (widest == columns || widths[c] > widths[widest])) widest = c;
    if (widest == columns) break;
    --widths[widest];
    --total;
  }
  return widths;
}

// Appends a table's left frame to a line and keeps the line on one row:
// a table wider than the pane is chopped and moved sideways as a whole
// rather than wrapped.
void AppendLeftFrame(store::DocumentLine* line, std::string_view frame) {
  store::StyleRun r;
  r.begin = line->text.size();
  r.length = frame.size();
  r.flags = store::kNoWrap;
  line->runs.push_back(r);
  line->text += frame;
}

// A table drawn with box lines: a frame around it, a rule under the header,
// its columns aligned as the delimiter row says, and a cell wider than its
// column wrapped inside it.
void Table(Layout& l, const MarkdownBlocks& md, const MarkdownBlock& b, const Prefixes& p,
           int width) {
  const MarkdownTable& t = md.tables[b.table];
  size_t columns = t.alignments.size();
  for (const auto& row : t.rows) columns = std::max(columns, row.size());
  if (columns == 0 || t.rows.empty()) return;
  const std::vector<int> widths = ColumnWidths(t, columns, width - p.rest_width);
  const auto border = [&](std::string_view left, std::string_view middle,
                          std::string_view right, std::string_view prefix, uint64_t source) {
    store::DocumentLine line = l.Start(prefix);
    AppendLeftFrame(&line, left);
    for (size_t c = 0; c < columns; ++c) {
      line.text += Repeated(kRuleLight, widths[c] + 2);
      line.text += c + 1 < columns ? middle : right;
    }
    l.Add(std::move(line), source);
  };
  static const MarkdownInline kEmpty;
  constexpr std::string_view kBar = "\xE2\x94\x82";  // │
  border("\xE2\x94\x8C", "\xE2\x94\xAC", "\xE2\x94\x90", p.first, t.row_lines[0]);  // ┌┬┐
  for (size_t r = 0; r < t.rows.size(); ++r) {
    std::vector<std::vector<store::DocumentLine>> cells(columns);
    size_t height = 1;
    for (size_t c = 0; c < columns; ++c) {
      cells[c] = CellLines(c < t.rows[r].size() ? t.rows[r][c] : kEmpty, widths[c]);
      height = std::max(height, cells[c].size());
    }
    for (size_t k = 0; k < height; ++k) {
      store::DocumentLine line = l.Start(p.rest);
      for (size_t c = 0; c < columns; ++c) {
        if (c == 0)
          AppendLeftFrame(&line, kBar);
        else
          line.text += kBar;
        line.text += ' ';
        static const store::DocumentLine kNone;
        const store::DocumentLine& piece = k < cells[c].size() ? cells[c][k] : kNone;
        const int room = std::max(widths[c] - Width(piece.text), 0);
        const uint8_t align = c < t.alignments.size() ? t.alignments[c] : 0;
        const int before = align == 'r' ? room : align == 'c' ? room / 2 : 0;
        line.text.append(static_cast<size_t>(before), ' ');
        AppendLine(&line, piece);
        line.text.append(static_cast<size_t>(room - before) + 1, ' ');
      }
      line.text += kBar;
      l.Add(std::move(line), t.row_lines[r]);
    }
    if (r == 0 && t.rows.size() > 1)
      border("\xE2\x94\x9C", "\xE2\x94\xBC", "\xE2\x94\xA4", p.rest, t.row_lines[0] + 1);  // ├┼┤
  }
  border("\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\x98", p.rest, t.row_lines.back());  // └┴┘
}

}  // namespace

LaidOutMarkdown LayOutMarkdown(const MarkdownBlocks& md, int width, int margin,
                               const ImportControl* control, uint64_t done_from, uint64_t span) {
  Layout l;
  l.margin.assign(static_cast<size_t>(std::max(margin, 0)), ' ');
  width = std::max(width, kNarrowest);
  constexpr uint64_t kStep = 1024;  // blocks between looks at the control
  for (uint64_t i = 0; i < md.blocks.size(); ++i) {
    if (control != nullptr && i % kStep == kStep - 1) {
      if (control->Cancelled()) break;
      control->Done(done_from + span * i / md.blocks.size());
    }
    const MarkdownBlock& b = md.blocks[i];
    const Prefixes p = PrefixesOf(md, i, width);
    if (b.gap_before) {
      store::DocumentLine gap = l.Start(p.gap);
      l.Add(std::move(gap), b.source_line);
    }
    switch (b.kind) {
      case MarkdownBlock::Kind::kParagraph: Reflow(l, b.content, p, b.source_line, width); break;
      case MarkdownBlock::Kind::kHeading: {
        std::string title = b.content.text;
        std::replace(title.begin(), title.end(), '\n', ' ');
        l.out.sections.push_back({l.out.lines.size() + 1, title, b.level});
        Reflow(l, b.content, p, b.source_line, width);
        if (b.level <= 2) {
          const int shown = Width(l.out.lines.back().text) - Width(l.margin) - p.rest_width;
          store::DocumentLine rule = l.Start(p.rest);
          rule.text += Repeated(b.level == 1 ? kRuleHeavy : kRuleLight, std::max(shown, 0));
          l.Add(std::move(rule), b.source_line);
        }
        break;
      }
      case MarkdownBlock::Kind::kCode: KeepLines(l, b, p, true); break;
      case MarkdownBlock::Kind::kHtml: KeepLines(l, b, p, false); break;
      case MarkdownBlock::Kind::kRule: {
        store::DocumentLine rule = l.Start(p.first);
        rule.text += Repeated(kRuleLight, std::max(width - p.rest_width, 0));
        l.Add(std::move(rule), b.source_line);
        break;
      }
      case MarkdownBlock::Kind::kTable: Table(l, md, b, p, width); break;
    }
  }
  if (l.out.lines.empty()) {
    l.out.lines.emplace_back();
    l.out.source_lines.push_back(1);
  }
  return std::move(l.out);
}

}  // namespace quire::import
