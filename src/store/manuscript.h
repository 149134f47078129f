// The manuscript image in place: the lookups on the control record, the six
// chunk slots and the fragment table (laid out in image_layout.h), and the
// line decoder. The store reads the image bytes where they lie and keeps its own
// writable copy of the control record only; nothing is unpacked or indexed.
//
// The image is trusted for meaning, never for memory safety: every read is
// bounded by the image, every count by its table, every string by its field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/pstring.h"
#include "store/image_layout.h"

namespace quire::store {

enum class DecodeMode { kSearch, kOutput };

// The store's writable copy of the control record, kRecordSize bytes, zero
// until written. Its bytes are an anonymous mapping of their own rather than
// part of the store: a session that reads a document, not a manuscript, never
// writes them, and untouched pages of a mapping are never made, where tens of
// kilobytes zeroed in place were made before a document's first screen.
class RecordBytes {
 public:
  RecordBytes();
  RecordBytes(const RecordBytes& other);
  RecordBytes& operator=(const RecordBytes& other);
  ~RecordBytes();

  uint8_t& operator[](size_t at) { return bytes_[at]; }
  uint8_t operator[](size_t at) const { return bytes_[at]; }
  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  static constexpr size_t size() { return kRecordSize; }
  const uint8_t* begin() const { return bytes_; }
  const uint8_t* end() const { return bytes_ + kRecordSize; }
  friend bool operator==(const RecordBytes& a, const RecordBytes& b);

 private:
  uint8_t* bytes_;
};

struct ManuscriptStore {
  std::span<const uint8_t> image;              // the whole image, read-only
  RecordBytes record;                          // the store's writable copy
  uint8_t current_chunk = 1;                   // the current TextChunk
  uint8_t widest_title = 0;                    // WidestTitle
  PString line_buffer;                         // LineBuffer
};

// Points the store at an image of exactly kImageSize bytes and copies its
// control record; chunk 1 becomes current. False (with a message) when the
// size is wrong; nothing else is checked.
bool OpenManuscript(ManuscriptStore& store, std::span<const uint8_t> image, std::string* error);

// The colour schemes a DefaultScheme may name: 0 .. kSchemeCount - 1.
inline constexpr int kSchemeCount = 19;

// Field reads by the record's names. Counts are held at their table's
// maximum, strings at their field's maximum, so no read leaves its field.
uint8_t LeftMargin(const ManuscriptStore& s);      // at most 80
uint8_t DefaultScheme(const ManuscriptStore& s);   // raw, may name no scheme
std::string_view ManuscriptTitle(const ManuscriptStore& s);
int MenuHeadingCount(const ManuscriptStore& s);
std::string_view MenuHeading(const ManuscriptStore& s, int k);  // k from 1
uint8_t MenuColourSet(const ManuscriptStore& s);   // raw
int MenuTitleCount(const ManuscriptStore& s);      // at most 56
std::string_view MenuTitle(const ManuscriptStore& s, int k);    // k from 1
// Shortens title k in the record copy (the section menu's cut to 22).
void CutMenuTitle(ManuscriptStore& s, int k, int length);
uint16_t ChunkLastLine(const ManuscriptStore& s, int k);        // k 1..6
uint16_t TotalLines(const ManuscriptStore& s);     // at most 16,800
uint16_t LineIndex(const ManuscriptStore& s, int n);            // n 1..16,800
int SectionCount(const ManuscriptStore& s);        // at most 140
uint16_t SectionTable(const ManuscriptStore& s, int k);         // k from 1
uint8_t CompressionFlag(const ManuscriptStore& s);
int InfoLineCount(const ManuscriptStore& s);       // at most 10
std::string_view InfoLine(const ManuscriptStore& s, int k);     // k from 1
uint8_t OutputPermission(const ManuscriptStore& s);
// The characters of the fragment code c (127..254): its length byte held to
// 0..kFragmentMax characters.
std::string_view Fragment(const ManuscriptStore& s, uint8_t c);

// The chunk (1..6) that holds line n; it becomes the current chunk.
int ChunkOfLine(ManuscriptStore& s, uint16_t n);

// Line n's stored bytes, up to but not including its carriage return: from
// LineIndex[n] in slot ChunkOfLine(n), ending at the first carriage return or
// at the slot's end. Empty for n = 0, n above TotalLines, or an index at or
// past the slot's end.
std::span<const uint8_t> LocateLine(ManuscriptStore& s, uint16_t n);

// How one stored byte of a line is taken: the classes of the line format.
enum class ByteClass : uint8_t { kPlain, kTabStop, kFragment, kStyle, kHidden };

// The class of every byte value, without and with fragment codes in force.
constexpr std::array<ByteClass, 256> MakeByteClasses(bool fragments) {
  std::array<ByteClass, 256> classes{};
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<uint8_t>(v);
    ByteClass c = ByteClass::kPlain;
    if (b == kTab)
      c = ByteClass::kTabStop;
    else if (IsStyleCode(b))
      c = ByteClass::kStyle;
    else if (b == kHiddenMark)
      c = ByteClass::kHidden;
    else if (fragments && b >= kFirstFragmentCode && b <= kLastFragmentCode)
      c = ByteClass::kFragment;
    classes[static_cast<size_t>(v)] = c;
  }
  return classes;
}
inline constexpr std::array<std::array<ByteClass, 256>, 2> kByteClasses = {
    MakeByteClasses(false), MakeByteClasses(true)};

// A line's stored bytes after its literal marker, and whether fragment codes
// apply to it (CompressionFlag set and the line not literal). `bytes` runs to
// the end of the line's slot; the line ends at the first carriage return in
// it (End), so that a caller walks the line once, finding its end as it goes.
// `fragment_table` is the image's table, held so that a walk over the line
// expands a fragment code without going back to the store.
struct StoredLine {
  std::span<const uint8_t> bytes;
  bool fragments = false;
  const uint8_t* fragment_table = nullptr;  // kFragmentTableSize bytes when fragments

  bool End(size_t i) const { return i >= bytes.size() || bytes[i] == kCarriageReturn; }

  ByteClass Classify(uint8_t b) const { return kByteClasses[fragments ? 1 : 0][b]; }

  // The characters of a byte of class kFragment: its length byte held to
  // 0..kFragmentMax.
  std::string_view FragmentOf(uint8_t b) const {
    const uint8_t* entry = fragment_table + FragmentEntryAt(b);
    return std::string_view(reinterpret_cast<const char*>(entry + 1),
                            entry[0] < kFragmentMax ? entry[0] : kFragmentMax);
  }
};

// Line n where LocateLine finds it, with its literal marker taken off, not
// yet searched for its end.
StoredLine LocateStoredLine(ManuscriptStore& s, uint16_t n);

// The section that holds current_line (the view's CurrentLine).
uint16_t SectionFirstLine(const ManuscriptStore& s, uint16_t current_line);
uint16_t SectionLastLine(const ManuscriptStore& s, uint16_t current_line);

// Trims and pads the menu titles in the record copy and sets widest_title.
void PrepareMenuTitles(ManuscriptStore& s);
// Shortens the string whose length byte is at record offset `at` by its
// trailing blanks.
void TrimTrailingBlanks(ManuscriptStore& s, size_t at);

// Decodes line n into s.line_buffer (at most 255 characters).
void DecodeLine(ManuscriptStore& s, uint16_t n, DecodeMode mode);

}  // namespace quire::store
