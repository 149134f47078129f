// Links, places and the named documents on the whole reader: Tab selects the
// links on the screen, Enter follows an #anchor, a relative file and any
// other target, Backspace comes back, Esc drops a selection first, and :n and
// :p move between the documents named; the anchors headings get.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/markdown_blocks.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "reader/document_places.h"
#include "reader/open_document.h"
#include "support/reader_fixture.h"

namespace quire::reader {
namespace {

namespace key = platform::key;
using testing::ReaderHarness;

// Forty lines of a list, so that a.md is longer than the screen.
std::string Filler() {
  std::string text = "\n";
  for (int k = 1; k <= 40; ++k) text += "- filler " + std::to_string(k) + "\n";
  return text;
}

// A folder of its own with a.md, b.md and c.txt.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/quire-places.XXXXXX";
    path_ = ::mkdtemp(pattern);
    Write("a.md",
          "# Start\n\nSee [notes](#notes-on-use), [again](#notes-on-use-1), "
          "[other](b.md#second), [gone](nothere.md) and [site](https://example.org/x?y=1).\n\n"
          "## Notes on use\n\nfirst notes\n\n## Notes on use\n\nsecond notes\n" + Filler());
    Write("b.md", "# B title\n\nfirst\n\n## Second\n\nsecond section text\n");
    Write("c.txt", "plain one\nplain two\n");
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name) << text;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A reader of the named documents, the first of them shown.
std::unique_ptr<ReaderHarness> Reader(const std::vector<std::string>& named) {
  OpenedDocument opened;
  std::string error;
  EXPECT_TRUE(OpenDocument(named.front(), &opened, &error)) << error;
  auto h = std::make_unique<ReaderHarness>(std::move(opened.document));
  StartPlaces(*h->reader, named, DocumentOrigin{named.front(), false, 0});
  return h;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(DocumentPlaces, AnAnchorIsFollowedAndBackspaceComesBack) {
  const Folder f;
  auto h = Reader({f.Path("a.md")});
  h->backend.Key(key::kTab).Key(key::kEnter);
  h->Run();
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Notes on use");
  EXPECT_EQ(h->reader->viewer.view.TopLine, 6u);
  h->backend.Key(key::kBackspace);
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Start");
  // The second heading of the same words is "-1".
  h->backend.Key(key::kTab).Key(key::kTab).Key(key::kEnter);
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(Trimmed(h->Utf8Row(5)), "  second notes") << h->Utf8Row(2) << h->Utf8Row(3);
}

TEST(DocumentPlaces, ARelativeLinkOpensTheFileAtItsAnchorInPlace) {
  const Folder f;
  auto h = Reader({f.Path("a.md")});
  for (int k = 0; k < 3; ++k) h->backend.Key(key::kTab);
  h->backend.Key(key::kEnter);
  h->Run();
  EXPECT_NE(h->Utf8Row(1).find("B title"), std::string::npos) << h->Utf8Row(1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "  Second");
  EXPECT_EQ(h->reader->places.origin.path, f.Path("b.md"));
  h->backend.Key(key::kBackspace);
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(1).find("Start"), std::string::npos) << h->Utf8Row(1);
  EXPECT_EQ(h->reader->places.origin.path, f.Path("a.md"));
  EXPECT_TRUE(h->reader->places.history.empty());
}

TEST(DocumentPlaces, WhatCannotBeOpenedIsAMessage) {
  struct Case {
    int tabs;
    std::string shown;
  };
  const Folder f;
  const Case cases[] = {
      {4, f.Path("nothere.md") + ": No such file or directory"},
      {5, "Link: https://example.org/x?y=1"},
  };
  for (const Case& c : cases) {
    auto h = Reader({f.Path("a.md")});
    for (int k = 0; k < c.tabs; ++k) h->backend.Key(key::kTab);
    h->backend.Key(key::kEnter);
    h->Run();
    EXPECT_NE(h->Utf8Row(25).find(c.shown), std::string::npos) << h->Utf8Row(25);
    EXPECT_EQ(h->reader->viewer.view.TopLine, 0u) << c.shown;
    EXPECT_TRUE(h->reader->places.history.empty()) << c.shown;
  }
}

// Percent-escapes in a link's path are decoded before the file is looked
// for, and in its anchor when the anchor as written names no heading; a
// malformed escape or an escaped NUL is refused with a message.
TEST(DocumentPlaces, PercentEscapesInALinkAreDecoded) {
  struct Case {
    const char* target;
    std::string opened;  // the file opened, or empty
    std::string shown;   // the first pane row, or the message on the bottom row
  };
  const Folder f;
  f.Write("my notes.md", "# My notes\n\nnoted\n");
  f.Write("caf\xC3\xA9.md", "# Menu\n\ncoffee\n\n## S\xC3\xA9" "ance\n\nsitting\n");
  f.Write("100%.md", "# Whole\n\nall of it\n");
  const Case cases[] = {
      {"my%20notes.md", f.Path("my notes.md"), "  My notes"},
      {"caf%C3%A9.md", f.Path("caf\xC3\xA9.md"), "  Menu"},
      {"caf%c3%a9.md#s%C3%A9ance", f.Path("caf\xC3\xA9.md"), "  S\xC3\xA9" "ance"},
      {"100%25.md", f.Path("100%.md"), "  Whole"},
      {"#s%C3%A9ance-here", "", "  S\xC3\xA9" "ance here"},
      {"my%2notes.md", "", "my%2notes.md: a malformed percent-escape (% and two hex digits)"},
      {"my%zznotes.md", "", "my%zznotes.md: a malformed percent-escape"},
      {"100%.md", "", "100%.md: a malformed percent-escape"},
      {"my%00notes.md", "", "my%00notes.md: the link holds an escaped NUL byte (%00)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    f.Write("links.md", std::string("# Links\n\n[go](") + c.target +
                            ")\n\n## S\xC3\xA9" "ance here\n\nhere" + Filler());
    auto h = Reader({f.Path("links.md")});
    h->backend.Key(key::kTab).Key(key::kEnter);
    h->Run();
    if (!c.opened.empty()) {
      EXPECT_EQ(h->reader->places.origin.path, c.opened);
      EXPECT_EQ(Trimmed(h->Utf8Row(2)), c.shown);
    } else if (c.shown[0] == ' ') {
      EXPECT_EQ(h->reader->places.origin.path, f.Path("links.md"));
      EXPECT_EQ(Trimmed(h->Utf8Row(2)), c.shown);
    } else {
      EXPECT_EQ(h->reader->places.origin.path, f.Path("links.md"));
      EXPECT_NE(h->Utf8Row(25).find(c.shown), std::string::npos) << h->Utf8Row(25);
      EXPECT_TRUE(h->reader->places.history.empty());
    }
  }
}

TEST(DocumentPlaces, TheSelectionIsMarkedAndEscDropsItBeforeTheQuestion) {
  const Folder f;
  auto h = Reader({f.Path("a.md")});
  h->backend.Key(key::kTab);
  h->Run();
  const uint8_t bar = h->reader->viewer.palette.BarAttr;
  // "  See notes, ...": the link's five cells in the bar's colours.
  EXPECT_EQ(h->Attr(7, 5), bar);
  EXPECT_EQ(h->Attr(11, 5), bar);
  EXPECT_NE(h->Attr(12, 5), bar);
  EXPECT_TRUE(h->reader->places.has_selection);
  h->backend.Key(key::kEsc);
  h->Continue([&] { h->Run(); });
  EXPECT_FALSE(h->reader->places.has_selection);
  EXPECT_NE(h->Attr(7, 5), bar);
  EXPECT_EQ(h->Utf8Row(25).find("Quit?"), std::string::npos);
  // Shift+Tab from nothing selected takes the last link on the screen.
  h->backend.Extended(key::kShiftTab);
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(h->reader->places.selected.target, "https://example.org/x?y=1");
}

TEST(DocumentPlaces, OnlyAddressesWithASchemeReachTheCellsAsHyperlinks) {
  const Folder f;
  auto h = Reader({f.Path("a.md")});
  h->Run();
  std::string linked;
  for (int row = 2; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      if (h->Text(col, row).link != 0) linked += static_cast<char>(h->Char(col, row));
  EXPECT_EQ(linked, "site");
  EXPECT_EQ(h->pc->links.texts, std::vector<std::string>{"https://example.org/x?y=1"});
}

TEST(DocumentPlaces, AManualPagesReferencesAreLinks) {
  const Folder f;
  f.Write("ls.txt", "SEE ALSO\n       dircolors(1), sh(1)\n\n       not(a) reference\n");
  OpenedDocument opened;
  std::string error;
  ASSERT_TRUE(OpenDocument(f.Path("ls.txt"), &opened, &error)) << error;
  ReaderHarness h(std::move(opened.document));
  StartPlaces(*h.reader, {f.Path("ls.txt")}, DocumentOrigin{f.Path("ls.txt"), true, 0});
  h.backend.Key(key::kTab).Key(key::kTab);
  h.Run();
  ASSERT_TRUE(h.reader->places.has_selection);
  EXPECT_EQ(h.reader->places.selected.manual_name, "sh");
  EXPECT_EQ(h.reader->places.selected.manual_section, "1");
  EXPECT_EQ(h.Attr(22, 3), h.reader->viewer.palette.BarAttr);  // "sh(1)" from column 22
  EXPECT_EQ(LinksOnScreen(*h.reader).size(), 2u);
  // The same text that is no manual page has no links: Tab scrolls.
  OpenedDocument plain;
  ASSERT_TRUE(OpenDocument(f.Path("ls.txt"), &plain, &error)) << error;
  ReaderHarness text(std::move(plain.document));
  StartPlaces(*text.reader, {f.Path("ls.txt")}, DocumentOrigin{f.Path("ls.txt"), false, 0});
  text.backend.Key(key::kTab);
  text.Run();
  EXPECT_FALSE(text.reader->places.has_selection);
}

// A document's layout travels with it: the one a link leads to counts its
// lines by its own source lines, and the one come back to after a resize
// is laid out again for the new width, its lines counted by its own.
TEST(DocumentPlaces, EachDocumentKeepsItsOwnLayoutAcrossLinksAndResizes) {
  const Folder f;
  std::string text = "# Long\n\nGo [to b](b.md).\n\n";
  for (int k = 1; k <= 120; ++k) text += "word" + std::to_string(k) + (k % 40 ? "\n" : "\n\n");
  f.Write("long.md", text);
  const auto open = [&](const std::string& name) {
    OpenedDocument opened;
    std::string error;
    EXPECT_TRUE(OpenDocument(f.Path(name), &opened, &error, 80)) << error;
    return opened;
  };
  OpenedDocument first = open("long.md");
  const OpenedDocument b = open("b.md");
  const std::vector<uint64_t> long_at_100 =
      import::LayOutMarkdown(*first.markdown, 100, 2).source_lines;
  ASSERT_NE(long_at_100, first.source_lines);  // the test needs a layout that changes

  ReaderHarness h(std::move(first.document));
  h.reader->markdown = first.markdown;
  h.reader->markdown_width = 78;
  h.reader->viewer.source_lines = first.source_lines;
  StartPlaces(*h.reader, {f.Path("long.md")}, DocumentOrigin{f.Path("long.md"), false, 0});
  h.backend.Key(key::kTab).Key(key::kEnter);
  h.Run();
  ASSERT_EQ(h.reader->places.origin.path, f.Path("b.md"));
  EXPECT_EQ(h.reader->viewer.source_lines, b.source_lines);

  h.backend.Resize(120, 40);
  h.backend.Key(key::kBackspace);
  h.Continue([&] { CommandLoop(*h.reader); });
  ASSERT_EQ(h.reader->places.origin.path, f.Path("long.md"));
  EXPECT_EQ(h.reader->markdown_width, 100);
  EXPECT_EQ(h.reader->viewer.source_lines, long_at_100);
}

// Come back to after a resize, a document laid out again for the new width
// shows the same row at its top: a paragraph's text, or the blank above it.
TEST(DocumentPlaces, ComingBackAfterAResizeKeepsTheTopRow) {
  const Folder f;
  std::string text;
  for (int k = 1; k <= 60; ++k) text += "Paragraph " + std::to_string(k) + " goes [to b](b.md).\n\n";
  f.Write("long.md", text);
  f.Write("b.md", "# B\n\nThe other page.\n");
  for (int downs : {1, 2, 3, 4}) {
    OpenedDocument first;
    std::string error;
    ASSERT_TRUE(OpenDocument(f.Path("long.md"), &first, &error, 80)) << error;
    ReaderHarness h(std::move(first.document));
    h.reader->markdown = first.markdown;
    h.reader->markdown_width = 78;
    h.reader->viewer.source_lines = first.source_lines;
    StartPlaces(*h.reader, {f.Path("long.md")}, DocumentOrigin{f.Path("long.md"), false, 0});
    for (int i = 0; i < downs; ++i) h.backend.Extended(key::kDown);
    h.Run();
    const std::string top = h.Utf8Row(2);
    h.backend.Key(key::kTab).Key(key::kEnter);
    h.Continue([&] { CommandLoop(*h.reader); });
    ASSERT_EQ(h.reader->places.origin.path, f.Path("b.md"));
    h.backend.Resize(100, 30);
    h.backend.Key(key::kBackspace);
    h.Continue([&] { CommandLoop(*h.reader); });
    ASSERT_EQ(h.reader->places.origin.path, f.Path("long.md"));
    EXPECT_EQ(h.Utf8Row(2, 1, 80), top) << downs << " rows down";
  }
}

// Where long lines wrap, the links on the screen are those on its rows, and
// the selection is marked on the row where the link stands.
TEST(DocumentPlaces, LinksAreFoundAndMarkedByThePanesRows) {
  const Folder f;
  // Line 1 wraps onto five rows of 40; the pane's eight rows end at line 4.
  f.Write("page.txt", std::string(190, 'x') + "\nline two\nline three\nsee ls(1)\nline five\n"
                      "and cat(1)\n");
  OpenedDocument opened;
  std::string error;
  ASSERT_TRUE(OpenDocument(f.Path("page.txt"), &opened, &error)) << error;
  ReaderHarness h(std::move(opened.document), testing::DocumentScreenConfig(40, 10));
  StartPlaces(*h.reader, {f.Path("page.txt")}, DocumentOrigin{f.Path("page.txt"), true, 0});
  h.backend.Key(key::kTab);
  h.Run();
  const std::vector<LinkSpan> links = LinksOnScreen(*h.reader);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].manual_name, "ls");
  EXPECT_EQ(Trimmed(h.Utf8Row(9)), "see ls(1)");
  EXPECT_EQ(h.Attr(5, 9), h.reader->viewer.palette.BarAttr);
  EXPECT_NE(h.Attr(5, 5), h.reader->viewer.palette.BarAttr);
}

