// A long plain text opens with only its start looked at for form feeds,
// escapes and backspaces; its line count looks at the rest, and a rest that
// holds one brings the styled whole, which takes the text's place at the
// same line: a colour set on one line and reset lines later colours the
// lines between, which the text read in place, line by line, cannot show.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "import/text_lines_document.h"
#include "reader/open_document.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

constexpr int kLines = 30000;  // some 300 KB: more than is indexed at its open

// kLines lines "Line N"; line `red` (0: none) ends by setting red, which
// line red + 2 resets at its start.
std::string Numbered(int red) {
  std::string text;
  for (int i = 1; i <= kLines; ++i) {
    if (red > 0 && i == red + 2) text += "\x1b[0m";
    text += "Line " + std::to_string(i);
    if (i == red) text += "\x1b[31m";
    text += "\n";
  }
  return text;
}

bool ReadInPlace(const reader::Session& s) {
  return dynamic_cast<const import::TextLinesDocument*>(s.document.get()) != nullptr;
}

// Where the styles first show decides how the text opens: in its start, as
// the styled text's first part (the whole to be imported beside it); past
// it, read in place with the styled whole kept for its count; a text short
// enough to be indexed whole is looked at whole at once.
TEST(StylesInRest, TheTextOpensByWhatItsStartHolds) {
  struct Case {
    const char* what;
    std::string text;
    bool in_place, styled_whole_kept;
  };
  const Case cases[] = {
      {"styles in its first lines", Numbered(3), false, false},
      {"styles past its start", Numbered(9000), true, true},
      {"no styles", Numbered(0), true, true},
      {"a short text with styles near its end", Numbered(9000).substr(0, 100000), false, false},
  };
  for (const Case& c : cases) {
    const std::string path = ::testing::TempDir() + "/styles_in_rest.txt";
    std::ofstream(path, std::ios::binary) << c.text;
    reader::OpenedDocument opened;
    std::string error;
    ASSERT_TRUE(reader::OpenDocument(path, &opened, &error, 80, std::nullopt, true)) << error;
    EXPECT_EQ(dynamic_cast<import::TextLinesDocument*>(opened.document.get()) != nullptr,
              c.in_place)
        << c.what;
    EXPECT_EQ(opened.styled_whole != nullptr, c.styled_whole_kept) << c.what;
  }
}

// The first screen comes from the text read in place; once its count has
// found the escape past its start (the work beside the reader finishes
// before each key here), the styled whole stands in its place: the line
// between the two escapes is red, the lines around it are not, and a mark
// stays on its line.
TEST(StylesInRest, AStyledRestBringsTheStyledWholeInThePlaceOfTheText) {
  const int red = 9000;
  auto h = OpenOnTerminal(Numbered(red), "styled_rest", 80, 25, ".txt");
  reader::Session& s = *h->reader;
  ASSERT_TRUE(ReadInPlace(s));
  const store::DocumentStore* opened = s.document.get();
  s.marks['a'] = 8990;
  h->backend.Type("/Line 9001$\r");
  EXPECT_EQ(h->Run(), -1);
  EXPECT_FALSE(ReadInPlace(s));
  EXPECT_NE(s.document.get(), opened);
  EXPECT_EQ(s.first_document, s.document.get()) << "the place is kept at the end as before";
  int row = 0;
  for (int r = 2; r <= 24 && row == 0; ++r)
    if (h->Utf8Row(r).rfind("Line 9001 ", 0) == 0) row = r;
  ASSERT_NE(row, 0) << h->Utf8Row(2);
  const uint32_t between = h->Text(1, row).fg;
  EXPECT_NE(between, h->Text(1, row - 1).fg) << "line 9001 is red, line 9000 is not";
  EXPECT_NE(between, h->Text(1, row + 1).fg) << "nor is line 9002";
  ASSERT_EQ(s.marks.count('a'), 1u);
  EXPECT_EQ(s.marks.at('a'), 8990u);
}

// Without styles in its rest the text stays read in place.
TEST(StylesInRest, ARestWithoutStylesKeepsTheTextReadInPlace) {
  auto h = OpenOnTerminal(Numbered(0), "plain_rest", 80, 25, ".txt");
  h->backend.Type("/Line 9001$\r");
  EXPECT_EQ(h->Run(), -1);
  EXPECT_TRUE(ReadInPlace(*h->reader));
  EXPECT_TRUE(h->reader->document->LineCountFinal());
  EXPECT_TRUE(h->reader->styled_wholes.empty());
}

}  // namespace
}  // namespace quire::testing
