// Markdown (CommonMark, parsed by cmark-gfm) to manuscript lines: headings of
// levels 1 and 2 open sections, paragraphs, list items and quotes are
// reflowed with hanging indents, code blocks, tables and HTML blocks keep
// their lines as written. The tree is walked without recursion, and the
// indents of deep nesting stop growing where a line would have no room left,
// so that any depth cmark builds is laid out in time and memory linear in the
// document.
#include <cmark-gfm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/charset.h"
#include "import/markdown_blocks.h"
#include "import/markdown_input.h"
#include "import/document_builder.h"
#include "store/manuscript.h"

namespace quire::import {
namespace {

constexpr char kHardBreak = '\n';            // inside an inline run only
constexpr std::string_view kBullet = "\xF9 ";  // ∙
constexpr std::string_view kQuoteBar = "\xB3 ";  // │
constexpr char kRuleHeavy = '\xCD';          // ═
constexpr char kRuleLight = '\xC4';          // ─
constexpr int kNarrowest = 20;               // text columns left however deep the nesting
// The widest indent: deeper quotes and lists add no bar, marker or indent, so
// that kNarrowest columns of text still fit the longest line.
constexpr int kDeepestIndent = kMaxLineLength - kNarrowest;

struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
using Iter = std::unique_ptr<cmark_iter, IterDeleter>;

struct Markdown {
  DocumentBuilder* b = nullptr;
  std::vector<std::string_view> source_lines;  // the document, front matter blanked
  // The blank line between two blocks waits for the second block's first
  // line, so that a block that shows nothing (a comment) leaves no gap.
  bool blank_pending = false;
  std::string blank;
};

std::string_view Literal(cmark_node* n) {
  const char* s = cmark_node_get_literal(n);
  return s ? std::string_view(s) : std::string_view();
}

ReplacementLog& Log(Markdown& m) { return m.b->doc->report.replaced; }

// The text of a node's inlines, without styles, for titles and comparisons.
void PlainText(cmark_node* n, std::string* out) {
  Iter it(cmark_iter_new(n));
  for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* c = cmark_iter_get_node(it.get());
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (c != n) out->append(Literal(c));
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        if (c != n) out->push_back(' ');
        break;
      default: break;
    }
  }
}

std::string StoredPlainText(cmark_node* n) {
  std::string utf8, stored;
  PlainText(n, &utf8);
  ReplacementLog ignored;
  ConvertText(utf8, 0, &stored, &ignored);
  return stored;
}

constexpr std::string_view kImageOpen = "[image: ";

// The inlines of a block as one run of stored bytes: style codes in place,
// hard breaks as kHardBreak; *line follows the document line. A styled span
// is written straight into the run between its codes, an image's
// alternative text between "[image: " and "]". A bold run (a heading's) is
// bold from its start to its end.
void InlineRun(Markdown& m, cmark_node* n, int* line, std::string* run, bool all_bold = false) {
  // The text without styles so far, so that a link compares its own text
  // with its target without walking it again.
  std::string plain;
  // Per open link the start of its text in plain; per open image the end of
  // its opening "[image: " in the run.
  std::vector<size_t> open;
  // Spans of one style nest (emphasis inside emphasis); the style's codes
  // are written only where its outermost span opens and closes, so that an
  // inner span's end does not end the outer one.
  int italic = 0, bold = 0, underline = 0;
  const auto style = [&](int* depth, bool enter, uint8_t on, uint8_t off) {
    if (enter ? (*depth)++ == 0 : --*depth == 0) run->push_back(static_cast<char>(enter ? on : off));
  };
  if (all_bold) style(&bold, true, store::kBoldOn, store::kBoldOff);
  Iter it(cmark_iter_new(n));
  for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
    cmark_node* c = cmark_iter_get_node(it.get());
    if (c == n) continue;
    const bool enter = ev == CMARK_EVENT_ENTER;
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        ConvertText(Literal(c), *line, run, &Log(m));
        plain += Literal(c);
        break;
      case CMARK_NODE_SOFTBREAK:
        run->push_back(' ');
        plain.push_back(' ');
        ++*line;
        break;
      case CMARK_NODE_LINEBREAK:
        run->push_back(kHardBreak);
        plain.push_back(' ');
        ++*line;
        break;
      case CMARK_NODE_EMPH: style(&italic, enter, store::kItalicOn, store::kItalicOff); break;
      case CMARK_NODE_STRONG: style(&bold, enter, store::kBoldOn, store::kBoldOff); break;
      case CMARK_NODE_LINK: {
        style(&underline, enter, store::kUnderlineOn, store::kUnderlineOff);
        if (enter) {
          open.push_back(plain.size());
          break;
        }
        // The target follows in brackets unless the text already says it
        // or it points inside the document.
        const std::string_view url = cmark_node_get_url(c) ? cmark_node_get_url(c) : "";
        const std::string_view text = std::string_view(plain).substr(open.back());
        open.pop_back();
        const bool says_it = text == url || (url.starts_with("mailto:") && url.substr(7) == text);
        if (!url.empty() && url[0] != '#' && !says_it) {
          *run += " [";
          ConvertText(url, *line, run, &Log(m));
          run->push_back(']');
        }
        break;
      }
      case CMARK_NODE_IMAGE:
        if (enter) {
          *run += kImageOpen;
          open.push_back(run->size());
        } else if (run->size() == open.back()) {
          // No alternative text.
          run->resize(open.back() - kImageOpen.size());
          *run += "[image]";
          open.pop_back();
        } else {
          run->push_back(']');
          open.pop_back();
        }
        break;
      default: break;
    }
  }
  if (all_bold) style(&bold, false, store::kBoldOn, store::kBoldOff);
}

