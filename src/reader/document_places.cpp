// Links, places and the named documents: what Tab selects, where Enter
// leads, what Backspace comes back to, and ":n" / ":p".
#include "reader/document_places.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include <utf8proc.h>

#include "base/unicode_text.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "import/document_import.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "reader/command_loop.h"
#include "reader/manual_page.h"
#include "reader/open_document.h"
#include "reader/remembered_places.h"
#include "reader/document_view.h"
#include "reader/session.h"
#include "reader/whole_document.h"
#include "viewer/document_cells.h"
#include "viewer/prompt_line.h"
#include "viewer/document_line_layout.h"
#include "viewer/menu_entries.h"
#include "viewer/pane.h"

namespace quire::reader {
namespace {

namespace key = platform::key;

// The number of the document among those named, as the bars say it.
void SetCountNote(Session& s) {
  const Places& p = s.places;
  s.viewer.document_count_note =
      p.named.size() > 1 && p.origin.named >= 0
          ? std::to_string(p.origin.named + 1) + " of " + std::to_string(p.named.size())
          : "";
}

// The document shown now, with what lays it out.
LaidOutDocument Shown(const Session& s) {
  return LaidOutDocument{s.document, s.markdown, s.markdown_width, s.viewer.source_lines};
}

// The viewer reads `shown` from its first line, laid out for the screen's
// width; nothing is drawn yet (ShowAt does). The search keeps its text for
// the new document and starts over in it.
void Install(Session& s, LaidOutDocument shown, DocumentOrigin origin) {
  viewer::Viewer& vw = s.viewer;
  // A whole import under way goes on for the document left, kept with it;
  // so does an input still coming, read on when it is shown again.
  LeaveWholeDocument(s);
  if (s.input != nullptr && s.document != nullptr)
    s.inputs[s.document] = Session::KeptInput{std::move(s.input), s.growing};
  s.input = nullptr;
  s.growing = nullptr;
  s.following = false;
  s.document = std::move(shown.document);
  EnterWholeDocument(s);
  for (auto it = s.inputs.begin(); it != s.inputs.end();)
    it = it->first.expired() ? s.inputs.erase(it) : std::next(it);
  if (const auto it = s.inputs.find(std::weak_ptr<store::DocumentStore>(s.document));
      it != s.inputs.end()) {
    s.input = std::move(it->second.input);
    s.growing = it->second.growing;
    s.inputs.erase(it);
  }
  s.markdown = std::move(shown.markdown);
  s.markdown_width = shown.markdown_width;
  vw.source_lines = std::move(shown.source_lines);
  vw.document = s.document.get();
  s.places.origin = std::move(origin);
  // Following follows this document's own file.
  s.path = s.places.origin.path;
  if (s.places.origin.named >= 0) s.places.last_named = s.places.origin.named;
  s.places.has_selection = false;
  viewer::ViewState& v = vw.view;
  v.TotalLines = vw.document->LineCount();
  v.HorizontalOffset = 0;
  vw.no_wrap_offset = 0;
  vw.widest_line_known = false;
  vw.MenuSelection = 1;
  viewer::ForgetRows(vw);
  viewer::SetTop(vw, {1, 0});
  viewer::CollectMenuEntries(vw);
  LayOutForScreen(s);
  s.search.LastFoundLine = 0;
  s.search.found_end = 0;
  s.search.range = {1, v.TotalLines};
  s.output.range = {1, v.TotalLines};
  SetCountNote(s);
  // A large plain text opened later shows its first screen first too.
  CountLinesBeside(s);
}

// The pane from `top` (within the document), the bars and the pane drawn.
// A document shown in part sends its first screen, then imports its whole
// beside the reader; one whose part cannot fill a pane from the top waits
// for the whole visibly.
void ShowAt(Session& s, viewer::RowPlace top) {
  viewer::Viewer& vw = s.viewer;
  top.line = std::clamp<uint64_t>(top.line, 1, std::max<uint64_t>(vw.view.TotalLines, 1));
  viewer::SetTop(vw, top);
  if (!TakeWholeDone(s)) {
    viewer::DrawBars(vw);
    viewer::RedrawPane(vw);
  }
  ImportWholeBesideReader(s);
  if (!PartHoldsPaneFrom(s, top.line)) WaitForWholeDocument(s);
}

// The place the viewer stands on now, for the history.
HistoryPlace Here(const Session& s) {
  const viewer::RowPlace top = viewer::TopPlace(s.viewer);
  return HistoryPlace{Shown(s), s.places.origin, top, KeptSourceLine(s.viewer, top.line)};
}

// The top that shows line n (from 1) on the pane's first row; 0 is the top.
viewer::RowPlace TopFor(uint64_t line) { return {std::max<uint64_t>(line, 1), 0}; }

// Documents opened later stream as the first does (a compressed plain text
// shows its first screen before it is all decompressed), unless the run
// finishes its work before each key (a scripted run), which reads them
// whole.
bool StreamLater(Session& s) {
  return !viewer::Machine(s.viewer).backend->FinishesWorkBeforeKeys();
}

// A document opened by OpenDocument for a screen of `columns`; one opened
// with only its first part keeps the import of its whole in the session,
// for when it is shown.
LaidOutDocument FromOpened(Session& s, OpenedDocument& opened, int columns) {
  LaidOutDocument d;
  d.document = std::shared_ptr<store::DocumentStore>(std::move(opened.document));
  d.markdown = std::move(opened.markdown);
  d.markdown_width = d.markdown != nullptr ? columns - import::kMarkdownMargin : 0;
  d.source_lines = std::move(opened.source_lines);
  if (opened.import_whole != nullptr)
    s.wholes[d.document] =
        Session::KeptWhole{std::move(opened.import_whole), 0, nullptr, nullptr, 0};
  if (opened.styled_whole != nullptr) s.styled_wholes[d.document] = std::move(opened.styled_whole);
  if (opened.input != nullptr)
    s.inputs[d.document] = Session::KeptInput{std::move(opened.input), opened.growing};
  return d;
}

// A message on the bottom rows in the prompt colour, as many rows as the
// text needs (a long address stays whole), until a key is pressed; then
// the screen as it was.
void ShowMessage(Session& s, std::string_view text) {
  viewer::Viewer& vw = s.viewer;
  platform::Pc& pc = viewer::Machine(vw);
  const int columns = vw.view.ScreenColumns;
  const int width = std::max(columns - 2, 1);
  std::vector<std::string_view> pieces;
  std::string_view rest = text;
  while (!rest.empty() && static_cast<int>(pieces.size()) < vw.view.ScreenRows - 1) {
    size_t take = CutAtColumn(rest, static_cast<size_t>(width)).byte;
    if (take == 0) take = std::min<size_t>(rest.size(), 1);
    pieces.push_back(rest.substr(0, take));
    rest.remove_prefix(take);
  }
  if (pieces.empty()) pieces.emplace_back();
  const viewer::CellLook look = viewer::AttrLook(vw.palette.PromptAttr);
  std::vector<console::DocumentCell> cells;
  const int first_row = vw.view.ScreenRows - static_cast<int>(pieces.size()) + 1;
  for (size_t k = 0; k < pieces.size(); ++k) {
    cells.assign(1, viewer::BlankCell(look));
    viewer::AppendTextCells(pc, pieces[k], width, look, cells);
    cells.resize(static_cast<size_t>(columns), viewer::BlankCell(look));
    console::PutCells(vw.services, 1, first_row + static_cast<int>(k), cells);
  }
  console::ReadKeyEvent(vw.services);
  viewer::DrawBars(vw);
  if (pieces.size() > 1) viewer::RedrawPane(vw);
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t k = 0; k < end.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + k])) != end[k])
      return false;
  }
  return true;
}

