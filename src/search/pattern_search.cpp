// The pattern search of documents: the prompt with its recall, the scan in
// either direction with Esc, the hit placed as F places it, every match on
// the screen marked and the matches counted.
#include "search/pattern_search.h"

#include <algorithm>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "search/document_search.h"
#include "search/text_pattern.h"
#include "store/document.h"
#include "viewer/display_rows.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::search {
namespace {

using namespace std::string_view_literals;

constexpr int kFailurePauseMs = 1500;

// The rows above a hit: half the pane, at most 11, as F places its hits.
uint64_t RowsAboveHit(const viewer::ViewState& v) {
  const int pane_rows = v.ScreenRows - 2;
  return static_cast<uint64_t>(std::clamp(pane_rows / 2, 0, 11));
}

void ShowHit(viewer::Viewer& vw, SearchState& s, uint64_t line, const TextMatch& match) {
  // The hit's row on the pane's row 12 (or its middle), and on a chopped
  // line the view sideways so far that the hit shows.
  viewer::PlaceBytes(vw, line, match.begin, match.end, RowsAboveHit(vw.view));
  s.hit_line = line;
  s.hit_begin = match.begin;
  s.hit_end = match.end;
  s.hit_top = vw.view.TopLine;
  s.hit_top_row = vw.view.TopRow;
  s.hit_shown = true;
  viewer::RedrawPane(vw);
  viewer::DrawBars(vw);
}

// Whether Esc was pressed (a waiting key is taken; other keys are dropped,
// as F's scan drops them).
bool EscPressed(viewer::Viewer& vw) {
  if (!console::KeyWaiting(vw.services)) return false;
  const console::KeyEvent stroke = console::ReadKeyEvent(vw.services);
  return stroke.code == platform::key::kEsc && !stroke.ExtendedKey;
}

// A scan longer than this says on the bottom row that it searches.
constexpr uint64_t kNoteAfterMs = 200;
// A preview while the pattern is typed scans at most this long: the rest
// is left to Enter, so typing never waits for a long document.
constexpr uint64_t kPreviewMs = 150;

// What a scan asks now and then: Esc stops it; once it has run longer than
// kNoteAfterMs, a note on the bottom row says how far it has come through
// the lines from `from` towards `to` ("Searching... 45%   (Esc: stop)").
class ScanWatch {
 public:
  // With draw_view, nothing is shown yet: the view is drawn with the note.
  ScanWatch(viewer::Viewer& vw, uint64_t from, uint64_t to, bool draw_view = false)
      : vw_(vw), from_(from), to_(to), start_ms_(Machine(vw).backend->NowMs()),
        draw_view_(draw_view) {}

  bool operator()(uint64_t line) {
    if (EscPressed(vw_)) return true;
    if (Machine(vw_).backend->NowMs() - start_ms_ >= kNoteAfterMs) ShowNote(line);
    return false;
  }

 private:
  void ShowNote(uint64_t line) {
    const uint64_t span = from_ > to_ ? from_ - to_ : to_ - from_;
    const uint64_t done = std::min(span, from_ > to_ ? from_ - std::min(line, from_)
                                                     : std::max(line, from_) - from_);
    const int percent = span == 0 ? 0 : static_cast<int>(done * 100 / span);
    if (percent == shown_) return;
    shown_ = percent;
    if (draw_view_) {
      draw_view_ = false;
      viewer::DrawBars(vw_);
      viewer::RedrawPane(vw_);
    }
    const std::string note = "Searching... " + std::to_string(percent) + "%   (Esc: stop)";
    viewer::ClearBottomRowForDocument(vw_, vw_.palette.PromptAttr);
    console::PutText(vw_.services, 2, vw_.view.ScreenRows, vw_.palette.PromptAttr,
                     note.substr(0, static_cast<size_t>(std::max(vw_.view.ScreenColumns - 1, 0))));
  }