bool Add(Markdown& m, std::string stored, int line) {
  if (m.blank_pending) {
    m.blank_pending = false;
    if (!m.b->doc->source.image.lines.empty()) {
      // A section that waits begins at the block's line, not at the gap.
      const bool section = m.b->section_pending;
      m.b->section_pending = false;
      AddLine(*m.b, m.blank, line);
      m.b->section_pending = section;
    }
  }
  return AddLine(*m.b, std::move(stored), line);
}

void BlankBetween(Markdown& m, const std::string& rest) {
  std::string blank = rest;
  while (!blank.empty() && blank.back() == ' ') blank.pop_back();
  m.blank_pending = true;
  m.blank = std::move(blank);
}

std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lays a run out in lines of at most kMarkdownWidth columns, breaking only
// between words; a word wider than the room left is broken where it meets
// the edge. Styles open at a break are closed at the line's end and opened
// again after the next line's indent.
void Reflow(Markdown& m, std::string_view run, const std::string& first, const std::string& rest,
            int line) {
  StyleState style;
  // Each line starts with room for a full line, so that the words appended
  // to it rarely move it.
  const auto start_line = [&](const std::string& prefix) {
    std::string s;
    s.reserve(prefix.size() + kMarkdownWidth + 16);
    s += prefix;
    s += OpeningCodes(style);
    return s;
  };
  std::string current = start_line(first);
  int width = VisibleWidth(first);
  bool has_word = false;
  const auto room = [&](const std::string& prefix) {
    const int r = kMarkdownWidth - VisibleWidth(prefix);
    return r < kNarrowest ? kNarrowest : r;
  };
  const int limit_first = VisibleWidth(first) + room(first);
  const int limit_rest = VisibleWidth(rest) + room(rest);
  int limit = limit_first;
  const auto flush = [&]() {
    current += ClosingCodes(style);
    Add(m, TrimmedRight(std::move(current)), line);
    current = start_line(rest);
    width = VisibleWidth(rest);
    limit = limit_rest;
    has_word = false;
  };
  size_t pos = 0;
  while (pos < run.size() && !m.b->full) {
    if (run[pos] == ' ') {
      ++pos;
      continue;
    }
    if (run[pos] == kHardBreak) {
      flush();
      ++pos;
      continue;
    }
    // The word, its width and whether it holds a style code, in one pass.
    size_t end = pos;
    int word_width = 0;
    bool styled = false;
    for (; end < run.size() && run[end] != ' ' && run[end] != kHardBreak; ++end) {
      const uint8_t b = static_cast<uint8_t>(run[end]);
      if (b == store::kTab) {
        word_width += 8;
      } else if (store::IsStyleCode(b)) {
        styled = true;
      } else {
        ++word_width;
      }
    }
    std::string_view word = run.substr(pos, end - pos);
    pos = end;
    if (has_word && width + 1 + word_width > limit) flush();
    if (has_word) {
      current.push_back(' ');
      ++width;
    }
    // A word wider than the whole line is broken at the edge.
    while (width + word_width > limit) {
      size_t take = 0;
      int taken = 0;
      while (take < word.size() && width + taken < limit) {
        const uint8_t b = static_cast<uint8_t>(word[take]);
        if (!store::IsStyleCode(b)) ++taken;
        TrackStyle(&style, b);
        ++take;
      }
      current.append(word.substr(0, take));
      word.remove_prefix(take);
      word_width -= taken;
      width += taken;
      flush();
    }
    if (styled)
      for (const char ch : word) TrackStyle(&style, static_cast<uint8_t>(ch));
    current.append(word);
    width += word_width;
    has_word = true;
  }
  if (has_word) {
    current += ClosingCodes(style);
    Add(m, TrimmedRight(std::move(current)), line);
  }
}

