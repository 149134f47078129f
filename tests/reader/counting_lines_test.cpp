// A plain text opened with only its start indexed, in the whole reader with
// the work beside it stepped by the test: the share is of the bytes until
// the lines are counted, so the bar does not change when they are, End waits for the count with a note on the bottom row,
// Esc stops that wait, and the count's arrival updates the bars.
#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <memory>
#include <string>

#include "import/text_lines_document.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

constexpr int kLines = 5000;

// kLines numbered lines, of which only those in the first 4 KB are indexed
// when the reader starts; the count is held until the test lets it go.
struct HeldCount {
  HeldCount() {
    auto text = std::make_shared<std::string>();
    for (int i = 1; i <= kLines; ++i) *text += "Line " + std::to_string(i) + "\n";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()),
                                         text->size());
    auto doc = std::make_unique<import::TextLinesDocument>(
        bytes, text, "numbers.txt", "plain text", std::vector<std::string>{},
        import::kLinePieceBytes, 4096);
    known = doc->LineCount();
    h = std::make_unique<ReaderHarness>(std::move(doc));
    h->backend.finish_work_before_keys = false;
    std::shared_future<void> go = release.get_future().share();
    h->reader->count_hold = [go] { go.wait(); };
  }
  // The count let go and taken over, as the key wait does when it ends.
  void CountArrives() {
    release.set_value();
    ASSERT_FALSE(h->Continue([&] { h->reader->work.FinishAll(); }));
  }
  std::string Bottom() const { return h->Utf8Row(25); }
  // A script step: the count let go and waited for until it has ended; the
  // reader takes it over at its next look (a key::kWorkDone after the step).
  void LetCountEnd() {
    release.set_value();
    pollfd p{h->reader->work.fd_for_test(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
  }

  uint64_t known = 0;
  std::unique_ptr<ReaderHarness> h;
  // After the reader: a promise dropped unkept lets a held count go, so the
  // reader's end never waits for it.
  std::promise<void> release;
};

TEST(CountingLines, TheShareIsOfTheBytesUntilTheLinesAreCountedAndTheBarStaysAsItWas) {
  HeldCount c;
  ASSERT_LT(c.known, static_cast<uint64_t>(kLines));
  EXPECT_EQ(c.h->Run(), -1);
  EXPECT_EQ(c.h->Utf8Row(2).substr(0, 6), "Line 1");
  EXPECT_EQ(c.Bottom().substr(0, 13), " L:   23   0%") << c.Bottom();
  EXPECT_EQ(c.h->reader->viewer.view.TotalLines, c.known);
  const std::string before = c.Bottom();
  c.CountArrives();
  EXPECT_EQ(c.h->reader->viewer.view.TotalLines, static_cast<uint64_t>(kLines));
  // The first screen's bar is the same once the lines are counted: nothing
  // on the screen moves when the count comes.
  EXPECT_EQ(c.Bottom(), before);
  EXPECT_EQ(c.h->reader->counting, 0u);
}

// Deeper among the lines counted so far the bar shows the share of the
// bytes up to the end of its last row's line: about line 400, 7% of the
// bytes where its share of the lines would be 8%.
TEST(CountingLines, AViewAmongTheLinesCountedShowsTheShareOfItsBytes) {
  HeldCount c;
  for (int i = 0; i < 17; ++i) c.h->backend.Extended(key::kPgDn);
  EXPECT_EQ(c.h->Run(), -1);
  const std::string bar = c.Bottom();
  const uint64_t n = std::stoull(bar.substr(3, 5));
  ASSERT_LE(n, c.known) << bar;
  uint64_t end = 0;  // the byte after line n
  for (uint64_t i = 1; i <= n; ++i) end += ("Line " + std::to_string(i) + "\n").size();
  const uint64_t size = end + [&] {
    uint64_t rest = 0;
    for (int i = static_cast<int>(n) + 1; i <= kLines; ++i)
      rest += ("Line " + std::to_string(i) + "\n").size();
    return rest;
  }();
  const uint64_t bytes = (end * 200 + size) / (2 * size);
  ASSERT_NE(bytes, (n * 200 + kLines) / (2 * kLines)) << "the two shares differ here";
  EXPECT_EQ(bar.substr(8, 5), (bytes < 10 ? "   " : "  ") + std::to_string(bytes) + "%") << bar;
}

// Esc stops the wait: End does nothing, the key bar is back, and the count
// goes on beside the reader until it arrives.
TEST(CountingLines, EscStopsTheWaitAndTheCountGoesOn) {
  HeldCount c;
  c.h->backend.Extended(key::kEnd).Key(key::kEsc);
  EXPECT_EQ(c.h->Run(), -1);
  EXPECT_EQ(c.h->reader->viewer.view.TopLine, 0u);
  EXPECT_EQ(c.Bottom().substr(0, 13), " L:   23   0%") << c.Bottom();
  EXPECT_TRUE(c.h->reader->work.Busy());
  EXPECT_FALSE(c.h->reader->document->LineCountFinal());
  c.CountArrives();
  EXPECT_TRUE(c.h->reader->document->LineCountFinal());
  EXPECT_EQ(c.h->reader->viewer.view.TotalLines, static_cast<uint64_t>(kLines));
}

// With -N, a count that reaches eight digits widens the numbers' column:
// the pane is drawn again in the narrower text's columns.
TEST(CountingLines, TheNumbersColumnWidensWhenTheCountArrives) {
  auto text = std::make_shared<std::string>("first line\n" + std::string(10000000, '\n'));
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()),
                                       text->size());
  ReaderHarness h(std::make_unique<import::TextLinesDocument>(
      bytes, text, "blank.txt", "plain text", std::vector<std::string>{},
      import::kLinePieceBytes, 4096));
  h.backend.finish_work_before_keys = false;
  h.reader->viewer.line_numbers = true;
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Utf8Row(2).substr(0, 19), "      1 first line ") << h.Utf8Row(2);
  ASSERT_FALSE(h.Continue([&] { h.reader->work.FinishAll(); }));
  EXPECT_EQ(h.reader->viewer.view.TotalLines, 10000001u);
  EXPECT_EQ(h.Utf8Row(2).substr(0, 20), "       1 first line ") << h.Utf8Row(2);
}

