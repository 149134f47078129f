// How the program ends: Q, the quit question's answers, Ctrl+Break, and
// what the shutdown leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

void ExpectShutDown(const ReaderHarness& h, uint8_t attr) {
  for (int row = 1; row <= h.pc->rows; ++row) {
    ASSERT_EQ(h.Row(row), std::string(80, ' ')) << "row " << row;
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(h.Attr(col, row), attr) << col << "," << row;
  }
  EXPECT_EQ(h.pc->cursor_col, 0);
  EXPECT_EQ(h.pc->cursor_row, 0);
  EXPECT_EQ(h.pc->cursor_start, 6);  // shown again
  EXPECT_EQ(h.pc->cursor_end, 7);
  EXPECT_TRUE(h.pc->blink);          // blinking back on
  EXPECT_EQ(h.pc->timer_mode, 3);    // the exit chain put the timer back
}

TEST(Quit, QEndsWithCodeZeroAndACleanScreen) {
  // The start-up cell's attribute with bit 7 cleared is the one cleared to.
  ReaderHarness h(NumberedLines(50), {.adapter = platform::Adapter::kEgaVga, .startup_attr = 0x9E});
  h.backend.Extended(key::kPgDn).Key('Q');
  EXPECT_EQ(h.Run(), 0);
  EXPECT_EQ(h.reader->viewer.StartupAttr, 0x1E);
  ExpectShutDown(h, 0x1E);
}

struct AnswerCase {
  const char* name;
  uint8_t answer;
  bool extended;
  int exit_code;  // -1: the reader goes on
};

class QuitQuestion : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(QuitQuestion, AnswersDecide) {
  ReaderHarness h(NumberedLines(50));
  h.backend.Key(key::kEsc);
  if (GetParam().extended) {
    h.backend.Extended(GetParam().answer);
  } else {
    h.backend.Key(GetParam().answer);
  }
  EXPECT_EQ(h.Run(), GetParam().exit_code);
  if (GetParam().exit_code == 0) ExpectShutDown(h, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Answers, QuitQuestion,
                         ::testing::Values(AnswerCase{"Enter", key::kEnter, false, 0},
                                           AnswerCase{"Y", 'Y', false, 0},
                                           AnswerCase{"y", 'y', false, 0},
                                           AnswerCase{"N", 'N', false, -1},
                                           AnswerCase{"n", 'n', false, -1},
                                           AnswerCase{"Esc", key::kEsc, false, -1},
                                           AnswerCase{"Q", 'Q', false, -1},
                                           AnswerCase{"F1", key::kF1, true, -1},
                                           AnswerCase{"Down", key::kDown, true, -1}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(QuitQuestion, IsShownOverTheKeyBarInLightGrey) {
  ReaderHarness h(NumberedLines(50));
  h.backend.Key(key::kEsc).Extended(key::kF1).Extended(key::kUp);
  EXPECT_EQ(h.Run(), -1);  // still waiting for an answer
  EXPECT_EQ(h.Row(25, 1, 17), "  Quit? (Y/N) Y  ");
  EXPECT_EQ(h.AttrLetters(25, 1, 18, {{0x07, 'q'}, {0x70, 'b'}}), "qqqqqqqqqqqqqqqqqb");
  EXPECT_EQ(h.Row(25, 18, 19), ", ");  // the rest of the key bar stays
  EXPECT_EQ(h.pc->cursor_col + 1, 15);   // on the "Y"
  EXPECT_EQ(h.pc->cursor_row + 1, 25);
  EXPECT_EQ(h.pc->cursor_start, 6);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 0);  // the arrow did not move the view
}

TEST(QuitQuestion, NoPutsTheBarsBackAndHidesTheCursor) {
  ReaderHarness h(NumberedLines(50));
  h.backend.Key(key::kEsc).Key('N').Extended(key::kDown);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(25, 1, 14), " L:   24  48% ");
  EXPECT_EQ(h.AttrLetters(25, 1, 17, {{0x70, 'b'}}), std::string(17, 'b'));
  EXPECT_EQ(h.pc->cursor_start, 14);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 1);
}

TEST(CtrlBreak, EndsWith255WithoutTheShutdown) {
  ReaderHarness h(NumberedLines(50));
  h.backend.Extended(key::kPgDn).Break();
  EXPECT_EQ(h.Run(), 255);
  EXPECT_NE(h.pc->console.transcript.find("^C"), std::string::npos);
  EXPECT_FALSE(h.pc->blink);        // no shutdown: bright backgrounds stay
  EXPECT_EQ(h.pc->timer_mode, 3);   // but the exit chain ran
  EXPECT_EQ(h.Row(2, 1, 7), "Line 23");
}

TEST(CtrlBreak, DuringTheQuitQuestionAlsoEndsWith255) {
  ReaderHarness h(NumberedLines(50));
  h.backend.Key(key::kEsc).Break();
  EXPECT_EQ(h.Run(), 255);
}

TEST(BadParameter, EndsWithZeroAndTheTimerPutBack) {
  ReaderHarness h(NumberedLines(50));
  EXPECT_EQ(h.Run({"abc"}), 0);
  EXPECT_EQ(h.pc->timer_mode, 3);
}

TEST(Entry, RunsTheSetUpStepsInOrder) {
  ReaderHarness h(NumberedLines(5), {.adapter = platform::Adapter::kEgaVga});
  h.backend.Key('q');
  EXPECT_EQ(h.Run(), 0);
  EXPECT_TRUE(h.backend.printer_opened);
  // The timer goes into mode 2 before the viewer switches bright
  // backgrounds on, and back into mode 3 after the shutdown's blink.
  const auto& log = h.backend.log;
  auto at = [&](const std::string& entry) {
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] == entry) return static_cast<int>(i);
    }
    return -1;
  };
  const int timer_on = at("out 43 34");
  const int bright = at("int10 1003 bl=00");
  const int blink = at("int10 1003 bl=01");
  const int timer_off = at("out 43 36");
  ASSERT_GE(timer_on, 0);
  EXPECT_LT(timer_on, bright);
  EXPECT_LT(bright, blink);
  EXPECT_LT(blink, timer_off);
}

}  // namespace
}  // namespace quire::testing
