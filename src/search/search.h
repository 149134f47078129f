// Find and repeat search, and the search's own state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/pstring.h"
#include "search/block_search.h"
#include "search/text_pattern.h"
#include "viewer/viewer.h"

namespace quire::search {

// A range of lines to scan, both ends inclusive; RangeLast below
// RangeFirst holds no line. 64-bit for documents; a described manuscript's
// lines fit its 16 bits.
struct SearchRange {
  uint64_t RangeFirst = 0;
  uint64_t RangeLast = 0;
};

struct SearchState {
  PString SearchText;   // at most 80
  PString SearchKey;    // SearchText upper-cased, at most 80
  bool GlobalSearch = true;
  bool RepeatSearch = false;
  uint64_t LastFoundLine = 0;
  // In a document, the byte after the last hit in LastFoundLine: R goes on
  // from there within the line, so a second hit on one line is found.
  uint64_t found_end = 0;
  // The text of the last F in UTF-8, as a document is searched for it.
  std::string document_text;
  // The range of the last F. The search keeps its own, so that a repeated
  // search scans its range whatever an output command chose since.
  SearchRange range;

  // The pattern search of documents (/ and ?): the pattern as typed, the
  // compiled pattern, its direction, and the patterns typed in this run,
  // the oldest first, for Up and Down at its prompt.
  std::string pattern_text;
  std::shared_ptr<TextPattern> pattern;
  bool backward = false;
  std::vector<std::string> history;
  // The last hit of the pattern search: its line and bytes, and the view's
  // top line when it was shown. n from a view moved since searches from
  // the view.
  uint64_t hit_line = 0;
  uint64_t hit_begin = 0;
  uint64_t hit_end = 0;
  uint64_t hit_top = 0;
  uint64_t hit_top_row = 0;
  bool hit_shown = false;
  // The matches of the pattern in the whole document, counted once per
  // pattern, in pieces between keys; `counted` once every line is.
  MatchCount count;
  bool counted = false;

  // Set by the reader while a document's lines are still to come beside it:
  // whether what is shown is a first part whose whole is still being read,
  // and the visible wait for the whole, or for the lines past those counted
  // so far (false when Esc stopped it). A search asks for its text at once
  // and waits only once the text is entered: for the whole of a part before
  // it scans (the part's lines are not the whole's), for the count only when
  // its scan forward passes the lines counted without a hit.
  std::function<bool()> part_shown;
  std::function<bool()> wait_for_lines;
};

// Before a search scans a document shown in part: waits for the whole.
// False when Esc stopped the wait (the search is dropped).
bool WholeBeforeScan(const SearchState& s);
// After a scan forward found nothing in the lines counted so far, `known`
// of them: waits for the rest. True when there are more lines to scan.
bool RestAfterWait(const viewer::Viewer& vw, const SearchState& s, uint64_t known,
                   bool* stopped);

// The state at start-up: no text, a global scope, no hit yet (the
// patterns typed earlier in this run stay for recall).
void ResetSearch(SearchState& s);

// What one F or R did: whether F set its range (`range_set`, once the text
// was accepted, also when the scope question then got Esc), and whether the
// reader left a question with Esc.
struct SearchOutcome {
  bool range_set = false;
  SearchRange range;
  bool cancelled = false;
};

// F when s.RepeatSearch is false, R when it is true.
SearchOutcome RunSearch(viewer::Viewer& vw, SearchState& s);
void ReportSearchFailure(viewer::Viewer& vw, const SearchState& s);
// The progress figure shown when the scan reaches line l of the range: the
// share of the range before l in whole per cent, halves rounded up; lines
// below the range count as none of it.
unsigned ProgressPercent(uint64_t l, const SearchRange& range);

}  // namespace quire::search
