// A pattern search through lines of megabytes (a long line shown in pieces
// is such a run of lines): the keyboard is looked at within each megabyte,
// so Esc stops the scan, a scan that runs long says so on the bottom row,
// and the preview while the pattern is typed stops at its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "reader/session.h"
#include "search/document_run.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// A short line, twelve lines of a megabyte each, and the line searched for.
store::Document LongLines() {
  std::vector<std::string> lines = {"the first line"};
  for (int i = 0; i < 12; ++i) lines.push_back(std::string(1 << 20, 'x'));
  lines.push_back("the target at the end");
  return PlainDocument(lines);
}

bool Shows(const std::vector<std::string>& rows, const std::string& text) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

TEST(LongScan, EscStopsAScanThroughLongLines) {
  const store::Document d = LongLines();
  for (const bool backward : {false, true}) {
    SCOPED_TRACE(backward ? "?" : "/");
    DocumentRun run(d);
    if (backward) run.backend.Key('>');
    uint64_t top_before = 99;
    run.backend.Do([&] { top_before = run.reader->viewer.view.TopLine; });
    run.backend.Key(backward ? '?' : '/').Type(backward ? "first" : "target");
    run.backend.Key(key::kEnter).Key(key::kEsc, /*ahead=*/true);
    EXPECT_EQ(run.Run(), -1);
    // The view stays where it was, with no message.
    EXPECT_FALSE(run.reader->search.hit_shown);
    EXPECT_EQ(run.reader->viewer.view.TopLine, top_before);
    EXPECT_FALSE(Shows(run.backend.paused, "not found"));
  }
}

TEST(LongScan, AScanThatRunsLongSaysSoAndFindsItsHit) {
  DocumentRun run(LongLines());
  run.backend.ms_per_poll = 50;
  run.backend.Key('/').Type("target").Key(key::kEnter);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_TRUE(Shows(run.backend.polled, "Searching... "));
  EXPECT_TRUE(Shows(run.backend.polled, "%   (Esc: stop)"));
  EXPECT_TRUE(run.reader->search.hit_shown);
  EXPECT_EQ(run.reader->search.hit_line, 14u);
  // The note is gone once the hit is shown.
  EXPECT_EQ(run.Row(25).find("Searching"), std::string::npos) << run.Row(25);
}

// +/PATTERN: a scan at the start that runs long shows the first screen with
// the note before it finds its hit; Esc in it leaves the view at the top,
// with no message.
TEST(LongScan, AStartPatternThatRunsLongShowsTheFirstScreenWithTheNote) {
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "no key");
    DocumentRun run(LongLines());
    run.backend.ms_per_poll = 50;
    run.reader->start = {reader::StartKind::kPattern, 0, "target"};
    // Esc typed before the reader starts is there at the scan's first look.
    if (esc) run.pc->keys.push_back(platform::KeyStroke{key::kEsc, 0});
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.reader->search.hit_shown, !esc);
    if (esc) {
      EXPECT_EQ(run.reader->viewer.view.TopLine, 0u);
      EXPECT_FALSE(Shows(run.backend.paused, "not found"));
      continue;
    }
    EXPECT_EQ(run.reader->search.hit_line, 14u);
    bool first_screen_with_note = false;
    for (size_t i = 0; i < run.backend.polled.size(); ++i)
      first_screen_with_note =
          first_screen_with_note ||
          (run.backend.polled[i].find("Searching... ") != std::string::npos &&
           run.backend.polled_second[i].find("the first line") != std::string::npos);
    EXPECT_TRUE(first_screen_with_note);
  }
}

TEST(LongScan, ThePreviewStopsAtItsBudgetAndEnterGoesOn) {
  DocumentRun run(LongLines());
  run.backend.ms_per_poll = 50;
  uint64_t top_while_typing = 99;
  run.backend.Key('/').Type("target").Do([&] { top_while_typing = run.reader->viewer.view.TopLine; });
  run.backend.Key(key::kEnter);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(top_while_typing, 0u);
  EXPECT_TRUE(run.reader->search.hit_shown);
  EXPECT_EQ(run.reader->search.hit_line, 14u);
}

}  // namespace
}  // namespace quire::testing