// Lines kept as written, each after the indent of its place.
void KeepLines(Markdown& m, std::string_view text, const std::string& first,
               const std::string& rest, int line) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  bool is_first = true;
  size_t start = 0;
  while (start <= text.size() && !m.b->full) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view source_line = text.substr(start, end - start);
    if (source_line.ends_with('\r')) source_line.remove_suffix(1);
    std::string stored = is_first ? first : rest;
    ConvertLineExpandingTabs(source_line, line, &stored, &Log(m));
    Add(m, TrimmedRight(std::move(stored)), line);
    is_first = false;
    ++line;
    start = end + 1;
    if (end == text.size()) break;
  }
}

// Line l of a paragraph that may be a table, as written, without the
// indent of its place: the first line from the paragraph's column; the
// others lose at most as many leading blanks and quote marks as that, so
// that a row written further left (a lazy continuation, a delimiter row at
// the margin) keeps all its characters.
std::string_view TableRow(Markdown& m, cmark_node* n, int l) {
  std::string_view row = m.source_lines[l - 1];
  if (row.ends_with('\r')) row.remove_suffix(1);
  const size_t indent = static_cast<size_t>(cmark_node_get_start_column(n) - 1);
  if (l == cmark_node_get_start_line(n)) {
    row.remove_prefix(indent < row.size() ? indent : row.size());
    return row;
  }
  size_t skip = 0;
  while (skip < indent && skip < row.size() &&
         (row[skip] == ' ' || row[skip] == '\t' || row[skip] == '>'))
    ++skip;
  row.remove_prefix(skip);
  return row;
}

// A paragraph whose second line is a table's delimiter row: | --- | :-: |.
bool IsTable(Markdown& m, cmark_node* n) {
  const int start = cmark_node_get_start_line(n), end = cmark_node_get_end_line(n);
  if (end <= start || end > static_cast<int>(m.source_lines.size())) return false;
  const std::string_view first = TableRow(m, n, start);
  const std::string_view delimiter = TableRow(m, n, start + 1);
  bool dash = false, bar = first.find('|') != std::string_view::npos;
  for (const char ch : delimiter) {
    if (ch == '-') {
      dash = true;
    } else if (ch == '|') {
      bar = true;
    } else if (ch != ':' && ch != ' ' && ch != '\t') {
      return false;
    }
  }
  return dash && bar;
}

void TableLines(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const int start = cmark_node_get_start_line(n), end = cmark_node_get_end_line(n);
  for (int l = start; l <= end && !m.b->full; ++l) {
    std::string stored = l == start ? first : rest;
    ConvertLineExpandingTabs(TableRow(m, n, l), l, &stored, &Log(m));
    Add(m, TrimmedRight(std::move(stored)), l);
  }
}

void Heading(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const int level = cmark_node_get_heading_level(n);
  int line = cmark_node_get_start_line(n);
  const std::string title = StoredPlainText(n);
  SetTitle(*m.b, title);
  if (level <= 2) StartSection(*m.b, title);
  std::string run;
  InlineRun(m, n, &line, &run, true);
  const size_t before = m.b->doc->source.image.lines.size();
  Reflow(m, run, first, rest, cmark_node_get_start_line(n));
  if (level <= 2 && m.b->doc->source.image.lines.size() > before) {
    const int width = VisibleWidth(m.b->doc->source.image.lines.back()) - VisibleWidth(rest);
    Add(m, rest + std::string(width > 0 ? width : 0, level == 1 ? kRuleHeavy : kRuleLight),
        cmark_node_get_start_line(n));
  }
}

// A block that holds no other blocks, laid out after its indents.
void Leaf(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const int line = cmark_node_get_start_line(n);
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH: {
      if (IsTable(m, n)) {
        TableLines(m, n, first, rest);
        break;
      }
      std::string run;
      int l = line;
      InlineRun(m, n, &l, &run);
      Reflow(m, run, first, rest, line);
      break;
    }
    case CMARK_NODE_HEADING: Heading(m, n, first, rest); break;
    case CMARK_NODE_CODE_BLOCK: KeepLines(m, Literal(n), first, rest, line + 1); break;
    case CMARK_NODE_HTML_BLOCK: {
      const std::string_view html = Literal(n);
      if (!html.starts_with("<!--")) KeepLines(m, html, first, rest, line);
      break;
    }
    case CMARK_NODE_THEMATIC_BREAK: {
      const int width = kMarkdownWidth - VisibleWidth(rest);
      Add(m, first + std::string(width > 0 ? width : 0, kRuleLight), line);
      break;
    }
    default: break;
  }
}

