// A long document shown from its first part while the whole is imported
// beside the reader: the whole put in the part's place with the view kept, a
// link the rest defines drawn as the whole has it, the keys that wait for
// the whole with a note on the bottom row (Esc stops the wait), and a start
// past the part. The work is stepped by the tests (finish_work_before_keys
// false); where a test must hold the whole back, its import waits for a
// gate the test opens.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "import/text_lines_document.h"
#include "reader/command_loop.h"
#include "reader/document_places.h"
#include "reader/open_document.h"
#include "reader/whole_document.h"
#include "support/reader_fixture.h"
#include "viewer/display_rows.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// Paragraphs of one line each, numbered, about 120 KB in all; `head` first
// and `tail` last.
std::string LongMarkdown(const std::string& head = "", const std::string& tail = "") {
  std::string text = "# A long document\n\n" + head;
  for (int i = 1; i <= 2000; ++i)
    text += "Paragraph " + std::to_string(i) + " holds a line of words.\n\n";
  return text + tail;
}

// A gate the whole's import waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

// A reader over `text` opened as quire opens a file on a terminal: the
// first part shown, the whole to be imported beside it.
std::unique_ptr<ReaderHarness> Open(const std::string& text, Gate* gate = nullptr,
                                    int columns = 80, int rows = 25) {
  auto h = OpenOnTerminal(text, "whole_document", columns, rows);
  h->backend.finish_work_before_keys = false;
  reader::Session& s = *h->reader;
  EXPECT_NE(s.import_whole, nullptr) << "a first part only";
  if (gate != nullptr) {
    auto real = s.import_whole;
    s.import_whole = [real, gate](int width, const import::ImportControl& control) {
      gate->Wait();
      return real(width, control);
    };
  }
  return h;
}

std::vector<std::string> Screen(const ReaderHarness& h, int rows = 25) {
  std::vector<std::string> out;
  for (int r = 1; r <= rows; ++r) out.push_back(h.Utf8Row(r));
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(WholeDocument, TheWholeTakesThePartsPlaceWithTheViewKept) {
  auto h = Open(LongMarkdown());
  for (int i = 0; i < 5; ++i) h->backend.Extended(key::kPgDn);
  h->backend.Extended(key::kDown);
  EXPECT_EQ(h->Run(), -1);
  reader::Session& s = *h->reader;
  ASSERT_TRUE(reader::WholeDocumentComing(s));
  const uint64_t part_lines = s.viewer.view.TotalLines;
  const viewer::RowPlace top = viewer::TopPlace(s.viewer);
  const std::vector<std::string> before = Screen(*h);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Paragraph 55 holds a line of words.");
  // The bar counts the whole's lines already: the part's share is the whole's.
  EXPECT_EQ(h->Utf8Row(25, 1, 14), " L:  133   3% ");

  s.work.FinishAll();
  EXPECT_FALSE(reader::WholeDocumentComing(s));
  EXPECT_GT(s.viewer.view.TotalLines, part_lines * 2);
  EXPECT_EQ(viewer::TopPlace(s.viewer), top);
  EXPECT_EQ(Screen(*h), before) << "the pane shows just what it did";

  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(24)), "  Paragraph 2000 holds a line of words.");
  EXPECT_EQ(h->Utf8Row(25, 1, 14), " L: 4001 100% ");
}

TEST(WholeDocument, AWidthChangedSinceIsLaidOutAgainWithTheTopKept) {
  auto h = Open(LongMarkdown());
  for (int i = 0; i < 3; ++i) h->backend.Extended(key::kPgDn);
  h->backend.Resize(100, 30);
  EXPECT_EQ(h->Run(), -1);
  reader::Session& s = *h->reader;
  ASSERT_TRUE(reader::WholeDocumentComing(s));
  EXPECT_EQ(s.markdown_width, 98);
  const std::string top_row = h->Utf8Row(2);
  const uint64_t top_source = viewer::SourceLine(s.viewer, s.viewer.view.CurrentLine);
  s.work.FinishAll();  // laid out for 78 columns beside the reader, then for 98
  EXPECT_FALSE(reader::WholeDocumentComing(s));
  EXPECT_EQ(s.markdown_width, 98);
  EXPECT_EQ(viewer::SourceLine(s.viewer, s.viewer.view.CurrentLine), top_source);
  EXPECT_EQ(h->Utf8Row(2), top_row);
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(29)), "  Paragraph 2000 holds a line of words.");
}

