// The pattern search over blocks of lines against the same search line by
// line: a text read in place (searched in blocks where it can be) and the
// same lines in memory (searched line by line) must give the same hits, in
// both directions, the same count and the same match numbers, for a table
// of patterns over a text with the lines a block cannot hold (CR LF,
// terminal colours, overstrike, lines in pieces, a last line without LF).
#include "search/block_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "import/text_lines_document.h"
#include "search/pattern_search.h"
#include "search/search.h"
#include "store/document.h"

namespace quire::search {

void PrintTo(const LineHit& h, std::ostream* os) {
  *os << "line " << h.line << " [" << h.match.begin << "," << h.match.end << ")";
}

namespace {

// Each text read in place, with the same lines in memory.
struct Pair {
  std::string bytes;
  std::unique_ptr<import::TextLinesDocument> in_place;
  std::unique_ptr<store::MemoryDocument> in_memory;
};

std::unique_ptr<Pair> MakePair(std::string bytes, uint64_t piece) {
  auto p = std::make_unique<Pair>();
  p->bytes = std::move(bytes);
  const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(p->bytes.data()),
                                      p->bytes.size());
  p->in_place = std::make_unique<import::TextLinesDocument>(text, nullptr, "t.txt", "plain text",
                                                            std::vector<std::string>{}, piece);
  p->in_memory = std::make_unique<store::MemoryDocument>(store::ReadWholeDocument(*p->in_place));
  return p;
}

// Lines of every kind a block meets or must leave to the line's own search.
std::string MixedText(int repeats) {
  std::string t;
  for (int r = 0; r < repeats; ++r) {
    t += "The quick brown fox jumps over the lazy dog " + std::to_string(r) + "\n";
    t += "\n";
    t += "warranty: a b  c\tfree of charge; x=1 a.b A.B\n";
    t += "windows line end\r\n";
    t += "colour \x1b[31mred word\x1b[0m here\n";
    t += "b\bbo\bol\bld overstrike\n";
    t += "Straße ПРИВЕТ мир \xFF bad byte end\n";
    t += "   leading blanks and trailing   \n";
    t += "a lone \r in the middle\n";
    t += "endings: abc$ xyz ^ caret\n";
    t += std::string(70, 'y') + "zz long line in pieces " + std::string(60, 'q') + "\n";
    t += "ab\nabc\nx\n";
  }
  t += "the last line, without an end: free";
  return t;
}

const std::vector<std::string>& Patterns() {
  static const std::vector<std::string> p = {
      "^", "$", "^$", "^the", "end$", "free$", "^\\s", "\\s$", "a\\s+b", "\\s", "\\s+c",
      "[^x]", "o[^x]*e", "[^a-z ]+", "\\bthe\\b", "The", "[Tt]he", "x*", "(a|)", "a?",
      "(?<=a)b", "(?<!\\s)w", "(?<![a-z])a", "free(?!\\s)", "e(?=$)", "\\D+$", "\\W\\w",
      "[[:space:]]c", "[\\s]+", "\\x{0a}", "\\n", "\\N+$", "ß", "привет", "\\p{Lu}",
      "\\P{L}+", "\\H+", "\\v", "\\R", "\\X$", "(a)\\1", "(?<n>b)\\k<n>", "(?>a+)b", "a++b",
      "y{5}z", "q+$", "d$", "c$", "\\r", ".$", "(?s)a.b", "\\Aa", "b\\z", "(*COMMIT)free",
      "\\Ka", "(?i)THE", "x=1", "a.b", "red word", "bold", "$|^", "\\b", "\\B",
  };
  return p;
}

TextPattern Compile(const std::string& pattern) {
  PatternResult made = pattern.front() == '=' ? TextPattern::Literal(pattern.substr(1))
                                              : TextPattern::Regex(pattern);
  EXPECT_TRUE(made.pattern) << pattern << ": " << made.error.message;
  return std::move(*made.pattern);
}

// Every hit as n finds them one after another, from line 1 on (forward) or
// from the last line back.
std::vector<LineHit> AllHits(store::DocumentStore& doc, TextPattern& p, bool backward) {
  std::vector<LineHit> hits;
  const uint64_t total = doc.LineCount();
  uint64_t line = backward ? total : 1;
  std::size_t at = backward ? SIZE_MAX : 0;
  for (int guard = 0; guard < 200000; ++guard) {
    const ScanResult r = backward ? ScanBackward(doc, p, line, at) : ScanForward(doc, p, line, at, total);
    if (r.end != ScanOutcome::kHit) break;
    hits.push_back(r.hit);
    line = r.hit.line;
    if (backward) {
      at = r.hit.match.begin;
    } else {
      at = r.hit.match.end > r.hit.match.begin ? r.hit.match.end : r.hit.match.end + 1;
    }
  }
  return hits;
}

uint64_t CountAll(store::DocumentStore& doc, TextPattern& p, MatchCount& c, uint64_t lines) {
  for (int guard = 0; guard < 1000000 && !CountOn(doc, p, c, lines); ++guard) {
  }
  return c.matches;
}

class BlockSearch : public testing::TestWithParam<uint64_t> {};
// A text in pieces of 64 bytes (blocks of 64 bytes at most: block edges
// everywhere), and one in the usual pieces (blocks of 256 KB).
INSTANTIATE_TEST_SUITE_P(Pieces, BlockSearch, testing::Values(uint64_t{64}, uint64_t{16} << 20),
                         [](const testing::TestParamInfo<uint64_t>& p) {
                           return p.param == 64 ? "SmallPieces" : "UsualPieces";
                         });

TEST_P(BlockSearch, FindsWhatTheLineByLineSearchFinds) {
  const std::unique_ptr<Pair> text = MakePair(MixedText(GetParam() == 64 ? 6 : 20), GetParam());
  ASSERT_EQ(text->in_place->LineCount(), text->in_memory->LineCount());
  for (const std::string& pattern : Patterns()) {
    SCOPED_TRACE(pattern);
    TextPattern in_place = Compile(pattern);
    TextPattern in_memory = Compile(pattern);
    for (const bool backward : {false, true}) {
      SCOPED_TRACE(backward ? "backward" : "forward");
      const std::vector<LineHit> expected = AllHits(*text->in_memory, in_memory, backward);
      EXPECT_EQ(AllHits(*text->in_place, in_place, backward), expected);
    }
    MatchCount by_blocks, by_lines;
    const uint64_t m = CountAll(*text->in_memory, in_memory, by_lines, 4096);
    EXPECT_EQ(CountAll(*text->in_place, in_place, by_blocks, 97), m);
    // The number of each hit from the nearest mark.
    const std::vector<LineHit> hits = AllHits(*text->in_memory, in_memory, false);
    for (size_t i = 0; i < hits.size(); i += 1 + hits.size() / 50) {
      EXPECT_EQ(MatchNumber(*text->in_place, in_place, by_blocks, hits[i].line, hits[i].match.begin),
                MatchNumber(*text->in_memory, in_memory, by_lines, hits[i].line,
                            hits[i].match.begin))
          << "hit " << i;
    }
  }
}

// A plain text of several blocks (1.3 MB), with a few lines a block cannot
// hold far apart: hits at the blocks' edges, and the count.
TEST(BlockSearch, FindsAcrossManyBlocks) {
  std::string bytes;
  for (int i = 1; i <= 20000; ++i) {
    bytes += "line " + std::to_string(i) + " of a text, free of charge and without warranty";
    if (i % 5000 == 0) bytes += "\r";
    if (i % 7001 == 0) bytes += " \x1b[1mbold\x1b[0m";
    bytes += i % 3 == 0 ? " zanzibar\n" : "\n";
  }
  const std::unique_ptr<Pair> text = MakePair(bytes, uint64_t{16} << 20);
  for (const std::string pattern :
       {"zanzibar$", "warranty.*zan", "^line \\d*99 ", "(?<![a-z])free", "bold", "y$", "y\\s*$"}) {
    SCOPED_TRACE(pattern);
    TextPattern a = Compile(pattern), b = Compile(pattern);
    EXPECT_TRUE(a.RunsOnBlocks() || !a.UsesJit());
    for (const bool backward : {false, true})
      EXPECT_EQ(AllHits(*text->in_place, a, backward), AllHits(*text->in_memory, b, backward));
    MatchCount x, y;
    EXPECT_EQ(CountAll(*text->in_place, a, x, 4096), CountAll(*text->in_memory, b, y, 4096));
    EXPECT_LT(x.marks.size(), 30u);
  }
}

// From inside a line, forward after a hit and backward before one, and the
// scan's range.
TEST_P(BlockSearch, StartsWithinALineAndKeepsToTheRange) {
  const std::unique_ptr<Pair> text = MakePair(MixedText(GetParam() == 64 ? 6 : 20), GetParam());
  const uint64_t total = text->in_memory->LineCount();
  for (const std::string& pattern : {std::string("the"), std::string("o[^x]*e"), std::string("$")}) {
    SCOPED_TRACE(pattern);
    TextPattern a = Compile(pattern), b = Compile(pattern);
    for (uint64_t line : {uint64_t{1}, uint64_t{3}, uint64_t{11}, total / 2, total - 1, total}) {
      for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{40}}) {
        const ScanResult x = ScanForward(*text->in_place, a, line, at, total / 2 + 3);
        const ScanResult y = ScanForward(*text->in_memory, b, line, at, total / 2 + 3);
        EXPECT_EQ(x.end, y.end) << line << " " << at;
        EXPECT_EQ(x.hit, y.hit) << line << " " << at;
        const ScanResult u = ScanBackward(*text->in_place, a, line, at);
        const ScanResult v = ScanBackward(*text->in_memory, b, line, at);
        EXPECT_EQ(u.end, v.end) << line << " " << at;
        EXPECT_EQ(u.hit, v.hit) << line << " " << at;
      }
    }
  }
}