// A start pattern found among the lines counted so far shows at once; one
// past them waits for the count.
TEST(CountingLines, AStartPatternWaitsOnlyWhenItIsPastTheLinesCounted) {
  {
    HeldCount c;
    c.h->reader->start = {reader::StartKind::kPattern, 0, "Line 300$"};
    EXPECT_EQ(c.h->Run(), -1);
    EXPECT_EQ(c.h->reader->search.hit_line, 300u);
    EXPECT_EQ(c.Bottom().substr(0, 3), " L:") << c.Bottom();
  }
  {
    HeldCount c;
    c.h->reader->start = {reader::StartKind::kPattern, 0, "Line 4000$"};
    EXPECT_EQ(c.h->Run(), -1);
    EXPECT_EQ(c.Bottom().substr(0, 22), " Counting the lines...") << c.Bottom();
    c.CountArrives();
  }
}

// n finds its next hit among the lines counted so far without waiting, and
// N back never waits; the match count waits for the lines ("..."). A next
// hit past the lines counted waits for them.
TEST(CountingLines, NextHitsAmongTheLinesCountedDoNotWait) {
  HeldCount c;
  c.h->reader->start = {reader::StartKind::kPattern, 0, "Line (3[0-9]0|4000)$"};
  for (int i = 0; i < 9; ++i) c.h->backend.Key('n');
  c.h->backend.Key('N');
  EXPECT_EQ(c.h->Run(), -1);
  EXPECT_EQ(c.h->reader->search.hit_line, 380u);
  EXPECT_EQ(c.Bottom().substr(0, 3), " L:") << c.Bottom();
  EXPECT_NE(c.Bottom().find("match ... of ..."), std::string::npos) << c.Bottom();

  c.h->reader->start = {};
  c.h->backend.Key('n').Key('n');
  EXPECT_EQ(c.h->Continue([&] { reader::CommandLoop(*c.h->reader); }), -1);
  EXPECT_EQ(c.h->reader->search.hit_line, 390u);
  EXPECT_EQ(c.Bottom().substr(0, 22), " Counting the lines...") << c.Bottom();
  c.CountArrives();
}