// A target that names a document of this machine: no scheme ("https:",
// "mailto:"), a path ending in .md, .markdown or .txt, and perhaps an anchor.
bool IsDocumentLink(std::string_view target, std::string* path, std::string* anchor) {
  const size_t hash = target.find('#');
  const std::string_view file = target.substr(0, hash);
  if (file.empty()) return false;
  const size_t colon = file.find(':');
  if (colon != std::string_view::npos && file.find('/') > colon) return false;  // a scheme
  if (!EndsWithNoCase(file, ".md") && !EndsWithNoCase(file, ".markdown") &&
      !EndsWithNoCase(file, ".txt"))
    return false;
  *path = std::string(file);
  *anchor = hash == std::string_view::npos ? "" : std::string(target.substr(hash + 1));
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A link's text with its percent-escapes decoded ("my%20notes.md" names the
// file "my notes.md", "caf%C3%A9.md" "café.md"), or false with the reason: an
// escape that is not "%" and two hex digits, or one that decodes to a NUL
// byte, which no file name holds.
bool PercentDecoded(std::string_view text, std::string* out, std::string* error) {
  out->clear();
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '%') {
      out->push_back(text[k]);
      continue;
    }
    const int high = k + 2 < text.size() ? HexDigit(text[k + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[k + 2]) : -1;
    if (low < 0) {
      *error = std::string(text) + ": a malformed percent-escape (% and two hex digits) in the link";
      return false;
    }
    if (high == 0 && low == 0) {
      *error = std::string(text) + ": the link holds an escaped NUL byte (%00)";
      return false;
    }
    out->push_back(static_cast<char>(high * 16 + low));
    k += 2;
  }
  return true;
}

