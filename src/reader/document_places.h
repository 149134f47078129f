// Places in documents: the links on the screen and the one selected, where
// a link leads (a heading of the document, another document opened in place,
// a manual page, or a target shown in full), the history of places that
// Backspace goes back through, and the documents named on the command line
// that ":n" and ":p" move between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/document.h"
#include "viewer/display_rows.h"

namespace quire::import {
struct MarkdownBlocks;
}

namespace quire::reader {

struct Session;

// A link as the screen shows it: bytes [begin, end) of document line `line`.
// A Markdown link has its target; a manual page reference "name(section)"
// names its page instead.
struct LinkSpan {
  uint64_t line = 0;
  uint64_t begin = 0;
  uint64_t end = 0;
  std::string target;
  std::string manual_name;     // a manual page reference: the page's name
  std::string manual_section;  // and its section
  bool operator==(const LinkSpan&) const = default;
};

// What is known of the document the viewer reads, beside the document.
struct DocumentOrigin {
  std::string path;          // the file it was read from; empty for standard input and pages
  bool manual_page = false;  // a formatted manual page: its references are links
  int named = -1;            // its index among the documents named, or -1
};

// A document with what lays it out again for another width: Markdown's
// blocks, the text width its lines are laid out for now, and the source
// line each line starts on.
struct LaidOutDocument {
  std::shared_ptr<store::DocumentStore> document;
  std::shared_ptr<const import::MarkdownBlocks> markdown;
  int markdown_width = 0;
  std::vector<uint64_t> source_lines;
};

// A place to come back to: a document and the row at the top of the pane
// (and the document's own line there, should it be laid out again).
struct HistoryPlace {
  LaidOutDocument shown;
  DocumentOrigin origin;
  viewer::RowPlace top;
  uint64_t top_source = 1;
};

struct Places {
  // The documents named on the command line, in order ("-" standard input),
  // and those of them already read (null until then).
  std::vector<std::string> named;
  std::vector<LaidOutDocument> named_documents;  // kept while another is shown
  std::vector<bool> named_manual;                // which of them are manual pages
  DocumentOrigin origin;
  int last_named = 0;  // the named document shown last, where :n and :p count from
  bool has_selection = false;
  LinkSpan selected;
  std::vector<HistoryPlace> history;
};

// The anchor GitHub gives a heading: lower case, blanks as hyphens, other
// punctuation left out (letters beyond ASCII, digits, "-" and "_" kept).
std::string HeadingAnchor(std::string_view title);
// The line of the heading that `anchor` (without "#") names, or 0: the
// sections are the headings, and a repeated anchor counts "-1", "-2", ...
uint64_t FindAnchor(store::DocumentStore& doc, std::string_view anchor);

// The links on the pane, in screen order: the Markdown links of the document (runs of
// one target next to each other as one), and in a manual page its
// references to other pages.
std::vector<LinkSpan> LinksOnScreen(Session& s);

// The document the viewer reads is set up for the named documents (the
// count note on the bars); call before the first screen.
void StartPlaces(Session& s, std::vector<std::string> named, DocumentOrigin origin);

// Tab and Shift+Tab: selects the next (previous) link on the screen and
// shows it; false when the screen shows no link, so the key scrolls.
bool SelectLink(Session& s, bool forward);
// Esc: drops a selection; false when there was none.
bool CancelSelection(Session& s);
// Paints the selected link over the pane after a redraw, or drops the
// selection once its line left the screen.
void ShowSelection(Session& s);
// Enter: follows the selected link; false when there is none.
bool FollowSelectedLink(Session& s);
// Backspace: back to the last place left by following a link.
void GoBack(Session& s);
// ":" then a second key: "n" the next named document, "p" the previous.
void DocumentCommand(Session& s);

}  // namespace quire::reader
