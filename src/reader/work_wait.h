// A wait the user sees for work done beside the reader (a plain text's line
// count, a document's whole import): a note on the bottom row names the
// piece and how far it has come, and Esc stops waiting while the work goes
// on.
#pragma once

#include <cstdint>
#include <functional>

#include "reader/session.h"

namespace quire::reader {

// Waits while `waiting()` holds and the piece `piece` of the session's
// work runs: the note ("Counting the lines... 45%   (Esc: stop waiting)")
// is redrawn as the piece tells how far it is, ended pieces are taken in as
// they end, and a resize lays the document out again. True once waiting()
// no longer holds; false when Esc stopped the wait or the piece ended with
// waiting() still holding (the bars are drawn again). A scripted run
// finishes the work at once.
bool WaitForWork(Session& s, uint64_t piece, const std::function<bool()>& waiting);

}  // namespace quire::reader