  viewer::Viewer& vw_;
  uint64_t from_;
  uint64_t to_;
  uint64_t start_ms_;
  bool draw_view_;
  int shown_ = -1;
};

// Forward from byte `from` of line `line`, or backward from before byte
// `before` of it (SIZE_MAX: the whole line), to the document's end or
// start.
ScanOutcome Scan(viewer::Viewer& vw, SearchState& s, uint64_t line, size_t offset, bool backward) {
  store::DocumentStore& doc = *vw.document;
  const uint64_t known = doc.LineCount();
  ScanWatch watch(vw, line, backward ? 1 : known);
  const ScanCancel cancel = [&watch](uint64_t at) { return watch(at); };
  ScanResult r = backward ? ScanBackward(doc, *s.pattern, line, offset, cancel)
                          : ScanForward(doc, *s.pattern, line, offset, known, cancel);
  // Forward past the lines counted so far, the rest is scanned once it is
  // counted; backward the scan stays among them.
  bool stopped = false;
  if (!backward && r.end == ScanOutcome::kNone && RestAfterWait(vw, s, known, &stopped)) {
    const uint64_t first = line > known ? line : known + 1;
    ScanWatch rest(vw, first, doc.LineCount());
    const ScanCancel rest_cancel = [&rest](uint64_t at) { return rest(at); };
    r = line > known ? ScanForward(doc, *s.pattern, line, offset, doc.LineCount(), rest_cancel)
                     : ScanForward(doc, *s.pattern, known + 1, 0, doc.LineCount(), rest_cancel);
  }
  if (stopped) r.end = ScanOutcome::kCancelled;
  if (r.end == ScanOutcome::kCancelled) {
    viewer::DrawBars(vw);
    viewer::RedrawPane(vw);
  } else if (r.end == ScanOutcome::kHit) {
    ShowHit(vw, s, r.hit.line, r.hit.match);
  }
  return r.end;
}

void ReportNotFound(viewer::Viewer& vw, std::string_view message) {
  viewer::BlankBottomRow(vw);
  const auto right = static_cast<uint8_t>(std::clamp(vw.view.ScreenColumns, 1, 255));
  console::WriteCentred(vw.services, 1, right, vw.view.ScreenRows, 14, 0, message);
  platform::ConsoleDelay(Machine(vw), kFailurePauseMs);
  viewer::DrawBars(vw);
}

// A search forward on a first part shown while its whole is read: a hit
// from byte `offset` of line `line` on, where the pane that shows it ends
// above the part's last line (which stands for the rest), is shown at once.
// True when the search is done so (a hit, or Esc).
bool ScanPart(viewer::Viewer& vw, SearchState& s, uint64_t line, size_t offset) {
  store::DocumentStore& doc = *vw.document;
  const uint64_t pane = static_cast<uint64_t>(std::max(vw.view.ScreenRows - 2, 1));
  const uint64_t total = doc.LineCount();
  if (total <= pane + 1 || line > total - pane - 1) return false;
  ScanWatch watch(vw, line, total - pane - 1);
  const ScanCancel cancel = [&watch](uint64_t at) { return watch(at); };
  const ScanResult r = ScanForward(doc, *s.pattern, line, offset, total - pane - 1, cancel);
  if (r.end == ScanOutcome::kCancelled) {
    viewer::DrawBars(vw);
    viewer::RedrawPane(vw);
  } else if (r.end == ScanOutcome::kHit) {
    ShowHit(vw, s, r.hit.line, r.hit.match);
  }
  return r.end != ScanOutcome::kNone;
}

// Searches in `backward`'s direction from the view (from_view) or from the
// last hit, and reports a search that finds nothing.
void SearchOn(viewer::Viewer& vw, SearchState& s, bool backward, bool from_view) {
  if (!s.pattern) return;
  const uint64_t total = vw.document->LineCount();
  if (total == 0) return ReportNotFound(vw, "- Pattern not found -"sv);
  uint64_t line;
  size_t offset;
  if (from_view) {
    if (backward) {
      line = vw.view.TopLine;  // the line above the view
      offset = SIZE_MAX;
      if (line == 0) return ReportNotFound(vw, "- Pattern not found -"sv);
    } else {
      line = std::min(vw.view.TopLine + 1, total);
      offset = 0;
    }
  } else if (backward) {
    line = s.hit_line;
    offset = s.hit_begin;
  } else {
    line = s.hit_line;
    // An empty match (as "^" gives) moves on by one byte, so n never stands.
    offset = s.hit_end > s.hit_begin ? s.hit_end : s.hit_end + 1;
  }
  // On a first part, forward past the hits it shows at once, the search
  // waits for the whole and goes on from the view or the hit as they stand
  // in it. Back it stays among the lines above, which are the whole's.
  if (!backward && s.part_shown && s.part_shown()) {
    if (ScanPart(vw, s, line, offset)) return;
    if (!WholeBeforeScan(s)) return viewer::RedrawPane(vw);
    return SearchOn(vw, s, backward, from_view || !HitInView(vw, s));
  }
  const ScanOutcome end = Scan(vw, s, line, offset, backward);
  if (end == ScanOutcome::kNone) ReportNotFound(vw, "- Pattern not found -"sv);
}

// Colours every match of `pattern` on the pane; the one at (line, begin)
// in MatchAttr when `current`.
void MarkMatches(viewer::Viewer& vw, TextPattern& pattern, bool current, uint64_t line,
                 uint64_t begin) {
  std::vector<TextMatch> matches;
  const uint64_t last = std::min(viewer::BottomLine(vw), vw.view.TotalLines);
  for (uint64_t n = vw.view.CurrentLine; n <= last; ++n) {
    matches.clear();
    pattern.FindAll(vw.document->Line(n).text, matches);
    for (const TextMatch& m : matches) {
      if (m.end <= m.begin) continue;
      const bool is_current = current && n == line && m.begin == begin;
      viewer::PaintBytes(vw, n, m.begin, m.end,
                         is_current ? vw.palette.MatchAttr : vw.palette.other_match_attr);
    }
  }
}

// The view follows the pattern as it is typed: its first match from the
// view the search started at, in the search's direction, with every match
// marked; back to that view while the pattern finds nothing or does not
// compile yet, or when a key typed meanwhile stopped the scan (a long
// document is not scanned for every character of a pattern typed at once).
// The prompt row is left to the field.
void FollowTyping(viewer::Viewer& vw, const viewer::ViewState& start, bool backward,
                  std::string_view typed) {
  vw.view = start;
  const bool literal = !typed.empty() && typed.front() == kLiteralPrefix;
  const std::string body(literal ? typed.substr(1) : typed);
  std::optional<TextPattern> pattern;
  if (!body.empty()) {
    PatternResult made = literal ? TextPattern::Literal(body) : TextPattern::Regex(body);
    if (made.pattern) pattern = std::move(made.pattern);
  }
  if (pattern) {
    store::DocumentStore& doc = *vw.document;
    const uint64_t total = doc.LineCount();
    const uint64_t first = backward ? start.TopLine : std::min(start.TopLine + 1, total);
    // A key typed meanwhile stops the scan (the next pattern follows it),
    // and so does the preview's budget: Enter scans on past it.
    platform::Backend& clock = *Machine(vw).backend;
    const uint64_t until = clock.NowMs() + kPreviewMs;
    const ScanCancel typed_on = [&vw, &clock, until](uint64_t) {
      return console::KeyWaiting(vw.services) || clock.NowMs() >= until;
    };
    const ScanResult r = backward ? ScanBackward(doc, *pattern, first, SIZE_MAX, typed_on)
                                  : ScanForward(doc, *pattern, first, 0, total, typed_on);
    if (r.end == ScanOutcome::kHit) {
      viewer::PlaceBytes(vw, r.hit.line, r.hit.match.begin, r.hit.match.end, RowsAboveHit(vw.view));
      viewer::RedrawPane(vw);
      MarkMatches(vw, *pattern, true, r.hit.line, r.hit.match.begin);
      return;
    }
  }
  viewer::RedrawPane(vw);
}

}  // namespace

