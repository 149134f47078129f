// The pager keys of documents, one case per key of the table: what the view
// and the search show after each, on a document of 100 numbered lines at
// 80 x 25 (a pane of 23 rows, a page of 22). Then the pattern search's
// marking and count, the start commands and the marks; the described
// manuscript's own keys are the PagerKeys cases beside this file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/keys.h"
#include "reader/command_loop.h"
#include "reader/command_line.h"
#include "search/document_run.h"
#include "support/reader_fixture.h"

namespace quire::testing {
namespace {

namespace key = platform::key;

struct Stroke {
  bool extended;
  uint8_t code;
};
constexpr Stroke Ord(uint8_t c) { return {false, c}; }
constexpr Stroke Ext(uint8_t c) { return {true, c}; }
std::vector<Stroke> Text(const std::string& s) {
  std::vector<Stroke> out;
  for (const char c : s) out.push_back(Ord(static_cast<uint8_t>(c)));
  return out;
}
std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

store::Document Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("Line " + std::to_string(i));
  return PlainDocument(lines);
}

void Press(platform::HeadlessBackend& b, const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes) {
    if (s.extended) {
      b.Extended(s.code);
    } else {
      b.Key(s.code);
    }
  }
}

constexpr uint8_t kAltV = 47;
const std::vector<Stroke> kTwoPages = {Ext(key::kPgDn), Ext(key::kPgDn)};  // top line 44
const std::vector<Stroke> kEnter = {Ord(key::kEnter)};

struct KeyCase {
  const char* name;
  std::vector<Stroke> keys;
  uint64_t top_line;     // TopLine afterwards
  uint64_t hit_line = 0;  // the pattern search's current hit (0: none shown)
};

class DocumentKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DocumentKeys, MoveTheViewAsPagersDo) {
  const KeyCase& tc = GetParam();
  DocumentRun run(Numbered(100));
  Press(run.backend, tc.keys);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->viewer.view.TopLine, tc.top_line);
  EXPECT_EQ(run.reader->viewer.view.CurrentLine, tc.top_line + 1);
  const search::SearchState& s = run.reader->search;
  EXPECT_EQ(s.hit_shown ? s.hit_line : 0, tc.hit_line);
}

