// A document opened with only its first part imported (a long Markdown
// document, manual page or paged text): the whole imported and laid out on
// a thread of its own, then put in the part's place between keys with the
// view kept (AdoptWholeDocument). What needs the whole waits for it.
#pragma once

#include "reader/session.h"
#include "viewer/commands.h"

namespace quire::reader {

// Before the first screen of a document shown in part: where the start
// place lies past the part (the end, a pattern's match, a line further on)
// or the part cannot fill the pane, the whole is imported now, for the
// Markdown width the part has.
void StartWholeDocument(Session& s);

// Once the first screen is drawn: sends it to the terminal, then starts the
// import of the whole beside the reader, whose thread would otherwise hold
// the first screen up (by some 0.4 ms of 5).
void ImportWholeBesideReader(Session& s);

// Whether the whole is still to come.
inline bool WholeDocumentComing(const Session& s) { return s.import_whole != nullptr; }

// Whether a command would act on the part as if it were the whole while the
// whole is still to come: the end, searches, the menu, marks, the info
// window, printing and writing out, other documents and links, the sideways
// moves that measure every line, and the moves down that would reach the
// part's end. Moves up, to the top and along what the pane shows act at
// once.
bool NeedsWholeDocument(Session& s, viewer::CommandId id);

// Waits for the whole with a note on the bottom row ("Reading the whole
// document...   (Esc: stop waiting)"), taking it in when it comes; false when
// Esc stopped the wait (the bars are drawn again). True at once when the
// whole is there.
bool WaitForWholeDocument(Session& s);

}  // namespace quire::reader