bool HasPattern(const SearchState& s) { return s.pattern != nullptr; }

bool HitInView(const viewer::Viewer& vw, const SearchState& s) {
  return s.hit_shown && vw.view.TopLine == s.hit_top && vw.view.TopRow == s.hit_top_row;
}

bool SetPattern(SearchState& s, std::string_view typed, std::string* error) {
  const bool literal = !typed.empty() && typed.front() == kLiteralPrefix;
  const std::string_view body = literal ? typed.substr(1) : typed;
  if (body.empty()) {
    if (error) *error = "an empty pattern";
    return false;
  }
  PatternResult made = literal ? TextPattern::Literal(body) : TextPattern::Regex(body);
  if (!made.pattern) {
    if (error) *error = made.error.message;
    return false;
  }
  s.pattern = std::make_shared<TextPattern>(std::move(*made.pattern));
  s.pattern_text = std::string(typed);
  s.hit_shown = false;
  s.counted = false;
  s.count = {};
  return true;
}

void AskPatternSearch(viewer::Viewer& vw, SearchState& s, bool backward) {
  std::string text;
  size_t recall = s.history.size();
  viewer::Utf8Answer answer;
  // Incremental: the view follows the typing; Esc brings the view back.
  const viewer::ViewState start = vw.view;
  vw.services.field_edited = [&vw, &start, backward](std::string_view typed) {
    FollowTyping(vw, start, backward, typed);
  };
  struct Unwatch {
    console::Services& c;
    ~Unwatch() { c.field_edited = nullptr; }
  } unwatch{vw.services};
  for (;;) {
    answer = viewer::AskUtf8Text(vw, backward ? "?"sv : "/"sv, text);
    if (answer.cancelled()) {
      vw.view = start;
      viewer::RedrawPane(vw);
      return;
    }
    if (answer.EscapeFlag == platform::key::kUp) {
      if (recall > 0) --recall;
      if (recall < s.history.size()) text = s.history[recall];
      continue;
    }
    if (answer.EscapeFlag == platform::key::kDown) {
      if (recall < s.history.size()) ++recall;
      text = recall < s.history.size() ? s.history[recall] : std::string();
      continue;
    }
    break;
  }
  vw.services.field_edited = nullptr;
  vw.view = start;
  const std::string typed = answer.text;
  if (typed.empty()) {
    viewer::RedrawPane(vw);
    return;
  }
  if (s.history.empty() || s.history.back() != typed) s.history.push_back(typed);
  std::string error;
  if (!SetPattern(s, typed, &error)) {
    std::string message = "- Bad pattern: " + error + " -";
    return ReportNotFound(vw, message.substr(0, static_cast<size_t>(vw.view.ScreenColumns)));
  }
  s.backward = backward;
  SearchOn(vw, s, backward, true);
}

