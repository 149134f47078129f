// Markdown (CommonMark, parsed by cmark) to manuscript lines: headings of
// levels 1 and 2 open sections, paragraphs, list items and quotes are
// reflowed with hanging indents, code blocks, tables and HTML blocks keep
// their lines as written.
#include <cmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/charset.h"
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

struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};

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
  for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE: out->append(Literal(c)); break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK: out->push_back(' '); break;
      case CMARK_NODE_HTML_INLINE: break;
      default: PlainText(c, out); break;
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

void Wrap(std::string* run, uint8_t on, uint8_t off, const std::string& inner) {
  run->push_back(static_cast<char>(on));
  *run += inner;
  run->push_back(static_cast<char>(off));
}

// The inlines of a block as one run of stored bytes: style codes in place,
// hard breaks as kHardBreak; *line follows the document line.
void InlineRun(Markdown& m, cmark_node* n, int* line, std::string* run) {
  for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
    switch (cmark_node_get_type(c)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE: ConvertText(Literal(c), *line, run, &Log(m)); break;
      case CMARK_NODE_SOFTBREAK:
        run->push_back(' ');
        ++*line;
        break;
      case CMARK_NODE_LINEBREAK:
        run->push_back(kHardBreak);
        ++*line;
        break;
      case CMARK_NODE_HTML_INLINE: break;
      // A styled span is written straight into the run between its codes.
      case CMARK_NODE_EMPH:
        run->push_back(static_cast<char>(store::kItalicOn));
        InlineRun(m, c, line, run);
        run->push_back(static_cast<char>(store::kItalicOff));
        break;
      case CMARK_NODE_STRONG:
        run->push_back(static_cast<char>(store::kBoldOn));
        InlineRun(m, c, line, run);
        run->push_back(static_cast<char>(store::kBoldOff));
        break;
      case CMARK_NODE_LINK: {
        run->push_back(static_cast<char>(store::kUnderlineOn));
        InlineRun(m, c, line, run);
        run->push_back(static_cast<char>(store::kUnderlineOff));
        // The target follows in brackets unless the text already says it
        // or it points inside the document.
        const std::string_view url = cmark_node_get_url(c) ? cmark_node_get_url(c) : "";
        std::string text;
        PlainText(c, &text);
        if (!url.empty() && url[0] != '#' && text != url && "mailto:" + text != url) {
          *run += " [";
          ConvertText(url, *line, run, &Log(m));
          run->push_back(']');
        }
        break;
      }
      case CMARK_NODE_IMAGE: {
        std::string alt;
        InlineRun(m, c, line, &alt);
        *run += alt.empty() ? std::string("[image]") : "[image: " + alt + "]";
        break;
      }
      default: InlineRun(m, c, line, run); break;
    }
  }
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

// A paragraph whose second line is a table's delimiter row: | --- | :-: |.
bool IsTable(Markdown& m, cmark_node* n) {
  const int start = cmark_node_get_start_line(n), end = cmark_node_get_end_line(n);
  if (end <= start || end > static_cast<int>(m.source_lines.size())) return false;
  const std::string_view first = m.source_lines[start - 1];
  const std::string_view delimiter = m.source_lines[start];
  bool dash = false, bar = first.find('|') != std::string_view::npos;
  for (const char ch : delimiter) {
    if (ch == '-') {
      dash = true;
    } else if (ch == '|') {
      bar = true;
    } else if (ch != ':' && ch != ' ' && ch != '\t' && ch != '\r') {
      return false;
    }
  }
  return dash && bar;
}

void TableLines(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const int start = cmark_node_get_start_line(n), end = cmark_node_get_end_line(n);
  const size_t indent = static_cast<size_t>(cmark_node_get_start_column(n) - 1);
  for (int l = start; l <= end && !m.b->full; ++l) {
    std::string_view source_line = m.source_lines[l - 1];
    if (source_line.ends_with('\r')) source_line.remove_suffix(1);
    source_line.remove_prefix(indent < source_line.size() ? indent : source_line.size());
    std::string stored = l == start ? first : rest;
    ConvertLineExpandingTabs(source_line, l, &stored, &Log(m));
    Add(m, TrimmedRight(std::move(stored)), l);
  }
}

