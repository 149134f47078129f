// The viewer's record: the console services, the manuscript store, the view
// state, the palette and scheme, the adapter, the margin and the menu's
// selection. The viewer's operations receive it by reference; the search and
// the output receive it beside their own records. Names of the described
// state (TopLine, TextAttr, ...) keep their CamelCase so they read as the
// description names them; our own additions are snake_case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/pstring.h"
#include "console/adapter.h"
#include "console/services.h"
#include "store/document.h"
#include "store/manuscript.h"
#include "viewer/document_line_layout.h"

namespace quire::viewer {

// Line numbers, counts and the horizontal offset are 64-bit, so that a
// document of any length is counted exactly; a described manuscript keeps
// them in its own ranges (at most 16,800 lines, an offset of 0..193), where
// every formula gives what it gave in the narrower fields.
struct ViewState {
  uint64_t TopLine = 0;
  uint64_t CurrentLine = 1;       // always TopLine + 1
  // Which row of CurrentLine stands on the pane's first row, where a
  // document's long lines wrap (viewer/display_rows.h); 0 otherwise.
  uint64_t TopRow = 0;
  uint64_t HorizontalOffset = 0;  // 0..193 on a described manuscript
  uint8_t ScreenRows = 25;
  uint64_t TotalLines = 0;
  // The screen's columns: 80 for a described manuscript, the terminal's for
  // a document, whose pane and bars are as wide as the screen.
  int ScreenColumns = 80;
  // The pane's columns that show a document's text: text_columns of them
  // from column text_column. The screen's own columns, unless a column of
  // line numbers (-N) stands left of the text (viewer/line_number_column.h).
  // The text is measured, wrapped, drawn, marked and scrolled sideways in
  // these columns alone; the numbers never scroll.
  int text_column = 1;
  int text_columns = 80;
};

struct Palette {
  uint8_t TextAttr = 0x07;
  uint8_t HighlightAttr = 0x0E;
  uint8_t BarAttr = 0x70;
  uint8_t PromptAttr = 0x1F;
  uint8_t MatchAttr = 0x30;
  // The matches of a document's pattern search on the screen other than the
  // current one (which is in MatchAttr); set with the scheme.
  uint8_t other_match_attr = 0x60;
  // A document's text cells: the extended colours of its plain text (0: the
  // attribute's; platform::kColourDefault in the scheme that keeps the
  // terminal's own) and the attribute its code shows in.
  uint32_t text_fg = 0;
  uint32_t text_bg = 0;
  uint8_t code_attr = 0x0E;
  // A document's line numbers (-N): the bars' attribute, set with the
  // scheme, so the column reads as the frame's rather than the text's.
  uint8_t number_attr = 0x70;
};

// The row starts of a document's wrapped lines, measured as the pane needs
// them, for one pane width.
struct WrappedRows {
  static constexpr uint64_t kResumeRows = 64;
  int columns = 0;
  std::unordered_map<uint64_t, std::vector<uint64_t>> starts;  // by line: row 0's is 0
  // By line, for rows 0, kResumeRows, 2 x kResumeRows ...: the cluster a
  // row's walk starts from, so that a row far into a long line is drawn
  // without laying the line out from its start.
  std::unordered_map<uint64_t, std::vector<LayoutResume>> resume;
  std::unordered_set<uint64_t> kept;  // the measured lines kept on one row (store::kNoWrap)
};

struct Viewer {
  Viewer(platform::Pc& pc, std::span<const uint8_t> image_bytes)
      : services(pc), image(image_bytes) {}

  // The console services' state (screen segment, pop-ups, insert mode, ...);
  // the console library's own state is the Pc's `console`.
  console::Services services;
  std::span<const uint8_t> image;
  store::ManuscriptStore store;

  std::vector<std::string> args;  // command-line parameters, program name excluded
  // A document opened from a file or standard input, rather than a described
  // manuscript: it starts on its first line even when it has a menu, and its
  // bars offer only the commands that act on it.
  bool opened_document = false;
  // The document read through the store's reading interface, or null for a
  // described manuscript (the built-in guide, a bound book, a source), which
  // is read from `image` through `store`. The session owns it.
  store::DocumentStore* document = nullptr;

  ViewState view;
  Palette palette;
  uint8_t CurrentScheme = 0;
  console::AdapterKind AdapterKind = console::AdapterKind::kEgaVga;
  uint8_t StartupAttr = 0x07;
  PString MarginString;
  int MenuSelection = 1;  // a document may have more entries than a byte counts
  // A document's sections that have a title: the section menu's entries
  // (indices into its sections).
  std::vector<uint64_t> menu_entries;
  // The positions the document's widest line takes (its margin included),
  // measured at the first sideways move; 0 until then.
  uint64_t widest_line = 0;
  bool widest_line_known = false;
  // A document's long lines chopped at the pane's edge (-S, or its key)
  // rather than wrapped onto the rows below.
  bool chop_long_lines = false;
  // A document's lines numbered in a column of their own (-N); a described
  // manuscript never shows one.
  bool line_numbers = false;
  // Where the lines kept on one row (store::kNoWrap: a table's) are shown
  // from while the other lines wrap: the sideways keys move it while the
  // pane shows such a line wider than the pane.
  uint64_t no_wrap_offset = 0;
  WrappedRows wrapped;
  // The document's own line each of its lines starts on (source_lines[n -
  // 1] for line n), where the layout reflowed them; empty: each line is its
  // own.
  std::vector<uint64_t> source_lines;
  // Shown after a document's title on its title bar and in the info window
  // when several documents were named ("2 of 3"); empty otherwise.
  std::string document_count_note;
};

inline platform::Pc& Machine(Viewer& vw) { return *vw.services.pc; }

}  // namespace quire::viewer