// The patterns that run on blocks and those left to the line-by-line
// search (what a block would change for them).
TEST(BlockSearch, RunsOnBlocksOnlyWhatBlocksCannotChange) {
  struct Case {
    const char* pattern;
    bool blocks;
  };
  const Case cases[] = {
      {"zan.*bar", true},      {"warrant.*free", true}, {"[^x]+", true},
      {"a\\s+b", true},        {"^$", true},            {"(?<=a)b", true},
      {"\\x{0a}", true},       {"[[:space:]]", true},   {"(a)\\1", true},
      {"(?s)a.b", false},      {"\\Aa", false},         {"a\\z", false},
      {"a\\Z", false},         {"\\Ka", false},         {"(*COMMIT)a", false},
      {"(?i)a", false},        {"(a)(?(1)b|c)", false},    {"(?#c)a", false},
      {"\\12", false},         {"\\Gx", false},
  };
  for (const Case& c : cases) {
    PatternResult made = TextPattern::Regex(c.pattern);
    ASSERT_TRUE(made.pattern) << c.pattern;
    if (!made.pattern->UsesJit()) GTEST_SKIP() << "no JIT here";
    EXPECT_EQ(made.pattern->RunsOnBlocks(), c.blocks) << c.pattern;
  }
  EXPECT_FALSE(TextPattern::Literal("a.b").pattern->RunsOnBlocks());
  EXPECT_FALSE(TextPattern::Regex("abc", false).pattern->RunsOnBlocks());
}

