// A document for a terminal that shows it in place of the reader (-F), and
// the section --section writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/document_text.h"
#include "store/document.h"

namespace quire::output {
namespace {

store::StyleRun StyledRun(uint64_t begin, uint64_t length, uint16_t flags,
                    store::Colour fg = {}, store::Colour bg = {}) {
  store::StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  r.foreground = fg;
  r.background = bg;
  return r;
}

TEST(TerminalLine, StylesAndColoursAsSgrAndNoControlByteRaw) {
  struct Case {
    const char* what;
    store::DocumentLine line;
    std::string out;
  };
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

TEST(SectionNamed, RunsThroughItsSubsectionsAndMatchesCaseLast) {
  store::Document d;
  for (int k = 1; k <= 10; ++k) d.lines.push_back({"line " + std::to_string(k), {}});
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
