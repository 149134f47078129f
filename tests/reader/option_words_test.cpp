// Default options from QUIRE: the value split into words with simple quoting
// and no shell, and the words put before the command line's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/command_line.h"
#include "reader/option_words.h"

namespace quire::testing {
namespace {

using reader::CommandAction;

struct SplitCase {
  const char* name;
  const char* text;
  std::vector<std::string> words;
  std::string error;  // empty: the split succeeds
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name << " «" << c.text << "»"; }

class Splits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splits, Words) {
  const SplitCase& tc = GetParam();
  std::vector<std::string> words = {"left over"};
  std::string error;
  const bool ok = reader::SplitOptionWords(tc.text, &words, &error);
  EXPECT_EQ(ok, tc.error.empty());
  EXPECT_EQ(error, tc.error);
  EXPECT_EQ(words, tc.words);
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, Splits,
    ::testing::Values(
        SplitCase{"Empty", "", {}, ""},
        SplitCase{"OnlyBlanks", " \t\n\r\v\f ", {}, ""},
        SplitCase{"Plain", "-F -R", {"-F", "-R"}, ""},
        SplitCase{"BlanksAround", "  -F\t\t-R\n", {"-F", "-R"}, ""},
        SplitCase{"Single", "--section 'SEE ALSO'", {"--section", "SEE ALSO"}, ""},
        SplitCase{"SingleKeepsBackslash", R"('a\b' 'c\')", {R"(a\b)", R"(c\)"}, ""},
        SplitCase{"SingleKeepsDouble", R"('say "hi"')", {R"(say "hi")"}, ""},
        SplitCase{"Double", R"("a b")", {"a b"}, ""},
        SplitCase{"DoubleEscapes", R"("q\"x\\y")", {R"(q"x\y)"}, ""},
        SplitCase{"DoubleKeepsOtherBackslash", R"("\n\$")", {R"(\n\$)"}, ""},
        SplitCase{"DoubleKeepsSingle", R"("it's")", {"it's"}, ""},
        SplitCase{"BackslashBlank", R"(a\ b c)", {"a b", "c"}, ""},
        SplitCase{"BackslashQuote", R"(\'x\")", {R"('x")"}, ""},
        SplitCase{"BackslashBackslash", R"(\\)", {R"(\)"}, ""},
        SplitCase{"PartsJoin", R"(a'b c'"d e"\ f)", {"ab cd e f"}, ""},
        SplitCase{"EmptyQuotesMakeAWord", "'' \"\" x", {"", "", "x"}, ""},
        SplitCase{"EmptyQuoteInsideAWord", "a''b", {"ab"}, ""},
        // No shell: nothing is expanded, globbed, substituted or chained.
        SplitCase{"NoExpansion", "$HOME ~ * $(rm -rf x) `id` a;b c|d", {"$HOME", "~", "*", "$(rm", "-rf", "x)", "`id`", "a;b", "c|d"}, ""},
        SplitCase{"BytesKept", "\x1b[31m caf\xc3\xa9", {"\x1b[31m", "caf\xc3\xa9"}, ""},
        SplitCase{"OpenSingle", "-F 'abc", {}, "a single quote is not closed"},
        SplitCase{"OpenDouble", R"(-F "abc\")", {}, "a double quote is not closed"},
        SplitCase{"TrailingBackslash", R"(-F \)", {}, "a backslash ends the text"}),
    [](const ::testing::TestParamInfo<SplitCase>& tc) { return tc.param.name; });

// The default options come first and the command line's own words after
// them; only options may be given there, and every refusal names QUIRE.
TEST(DefaultOptions, ComeBeforeTheCommandLine) {
  struct Case {
    const char* value;
    std::vector<std::string> args;
    CommandAction action;
    std::vector<std::string> parameters;
    std::string error;
  };
  const std::vector<Case> cases = {
      {nullptr, {"7"}, CommandAction::kRun, {"7"}, ""},
      {"", {"7"}, CommandAction::kRun, {"7"}, ""},
      {"  ", {"doc.md"}, CommandAction::kRun, {"doc.md"}, ""},
      {"-V", {}, CommandAction::kVersion, {}, ""},
      {"'--version'", {"doc.md"}, CommandAction::kVersion, {"doc.md"}, ""},
      // Help on the command line wins over version from the variable.
      {"--version", {"-h"}, CommandAction::kHelp, {}, ""},
      // The command line's "--" does not reach back into the defaults.
      {"-V", {"--", "-h"}, CommandAction::kVersion, {"-h"}, ""},
      {"-x", {"doc.md"}, CommandAction::kUsageError, {}, "unknown option '-x' in QUIRE"},
      {"-V --colour", {}, CommandAction::kUsageError, {}, "unknown option '--colour' in QUIRE"},
      {"7", {"doc.md"}, CommandAction::kUsageError, {}, "'7' is not an option in QUIRE"},
      {"doc.md", {}, CommandAction::kUsageError, {}, "'doc.md' is not an option in QUIRE"},
      {"-", {}, CommandAction::kUsageError, {}, "'-' is not an option in QUIRE"},
      {"--", {"-h"}, CommandAction::kUsageError, {}, "'--' is not an option in QUIRE"},
      {"'-V", {}, CommandAction::kUsageError, {}, "a single quote is not closed in QUIRE"},
      // An unknown option of the command line itself is named as before.
      {"-V", {"-q"}, CommandAction::kUsageError, {}, "unknown option '-q'"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const reader::CommandLine cl = reader::ParseCommandLine(c.args, false, c.value);
    EXPECT_EQ(cl.action, c.action) << "case " << i;
    EXPECT_EQ(cl.parameters, c.parameters) << "case " << i;
    EXPECT_EQ(cl.error, c.error) << "case " << i;
  }
}

// A usage error quotes the word from the variable with its control bytes
// shown as escapes.
TEST(DefaultOptions, ErrorShowsControlBytesAsEscapes) {
  const reader::CommandLine cl = reader::ParseCommandLine({}, false, "--x\x1b]0;T\x07");
  EXPECT_EQ(reader::UsageErrorText("quire", cl.error),
            "quire: unknown option '--x\\x1b]0;T\\x07' in QUIRE\n"
            "Try 'quire --help' for more information.\n");
}

}  // namespace
}  // namespace quire::testing
