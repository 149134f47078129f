// Find and repeat search: the text and scope questions of F, the scan of the
// range with its progress figure and Esc, the hit placed and marked on the
// pane, the failure message, and R going on from the line after the last hit
// (in a document, from the byte after it). A described manuscript's lines
// are decoded and compared in its code page; a document's are searched by
// the search engine, the questions, the scan and the messages being the same.
#include "search/search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/number_text.h"
#include "base/utf8.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "search/document_search.h"
#include "search/match_marking.h"
#include "store/document.h"
#include "store/manuscript.h"
#include "viewer/display_rows.h"
#include "viewer/document_line_layout.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::search {
namespace {

using namespace std::string_view_literals;

constexpr int kFailurePauseMs = 1500;
constexpr uint8_t kEsc = platform::key::kEsc;

// F's two questions. Sets the outcome's range once the text was accepted,
// and its `cancelled` when the reader left either question with Esc.
// A document's text question takes any text: the search finds it in UTF-8,
// and SearchText keeps its code page look-alike (what R tests for).
bool AskDocumentText(viewer::Viewer& vw, SearchState& s) {
  const std::string initial =
      s.document_text.empty() ? PromptTextAsUtf8(s.SearchText.view()) : s.document_text;
  const viewer::Utf8Answer answer = viewer::AskUtf8Text(vw, "Text to find: "sv, initial);
  if (answer.cancelled()) return false;
  s.document_text = answer.text;
  s.SearchText.clear();
  for (size_t pos = 0; pos < answer.text.size() && s.SearchText.size() < 80;) {
    char32_t c = 0;
    if (NextCodePoint(answer.text, &pos, &c)) s.SearchText.push_back(console::LookAlikeByte(c));
  }
  s.SearchKey = console::UpperText(s.SearchText.view());
  return true;
}

void AskSearchQuestions(viewer::Viewer& vw, SearchState& s, SearchOutcome& outcome) {
  if (vw.document != nullptr) {
    if (!AskDocumentText(vw, s)) {
      outcome.cancelled = true;
      viewer::DrawBars(vw);
      return;
    }
  } else {
    const viewer::TextAnswer answer = viewer::AskText(vw, "Text to find: "sv, s.SearchText);
    s.SearchText = answer.text;
    s.SearchText.Cut(80);
    if (answer.cancelled()) {
      outcome.cancelled = true;
      viewer::DrawBars(vw);
      return;
    }
    s.SearchKey = console::UpperText(s.SearchText.view());
    s.SearchKey.Cut(80);
    s.document_text = PromptTextAsUtf8(s.SearchText.view());
  }

  PString question(" <G>lobal or <L>ocal search? "sv);
  question.Append(s.GlobalSearch ? "G "sv : "L "sv);
  const uint8_t key =
      viewer::ChoicePrompt(vw, question.view(), vw.palette.PromptAttr, 2, "\r\x1bGL"sv);
  if (key == kEsc) {
    outcome.cancelled = true;
  } else if (key == 'G' || key == 'L') {
    s.GlobalSearch = key == 'G';
  }
  viewer::DrawBars(vw);
  // The range of a document shown in part is taken from the whole (its
  // lines and sections are the whole's): the search waits for it here, and
  // Esc, at the scope question or in the wait, drops it.
  if (vw.document != nullptr && s.part_shown && s.part_shown() &&
      (outcome.cancelled || !WholeBeforeScan(s))) {
    outcome.cancelled = true;
    return;
  }

  SearchRange range;
  if (s.GlobalSearch) {
    range.RangeFirst = 1;
    range.RangeLast = vw.view.TotalLines;
  } else if (vw.document != nullptr) {
    const store::LineRange section = store::SectionLines(*vw.document, vw.view.CurrentLine);
    range.RangeFirst = section.first;
    range.RangeLast = section.last;
  } else {
    range.RangeFirst = store::SectionFirstLine(vw.store, vw.view.CurrentLine);
    range.RangeLast = store::SectionLastLine(vw.store, vw.view.CurrentLine);
  }
  s.range = range;
  outcome.range_set = true;
  outcome.range = range;

  if (outcome.cancelled) viewer::DrawBars(vw);
}

// Places line m on row 12 (or, among the first ten lines, on the row below
// its number), redraws and marks the match.
void ShowHit(viewer::Viewer& vw, SearchState& s, uint16_t m, int pos) {
  viewer::ViewState& v = vw.view;
  s.LastFoundLine = m;
  v.TopLine = m >= 11 ? static_cast<uint16_t>(m - 11) : 0;
  v.CurrentLine = static_cast<uint16_t>(v.TopLine + 1);
  viewer::RedrawPane(vw);
  MarkMatch(vw, m, static_cast<uint8_t>(m - v.TopLine + 1), pos, s.SearchText.size());
  viewer::DrawBars(vw);
}

// The rows above the found line: 11, so that it stands on screen row 12, or
// half the pane where the pane has fewer than 23 rows (a document's screen
// may have as few as 10), so that the hit is always on the pane.
uint64_t RowsAboveHit(const viewer::ViewState& v) {
  const int pane_rows = v.ScreenRows - 2;
  return static_cast<uint64_t>(std::clamp(pane_rows / 2, 0, 11));
}

// Colours in MatchAttr every cell on screen row `row` that shows a byte of
// `match` in document line n, as the pane lays the line out: both cells of
// a wide character, the blanks of a tab, the visible part of a cluster cut
// by an edge; matched bytes scrolled off either edge have no cell. The
// characters and their styles stay.
void MarkDocumentMatch(viewer::Viewer& vw, uint64_t n, const TextMatch& match) {
  // Seen as the pane sees it, on whichever wrapped row the bytes stand.
  viewer::PaintBytes(vw, n, match.begin, match.end, vw.palette.MatchAttr);
}

// Places document line m as a manuscript's hit is placed, redraws and marks
// the match; R goes on from the byte after it.
void ShowDocumentHit(viewer::Viewer& vw, SearchState& s, uint64_t m, const TextMatch& match) {
  viewer::ViewState& v = vw.view;
  s.LastFoundLine = m;
  s.found_end = match.end;
  // The hit's row on the pane's row 12 (or its middle), and on a chopped
  // line the view sideways so far that the hit shows.
  viewer::PlaceBytes(vw, m, match.begin, match.end, RowsAboveHit(v));
  viewer::RedrawPane(vw);
  MarkDocumentMatch(vw, m, match);
  viewer::DrawBars(vw);
}

enum class ScanEnd : uint8_t { kHit, kNone, kCancelled };

// The scan of lines `start` .. range.RangeLast: on every line whose number
// is a multiple of 80 the keyboard is polled (Esc cancels: the bars and the
// pane are redrawn) and the progress figure shown; then hit(l) tests line l
// and, on a hit, shows it and gives true, which ends the scan.
template <typename Hit>
ScanEnd ScanLines(viewer::Viewer& vw, const SearchRange& range, uint64_t start, Hit&& hit) {
  const uint8_t bottom = vw.view.ScreenRows;
  for (uint64_t l = start; l <= range.RangeLast && l != 0; ++l) {
    if (l % 80 == 0) {
      if (console::KeyWaiting(vw.services)) {
        const console::KeyEvent stroke = console::ReadKeyEvent(vw.services);
        if (stroke.code == kEsc && !stroke.ExtendedKey) {
          viewer::DrawBars(vw);
          viewer::RedrawPane(vw);
          return ScanEnd::kCancelled;
        }
      }
      PString figure = NumberText(ProgressPercent(l, range), 3);
      figure.push_back('%');
      console::PutText(vw.services, 13, bottom, vw.palette.PromptAttr, figure.view());
    }
    if (hit(l)) return ScanEnd::kHit;
  }
  return ScanEnd::kNone;
}

uint8_t Upper(uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<uint8_t>(b - 32) : b; }

// What a scan does with a stored byte, in one table per kind of line (with
// fragment codes in force or not). The filter's entries say whether a byte
// can give the key's chosen character; a line with none of them cannot hold
// the key and is passed over unread. A line with one is decoded in search
// mode and upper-cased in one pass and searched in full, so what matches is
// decided by the full test alone.
enum ByteAction : uint8_t { kCopy, kBlanks, kExpand, kDrop, kEnd };
enum FilterAction : uint8_t { kPass, kMayGive, kLineEnd };

struct ScanTables {
  std::array<FilterAction, 256> filter_plain{};
  std::array<FilterAction, 256> filter_fragments{};
  std::array<ByteAction, 256> decode_plain{};
  std::array<ByteAction, 256> decode_fragments{};
  std::array<uint8_t, 256> upper{};  // a to z as capitals, every other byte itself
  // Each fragment code's characters, upper-cased, and their count (0..5).
  std::array<std::array<uint8_t, 5>, 128> fragment{};
  std::array<uint8_t, 128> fragment_length{};
};

constexpr size_t kTabWidth = 8;

// The upper-cased characters stored byte b gives in search mode, into out,
// and how many: a tab a blank (eight of them, one counted here), a fragment
// code its characters, a style code and the line's end none, anything else
// itself.
int CharactersOf(const ScanTables& t, uint8_t b, bool fragments, std::array<uint8_t, 5>& out) {
  const std::array<ByteAction, 256>& action = fragments ? t.decode_fragments : t.decode_plain;
  switch (action[b]) {
    case kCopy:
      out[0] = t.upper[b];
      return 1;
    case kBlanks:
      out[0] = ' ';
      return 1;
    case kExpand: {
      const auto f = static_cast<size_t>(b - store::kFirstFragmentCode);
      out = t.fragment[f];
      return t.fragment_length[f];
    }
    case kDrop:
    case kEnd:
      return 0;
  }
  return 0;
}

bool Gives(const ScanTables& t, uint8_t b, bool fragments, uint8_t c) {
  std::array<uint8_t, 5> chars;
  const int n = CharactersOf(t, b, fragments, chars);
  for (int i = 0; i < n; ++i)
    if (chars[static_cast<size_t>(i)] == c) return true;
  return false;
}

ScanTables MakeScanTables(const store::ManuscriptStore& st, std::string_view key) {
  ScanTables t;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    t.upper[byte] = Upper(byte);
    ByteAction action = kCopy;
    if (byte == store::kCarriageReturn)
      action = kEnd;
    else if (byte == store::kTab)
      action = kBlanks;
    else if (store::IsStyleCode(byte))
      action = kDrop;
    t.decode_plain[byte] = action;
    const bool code = byte >= store::kFirstFragmentCode && byte <= store::kLastFragmentCode;
    t.decode_fragments[byte] = code ? kExpand : action;
  }
  for (int c = store::kFirstFragmentCode; c <= store::kLastFragmentCode; ++c) {
    const std::string_view chars = store::Fragment(st, static_cast<uint8_t>(c));
    const auto f = static_cast<size_t>(c - store::kFirstFragmentCode);
    t.fragment_length[f] = static_cast<uint8_t>(chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
      t.fragment[f][i] = Upper(static_cast<uint8_t>(chars[i]));
  }

  t.filter_plain[store::kCarriageReturn] = kLineEnd;
  t.filter_fragments[store::kCarriageReturn] = kLineEnd;
  // An empty key matches nowhere: every line is passed over.
  if (key.empty()) return t;
  // The key's character that the fewest stored byte values can give, so that
  // the fewest lines need the full test (a blank, which tabs and most
  // fragments give, is seldom chosen); a character no byte gives, such as a
  // small letter, matches nowhere and lets every line pass.
  std::array<uint16_t, 256> givers{};
  for (int b = 0; b < 256; ++b) {
    std::array<uint8_t, 5> chars;
    const int n = CharactersOf(t, static_cast<uint8_t>(b), true, chars);
    for (int i = 0; i < n; ++i) {
      const uint8_t c = chars[static_cast<size_t>(i)];
      bool again = false;
      for (int j = 0; j < i; ++j) again |= chars[static_cast<size_t>(j)] == c;
      if (!again) ++givers[c];
    }
  }
  auto chosen = static_cast<uint8_t>(key[0]);
  for (const char k : key) {
    const auto c = static_cast<uint8_t>(k);
    if (givers[c] < givers[chosen]) chosen = c;
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    if (Gives(t, byte, false, chosen)) t.filter_plain[byte] = kMayGive;
    if (Gives(t, byte, true, chosen)) t.filter_fragments[byte] = kMayGive;
  }
  return t;
}

// Whether the stored line holds, before its end, a byte that may give the
// key's chosen character.
bool MayHold(const ScanTables& t, const store::StoredLine& line) {
  const std::array<FilterAction, 256>& action =
      line.fragments ? t.filter_fragments : t.filter_plain;
  const uint8_t* p = line.bytes.data();
  const uint8_t* const end = p + line.bytes.size();
  for (; p < end; ++p) {
    const FilterAction a = action[*p];
    if (a != kPass) return a == kMayGive;
  }
  return false;
}

// The line as the search sees it: decoded in search mode (a tab eight
// blanks, fragments expanded, style codes dropped, cut at 255 characters)
// and upper-cased, in one pass. Gives its length.
size_t DecodeUpper(const ScanTables& t, const store::StoredLine& line,
                   std::array<uint8_t, PString::kCapacity>& out) {
  constexpr size_t kRoom = PString::kCapacity;
  const std::array<ByteAction, 256>& action =
      line.fragments ? t.decode_fragments : t.decode_plain;
  const uint8_t* p = line.bytes.data();
  const uint8_t* const end = p + line.bytes.size();
  size_t n = 0;
  for (; p < end && n < kRoom; ++p) {
    const uint8_t b = *p;
    const ByteAction a = action[b];
    if (a == kCopy) {
      out[n++] = t.upper[b];
      continue;
    }
    if (a == kEnd) break;
    if (a == kBlanks) {
      const size_t k = std::min(kTabWidth, kRoom - n);
      std::memset(out.data() + n, ' ', k);
      n += k;
    } else if (a == kExpand) {
      // All five character bytes are copied where they fit (a fixed-size
      // copy is the fast one); only the fragment's own count is kept.
      const auto f = static_cast<size_t>(b - store::kFirstFragmentCode);
      const size_t length = t.fragment_length[f];
      if (kRoom - n >= 5) {
        std::memcpy(out.data() + n, t.fragment[f].data(), 5);
        n += length;
      } else {
        const size_t k = std::min(length, kRoom - n);
        std::memcpy(out.data() + n, t.fragment[f].data(), k);
        n += k;
      }
    }
  }
  return n;
}

// The 1-based position of the leftmost occurrence of key in text, 0 for none
// or when either is empty. The library's find passes over the lines without
// the key; on the one line that holds it the position comes from the
// console's skip-table search, once per hit.
uint8_t FindLeftmost(std::string_view key, std::string_view text) {
  if (key.empty() || text.find(key) == std::string_view::npos) return 0;
  return console::FindText(key, text);
}

}  // namespace

