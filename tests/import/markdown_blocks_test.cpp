// Markdown into the document model: the blocks cmark-gfm finds, their layout
// for a width, styles and links as runs, sections, titles, source lines, and
// deep nesting read without a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unicode_text.h"
#include "import/document_import.h"
#include "import/markdown_blocks.h"

namespace quire::import {
namespace {

// Feeds short Markdown texts through the whole importer and compares the laid-out result with
// expected lines, styled pieces, source lines and titles. OpenMarkdown forces the Markdown format,
// so the name matters just for the title fallback, and its result carries the document together
// with one source line per laid-out line. Texts and Styled reduce that document to plain strings
// which a test can compare at once. Imported lines stand behind a margin of two blanks that is not
// part of the width, so a width of 78 allows 80 columns. One test skips the importer and calls the
// parser and the layout itself, to lay one parse out twice.
DocumentImport OpenMarkdown(std::string_view text, int width = 78, std::string_view name = "a.md") {
  DocumentImportOptions options;
  options.format = Format::kMarkdown;
  options.markdown_width = width;
  return ImportDocument(
      name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
}

std::vector<std::string> Texts(const store::Document& d) {
  std::vector<std::string> out;
  for (const store::DocumentLine& l : d.lines) out.push_back(l.text);
  return out;
}

// The bytes of line n covered by runs with all of `flags`.
std::string Styled(const store::Document& d, size_t n, uint16_t flags) {
  // A run counts when it has all the wanted bits, whatever else it carries, and each piece ends in
  // "|". The separator makes run borders visible: a heading with code inside gives "Title |x|",
  // not "Title x|".
  std::string out;
  for (const store::StyleRun& r : d.lines[n].runs)
    if ((r.flags & flags) == flags) out += d.lines[n].text.substr(r.begin, r.length) + "|";
  return out;
}

TEST(MarkdownLayout, EveryBlockKindKeepsTheLookOfToday) {
  struct Case {
    const char* what;
    const char* markdown;
    std::vector<std::string> lines;
  };
  // The rule character takes three bytes in UTF-8, so it is appended as a string 78 times; a
  // std::string fill takes a single char.
  std::string rule;
  for (int k = 0; k < 78; ++k) rule += "─";
  // Expected lines include the margin of two blanks, except blank lines, which are empty. Code
  // stands two columns further in and keeps its own blanks and tabs: "  \tx" in a fence becomes
  // six blanks, the tab and x. Table columns are as wide as their widest cell plus a blank on each
  // side, so "ccc" gives five dashes, and a row short of cells is filled with empty ones. The rule
  // under a heading counts columns, not bytes: twelve for "Привет ~ мир".
  const Case cases[] = {
      {"headings with their rules", "# One\n\n## Two\n\n### Three\n",
       {"  One", "  ═══", "", "  Two", "  ───", "", "  Three"}},
      {"a paragraph reflowed, soft breaks joined", "a b\nc\n", {"  a b c"}},
      {"a hard break ends a line", "a  \nb\\\nc\n", {"  a", "  b", "  c"}},
      {"a tight list", "- one\n- two\n", {"  ∙ one", "  ∙ two"}},
      {"a loose ordered list", "3. one\n\n4) x\n", {"  3. one", "", "  4) x"}},
      {"a nested list hangs", "- a\n  - b\n- c\n", {"  ∙ a", "    ∙ b", "  ∙ c"}},
      {"a list in a list on one line", "- - x\n", {"  ∙ ∙ x"}},
      {"an empty item shows its marker", "-\n- b\n", {"  ∙", "  ∙ b"}},
      {"task lists", "- [ ] todo\n- [x] done\n", {"  ∙ [ ] todo", "  ∙ [x] done"}},
      {"a quote with two paragraphs", "> a\n>\n> b\n", {"  │ a", "  │", "  │ b"}},
      {"a quote in an item", "- > q\n", {"  ∙ │ q"}},
      {"fenced code kept as written, indented", "```\ncd ~/src && make\n\n  \tx\n```\n",
       {"    cd ~/src && make", "", "      \tx"}},
      {"indented code", "    a  b\n", {"    a  b"}},
      {"HTML kept, comments left out", "<!-- note -->\n\n<div>\nx\n</div>\n\ntext\n",
       {"  <div>", "  x", "  </div>", "", "  text"}},
      {"a rule", "a\n\n***\n", {"  a", "", "  " + rule}},
      {"a link with its target, an autolink without", "[site](https://a.example) www.b.example\n",
       {"  site [https://a.example] www.b.example"}},
      {"a link inside the document keeps no target", "[up](#top) <https://c.example>\n",
       {"  up https://c.example"}},
      {"images", "![A diagram](d.png) ![](e.png)\n", {"  [image: A diagram] [image]"}},
      {"strikethrough", "~~gone~~ ~one~\n", {"  gone one"}},
      {"footnotes", "Note[^a].\n\n[^a]: The note.\n", {"  Note[1].", "", "  [1] The note."}},
      {"a table in aligned columns", "| a | bb |\n|:-:|--:|\n| ccc | d |\n| e |\n",
       {"  ┌─────┬────┐", "  │  a  │ bb │", "  ├─────┼────┤", "  │ ccc │  d │",
        "  │  e  │    │", "  └─────┴────┘"}},
      {"front matter is no text", "---\ntitle: T\n---\nbody\n", {"  body"}},
      {"characters kept", "# Привет ~ мир\n\nΚαλημέρα 日本語 한국어 🙂 e\xCC\x81 \xFF\n",
       {"  Привет ~ мир", "  ════════════", "", "  Καλημέρα 日本語 한국어 🙂 e\xCC\x81 \xFF"}},
  };
  for (const Case& c : cases) {
    const DocumentImport d = OpenMarkdown(c.markdown);
    // The lines below dereference the document, so a null one has to end the test here; the label
    // tells which case it was.
    ASSERT_TRUE(d.document) << c.what;
    EXPECT_EQ(Texts(d.document->document()), c.lines) << c.what;
    // DocumentFaults gives a list of strings, and an empty one means it found nothing to report
    // about the document.
    EXPECT_EQ(store::DocumentFaults(d.document->document()), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(d.source_lines.size(), d.document->LineCount()) << c.what;
  }
}

TEST(MarkdownLayout, AWideCellWrapsInsideItsColumn) {
  const std::string markdown =
      "| key | what it does |\n|---|---|\n| `q` | quits at once, without the question that Esc asks "
      "first |\n| **n** | the next hit |\n";
  // At width 30 the borders and padding take 7 columns and "key" takes 3, which leaves 20 for the
  // second column. "without the question" fills it exactly.
  const DocumentImport d = OpenMarkdown(markdown, 30);
  const store::Document& doc = d.document->document();
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{
                            "  ┌─────┬──────────────────────┐",
                            "  │ key │ what it does         │",
                            "  ├─────┼──────────────────────┤",
                            "  │ q   │ quits at once,       │",
                            "  │     │ without the question │",
                            "  │     │ that Esc asks first  │",
                            "  │ n   │ the next hit         │",
                            "  └─────┴──────────────────────┘"}));
  // Lines are counted from zero with the top border as 0, so 1 is the header, 3 the first body row
  // and 6 the second, after the two lines the wrapped cell adds. Header cells are bold without any
  // markup.
  EXPECT_EQ(Styled(doc, 1, store::kBold), "key|what it does|");
  EXPECT_EQ(Styled(doc, 3, store::kCode), "q|");
  EXPECT_EQ(Styled(doc, 6, store::kBold), "n|");
  EXPECT_EQ(store::DocumentFaults(doc), std::vector<std::string>{});
  EXPECT_EQ(d.source_lines, (std::vector<uint64_t>{1, 1, 2, 3, 3, 3, 4, 4}));

  // Ten columns cannot fit twenty: none is dropped, the table stays wider.
  std::string many = "|", rule = "|", row = "|";
  for (int k = 0; k < 10; ++k) {
    many += " head" + std::to_string(k) + " |";
    rule += "---|";
    row += " cell" + std::to_string(k) + " |";
  }
  const std::vector<std::string> wide =
      Texts(OpenMarkdown(many + "\n" + rule + "\n" + row + "\n", 20).document->document());
  ASSERT_EQ(wide.size(), 5u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_NE(wide[1].find("head" + std::to_string(k)), std::string::npos) << k;
    EXPECT_NE(wide[3].find("cell" + std::to_string(k)), std::string::npos) << k;
  }
  // 22 is the width of 20 plus the margin. TextWidth is needed because the border characters take
  // several bytes each, so size() would pass even for a narrow table.
  EXPECT_GT(TextWidth(wide[0]), 22u);
}

TEST(MarkdownLayout, StylesAndLinksAreRuns) {
  const DocumentImport d = OpenMarkdown(
      "# Title `x`\n\n*it* **bold** `cd ~` ~~gone~~ [link *em*](https://a.example) [again](https://a.example)\n");
  const store::Document& doc = d.document->document();
  EXPECT_EQ(Styled(doc, 0, store::kHeading | store::kBold), "Title |x|");
  EXPECT_EQ(Styled(doc, 0, store::kCode), "x|");
  EXPECT_EQ(doc.lines[0].runs[0].heading_level, 1);
  EXPECT_EQ(Styled(doc, 3, store::kItalic), "it|em|");
  EXPECT_EQ(Styled(doc, 3, store::kBold), "bold|");
  EXPECT_EQ(Styled(doc, 3, store::kCode), "cd ~|");
  EXPECT_EQ(Styled(doc, 3, store::kStrikethrough), "gone|");
  // The emphasis splits the first link into two runs, and both keep the link flag. The bracketed
  // target shown after a link is not part of its runs.
  EXPECT_EQ(Styled(doc, 3, store::kLink), "link |em|again|");
  // Both links have the same target, which is stored once.
  EXPECT_EQ(doc.links, std::vector<std::string>{"https://a.example"});
}

TEST(MarkdownLayout, SectionsTitlesAndSourceLines) {
  const DocumentImport d = OpenMarkdown(
      "Intro\n\n# One\n\ntext\n\n### Deep\n\nA paragraph whose words run on\nfor three source lines\nand "
      "wrap at forty.\n",
      40);
  const store::Document& doc = d.document->document();
  ASSERT_EQ(doc.sections.size(), 2u);
  // Section lines count from one: "One" is at index 2 of the lines, so its section says 3. The
  // level 3 heading opens a section too.
  EXPECT_EQ(doc.sections[0], (store::Section{3, "One", 1}));
  EXPECT_EQ(doc.sections[1], (store::Section{8, "Deep", 3}));
  EXPECT_EQ(doc.title, "One");
  EXPECT_EQ(Texts(doc), (std::vector<std::string>{"  Intro", "", "  One", "  ═══", "", "  text", "",
                                                  "  Deep", "", "  A paragraph whose words run on for three",
                                                  "  source lines and wrap at forty."}));
  EXPECT_EQ(d.source_lines, (std::vector<uint64_t>{1, 3, 3, 3, 5, 5, 7, 7, 9, 9, 10}));

  // A footnote defined near the top is laid out at the end: its lines keep
  // the source line reached there.
  const DocumentImport notes = OpenMarkdown("Note[^a].\n\n[^a]: The note.\n\nline five\n\nline seven\n");
  EXPECT_EQ(Texts(notes.document->document()),
            (std::vector<std::string>{"  Note[1].", "", "  line five", "", "  line seven", "",
                                      "  [1] The note."}));
  EXPECT_EQ(notes.source_lines, (std::vector<uint64_t>{1, 5, 5, 7, 7, 7, 7}));

  // A title in the front matter wins over a heading, and its quotes are removed. With neither, the
  // last part of the name is used, without its directory.
  EXPECT_EQ(OpenMarkdown("---\ntitle: \"From matter\"\n---\n# Heading\n").document->Title(),
            "From matter");
  EXPECT_EQ(OpenMarkdown("just text\n", 78, "docs/notes.md").document->Title(), "notes.md");
}

TEST(MarkdownLayout, WidthsOf40And78And120) {
  std::string paragraph;
  for (int k = 0; k < 60; ++k) paragraph += "word" + std::to_string(k) + (k % 7 == 0 ? " Привет " : " ");
  // The right side is built before anything is appended, so the item and the quote each hold the
  // plain paragraph. The 150 letters come last, as a paragraph of their own, for the check of the
  // last line.
  paragraph += "\n\n- " + paragraph + "\n\n> " + paragraph + "\n\n" + std::string(150, 'x') + "\n";
  for (const int width : {40, 78, 120}) {
    const DocumentImport d = OpenMarkdown(paragraph, width);
    const store::Document& doc = d.document->document();
    std::string joined, expected;
    for (const store::DocumentLine& l : doc.lines) {
      EXPECT_LE(TextWidth(l.text), static_cast<size_t>(width + 2)) << width << ": " << l.text;
      for (const char ch : l.text)
        if (ch != ' ') joined += ch;
    }
    // Blanks and line ends move with the width, so both sides are compared without them. The "-"
    // and ">" are markup here; no word contains them.
    for (const char ch : paragraph)
      if (ch != ' ' && ch != '\n' && ch != '-' && ch != '>') expected += ch;
    // The bullets and bars the layout adds stand between the words.
    std::string without_marks;
    for (size_t i = 0; i < joined.size(); ++i) {
      // Both marks are three bytes long: adding 2 here and 1 in the loop header steps over the
      // whole character.
      if (joined.compare(i, 3, "∙") == 0 || joined.compare(i, 3, "│") == 0) {
        i += 2;
        continue;
      }
      without_marks += joined[i];
    }
    EXPECT_EQ(without_marks, expected) << width;
    // A word longer than the line is broken at its edge.
    EXPECT_EQ(doc.lines.back().text, "  " + std::string(150 - static_cast<size_t>(width) *
                                                                  (150 / static_cast<size_t>(width)),
                                                      'x'))
        << width;
  }
}

TEST(MarkdownLayout, TheBlocksLayOutAgainForAnotherWidth) {
  // The blocks do not depend on a width: one parse serves both layouts. The last argument is the
  // left margin, 0 or 4 blanks here, and it comes on top of the width: "five six seven eight"
  // fills all 20 columns.
  const MarkdownBlocks blocks = ParseMarkdown("one two three four five six seven eight nine ten\n");
  const LaidOutMarkdown narrow = LayOutMarkdown(blocks, 20, 0);
  const LaidOutMarkdown wide = LayOutMarkdown(blocks, 100, 4);
  ASSERT_EQ(wide.lines.size(), 1u);
  EXPECT_EQ(wide.lines[0].text, "    one two three four five six seven eight nine ten");
  std::vector<std::string> texts;
  for (const auto& l : narrow.lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"one two three four", "five six seven eight",
                                             "nine ten"}));
}