// The heading a link's anchor names: as written, else with its
// percent-escapes decoded, as a browser matches a fragment.
uint64_t FindLinkAnchor(store::DocumentStore& doc, std::string_view anchor) {
  if (const uint64_t line = FindAnchor(doc, anchor); line != 0) return line;
  std::string decoded, error;
  if (anchor.find('%') == std::string_view::npos || !PercentDecoded(anchor, &decoded, &error))
    return 0;
  return FindAnchor(doc, decoded);
}

// The path of a linked file: as it stands when absolute, else beside the
// document that links to it (standard input: the working folder).
std::string ResolvedPath(const std::string& from, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const size_t slash = from.rfind('/');
  if (slash == std::string::npos) return path;
  return from.substr(0, slash + 1) + path;
}

// Goes to the heading `anchor` names in the document shown; false when no
// heading has it.
bool GoToAnchor(Session& s, std::string_view anchor) {
  const uint64_t line = FindLinkAnchor(*s.document, anchor);
  if (line == 0) return false;
  s.places.history.push_back(Here(s));
  ShowAt(s, TopFor(line));
  return true;
}

// A binary file opened beside others or by a link asks first, as the
// first document does; only Y shows it, and the document shown stays.
bool ShowBinaryAnyway(Session& s, const OpenedDocument& opened) {
  if (!opened.binary) return true;
  const uint8_t answer = viewer::ChoicePrompt(s.viewer, "binary file: show anyway? (Y/N) ",
                                              s.viewer.palette.PromptAttr, 0, "\r\x1bNY");
  viewer::DrawBars(s.viewer);
  return answer == 'Y';
}

void OpenLinkedFile(Session& s, const std::string& path, const std::string& anchor) {
  std::string decoded, error;
  if (!PercentDecoded(path, &decoded, &error)) {
    ShowMessage(s, error);
    return;
  }
  const std::string resolved = ResolvedPath(s.places.origin.path, decoded);
  OpenedDocument opened;
  if (!OpenDocument(resolved, &opened, &error, s.viewer.view.ScreenColumns, std::nullopt,
                    StreamLater(s), true)) {
    ShowMessage(s, error);
    return;
  }
  if (opened.document == nullptr) {
    ShowMessage(s, resolved + ": a manuscript, not a document this reader opens in place");
    return;
  }
  if (!ShowBinaryAnyway(s, opened)) return;
  s.places.history.push_back(Here(s));
  const bool manual = opened.manual_page;
  Install(s, FromOpened(s, opened, s.viewer.view.ScreenColumns),
          DocumentOrigin{resolved, manual, -1});
  uint64_t line = anchor.empty() ? 1 : FindLinkAnchor(*s.document, anchor);
  if (!anchor.empty() && !PartHoldsPaneFrom(s, line)) {
    // The heading lies past the first part (or is not in it): the part's
    // first screen shows while the whole is read, then the heading (Esc
    // stays at the top).
    ShowAt(s, {1, 0});
    if (!WaitForWholeDocument(s)) return;
    line = FindLinkAnchor(*s.document, anchor);
  }
  ShowAt(s, TopFor(line));
}

