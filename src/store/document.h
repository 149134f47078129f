// The document model: lines of UTF-8 text with their style runs kept beside
// the text, sections, a title, info lines and link targets. Every byte of a
// line is itself (a tilde is a tilde, a byte that is not UTF-8 stays that
// byte); there is no limit on a line's length or the number of lines but
// memory. Line numbers count from 1 and are 64-bit; the tables (sections,
// info lines, link targets) are indexed from 0.
//
// DocumentStore is the one reading interface of the store: the model in
// memory (MemoryDocument, what the import builds for an opened document) and
// a stored image (DocumentImage, document_image.h) both offer it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire::store {

// A foreground or background colour as piped text sets it with SGR: none
// (the terminal's own), one of the 16 basic colours (0-7 as SGR 30-37, 8-15
// as SGR 90-97), one of the 256 indexed colours, or a 24-bit RGB colour.
struct Colour {
  enum class Kind : uint8_t { kNone = 0, kBasic = 1, kIndexed = 2, kRgb = 3 };
  Kind kind = Kind::kNone;
  uint8_t index = 0;  // kBasic (0..15) and kIndexed (0..255)
  uint8_t r = 0, g = 0, b = 0;  // kRgb

  static Colour Basic(uint8_t i) { return {Kind::kBasic, i, 0, 0, 0}; }
  static Colour Indexed(uint8_t i) { return {Kind::kIndexed, i, 0, 0, 0}; }
  static Colour Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return {Kind::kRgb, 0, red, green, blue};
  }
  bool operator==(const Colour&) const = default;
};

// Style flags of a run; several combine.
enum StyleFlag : uint16_t {
  kBold = 1u << 0,
  kItalic = 1u << 1,
  kUnderline = 1u << 2,
  kStrikethrough = 1u << 3,
  kCode = 1u << 4,
  kHeading = 1u << 5,  // with heading_level 1..kMaxHeadingLevel
  kHidden = 1u << 6,   // a hidden place: never shown, written or printed, found by a search
  kLink = 1u << 7,     // with link, an index into the document's link targets
  // On any run of a line: the line is kept on one row, chopped at the pane's
  // edge and moved sideways as a whole, never wrapped (a table's box lines).
  // It changes nothing of how the run's text looks.
  kNoWrap = 1u << 8,
};
inline constexpr uint16_t kKnownStyleFlags = 0x1FF;
inline constexpr uint8_t kMaxHeadingLevel = 6;

// One run of bytes [begin, begin + length) of a line's text and how it looks.
// The runs of a line are ordered by begin and do not overlap; a byte outside
// every run is plain text. A run of length 0 is a place (hidden only), at
// `begin`, which may equal the text's length.
struct StyleRun {
  uint64_t begin = 0;
  uint64_t length = 0;
  uint16_t flags = 0;
  uint8_t heading_level = 0;  // 1..6 with kHeading, else 0
  uint64_t link = 0;          // with kLink, else 0
  Colour foreground;
  Colour background;

  uint64_t end() const { return begin + length; }
  bool operator==(const StyleRun&) const = default;
};

struct DocumentLine {
  std::string text;             // UTF-8, any byte kept as it is
  std::vector<StyleRun> runs;
  bool operator==(const DocumentLine&) const = default;
};

// A section begins at first_line and runs up to the next section's first
// line; lines before the first section count as part of it.
struct Section {
  uint64_t first_line = 1;
  std::string title;    // may be empty: a section without a menu entry
  uint8_t level = 1;    // 1..kMaxHeadingLevel, 1 the outermost
  bool operator==(const Section&) const = default;
};

struct Document {
  std::string title;
  std::vector<std::string> info_lines;
  std::vector<Section> sections;       // first lines never decrease
  std::vector<std::string> links;      // link targets, indexed by StyleRun::link
  std::vector<DocumentLine> lines;     // line n is lines[n - 1]
  bool operator==(const Document&) const = default;
};

// Whether a link target is an address with a scheme ("https://...",
// "mailto:..."), which a terminal can open, rather than a place in or beside
// the document.
bool IsAddressWithScheme(std::string_view target);

// What is wrong with one line's runs against a text of text_size bytes and
// link_count link targets, or empty when they are well-formed: ordered, not
// overlapping, inside the text, only known flags, a heading level exactly
// with kHeading, a link index below link_count exactly with kLink (else 0),
// colours of a known kind with a basic index below 16, length 0 only for a
// hidden place.
std::string RunFault(std::span<const StyleRun> runs, uint64_t text_size, uint64_t link_count);