TEST(WholeDocument, ALinkTheRestDefinesIsDrawnAsTheWholeHasIt) {
  // The definition stands at the document's end, far past the first part:
  // the part shows the reference as written, the whole as a link, drawn
  // again when the whole comes, the top kept on its line.
  auto h = Open(LongMarkdown("Read [the guide][g] first, and then go on reading the paragraphs "
                             "below it one by one.\n\n",
                             "[g]: http://example.com/guide\n"));
  h->backend.Extended(key::kDown).Extended(key::kDown).Extended(key::kDown);
  EXPECT_EQ(h->Run(), -1);
  reader::Session& s = *h->reader;
  ASSERT_TRUE(reader::WholeDocumentComing(s));
  EXPECT_EQ(Trimmed(h->Utf8Row(2)),
            "  Read [the guide][g] first, and then go on reading the paragraphs below it one");
  const uint64_t top_source = viewer::SourceLine(s.viewer, s.viewer.view.CurrentLine);
  s.work.FinishAll();
  EXPECT_EQ(Trimmed(h->Utf8Row(2)),
            "  Read the guide [http://example.com/guide] first, and then go on reading the");
  EXPECT_EQ(Trimmed(h->Utf8Row(3)), "  paragraphs below it one by one.");
  EXPECT_EQ(viewer::SourceLine(s.viewer, s.viewer.view.CurrentLine), top_source);
}

TEST(WholeDocument, KeysThatNeedTheWholeWaitVisiblyAndEscStopsTheWait) {
  Gate gate;
  auto h = Open(LongMarkdown(), &gate);
  reader::Session& s = *h->reader;
  // Moves up, to the top and a page down from the top act on the part.
  h->backend.Extended(key::kPgDn).Extended(key::kUp);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Paragraph 10 holds a line of words.");
  const std::vector<std::string> shown = Screen(*h);
  // End waits, with a note; the script running out ends the run there.
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(25)), " Reading the whole document...   (Esc: stop waiting)");
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Paragraph 10 holds a line of words.");
  // Esc stops the wait: End does nothing, the bars are back.
  h->backend.Extended(key::kEnd).Key(key::kEsc);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Screen(*h), shown);
  EXPECT_TRUE(reader::WholeDocumentComing(s));
  // F asks at once (Esc leaves its question); the menu and the info window
  // wait (each stopped by Esc), and so do pages down that would reach the
  // part's end.
  h->backend.Key('F').Key(key::kEsc).Key('M').Key(key::kEsc).Key('I').Key(key::kEsc);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Screen(*h), shown);
  for (int i = 0; i < 200; ++i) h->backend.Extended(key::kPgDn);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(25)), " Reading the whole document...   (Esc: stop waiting)");
  EXPECT_LT(viewer::BottomLine(s.viewer) + 1, s.viewer.view.TotalLines)
      << "the part's end was never shown";
  // The whole comes: End goes to its end.
  gate.Open();
  s.work.FinishAll();
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(24)), "  Paragraph 2000 holds a line of words.");
}

TEST(WholeDocument, TheNoteShowsHowFarTheImportHasCome) {
  // The import tells its progress through its control (the parser's
  // pieces fed, the tree read, the layout): here it says 45% and waits.
  Gate gate, told;
  auto h = Open(LongMarkdown());
  reader::Session& s = *h->reader;
  auto real = s.import_whole;
  s.import_whole = [real, &gate, &told](int width, const import::ImportControl& control) {
    control.Total(200);
    control.Done(90);
    told.Open();
    gate.Wait();
    return real(width, control);
  };
  EXPECT_EQ(h->Run(), -1);
  told.Wait();
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(25)), " Reading the whole document... 45%   (Esc: stop waiting)");
  gate.Open();
}

TEST(WholeDocument, AStartPastThePartWaitsForTheWhole) {
  struct Case {
    reader::StartPlace start;
    std::string shown;
  };
  for (const Case& c :
       {Case{{reader::StartKind::kEnd, 0, {}}, "Paragraph 2000 "},
        Case{{reader::StartKind::kLine, 3001, {}}, "Paragraph 1500 "},
        Case{{reader::StartKind::kPattern, 0, "Paragraph 1999 "}, "Paragraph 1999 "}}) {
    auto h = Open(LongMarkdown());
    h->reader->start = c.start;
    EXPECT_EQ(h->Run(), -1);
    EXPECT_FALSE(reader::WholeDocumentComing(*h->reader));
    bool found = false;
    for (const std::string& row : Screen(*h)) found |= row.find(c.shown) != std::string::npos;
    EXPECT_TRUE(found) << c.shown;
  }
}

