// The prompt line's questions and messages on the bottom row.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "support/reader_fixture.h"
#include "console/screen.h"
#include "viewer/prompt_line.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

// A reader showing its first screen, ready for a question.
struct PromptFixture : ::testing::Test {
  // No key is queued, so Run draws the first screen and stops at -1. The constructor comes before
  // SetUp, which can therefore read a finished key bar.
  PromptFixture() : h(NumberedLines(50)) { EXPECT_EQ(h.Run(), -1); }
  viewer::Viewer& r() { return h.reader->viewer; }
  std::string bar;  // the key bar as it stands
  void SetUp() override { bar = h.Row(25); }
  ReaderHarness h;
};

TEST_F(PromptFixture, PutTextAtCursorMovesTheCursorAfterTheText) {
  console::MoveCursor(r().services, 10, 5);
  const uint8_t library_attr = h.pc->console.text_attr;
  ASSERT_FALSE(h.Continue([&] { viewer::PutTextAtCursor(r(), "abc", 0x4E); }));
  EXPECT_EQ(h.Row(5, 10, 12), "abc");
  // MoveCursor counts columns from 1 and cursor_col from 0, hence the + 1. Three characters from
  // column 10 leave the cursor in column 13.
  EXPECT_EQ(h.pc->cursor_col + 1, 13);
  EXPECT_EQ(h.Attr(10, 5), 0x4E);
  EXPECT_EQ(h.Attr(12, 5), 0x4E);
  EXPECT_EQ(h.pc->console.text_attr, library_attr);  // written with, not set

  // Ending in column 80 leaves the cursor where it was.
  console::MoveCursor(r().services, 78, 6);
  ASSERT_FALSE(h.Continue([&] { viewer::PutTextAtCursor(r(), "xyz", 0x4E); }));
  EXPECT_EQ(h.Row(6, 78, 80), "xyz");
  EXPECT_EQ(h.pc->cursor_col + 1, 78);
  EXPECT_EQ(h.pc->cursor_row + 1, 6);
}

TEST_F(PromptFixture, AskYesNoWaitsOnTheDefaultAndIgnoresEsc) {
  // None of these three keys is an answer, so the question has used them up and still waits, which
  // the -1 shows.
  h.backend.Key(key::kEsc).Extended(key::kF1).Key('x');
  EXPECT_EQ(h.Continue([&] { viewer::AskYesNo(r(), "Pause after each page"); }), -1);
  const std::string q = " Pause after each page ? (Y/N) Y ";
  // One blank, 21 characters of question and 11 of " ? (Y/N) Y " make 33. The default "Y" is the
  // last but one, in column 32.
  ASSERT_EQ(q.size(), 33u);
  EXPECT_EQ(h.Row(25, 1, 33), q);
  // The string counts from 0, so its index 33 is column 34, the first one after the question.
  EXPECT_EQ(h.Row(25, 34, 80), bar.substr(33));  // the row is not cleared
  EXPECT_EQ(h.Attr(1, 25), r().palette.PromptAttr);
  EXPECT_EQ(h.Attr(33, 25), r().palette.PromptAttr);
  EXPECT_EQ(h.pc->cursor_col + 1, 32);  // on the "Y"
  EXPECT_EQ(h.pc->cursor_start, 6);
}

struct YesNoCase {
  uint8_t key;
  bool yes;
};
// googletest finds this by the type's namespace and uses it in failure messages. Without the cast
// to int the key byte would print as a raw character.
void PrintTo(const YesNoCase& c, std::ostream* os) {
  *os << "key " << int(c.key) << " -> " << (c.yes ? "yes" : "no");
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test beside the one PromptFixture already has.
class AskYesNoAnswers : public PromptFixture, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(AskYesNoAnswers, ReturnTheAnswerAndPutTheBarsBack) {
  h.backend.Key(key::kEsc).Key(GetParam().key);
  // Starts as the opposite of the expected answer, so a result that was not assigned fails.
  bool yes = !GetParam().yes;
  ASSERT_FALSE(h.Continue([&] { yes = viewer::AskYesNo(r(), "Pause after each page"); }));
  EXPECT_EQ(yes, GetParam().yes);
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.pc->cursor_start, 14);
  EXPECT_EQ(h.pc->console.text_attr, r().palette.TextAttr);
}

INSTANTIATE_TEST_SUITE_P(Answers, AskYesNoAnswers,
                         ::testing::Values(YesNoCase{key::kEnter, true}, YesNoCase{'Y', true},
                                           YesNoCase{'y', true}, YesNoCase{'N', false},
                                           YesNoCase{'n', false}));

