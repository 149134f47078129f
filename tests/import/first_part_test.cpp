// A long document's first part, imported for a reader to show at once: where
// a Markdown text may be cut so that the rest cannot change the part's
// blocks, the parser's check of that cut, and the part as the import gives
// it (the same lines as the whole's, a last line for the rest, the whole's
// count in the info lines).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "import/document_import.h"
#include "import/markdown_blocks.h"
#include "import/markdown_input.h"

namespace quire::import {
namespace {

DocumentImport Import(std::string_view text, Format format, size_t first_part) {
  DocumentImportOptions options;
  options.format = format;
  options.first_part = first_part;
  return ImportDocument(
      "doc", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
}

// Paragraphs enough to make any case the smaller half of a document.
std::string Filler(int paragraphs = 40) {
  std::string text;
  for (int i = 1; i <= paragraphs; ++i)
    text += "Filler paragraph " + std::to_string(i) + " with a few words in it.\n\n";
  return text;
}

struct CutCase {
  const char* name;
  std::string text;
  // The first line of the rest, or "" when there is no safe cut.
  std::string rest_starts;
  // The rest defines a link or footnote that a line of the part refers to:
  // the line reads otherwise in the whole (the reader draws it again when
  // the whole comes).
  bool rest_defines = false;
  bool shows_nothing = false;  // the part alone would show no line
};

std::vector<CutCase> CutCases() {
  return {
      {"Paragraphs", "Paragraph one.\n\nParagraph two.\n", "Paragraph two."},
      {"BlankLinesInsideAFence", "```\ncode\n\nnot a cut\n```\n\nafter\n", "after"},
      {"ATildeFenceClosedByALongerRun",
       "~~~~\nx\n\n~~~\nstill code\n~~~~~\n\nafter\n", "after"},
      {"BackticksInTheInfoStringAreNoFence", "``` a ` b\n\nnext\n", "next"},
      {"AFenceInsideAListItem", "- item\n\n  ```\n  x\n\n  y\n  ```\n\nafter\n", "after"},
      {"LooseListsGoOnAcrossBlankLines",
       "- one\n\n- two\n\n  more of two\n\n1. three\n\n2) four\n\nafter the lists\n",
       "after the lists"},
      {"APreBlockRunsAcrossBlankLines", "<pre>\nx\n\ny\n</pre>\n\nafter\n", "after"},
      {"AScriptBlockInCapitals", "<SCRIPT>\nx\n\ny\n</script>\n\nafter\n", "after"},
      {"ACommentRunsAcrossBlankLines", "<!-- a\n\nb -->\n\nafter\n", "after", false, true},
      {"ABlockHtmlTagEndsAtTheBlank", "<div>\nx\n\nafter\n", "after"},
      {"QuotesAreNotCutBefore", "> a\n\n> b\n\nafter\n", "after"},
      {"ATable", "| a | b |\n|---|---|\n| 1 | 2 |\n\n| 3 | 4 |\n\nafter\n", "after"},
      {"IndentedCode", "    code\n\n    more\n\nafter\n", "after"},
      {"ATabIndentIsCode", "a\n\n\tcode\n\nb\n", "b"},
      {"FrontMatterWithABlankLine", "---\ntitle: T\n\nx: y\n---\n\n# Head\n\ntext\n", "# Head",
       false, true},
      {"ADefinitionLaterOnDoesNotStopTheCut",
       "See [x].\n\nmore\n\n[x]: http://example.com/\n", "more", true},
      {"FootnotesGoOnWhenIndented", "Text[^1].\n\n[^1]: a note\n\n    more of it\n\nafter\n",
       "[^1]: a note", true},
      {"NoSafeLine", "- a\n\n- b\n\n      code in b\n", ""},
  };
}

TEST(MarkdownFirstPart, CutsOnlyWhereTheRestCannotChangeThePart) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    const size_t cut = MarkdownPartEnd(c.text, 1, c.text.size());
    if (c.rest_starts.empty()) {
      EXPECT_EQ(cut, c.text.size());
      continue;
    }
    ASSERT_LT(cut, c.text.size());
    const std::string_view rest = std::string_view(c.text).substr(cut);
    EXPECT_EQ(rest.substr(0, rest.find('\n')), c.rest_starts);
  }
}

TEST(MarkdownFirstPart, ThePartReadsAsTheWholeDoes) {
  // Each case followed by enough text that it is the first part: the part's
  // lines are the whole's first lines, and its last stands for the rest. A
  // part that would show nothing (a comment, a front matter) is no part.
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text + "\n" + Filler();
    const DocumentImport part = Import(text, Format::kMarkdown, 1);
    const DocumentImport whole = Import(text, Format::kMarkdown, 0);
    if (c.shows_nothing) {
      EXPECT_FALSE(part.partial);
      continue;
    }
    ASSERT_TRUE(part.partial);
    EXPECT_FALSE(whole.partial);
    const auto& p = part.document->document().lines;
    const auto& w = whole.document->document().lines;
    ASSERT_LT(p.size(), w.size());
    if (c.rest_defines) {
      EXPECT_NE(p.front(), w.front());
      EXPECT_EQ(part.source_lines.front(), whole.source_lines.front());
      continue;
    }
    for (size_t n = 0; n + 1 < p.size(); ++n) {
      EXPECT_EQ(p[n], w[n]) << "line " << n + 1;
      EXPECT_EQ(part.source_lines[n], whole.source_lines[n]) << "line " << n + 1;
    }
    EXPECT_EQ(p.back(), store::DocumentLine{});
    EXPECT_EQ(part.source_lines.back(), whole.source_lines.back())
        << "the rest's line is numbered as the whole's last";
    EXPECT_EQ(part.document->document().info_lines, whole.document->document().info_lines);
    EXPECT_EQ(part.document->document().title, whole.document->document().title);
  }
}