void ResetSearch(SearchState& s) {
  s.SearchText.clear();
  s.SearchKey.clear();
  s.GlobalSearch = true;
  s.RepeatSearch = false;
  s.LastFoundLine = 0;
  s.found_end = 0;
  s.document_text.clear();
  s.range = {};
  s.pattern_text.clear();
  s.pattern.reset();
  s.backward = false;
  s.hit_line = s.hit_begin = s.hit_end = s.hit_top = s.hit_top_row = 0;
  s.hit_shown = false;
  s.count = {};
  s.counted = false;
}

unsigned ProgressPercent(uint64_t l, const SearchRange& range) {
  uint64_t done = l > range.RangeFirst ? l - range.RangeFirst : 0;
  uint64_t divisor =
      range.RangeLast >= range.RangeFirst ? range.RangeLast - range.RangeFirst + 1 : 1;
  // Ranges beyond 2^40 lines are scaled down so that done * 200 stays in 64
  // bits; the figure moves by less than a millionth of a per cent.
  while (divisor > (uint64_t{1} << 40)) {
    done >>= 1;
    divisor >>= 1;
  }
  return static_cast<unsigned>((done * 200 + divisor) / (2 * divisor));
}

void ReportSearchFailure(viewer::Viewer& vw, const SearchState& s) {
  std::string_view message;
  if (s.RepeatSearch) {
    message = s.GlobalSearch ? "- Repeat (global) search unsuccessful -"sv
                             : "- Repeat (local) search unsuccessful -"sv;
  } else {
    message = s.GlobalSearch ? "- Global search unsuccessful -"sv
                             : "- Local search unsuccessful -"sv;
  }
  // Centred on the screen's columns: 80 for a described manuscript.
  const auto right = static_cast<uint8_t>(std::clamp(vw.view.ScreenColumns, 1, 255));
  console::WriteCentred(vw.services, 1, right, vw.view.ScreenRows, 14, 0, message);
}