TEST(DocumentPlaces, WithoutLinksTabScrollsAndEnterMovesALine) {
  const Folder f;
  std::string wide(200, 'x');
  f.Write("c.txt", wide + "\n" + "a\nb\nc\n" + std::string(40, '\n'));
  auto h = Reader({f.Path("c.txt")});
  h->backend.Key(key::kTab).Key(key::kEnter);
  h->Run();
  EXPECT_EQ(h->reader->viewer.view.HorizontalOffset, 8u);
  EXPECT_EQ(h->reader->viewer.view.TopLine, 1u);
  EXPECT_FALSE(h->reader->places.has_selection);
}

TEST(DocumentPlaces, ColonNAndColonPMoveBetweenTheDocumentsNamed) {
  const Folder f;
  auto h = Reader({f.Path("a.md"), f.Path("c.txt")});
  h->Run();
  EXPECT_NE(h->Utf8Row(1).find("Start (1 of 2)"), std::string::npos) << h->Utf8Row(1);
  h->backend.Key(':').Key('n');
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(1).find("c.txt (2 of 2)"), std::string::npos) << h->Utf8Row(1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "plain one");
  EXPECT_EQ(h->reader->viewer.view.TotalLines, 2u);
  h->backend.Key(':').Key('n');
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(25).find("This is the last document"), std::string::npos);
  h->backend.Key('x').Key(':').Key('p');
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(1).find("Start (1 of 2)"), std::string::npos) << h->Utf8Row(1);
  // The info window says which document this is.
  h->backend.Key('i');
  h->Continue([&] { h->Run(); });
  std::string window;
  for (int row = 6; row <= 20; ++row) window += h->Utf8Row(row) + "\n";
  EXPECT_NE(window.find("Document 1 of 2"), std::string::npos) << window;
}

