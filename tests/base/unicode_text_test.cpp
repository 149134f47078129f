// Tests of the Unicode text layer: clusters, widths and visible forms per
// script and per kind of character, the cut at a column, case folding and
// its way back to the original bytes.
#include "base/unicode_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quire {
namespace {

using K = ClusterKind;

// One cluster as a test states it: its source bytes, what it shows as, its
// columns and its kind.
struct Seen {
  // Compared as raw bytes, so two spellings that look alike on the screen still differ.
  std::string bytes;
  std::string shown;
  int width;
  K kind;
  // The defaulted comparison lets EXPECT_EQ compare whole vectors of clusters, order included.
  bool operator==(const Seen&) const = default;
};

// The source bytes are printed in hex because many cases differ only in characters that cannot be
// seen.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{bytes \"";
  // The loop variable is unsigned because a negative char would widen to a long run of f digits in
  // hex. The stream goes back to decimal after each byte, so the width and kind below print as
  // decimal numbers.
  for (unsigned char b : s.bytes) *os << "\\x" << std::hex << static_cast<int>(b) << std::dec;
  *os << "\" shown \"" << s.shown << "\" width " << s.width << " kind " << static_cast<int>(s.kind)
      << "}";
}

// Runs the walker to its end and checks on the way that no byte is skipped, repeated or left over.
// The tests that call it get this tiling check besides their own comparison.
std::vector<Seen> Walk(std::string_view text) {
  std::vector<Seen> out;
  ClusterWalker walker(text);
  Cluster c;
  std::size_t expected_begin = 0;
  while (walker.Next(c)) {
    EXPECT_EQ(c.begin, expected_begin) << "clusters tile the text";
    EXPECT_GT(c.end, c.begin);
    expected_begin = c.end;
    // AppendShown adds to the string it is given, so each cluster starts with an empty one.
    std::string shown;
    AppendShown(shown, text, c);
    out.push_back({std::string(text.substr(c.begin, c.end - c.begin)), shown, c.width, c.kind});
  }
  // Catches a walker that stops early; for an empty text both sides are 0.
  EXPECT_EQ(expected_begin, text.size());
  return out;
}

// A cluster shown as its own bytes.
Seen T(std::string bytes, int width) { return {bytes, bytes, width, K::kText}; }

struct WalkCase {
  const char* what;
  std::string text;
  std::vector<Seen> clusters;
};

// EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a failure, and the row's label
// tells which one failed.
void ExpectWalks(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) EXPECT_EQ(Walk(c.text), c.clusters) << c.what;
}

// Width follows the cluster, not its bytes or code points: the three jamo take nine bytes but show
// as one syllable of two columns, and a combining mark adds nothing to its base.
TEST(ClusterWalker, ScriptsJoinAndMeasureTheirClusters) {
  ExpectWalks({
      {"Cyrillic", "Привет", {T("П", 1), T("р", 1), T("и", 1), T("в", 1), T("е", 1), T("т", 1)}},
      {"Greek, a precomposed and a combining accent", "ή\u03B7\u0301",
       {T("ή", 1), T("\u03B7\u0301", 1)}},
      {"CJK is wide", "日本語", {T("日", 2), T("本", 2), T("語", 2)}},
      {"Hangul syllables", "한국", {T("한", 2), T("국", 2)}},
      {"Hangul jamo join into one syllable", "\u1112\u1161\u11ABx",
       {T("\u1112\u1161\u11AB", 2), T("x", 1)}},
      {"East Asian ambiguous counts one", "±§°α─", {T("±", 1), T("§", 1), T("°", 1), T("α", 1), T("─", 1)}},
      {"combining marks join an ASCII base", "e\u0301a\u0308\u0323b",
       {T("e\u0301", 1), T("a\u0308\u0323", 1), T("b", 1)}},
      {"right-to-left letters stay in stored order", "שלום!",
       {T("ש", 1), T("ל", 1), T("ו", 1), T("ם", 1), T("!", 1)}},
      {"Hebrew points join their letter", "שָׁל", {T("שָׁ", 1), T("ל", 1)}},
      {"Arabic", "مرحبا", {T("م", 1), T("ر", 1), T("ح", 1), T("ب", 1), T("ا", 1)}},
      {"the tilde is itself", "cd ~/src",
       {T("c", 1), T("d", 1), T(" ", 1), T("~", 1), T("/", 1), T("s", 1), T("r", 1), T("c", 1)}},
  });
}