// With -N every key leaves the same view, its top line's number before it.
TEST_P(DocumentKeys, MoveTheViewAlikeWithLineNumbers) {
  const KeyCase& tc = GetParam();
  DocumentRun run(Numbered(100));
  run.reader->viewer.line_numbers = true;
  Press(run.backend, tc.keys);
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->viewer.view.TopLine, tc.top_line);
  const search::SearchState& s = run.reader->search;
  EXPECT_EQ(s.hit_shown ? s.hit_line : 0, tc.hit_line);
  const std::string number = std::to_string(tc.top_line + 1);
  EXPECT_EQ(run.Row(2, 1, 12), std::string(7 - number.size(), ' ') + number + " Line");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentKeys,
    ::testing::Values(
        // A page forward: Space, f, Ctrl+F, Ctrl+V, PgDn.
        KeyCase{"Space", {Ord(' ')}, 22}, KeyCase{"f", {Ord('f')}, 22},
        KeyCase{"CtrlF", {Ord(key::CtrlLetter('F'))}, 22},
        KeyCase{"CtrlV", {Ord(key::CtrlLetter('V'))}, 22},
        KeyCase{"PgDn", {Ext(key::kPgDn)}, 22},
        // A page back: b, Ctrl+B, Alt+V, PgUp.
        KeyCase{"b", kTwoPages + std::vector<Stroke>{Ord('b')}, 22},
        KeyCase{"CtrlB", kTwoPages + std::vector<Stroke>{Ord(key::CtrlLetter('B'))}, 22},
        KeyCase{"AltV", kTwoPages + std::vector<Stroke>{Ext(kAltV)}, 22},
        // A line forward and back.
        KeyCase{"j", {Ord('j')}, 1}, KeyCase{"e", {Ord('e')}, 1},
        KeyCase{"Enter", {Ord(key::kEnter)}, 1}, KeyCase{"Down", {Ext(key::kDown)}, 1},
        KeyCase{"k", kTwoPages + std::vector<Stroke>{Ord('k')}, 43},
        KeyCase{"y", kTwoPages + std::vector<Stroke>{Ord('y')}, 43},
        // Half a page: d forward, u back; d stops with the last line on the
        // last row.
        KeyCase{"d", {Ord('d')}, 11},
        KeyCase{"u", kTwoPages + std::vector<Stroke>{Ord('u')}, 33},
        KeyCase{"dAtTheEnd", {Ord('G'), Ord('u'), Ord('d'), Ord('d')}, 77},
        KeyCase{"uAtTheTop", {Ord('d'), Ord('u'), Ord('u')}, 0},
        // The ends.
        KeyCase{"G", {Ord('G')}, 77}, KeyCase{"greater", {Ord('>')}, 77},
        KeyCase{"g", kTwoPages + std::vector<Stroke>{Ord('g')}, 0},
        KeyCase{"less", kTwoPages + std::vector<Stroke>{Ord('<')}, 0},
        // Alt+F on a document that cannot grow shows its end all the same.
        KeyCase{"AltFOnATextThatCannotGrow", {Ext(key::kAltF)}, 77},
        // Letters without a command of their own do nothing; F and M keep
        // their capitals, so their lower-case letters are pager keys.
        KeyCase{"x", {Ord('x'), Ord('z'), Ord('K') /* K is k */}, 0},
        // Marks: m and a letter, then ' and the letter; '' goes back.
        KeyCase{"mark", {Ext(key::kPgDn), Ord('m'), Ord('a'), Ord('G'), Ord('\''), Ord('a')}, 22},
        KeyCase{"markBack",
                {Ext(key::kPgDn), Ord('m'), Ord('a'), Ord('G'), Ord('\''), Ord('a'), Ord('\''),
                 Ord('\'')},
                77},
        KeyCase{"unsetMark", {Ord('G'), Ord('\''), Ord('q')}, 77},
        // / a regular expression forward from the view, its hit on row 12.
        KeyCase{"slash", Text("/Line 4[0-9]") + kEnter, 29, 40},
        // n the next hit in the search's direction, N the other way.
        KeyCase{"n", Text("/Line 4[0-9]") + kEnter + Text("n"), 30, 41},
        KeyCase{"nN", Text("/Line 4[0-9]") + kEnter + Text("nnN"), 30, 41},
        // ? backward from the line above the view: from line 44 down.
        KeyCase{"question", kTwoPages + Text("?Line 1") + kEnter, 8, 19},
        KeyCase{"questionN", kTwoPages + Text("?Line 1") + kEnter + Text("N"), 89, 100},
        // Smart case: small letters find either case; a capital finds
        // itself only (nothing found leaves the view).
        KeyCase{"smartCaseless", Text("/line 7$") + kEnter, 0, 7},
        KeyCase{"smartCapital", Text("/LINE 7") + kEnter, 0, 0},
        // "=" searches literally: "7." is no pattern there, so only a line
        // with a real "7." would match (none does); as a pattern it finds 70.
        KeyCase{"literal", Text("/=Line 7.") + kEnter, 0, 0},
        KeyCase{"regexDot", Text("/Line 7.") + kEnter, 59, 70},
        // n after the view moved searches from the view.
        KeyCase{"nFromHit", Text("/Line 1") + kEnter + Text("n"), 0, 10},
        KeyCase{"nFromView", Text("/Line 1") + kEnter + Text("Gn"), 89, 100},
        // Up at the prompt recalls the last pattern.
        KeyCase{"recall",
                Text("/Line 5") + kEnter + Text("g/") + std::vector<Stroke>{Ext(key::kUp)} +
                    kEnter,
                0, 5},
        // Esc leaves the prompt: no search.
        KeyCase{"escape", Text("/Line 5") + std::vector<Stroke>{Ord(key::kEsc)}, 0, 0},
        // Incremental: the view follows the pattern as it is typed (the
        // keys end here, at the prompt), and Esc brings it back.
        KeyCase{"incremental", Text("/Line 7[0-9]"), 59, 0},
        KeyCase{"incrementalBack", kTwoPages + Text("?Line 1[0-9]"), 8, 0},
        KeyCase{"incrementalEsc", Text("/Line 7[0-9]") + std::vector<Stroke>{Ord(key::kEsc)}, 0,
                0},
        KeyCase{"incrementalBackspace",
                Text("/Line 7[0-9]x") + std::vector<Stroke>{Ord(key::kBackspace)}, 59, 0},
        KeyCase{"incrementalUnfinished", Text("/Line 7[0-9"), 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& c) { return std::string(c.param.name); });

TEST(DocumentKeys, QQuitsAtOnceAndEscAsks) {
  DocumentRun quit(Numbered(100));
  quit.backend.Key('q');
  EXPECT_EQ(quit.Run(), 0);

  DocumentRun ask(Numbered(100));
  ask.backend.Key(key::kEsc);
  EXPECT_EQ(ask.Run(), -1);
  EXPECT_NE(ask.Row(25).find("Quit? (Y/N)"), std::string::npos);
}

TEST(DocumentKeys, RepeatInfoPrintAndFileAreOfferedInEitherCase) {
  DocumentRun run(Numbered(100));
  run.backend.Type("FLine 5").Key(key::kEnter).Key(key::kEnter).Key('r');
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->search.LastFoundLine, 50u);
  // The key bar offers P and T for a document.
  EXPECT_NE(run.Row(25).find("<P>rint, <T>o file"), std::string::npos);

  DocumentRun save(Numbered(3));
  save.backend.Key('t');
  EXPECT_EQ(save.Run(), -1);
  EXPECT_NE(save.Row(25).find("<W>hole"), std::string::npos) << save.Row(25);
}

