// The reader's command line: which words are options, what each does, and
// that every scheme parameter form reaches the scheme reading unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/command_line.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

using reader::CommandAction;

// One row of the table: the words as typed, without the program's name, and what the parser must
// make of them. Parse compares the three result fields in every row, so a field that a row doesn't
// use still has to come back empty. OptionThenScheme expects help together with the parameter "7",
// and UnknownAfterScheme expects no parameters although "7" stands before the bad option.
struct LineCase {
  const char* name;
  std::vector<std::string> args;
  CommandAction action;
  std::vector<std::string> parameters;  // for kRun
  std::string error;                    // for kUsageError
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

// The words go in alone, so the pipe flag and the QUIRE value keep the defaults of
// ParseCommandLine. Rows that need either of them belong in the Records table below.
TEST_P(CommandLines, Parse) {
  const LineCase& tc = GetParam();
  const reader::CommandLine cl = reader::ParseCommandLine(tc.args);
  EXPECT_EQ(cl.action, tc.action);
  EXPECT_EQ(cl.parameters, tc.parameters);
  EXPECT_EQ(cl.error, tc.error);
}

// The rows fix who wins when words compete: help beats version in either order, as separate words
// or in one cluster, and an unknown letter beats both. "-hx" is therefore an error, and the
// message names just the letter, '-x', not the cluster. A first "--" is dropped from the
// parameters, and what follows it is kept as it stands, so "--help" after it is a parameter.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLines,
    ::testing::Values(
        LineCase{"Nothing", {}, CommandAction::kRun, {}, ""},
        LineCase{"ShortHelp", {"-h"}, CommandAction::kHelp, {}, ""},
        LineCase{"LongHelp", {"--help"}, CommandAction::kHelp, {}, ""},
        LineCase{"ShortVersion", {"-V"}, CommandAction::kVersion, {}, ""},
        LineCase{"LongVersion", {"--version"}, CommandAction::kVersion, {}, ""},
        LineCase{"HelpWinsOverVersion", {"--version", "-h"}, CommandAction::kHelp, {}, ""},
        LineCase{"ClusteredLetters", {"-Vh"}, CommandAction::kHelp, {}, ""},
        LineCase{"LowerVIsUnknown", {"-v"}, CommandAction::kUsageError, {}, "unknown option '-v'"},
        LineCase{"UnknownLong", {"--colour"}, CommandAction::kUsageError, {},
                 "unknown option '--colour'"},
        LineCase{"UnknownLetterInCluster", {"-hx"}, CommandAction::kUsageError, {},
                 "unknown option '-x'"},
        LineCase{"UnknownAfterScheme", {"7", "-q"}, CommandAction::kUsageError, {},
                 "unknown option '-q'"},
        // Every scheme form stays a parameter, a sign or a digit after a dash too.
        LineCase{"Scheme", {"7"}, CommandAction::kRun, {"7"}, ""},
        LineCase{"SignedScheme", {"+7"}, CommandAction::kRun, {"+7"}, ""},
        LineCase{"HexScheme", {"$0F"}, CommandAction::kRun, {"$0F"}, ""},
        LineCase{"NegativeScheme", {"-1"}, CommandAction::kRun, {"-1"}, ""},
        LineCase{"NegativeHex", {"-$0F"}, CommandAction::kRun, {"-$0F"}, ""},
        LineCase{"BlankFirst", {" 3"}, CommandAction::kRun, {" 3"}, ""},
        LineCase{"NotANumber", {"abc"}, CommandAction::kRun, {"abc"}, ""},
        LineCase{"TwoParameters", {"3", "4"}, CommandAction::kRun, {"3", "4"}, ""},
        LineCase{"DashAloneIsStandardInput", {"-"}, CommandAction::kRun, {"-"}, ""},
        LineCase{"DoubleDashEndsOptions", {"--", "--help", "-h"}, CommandAction::kRun,
                 {"--help", "-h"}, ""},
        LineCase{"OptionThenScheme", {"-h", "7"}, CommandAction::kHelp, {"7"}, ""}),
    [](const ::testing::TestParamInfo<LineCase>& tc) { return tc.param.name; });

