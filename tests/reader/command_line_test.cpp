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

struct LineCase {
  const char* name;
  std::vector<std::string> args;
  CommandAction action;
  std::vector<std::string> parameters;  // for kRun
  std::string error;                    // for kUsageError
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, Parse) {
  const LineCase& tc = GetParam();
  const reader::CommandLine cl = reader::ParseCommandLine(tc.args);
  EXPECT_EQ(cl.action, tc.action);
  EXPECT_EQ(cl.parameters, tc.parameters);
  EXPECT_EQ(cl.error, tc.error);
}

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

TEST(CommandLine, SortsTheSchemeAndTheDocument) {
  struct Case {
    std::vector<std::string> args;
    bool piped;
    std::vector<std::string> scheme;
    bool open;
    std::string path;
  };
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
  for (size_t i = 0; i < cases.size(); ++i) {
    const reader::CommandLine cl = reader::ParseCommandLine(cases[i].args, cases[i].piped);
    EXPECT_EQ(cl.scheme_args, cases[i].scheme) << "case " << i;
    EXPECT_EQ(cl.open_document, cases[i].open) << "case " << i;
    EXPECT_EQ(cl.document, cases[i].path) << "case " << i;
  }
}

TEST(CommandLine, TextsNameTheProgram) {
  EXPECT_EQ(reader::VersionText("quire"), std::string("quire ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::VersionText("book"), std::string("book (quire reader) ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::UsageErrorText("book", "unknown option '-x'"),
            "book: unknown option '-x'\nTry 'book --help' for more information.\n");
  EXPECT_EQ(reader::UsageText("book").rfind("Usage: book [SCHEME] [FILE | -]\n", 0), 0u);
}

// A word of the command line, or a program name, with control bytes in it
// is quoted with them as visible escapes, never raw to the terminal.
TEST(CommandLine, TextsShowControlBytesAsEscapes) {
  const reader::CommandLine cl = reader::ParseCommandLine({"--x\x1b]0;EVIL\x07"});
  EXPECT_EQ(reader::UsageErrorText("bo\x1bk", cl.error),
            "bo\\x1bk: unknown option '--x\\x1b]0;EVIL\\x07'\n"
            "Try 'bo\\x1bk --help' for more information.\n");
  EXPECT_EQ(reader::VersionText("bo\ak"), std::string("bo\\x07k (quire reader) ") + QUIRE_VERSION + "\n");
  EXPECT_EQ(reader::UsageText("bo\ak").rfind("Usage: bo\\x07k [SCHEME]", 0), 0u);
  EXPECT_EQ(reader::UsageText("bo\ak").find('\a'), std::string::npos);
}

// An empty parameter is one parameter that is no scheme number and names no
// file: the scheme's message and exit code 0, not a run as without one.
TEST(CommandLine, EmptyParameterGetsTheSchemeMessage) {
  const reader::CommandLine cl = reader::ParseCommandLine({""});
  EXPECT_FALSE(cl.open_document);
  ReaderHarness h(NumberedLines(5));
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

TEST_P(SchemeThroughParser, SameSchemeOrMessage) {
  bind::ImageDescription d = NumberedLines(5);
  d.default_scheme = 3;
  ReaderHarness h(d);
  const int code = h.Run(reader::ParseCommandLine(GetParam().args).parameters);
  if (GetParam().scheme < 0) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(h.pc->console.transcript, "\r\nValid colours 0..18\r\n");
  } else {
    EXPECT_EQ(code, -1);
    EXPECT_EQ(h.reader->viewer.CurrentScheme, GetParam().scheme);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SchemeThroughParser,
    ::testing::Values(SchemeCase{"Plus", {"+7"}, 7}, SchemeCase{"Hex", {"$0F"}, 15},
                      SchemeCase{"MinusZero", {"-0"}, 0}, SchemeCase{"MinusOne", {"-1"}, -1},
                      SchemeCase{"Nineteen", {"19"}, -1}, SchemeCase{"Word", {"abc"}, -1},
                      SchemeCase{"AfterDoubleDash", {"--", "9"}, 9},
                      SchemeCase{"DoubleDashAlone", {"--"}, 3},
                      SchemeCase{"Two", {"3", "4"}, 3}),
    [](const ::testing::TestParamInfo<SchemeCase>& tc) { return tc.param.name; });

}  // namespace
}  // namespace quire::testing