// Every match on the screen is marked: the current hit in MatchAttr, the
// others in the scheme's second attribute; the count stands on the bottom
// row, and the marks stay when the view moves.
TEST(DocumentKeys, EveryVisibleMatchMarkedAndCounted) {
  DocumentRun run(PlainDocument({"ab ab", "cd", "ab", "x"}));
  run.backend.Type("/ab").Key(key::kEnter);
  EXPECT_EQ(run.Run(), -1);
  const uint8_t current = run.reader->viewer.palette.MatchAttr;
  const uint8_t other = run.reader->viewer.palette.other_match_attr;
  ASSERT_NE(current, other);
  EXPECT_EQ(run.Attr(1, 2), current);
  EXPECT_EQ(run.Attr(2, 2), current);
  EXPECT_NE(run.Attr(3, 2), current);
  EXPECT_EQ(run.Attr(4, 2), other);
  EXPECT_EQ(run.Attr(5, 2), other);
  EXPECT_EQ(run.Attr(1, 4), other);
  EXPECT_EQ(run.Attr(1, 3), run.reader->viewer.palette.TextAttr);
  EXPECT_NE(run.Row(25).find("match 1 of 3"), std::string::npos) << run.Row(25);

  run.backend.Key('n');
  EXPECT_EQ(run.Continue([&] { reader::CommandLoop(*run.reader); }), -1);
  EXPECT_NE(run.Row(25).find("match 2 of 3"), std::string::npos) << run.Row(25);
  EXPECT_EQ(run.Attr(4, 2), current);
  EXPECT_EQ(run.Attr(1, 2), other);
}

struct StartCase {
  const char* name;
  reader::StartPlace start;
  uint64_t top_line;
};

class DocumentStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DocumentStart, OpensWhereTheStartCommandSays) {
  DocumentRun run(Numbered(100));
  run.reader->start = GetParam().start;
  EXPECT_EQ(run.Run(), -1);
  EXPECT_EQ(run.reader->viewer.view.TopLine, GetParam().top_line);
  EXPECT_NE(run.Row(2).find("Line " + std::to_string(GetParam().top_line + 1)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentStart,
    ::testing::Values(StartCase{"line", {reader::StartKind::kLine, 40, {}}, 39},
                      StartCase{"lineBeyondTheEnd", {reader::StartKind::kLine, 1000, {}}, 99},
                      StartCase{"end", {reader::StartKind::kEnd, 0, {}}, 77},
                      StartCase{"pattern", {reader::StartKind::kPattern, 0, "Line 6[5-9]"}, 54},
                      StartCase{"patternNotFound", {reader::StartKind::kPattern, 0, "nowhere"},
                                0}),
    [](const ::testing::TestParamInfo<StartCase>& c) { return std::string(c.param.name); });

// The described manuscript keeps its keys: Space one line, f the find, q
// the quit, ? the key summary.
TEST(DocumentKeys, DescribedManuscriptKeepsItsKeys) {
  ReaderHarness h(NumberedLines(100));
  h.backend.Key(' ');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.reader->viewer.view.TopLine, 1u);
  h.backend.Key('f');
  EXPECT_EQ(h.Continue([&] { reader::CommandLoop(*h.reader); }), -1);
  EXPECT_NE(h.Row(25).find("Text to find:"), std::string::npos);
}

}  // namespace
}  // namespace quire::testing

namespace quire::testing {
namespace {

// The field of a document takes any text: Cyrillic typed at / and at F
// finds the line, and the field shows the characters themselves.
TEST(DocumentKeys, TheFieldTakesAnyText) {
  const store::Document d = PlainDocument({"Введение", "Здесь написано ПРИВЕТ МИР", "конец"});
  DocumentRun slash(d);
  slash.backend.Key('/').TypeUtf8("привет\xE2\x82\xAC").Key(key::kBackspace);
  EXPECT_EQ(slash.Run(), -1);
  // Still at the prompt: the characters stand in the field.
  EXPECT_NE(platform::RowUtf8(*slash.pc, 25, 1, 80).find("/привет"), std::string::npos)
      << platform::RowUtf8(*slash.pc, 25, 1, 80);
  DocumentRun found(d);
  found.backend.Key('/').TypeUtf8("привет\xE2\x82\xAC").Key(key::kBackspace).Key(key::kEnter);
  EXPECT_EQ(found.Run(), -1);
  EXPECT_TRUE(found.reader->search.hit_shown);
  EXPECT_EQ(found.reader->search.hit_line, 2u);
  EXPECT_EQ(found.reader->search.pattern_text, "привет");

  DocumentRun find(d);
  find.backend.Key('F').TypeUtf8("мир").Key(key::kEnter).Key(key::kEnter);
  EXPECT_EQ(find.Run(), -1);
  EXPECT_EQ(find.reader->search.LastFoundLine, 2u);
  EXPECT_EQ(find.reader->search.document_text, "мир");
}

}  // namespace
}  // namespace quire::testing
