// Whole-reader tests of P against the headless printer sink, byte for byte:
// the page-length codes, pages and their breaks, the number rules of the
// length prompt, the translations, the pause question, Esc and the printer
// that is not ready or stops taking bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/recording_run.h"

namespace quire::testing {
namespace {

using platform::key::kBackspace;
using platform::key::kEnter;
using platform::key::kEsc;

// With n at zero the result is empty. The same pairs serve as blank lines in a header, as the foot
// of a sheet and as the HP page break.
std::string LineEnds(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\r\n";
  return out;
}

// Lines 1 to 6 of a sheet: the page number ending in column 73, a dot, and
// five empty lines.
std::string Header(int page) {
  // The number is right-aligned, so page 1 gets 72 blanks before it and page 10 would get 71. The
  // first of the six line ends closes the number's own line, which is why a header costs six lines
  // of the page length in the sums below.
  const std::string digits = std::to_string(page);
  return std::string(73 - digits.size(), ' ') + digits + "." + LineEnds(6);
}

// Both ends are included, so Numbered(55, 55) is one line. The text has to match what
// NumberedLines puts into the manuscript, here without a margin.
std::string Numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "Line " + std::to_string(i) + "\r\n";
  return out;
}

const std::string kHp66 = "\x1b&l66P";
// The literal is split because C is a hex digit and would otherwise be read as part of the escape.
// The length goes out as one binary byte, 0x42 = 66, where the HP code spells it in decimal
// digits.
const std::string kEpson66 = "\x1b" "C" "\x42";

// P, the kind, the whole manuscript, the length as typed (empty: the
// default), Enter, and the pause answer.
void TypePrint(platform::HeadlessBackend& b, char kind, const std::string& length,
               char pause) {
  b.Type("p").Key(static_cast<uint8_t>(kind)).Type("w");
  // A typed length replaces the offered 66 instead of being added to it: "72" gives 72, not 6672.
  b.Type(length).Key(kEnter);
  b.Key(static_cast<uint8_t>(pause));
}

TEST(Printing, PageLengthCodeBeforeTheFirstHeader) {
  struct Case {
    char kind;
    std::string length;
    std::string code;
  };
  const std::vector<Case> cases = {
      {'h', "", kHp66},
      {'H', "72", "\x1b&l72P"},
      {'e', "", kEpson66},
      {kEnter, "72", "\x1b" "C" "\x48"},  // Enter is Epson
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length + " " + c.kind);
    RecordingRun run(bind::ImageDescription(NumberedLines(2)));
    TypePrint(run.backend, c.kind, c.length, 'n');
    EXPECT_EQ(run.Run(), -1);
    // Fits the lengths in the table, empty or 72; a case with another length needs a change here.
    const int length = c.length.empty() ? 66 : 72;
    // The last sheet is filled up with line ends to its full length: 66 - 6 header lines - 2 text
    // lines leaves 58.
    EXPECT_EQ(run.backend.printer_bytes,
              c.code + Header(1) + Numbered(1, 2) + LineEnds(length - 6 - 2));
    EXPECT_EQ(run.reader->output.print.PageLength, length);
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  }
}

TEST(Printing, ExactlyOneSheetThenOneLineMore) {
  for (const char kind : {'h', 'e'}) {
    SCOPED_TRACE(kind);
    const std::string code = kind == 'h' ? kHp66 : kEpson66;
    const std::string page_break = kind == 'h' ? LineEnds(6) : "\x0c";

    RecordingRun one(bind::ImageDescription(NumberedLines(54)));
    TypePrint(one.backend, kind, "", 'n');
    EXPECT_EQ(one.Run(), -1);
    // The last sheet ends in line ends for both kinds; the Epson form feed goes out only between
    // sheets.
    EXPECT_EQ(one.backend.printer_bytes, code + Header(1) + Numbered(1, 54) + LineEnds(6));

    RecordingRun two(bind::ImageDescription(NumberedLines(55)));
    TypePrint(two.backend, kind, "", 'y');
    two.backend.Key(kEnter);  // "Continue with next page", once
    EXPECT_EQ(two.Run(), -1);
    // The second sheet carries one text line, so 66 - 6 - 1 = 59 line ends follow it. A further
    // question after this sheet would find no key left and would still stand on row 25 in place of
    // the command prompt.
    EXPECT_EQ(two.backend.printer_bytes, code + Header(1) + Numbered(1, 54) + page_break +
                                             Header(2) + Numbered(55, 55) + LineEnds(59));
    EXPECT_EQ(two.reader->output.print.PageNumber, 2);
    EXPECT_EQ(two.Row(25, 1, 4), " L: ");
  }
}