TEST(DocumentPlaces, ANamedDocumentThatCannotBeReadIsAMessage) {
  const Folder f;
  auto h = Reader({f.Path("a.md"), f.Path("missing.txt")});
  h->backend.Key(':').Key('n');
  h->Run();
  EXPECT_NE(h->Utf8Row(25).find("missing.txt: No such file"), std::string::npos)
      << h->Utf8Row(25);
  EXPECT_NE(h->Utf8Row(1).find("Start (1 of 2)"), std::string::npos);
}

// A binary file named beside others asks before it is shown, as the first
// document does: N keeps the document shown, Y shows it.
TEST(DocumentPlaces, ABinaryDocumentOpenedLaterAsksFirst) {
  const Folder f;
  f.Write("data.bin", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(3000, '\0'));
  auto h = Reader({f.Path("a.md"), f.Path("data.bin")});
  h->backend.Key(':').Key('n');
  h->Run();
  EXPECT_NE(h->Utf8Row(25).find("binary file: show anyway? (Y/N)"), std::string::npos)
      << h->Utf8Row(25);
  h->backend.Key('N');
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(1).find("Start (1 of 2)"), std::string::npos) << h->Utf8Row(1);
  h->backend.Key(':').Key('n').Key('Y');
  h->Continue([&] { h->Run(); });
  EXPECT_NE(h->Utf8Row(1).find("data.bin (2 of 2)"), std::string::npos) << h->Utf8Row(1);
}