SearchOutcome RunSearch(viewer::Viewer& vw, SearchState& s) {
  SearchOutcome outcome;
  if (!s.RepeatSearch) {
    AskSearchQuestions(vw, s, outcome);
    if (outcome.cancelled) return outcome;
  }

  const uint8_t bottom = vw.view.ScreenRows;
  viewer::ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
  console::PutText(vw.services, 1, bottom, vw.palette.PromptAttr, " Searching (    ) "sv);

  const SearchRange range = s.range;
  ScanEnd end = ScanEnd::kNone;
  if (vw.document != nullptr) {
    // F scans from the range's first line; R goes on after the last hit, in
    // its own line, and from line 1 while there has been none.
    store::DocumentStore& doc = *vw.document;
    uint64_t start = range.RangeFirst;
    uint64_t from = 0;
    if (s.RepeatSearch) {
      start = s.LastFoundLine > 0 ? s.LastFoundLine : 1;
      from = s.LastFoundLine > 0 ? s.found_end : 0;
    }
    DocumentFinder finder(s.document_text.empty() ? PromptTextAsUtf8(s.SearchText.view())
                                                  : std::string_view(s.document_text));
    const auto hit = [&](uint64_t l) {
      const std::optional<TextMatch> found = finder.FindInLine(doc, l, l == start ? from : 0);
      if (found) ShowDocumentHit(vw, s, l, *found);
      return found.has_value();
    };
    const uint64_t known = doc.LineCount();
    end = ScanLines(vw, range, start, hit);
    // A range that reaches the last line counted so far goes on into the
    // rest once it is counted (the range grew with the count).
    bool stopped = false;
    if (end == ScanEnd::kNone && range.RangeLast >= known &&
        RestAfterWait(vw, s, known, &stopped) && s.range.RangeLast > known) {
      viewer::ClearBottomRowForDocument(vw, vw.palette.PromptAttr);
      console::PutText(vw.services, 1, bottom, vw.palette.PromptAttr, " Searching (    ) "sv);
      end = ScanLines(vw, s.range, std::max(start, known + 1), hit);
    }
    if (stopped) end = ScanEnd::kCancelled;
  } else {
    // The key: the search text's capitals.
    const std::string_view key = s.SearchKey.view();
    const ScanTables tables = MakeScanTables(vw.store, key);
    std::array<uint8_t, PString::kCapacity> text;
    const uint64_t start = s.RepeatSearch ? s.LastFoundLine + 1 : range.RangeFirst;
    end = ScanLines(vw, range, start, [&](uint64_t l) {
      const uint16_t line = static_cast<uint16_t>(l);
      const store::StoredLine stored = store::LocateStoredLine(vw.store, line);
      if (!MayHold(tables, stored)) return false;
      const size_t length = DecodeUpper(tables, stored, text);
      const uint8_t pos = FindLeftmost(
          key, std::string_view(reinterpret_cast<const char*>(text.data()), length));
      if (pos > 0) ShowHit(vw, s, line, pos);
      return pos > 0;
    });
  }
  if (end == ScanEnd::kNone) {
    viewer::BlankBottomRow(vw);
    ReportSearchFailure(vw, s);
    platform::ConsoleDelay(Machine(vw), kFailurePauseMs);
    viewer::DrawBars(vw);
  }
  if (outcome.range_set) outcome.range = s.range;
  return outcome;
}

bool WholeBeforeScan(const SearchState& s) {
  if (!s.part_shown || !s.part_shown()) return true;
  return !s.wait_for_lines || s.wait_for_lines();
}

bool RestAfterWait(const viewer::Viewer& vw, const SearchState& s, uint64_t known,
                   bool* stopped) {
  *stopped = false;
  if (vw.document == nullptr || vw.document->LineCountFinal() || !s.wait_for_lines) return false;
  if (!s.wait_for_lines()) {
    *stopped = true;
    return false;
  }
  return vw.document->LineCount() > known;
}

}  // namespace quire::search
