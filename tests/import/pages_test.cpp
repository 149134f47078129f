// Formatted manual pages and plain text: styles from overstrike and SGR,
// headings to sections, lines kept; form feeds to sections.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "import/document.h"
#include "import_test_util.h"

namespace quire::import {
namespace {

using ::testing::ElementsAre;

// Runs small hand-made manual pages and plain texts through Import and compares the document that
// comes out: its lines, title, menu titles and section starts. Bold and Underlined spell the
// overstrike input and kHeader is the opening that the manual pages share. ShownLines gives the
// lines back with marks such as {b} and {u}, so that text and style are checked in one string. The
// last test stands apart: it checks how a format is chosen from a name, from content or from a
// word.
std::string Bold(std::string_view s) {
  std::string out;
  for (const char c : s) out += std::string{c, '\b', c};
  return out;
}
// The underscore comes first and the letter last: "F" becomes an underscore, a backspace and F.
// Built byte by byte, so s must be ASCII.
std::string Underlined(std::string_view s) {
  std::string out;
  for (const char c : s) out += std::string{'_', '\b', c};
  return out;
}

constexpr std::string_view kHeader = "LS(1)          User Commands          LS(1)\n\n";

TEST(ManualPageTest, OverstrikeBecomesBoldAndUnderlineAndHeadingsOpenSections) {
  const std::string page = std::string(kHeader) + Bold("NAME") + "\n       ls - list\n\n" +
                           Bold("SYNOPSIS") + "\n       " + Bold("ls") + " [" +
                           Underlined("FILE") + "]...\n\t" + Bold("x") + "\n";
  const ImportedDocument doc = Import(page, Format::kManualPage);
  EXPECT_THAT(ShownLines(doc),
              ElementsAre("LS(1)          User Commands          LS(1)", "", "{b}NAME{/b}",
                          "       ls - list", "", "{b}SYNOPSIS{/b}",
                          "       {b}ls{/b} [{u}FILE{/u}]...", "        {b}x{/b}"));
  EXPECT_EQ(doc.source.image.title, "LS(1)");
  EXPECT_THAT(doc.source.image.menu_titles, ElementsAre("NAME", "SYNOPSIS"));
  // Line numbers count from 1: the header and an empty line put NAME on 3, its text and another
  // empty line put SYNOPSIS on 6.
  EXPECT_THAT(doc.source.image.sections, ElementsAre(3, 6));
  EXPECT_EQ(doc.source.image.left_margin, 0);
}

TEST(ManualPageTest, SgrSequencesBecomeStylesAndHyperlinksAreDropped) {
  // The second bold runs over a line end and is closed by a reset without a number. It must be
  // carried into the next line, where it covers the indentation too.
  const std::string page = std::string(kHeader) +
                           "\x1b[1mNAME\x1b[0m\n  \x1b[4mfile\x1b[24m and \x1b[3mit\x1b[23m "
                           "\x1b]8;;https://x\x1b\\link\x1b]8;;\x1b\\\n  \x1b[1mbold\n  on\x1b[m\n";
  const ImportedDocument doc = Import(page, Format::kManualPage);
  EXPECT_THAT(ShownLines(doc),
              ElementsAre("LS(1)          User Commands          LS(1)", "", "{b}NAME{/b}",
                          "  {u}file{/u} and {i}it{/i} link", "  {b}bold{/b}", "{b}  on{/b}"));
  EXPECT_THAT(doc.source.image.menu_titles, ElementsAre("NAME"));
}

TEST(ManualPageTest, APageWithoutStylesTakesCapitalHeadingsAsSections) {
  const ImportedDocument doc = Import(
      std::string(kHeader) + "NAME\n       ls\nSEE ALSO\n       dir\nGNU 9.4    2024    LS(1)\n",
      Format::kManualPage);
  EXPECT_THAT(doc.source.image.menu_titles, ElementsAre("NAME", "SEE ALSO"));
  // The footer is the seventh line: it stays as text, though it starts in the first column as the
  // headings do.
  EXPECT_EQ(doc.source.image.lines.size(), 7u);
}

TEST(PlainTextTest, LinesStayAsTheyAreAndFormFeedsBeginTitledSections) {
  const ImportedDocument doc =
      Import("Page one\n\tindented\n\f\n\nPage two title\ntext\fPage three\n", Format::kPlainText,
             "notes.txt");
  EXPECT_THAT(ShownLines(doc), ElementsAre("Page one", "        indented", "", "Page two title",
                                           "text", "Page three"));
  EXPECT_THAT(doc.source.image.menu_titles,
              ElementsAre("Page one", "Page two title", "Page three"));
  // Sections start at their titles, after any empty lines. The second form feed stands inside a
  // line and so also ends "text".
  EXPECT_THAT(doc.source.image.sections, ElementsAre(1, 4, 6));
  EXPECT_EQ(doc.source.image.title, "notes.txt");
  // Without a form feed the text has no sections at all.
  EXPECT_TRUE(Import("a\nb\n", Format::kPlainText).source.image.sections.empty());
}

TEST(PlainTextTest, BinaryDataIsShownWithItsBadBytesReplaced) {
  // The length is given because the data holds NUL bytes. The literal is split where a following E
  // or a would be read as part of the hex escape.
  const std::string data("\x7f" "ELF\x02\x01\x00\x00\xff\xfe" "abc\n\x00\x00", 16);
  const ImportedDocument doc = Import(data, Format::kPlainText);
  EXPECT_TRUE(doc.report.binary);
  EXPECT_THAT(ShownLines(doc), ElementsAre("?ELF??????abc", "??"));
  // One byte before ELF, six after it and two after the line end.
  EXPECT_EQ(doc.report.replaced.total, 9);
  EXPECT_NE(DescribeDocument(doc)[1].find("binary"), std::string::npos);
}

TEST(FormatTest, ByExtensionThenContentThenPlainText) {
  struct Case {
    const char* name;
    std::string content;
    Format format;
  };
  // Entries with a telling extension carry content that says nothing or says otherwise, so the
  // name must win; entries with an empty name leave content alone to decide.
  const std::vector<Case> cases = {
      {"README.md", "plain words", Format::kMarkdown},
      {"a.MARKDOWN", "", Format::kMarkdown},
      {"guide.qsrc", "text", Format::kQuireSource},
      {"ls.1", "text", Format::kManualPage},
      {"git.1p", "text", Format::kManualPage},
      {"notes", "N\bNA\bAM\bME\bE\n", Format::kManualPage},
      {"", "\x1b[1mNAME\x1b[0m\n", Format::kManualPage},
      {"", "LS(1)    User Commands    LS(1)\n\nNAME\n", Format::kManualPage},
      {"", "@title A book\nText\n", Format::kQuireSource},
      {"notes.txt", "# not taken as Markdown\n", Format::kPlainText},
      {"", "", Format::kPlainText},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(DetectFormat(c.name, std::span<const uint8_t>(
                                       reinterpret_cast<const uint8_t*>(c.content.data()),
                                       c.content.size())),
              c.format)
        << "case " << i;
  }
  Format f;
  EXPECT_TRUE(ParseFormatWord("man", &f));
  EXPECT_EQ(f, Format::kManualPage);
  EXPECT_FALSE(ParseFormatWord("pdf", &f));
}

}  // namespace
}  // namespace quire::import