TEST(MarkdownFirstPart, TheCutComesAtOrPastTheSizeAsked) {
  const std::string text = "a\n\nb\n\nc\n";
  EXPECT_EQ(text.substr(MarkdownPartEnd(text, 4, text.size())), "c\n");
  EXPECT_EQ(MarkdownPartEnd(text, 4, 3), text.size()) << "none before at_most";
}

TEST(MarkdownFirstPart, TheParserTellsAFenceOrHtmlBlockLeftOpen) {
  struct Case {
    std::string_view text;
    bool open;
  };
  for (const Case& c : {Case{"para\n\n", false}, Case{"```\ncode\n\n", true},
                        Case{"```\ncode\n```\n\n", false}, Case{"- ~~~\n  x\n\n", true},
                        Case{"<pre>\nx\n\n", true}, Case{"<div>\nx\n\n", false},
                        Case{"- item\n\n", false}, Case{"    indented\n\n", false}}) {
    bool open = !c.open;
    ParseMarkdown(c.text, &open);
    EXPECT_EQ(open, c.open) << c.text;
  }
}

TEST(MarkdownFirstPart, ACutTheParserFindsInsideAFenceReadsTheWhole) {
  // Where the scan takes a fence's opening for a closing, it cuts inside the
  // fence: the parser sees the fence open at the part's end, and the whole
  // is imported. An indented code line that looks like a fence; a list
  // item's fence that a line in column 1 ends, the next fence line opening
  // a fence of its own.
  for (const std::string_view head :
       {"    ```\n    indented code\n\n```\nfenced\n\nafter\n```\n\n",
        "- item\n\n  ```\n  x\n\ny\n  ```\n\nafter\n```\n\n"}) {
    const std::string text = std::string(head) + Filler();
    const size_t cut = MarkdownPartEnd(text, 1, text.size());
    ASSERT_EQ(std::string_view(text).substr(cut, 6), "after\n") << head;
    const DocumentImport d = Import(text, Format::kMarkdown, 1);
    EXPECT_FALSE(d.partial) << head;
    EXPECT_EQ(d.document->document().lines,
              Import(text, Format::kMarkdown, 0).document->document().lines);
  }
}

TEST(MarkdownFirstPart, OnlyATextOfMoreThanTwiceThePartIsCut) {
  const std::string text = Filler(10);
  EXPECT_FALSE(Import(text, Format::kMarkdown, text.size() / 2).partial);
  EXPECT_TRUE(Import(text, Format::kMarkdown, text.size() / 2 - 40).partial);
  EXPECT_FALSE(Import(text, Format::kMarkdown, 0).partial);
}

TEST(FirstPart, ManualPagesAndPagedTextAreCutAtALinesEnd) {
  std::string page = "LS(1)    User Commands    LS(1)\n\nNAME\n       ls - list\n\n";
  for (int i = 0; i < 200; ++i) page += "       line " + std::to_string(i) + "\n";
  page += "SEE ALSO\n       dir\n";
  std::string paged = "First page\nmore\n";
  for (int i = 0; i < 200; ++i) paged += "line " + std::to_string(i) + "\n";
  paged += "\fSecond page\ntext\n";
  for (const auto& [text, format] :
       {std::pair{page, Format::kManualPage}, std::pair{paged, Format::kPlainText}}) {
    SCOPED_TRACE(FormatName(format));
    const DocumentImport part = Import(text, format, 100);
    const DocumentImport whole = Import(text, format, 0);
    ASSERT_TRUE(part.partial);
    const auto& p = part.document->document();
    const auto& w = whole.document->document();
    ASSERT_GT(p.lines.size(), 2u);
    ASSERT_LT(p.lines.size(), w.lines.size());
    for (size_t n = 0; n + 1 < p.lines.size(); ++n) EXPECT_EQ(p.lines[n], w.lines[n]);
    EXPECT_EQ(part.source_lines.back(), whole.source_lines.back());
    EXPECT_EQ(p.title, w.title);
    // The sections the part holds are the whole's first: the first page is
    // one although its form feed is past the part.
    ASSERT_FALSE(p.sections.empty());
    EXPECT_EQ(p.sections.front(), w.sections.front());
    EXPECT_LT(p.sections.size(), w.sections.size());
  }
}

}  // namespace
}  // namespace quire::import