TEST_F(PromptFixture, ShowMessageWaitEscClosesOnlyOnEsc) {
  // The last key is an extended one with the same number as Esc, 27. It must not close the
  // message, so the code alone does not decide.
  h.backend.Key(key::kEnter).Key(' ').Extended(key::kF1).Extended(27);
  EXPECT_EQ(h.Continue([&] { viewer::ShowMessageWaitEsc(r(), "Printer not ready"); }), -1);
  const std::string m = "  Printer not ready.  Press Esc.  ";
  EXPECT_EQ(h.Row(25, 1, static_cast<int>(m.size())), m);
  EXPECT_EQ(h.Attr(1, 25), r().palette.PromptAttr);
  EXPECT_EQ(h.Row(25, static_cast<int>(m.size()) + 1, 80), bar.substr(m.size()));

  // The first message still stands on row 25 when this one opens, yet the key bar has to be there
  // after Esc.
  h.backend.Key(key::kEsc);
  ASSERT_FALSE(h.Continue([&] { viewer::ShowMessageWaitEsc(r(), "Printer not ready"); }));
  EXPECT_EQ(h.Row(25), bar);
}

TEST_F(PromptFixture, AskTextGivesTheDefaultBackOnEsc) {
  // The typed "12" is thrown away: Esc brings back the default "66", and EscapeFlag holds its code
  // 27.
  h.backend.Type("12").Key(key::kEsc);
  viewer::TextAnswer answer;
  ASSERT_FALSE(h.Continue([&] { answer = viewer::AskText(r(), "Printing page length: ", "66"); }));
  EXPECT_EQ(answer.text.str(), "66");
  EXPECT_EQ(answer.EscapeFlag, 27);
  EXPECT_TRUE(answer.cancelled());
  EXPECT_EQ(h.Row(25), bar);
  EXPECT_EQ(h.pc->console.text_attr, r().palette.TextAttr);
  EXPECT_EQ(h.pc->cursor_start, 14);
}

TEST_F(PromptFixture, AskTextEndedByDownGivesTheTypedText) {
  h.backend.Type("abc").Extended(key::kDown);
  viewer::TextAnswer answer;
  ASSERT_FALSE(h.Continue([&] { answer = viewer::AskText(r(), "Text to find: ", ""); }));
  EXPECT_EQ(answer.text.str(), "abc");
  // EscapeFlag holds the code of the key that ended the input, here 80 for Down. Unlike 27 it does
  // not count as cancelled, so the typed text stands.
  EXPECT_EQ(answer.EscapeFlag, 80);
  EXPECT_FALSE(answer.cancelled());
}

TEST_F(PromptFixture, AskTextPutsTheFieldAfterTheBlankAndThePrompt) {
  h.backend.Type("ab");
  EXPECT_EQ(h.Continue([&] { viewer::AskText(r(), "Text to find: ", ""); }), -1);
  // The blank and the 14 characters of the prompt take columns 1 to 15, so the field starts in
  // column 16.
  EXPECT_EQ(h.Row(25, 1, 17), " Text to find: ab");
  EXPECT_EQ(h.Char(16, 25), 'a');
}

TEST_F(PromptFixture, ChoicePromptTakesOnlyItsOwnOrdinaryKeys) {
  // x is not among the accepted keys, and the extended w shares only its number with one that is.
  // The small c is taken and comes back as a capital.
  h.backend.Key('x').Extended(key::kF1).Extended('w').Key('c');
  uint8_t answer = 0;
  const std::string q = " <W>hole manuscript, <S>ection only, or s<C>reen only ? (or Esc) S ";
  // The 2 moves the cursor back from the column after the text, size + 1, to size - 1. The key
  // string is split after the Esc code because C is a hex digit and would join the escape.
  ASSERT_FALSE(h.Continue(
      [&] { answer = viewer::ChoicePrompt(r(), q, r().palette.PromptAttr, 2, "\r\x1b" "CSW"); }));
  EXPECT_EQ(answer, 'C');
  EXPECT_EQ(h.Row(25, 1, static_cast<int>(q.size())), q);
  EXPECT_EQ(h.pc->cursor_col + 1, static_cast<int>(q.size()) - 1);  // back on the "S"
  EXPECT_EQ(h.pc->cursor_start, 14);  // hidden again
  // The question is written in its own attribute, the console library's
  // current one untouched; the owner puts the bars back.
  EXPECT_EQ(h.Attr(1, 25), r().palette.PromptAttr);
  EXPECT_EQ(h.pc->console.text_attr, r().palette.TextAttr);
}

}  // namespace
}  // namespace quire::testing