// Every key this part adds, each with what it leaves on the screen: the
// title bar (row 1) and the first pane row (row 2), from a.md and c.txt.
struct KeyCase {
  const char* name;
  std::vector<std::pair<uint8_t, bool>> keys;  // code, extended
  const char* title;
  const char* first_row;
  bool selected;
};

class LinkKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LinkKeys, LeaveTheScreenTheyShould) {
  const KeyCase& c = GetParam();
  const Folder f;
  auto h = Reader({f.Path("a.md"), f.Path("c.txt")});
  for (const auto& [code, extended] : c.keys) {
    if (extended) {
      h->backend.Extended(code);
    } else {
      h->backend.Key(code);
    }
  }
  h->Run();
  EXPECT_NE(h->Utf8Row(1).find(c.title), std::string::npos) << h->Utf8Row(1);
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), c.first_row);
  EXPECT_EQ(h->reader->places.has_selection, c.selected);
}

constexpr std::pair<uint8_t, bool> kTabKey{key::kTab, false};
constexpr std::pair<uint8_t, bool> kShiftTabKey{key::kShiftTab, true};
constexpr std::pair<uint8_t, bool> kEnterKey{key::kEnter, false};
constexpr std::pair<uint8_t, bool> kBackKey{key::kBackspace, false};
constexpr std::pair<uint8_t, bool> kEscKey{key::kEsc, false};
constexpr std::pair<uint8_t, bool> kColon{':', false};