// A joined sequence counts as one emoji: the family is three emoji and two joiners, 18 bytes, yet
// two columns. Regional indicators pair from the left, so the third of three is left alone with
// one column.
TEST(ClusterWalker, EmojiSequencesAreOneWideCluster) {
  ExpectWalks({
      {"emoji", "😀x", {T("😀", 2), T("x", 1)}},
      {"skin tone", "👍🏽", {T("👍🏽", 2)}},
      {"ZWJ family", "👨\u200D👩\u200D👧", {T("👨\u200D👩\u200D👧", 2)}},
      {"ZWJ with skin tones", "🧑🏻\u200D🤝\u200D🧑🏿", {T("🧑🏻\u200D🤝\u200D🧑🏿", 2)}},
      {"rainbow flag", "🏳\uFE0F\u200D🌈", {T("🏳\uFE0F\u200D🌈", 2)}},
      {"flags pair their regional indicators", "🇺🇦🇩🇪", {T("🇺🇦", 2), T("🇩🇪", 2)}},
      {"an odd regional indicator stands alone", "🇺🇦🇩", {T("🇺🇦", 2), T("🇩", 1)}},
      {"emoji presentation widens a narrow base", "❤\uFE0F❤", {T("❤\uFE0F", 2), T("❤", 1)}},
      {"keycap", "1\uFE0F\u20E3", {T("1\uFE0F\u20E3", 2)}},
  });
}

// Every byte of a malformed sequence becomes a cluster of its own. The cut-short E2 82 therefore
// takes two escapes and eight columns, and the "A" after it is still read as text.
TEST(ClusterWalker, BytesThatAreNotUtf8ShowAsEscapesOneByOne) {
  // The width is 4 because the escape is a backslash, an x and two hex digits.
  const auto X = [](std::string b, std::string shown) { return Seen{b, shown, 4, K::kInvalid}; };
  ExpectWalks({
      {"a lone byte", "\xFF", {X("\xFF", "\\xFF")}},
      {"a stray continuation byte after ASCII", "a\x80", {T("a", 1), X("\x80", "\\x80")}},
      {"overlong", "\xC0\xAF", {X("\xC0", "\\xC0"), X("\xAF", "\\xAF")}},
      {"overlong of three bytes", "\xE0\x80\xAF",
       {X("\xE0", "\\xE0"), X("\x80", "\\x80"), X("\xAF", "\\xAF")}},
      {"surrogate", "\xED\xA0\x80", {X("\xED", "\\xED"), X("\xA0", "\\xA0"), X("\x80", "\\x80")}},
      {"past 10FFFF", "\xF4\x90\x80\x80",
       {X("\xF4", "\\xF4"), X("\x90", "\\x90"), X("\x80", "\\x80"), X("\x80", "\\x80")}},
      {"F5 leads nothing", "\xF5", {X("\xF5", "\\xF5")}},
      {"cut short at the end", "\xE2\x82", {X("\xE2", "\\xE2"), X("\x82", "\\x82")}},
      {"cut short before ASCII", "\xE2\x82" "A", {X("\xE2", "\\xE2"), X("\x82", "\\x82"), T("A", 1)}},
      {"an invalid byte does not join a mark", "\x80\u0301",
       {X("\x80", "\\x80"), {"\u0301", "◌\u0301", 1, K::kLoneMark}}},
      {"the last valid characters at each length", "\x7F\xDF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
       {{"\x7F", "^?", 2, K::kControl}, T("\xDF\xBF", 1), T("\xEF\xBF\xBD", 1),
        T("\xF4\x8F\xBF\xBF", 1)}},
  });
}

TEST(ClusterWalker, ControlsShowInCaretOrEscapeForm) {
  const auto C = [](std::string b, std::string shown) { return Seen{b, shown, 2, K::kControl}; };
  ExpectWalks({
      {"NUL", std::string("\0", 1), {C(std::string("\0", 1), "^@")}},
      {"escape never reaches the terminal", "\x1B[2J", {C("\x1B", "^["), T("[", 1), T("2", 1), T("J", 1)}},
      {"carriage return and DEL", "\r\x7F", {C("\r", "^M"), C("\x7F", "^?")}},
      {"unit separator", "\x1F", {C("\x1F", "^_")}},
      {"a tab is left to the caller", "a\tb", {T("a", 1), {"\t", "", 0, K::kTab}, T("b", 1)}},
      {"C1 controls", "\u0085\u009B", {{"\u0085", "\\u0085", 6, K::kEscape}, {"\u009B", "\\u009B", 6, K::kEscape}}},
      {"line and paragraph separators", "a\u2028\u2029",
       {T("a", 1), {"\u2028", "\\u2028", 6, K::kEscape}, {"\u2029", "\\u2029", 6, K::kEscape}}},
      {"a control does not take a mark", "\x01\u0301",
       {C("\x01", "^A"), {"\u0301", "◌\u0301", 1, K::kLoneMark}}},
  });
}