// The count on a small fixture, exactly; and counted afresh when the
// pattern changes while it is counted.
TEST(BlockSearch, CountsAndStartsAgainForANewPattern) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += i % 7 == 0 ? "one two two\n" : "three\n";
  const std::unique_ptr<Pair> text = MakePair(bytes, uint64_t{16} << 20);
  SearchState s;
  ASSERT_TRUE(SetPattern(s, "two", nullptr));
  MatchCount& c = s.count;
  EXPECT_FALSE(CountOn(*text->in_place, *s.pattern, c, 4));  // a block of 1 KB
  EXPECT_GT(c.matches, 0u);
  EXPECT_LT(c.matches, 1430u);
  ASSERT_TRUE(SetPattern(s, "^t", nullptr));
  EXPECT_EQ(s.count.matches, 0u);
  EXPECT_EQ(CountAll(*text->in_place, *s.pattern, s.count, 4), 5000u - 715u);
  EXPECT_EQ(MatchNumber(*text->in_place, *s.pattern, s.count, 5000, 0), 5000u - 715u);
  ASSERT_TRUE(SetPattern(s, "two", nullptr));
  EXPECT_EQ(CountAll(*text->in_place, *s.pattern, s.count, 4096), 715u * 2);
  // 715 lines hold "two" twice: lines 1, 8, ... 4999.
  EXPECT_EQ(MatchNumber(*text->in_place, *s.pattern, s.count, 4999, 8), 715u * 2);
  EXPECT_EQ(MatchNumber(*text->in_place, *s.pattern, s.count, 8, 4), 3u);
}

// Long lines count for their bytes: a piece of the count stops after about
// `lines` times 256 bytes of them, in lines from memory and in lines too
// long for a block alike, so the keys between pieces are looked at.
TEST(BlockSearch, ACountPieceOfLongLinesStaysShort) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += std::string(1 << 20, 'y') + "two\n";
  const std::unique_ptr<Pair> text = MakePair(bytes, uint64_t{16} << 20);
  for (store::DocumentStore* doc :
       {static_cast<store::DocumentStore*>(text->in_memory.get()),
        static_cast<store::DocumentStore*>(text->in_place.get())}) {
    PatternResult made = TextPattern::Regex("two");
    MatchCount c;
    EXPECT_FALSE(CountOn(*doc, *made.pattern, c, 4096));
    EXPECT_EQ(CountAll(*doc, *made.pattern, c, 4096), 8u);
  }
}

// A text that grew after it was counted is counted again.
TEST(BlockSearch, CountsAGrownTextAgain) {
  auto doc = import::TextLinesDocument::Growing(
      std::vector<uint8_t>{'a', 'b', '\n', 'a', 'b', '\n'}, "pipe", true);
  PatternResult made = TextPattern::Regex("b");
  MatchCount c;
  EXPECT_EQ(CountAll(*doc, *made.pattern, c, 4096), 2u);
  const std::string more = "b\nxb";
  doc->Append(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(more.data()), more.size()),
              false);
  EXPECT_EQ(CountAll(*doc, *made.pattern, c, 4096), 4u);
}

}  // namespace
}  // namespace quire::search