TEST(Printing, ShortestAndLongestSheets) {
  RecordingRun shortest(bind::ImageDescription(NumberedLines(3)));
  TypePrint(shortest.backend, 'h', "13", 'n');
  EXPECT_EQ(shortest.Run(), -1);
  EXPECT_EQ(shortest.backend.printer_bytes,
            "\x1b&l13P" + Header(1) + Numbered(1, 1) + LineEnds(6) + Header(2) +
                Numbered(2, 2) + LineEnds(6) + Header(3) + Numbered(3, 3) + LineEnds(6));

  RecordingRun longest(bind::ImageDescription(NumberedLines(188)));
  TypePrint(longest.backend, 'e', "199", 'n');
  EXPECT_EQ(longest.Run(), -1);
  EXPECT_EQ(longest.backend.printer_bytes,
            "\x1b" "C" "\xc7" + Header(1) + Numbered(1, 187) + "\x0c" + Header(2) +
                Numbered(188, 188) + LineEnds(192));
}

// A number that can be read but lies outside 13 to 199 is refused, yet it is stored in PageLength
// and becomes the next default. Text that cannot be read as a number leaves the 66 alone.
TEST(Printing, LengthPromptNumberRules) {
  struct Case {
    const char* name;
    std::string typed;
    bool accepted;
    int length;          // PageLength afterwards
    std::string offered;  // the prompt's default when asked again
  };
  // Two backspaces rub out the two digits of the offered 66, so that Enter sends an empty field;
  // Enter alone would accept the default.
  const std::string clear = {static_cast<char>(kBackspace), static_cast<char>(kBackspace)};
  const std::vector<Case> cases = {
      {"letters", "abc", false, 66, "66"},
      {"a digit and a letter", "1x", false, 66, "66"},
      {"empty", clear, false, 66, "66"},
      {"5", "5", false, 5, "5"},
      {"12", "12", false, 12, "12"},
      {"200", "200", false, 200, "200"},
      {"-5", "-5", false, -5, "-5"},
      {"+20", "+20", true, 20, ""},
      {"a leading blank", " 13", true, 13, ""},
      {"199", "199", true, 199, ""},
      {"too large to read", "99999", false, 66, "66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(bind::ImageDescription(NumberedLines(3)));
    run.backend.Type("p").Type("e").Type("w").Type(c.typed).Key(kEnter);
    // One key sequence serves both outcomes. After a refusal the command asks for the range again,
    // and this w brings it back to the length prompt, where the new default can be read.
    run.backend.Type("w");  // the range again, or ignored by the pause question
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.reader->output.print.PageLength, c.length);
    // Even an accepted length sends nothing yet: the page-length code waits for the pause answer.
    EXPECT_TRUE(run.backend.printer_bytes.empty());
    if (c.accepted) {
      EXPECT_EQ(run.Row(25, 1, 33), " Pause after each page ? (Y/N) Y ");
    } else {
      const std::string prompt = " Printing page length: " + c.offered + " ";
      EXPECT_EQ(run.Row(25, 1, static_cast<int>(prompt.size())), prompt);
    }
  }
}