// A hidden character takes no column and shows nothing, but its bytes still form a cluster, so
// offsets stay complete. A mark with no base to join gets a dotted circle to stand on and so takes
// one column.
TEST(ClusterWalker, InvisibleCharactersKeepTheCellsExact) {
  const auto H = [](std::string b) { return Seen{b, "", 0, K::kHidden}; };
  // The circle belongs to the shown form alone; the source bytes remain those of the mark.
  const auto M = [](std::string b) { return Seen{b, "◌" + b, 1, K::kLoneMark}; };
  ExpectWalks({
      {"zero-width space", "a\u200Bb", {T("a", 1), H("\u200B"), T("b", 1)}},
      {"soft hyphen", "co\u00ADop", {T("c", 1), T("o", 1), H("\u00AD"), T("o", 1), T("p", 1)}},
      {"bidi override does not reorder", "\u202Eabc\u202C",
       {H("\u202E"), T("a", 1), T("b", 1), T("c", 1), H("\u202C")}},
      {"marks and isolates", "\u200E\u2067x\u2069\u061C", {H("\u200E"), H("\u2067"), T("x", 1), H("\u2069"), H("\u061C")}},
      {"byte order mark", "\uFEFFx", {H("\uFEFF"), T("x", 1)}},
      {"a lone joiner or selector", "\u200D\uFE0F", {H("\u200D\uFE0F")}},
      {"a joiner joins its base", "a\u200Db", {T("a\u200D", 1), T("b", 1)}},
      {"a mark at the line's start", "\u0301a", {M("\u0301"), T("a", 1)}},
      {"several marks after a tab", "\t\u0308\u0323",
       {{"\t", "", 0, K::kTab}, M("\u0308\u0323")}},
      {"a mark after a hidden character", "\u200B\u0301", {H("\u200B"), M("\u0301")}},
      {"an enclosing mark", "\u20DD", {M("\u20DD")}},
  });
}

// Random bytes, mostly pieces of UTF-8: the clusters tile the text, the
// widths add up, and what is shown holds no control character, no C1
// control and no bidirectional control.
TEST(ClusterWalker, NothingShownIsAControlWhateverTheBytes) {
  // Some pieces are incomplete on purpose, so neighbours can combine by chance: "\xE2\x80"
  // followed by "\x80" is the valid character U+2000.
  const std::vector<std::string> pieces = {
      "a", "~", "\t", "\x1B", "\x7F", "\x80", "\xC3", "\xE2\x80", "\xFF", "é", "\u0301",
      "\u200D", "\uFE0F", "\u202E", "\u2066", "\u0085", "日", "🇺", "👍", "🏽", "\u2028", "\u00AD"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(19);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Between 0 and 11 pieces, so the empty text is tried too.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    std::string shown;
    std::size_t columns = 0;
    for (const Seen& s : Walk(text)) {
      shown += s.shown;
      // A tab's cluster has width 0, so its columns are worked out here from the position reached:
      // 5 at column 3, but a full 8 at column 8. This has to match the default tab size of
      // TextWidth below.
      columns += s.kind == K::kTab ? 8 - columns % 8 : static_cast<std::size_t>(s.width);
    }
    EXPECT_EQ(TextWidth(text), columns);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const auto b = static_cast<unsigned char>(shown[i]);
      ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control in " << shown;
      // U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so a second byte of A0 or more is
      // no C1 control.
      if (b == 0xC2 && i + 1 < shown.size()) {
        ASSERT_FALSE(static_cast<unsigned char>(shown[i + 1]) < 0xA0) << "C1 in " << shown;
      }
      // These two are the bidirectional controls among the pieces; a new one added there needs its
      // own check here.
      ASSERT_EQ(shown.find("\u202E"), std::string::npos);
      ASSERT_EQ(shown.find("\u2066"), std::string::npos);
    }
  }
}