bool IsLeaf(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK: return true;
    default: return false;
  }
}

// Whether a container's children go without blank lines between them: a
// tight list's items and the blocks inside them.
bool Tight(cmark_node* container) {
  if (cmark_node_get_type(container) == CMARK_NODE_ITEM) container = cmark_node_parent(container);
  return cmark_node_get_type(container) == CMARK_NODE_LIST &&
         cmark_node_get_list_tight(container) != 0;
}

// Lays out the blocks inside the document: each container's children after
// its indents, a blank line between them unless the list is tight, the first
// child taking the container's first-line indent. The walk follows the
// tree's own links, never the call stack, and holds nothing per level but
// the indents, which stop growing at kDeepestIndent: deeper quotes and items
// add no bar, marker or indent. A list keeps its next item's number as its
// user data.
void Blocks(Markdown& m, cmark_node* root) {
  // The first line's indent of the block laid out next, and the others'.
  std::string first, rest;
  // The containers that added to the indents, with the size rest had before.
  std::vector<std::pair<cmark_node*, size_t>> indented;
  const auto indent = [&](cmark_node* container, std::string_view first_mark,
                          std::string_view rest_mark) {
    if (VisibleWidth(rest) + VisibleWidth(rest_mark) > kDeepestIndent) return;
    indented.emplace_back(container, rest.size());
    first += first_mark;
    rest += rest_mark;
  };
  const auto leave = [&](cmark_node* container) {
    if (indented.empty() || indented.back().first != container) return;
    rest.resize(indented.back().second);
    indented.pop_back();
  };
  cmark_node* n = cmark_node_first_child(root);
  while (n != nullptr && !m.b->full) {
    cmark_node* parent = cmark_node_parent(n);
    if (cmark_node_previous(n) != nullptr) {
      if (!Tight(parent)) BlankBetween(m, rest);
      first = rest;
    }
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_LIST:
        cmark_node_set_user_data(
            n, reinterpret_cast<void*>(static_cast<intptr_t>(cmark_node_get_list_start(n))));
        break;
      case CMARK_NODE_ITEM: {
        std::string marker(kBullet);
        if (cmark_node_get_list_type(parent) == CMARK_ORDERED_LIST) {
          const intptr_t number = reinterpret_cast<intptr_t>(cmark_node_get_user_data(parent));
          cmark_node_set_user_data(parent, reinterpret_cast<void*>(number + 1));
          marker = std::to_string(number) +
                   (cmark_node_get_list_delim(parent) == CMARK_PAREN_DELIM ? ") " : ". ");
        }
        indent(n, marker, std::string(marker.size(), ' '));
        if (cmark_node_first_child(n) == nullptr)
          Add(m, TrimmedRight(first), cmark_node_get_start_line(n));
        break;
      }
      case CMARK_NODE_BLOCK_QUOTE: indent(n, kQuoteBar, kQuoteBar); break;
      default:
        if (IsLeaf(n)) Leaf(m, n, first, rest);
        break;
    }
    if (!IsLeaf(n) && cmark_node_first_child(n) != nullptr) {
      n = cmark_node_first_child(n);
      continue;
    }
    // Up to the next block: out of every container that ends here.
    for (;;) {
      leave(n);
      if (cmark_node_next(n) != nullptr) {
        n = cmark_node_next(n);
        break;
      }
      n = cmark_node_parent(n);
      if (n == root) {
        n = nullptr;
        break;
      }
    }
  }
}

}  // namespace

void ImportMarkdown(std::string_view text, DocumentBuilder& b) {
  b.doc->source.image.left_margin = kMarkdownMargin;
  std::string blanked;
  const std::string_view parsed = WithoutFrontMatter(text, &blanked);
  std::string defused;
  const std::string_view cmark_input = DefuseImageOpeners(parsed, &defused);
  std::unique_lock<std::mutex> step(ParserStepLock());
  std::unique_ptr<cmark_node, NodeDeleter> root(
      cmark_parse_document(cmark_input.data(), cmark_input.size(), CMARK_OPT_DEFAULT));
  step.unlock();
  if (!root) return;
  Markdown m;
  m.b = &b;
  size_t start = 0;
  const std::string_view all = parsed;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    m.source_lines.push_back(all.substr(start, end - start));
    if (end == all.size()) break;
    start = end + 1;
  }
  Blocks(m, root.get());
}

}  // namespace quire::import
