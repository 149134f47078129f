// Unicode text as a terminal shows it: a UTF-8 line walked grapheme cluster
// by grapheme cluster, each with its byte range, its width in columns and the
// form it is shown in; the width of a text and its cut at a column; case
// folding for case-insensitive search, with the way back to the original
// bytes. Character properties, widths and grapheme breaks come from utf8proc.
//
// What never reaches a terminal raw, and how it shows instead:
//   - a byte that is not part of a well-formed UTF-8 character (a stray
//     continuation byte, an overlong form, a surrogate, a code point past
//     10FFFFh, a sequence cut short) is a cluster of its own, shown "\xNN"
//     (4 columns), so the line's bytes stay all there and visible;
//   - C0 controls (but the tab) and DEL show in caret notation, "^A", "^[",
//     "^?" (2 columns), the form terminals and editors use for them;
//   - C1 controls and the line and paragraph separators show as "\u0085",
//     "\u2028" (6 columns): they have no caret form, and "\xNN" stays for the
//     bytes that are not characters;
//   - format characters that stand alone (zero-width space, word joiner,
//     byte order mark, soft hyphen, the bidirectional marks, embeddings and
//     isolates, a lone joiner or variation selector) show as nothing and take
//     no column: they have no glyph, and text shows in stored order, so
//     leaving them out loses nothing on screen and keeps the cells exact;
//   - a combining mark with no base (at the start of a line, after a tab or
//     a control) shows on a dotted circle, U+25CC, one column, as Unicode
//     shows marks in isolation; sent alone it would land on the cell before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

// The length of the well-formed UTF-8 character at text[pos] (1 to 4) with
// its code point in c, or 0 when the bytes at pos are not one (c is then
// left as it was). pos must be inside text.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& c);

// Whether every byte of text belongs to a well-formed UTF-8 character.
bool IsValidUtf8(std::string_view text);

// Whether c is a capital letter (an upper-case or title-case letter).
bool IsCapitalLetter(char32_t c);

// How a cluster is shown.
enum class ClusterKind : uint8_t {
  kText,      // its own bytes
  kTab,       // a tab: width 0 here, the caller expands it
  kControl,   // a C0 control or DEL: "^X"
  kInvalid,   // one byte that is not part of a character: "\xNN"
  kEscape,    // a C1 control or a line or paragraph separator: "\uNNNN"
  kLoneMark,  // combining marks without a base: on a dotted circle
  kHidden,    // format characters alone: nothing, no column
};

// One grapheme cluster of a line: text[begin, end) and its columns.
struct Cluster {
  std::size_t begin = 0;
  std::size_t end = 0;
  int width = 0;
  ClusterKind kind = ClusterKind::kText;
};

// The widths of the visible forms.
inline constexpr int kControlWidth = 2;
inline constexpr int kInvalidWidth = 4;
inline constexpr int kEscapeWidth = 6;
inline constexpr std::string_view kDottedCircle = "\xE2\x97\x8C";

// Whether eight bytes (a word read from text) are all printable ASCII
// (0x20..0x7E): none has its top bit, none is below 0x20, none is DEL.
inline bool IsPrintableAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
  const uint64_t del = w ^ (0x7f * kOnes);
  return ((w & kTops) | ((w - 0x20 * kOnes) & ~w & kTops) | ((del - kOnes) & ~del & kTops)) == 0;
}

// Whether every byte is printable ASCII (0x20..0x7E): each is then a
// cluster of its own, one column wide, and stands for its own glyph.
bool IsPrintableAscii(std::string_view text);

// Walks text cluster by cluster from a cluster boundary (the start, or an
// end a walk reported). Extended grapheme clusters: combining marks,
// joiners, variation selectors, emoji modifiers and ZWJ sequences join
// their base, regional indicators pair into flags, Hangul jamo into
// syllables. A text cluster is 1 or 2 columns wide: the utf8proc widths of
// its code points added up and capped at 2 (East Asian ambiguous counts 1,
// wide and emoji characters 2, marks and format characters 0), and 2 for a
// narrow base asking for emoji presentation (U+FE0F). Nothing is allocated.
class ClusterWalker {
 public:
  explicit ClusterWalker(std::string_view text, std::size_t from = 0)
      : text_(text), pos_(from) {}
  // The next cluster into c; false at the end of the text.
  bool Next(Cluster& c);
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// Appends the bytes that show cluster c of text on a terminal: the cluster
// itself for text, its visible form otherwise, nothing for a tab or a hidden
// cluster. Never a control byte.
void AppendShown(std::string& out, std::string_view text, const Cluster& c);

// The columns text takes from its start, each tab reaching the next multiple
// of tab_size (at least 1) counted from the start of text.
std::size_t TextWidth(std::string_view text, int tab_size = 8);

// Where text is cut at a column: text[0, byte) takes `column` columns, all
// left of the cut. When a cluster (a wide character, a tab, an escape)
// begins left of the cut and ends right of it, it `straddles`: it begins at
// byte, and the text goes on after it at resume_byte, resume_column. A pane
// whose right edge is the cut shows text[0, byte) and blanks up to the cut;
// a pane scrolled to begin at the cut shows resume_column - cut blanks, then
// text from resume_byte. Without a straddler resume_* equal byte and column.
// Clusters of no width just after the cut fall on its right.
struct ColumnCut {
  std::size_t byte = 0;
  std::size_t column = 0;
  bool straddles = false;
  std::size_t resume_byte = 0;
  std::size_t resume_column = 0;
};
ColumnCut CutAtColumn(std::string_view text, std::size_t cut, int tab_size = 8);

// A text case-folded for case-insensitive literal search, with the map back
// to the bytes it was folded from. Full Unicode case folding (utf8proc's
// CASEFOLD): letters fold to their lower-case form, and some characters fold
// to several ("ß" and "ẞ" to "ss", "ﬁ" to "fi", "İ" to "i" and U+0307), so
// "STRASSE", "strasse" and "Straße" fold alike. Bytes that are not UTF-8
// and characters without a folding stay as they are. Not normalised:
// "é" as one character and as "e" with U+0301 fold apart.
class FoldedText {
 public:
  // Folds text, reusing this object's storage (no allocation once it has
  // held a text as long).
  void Fold(std::string_view text);

  const std::string& Text() const { return text_; }
  std::size_t OriginalSize() const { return original_size_; }
  // True when every folded byte stands where its original byte stands (each
  // character folded to one character of its own length, as in ASCII,
  // Cyrillic or Greek text without final folds of several characters).
  bool SameOffsets() const { return expansions_.empty(); }

  // The original bytes that folded bytes [begin, end) come from, widened to
  // whole original characters; whole_characters is false when a widening
  // was needed: the range began or ended inside the folding of a character
  // that folds to several ("s" of the "ss" that "ß" folds to).
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool whole_characters = true;
  };
  Range ToOriginal(std::size_t begin, std::size_t end) const;
  // The folded offset where the first original character at or after
  // original offset `original` begins.
  std::size_t ToFolded(std::size_t original) const;

 private:
  // A character whose folding is not one character of its own length:
  // folded bytes [folded, folded_end) come from original [original,
  // original_end). Between two of them offsets shift by a constant.
  struct Expansion {
    std::size_t folded;
    std::size_t folded_end;
    std::size_t original;
    std::size_t original_end;
  };
  std::string text_;
  std::vector<Expansion> expansions_;
  std::size_t original_size_ = 0;
};

}  // namespace quire