// Every rule of a well-formed document (the runs of each line as RunFault,
// sections in order and inside 1..line count, levels 1..6), one message per
// fault with its line or table entry; empty when it is well-formed.
std::vector<std::string> DocumentFaults(const Document& d);

// A line as a store hands it out. The views stay valid until the next call
// of Line on the same store (a stored image may overwrite its buffers then).
struct LineView {
  std::string_view text;
  std::span<const StyleRun> runs;
};

// The one text a store's lines are read from, for a search that runs over
// many lines at once; see DocumentStore::ContiguousLines.
struct ContiguousText {
  std::string_view text;   // empty: the store has no such text
  uint64_t piece = 0;      // the length past which a line is handed out in pieces
};

struct SectionView {
  uint64_t first_line = 1;
  std::string_view title;
  uint8_t level = 1;
};

// The store's one reading interface for documents. Everything it hands out
// keeps the document's invariants (DocumentFaults), so a caller never checks
// a run or a section.
class DocumentStore {
 public:
  virtual ~DocumentStore() = default;

  virtual uint64_t LineCount() const = 0;
  // Whether LineCount is the whole document's: false while the lines past
  // it are still being counted (the count then only grows).
  virtual bool LineCountFinal() const { return true; }
  // While the count is not final: a guess at the whole count, from the lines
  // counted so far and the bytes they took, so that what is laid out for the
  // count's digits rarely changes when it comes; and how far into the text
  // line n ends, as a share of its bytes (0..1), which stands for the line
  // share until then. A share below 0: the store cannot tell.
  virtual uint64_t LineCountGuess() const { return LineCount(); }
  virtual double ShareOfBytesAfter(uint64_t) { return -1; }
  // Line n, 1..LineCount; any other n gives the empty line. Not const: a
  // stored image decodes and caches blocks.
  virtual LineView Line(uint64_t n) = 0;

  virtual std::string_view Title() const = 0;
  virtual uint64_t InfoLineCount() const = 0;
  virtual std::string_view InfoLine(uint64_t k) const = 0;  // k < InfoLineCount
  virtual uint64_t SectionCount() const = 0;
  virtual SectionView SectionAt(uint64_t k) const = 0;      // k < SectionCount
  virtual uint64_t LinkCount() const = 0;
  virtual std::string_view LinkTarget(uint64_t k) const = 0;  // k < LinkCount

  // A store whose lines are views into one contiguous text hands that text
  // out here, so that a search may run over many lines at once; every other
  // store gives none (the default). What a store that gives one promises:
  // its lines follow one another in the text, each ended by an LF (the last
  // one may have none); Line(n) hands out a line as a view into the text
  // (its data points there) unless the line holds ESC or BS, which are
  // decoded as terminal text; a CR before the LF is left out; a line longer
  // than `piece` bytes is handed out as several lines of `piece` bytes, the
  // last with the rest. The text stays valid until the store changes.
  virtual ContiguousText ContiguousLines() const { return {}; }
};

// The section that holds line n: the last section whose first line is at
// or before n, or section 0 for a line before every section. Only for a
// store with at least one section.
uint64_t SectionOfLine(const DocumentStore& s, uint64_t n);

// The first and last line of the section that holds line n; with no
// sections, the whole document.
struct LineRange {
  uint64_t first = 1;
  uint64_t last = 0;
};
LineRange SectionLines(const DocumentStore& s, uint64_t n);

// The model in memory behind the reading interface. It hands out what the
// document holds as it is: the builder of the document keeps it well-formed
// (DocumentFaults tells).
class MemoryDocument final : public DocumentStore {
 public:
  MemoryDocument() = default;
  explicit MemoryDocument(Document d) : doc_(std::move(d)) {}

  // The document itself, for the import to fill and for lines added later.
  Document& document() { return doc_; }
  const Document& document() const { return doc_; }

  uint64_t LineCount() const override { return doc_.lines.size(); }
  LineView Line(uint64_t n) override;
  std::string_view Title() const override { return doc_.title; }
  uint64_t InfoLineCount() const override { return doc_.info_lines.size(); }
  std::string_view InfoLine(uint64_t k) const override;
  uint64_t SectionCount() const override { return doc_.sections.size(); }
  SectionView SectionAt(uint64_t k) const override;
  uint64_t LinkCount() const override { return doc_.links.size(); }
  std::string_view LinkTarget(uint64_t k) const override;

 private:
  Document doc_;
};

// Reads a whole store back into a model (the dump, the tests, a check).
Document ReadWholeDocument(DocumentStore& s);

}  // namespace quire::store