// Checks how the plain words are split between scheme_args and the document, with and without a
// pipe on standard input. The path "-" stands for standard input.
TEST(CommandLine, SortsTheSchemeAndTheDocument) {
  struct Case {
    std::vector<std::string> args;
    bool piped;
    std::vector<std::string> scheme;
    bool open;
    std::string path;
  };
  // A word that reads as a number goes to the scheme even when it is out of range, like "19", and
  // so does "-1" after "--"; a word like "README.md" becomes the document. A pipe adds the
  // document "-" when no file is named: {"$0F"} with a pipe gives scheme "$0F" and document "-",
  // while {"README.md"} with a pipe keeps README.md.
  const std::vector<Case> cases = {
      {{}, false, {}, false, ""},
      {{}, true, {}, true, "-"},
      {{"7"}, false, {"7"}, false, ""},
      {{"19"}, false, {"19"}, false, ""},  // still the scheme's message
      {{"$0F"}, true, {"$0F"}, true, "-"},
      {{"README.md"}, false, {}, true, "README.md"},
      {{"README.md"}, true, {}, true, "README.md"},
      {{"-"}, false, {}, true, "-"},
      {{"3", "-"}, false, {"3"}, true, "-"},
      {{"--", "-1"}, false, {"-1"}, false, ""},
      {{"3", "ls.1"}, false, {"3"}, true, "ls.1"},
      {{"3", "4", "5"}, false, {"3", "4", "5"}, false, ""},
      // An empty word names no file: it goes to the scheme reading.
      {{""}, false, {""}, false, ""},
      {{""}, true, {""}, true, "-"},
  };
  // The cases have no names, so each message carries the index into the list; the EXPECT checks
  // let the loop go on after a failure.
  for (size_t i = 0; i < cases.size(); ++i) {
    const reader::CommandLine cl = reader::ParseCommandLine(cases[i].args, cases[i].piped);
    EXPECT_EQ(cl.scheme_args, cases[i].scheme) << "case " << i;
    EXPECT_EQ(cl.open_document, cases[i].open) << "case " << i;
    EXPECT_EQ(cl.document, cases[i].path) << "case " << i;
  }
}