// Whether Esc was pressed while man runs (other keys wait their turn).
bool NoEscWaiting(Session& s) {
  console::Services& c = s.viewer.services;
  if (!console::KeyWaiting(c)) return true;
  const console::KeyEvent k = console::ReadKeyEvent(c);
  return k.ExtendedKey || k.code != key::kEsc;
}

void OpenManualPage(Session& s, const LinkSpan& link) {
  ManualPageRequest request;
  request.name = link.manual_name;
  request.section = link.manual_section;
  // Formatted for the text's columns, beside the line numbers where shown.
  request.width = std::clamp(s.viewer.view.text_columns, 20, 500);
  request.keep_waiting = [&s] { return NoEscWaiting(s); };
  const ManualPage page = RunManualPage(request);
  if (page.status != ManualPageStatus::kShown) {
    ShowMessage(s, page.message);
    return;
  }
  import::DocumentImportOptions options;
  options.format = import::Format::kManualPage;
  const std::string name = link.manual_name + "(" + link.manual_section + ")";
  import::DocumentImport imported = import::ImportDocument(
      name, std::span(reinterpret_cast<const uint8_t*>(page.text.data()), page.text.size()),
      options);
  if (imported.document == nullptr) {
    ShowMessage(s, name + ": " + imported.error);
    return;
  }
  s.places.history.push_back(Here(s));
  LaidOutDocument shown;
  shown.document = std::shared_ptr<store::DocumentStore>(std::move(imported.document));
  shown.source_lines = std::move(imported.source_lines);
  Install(s, std::move(shown), DocumentOrigin{"", true, -1});
  ShowAt(s, {1, 0});
}

// The named document k, read on first use; the one left is kept for the
// way back.
void ShowNamed(Session& s, int k) {
  Places& p = s.places;
  LaidOutDocument doc = p.named_documents[static_cast<size_t>(k)];
  const std::string& name = p.named[static_cast<size_t>(k)];
  bool manual = p.named_manual.size() > static_cast<size_t>(k) && p.named_manual[static_cast<size_t>(k)];
  if (doc.document == nullptr) {
    if (name == "-") {
      ShowMessage(s, "standard input was read before and cannot be read again");
      return;
    }
    OpenedDocument opened;
    std::string error;
    if (!OpenDocument(name, &opened, &error, s.viewer.view.ScreenColumns, std::nullopt,
                      StreamLater(s), true)) {
      ShowMessage(s, error);
      return;
    }
    if (opened.document == nullptr) {
      ShowMessage(s, name + ": a manuscript, not a document this reader opens beside others");
      return;
    }
    if (!ShowBinaryAnyway(s, opened)) return;
    manual = opened.manual_page;
    doc = FromOpened(s, opened, s.viewer.view.ScreenColumns);
  }
  if (p.origin.named >= 0) p.named_documents[static_cast<size_t>(p.origin.named)] = Shown(s);
  if (p.named_manual.size() < p.named.size()) p.named_manual.resize(p.named.size(), false);
  p.named_manual[static_cast<size_t>(k)] = manual;
  Install(s, std::move(doc), DocumentOrigin{name == "-" ? "" : name, manual, k});
  ShowAt(s, {1, 0});
}

}  // namespace