TEST(Printing, StylesFramesHiddenMarksAndTabs) {
  bind::ImageDescription d;
  d.title = "Print";
  d.left_margin = 2;
  // Double and single frames are mixed with text. In the expected body corners turn into blanks,
  // horizontals into a minus and verticals into a bar, while the cross and the tee pieces C3 and
  // B4 pass unchanged. The tilde vanishes, and the tab becomes eight blanks wherever it stands,
  // not a jump to a tab stop.
  d.lines = {
      "a " "\x06" "bold" "\x05" " word",
      "\x10" "it" "\x11" " " "\x03" "u" "\x04",
      "\xC9\xCD\xCD\xBB \xDA\xC4\xBF",
      "\xBA" "ab" "\xBA" " \xB3\xC5\xB3",
      "\xC8\xCD\xCD\xBC \xC0\xC4\xD9 \xC3\xB4",
      "x~y\tz",
  };
  struct Case {
    char kind;
    std::string code, bold_on, bold_off, italic_on, italic_off, under_on, under_off;
  };
  // The Epson underline codes need an explicit length of 3, since the zero byte of the "off" code
  // would end a plain C string early.
  const std::vector<Case> cases = {
      {'h', kHp66, "\x1b(s5B", "\x1b(s0B", "\x1b(s1S", "\x1b(s0S", "\x1b&dD", "\x1b&d@"},
      {'e', kEpson66, "\x1b" "E", "\x1b" "F", "\x1b" "4", "\x1b" "5",
       std::string("\x1b-\x01", 3), std::string("\x1b-\x00", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RecordingRun run(d);
    TypePrint(run.backend, c.kind, "", 'n');
    EXPECT_EQ(run.Run(), -1);
    const std::string body =
        "  a " + c.bold_on + "bold" + c.bold_off + " word\r\n" +
        "  " + c.italic_on + "it" + c.italic_off + " " + c.under_on + "u" + c.under_off + "\r\n" +
        "   --   - \r\n"
        "  |ab| |\xC5|\r\n"
        "   --   -  \xC3\xB4\r\n"
        "  xy        z\r\n";
    // Six header lines and six body lines leave 54 line ends. Style codes and dropped marks take
    // no line of their own.
    EXPECT_EQ(run.backend.printer_bytes, c.code + Header(1) + body + LineEnds(66 - 6 - 6));
  }
}

TEST(Printing, NoAtTheContinueQuestionEndsAfterThePageBreak) {
  RecordingRun run(bind::ImageDescription(NumberedLines(60)));
  // Enter accepts the offered Y, so the question comes after sheet one. The break has already gone
  // out by then, and N stops before the second header.
  TypePrint(run.backend, 'h', "", kEnter);  // pause after each page
  run.backend.Type("n");
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.backend.printer_bytes, kHp66 + Header(1) + Numbered(1, 54) + LineEnds(6));
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

// Printing treats both forms of Esc as a cancel, unlike sending to a file, where an extended Esc
// is ignored.
TEST(Printing, EscBetweenLinesExtendedOrNot) {
  for (const bool extended : {false, true}) {
    SCOPED_TRACE(extended ? "extended" : "ordinary");
    RecordingRun run(bind::ImageDescription(NumberedLines(200)));
    TypePrint(run.backend, 'e', "", 'n');
    if (extended) {
      run.backend.Extended(kEsc, /*ahead=*/true);
    } else {
      run.backend.Key(kEsc, /*ahead=*/true);
    }
    EXPECT_EQ(run.Run(), -1);
    // Stopped before the first line: the sheet stays unfinished.
    EXPECT_EQ(run.backend.printer_bytes, kEpson66 + Header(1));
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  }
}

TEST(Printing, OtherKeysWhilePrintingAreDropped) {
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypePrint(run.backend, 'e', "", 'n');
  run.backend.Key('q', /*ahead=*/true);  // would end the program in the command loop
  EXPECT_EQ(run.Run(), -1);
  // All three lines arrive and the sheet is filled, 66 - 6 - 3 = 57, which shows that the waiting
  // q neither stopped the printing nor reached the command loop.
  EXPECT_EQ(run.backend.printer_bytes, kEpson66 + Header(1) + Numbered(1, 3) + LineEnds(57));
}

TEST(Printing, PrintingMessageWhileLinesGoOut) {
  RecordingRun run(bind::ImageDescription(NumberedLines(3)));
  TypePrint(run.backend, 'e', "", 'n');
  EXPECT_EQ(run.Run(), -1);
  bool seen = false;
  // By the end the command prompt has replaced the message, so it is looked for at the start of
  // the rows recorded while keys were polled.
  for (const std::string& row : run.backend.polled)
    seen |= row.rfind("  PRINTING (press Esc to cancel)  ", 0) == 0;
  EXPECT_TRUE(seen);
}

TEST(Printing, EscAtAQuestionSendsNothing) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
  };
  const std::vector<Case> cases = {
      {"printer kind", {'p', kEsc}},
      {"range", {'p', 'h', kEsc}},
      {"page length", {'p', 'h', 'w', kEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRun run(bind::ImageDescription(NumberedLines(3)));
    for (uint8_t k : c.keys) run.backend.Key(k);
    EXPECT_EQ(run.Run(), -1);
    EXPECT_TRUE(run.backend.printer_bytes.empty());
    EXPECT_EQ(run.Row(25, 1, 4), " L: ");
  }
}

TEST(Printing, PrinterStatusDecidesReadiness) {
  struct Case {
    uint8_t status;
    bool ready;
  };
  // The rows agree with one test: (status & 0xB8) == 0x90. For 0xD7 the mask leaves 0x90, so it is
  // ready; 0xB0 keeps the paper bit and 0x98 the error bit, so both are refused.
  const std::vector<Case> cases = {
      {0x90, true},  {0xD7, true},   // bits 0..2 and 6 do not count
      {0x00, false}, {0x10, false},  // busy
      {0x80, false},                 // not selected
      {0xB0, false},                 // out of paper
      {0x98, false},                 // I/O error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    RecordingRun run(bind::ImageDescription(NumberedLines(3)));
    run.backend.printer_status = c.status;
    // P alone is enough, because the status is read before the first question is asked.
    run.backend.Type("p");
    EXPECT_EQ(run.Run(), -1);
    if (c.ready) {
      EXPECT_EQ(run.backend.bells, 0);
      EXPECT_EQ(run.Row(25, 1, 73),
                " <H>ewlett Packard laser compatible or <E>pson dot matrix compatible ? E ");
    } else {
      EXPECT_EQ(run.backend.bells, 1);
      EXPECT_EQ(run.Row(25, 1, 34), "  Printer not ready.  Press Esc.  ");
    }
    EXPECT_TRUE(run.backend.printer_bytes.empty());
  }
}

TEST(Printing, ChannelThatStopsTakingBytesIsReported) {
  RecordingRun run(bind::ImageDescription(NumberedLines(100)));
  // The printer reports ready, so the questions run as usual and the failure shows up in the
  // writing. It ends in the same message as a printer that was not ready.
  run.backend.printer_write_fails = true;
  TypePrint(run.backend, 'h', "", 'n');
  EXPECT_EQ(run.Run(), -1);
  EXPECT_TRUE(run.reader->output.print.channel_failed);
  EXPECT_EQ(run.Row(25, 1, 34), "  Printer not ready.  Press Esc.  ");
}

// A spooler that stops reading: the write waits on the keyboard too, a key
// other than Esc is dropped and the wait goes on, Esc cancels at once and
// the reader is back at its command loop with nothing more sent.
TEST(Printing, EscCancelsWhileTheChannelTakesNothing) {
  RecordingRun run(bind::ImageDescription(NumberedLines(200)));
  run.backend.printer_capacity = 300;
  TypePrint(run.backend, 'e', "", 'n');
  run.backend.Key('x').Key(kEsc);
  EXPECT_EQ(run.Run(), -1);
  // One wait ends with the dropped x and the second with Esc.
  EXPECT_EQ(run.backend.printer_waits, 2);
  EXPECT_EQ(run.backend.printer_bytes.size(), 300u);
  // Cancelling and failing are kept apart: a cancel goes straight back to the prompt, without the
  // printer message.
  EXPECT_TRUE(run.reader->output.print.cancelled);
  EXPECT_FALSE(run.reader->output.print.channel_failed);
  EXPECT_EQ(run.Row(25, 1, 4), " L: ");
}

}  // namespace
}  // namespace quire::testing
