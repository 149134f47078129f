// A document for a terminal that shows it in place of the reader (-F), and
// the section --section writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/document_text.h"
#include "store/document.h"
#include "support/styled_run.h"

namespace quire::output {
namespace {

using quire::testing::StyledRun;

// Checks the bytes a document line becomes on a terminal and the line range a section title stands
// for. Lines are built by hand with their style runs and rendered two ways: one at a time by
// AppendDocumentTerminalLine, or from a MemoryDocument by WriteDocumentLines into a temporary file
// that is read back. The first way also supplies the expected bytes for the second when hyperlinks
// are off. The section test uses only start lines, titles and levels.
TEST(TerminalLine, StylesAndColoursAsSgrAndNoControlByteRaw) {
  struct Case {
    const char* what;
    store::DocumentLine line;
    std::string out;
  };
  // A run gives its start, length, styles and then colours. In "commit (HEAD)" the first run
  // covers offsets 0 to 6 with the space, and the "(" at 7 lies in no run, so it follows a reset.
  // Each sequence starts with 0, which drops the previous run's look, so touching runs need no
  // reset between them. Basic(14) becomes 96, that is 90 + 14 - 8.
  const Case cases[] = {
      {"plain text as it is, a tab a tab", {"a\tb ~", {}}, "a\tb ~\n"},
      {"git's yellow and bold cyan",
       {"commit (HEAD)", {StyledRun(0, 7, 0, store::Colour::Basic(3)),
                          StyledRun(8, 4, store::kBold, store::Colour::Basic(14))}},
       "\x1b[0;33mcommit \x1b[0m(\x1b[0;1;96mHEAD\x1b[0m)\n"},
      {"indexed and RGB colours, a background",
       {"xy", {StyledRun(0, 1, 0, store::Colour::Indexed(208)),
               StyledRun(1, 1, 0, store::Colour::Rgb(1, 2, 3), store::Colour::Basic(4))}},
       "\x1b[0;38;5;208mx\x1b[0;38;2;1;2;3;44my\x1b[0m\n"},
      {"italic, underline, struck, a link underlined",
       {"abcd", {StyledRun(0, 1, store::kItalic), StyledRun(1, 1, store::kUnderline),
                 StyledRun(2, 1, store::kStrikethrough), StyledRun(3, 1, store::kLink)}},
       "\x1b[0;3ma\x1b[0;4mb\x1b[0;9mc\x1b[0;4md\x1b[0m\n"},
      {"a hidden run left out", {"a-b", {StyledRun(1, 1, store::kHidden)}}, "ab\n"},
      {"escape and carriage return shown, never sent",
       {"a\x1b]0;x\x07\rb", {}}, "a\\x1b]0;x\\x07\\x0db\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendDocumentTerminalLine(out, store::LineView{c.line.text, c.line.runs});
    EXPECT_EQ(out, c.out) << c.what;
  }
}

// With the document's link targets, for a terminal that takes hyperlinks,
// a link to an address is sent inside OSC 8; a place in or beside the
// document, and an address with a control byte, stay underlined text.
TEST(TerminalLine, LinksToAddressesAsHyperlinksWhereTheTerminalTakesThem) {
  store::Document d;
  d.links = {"https://example.org/a?b=1", "#usage", "notes.md", "mailto:me@example.org",
             "https://example.org/\x1b]0;x\x07"};
  // The target is an index into d.links, set after StyledRun has built the run.
  const auto link = [](uint64_t begin, uint64_t length, uint64_t target) {
    store::StyleRun r = StyledRun(begin, length, store::kLink);
    r.link = target;
    return r;
  };
  struct Case {
    const char* what;
    store::DocumentLine line;
    std::string out;
  };
  // The closing sequence is the opening one with an empty address. The rows also fix the nesting:
  // the hyperlink opens before the style and closes before the reset.
  const std::string open = "\x1b]8;;", close = "\x1b]8;;\x1b\\";
  const Case cases[] = {
      {"an address", {"see site.", {link(4, 4, 0)}},
       "see " + open + "https://example.org/a?b=1\x1b\\\x1b[0;4msite" + close + "\x1b[0m.\n"},
      {"mail", {"mail", {link(0, 4, 3)}},
       open + "mailto:me@example.org\x1b\\\x1b[0;4mmail" + close + "\x1b[0m\n"},
      {"an anchor and a file stay text", {"ab", {link(0, 1, 1), link(1, 1, 2)}},
       "\x1b[0;4ma\x1b[0;4mb\x1b[0m\n"},
      {"an address with control bytes stays text", {"x", {link(0, 1, 4)}},
       "\x1b[0;4mx\x1b[0m\n"},
  };
  for (const Case& c : cases) {
    d.lines = {c.line};
    store::MemoryDocument doc(d);
    for (const bool hyperlinks : {false, true}) {
      std::FILE* out = std::tmpfile();
      ASSERT_NE(out, nullptr);
      ASSERT_TRUE(WriteDocumentLines(doc, 1, 1, out, true, hyperlinks));
      // A stream that was written to must be repositioned before it can be read.
      std::rewind(out);
      std::string written(4096, '\0');
      written.resize(std::fread(written.data(), 1, written.size(), out));
      std::fclose(out);
      std::string plain;
      AppendDocumentTerminalLine(plain, doc.Line(1));
      EXPECT_EQ(written, hyperlinks ? c.out : plain) << c.what;
    }
  }
}

TEST(SectionNamed, RunsThroughItsSubsectionsAndMatchesCaseLast) {
  store::Document d;
  for (int k = 1; k <= 10; ++k) d.lines.push_back({"line " + std::to_string(k), {}});
  // Each section has its first line, title and level, and runs until the next one of the same or a
  // higher rank. Usage starts at 3, passes the level 2 sections at 5 and 7, and ends at 8, before
  // Bugs.
  d.sections = {{1, "Intro", 1}, {3, "Usage", 1}, {5, "Options", 2}, {7, "usage", 2},
                {9, "Bugs", 1}};
  store::MemoryDocument doc(d);
  struct Case {
    const char* title;
    bool found;
    uint64_t first, last;
  };
  const Case cases[] = {
      {"Usage", true, 3, 8},    // Options and usage inside it
      {"usage", true, 7, 8},    // the exact title before a match of case
      {"OPTIONS", true, 5, 6},  // case left aside
      {"Bugs", true, 9, 10},
      {"Nowhere", false, 0, 0},
  };
  for (const Case& c : cases) {
    store::LineRange lines{0, 0};
    EXPECT_EQ(FindSectionNamed(doc, c.title, &lines), c.found) << c.title;
    if (c.found) {
      EXPECT_EQ(lines.first, c.first) << c.title;
      EXPECT_EQ(lines.last, c.last) << c.title;
    }
  }
}

}  // namespace
}  // namespace quire::output