std::string HeadingAnchor(std::string_view title) {
  std::string out;
  for (size_t pos = 0; pos < title.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(title, pos, c);
    pos += length > 0 ? length : 1;
    if (length == 0) continue;
    if (c == ' ') {
      out += '-';
      continue;
    }
    // Word characters (letters, marks, digits, connectors such as "_") and
    // "-" stay, letters in lower case; every other character goes.
    const auto cp = static_cast<utf8proc_int32_t>(c);
    const utf8proc_category_t category = utf8proc_category(cp);
    const bool word = (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_NO) ||
                      category == UTF8PROC_CATEGORY_PC || c == '-';
    if (!word) continue;
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(cp), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
  }
  return out;
}

uint64_t FindAnchor(store::DocumentStore& doc, std::string_view anchor) {
  std::vector<std::string> seen;
  for (uint64_t k = 0; k < doc.SectionCount(); ++k) {
    const store::SectionView section = doc.SectionAt(k);
    const std::string base = HeadingAnchor(section.title);
    const auto repeats = std::count(seen.begin(), seen.end(), base);
    seen.push_back(base);
    const std::string name = repeats == 0 ? base : base + "-" + std::to_string(repeats);
    if (name == anchor) return section.first_line;
  }
  return 0;
}

std::vector<LinkSpan> LinksOnScreen(Session& s) {
  viewer::Viewer& vw = s.viewer;
  std::vector<LinkSpan> out;
  if (vw.document == nullptr) return out;
  const bool has_links = vw.document->LinkCount() > 0;
  if (!has_links && !s.places.origin.manual_page) return out;
  const viewer::ViewState& v = vw.view;
  const int pane_rows = std::max(v.ScreenRows - 2, 0);
  // The rows the pane shows: the first and last place.
  const viewer::RowPlace first = viewer::TopPlace(vw);
  const viewer::RowPlace last = viewer::PaneRowPlace(vw, pane_rows);
  const bool wraps = viewer::WrapsLines(vw);
  const viewer::DocumentLayoutView chopped{vw.MarginString.size(), v.HorizontalOffset,
                                           v.text_columns};
  for (uint64_t n = first.line; n <= last.line && n <= v.TotalLines; ++n) {
    // A line shown whole is scrolled sideways as it is: one kept on one row
    // among wrapped ones by its own offset.
    const bool kept = wraps && viewer::KeptOnOneRow(vw, n);
    const viewer::DocumentLayoutView view =
        kept ? viewer::DocumentLayoutView{vw.MarginString.size(), viewer::KeptLineOffset(vw, n),
                                          v.text_columns}
             : chopped;
    const store::LineView line = vw.document->Line(n);
    std::vector<LinkSpan> spans;
    if (has_links) {
      for (const store::StyleRun& r : line.runs) {
        if ((r.flags & store::kLink) == 0 || r.length == 0) continue;
        if (!spans.empty() && spans.back().end == r.begin &&
            spans.back().target == vw.document->LinkTarget(r.link)) {
          spans.back().end = r.end();
          continue;
        }
        spans.push_back(LinkSpan{n, r.begin, r.end(), std::string(vw.document->LinkTarget(r.link)),
                                 "", ""});
      }
    }
    if (s.places.origin.manual_page) {
      for (const ManualReference& ref : FindManualReferences(line.text))
        spans.push_back(LinkSpan{n, ref.begin, ref.end, "", ref.name, ref.section});
    }
    for (const LinkSpan& span : spans) {
      bool shown = false;
      if (wraps && !kept) {
        // Its first character on a row the pane shows.
        const uint64_t row =
            viewer::RowOfPosition(vw, n, viewer::PositionOfByte(vw, n, span.begin));
        shown = (n > first.line || row >= first.row) && (n < last.line || row <= last.row);
      } else {
        viewer::LayOutDocumentLine(line.text, line.runs, view, [&](const viewer::DocumentPiece& p) {
          if (p.kind != viewer::PieceKind::kMargin && p.begin < span.end && p.end > span.begin)
            shown = true;
        });
      }
      if (shown) out.push_back(span);
    }
  }
  return out;
}

