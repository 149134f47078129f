// Find and repeat search: the text and scope questions of F, the scan of the
// range with its progress figure and Esc, the hit placed and marked on the
// pane, the failure message, and R going on from the line after the last hit.
#include "search/search.h"

#include <cstdint>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/keys.h"
#include "platform/pc.h"
#include "search/match_marking.h"
#include "store/manuscript.h"
#include "viewer/pane.h"
#include "viewer/prompt_line.h"

namespace quire::search {
namespace {

using namespace std::string_view_literals;

constexpr int kFailurePauseMs = 1500;
constexpr uint8_t kEsc = platform::key::kEsc;

// F's two questions. False when the reader left with Esc (the range is set
// all the same once the text was accepted).
bool AskSearchQuestions(viewer::Reader& r) {
  viewer::SearchState& s = r.search;
  PString answer = viewer::AskText(r, "Text to find: "sv, s.SearchText);
  answer.Cut(80);
  s.SearchText = answer;
  if (r.EscapeFlag == kEsc) {
    viewer::DrawBars(r);
    return false;
  }
  s.SearchKey = console::UpperText(s.SearchText.view());
  s.SearchKey.Cut(80);

  PString question(" <G>lobal or <L>ocal search? "sv);
  question.Append(s.GlobalSearch ? "G "sv : "L "sv);
  const uint8_t key =
      viewer::ChoicePrompt(r, question.view(), r.palette.PromptAttr, 2, "\r\x1bGL"sv);
  if (key == kEsc) {
    r.EscapeFlag = kEsc;
  } else {
    r.EscapeFlag = 0;
    if (key == 'G' || key == 'L') s.GlobalSearch = key == 'G';
  }
  Machine(r).console.text_attr = r.palette.TextAttr;
  viewer::DrawBars(r);

  viewer::OutputRange range;
  if (s.GlobalSearch) {
    range.RangeFirst = 1;
    range.RangeLast = r.view.TotalLines;
  } else {
    range.RangeFirst = store::SectionFirstLine(r.store, r.view.CurrentLine);
    range.RangeLast = store::SectionLastLine(r.store, r.view.CurrentLine);
  }
  // The search keeps its own copy for R; the shared range is the one a find
  // writes for everyone.
  s.range = range;
  r.range = range;

  if (r.EscapeFlag == kEsc) {
    viewer::DrawBars(r);
    return false;
  }
  return true;
}

// Places line m on row 12 (or, among the first ten lines, on the row below
// its number), redraws and marks the match.
void ShowHit(viewer::Reader& r, uint16_t m, int pos) {
  viewer::ViewState& v = r.view;
  r.search.LastFoundLine = m;
  v.TopLine = m >= 11 ? static_cast<uint16_t>(m - 11) : 0;
  v.CurrentLine = static_cast<uint16_t>(v.TopLine + 1);
  viewer::RedrawPane(r);
  MarkMatch(r, m, static_cast<uint8_t>(m - v.TopLine + 1), pos, r.search.SearchText.size());
  viewer::DrawBars(r);
}

}  // namespace

unsigned ProgressPercent(unsigned l, const viewer::OutputRange& range) {
  const unsigned done = l > range.RangeFirst ? l - range.RangeFirst : 0;
  const int span = static_cast<int>(range.RangeLast) - static_cast<int>(range.RangeFirst) + 1;
  const unsigned divisor = span > 0 ? static_cast<unsigned>(span) : 1;
  return (done * 200 + divisor) / (2 * divisor);
}

PString NumberText(uint16_t value, int width) {
  char digits[5];
  int n = 0;
  unsigned v = value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  PString out;
  out.AppendRepeated(' ', width - n);
  while (n > 0) out.push_back(static_cast<uint8_t>(digits[--n]));
  return out;
}

void ReportSearchFailure(viewer::Reader& r) {
  std::string_view message;
  if (r.search.RepeatSearch) {
    message = r.search.GlobalSearch ? "- Repeat (global) search unsuccessful -"sv
                                    : "- Repeat (local) search unsuccessful -"sv;
  } else {
    message = r.search.GlobalSearch ? "- Global search unsuccessful -"sv
                                    : "- Local search unsuccessful -"sv;
  }
  console::WriteCentred(r.console, 1, 80, r.view.ScreenRows, 14, 0, message);
}

void RunSearch(viewer::Reader& r) {
  viewer::SearchState& s = r.search;
  r.EscapeFlag = 0;
  if (!s.RepeatSearch && !AskSearchQuestions(r)) return;

  const uint8_t bottom = r.view.ScreenRows;
  console::PutText(r.console, 1, bottom, r.palette.PromptAttr, " Searching (    ) "sv);

  const viewer::OutputRange range = s.range;
  // Wide enough that the last line of a range can be passed without wrapping.
  unsigned l = s.RepeatSearch ? static_cast<unsigned>(s.LastFoundLine) + 1 : range.RangeFirst;
  for (; l <= range.RangeLast; ++l) {
    if (l % 80 == 0) {
      if (console::KeyWaiting(r.console)) {
        const uint8_t code = console::ReadKeyEvent(r.console);
        if (code == kEsc && !r.console.ExtendedKey) {
          viewer::DrawBars(r);
          viewer::RedrawPane(r);
          return;
        }
      }
      PString figure = NumberText(static_cast<uint16_t>(ProgressPercent(l, range)), 3);
      figure.push_back('%');
      console::PutText(r.console, 13, bottom, r.palette.PromptAttr, figure.view());
    }
    const uint16_t line = static_cast<uint16_t>(l);
    store::DecodeLine(r.store, line, store::DecodeMode::kSearch);
    const PString upper = console::UpperText(r.store.line_buffer.view());
    const uint8_t pos = console::FindText(s.SearchKey.view(), upper.view());
    if (pos > 0) {
      ShowHit(r, line, pos);
      return;
    }
  }

  viewer::BlankBottomRow(r);
  ReportSearchFailure(r);
  platform::ConsoleDelay(Machine(r), kFailurePauseMs);
  viewer::DrawBars(r);
}

}  // namespace quire::search
