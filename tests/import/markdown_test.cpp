// Markdown to manuscript lines: headings, reflow with hanging indents,
// styles across breaks, blocks kept as written, links and images, and what
// is dropped.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <string>

#include "import/document.h"
#include "import_test_util.h"

namespace quire::import {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> Md(std::string_view text) {
  return ShownLines(Import(text, Format::kMarkdown));
}

TEST(MarkdownTest, HeadingsOfLevelsOneAndTwoOpenSectionsAndTheFirstIsTheTitle) {
  const ImportedDocument doc =
      Import("Intro text.\n\n# The Guide\n\nFirst.\n\n## Second part\n\n### Detail\n\nEnd.\n",
             Format::kMarkdown);
  EXPECT_THAT(ShownLines(doc),
              ElementsAre("Intro text.", "", "{b}The Guide{/b}", "═════════", "", "First.", "",
                          "{b}Second part{/b}", "───────────", "", "{b}Detail{/b}", "", "End."));
  const bind::ImageDescription& d = doc.source.image;
  EXPECT_EQ(d.title, "The Guide");
  EXPECT_THAT(d.menu_titles, ElementsAre("The Guide", "Second part"));
  EXPECT_THAT(d.sections, ElementsAre(3, 8));
  EXPECT_EQ(d.left_margin, kMarkdownMargin);
  EXPECT_EQ(d.output_permission, 3);
}

TEST(MarkdownTest, ParagraphsFillTheWidthExactlyAndBreakOnlyBetweenWords) {
  // Words of 9 characters and a blank: 7 words and a 8-letter word fill 78.
  const std::string nine = "abcdefghi ";
  std::string exact;
  for (int i = 0; i < 7; ++i) exact += nine;
  exact += "abcdefgh";
  ASSERT_EQ(exact.size(), 78u);
  EXPECT_THAT(Md(exact + "\n"), ElementsAre(exact));
  EXPECT_THAT(Md(exact + "x next\n"),
              ElementsAre(exact.substr(0, 69), "abcdefghx next"));
  // Soft line breaks of the source are blanks to the reflow.
  EXPECT_THAT(Md("one\ntwo\nthree\n"), ElementsAre("one two three"));
  // A hard break (two blanks or a backslash) keeps its break.
  EXPECT_THAT(Md("one  \ntwo\\\nthree\n"), ElementsAre("one", "two", "three"));
}

TEST(MarkdownTest, AWordLongerThanTheWidthIsBrokenAtTheEdge) {
  const std::string word(100, 'x');
  EXPECT_THAT(Md("a " + word + " b\n"),
              ElementsAre("a", std::string(78, 'x'), std::string(22, 'x') + " b"));
}

TEST(MarkdownTest, ListItemsAndQuotesKeepHangingIndents) {
  const std::string long_text =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
  EXPECT_THAT(Md("- " + long_text + "\n"),
              ElementsAre("∙ alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi",
                          "  omicron pi"));
  EXPECT_THAT(Md("9. nine\n10. " + long_text + "\n"),
              ElementsAre("9. nine",
                          "10. alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi",
                          "    omicron pi"));
  EXPECT_THAT(Md("> " + long_text + "\n>\n> second\n"),
              ElementsAre("│ alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi",
                          "│ omicron pi", "│", "│ second"));
  // Nested lists indent under their item's text; a loose list keeps blank lines.
  EXPECT_THAT(Md("- one\n  - inner " + long_text + "\n- two\n"),
              ElementsAre("∙ one",
                          "  ∙ inner alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu",
                          "    nu xi omicron pi", "∙ two"));
  EXPECT_THAT(Md("1) a\n\n2) b\n"), ElementsAre("1) a", "", "2) b"));
}

TEST(MarkdownTest, EmphasisBecomesStylesThatCloseAndReopenAcrossALineBreak) {
  const std::string filler(72, 'f');
  EXPECT_THAT(Md(filler + " *one two* **three**\n"),
              ElementsAre(filler + " {i}one{/i}", "{i}two{/i} {b}three{/b}"));
  EXPECT_THAT(Md("`code  span` and *a **b** c*\n"),
              ElementsAre("code span and {i}a {b}b{/b} c{/i}"));
  // A span inside a span of its own style: the inner end leaves the outer on.
  EXPECT_THAT(Md("**a **b** c** *d _e_ f*\n# H **bold** end\n"),
              ElementsAre("{b}a b c{/b} {i}d e f{/i}", "", "{b}H bold end{/b}", "══════════"));
}

std::string Repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting deeper than the call stack could follow: quotes, lists, emphasis
// and images tens of thousands of levels deep open in time and memory linear
// in the text. The indent stops growing where 20 columns are left of the
// longest line, so the innermost text is shown and no line is cut.
TEST(MarkdownTest, DeepNestingKeepsItsTextAndTheIndentStopsAtTheDeepest) {
  struct Case {
    std::string text;
    std::string first_line;
  };
  const Case cases[] = {
      {Repeat(">", 30000) + " x\n", Repeat("│ ", 117) + "x"},
      {Repeat("- ", 30000) + "x\n", Repeat("∙ ", 117) + "x"},
      {Repeat("1. ", 30000) + "x\n", Repeat("1. ", 78) + "x"},
      {Repeat("*", 100000) + "x" + Repeat("*", 100000) + "\n", "{b}x{/b}"},
      // Every level of a deep quote, one line each, then its continuation.
      {Repeat(">", 30000) + " x\n" + Repeat(">", 30000) + " y\n", Repeat("│ ", 117) + "x y"},
  };
  for (const Case& c : cases) {
    const ImportedDocument doc = Import(c.text, Format::kMarkdown);
    ASSERT_FALSE(doc.source.image.lines.empty());
    EXPECT_EQ(Shown(doc.source.image.lines[0]), c.first_line) << c.text.substr(0, 8);
    EXPECT_EQ(doc.report.long_lines_cut, 0) << c.text.substr(0, 8);
  }
  // A list item's second block, far inside, stands under its text.
  const std::vector<std::string> lines =
      Md(Repeat("- ", 30000) + "x\n\n" + std::string(60000, ' ') + "y\n");
  EXPECT_THAT(lines, ElementsAre(Repeat("∙ ", 117) + "x", "", std::string(234, ' ') + "y"));
}

// Image openers never closed before many links cost the parser the product
// of their counts (the benchmark shows the time); such a paragraph is parsed
// with its openers as text, which is how they show anyway.
TEST(MarkdownTest, ImageOpenersNeverClosedShowAsTextBeforeManyLinks) {
  std::string all;
  for (const std::string& l : Md(Repeat("![[]()", 3000) + "\n\n![a](b)\n")) all += l;
  EXPECT_EQ(all, Repeat("![{u}{/u}", 3000) + "[image: a]");
}

TEST(MarkdownTest, DeeplyNestedImagesKeepEveryAlternativeText) {
  constexpr size_t kDepth = 60000;
  const std::vector<std::string> lines =
      Md(Repeat("![", kDepth) + "x" + Repeat("](u)", kDepth) + "\n");
  std::string all;
  for (const std::string& l : lines) all += l;
  size_t images = 0;
  for (size_t at = all.find("[image:"); at != std::string::npos; at = all.find("[image:", at + 1))
    ++images;
  EXPECT_EQ(images, kDepth);
  EXPECT_EQ(std::count(all.begin(), all.end(), ']'), static_cast<long>(kDepth));
  EXPECT_NE(all.find("x]]]"), std::string::npos);
}

TEST(MarkdownTest, CodeBlocksTablesAndHtmlBlocksKeepTheirLines) {
  const std::string wide(120, '=');
  EXPECT_THAT(Md("```\n  indented  text\n" + wide + "\n\tTab\n```\n"),
              ElementsAre("  indented  text", wide, "        Tab"));
  EXPECT_THAT(Md("| a | b |\n|---|:-:|\n| **x** | y |\n"),
              ElementsAre("| a | b |", "|---|:-:|", "| **x** | y |"));
  // Rows written left of the first keep every character; a table in a quote
  // or a list loses only the quote marks and the item's indent.
  EXPECT_THAT(Md(" a | b\n---|---\n c | d\n"), ElementsAre("a | b", "---|---", "c | d"));
  EXPECT_THAT(Md("> a | b\n> --|--\n>  c | d\n"),
              ElementsAre("│ a | b", "│ --|--", "│  c | d"));
  EXPECT_THAT(Md("- a | b\n  --|--\nc | d\n"), ElementsAre("∙ a | b", "  --|--", "  c | d"));
  EXPECT_THAT(Md("<div>\n  kept   as is\n</div>\n"),
              ElementsAre("<div>", "  kept   as is", "</div>"));
  // A code block inside a list item stands under the item's text.
  EXPECT_THAT(Md("- item\n\n      code\n"), ElementsAre("∙ item", "", "  code"));
}

TEST(MarkdownTest, LinksShowTheirTextAndTargetImagesTheirAlternativeText) {
  EXPECT_THAT(Md("See [the site](https://example.org/a) now.\n"),
              ElementsAre("See {u}the site{/u} [https://example.org/a] now."));
  EXPECT_THAT(Md("<https://example.org> and [here](#local)\n"),
              ElementsAre("{u}https://example.org{/u} and {u}here{/u}"));
  EXPECT_THAT(Md("![A diagram](d.png) ![](e.png)\n"),
              ElementsAre("[image: A diagram] [image]"));
}

TEST(MarkdownTest, FrontMatterRawHtmlAndCommentsAreDropped) {
  const ImportedDocument doc =
      Import("---\ntitle: x\n---\n<!-- note -->\n\nText <b>bold</b> here.\n", Format::kMarkdown);
  EXPECT_THAT(ShownLines(doc), ElementsAre("Text bold here."));
  EXPECT_EQ(doc.source.line_origin[0], 6);
}

TEST(MarkdownTest, ThematicBreakIsARuleOfTheWidth) {
  std::string rule;
  for (int i = 0; i < kMarkdownWidth; ++i) rule += "─";
  EXPECT_THAT(Md("a\n\n***\n\nb\n"), ElementsAre("a", "", rule, "", "b"));
}

}  // namespace
}  // namespace quire::import