void StartPlaces(Session& s, std::vector<std::string> named, DocumentOrigin origin) {
  Places& p = s.places;
  p.named = std::move(named);
  p.named_documents.assign(p.named.size(), LaidOutDocument{});
  p.named_manual.assign(p.named.size(), false);
  if (origin.named >= 0 && static_cast<size_t>(origin.named) < p.named.size())
    p.named_manual[static_cast<size_t>(origin.named)] = origin.manual_page;
  p.origin = std::move(origin);
  p.last_named = std::max(p.origin.named, 0);
  SetCountNote(s);
}

bool SelectLink(Session& s, bool forward) {
  const std::vector<LinkSpan> links = LinksOnScreen(s);
  if (links.empty()) return false;
  Places& p = s.places;
  size_t next = forward ? 0 : links.size() - 1;
  if (p.has_selection) {
    const auto at = std::find(links.begin(), links.end(), p.selected);
    if (at != links.end()) {
      const size_t k = static_cast<size_t>(at - links.begin());
      next = forward ? (k + 1) % links.size() : (k + links.size() - 1) % links.size();
    }
  }
  p.selected = links[next];
  p.has_selection = true;
  viewer::RedrawPane(s.viewer);
  return true;
}

bool CancelSelection(Session& s) {
  if (!s.places.has_selection) return false;
  s.places.has_selection = false;
  viewer::RedrawPane(s.viewer);
  return true;
}

void ShowSelection(Session& s) {
  Places& p = s.places;
  if (!p.has_selection) return;
  viewer::Viewer& vw = s.viewer;
  const std::vector<LinkSpan> links = LinksOnScreen(s);
  if (std::find(links.begin(), links.end(), p.selected) == links.end()) {
    p.has_selection = false;
    return;
  }
  viewer::PaintBytes(vw, p.selected.line, p.selected.begin, p.selected.end, vw.palette.BarAttr);
}

bool FollowSelectedLink(Session& s) {
  Places& p = s.places;
  if (!p.has_selection) return false;
  const LinkSpan link = p.selected;
  p.has_selection = false;
  viewer::RedrawPane(s.viewer);
  if (!link.manual_name.empty()) {
    OpenManualPage(s, link);
    return true;
  }
  std::string path, anchor;
  if (!link.target.empty() && link.target[0] == '#') {
    if (!GoToAnchor(s, std::string_view(link.target).substr(1)))
      ShowMessage(s, "No heading here has the anchor " + link.target);
  } else if (IsDocumentLink(link.target, &path, &anchor)) {
    OpenLinkedFile(s, path, anchor);
  } else {
    ShowMessage(s, "Link: " + link.target);
  }
  return true;
}

void GoBack(Session& s) {
  Places& p = s.places;
  if (p.history.empty()) return;
  HistoryPlace back = std::move(p.history.back());
  p.history.pop_back();
  const int width = back.shown.markdown_width;
  Install(s, std::move(back.shown), std::move(back.origin));
  // Laid out again for another width: the same line of the document.
  ShowAt(s, s.markdown_width == width
                ? back.top
                : viewer::RowPlace{LineOfKeptSource(s.viewer, back.top_source), 0});
}

void DocumentCommand(Session& s) {
  const console::KeyEvent second = console::ReadKeyEvent(s.viewer.services);
  if (second.ExtendedKey) return;
  const Places& p = s.places;
  const int count = static_cast<int>(p.named.size());
  const int here = p.origin.named >= 0 ? p.origin.named : p.last_named;
  if (second.code == 'n' || second.code == 'N') {
    if (here + 1 >= count) {
      ShowMessage(s, "This is the last document");
      return;
    }
    ShowNamed(s, here + 1);
  } else if (second.code == 'p' || second.code == 'P') {
    if (here <= 0) {
      ShowMessage(s, "This is the first document");
      return;
    }
    ShowNamed(s, here - 1);
  }
}

}  // namespace quire::reader
