// Tests of the search engine: literal case-insensitive and regular
// expression patterns in many scripts, smart case, lines with bytes that
// are not UTF-8, forward, backward and every-hit searches, compile errors
// and a pattern the engine gives up on; each table with JIT and without.
#include "search/text_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quire::search {

void PrintTo(const TextMatch& m, std::ostream* os) { *os << "[" << m.begin << "," << m.end << ")"; }

namespace {

enum class Kind { kLiteral, kRegex };

TextPattern Make(Kind kind, std::string_view pattern, bool jit) {
  PatternResult r = kind == Kind::kLiteral ? TextPattern::Literal(pattern, jit)
                                           : TextPattern::Regex(pattern, jit);
  if (!r.pattern) ADD_FAILURE() << pattern << ": " << r.error.message;
  if (!jit) {
    EXPECT_FALSE(r.pattern->UsesJit());
  }
  return std::move(*r.pattern);
}

class TextPatternTest : public testing::TestWithParam<bool> {
 protected:
  bool Jit() const { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Engines, TextPatternTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Jit" : "Interpreter"; });

struct AllCase {
  Kind kind;
  std::string pattern;
  std::string line;
  std::vector<TextMatch> matches;
};

void ExpectAll(const std::vector<AllCase>& cases, bool jit) {
  for (const AllCase& c : cases) {
    TextPattern p = Make(c.kind, c.pattern, jit);
    std::vector<TextMatch> got;
    const MatchStatus status = p.FindAll(c.line, got);
    EXPECT_EQ(got, c.matches) << c.pattern << " in " << c.line;
    EXPECT_EQ(status, c.matches.empty() ? MatchStatus::kNone : MatchStatus::kFound) << c.pattern;
  }
}

TEST_P(TextPatternTest, LiteralFindsEveryCaseOfTheTextInEveryScript) {
  const Kind L = Kind::kLiteral;
  ExpectAll(
      {
          {L, "привет", "Привет, ПРИВЕТ! привет", {{0, 12}, {14, 26}, {28, 40}}},
          {L, "ΣΑΣ", "σας", {{0, 6}}},
          {L, "ή", "Ή ή", {{0, 2}, {3, 5}}},
          {L, "日本", "日本語と日本", {{0, 6}, {12, 18}}},
          {L, "한국", "한국어 韓國 한국", {{0, 6}, {17, 23}}},
          {L, "שלום", "אמר שלום", {{7, 15}}},
          {L, "👍🏽", "👍 👍🏽", {{5, 13}}},
          {L, "~/SRC", "cd ~/src && make", {{3, 8}}},
          // No character is special.
          {L, "a.b", "axb a.b", {{4, 7}}},
          {L, "(x)*", "x (X)*", {{2, 6}}},
          // Bytes that are not UTF-8 match nothing and cut no hit off.
          {L, "ab", "\xFF" "ab\xC0" "AB", {{1, 3}, {4, 6}}},
          {L, "ab", "a\xFF" "b", {}},
      },
      Jit());
}

// Full case folding: "ß" is "ss", whatever the case of either; a hit is
// never a part of a character's folding.
TEST_P(TextPatternTest, LiteralFoldsSharpSAndLigaturesFully) {
  const Kind L = Kind::kLiteral;
  ExpectAll(
      {
          {L, "ß", "STRASSE strasse Straße", {{4, 6}, {12, 14}, {20, 22}}},
          {L, "SS", "Straße", {{4, 6}}},
          {L, "strasse", "STRAẞE", {{0, 8}}},
          {L, "s", "Straße", {{0, 1}}},
          {L, "stras", "Straße", {}},
          {L, "FILE", "ﬁle", {{0, 5}}},
          {L, "\u212A", "k K \u212A", {{0, 1}, {2, 3}, {4, 7}}},  // Kelvin sign
          // "İ" folds to "i" and a combining dot: "i" alone is not all of it.
          {L, "i", "İ i", {{3, 4}}},
      },
      Jit());
}

TEST_P(TextPatternTest, RegexMatchesWithUnicodePropertiesAndSmartCase) {
  const Kind R = Kind::kRegex;
  ExpectAll(
      {
          {R, "warrant.*free", "WITHOUT ANY WARRANTY; for free", {{12, 30}}},
          {R, "Free", "free Free FREE", {{5, 9}}},
          {R, "\\bмир\\b", "Мир, мирный мир", {{0, 6}, {21, 27}}},
          {R, "\\w+", "日本 abc", {{0, 6}, {7, 10}}},
          {R, "\\p{Han}+", "abc日本語def", {{3, 12}}},
          {R, "colou?r", "Color COLOUR", {{0, 5}, {6, 12}}},
          {R, "[[:alpha:]]+", "Ж1ω", {{0, 2}, {3, 5}}},
          // Simple case folding: "ß" matches "ẞ", not "SS".
          {R, "ß", "SS ẞ ß", {{3, 6}, {7, 9}}},
          // Invalid bytes match nothing, not even ".", and no match crosses them.
          {R, ".", "a\xFF" "b", {{0, 1}, {2, 3}}},
          {R, "a.b", "a\xFF" "b", {}},
          {R, "a\\w*", "ab\xC0" "ac", {{0, 2}, {3, 5}}},
          // Empty matches, each place once, and a match that is not empty
          // where one follows an empty one.
          {R, "x*", "ab", {{0, 0}, {1, 1}, {2, 2}}},
          {R, "^", "abc", {{0, 0}}},
          {R, "|b", "ab", {{0, 0}, {1, 1}, {1, 2}, {2, 2}}},
          {R, "x*", "日", {{0, 0}, {3, 3}}},
      },
      Jit());
}

TEST(TextPatternSmartCase, OnlyWrittenCapitalsMakeItCaseSensitive) {
  const struct {
    std::string pattern;
    bool sensitive;
  } cases[] = {
      {"free", false},         {"Free", true},
      {"привет", false},       {"Привет", true},
      {"ǅ", true},             {"日本", false},
      {"\\Sfree\\W\\D", false}, {"\\p{Lu}\\pL\\P{Han}", false},
      {"(*UCP)(*MARK:X)a", false}, {"(?<Name>x)\\k<Name>\\g{Name}", false},
      {"(?P<Name>a)(?P=Name)", false}, {"(?'Name'a)", false},
      {"\\x{41}\\xFF\\cA", false}, {"\\N{U+0041}", false},
      {"(?#Comment)a", false}, {"\\QA\\E", true},
      {"\\Ж", true},           {"[[:upper:]]", false},
      {"(?<=A)b", true},       {"\\xFFA", true},
  };
  for (const auto& c : cases) {
    PatternResult r = TextPattern::Regex(c.pattern);
    ASSERT_TRUE(r.pattern) << c.pattern << ": " << r.error.message;
    EXPECT_EQ(r.pattern->CaseSensitive(), c.sensitive) << c.pattern;
  }
  PatternResult literal = TextPattern::Literal("Free");
  EXPECT_FALSE(literal.pattern->CaseSensitive());
}

TEST_P(TextPatternTest, FindsForwardFromAndBackwardBeforeAnOffset) {
  const struct {
    Kind kind;
    std::string pattern;
    std::string line;
    std::size_t offset;
    bool forward;
    std::optional<TextMatch> match;
  } cases[] = {
      {Kind::kLiteral, "ab", "ab ab ab", 0, true, TextMatch{0, 2}},
      {Kind::kLiteral, "ab", "ab ab ab", 1, true, TextMatch{3, 5}},
      {Kind::kLiteral, "ab", "ab ab ab", 6, true, TextMatch{6, 8}},
      {Kind::kLiteral, "ab", "ab ab ab", 7, true, std::nullopt},
      {Kind::kLiteral, "ab", "ab ab ab", 100, true, std::nullopt},
      // From inside "ß" on: the next character, then the next hit.
      {Kind::kLiteral, "ss", "Straße Strasse", 5, true, TextMatch{12, 14}},
      {Kind::kLiteral, "ss", "Straße Strasse", 4, true, TextMatch{4, 6}},
      // The line before the offset still counts for \b and lookbehind.
      {Kind::kRegex, "\\bab", "ab xab ab", 1, true, TextMatch{7, 9}},
      {Kind::kRegex, "(?<=x)ab", "ab xab ab", 1, true, TextMatch{4, 6}},
      // From inside a character: the next character on.
      {Kind::kRegex, ".", "日本", 1, true, TextMatch{3, 6}},
      {Kind::kLiteral, "ab", "ab ab ab", 8, false, TextMatch{6, 8}},
      {Kind::kLiteral, "ab", "ab ab ab", 6, false, TextMatch{3, 5}},
      {Kind::kLiteral, "ab", "ab ab ab", 1, false, TextMatch{0, 2}},
      {Kind::kLiteral, "ab", "ab ab ab", 0, false, std::nullopt},
      {Kind::kLiteral, "ß", "ss ß SS", 100, false, TextMatch{6, 8}},
      {Kind::kLiteral, "ß", "ss ß SS", 6, false, TextMatch{3, 5}},
      // Backward finds overlapping hits that a forward pass steps over.
      {Kind::kRegex, "aa", "aaaa", 4, false, TextMatch{2, 4}},
      {Kind::kRegex, "aa", "aaaa", 2, false, TextMatch{1, 3}},
      {Kind::kRegex, "x*", "ab", 2, false, TextMatch{1, 1}},
      {Kind::kRegex, "привет", "Привет ПРИВЕТ", 14, false, TextMatch{13, 25}},
      {Kind::kRegex, "привет", "Привет ПРИВЕТ", 13, false, TextMatch{0, 12}},
  };
  for (const auto& c : cases) {
    TextPattern p = Make(c.kind, c.pattern, Jit());
    const FindResult r = c.forward ? p.FindFrom(c.line, c.offset) : p.FindBefore(c.line, c.offset);
    const std::string what = c.pattern + (c.forward ? " from " : " before ") +
                             std::to_string(c.offset) + " in " + c.line;
    ASSERT_EQ(r.status, c.match ? MatchStatus::kFound : MatchStatus::kNone) << what;
    if (c.match) {
      EXPECT_EQ(r.match, *c.match) << what;
    }
  }
}

// A 70,000-character line of several scripts with the word at its far end.
TEST_P(TextPatternTest, SearchesALongLineToItsEnd) {
  std::string line;
  while (line.size() < 70000 * 2) line += "абв日x ~ ";
  const std::size_t at = line.size();
  line += "КЛЮЧ";
  for (Kind kind : {Kind::kLiteral, Kind::kRegex}) {
    TextPattern p = Make(kind, kind == Kind::kLiteral ? "ключ" : "к\\w+ч", Jit());
    const FindResult r = p.FindFrom(line, 0);
    ASSERT_EQ(r.status, MatchStatus::kFound);
    EXPECT_EQ(r.match, (TextMatch{at, line.size()}));
    EXPECT_EQ(p.FindBefore(line, line.size()).match, r.match);
  }
  TextPattern every = Make(Kind::kLiteral, "日X", Jit());
  std::vector<TextMatch> hits;
  every.FindAll(line, hits);
  EXPECT_EQ(hits.size(), (at / std::string("абв日x ~ ").size()));
}

TEST(TextPatternErrors, CompileErrorsComeAsTextWithTheirOffset) {
  const struct {
    Kind kind;
    std::string pattern;
    std::string message_part;
    std::size_t offset;
  } cases[] = {
      {Kind::kRegex, "a(b", "missing closing parenthesis", 3},
      {Kind::kRegex, "[z-a]", "range out of order", 3},
      {Kind::kRegex, "x{2,1}", "out of order", 5},
      // \C would split a character.
      {Kind::kRegex, "a\\C", "\\C is disabled", 3},
      {Kind::kRegex, "ab\xFF", "UTF-8 error", 2},
      {Kind::kLiteral, "a\xFF", "UTF-8 error", 1},
      // The offset is in the pattern as typed, not as folded: "ẞ" is three
      // bytes and folds to two.
      {Kind::kLiteral, "ẞ\xFF", "UTF-8 error", 3},
  };
  for (const auto& c : cases) {
    PatternResult r = c.kind == Kind::kLiteral ? TextPattern::Literal(c.pattern)
                                               : TextPattern::Regex(c.pattern);
    ASSERT_FALSE(r.pattern) << c.pattern;
    EXPECT_NE(r.error.message.find(c.message_part), std::string::npos)
        << c.pattern << ": " << r.error.message;
    EXPECT_EQ(r.error.offset, c.offset) << c.pattern << ": " << r.error.message;
  }
}

// A pattern that backtracks without end is given up on, and says so rather
// than reporting no match.
TEST_P(TextPatternTest, GivesUpOnRunawayBacktrackingAndSaysSo) {
  TextPattern p = Make(Kind::kRegex, "^(\\w+\\s?)*$", Jit());
  const std::string line = std::string(40, 'a') + "!";
  EXPECT_EQ(p.FindFrom(line, 0).status, MatchStatus::kGaveUp);
  EXPECT_EQ(p.FindBefore(line, line.size()).status, MatchStatus::kGaveUp);
  std::vector<TextMatch> hits;
  EXPECT_EQ(p.FindAll(line, hits), MatchStatus::kGaveUp);
  // The same pattern still finds what it can.
  EXPECT_EQ(p.FindFrom("ab cd", 0).match, (TextMatch{0, 5}));
}

}  // namespace
}  // namespace quire::search
