// Markdown kept as its blocks, and laid out for a width.
//
// ParseMarkdown reads GitHub-flavoured Markdown with cmark-gfm (tables,
// strikethrough, task lists, autolinks and footnotes by the library) into
// blocks: headings, paragraphs with their inline styles, code and HTML
// blocks, rules and tables, each inside the chain of quotes and list items
// that holds it. LayOutMarkdown lays the blocks out for a width as document
// lines, so that the same blocks can be laid out again for another width.
//
// The layout (the look of today's pane of 80 columns, width 78 and margin 2):
//   - every line not empty begins with the margin's blanks;
//   - paragraphs, list items, quotes and headings are reflowed to the width,
//     breaking only between words; a word wider than the line is broken at
//     its edge; a hard line break ends a line;
//   - list items hang under their marker, "∙ " or "1. " ("1) "), a task
//     "∙ [ ] " or "∙ [x] ", a footnote "[1] "; quotes stand behind "│ ";
//     nested lists and quotes indent further, up to where 20 columns of text
//     are left (deeper ones add no indent);
//   - headings are bold, level 1 underlined with "═", level 2 with "─";
//   - code blocks keep their lines as written, two columns further in and
//     in the code style; HTML blocks keep theirs as written (HTML comments
//     are left out); a rule is a line of "─";
//   - tables are drawn in box lines ("┌─┬─┐", "│", "├─┼─┤", "└─┴─┘") with
//     their columns aligned; a table wider than the width narrows its widest
//     columns and wraps their cells inside them, never a column dropped nor
//     a cell cut (a table of many columns stays wider than the width); each
//     of its lines carries store::kNoWrap on its left frame, so that such a
//     table is chopped and moved sideways as a whole rather than wrapped;
//   - a blank line stands between blocks, but between the items of a tight
//     list and the blocks inside them;
//   - links show their text as a link, followed by the target in brackets
//     unless the text is the target or it points inside the document;
//     images show "[image: ALT]", footnote references "[1]".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_control.h"
#include "store/document.h"

namespace quire::import {

inline constexpr uint32_t kNoContainer = UINT32_MAX;

// A quote or a list item (a footnote is an item with its number as marker).
struct MarkdownContainer {
  enum class Kind : uint8_t { kQuote, kItem };
  Kind kind = Kind::kQuote;
  uint32_t parent = kNoContainer;
  // The block whose first line shows the item's marker: the first inside it.
  uint64_t first_block = 0;
  std::string marker;  // an item's marker with its blank; a quote's bar
};

// Inline text of one paragraph, heading or table cell: the text as shown,
// with a blank for each soft line break and '\n' for each hard one; the style
// runs over it (links index MarkdownBlocks::links); and the offsets of the
// breaks, each of which begins the next source line.
struct MarkdownInline {
  std::string text;
  std::vector<store::StyleRun> runs;
  std::vector<uint64_t> breaks;
};

struct MarkdownTable {
  // Per column: 'l', 'c', 'r' or 0 (not given: left).
  std::vector<uint8_t> alignments;
  std::vector<std::vector<MarkdownInline>> rows;  // the header row first
  std::vector<uint64_t> row_lines;                // each row's source line
};

struct MarkdownBlock {
  enum class Kind : uint8_t { kParagraph, kHeading, kCode, kHtml, kRule, kTable };
  Kind kind = Kind::kParagraph;
  uint8_t level = 0;        // a heading's, 1..6
  bool gap_before = false;  // a blank line before it
  uint32_t container = kNoContainer;  // the innermost quote or item holding it
  uint64_t source_line = 1;  // the line it starts on (a fenced code block: its first code line)
  // Paragraphs and headings: inline text. Code and HTML: the lines as written,
  // each ended by '\n'.
  MarkdownInline content;
  uint32_t table = 0;  // kTable: index into MarkdownBlocks::tables
};

struct MarkdownBlocks {
  std::vector<MarkdownContainer> containers;
  std::vector<MarkdownBlock> blocks;
  std::vector<MarkdownTable> tables;
  std::vector<std::string> links;
  // From the front matter's "title:", else the first heading; may be empty.
  std::string title;
};

// Parses a document. A front matter block (--- to --- or ... at the very
// start) is no text; only its title is read. Deep nesting of any kind is
// read in time and memory linear in the document. With runs_to_end, it is
// set when a fenced code block or an HTML block runs on to the text's end
// unclosed: for a first part of a document, a sign that it was cut inside.
// With control, the text is fed in pieces and progress told; once cancel is
// seen the result is incomplete (the caller looks at control.Cancelled()).
// The blocks are the same as from a text fed at once.
// The parser library keeps its extensions' special characters in tables
// of the whole process, which each of its steps sets and clears again: a
// step (feeding a piece, finishing) holds this lock, so that parses on two
// threads (a first part shown while another document's whole is read)
// never see each other's tables half set.
std::mutex& ParserStepLock();

MarkdownBlocks ParseMarkdown(std::string_view text, bool* runs_to_end = nullptr,
                             const ImportControl* control = nullptr);

struct LaidOutMarkdown {
  std::vector<store::DocumentLine> lines;
  std::vector<uint64_t> source_lines;  // the source line each line starts on
  std::vector<store::Section> sections;  // one per heading, its level kept
};

// Lays the blocks out in lines of at most width columns of text (a long word,
// a code line or a wide table may go beyond), behind margin blanks. Always at
// least one line.
// With control, progress is told from `done_from` to `done_from + span`
// and a cancel ends it early (an incomplete layout).
LaidOutMarkdown LayOutMarkdown(const MarkdownBlocks& blocks, int width, int margin,
                               const ImportControl* control = nullptr, uint64_t done_from = 0,
                               uint64_t span = 0);

}  // namespace quire::import
