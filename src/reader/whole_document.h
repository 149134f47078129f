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

// Another document is shown in place of this one (:n, :p, a link,
// Backspace): the import of its whole goes on beside the reader, kept
// with it. Call before the session's document is replaced.
void LeaveWholeDocument(Session& s);
// The session's document was replaced: one left while shown in part takes
// its import back (still running, or its whole brought meanwhile, put in
// the part's place by TakeWholeDone once the top is set). The imports of
// documents that no place keeps any more are stopped.
void EnterWholeDocument(Session& s);
// Puts a whole brought while the document was left in its part's place,
// the view kept, the bars and the pane drawn; false when none waits.
bool TakeWholeDone(Session& s);

// Whether what is shown of the document holds line `line` and a pane
// below it (always, once the whole is there).
bool PartHoldsPaneFrom(Session& s, uint64_t line);

// Whether the whole is still to come.
inline bool WholeDocumentComing(const Session& s) { return s.import_whole != nullptr; }

// A plain text read in place whose count found a form feed, an escape or a
// backspace past its start: its styled whole is imported beside the reader
// (at once when it is shown, else when it is shown again), and takes its
// place when it lands (AdoptWholeDocument).
void ImportStyledWhole(Session& s, const std::shared_ptr<store::DocumentStore>& doc);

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