// /, ? and F ask for their text at once while the count runs, and wait for
// it only once the text is entered and their scan forward passes the lines
// counted without a hit: the bottom row is taken where the count is let
// go, at the end of each script (the note while the search waits, the
// bars after it). ? goes back from the view and never waits; R goes on.
TEST(CountingLines, SearchesAskAtOnceAndWaitOnlyToPassTheLinesCounted) {
  struct Case {
    std::string keys;  // typed after 17 pages down (the view near line 390)
    uint64_t hit;      // the pattern's hit line or F's found line
    bool waits;
  };
  for (const Case& c : {Case{"/Line 430$\r", 430, false}, Case{"/Line 4000$\r", 4000, true},
                        Case{"?Line 5$\r", 5, false}, Case{"?Line 4000$\r", 0, false},
                        Case{"FLine 40\r\r", 40, false}, Case{"FLine 4001\r\r", 4001, true},
                        Case{"FLine 4001\rL", 4001, true},
                        Case{"FLine 40\r\rR", 400, false},
                        Case{"FLine 399\r\rR", 3990, true}}) {
    HeldCount f;
    for (int i = 0; i < 17; ++i) f.h->backend.Extended(key::kPgDn);
    std::string bottom;
    f.h->backend.Type(c.keys)
        .Do([&] {
          bottom = f.Bottom();
          f.LetCountEnd();
        })
        .Extended(key::kWorkDone);
    EXPECT_EQ(f.h->Run(), -1);
    const reader::Session& s = *f.h->reader;
    ASSERT_LT(430u, f.known) << "lines 5 and 430 are among those counted";
    EXPECT_EQ(c.keys[0] == 'F' ? s.search.LastFoundLine : s.search.hit_line, c.hit) << c.keys;
    EXPECT_EQ(bottom.substr(0, 22) == " Counting the lines...", c.waits) << c.keys << bottom;
    EXPECT_TRUE(s.document->LineCountFinal());
    // F's range, kept for R and the output commands, reaches the whole.
    if (c.keys[0] == 'F') {
      EXPECT_EQ(s.search.range.RangeLast, static_cast<uint64_t>(kLines)) << c.keys;
      EXPECT_EQ(s.output.range.RangeLast, static_cast<uint64_t>(kLines)) << c.keys;
    }
  }
}

// The prompt shows while the count runs, as it always looks; Esc in the
// wait after it stops the search with the wait (no message, the view where
// it was) and the count goes on.
TEST(CountingLines, ThePromptShowsAtOnceAndEscInTheWaitStopsTheSearch) {
  HeldCount c;
  std::string prompt;
  c.h->backend.Key('/').Do([&] { prompt = c.Bottom(); }).Type("Line 4000$\r").Key(key::kEsc);
  EXPECT_EQ(c.h->Run(), -1);
  EXPECT_EQ(prompt.substr(0, 3), " / ") << prompt;
  EXPECT_EQ(c.h->reader->viewer.view.TopLine, 0u);
  EXPECT_EQ(c.Bottom().substr(0, 13), " L:   23   0%") << c.Bottom();
  for (const int pause : c.h->backend.pauses) EXPECT_NE(pause, 1500) << "no message was shown";
  EXPECT_FALSE(c.h->reader->document->LineCountFinal());
  c.CountArrives();
}

// A hit shown before the lines are counted says "match ... of ..." and gets
// its count when they are.
TEST(CountingLines, TheMatchCountComesWithTheLines) {
  HeldCount c;
  std::string before;
  c.h->backend.Type("/Line 3[0-9]$\r")
      .Do([&] {
        before = c.Bottom();
        c.LetCountEnd();
      })
      .Extended(key::kWorkDone);
  EXPECT_EQ(c.h->Run(), -1);
  EXPECT_EQ(c.h->reader->search.hit_line, 30u);
  EXPECT_NE(before.find("match ... of ..."), std::string::npos) << before;
  EXPECT_NE(c.Bottom().find("match 1 of 10"), std::string::npos) << c.Bottom();
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// The first sideways key on a long plain text measures the lines up to
// 20,000 and those on the pane at once, the whole beside the reader: a wider
// line past them widens the view's reach once it is measured (here, before
// the next key).
TEST(CountingLines, TheWidestLineOfALongTextIsMeasuredBesideTheReader) {
  auto text = std::make_shared<std::string>();
  for (int i = 1; i <= 30000; ++i)
    *text += (i == 29000 ? std::string(300, 'w') : "Line " + std::to_string(i)) + "\n";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text->data()),
                                       text->size());
  ReaderHarness h(std::make_unique<import::TextLinesDocument>(bytes, text, "wide.txt",
                                                              "plain text"));
  h.backend.Key(key::kTab).Key(key::kTab);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.HorizontalOffset, 8u);
  EXPECT_EQ(h.reader->viewer.widest_line, 300u);
  EXPECT_EQ(h.reader->measuring, 0u);
}

}  // namespace
}  // namespace quire::testing
