// A document reopened at the place it was left: the place kept is the
// source line above the pane's first row, as the program keeps it when it
// ends, and the start it gives on the next run shows the same rows again.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "reader/command_loop.h"
#include "reader/open_document.h"
#include "reader/remembered_places.h"
#include "reader/whole_document.h"
#include "support/reader_fixture.h"
#include "viewer/display_rows.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// A reader over `text` opened as quire opens a Markdown file on a terminal
// (a long one from its first part, the whole imported beside it), starting
// at `start`.
std::unique_ptr<ReaderHarness> Open(const std::string& text, reader::StartPlace start) {
  auto h = OpenOnTerminal(text, "reopened_place");
  h->reader->start = start;
  return h;
}

std::vector<std::string> Pane(const ReaderHarness& h) {
  std::vector<std::string> out;
  for (int r = 2; r <= 24; ++r) out.push_back(h.Utf8Row(r));
  return out;
}

// The place the program keeps when it ends: the lines above the top's
// source line (the start on reopening is the line after).
uint64_t KeptPlace(const ReaderHarness& h) {
  const viewer::Viewer& vw = h.reader->viewer;
  return reader::KeptSourceLine(vw, vw.view.CurrentLine) - 1;
}

std::string Paragraphs(int n) {
  std::string text = "# A document\n\nIts first paragraph.\n\n## A heading\n\n";
  for (int i = 1; i <= n; ++i)
    text += "Paragraph " + std::to_string(i) + " holds a line of words.\n\n";
  return text;
}

// Every top of a document shorter than its first part (imported whole): the
// top on a heading's text, on the blank laid before it, on a paragraph and
// on the blank between two. Each reopens on the rows it was left at, and a
// mark set there brings the view back to them.
TEST(ReopenedPlace, EveryTopOfAShortDocumentReopensWhereItWasLeft) {
  const std::string text = Paragraphs(40);
  for (int downs = 0; downs <= 40; ++downs) {
    auto first = Open(text, {});
    for (int i = 0; i < downs; ++i) first->backend.Extended(key::kDown);
    EXPECT_EQ(first->Run(), -1);
    ASSERT_FALSE(reader::WholeDocumentComing(*first->reader));
    ASSERT_EQ(first->reader->viewer.view.TopLine, static_cast<uint64_t>(downs));
    const std::vector<std::string> left = Pane(*first);
    const uint64_t kept = KeptPlace(*first);
    // A heading's rule is the heading's source line: a top on it is kept
    // as the heading, and reopens on it.
    const bool rule = left[0].find("──") != std::string::npos ||
                      left[0].find("══") != std::string::npos;
    first->backend.Key('m').Key('a').Extended(key::kHome).Key('\'').Key('a');
    EXPECT_EQ(first->Continue([&] { reader::CommandLoop(*first->reader); }), -1);
    EXPECT_EQ(first->reader->viewer.view.TopLine, static_cast<uint64_t>(rule ? downs - 1 : downs))
        << "back at mark a, " << downs << " rows down";

    auto again = Open(text, {reader::StartKind::kLine, kept + 1, {}});
    EXPECT_EQ(again->Run(), -1);
    EXPECT_EQ(again->reader->viewer.view.TopLine, static_cast<uint64_t>(rule ? downs - 1 : downs))
        << downs << " rows down, kept " << kept;
    if (!rule) {
      EXPECT_EQ(Pane(*again), left) << downs << " rows down, kept " << kept;
    }
  }
}

// A long document left within its first part and past it (the whole read
// first on reopening), on a paragraph's text and on the blank above it.
TEST(ReopenedPlace, ALongDocumentReopensWhereItWasLeftWithinThePartAndPastIt) {
  const std::string text = Paragraphs(3000);
  for (int pages : {1, 3, 20, 200}) {
    for (int downs : {0, 1}) {
      auto first = Open(text, {});
      for (int i = 0; i < pages; ++i) first->backend.Extended(key::kPgDn);
      for (int i = 0; i < downs; ++i) first->backend.Extended(key::kDown);
      EXPECT_EQ(first->Run(), -1);
      const uint64_t kept = KeptPlace(*first);
      auto again = Open(text, {reader::StartKind::kLine, kept + 1, {}});
      ASSERT_TRUE(reader::WholeDocumentComing(*again->reader)) << "shown from a first part";
      EXPECT_EQ(again->Run(), -1);
      EXPECT_EQ(Pane(*again), Pane(*first)) << pages << " pages and " << downs << " rows down";
    }
  }
}

// Laid out again for another width, the view keeps its top by the same
// source line: on a heading's or a paragraph's text, or the blank above it.
TEST(ReopenedPlace, ANewWidthKeepsTheTopOnTheSameRow) {
  const std::string text = Paragraphs(40);
  for (int downs : {2, 3, 4, 5, 8, 9}) {
    auto h = Open(text, {});
    for (int i = 0; i < downs; ++i) h->backend.Extended(key::kDown);
    EXPECT_EQ(h->Run(), -1);
    const std::string top = h->Utf8Row(2);
    h->backend.Resize(100, 30);
    EXPECT_EQ(h->Continue([&] { reader::CommandLoop(*h->reader); }), -1);
    EXPECT_EQ(h->Utf8Row(2, 1, 80), top) << downs << " rows down";
  }
}

}  // namespace
}  // namespace quire::testing