// /, ? and F ask for their text at once while a first part is shown. A
// hit among the part's lines, a pane above its end, shows at once (of n
// too), and so does any hit of a search back (the lines above the view are
// the whole's); a search forward past them waits for the whole once its
// text is entered, and F always does (its range is the whole's). The bottom row
// is taken where the test lets the whole come: the note while the search
// waits. The hit stays when the whole comes, and gets its match count.
TEST(WholeDocument, SearchesAskAtOnceAndWaitForTheWholeOnlyToPassThePart) {
  struct Case {
    std::string keys;  // typed after five pages down (paragraph 55 on top)
    std::string shown;  // empty: not found (its message's pause)
    bool waits;
    std::string count;  // the whole's, once it has come
  };
  for (const Case& c :
       {Case{"/Paragraph 1999 \r", "Paragraph 1999 ", true, "match 1 of 1"},
        Case{"/Paragraph 7[0-9]* \r", "Paragraph 70 ", false, "match 2 of 111"},
        Case{"/Paragraph 7[0-9]* \rnn", "Paragraph 72 ", false, "match 4 of 111"},
        Case{"/Paragraph 7[0-9]* \rnN", "Paragraph 70 ", false, "match 2 of 111"},
        Case{"/Paragraph (60|1990) \rn", "Paragraph 1990 ", true, "match 2 of 2"},
        Case{"?Paragraph 3 \r", "Paragraph 3 ", false, "match 1 of 1"},
        Case{"?Paragraph 1999 \r", "", false, ""},
        Case{"FParagraph 1998 \r\r", "Paragraph 1998 ", true, ""}}) {
    Gate gate;
    auto h = Open(LongMarkdown(), &gate);
    reader::Session& s = *h->reader;
    for (int i = 0; i < 5; ++i) h->backend.Extended(key::kPgDn);
    std::string prompt;
    std::string note;
    bool found = false;
    h->backend.Key(static_cast<uint8_t>(c.keys[0]))
        .Do([&] { prompt = h->Utf8Row(25); })
        .Type(c.keys.substr(1))
        .Do([&] {
          note = Trimmed(h->Utf8Row(25));
          for (const std::string& row : Screen(*h)) found |= row.find(c.shown) != std::string::npos;
          gate.Open();
          pollfd p{s.work.fd_for_test(), POLLIN, 0};
          ASSERT_EQ(::poll(&p, 1, 10000), 1);
        })
        .Extended(key::kWorkDone);
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(prompt.substr(0, 3), c.keys[0] == 'F' ? " Te" : " " + c.keys.substr(0, 1) + " ")
        << prompt;
    EXPECT_EQ(note == " Reading the whole document...   (Esc: stop waiting)", c.waits)
        << c.keys << note;
    EXPECT_FALSE(reader::WholeDocumentComing(s));
    if (c.waits) {
      for (const std::string& row : Screen(*h)) found |= row.find(c.shown) != std::string::npos;
    }
    if (c.shown.empty()) {
      EXPECT_EQ(std::count(h->backend.pauses.begin(), h->backend.pauses.end(), 1500), 1);
      continue;
    }
    EXPECT_TRUE(found) << c.keys;
    if (!c.count.empty()) {
      // Not the part's count: none until the whole has come.
      if (!c.waits) {
        EXPECT_NE(note.find("match ... of ..."), std::string::npos) << note;
      }
      EXPECT_NE(h->Utf8Row(25).find(c.count), std::string::npos) << h->Utf8Row(25);
    }
  }
}

TEST(WholeDocument, APartShorterThanThePaneWaitsForTheWhole) {
  // Paragraphs of 4,000 characters: the first part holds five, some 200
  // lines, less than a pane of 248 rows.
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += "Paragraph " + std::to_string(i);
    for (int k = 0; k < 400; ++k) text += " wordsworth";
    text += "\n\n";
  }
  auto h = Open(text, nullptr, 102, 250);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_FALSE(reader::WholeDocumentComing(*h->reader));
  EXPECT_NE(Trimmed(h->Utf8Row(249)), "") << "the pane is full";
}