void Block(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest);

// The blocks inside a container: a blank line between them unless the list
// is tight; the first takes the container's first-line indent.
void Children(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest,
              bool tight) {
  bool is_first = true;
  for (cmark_node* c = cmark_node_first_child(n); c && !m.b->full; c = cmark_node_next(c)) {
    if (!is_first && !tight) BlankBetween(m, rest);
    Block(m, c, is_first ? first : rest, rest);
    is_first = false;
  }
}

void Heading(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const int level = cmark_node_get_heading_level(n);
  int line = cmark_node_get_start_line(n);
  const std::string title = StoredPlainText(n);
  SetTitle(*m.b, title);
  if (level <= 2) StartSection(*m.b, title);
  std::string run, inner;
  InlineRun(m, n, &line, &inner);
  Wrap(&run, store::kBoldOn, store::kBoldOff, inner);
  const size_t before = m.b->doc->source.image.lines.size();
  Reflow(m, run, first, rest, cmark_node_get_start_line(n));
  if (level <= 2 && m.b->doc->source.image.lines.size() > before) {
    const int width = VisibleWidth(m.b->doc->source.image.lines.back()) - VisibleWidth(rest);
    Add(m, rest + std::string(width > 0 ? width : 0, level == 1 ? kRuleHeavy : kRuleLight),
        cmark_node_get_start_line(n));
  }
}

void List(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
  const bool tight = cmark_node_get_list_tight(n) != 0;
  const bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
  const char delimiter = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ')' : '.';
  int number = cmark_node_get_list_start(n);
  bool is_first = true;
  for (cmark_node* item = cmark_node_first_child(n); item && !m.b->full;
       item = cmark_node_next(item)) {
    if (!is_first && !tight) BlankBetween(m, rest);
    const std::string marker =
        ordered ? std::to_string(number++) + delimiter + " " : std::string(kBullet);
    const std::string hanging(marker.size(), ' ');
    if (cmark_node_first_child(item) == nullptr) {
      Add(m, TrimmedRight((is_first ? first : rest) + marker), cmark_node_get_start_line(item));
    } else {
      Children(m, item, (is_first ? first : rest) + marker, rest + hanging, tight);
    }
    is_first = false;
  }
}

void Block(Markdown& m, cmark_node* n, const std::string& first, const std::string& rest) {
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
    case CMARK_NODE_BLOCK_QUOTE:
      Children(m, n, first + std::string(kQuoteBar), rest + std::string(kQuoteBar), false);
      break;
    case CMARK_NODE_LIST: List(m, n, first, rest); break;
    default: Children(m, n, first, rest, false); break;
  }
}

// Blanks a front matter block (--- to --- or ..., at the very start) so that
// the parser never sees it; the line numbers stay. The text itself when it
// has none; else the blanked copy, held in *blanked.
std::string_view WithoutFrontMatter(std::string_view text, std::string* blanked) {
  if (!(text.starts_with("---\n") || text.starts_with("---\r\n"))) return text;
  size_t pos = text.find('\n') + 1;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l == "---" || l == "...") {
      blanked->assign(text);
      for (size_t i = 0; i < end; ++i)
        if ((*blanked)[i] != '\n') (*blanked)[i] = ' ';
      return *blanked;
    }
    pos = end + 1;
  }
  return text;
}

}  // namespace

void ImportMarkdown(std::string_view text, DocumentBuilder& b) {
  b.doc->source.image.left_margin = kMarkdownMargin;
  std::string blanked;
  const std::string_view parsed = WithoutFrontMatter(text, &blanked);
  std::unique_ptr<cmark_node, NodeDeleter> root(
      cmark_parse_document(parsed.data(), parsed.size(), CMARK_OPT_DEFAULT));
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
  Children(m, root.get(), "", "", false);
}

}  // namespace quire::import
