// The pattern search's scans and count over a document's lines: many lines
// at once where the store hands out the one text its lines are read from
// (store::DocumentStore::ContiguousLines) and the pattern runs on blocks
// (TextPattern::RunsOnBlocks), line by line everywhere else (other stores,
// lines decoded as terminal text, lines with CR, lines in pieces, a pattern
// that cannot run on blocks). Both ways find the same hits and the same
// count: a hit found in a block is taken from its line's own search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "search/text_pattern.h"
#include "store/document.h"

namespace quire::search {

struct LineHit {
  uint64_t line = 0;
  TextMatch match;
  bool operator==(const LineHit&) const = default;
};

enum class ScanOutcome : uint8_t { kHit, kNone, kCancelled };

struct ScanResult {
  ScanOutcome end = ScanOutcome::kNone;
  LineHit hit;  // with kHit
};

// Asked now and then while a scan runs (every few hundred lines or about a
// megabyte of text taken line by line, and before each block) with the line
// the scan has reached; true stops the scan with kCancelled. May be empty.
using ScanCancel = std::function<bool(uint64_t line)>;

// The first match that begins at or after byte `from` of line `line`
// (nothing of that line when `from` is past its end), then in the lines
// after it up to line `last`.
ScanResult ScanForward(store::DocumentStore& doc, TextPattern& pattern, uint64_t line,
                       std::size_t from, uint64_t last, const ScanCancel& cancel = {});
// The last match that begins before byte `before` of line `line` (SIZE_MAX:
// anywhere in it), then the last one of each line before it down to line 1.
ScanResult ScanBackward(store::DocumentStore& doc, TextPattern& pattern, uint64_t line,
                        std::size_t before, const ScanCancel& cancel = {});

// The count of a pattern's matches in a document (FindAll's matches of each
// line added up), taken in pieces. Marks every block or piece keep the
// matches before a line, so that the number of one match is found from the
// nearest mark: a few kilobytes per mark for a gigabyte of text.
struct MatchCount {
  struct Mark {
    uint64_t line = 1;    // a line
    uint64_t before = 0;  // and the matches in the lines before it
  };
  std::vector<Mark> marks;       // ordered by line; marks[0] is line 1
  uint64_t next_line = 1;        // the first line not yet counted
  uint64_t next_offset = UINT64_MAX;  // where it starts in the store's text, when known
  uint64_t matches = 0;          // in the lines before next_line
  uint64_t lines = 0;            // the document's lines and text size when counted,
  uint64_t text_size = 0;        // so that a document that grew is counted again
  bool done = false;
};

// Counts on from where the count stands: about `lines` lines one by one,
// or in blocks about `lines` times 256 bytes of the text; true once every
// line is counted. A document whose line count or text changed since is
// counted again from its start.
bool CountOn(store::DocumentStore& doc, TextPattern& pattern, MatchCount& count, uint64_t lines);

// The number of the match that begins at byte `begin` of line `line` among
// all matches, counting from 1 (the k of "match k of m"); the count must
// have reached that line.
uint64_t MatchNumber(store::DocumentStore& doc, TextPattern& pattern, const MatchCount& count,
                     uint64_t line, uint64_t begin);

}  // namespace quire::search