TEST(MarkdownLayout, DeepNestingOpensInLinearTime) {
  // Nothing is timed: work that grows with the square of the depth would show as a very slow run,
  // and recursion per level could exhaust the stack. The bracket and tilde cases also hold openers
  // that are never closed, such as 50000 "![" before 1000 complete links.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"quotes", std::string(20000, '>') + " x"},
      {"lists", [] {
         std::string s;
         for (int k = 0; k < 20000; ++k) s += "- ";
         return s + "x";
       }()},
      {"emphasis", std::string(50000, '*') + "x" + std::string(50000, '*')},
      {"link brackets", std::string(50000, '[') + "x" + std::string(50000, ']')},
      {"image brackets", [] {
         std::string s;
         for (int k = 0; k < 50000; ++k) s += "![";
         for (int k = 0; k < 1000; ++k) s += "[a](b)";
         return s;
       }()},
      {"strikethrough", [] {
         std::string s;
         for (int k = 0; k < 25000; ++k) s += "~~";
         return s + "x";
       }()},
  };
  for (const auto& c : cases) {
    const DocumentImport d = OpenMarkdown(c.text);
    ASSERT_TRUE(d.document) << c.what;
    EXPECT_EQ(store::DocumentFaults(d.document->document()), std::vector<std::string>{}) << c.what;
    // The bound is far above the width of 78, so it fails just for lines that grow out of all
    // proportion.
    for (const store::DocumentLine& l : d.document->document().lines)
      EXPECT_LE(TextWidth(l.text), 100000u) << c.what;
  }
}

}  // namespace
}  // namespace quire::import
