// The find of documents on its own: what the typed text finds in a line
// (Unicode case folding, style runs, bytes that are not UTF-8, long lines,
// a second hit on one line) and line numbers past 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/document_search.h"
#include "store/document.h"

namespace quire::testing {
namespace {

using search::DocumentFinder;
using search::TextMatch;
using store::StyleRun;

// A run covers `length` bytes from `begin`; a zero length marks a place between characters and
// covers no text.
StyleRun Styled(uint64_t begin, uint64_t length, uint16_t flags, uint8_t level = 0) {
  StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  r.heading_level = level;
  return r;
}

store::MemoryDocument OneLine(std::string text, std::vector<store::StyleRun> runs = {}) {
  store::Document d;
  d.lines.push_back({std::move(text), std::move(runs)});
  return store::MemoryDocument(std::move(d));
}

struct FindCase {
  const char* name;
  std::string line;
  std::string typed;  // UTF-8
  // Byte offset in the line where the find starts; it may lie past the line's end.
  uint64_t from = 0;
  // Byte offsets of the hit, the end being one past its last byte; left empty when nothing may be
  // found.
  std::optional<TextMatch> hit;
};

TEST(DocumentFinder, FindsTheTypedTextCaseInsensitively) {
  // Longer than 65,535 bytes, so the offsets of a hit behind it do not fit in 16 bits.
  const std::string x70k(70000, 'x');
  // Offsets count UTF-8 bytes, not characters: "# " takes 2 and six Cyrillic letters take 12,
  // hence {2, 14}. "Straße" is 7 bytes because ß takes two, and it folds to "ss", so "stras" would
  // end inside one character and must not match. The literals with \xFF are split in two because a
  // hex escape would otherwise swallow the "cd" after it.
  const std::vector<FindCase> cases = {
      {"Cyrillic capitals by small letters", "# ПРИВЕТ МИР", "привет", 0,
       TextMatch{2, 14}},
      {"Cyrillic small letters by capitals", "ну привет", "ПРИВЕТ", 0, TextMatch{5, 17}},
      {"Greek final sigma", "ΟΔΟΣ", "οδος", 0, TextMatch{0, 8}},
      {"ASCII mixed case", "Say Hello", "hELLO", 0, TextMatch{4, 9}},
      {"sharp s by SS", "Straße", "STRASSE", 0, TextMatch{0, 7}},
      {"SS by sharp s", "STRASSE", "straße", 0, TextMatch{0, 7}},
      {"half of a sharp s finds nothing", "Straße", "stras", 0, std::nullopt},
      {"a tilde is a tilde", "cd ~/src && make", "~/SRC", 0, TextMatch{3, 8}},
      {"around a byte that is not UTF-8", "ab\xFF" "cd", "cd", 0, TextMatch{3, 5}},
      {"no match across a byte that is not UTF-8", "ab\xFF" "cd", "bc", 0, std::nullopt},
      {"at the end of a 70,000-character line", x70k + "Ende", "ENDE", 0,
       TextMatch{70000, 70004}},
      {"the second hit on a line", "word and word", "word", 4, TextMatch{9, 13}},
      {"nothing after the last hit", "word and word", "word", 13, std::nullopt},
      {"a start past the line", "word", "word", 10, std::nullopt},
      {"an empty text finds nothing", "word", "", 0, std::nullopt},
      {"no character is special", "a.b a+b", "A+B", 0, TextMatch{4, 7}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    store::MemoryDocument doc = OneLine(c.line);
    DocumentFinder finder(c.typed);
    EXPECT_EQ(finder.FindInLine(doc, 1, c.from), c.hit);
  }
}

TEST(DocumentFinder, StyleRunsDoNotInterruptAMatch) {
  // "bo" bold, "ld" italic, a hidden place between them: the text is one word.
  store::MemoryDocument doc =
      OneLine("bold", {Styled(0, 2, store::kBold), Styled(2, 0, store::kHidden), Styled(2, 2, store::kItalic)});
  DocumentFinder finder("BOLD");
  EXPECT_EQ(finder.FindInLine(doc, 1, 0), (TextMatch{0, 4}));
}

TEST(DocumentFinder, TextTypedAtThePromptIsReadAsCodePage437) {
  // The prompt gives code page 437 bytes: 0x82 is "é", 0x90 "É".
  EXPECT_EQ(search::PromptTextAsUtf8("caf\x82"), "café");
  // É takes two bytes in UTF-8, so the four characters end at offset 5.
  store::MemoryDocument doc = OneLine("CAFÉ");
  DocumentFinder finder(search::PromptTextAsUtf8("caf\x82"));
  EXPECT_EQ(finder.FindInLine(doc, 1, 0), (TextMatch{0, 5}));
}

// A store of 2^40 + 10 lines, each "line N", without holding them.
class HugeDocument final : public store::DocumentStore {
 public:
  static constexpr uint64_t kLines = (uint64_t{1} << 40) + 10;
  uint64_t LineCount() const override { return kLines; }
  // The text is built in a member so that a view of it outlives the call; the next call overwrites
  // it. A number outside 1..kLines gives an empty line.
  store::LineView Line(uint64_t n) override {
    text_ = n >= 1 && n <= kLines ? "line " + std::to_string(n) : "";
    return {text_, {}};
  }
  std::string_view Title() const override { return "Huge"; }
  uint64_t InfoLineCount() const override { return 0; }
  std::string_view InfoLine(uint64_t) const override { return {}; }
  uint64_t SectionCount() const override { return 0; }
  store::SectionView SectionAt(uint64_t) const override { return {}; }
  uint64_t LinkCount() const override { return 0; }
  std::string_view LinkTarget(uint64_t) const override { return {}; }

 private:
  std::string text_;
};

TEST(DocumentFinder, LineNumbersPast32Bits) {
  HugeDocument doc;
  // This is 2^40 + 7, whose low 32 bits are just 7.
  const uint64_t n = HugeDocument::kLines - 3;
  DocumentFinder finder("LINE " + std::to_string(n));
  // The number has 13 digits, so the hit ends at 5 + 13 = 18.
  EXPECT_EQ(finder.FindInLine(doc, n, 0), (TextMatch{0, 5 + std::to_string(n).size()}));
  EXPECT_EQ(finder.FindInLine(doc, n & 0xFFFFFFFFu, 0), std::nullopt);
}

}  // namespace
}  // namespace quire::testing