void NextPatternHit(viewer::Viewer& vw, SearchState& s, bool reverse) {
  if (!s.pattern) return;
  const bool from_view = !HitInView(vw, s);
  SearchOn(vw, s, s.backward != reverse, from_view);
}

bool ShowFirstHitFrom(viewer::Viewer& vw, SearchState& s, uint64_t first, bool* stopped) {
  if (!s.pattern || vw.document == nullptr) return false;
  const viewer::ViewState before = vw.view;
  store::DocumentStore& doc = *vw.document;
  const uint64_t from = std::max<uint64_t>(first, 1);
  ScanWatch watch(vw, from, doc.LineCount(), /*draw_view=*/true);
  const ScanCancel cancel = [&watch](uint64_t at) { return watch(at); };
  const ScanResult r = ScanForward(doc, *s.pattern, from, 0, doc.LineCount(), cancel);
  if (r.end == ScanOutcome::kCancelled) *stopped = true;
  if (r.end == ScanOutcome::kHit) {
    ShowHit(vw, s, r.hit.line, r.hit.match);
    return true;
  }
  vw.view = before;
  return false;
}

void MarkVisibleMatches(viewer::Viewer& vw, SearchState& s) {
  if (!s.pattern || vw.document == nullptr) return;
  MarkMatches(vw, *s.pattern, s.hit_shown, s.hit_line, s.hit_begin);
}

bool CountMatches(viewer::Viewer& vw, SearchState& s, uint64_t lines) {
  if (!s.pattern || vw.document == nullptr) return true;
  if (s.counted) return true;
  // The screen that shows the hit goes to the terminal before the count
  // starts, not only at the presenter's next interval during it.
  if (s.count.marks.empty()) platform::ConsoleDelay(Machine(vw), 0);
  s.counted = CountOn(*vw.document, *s.pattern, s.count, lines);
  return s.counted;
}

std::string MatchCountText(viewer::Viewer& vw, SearchState& s) {
  if (!s.pattern || vw.document == nullptr || !s.hit_shown) return {};
  if (!s.counted) return "match ... of ...";
  const uint64_t k = MatchNumber(*vw.document, *s.pattern, s.count, s.hit_line, s.hit_begin);
  return "match " + std::to_string(k) + " of " + std::to_string(s.count.matches);
}

}  // namespace quire::search