INSTANTIATE_TEST_SUITE_P(
    EveryKey, LinkKeys,
    ::testing::Values(
        KeyCase{"TabSelects", {kTabKey}, "Start (1 of 2)", "  Start", true},
        KeyCase{"ShiftTabSelects", {kShiftTabKey}, "Start (1 of 2)", "  Start", true},
        KeyCase{"EnterFollowsAnAnchor", {kTabKey, kEnterKey}, "Start", "  Notes on use", false},
        KeyCase{"EnterAloneMovesALine", {kEnterKey}, "Start", "  ═════", false},
        KeyCase{"BackspaceComesBack", {kTabKey, kEnterKey, kBackKey}, "Start", "  Start", false},
        KeyCase{"BackspaceWithNoHistoryStays", {kBackKey}, "Start", "  Start", false},
        KeyCase{"EscDropsTheSelection", {kTabKey, kEscKey}, "Start", "  Start", false},
        KeyCase{"ColonNIsTheNextFile", {kColon, {'n', false}}, "c.txt (2 of 2)", "plain one",
                false},
        KeyCase{"ColonPIsThePreviousFile", {kColon, {'n', false}, kColon, {'p', false}},
                "Start (1 of 2)", "  Start", false},
        KeyCase{"ColonAndAnotherKeyDoNothing", {kColon, {'x', false}}, "Start (1 of 2)", "  Start",
                false}),
    [](const ::testing::TestParamInfo<KeyCase>& tc) { return tc.param.name; });

