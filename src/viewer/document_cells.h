// The cells a document shows: the look of a style run in the viewer's scheme
// (style flags where the terminal shows them, the highlight colour where it
// does not, the run's own colours), the cells of one laid-out piece, a line
// of the document on one pane row, and a UTF-8 text (a title) cut to a width
// at a cluster boundary.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "store/document.h"
#include "viewer/document_line_layout.h"
#include "viewer/viewer.h"

namespace quire::viewer {

// The attribute, style flags and extended colours of a cell.
struct CellLook {
  uint8_t attr = 0x07;
  uint8_t style = 0;
  uint32_t fg = 0;
  uint32_t bg = 0;
  uint16_t link = 0;  // the address a link's cells carry (platform::InternLink), or 0
};

// The look of the document's plain text in the current scheme.
CellLook PlainLook(const Viewer& vw);
// The look of a run's text (null: plain text). A link to an address with a
// scheme ("https://...", "mailto:...") carries that address in its cells.
CellLook RunLook(const Viewer& vw, const store::StyleRun* run);
// A look in `attr` on the text's own background, for the title and the
// bars' parts that show document text.
CellLook AttrLook(uint8_t attr);

// A blank cell in `look`.
console::DocumentCell BlankCell(const CellLook& look);

// Appends the cells of piece p of `text` in `look`: a cluster's glyph (a
// wide one in two cells, the second marked as its right half), a visible
// form's characters, or blanks.
void AppendPieceCells(platform::Pc& pc, std::string_view text, const DocumentPiece& p,
                      const CellLook& look, std::vector<console::DocumentCell>& out);

// The cells of line n of the document as the pane shows its text in a row
// of vw.view.text_columns cells (the line number's column, if any, is not
// among them), from the horizontal offset; a line past the end is blank.
void DocumentRowCells(Viewer& vw, uint64_t n, std::vector<console::DocumentCell>& out);
// The same for the positions [offset, offset + width) of line n (a wrapped
// row), blanks after them up to the row's end; the walk starts at `from`
// (a cluster at or before offset found by an earlier walk).
void DocumentRowCellsAt(Viewer& vw, uint64_t n, uint64_t offset, int width,
                        std::vector<console::DocumentCell>& out, LayoutResume from = {});

// Appends the cells of a UTF-8 text of one line in `look`, cluster by
// cluster, cut before the first cluster that would pass `width` columns.
// Returns the columns taken.
int AppendTextCells(platform::Pc& pc, std::string_view text, int width, const CellLook& look,
                    std::vector<console::DocumentCell>& out);
// The columns a UTF-8 text of one line takes (a tab as one blank).
int TextColumns(std::string_view text);

}  // namespace quire::viewer
