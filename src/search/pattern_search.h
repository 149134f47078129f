// The pattern search of documents: / forward and ? backward with a regular
// expression (smart case) or, after a leading "=", a literal text; n the next
// hit in the search's direction and N the other way; every match on the
// screen marked, and the count of matches on the bottom row.
#pragma once

#include <string_view>

#include "search/search.h"
#include "viewer/viewer.h"

namespace quire::search {

// The prefix that makes a pattern literal text, found case-insensitively as
// F finds it: "=a.b" finds "a.b" and "A.B".
inline constexpr char kLiteralPrefix = '=';

// Compiles `typed` into s.pattern (and the count of its matches is taken
// afresh); false with the engine's message in *error when it does not
// compile, or when it is empty.
bool SetPattern(SearchState& s, std::string_view typed, std::string* error);

// / (backward false) or ? (true): asks for the pattern (Up and Down at the
// prompt recall the patterns typed earlier in this run), then searches from
// the view: forward from its first line, backward from the line above it.
void AskPatternSearch(viewer::Viewer& vw, SearchState& s, bool backward);

// n (reverse false) or N (true): the next hit in the search's direction, or
// in the other. Goes on from the last hit while the view stands where that
// hit put it; from the view once the view moved.
void NextPatternHit(viewer::Viewer& vw, SearchState& s, bool reverse);

// Whether a pattern search has a pattern to repeat.
bool HasPattern(const SearchState& s);
// Whether the view stands where the last hit put it.
bool HitInView(const viewer::Viewer& vw, const SearchState& s);

// The first hit at or after line `first` shown as a search shows it; false
// when there is none or Esc stopped the scan (*stopped then set; the view
// stays either way). For the start command +/PATTERN, before anything is
// shown: a scan that runs long shows the view first, with the note of how
// far it has come, as a search does.
bool ShowFirstHitFrom(viewer::Viewer& vw, SearchState& s, uint64_t first, bool* stopped);

// Colours every match of the pattern on the pane: the current hit in
// MatchAttr, every other one in the scheme's other-match attribute. Nothing
// without a pattern.
void MarkVisibleMatches(viewer::Viewer& vw, SearchState& s);

// Counts the pattern's matches in up to `lines` more lines of the document
// (in a text read in blocks, about `lines` times 256 bytes more of it);
// true once every line is counted (the count is kept per pattern).
bool CountMatches(viewer::Viewer& vw, SearchState& s, uint64_t lines);

// "match K of M" for the current hit, or "match ... of ..." until the
// matches are counted.
std::string MatchCountText(viewer::Viewer& vw, SearchState& s);

}  // namespace quire::search