TEST(HeadingAnchor, FollowsGitHubsRules) {
  struct Case {
    const char* title;
    const char* anchor;
  };
  const Case cases[] = {
      {"Notes on use", "notes-on-use"},
      {"What's new in 2.0?", "whats-new-in-20"},
      {"snake_case and kebab-case", "snake_case-and-kebab-case"},
      {"Привет мир", "привет-мир"},
      {"Émoji 🙂 ok", "émoji--ok"},
      {"  Two  blanks", "--two--blanks"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeadingAnchor(c.title), c.anchor) << c.title;
}

// A large plain text named second opens with only its start indexed and its
// lines counted beside the reader, as the first document does; left while
// its count runs and shown again, it waits for the same count, which lands
// in it alone.
TEST(DocumentPlaces, ALargePlainTextOpenedLaterIsCountedBesideTheReader) {
  const Folder f;
  constexpr int kLines = 600000;  // some 7 MB
  std::string big;
  for (int i = 1; i <= kLines; ++i) big += "Line " + std::to_string(i) + "\n";
  ASSERT_GT(big.size(), kIndexWholeUpTo);
  f.Write("big.txt", big);
  auto h = Reader({f.Path("c.txt"), f.Path("big.txt")});
  h->backend.finish_work_before_keys = false;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  h->reader->count_hold = [go] { go.wait(); };
  h->backend.Key(':').Key('n');
  h->Run();
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "Line 1");
  ASSERT_FALSE(h->reader->document->LineCountFinal());
  EXPECT_LT(h->reader->viewer.view.TotalLines, static_cast<uint64_t>(kLines));
  const uint64_t counting = h->reader->counting;
  EXPECT_NE(counting, 0u);
  store::DocumentStore* const later = h->reader->document.get();
  // Back to the first document and on again: the same count, not a second.
  h->backend.Key(':').Key('p');
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(Trimmed(h->Utf8Row(2)), "plain one");
  EXPECT_EQ(h->reader->viewer.view.TotalLines, 2u);
  h->backend.Key(':').Key('n');
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(h->reader->document.get(), later);
  EXPECT_EQ(h->reader->counting, counting);
  release.set_value();
  ASSERT_FALSE(h->Continue([&] { h->reader->work.FinishAll(); }));
  EXPECT_TRUE(later->LineCountFinal());
  EXPECT_EQ(h->reader->viewer.view.TotalLines, static_cast<uint64_t>(kLines));
  EXPECT_EQ(h->reader->counting, 0u);
  h->backend.Key(':').Key('p');
  h->Continue([&] { h->Run(); });
  EXPECT_EQ(h->reader->viewer.view.TotalLines, 2u);
}

}  // namespace
}  // namespace quire::reader