// Documents opened later (:n, :p, a link followed) show their first part at
// once too, and their whole imports stay with them.
class LaterDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quire-later.XXXXXX";
    folder_ = ::mkdtemp(pattern);
    Write("first.md", "# First\n\nSee [the end](long.md#the-end) or [long](long.md).\n");
    Write("long.md", LongMarkdown("", "## The end\n\nLast words.\n"));
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // A reader of first.md and long.md, the first shown; the whole imports
  // wait for `gate` when one is given.
  std::unique_ptr<ReaderHarness> Reader(Gate* gate = nullptr, const std::string& second = "long.md",
                                        bool step_work = false) {
    reader::OpenedDocument opened;
    std::string error;
    EXPECT_TRUE(reader::OpenDocument(Path("first.md"), &opened, &error)) << error;
    auto h = std::make_unique<ReaderHarness>(std::move(opened.document));
    h->backend.finish_work_before_keys = gate == nullptr && !step_work;
    reader::Session& s = *h->reader;
    s.viewer.source_lines = opened.source_lines;
    s.markdown = opened.markdown;
    s.markdown_width = 78;
    reader::StartPlaces(s, {Path("first.md"), Path(second)},
                        reader::DocumentOrigin{Path("first.md"), false, 0});
    if (gate != nullptr) s.whole_hold = [gate] { gate->Wait(); };
    return h;
  }

  std::string folder_;
};

TEST_F(LaterDocuments, ANamedDocumentShowsItsFirstPartAndTheWholeTakesItsPlace) {
  Gate gate;
  auto h = Reader(&gate);
  reader::Session& s = *h->reader;
  h->backend.Key(':').Key('n').Extended(key::kPgDn).Extended(key::kPgDn);
  EXPECT_EQ(h->Run(), -1);
  ASSERT_TRUE(reader::WholeDocumentComing(s)) << "the first part only, the whole held back";
  EXPECT_NE(s.whole_work, 0u);
  EXPECT_EQ(Trimmed(h->Utf8Row(3)), "  Paragraph 22 holds a line of words.");
  // The bar counts the whole's lines already.
  EXPECT_EQ(h->Utf8Row(25, 1, 14), " L:   67   2% ");
  const uint64_t part_lines = s.viewer.view.TotalLines;
  const viewer::RowPlace top = viewer::TopPlace(s.viewer);
  const std::vector<std::string> before = Screen(*h);
  gate.Open();
  ASSERT_FALSE(h->Continue([&] { s.work.FinishAll(); }));
  EXPECT_FALSE(reader::WholeDocumentComing(s));
  EXPECT_GT(s.viewer.view.TotalLines, part_lines * 2);
  EXPECT_EQ(viewer::TopPlace(s.viewer), top);
  // The pane and the key bar show just what they did (the title bar now
  // offers the menu of the whole's two headings).
  const std::vector<std::string> after = Screen(*h);
  EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end()),
            std::vector<std::string>(before.begin() + 1, before.end()));
  EXPECT_NE(after[0].find("<M>enu"), std::string::npos);
  h->backend.Extended(key::kEnd);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(24)), "  Last words.");
}

TEST_F(LaterDocuments, ADocumentLeftWhileItsWholeIsReadKeepsItsImport) {
  for (const bool lands_while_left : {false, true}) {
    SCOPED_TRACE(lands_while_left ? "the whole lands while it is left" : "shown again, it waits");
    Gate gate;
    auto h = Reader(&gate);
    reader::Session& s = *h->reader;
    // On to the long document and back before its whole has come: the
    // first document is shown as it is, the import goes on.
    h->backend.Key(':').Key('n').Extended(key::kPgDn).Key(':').Key('p');
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  First");
    EXPECT_FALSE(reader::WholeDocumentComing(s)) << "the first document is whole";
    ASSERT_EQ(s.wholes.size(), 1u);
    const uint64_t work = s.wholes.begin()->second.work;
    EXPECT_NE(work, 0u);
    EXPECT_TRUE(s.work.Running(work));
    const uint64_t first_lines = s.viewer.view.TotalLines;
    if (lands_while_left) {
      gate.Open();
      ASSERT_FALSE(h->Continue([&] { s.work.FinishAll(); }));
      EXPECT_EQ(s.viewer.view.TotalLines, first_lines) << "it lands in its own document only";
      EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  First");
      EXPECT_NE(s.wholes.begin()->second.done, nullptr);
    }
    // Shown again: the same import (or the whole it brought), not a second.
    h->backend.Key(':').Key('n');
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
    EXPECT_TRUE(s.wholes.empty());
    EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  A long document");
    if (!lands_while_left) {
      ASSERT_TRUE(reader::WholeDocumentComing(s));
      EXPECT_EQ(s.whole_work, work);
      gate.Open();
      ASSERT_FALSE(h->Continue([&] { s.work.FinishAll(); }));
    }
    EXPECT_FALSE(reader::WholeDocumentComing(s));
    EXPECT_GT(s.viewer.view.TotalLines, 4000u);
    EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  A long document");
    h->backend.Extended(key::kEnd);
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
    EXPECT_EQ(Trimmed(h->Utf8Row(24)), "  Last words.");
    // And the first document is as it was.
    h->backend.Key(':').Key('p');
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
    EXPECT_EQ(s.viewer.view.TotalLines, first_lines);
  }
}