// Under its own name, "quire", the program prints that name once in the version line; under
// another name, such as "book", the line also says which reader it is.
TEST(CommandLine, TextsNameTheProgram) {
  EXPECT_EQ(reader::VersionText("quire"), std::string("quire ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::VersionText("book"), std::string("book (quire reader) ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::UsageErrorText("book", "unknown option '-x'"),
            "book: unknown option '-x'\nTry 'book --help' for more information.\n");
  // rfind with position 0 can match at the start of the text alone, so this is a test for a
  // prefix: it gives 0 when the usage begins with the line and npos otherwise. The rest of the
  // usage is left open.
  EXPECT_EQ(reader::UsageText("book").rfind("Usage: book [SCHEME] [FILE | -]\n", 0), 0u);
}

// A word of the command line, or a program name, with control bytes in it
// is quoted with them as visible escapes, never raw to the terminal.
TEST(CommandLine, TextsShowControlBytesAsEscapes) {
  // The word has an escape byte and a bell in it. The next check looks at the finished text, so it
  // holds whether the bytes are turned into escapes in cl.error or when the message is built.
  const reader::CommandLine cl = reader::ParseCommandLine({"--x\x1b]0;EVIL\x07"});
  EXPECT_EQ(reader::UsageErrorText("bo\x1bk", cl.error),
            "bo\\x1bk: unknown option '--x\\x1b]0;EVIL\\x07'\n"
            "Try 'bo\\x1bk --help' for more information.\n");
  // "\a" is byte 7 and must come out as two hex digits, \x07, the same form as for other control
  // bytes.
  EXPECT_EQ(reader::VersionText("bo\ak"), std::string("bo\\x07k (quire reader) ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::UsageText("bo\ak").rfind("Usage: bo\\x07k [SCHEME]", 0), 0u);
  // The prefix above covers the first line; this looks for a raw bell through the whole usage, in
  // case the name is used again further down.
  EXPECT_EQ(reader::UsageText("bo\ak").find('\a'), std::string::npos);
}

// An empty parameter is one parameter that is no scheme number and names no
// file: the scheme's message and exit code 0, not a run as without one.
TEST(CommandLine, EmptyParameterGetsTheSchemeMessage) {
  // The vector holds one empty string, which is not the same as an empty vector: the word has to
  // survive the parser for the scheme reading to refuse it.
  const reader::CommandLine cl = reader::ParseCommandLine({""});
  EXPECT_FALSE(cl.open_document);
  ReaderHarness h(NumberedLines(5));
  // The result 0 tells this run from one that got into the reader, which the scheme tests below
  // expect to return -1.
  EXPECT_EQ(h.Run(cl.scheme_args), 0);
  EXPECT_EQ(h.pc->console.transcript, "\r\nValid colours 0..18\r\n");
}

// The parameters the parser hands on give the reader exactly what the raw
// words gave it: the scheme they select, or the message and exit code 0.
struct SchemeCase {
  const char* name;
  std::vector<std::string> args;
  int scheme;  // -1: the "Valid colours" message
};

class SchemeThroughParser : public ::testing::TestWithParam<SchemeCase> {};

// The default scheme is set to 3 so that a row can show whether its words reached the scheme
// reading: "+7" must give 7 and "$0F" 15, while "--" alone leaves no parameters and must stay at
// 3.
TEST_P(SchemeThroughParser, SameSchemeOrMessage) {
  bind::ImageDescription d = NumberedLines(5);
  d.default_scheme = 3;
  ReaderHarness h(d);
  // This passes on parameters, the list with the words in their order, where
  // SchemeReadingGetsOnlyTheSchemeWords below passes on scheme_args.
  const int code = h.Run(reader::ParseCommandLine(GetParam().args).parameters);
  if (GetParam().scheme < 0) {
    EXPECT_EQ(code, 0);
    // The whole transcript is compared, so the message has to be printed once and with nothing
    // before or after it.
    EXPECT_EQ(h.pc->console.transcript, "\r\nValid colours 0..18\r\n");
  } else {
    EXPECT_EQ(code, -1);
    EXPECT_EQ(h.reader->viewer.CurrentScheme, GetParam().scheme);
  }
}

// "-0" is a valid way to write scheme 0, while "-1" and "19" lie just outside the range 0..18 and
// "abc" is no number; these last three end in the same message.
INSTANTIATE_TEST_SUITE_P(
    Forms, SchemeThroughParser,
    ::testing::Values(SchemeCase{"Plus", {"+7"}, 7}, SchemeCase{"Hex", {"$0F"}, 15},
                      SchemeCase{"MinusZero", {"-0"}, 0}, SchemeCase{"MinusOne", {"-1"}, -1},
                      SchemeCase{"Nineteen", {"19"}, -1}, SchemeCase{"Word", {"abc"}, -1},
                      SchemeCase{"AfterDoubleDash", {"--", "9"}, 9},
                      SchemeCase{"DoubleDashAlone", {"--"}, 3},
                      SchemeCase{"Two", {"3", "4"}, 3}),
    [](const ::testing::TestParamInfo<SchemeCase>& tc) { return tc.param.name; });

// The whole record a command line gives, as one line of text: what the
// table below compares. Words are separated by blanks, an empty one shown
// as ''; what is left at its default is left out.
std::string Words(const std::vector<std::string>& words) {
  // Each word brings its own blank in front, so the caller adds the result straight after a label.
  // A blank inside a word is kept: the word " 3" gives "scheme  3" with two blanks.
  std::string text;
  for (const std::string& w : words) text += " " + (w.empty() ? std::string("''") : w);
  return text;
}

// The parts come in a fixed order, whatever the order of the words was: {"f", "-S", "7"} gives
// "scheme 7 docs f -S". The expected texts in the table depend on this order and on the labels, so
// a change here means changing the rows too. The switch -R adds nothing to the text, which is why
// ColoursAlone expects an empty record.
std::string Describe(const reader::CommandLine& cl) {
  using reader::CommandAction;
  using reader::FormatChoice;
  using reader::StartKind;
  // An error returns at once, so an error row says nothing about the other fields that this
  // function would have described.
  if (cl.action == CommandAction::kUsageError) return "error: " + cl.error;
  std::string text;
  if (cl.action == CommandAction::kHelp) text += " help";
  if (cl.action == CommandAction::kVersion) text += " version";
  if (!cl.scheme_args.empty()) text += " scheme" + Words(cl.scheme_args);
  if (!cl.documents.empty()) text += " docs" + Words(cl.documents);
  // kTop is the start without a command and is left out like other defaults. The line number is
  // read for kLine alone and the pattern for kPattern alone.
  switch (cl.start.kind) {
    case StartKind::kTop: break;
    case StartKind::kLine: text += " line " + std::to_string(cl.start.line); break;
    case StartKind::kEnd: text += " end"; break;
    case StartKind::kPattern: text += " pattern '" + cl.start.pattern + "'"; break;
    case StartKind::kFollow: text += " follow"; break;
  }
  if (cl.line_numbers) text += " -N";
  if (cl.chop_long_lines) text += " -S";
  if (cl.quit_if_one_screen) text += " -F";
  // This flag is on by default, unlike the three switches above, so it is its absence that is
  // shown.
  if (!cl.remember) text += " no-remember";
  if (cl.from == FormatChoice::kMarkdown) text += " from markdown";
  if (cl.from == FormatChoice::kManualPage) text += " from man";
  if (cl.from == FormatChoice::kText) text += " from text";
  // The section is tested for being set before it is read, so a record without one is told apart
  // from one with a title.
  if (cl.section) text += " section '" + *cl.section + "'";
  // Each part began with a blank, and the first one is cut off here. The test for an empty text is
  // needed because substr(1) on an empty string throws.
  return text.empty() ? "" : text.substr(1);
}

// The two fields with defaults stand last so that most rows can leave them out. A row that gives a
// QUIRE value has to spell out the pipe flag before it, as in DefaultSwitches.
struct RecordCase {
  const char* name;
  std::vector<std::string> args;
  std::string record;               // Describe() of the result
  bool piped = false;               // standard input carries a document
  const char* quire_var = nullptr;  // the value of QUIRE
};

class Records : public ::testing::TestWithParam<RecordCase> {};

// Besides the text of the record, each row checks that open_document and document agree with the
// documents list: TwoFiles must name a.txt, and a row without documents must have an empty path.
// This holds for the error rows too, as the checks don't depend on the action.
TEST_P(Records, Parse) {
  const RecordCase& tc = GetParam();
  const reader::CommandLine cl = reader::ParseCommandLine(tc.args, tc.piped, tc.quire_var);
  EXPECT_EQ(Describe(cl), tc.record);
  // The first document is the one named for the opening.
  EXPECT_EQ(cl.open_document, !cl.documents.empty());
  EXPECT_EQ(cl.document, cl.documents.empty() ? "" : cl.documents.front());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Records,
    ::testing::Values(
        // The scheme parameter: every form stays what it was.
        RecordCase{"Scheme", {"7"}, "scheme 7"},
        RecordCase{"PlusSchemeAlone", {"+7"}, "scheme +7"},
        RecordCase{"PlusSchemeOnAPipe", {"+7"}, "scheme +7 docs -", true},
        RecordCase{"PlusZerosAlone", {"+0000005"}, "scheme +0000005"},
        RecordCase{"OutOfRange", {"19"}, "scheme 19"},
        RecordCase{"SixDigitsCount", {"1234567.txt"}, "scheme 1234567.txt"},
        RecordCase{"MinusOne", {"-1"}, "scheme -1"},
        RecordCase{"MinusHex", {"-$0F"}, "scheme -$0F"},
        RecordCase{"Blank", {" 3"}, "scheme  3"},
        RecordCase{"Empty", {""}, "scheme ''"},
        RecordCase{"EmptyBeforeAFile", {"", "a.txt"}, "scheme '' docs a.txt"},
        RecordCase{"ThreeNumbers", {"3", "4", "5"}, "scheme 3 4 5"},
        RecordCase{"DashSignIsNoOption", {"-+S"}, "docs -+S"},
        RecordCase{"HexIsNeverALine", {"+$0F", "a.txt"}, "scheme +$0F docs a.txt"},
        // Several documents, standard input once.
        RecordCase{"TwoFiles", {"a.txt", "b.txt"}, "docs a.txt b.txt"},
        RecordCase{"SchemeAndTwoFiles", {"3", "a.txt", "b.txt"}, "scheme 3 docs a.txt b.txt"},
        RecordCase{"SchemeAfterTheFiles", {"a.txt", "b.txt", "12"}, "scheme 12 docs a.txt b.txt"},
        RecordCase{"StandardInputAmongFiles", {"a.txt", "-", "b.txt"}, "docs a.txt - b.txt"},
        RecordCase{"StandardInputTwice", {"-", "a.txt", "-"},
                   "error: standard input ('-') can be read only once"},
        RecordCase{"NamedFileOverPipe", {"a.txt"}, "docs a.txt", true},
        RecordCase{"AfterDoubleDash", {"--", "+G", "-N", "--from"}, "docs +G -N --from"},
        RecordCase{"NumberAfterDoubleDash", {"a.txt", "--", "+7"}, "scheme +7 docs a.txt"},
        // The start command.
        RecordCase{"End", {"+G", "f"}, "docs f end"},
        RecordCase{"Pattern", {"+/foo", "f"}, "docs f pattern 'foo'"},
        RecordCase{"PatternWithBlanks", {"+/a b+", "f"}, "docs f pattern 'a b+'"},
        RecordCase{"Follow", {"+F", "-"}, "docs - follow"},
        RecordCase{"LineBeforeTheFile", {"+100", "f"}, "docs f line 100"},
        RecordCase{"LineAfterTheFile", {"f", "+100"}, "docs f line 100"},
        RecordCase{"LineBeyondTheScheme", {"+7", "3", "f"}, "scheme 3 docs f line 7"},
        RecordCase{"LineOnANamedPipe", {"+12", "-"}, "docs - line 12", true},
        RecordCase{"LongLine", {"+16777216", "f"}, "docs f line 16777216"},
        RecordCase{"LaterStartWins", {"+G", "f", "+5"}, "docs f line 5"},
        RecordCase{"EndOfTheManuscript", {"+G"}, "end"},
        RecordCase{"UnknownStart", {"+x", "f"},
                   "error: unknown start command '+x' (+N, +G, +/PATTERN or +F)"},
        RecordCase{"PlusAlone", {"+", "f"},
                   "error: unknown start command '+' (+N, +G, +/PATTERN or +F)"},
        RecordCase{"LowerG", {"+g", "f"},
                   "error: unknown start command '+g' (+N, +G, +/PATTERN or +F)"},
        RecordCase{"EmptyPattern", {"+/", "f"},
                   "error: start command '+/' needs a pattern to search for"},
        RecordCase{"LineZero", {"+0", "f"}, "error: line number '+0': lines are counted from 1"},
        RecordCase{"LineWithLetters", {"+5x", "f"}, "error: '+5x' is not a line number"},
        RecordCase{"LineTooLarge", {"+18446744073709551616", "f"},
                   "error: line number '+18446744073709551616' is too large"},
        RecordCase{"LargestLine", {"+18446744073709551615", "f"},
                   "docs f line 18446744073709551615"},
        // Switches, short, combined and long.
        RecordCase{"Switches", {"-N", "-S", "-F", "-R", "f"}, "docs f -N -S -F"},
        RecordCase{"SwitchesCombined", {"-NSFR", "f"}, "docs f -N -S -F"},
        RecordCase{"SwitchesLong",
                   {"--LINE-NUMBERS", "--chop-long-lines", "--quit-if-one-screen",
                    "--RAW-CONTROL-CHARS", "f"},
                   "docs f -N -S -F"},
        RecordCase{"ColoursAlone", {"-R"}, ""},
        RecordCase{"SwitchesAnywhere", {"f", "-S", "7"}, "scheme 7 docs f -S"},
        RecordCase{"HelpAmongSwitches", {"-NhS"}, "help -N -S"},
        RecordCase{"NoRemember", {"--no-remember", "f"}, "docs f no-remember"},
        RecordCase{"UnknownInCluster", {"-NSx"}, "error: unknown option '-x'"},
        RecordCase{"SwitchTakesNoValue", {"--chop-long-lines=yes"},
                   "error: option '--chop-long-lines' takes no value"},
        RecordCase{"HelpTakesNoValue", {"--help=yes"}, "error: option '--help' takes no value"},
        RecordCase{"UnknownWithValue", {"--colour=red"}, "error: unknown option '--colour=red'"},
        // Options with a value, as the next word or after "=".
        RecordCase{"FromText", {"--from", "text", "f"}, "docs f from text"},
        RecordCase{"FromMan", {"--from=man", "-"}, "docs - from man"},
        RecordCase{"FromMarkdown", {"f", "--from", "markdown"}, "docs f from markdown"},
        RecordCase{"FromLastWins", {"--from=man", "--from=text"}, "from text"},
        RecordCase{"FromPdf", {"--from", "pdf", "f"},
                   "error: unknown format 'pdf' for --from (markdown, man or text)"},
        RecordCase{"FromEmpty", {"--from=", "f"},
                   "error: unknown format '' for --from (markdown, man or text)"},
        RecordCase{"FromNothing", {"f", "--from"},
                   "error: option '--from' needs a format (markdown, man or text)"},
        RecordCase{"Section", {"--section", "SEE ALSO", "ls.1"}, "docs ls.1 section 'SEE ALSO'"},
        RecordCase{"SectionWithEquals", {"--section=NAME", "ls.1"}, "docs ls.1 section 'NAME'"},
        RecordCase{"SectionTakesAnyWord", {"--section", "-N", "f"}, "docs f section '-N'"},
        RecordCase{"SectionEmpty", {"--section=", "f"},
                   "error: option '--section' needs a section title"},
        RecordCase{"SectionNothing", {"f", "--section"},
                   "error: option '--section' needs a section title"},
        // QUIRE's words come first; the command line's own win.
        RecordCase{"DefaultSwitches", {"f"}, "docs f -S -F", false, "-R -F -S"},
        RecordCase{"DefaultFromLoses", {"--from", "text", "f"}, "docs f from text", false,
                   "--from man"},
        RecordCase{"DefaultSectionLoses", {"--section", "B", "f"}, "docs f section 'B'", false,
                   "--section 'A title'"},
        RecordCase{"DefaultSectionStands", {"f"}, "docs f section 'A title'", false,
                   "--section 'A title'"},
        RecordCase{"DefaultNoRemember", {"-"}, "docs - no-remember", false, "--no-remember"},
        RecordCase{"DefaultValueStaysInside", {"text", "f"},
                   "error: option '--from' needs a format (markdown, man or text) in QUIRE",
                   false, "--from"},
        RecordCase{"DefaultBadFormat", {"f"},
                   "error: unknown format 'pdf' for --from (markdown, man or text) in QUIRE",
                   false, "--from=pdf"},
        RecordCase{"DefaultStartRefused", {"f"}, "error: '+G' is not an option in QUIRE", false,
                   "+G"},
        RecordCase{"DefaultSwitchValueRefused", {"f"},
                   "error: option '--LINE-NUMBERS' takes no value in QUIRE", false,
                   "--LINE-NUMBERS=1"}),
    [](const ::testing::TestParamInfo<RecordCase>& tc) { return tc.param.name; });

// What the scheme reading receives from the app's record: a start line and
// the documents never reach it, so "+G FILE" no longer gives the scheme's
// message and "+7 FILE" keeps the default scheme; a lone "+7" still selects
// scheme 7.
TEST(CommandLine, SchemeReadingGetsOnlyTheSchemeWords) {
  struct Case {
    std::vector<std::string> args;
    int scheme;  // -1: the "Valid colours" message
  };
  // In {"5", "+7", "f"} the 5 is the scheme and +7 the start line. In the last case "text" is used
  // up as the value of --from, so 12 is the one word left for the scheme. Where 3 is expected,
  // nothing may reach the scheme reading: "+7" with a file would give 7 if it did.
  const std::vector<Case> cases = {
      {{"+G", "f"}, 3},    {{"+/foo", "f"}, 3},       {{"a.txt", "b.txt"}, 3},
      {{"+7", "f"}, 3},    {{"+7"}, 7},               {{"5", "+7", "f"}, 5},
      {{"19", "f"}, -1},   {{"-N", "--from", "text", "12", "f"}, 12},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    bind::ImageDescription d = NumberedLines(5);
    d.default_scheme = 3;
    // A new harness for each case keeps the transcript and the current scheme of one case out of
    // the next.
    ReaderHarness h(d);
    // Using scheme_args is the point here: the documents and start commands have already been
    // sorted out of it.
    const int code = h.Run(reader::ParseCommandLine(cases[i].args).scheme_args);
    if (cases[i].scheme < 0) {
      EXPECT_EQ(code, 0) << "case " << i;
      EXPECT_EQ(h.pc->console.transcript, "\r\nValid colours 0..18\r\n") << "case " << i;
    } else {
      EXPECT_EQ(code, -1) << "case " << i;
      EXPECT_EQ(h.reader->viewer.CurrentScheme, cases[i].scheme) << "case " << i;
    }
  }
}

// A bad value is quoted with its control bytes shown as visible escapes,
// from the command line and from QUIRE alike.
TEST(CommandLine, BadValuesShowControlBytesAsEscapes) {
  // The bad value is an escape sequence that would clear a terminal's screen if it were printed
  // raw.
  EXPECT_EQ(reader::UsageErrorText("quire", reader::ParseCommandLine({"--from=\x1b[2J", "f"}).error),
            "quire: unknown format '\\x1b[2J' for --from (markdown, man or text)\n"
            "Try 'quire --help' for more information.\n");
  EXPECT_EQ(reader::UsageErrorText("quire", reader::ParseCommandLine({"+\x1b]0;T\x07", "f"}).error),
            "quire: unknown start command '+\\x1b]0;T\\x07' (+N, +G, +/PATTERN or +F)\n"
            "Try 'quire --help' for more information.\n");
  // The single quotes around the QUIRE value are taken off as the words are split, and the message
  // adds its own. The bytes c2 9b are the UTF-8 form of the control character U+009B, so bytes
  // above 7f are shown as escapes here as well, one by one.
  EXPECT_EQ(reader::UsageErrorText("quire",
                                   reader::ParseCommandLine({}, false, "'+9\xc2\x9b'").error),
            "quire: '+9\\xc2\\x9b' is not an option in QUIRE\n"
            "Try 'quire --help' for more information.\n");
}

// The usage lists every option the parser takes, and each one it lists is
// taken.
TEST(CommandLine, UsageListsEveryOption) {
  const std::string usage = reader::UsageText("quire");
  // The first word of each entry is looked for in the usage, and the entry as a whole is given to
  // the parser, so an option that needs a value brings one along. A new option is checked once it
  // has an entry here.
  const std::vector<std::vector<std::string>> options = {
      {"+N"}, {"+G"}, {"+/PATTERN"}, {"+F"}, {"-N"}, {"--LINE-NUMBERS"}, {"-S"},
      {"--chop-long-lines"}, {"-F"}, {"--quit-if-one-screen"}, {"-R"}, {"--RAW-CONTROL-CHARS"},
      {"--from", "text"}, {"--section", "TITLE"}, {"--no-remember"}, {"-h"}, {"--help"}, {"-V"},
      {"--version"}, {"--"}};
  for (const std::vector<std::string>& words : options) {
    // In the option column: "  -N, --LINE-NUMBERS  ..." or "  --from FORMAT  ...".
    bool listed = false;
    // The text before and after the word has to match as well. A plain search for "-N" would also
    // succeed inside "--LINE-NUMBERS", and one for "--" inside every long option.
    for (const char* before : {"  ", ", "}) {
      for (const char* after : {" ", ","}) {
        listed = listed || usage.find(before + words[0] + after) != std::string::npos;
      }
    }
    EXPECT_TRUE(listed) << words[0];
    std::vector<std::string> args = words;
    // "+N" is how the usage writes a line number, with N as a placeholder; the parser needs real
    // digits.
    if (args[0] == "+N") args[0] = "+5";
    // With a file named, "+5" is read as a start line and not as a scheme, which is the meaning
    // that the usage lists.
    args.push_back("f");
    // Being taken means here that no usage error comes back; what each option does is left to the
    // tables above, and help and version pass with their own actions.
    EXPECT_NE(reader::ParseCommandLine(args).action, reader::CommandAction::kUsageError)
        << words[0];
  }
}

}  // namespace
}  // namespace quire::testing