// The row with eight letters before \xFF puts the fault just behind a full eight-byte block, where
// a scan by blocks could miss it.
TEST(IsValidUtf8, TellsWellFormedTextFromAnyFault) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii, longer than eight bytes", true},
      {"Привет 日本 👍🏽 \xF4\x8F\xBF\xBF", true},
      {"abcdefgh\xFF", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"abc\xE2\x82", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// A tab runs to the next multiple of the tab size: in "abcdefgh\tb" it goes from column 8 to 16
// and the b makes 17. Escapes count as shown, so eight letters, DEL as "^?" and three more letters
// give 8 + 2 + 3 = 13.
TEST(TextWidth, CountsColumnsTabsAndEscapes) {
  const struct {
    std::string text;
    int tab_size;
    std::size_t width;
  } cases[] = {
      {"", 8, 0},
      {"plain ascii text", 8, 16},
      {"Привет мир", 8, 10},
      {"日本語 text", 8, 11},
      {"a\tb", 8, 9},
      {"abcdefgh\tb", 8, 17},
      {"ab\tc", 4, 5},
      {"\xFF" "a", 8, 5},
      {"e\u0301", 8, 1},
      // The eight-byte scan stops at a mark, DEL, a control or a high byte.
      {"abcdefghij\u0301", 8, 10},
      {"abcdefgh\x7F" "abc", 8, 13},
      {"abcdefg\x1Fxyz", 8, 12},
      {"abcdefghijklmno\x80", 8, 19},
      {"👨\u200D👩\u200D👧 🇺🇦", 8, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(TextWidth(c.text, c.tab_size), c.width) << c.text;
}

TEST(CutAtColumn, NeverSplitsAClusterAndSaysWhatStraddles) {
  const struct {
    std::string text;
    std::size_t cut;
    ColumnCut expected;
  } cases[] = {
      {"日本語", 3, {3, 2, true, 6, 4}},
      {"日本語", 4, {6, 4, false, 6, 4}},
      {"日本語", 0, {0, 0, false, 0, 0}},
      {"abc", 10, {3, 3, false, 3, 3}},
      {"abcdef", 4, {4, 4, false, 4, 4}},
      {"a\tb", 4, {1, 1, true, 2, 8}},
      {"e\u0301x", 1, {3, 1, false, 3, 1}},
      {"abcdefghij\u0301k", 10, {12, 10, false, 12, 10}},
      {"ab\u200Bc", 2, {2, 2, false, 2, 2}},
      {"\xFF" "a", 2, {0, 0, true, 1, 4}},
      {"a😀b", 2, {1, 1, true, 5, 3}},
      {"a😀b", 3, {5, 3, false, 5, 3}},
  };
  // The fields are compared one by one so that a failure names the one that differs.
  for (const auto& c : cases) {
    const ColumnCut got = CutAtColumn(c.text, c.cut);
    EXPECT_EQ(got.byte, c.expected.byte) << c.text << " at " << c.cut;
    EXPECT_EQ(got.column, c.expected.column) << c.text << " at " << c.cut;
    EXPECT_EQ(got.straddles, c.expected.straddles) << c.text << " at " << c.cut;
    EXPECT_EQ(got.resume_byte, c.expected.resume_byte) << c.text << " at " << c.cut;
    EXPECT_EQ(got.resume_column, c.expected.resume_column) << c.text << " at " << c.cut;
  }
}

// A line of 70,000 characters of every width: every cut lands on a
// cluster boundary and the text before it measures what the cut says.
TEST(CutAtColumn, AgreesWithTheWidthAlongALongMixedLine) {
  const std::string unit = "ab日é\u0301Ж😀\tx";  // 8 characters, one of them decomposed
  std::string line;
  while (line.size() < 70000 * 2) line += unit;
  // One entry per byte offset and one more for the end of the line, which is a valid cut too.
  std::vector<bool> boundary(line.size() + 1, false);
  ClusterWalker walker(line);
  Cluster c;
  // The loop marks only the ends of clusters, so the start of the line has to be set by hand.
  boundary[0] = true;
  while (walker.Next(c)) boundary[c.end] = true;
  const std::size_t total = TextWidth(line);
  // After the first unit each repetition is 16 columns wide, and 997 is 62 x 16 + 5. Successive
  // cuts thus shift by 5 columns within the unit and in time reach all 16 positions, the wide
  // characters and the tab among them.
  for (std::size_t cut = 0; cut <= total + 3; cut += 997) {
    const ColumnCut got = CutAtColumn(line, cut);
    ASSERT_TRUE(boundary[got.byte]) << cut;
    ASSERT_EQ(TextWidth(std::string_view(line).substr(0, got.byte)), got.column) << cut;
    ASSERT_LE(got.column, cut);
    if (got.straddles) {
      ASSERT_TRUE(boundary[got.resume_byte]);
      // Strictly greater: a cluster that ended exactly at the cut would fit and not straddle.
      ASSERT_GT(got.resume_column, cut);
      ASSERT_EQ(TextWidth(std::string_view(line).substr(0, got.resume_byte)), got.resume_column);
    } else {
      // With no straddle the cut is met exactly, unless the line is shorter than the column asked
      // for.
      ASSERT_TRUE(got.column == cut || got.byte == line.size()) << cut;
    }
  }
}

// Offsets count as kept only when characters map one to one at the same byte length. "ß" and "ss"
// are both two bytes, yet one character becomes two, so the result is false; the Kelvin sign
// shrinks from three bytes to one. Bytes that are not UTF-8 pass through unchanged.
TEST(FoldedText, FoldsFullyAndKeepsOffsetsWherePossible) {
  const struct {
    std::string text;
    std::string folded;
    bool same_offsets;
  } cases[] = {
      {"HeLLo, World", "hello, world", true},
      {"@AZ[`az{ ABCDEFGHIJ", "@az[`az{ abcdefghij", true},
      {"ПРИВЕТ Мир", "привет мир", true},
      {"ΣΑΣ ς", "σασ σ", true},
      {"日本 한국", "日本 한국", true},
      {"ǅ", "ǆ", true},
      {"Straße", "strasse", false},
      {"ẞ", "ss", false},
      {"ﬁle", "file", false},
      {"İ", "i\u0307", false},
      {"\u212A", "k", false},  // Kelvin sign
      {"\u0390", "\u03B9\u0308\u0301", false},
      {"\xFF" "A\xC0", "\xFF" "a\xC0", true},
      {"~/SRC", "~/src", true},
  };
  // One object serves all the rows, so each Fold must replace the text and the offset state of the
  // one before.
  FoldedText f;
  for (const auto& c : cases) {
    f.Fold(c.text);
    EXPECT_EQ(f.Text(), c.folded) << c.text;
    EXPECT_EQ(f.SameOffsets(), c.same_offsets) << c.text;
    EXPECT_EQ(f.OriginalSize(), c.text.size());
  }
}

// Ranges are half-open. An end that falls inside a folded character widens to the whole original
// one and clears whole_characters: folded 5..7 starts at the second s, so it goes back to byte 4,
// the start of ß.
TEST(FoldedText, MapsFoldedRangesBackToWholeOriginalCharacters) {
  // "Straße, \u212A9" folds to "strasse, k9": ß (bytes 4..5) to "ss"
  // (folded 4..5), the Kelvin sign (bytes 9..11) to "k" (folded 9).
  FoldedText f;
  f.Fold("Straße, \u212A9");
  // The tables below are offsets into exactly this folded text, so the test stops here if it
  // differs.
  ASSERT_EQ(f.Text(), "strasse, k9");
  const struct {
    std::size_t begin, end;
    FoldedText::Range original;
  } cases[] = {
      {0, 7, {0, 7, true}},    // "strasse"
      {4, 6, {4, 6, true}},    // "ss" is the whole ß
      {4, 5, {4, 6, false}},   // the first s of it
      {5, 7, {4, 7, false}},   // its second s and e
      {6, 7, {6, 7, true}},    // "e" after it
      {9, 10, {9, 12, true}},  // "k" is the Kelvin sign
      {10, 11, {12, 13, true}},
      {0, 0, {0, 0, true}},
      {11, 11, {13, 13, true}},
  };
  for (const auto& c : cases) {
    const FoldedText::Range r = f.ToOriginal(c.begin, c.end);
    EXPECT_EQ(r.begin, c.original.begin) << c.begin << ".." << c.end;
    EXPECT_EQ(r.end, c.original.end) << c.begin << ".." << c.end;
    EXPECT_EQ(r.whole_characters, c.original.whole_characters) << c.begin << ".." << c.end;
  }
  // In the other direction an offset inside an original character moves to the end of its folded
  // form: byte 5, within ß, gives 6, and byte 10, within the Kelvin sign, gives 10.
  const struct {
    std::size_t original, folded;
  } offsets[] = {{0, 0}, {4, 4}, {5, 6}, {6, 6}, {9, 9}, {10, 10}, {12, 10}, {13, 11}};
  for (const auto& o : offsets) EXPECT_EQ(f.ToFolded(o.original), o.folded) << o.original;
}

}  // namespace
}  // namespace quire