TEST_F(LaterDocuments, ALinkedDocumentShowsItsFirstPartAndAnAnchorPastItWaits) {
  {
    // The plain link: the part at once, the whole beside the reader.
    Gate gate;
    auto h = Reader(&gate);
    h->backend.Key(key::kTab).Key(key::kTab).Key(key::kEnter);
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  A long document");
    EXPECT_TRUE(reader::WholeDocumentComing(*h->reader));
    gate.Open();
  }
  {
    // An anchor past the part: the part's first screen, then a visible
    // wait for the whole.
    Gate gate;
    auto h = Reader(&gate);
    h->backend.Key(key::kTab).Key(key::kEnter);
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  A long document");
    EXPECT_EQ(Trimmed(h->Utf8Row(25)), " Reading the whole document...   (Esc: stop waiting)");
    gate.Open();
  }
  // Once the whole is read the heading is at the top.
  auto h = Reader();
  h->backend.Key(key::kTab).Key(key::kEnter);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_FALSE(reader::WholeDocumentComing(*h->reader));
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  The end");
  // Backspace comes back to the first document.
  h->backend.Key(key::kBackspace);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  First");
}

// A linked document left by Backspace while its whole is read is kept by no
// place: its import is asked to stop and Backspace does not wait for it.
TEST_F(LaterDocuments, ADocumentNoPlaceKeepsStopsItsImportWithoutAWait) {
  Gate gate;
  auto h = Reader(&gate);
  reader::Session& s = *h->reader;
  h->backend.Key(key::kTab).Key(key::kTab).Key(key::kEnter);
  EXPECT_EQ(h->Run(), -1);
  ASSERT_TRUE(reader::WholeDocumentComing(s));
  const std::shared_ptr<std::atomic<bool>> abandon = s.whole_abandon;
  ASSERT_NE(abandon, nullptr);
  // The import is held at its start: a wait for it here would never end.
  h->backend.Key(key::kBackspace);
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  First");
  EXPECT_TRUE(abandon->load());
  EXPECT_TRUE(s.wholes.empty());
  EXPECT_TRUE(s.work.Busy()) << "still running, asked to stop";
  const std::vector<std::string> shown = Screen(*h);
  gate.Open();
  ASSERT_FALSE(h->Continue([&] { s.work.FinishAll(); }));
  EXPECT_FALSE(s.work.Busy());
  EXPECT_EQ(Screen(*h), shown) << "nothing landed";
}

// A compressed plain text opened later shows its first screen before it is
// all decompressed; left while it is still coming, its input stays with it
// and is read on when it is shown again, nothing lost.
TEST_F(LaterDocuments, ACompressedTextOpenedLaterComesAsItIsDecompressed) {
  std::string text;
  for (int i = 1; i <= 200000; ++i) text += "line " + std::to_string(i) + "\n";
  Write("numbers.txt", text);
  ASSERT_EQ(std::system(("gzip -f '" + Path("numbers.txt") + "'").c_str()), 0);
  auto h = Reader(nullptr, "numbers.txt.gz", true);
  reader::Session& s = *h->reader;
  h->backend.Key(':').Key('n');
  EXPECT_EQ(h->Run(), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "line 1");
  ASSERT_NE(s.input, nullptr) << "the rest is still coming";
  ASSERT_EQ(s.growing, s.document.get());
  import::TextLinesDocument* const numbers = s.growing;
  EXPECT_LT(numbers->LineCount(), 200000u);
  const uint64_t come = numbers->LineCount();
  // Left for the first document: the input goes with its document.
  h->backend.Key(':').Key('p');
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  First");
  EXPECT_EQ(s.input, nullptr);
  EXPECT_EQ(s.growing, nullptr);
  EXPECT_EQ(s.inputs.size(), 1u);
  EXPECT_EQ(numbers->LineCount(), come);
  // Shown again, it reads on from where it was.
  h->backend.Key(':').Key('n');
  EXPECT_EQ(h->Continue([&] { reader::CommandLoop(s); }), -1);
  ASSERT_NE(s.input, nullptr);
  EXPECT_EQ(s.growing, numbers);
  EXPECT_TRUE(s.inputs.empty());
  std::string error;
  while (reader::TakeComingInput(&s.input, s.growing, &error)) {
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(numbers->LineCount(), 200000u);
  EXPECT_EQ(numbers->Line(199999).text, "line 199999");
  EXPECT_EQ(numbers->Line(200000).text, "line 200000");
  s.work.FinishAll();
}

}  // namespace
}  // namespace quire::testing
