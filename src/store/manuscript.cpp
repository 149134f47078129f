// The manuscript image in place: opening it, field reads, chunk, line and section lookups, titles.
#include "store/manuscript.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace quire::store {

// Each object owns one mapping of its own, made here and released in the destructor, so a copy
// never shares pages with its source.
RecordBytes::RecordBytes() {
  void* p = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  // mmap reports failure as MAP_FAILED, not as null. Throwing here leaves no finished object, so
  // the destructor never unmaps a bad address.
  if (p == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<uint8_t*>(p);
}

// Delegating first gives the copy its own mapping; the bytes are then copied into it.
RecordBytes::RecordBytes(const RecordBytes& other) : RecordBytes() {
  std::memcpy(bytes_, other.bytes_, kRecordSize);
}

RecordBytes& RecordBytes::operator=(const RecordBytes& other) {
  // Both mappings already exist, so assignment allocates nothing. memcpy needs ranges that don't
  // overlap, hence the test for self-assignment.
  if (this != &other) std::memcpy(bytes_, other.bytes_, kRecordSize);
  return *this;
}

RecordBytes::~RecordBytes() { ::munmap(bytes_, kRecordSize); }

bool operator==(const RecordBytes& a, const RecordBytes& b) {
  return std::memcmp(a.bytes_, b.bytes_, kRecordSize) == 0;
}

namespace {

// Low byte first: the bytes 0x34 0x12 give 0x1234. Joining single bytes works at odd offsets and
// on any host byte order. The offset isn't checked here, so callers check their entry number
// first.
uint16_t Read16(const ManuscriptStore& s, size_t at) {
  return static_cast<uint16_t>(s.record[at] | (s.record[at + 1] << 8));
}

// Entry k of a string field of the record copy: its length byte held to the
// field's maximum.
std::string_view FieldString(const ManuscriptStore& s, const Field& f, int k = 1) {
  // The result is a view into the record copy: later cutting, trimming or padding changes the
  // bytes beneath it, and it must not outlive the store. The caller keeps k in range.
  const size_t at = f.Entry(k);
  const int length = std::min<int>(s.record[at], f.MaxLength());
  return std::string_view(reinterpret_cast<const char*>(s.record.data() + at + 1),
                          static_cast<size_t>(length));
}

// A count byte held to its table's size.
int FieldCount(const ManuscriptStore& s, const Field& count, const Field& table) {
  return std::min<int>(s.record[count.at], table.count);
}

}  // namespace

// On failure the store is left exactly as it was. On success it holds only a span, so the caller
// must keep the image bytes alive while the store uses them.
bool OpenManuscript(ManuscriptStore& store, std::span<const uint8_t> image, std::string* error) {
  if (image.size() != kImageSize) {
    if (error)
      *error = "the manuscript image has " + std::to_string(image.size()) + " bytes, not " +
               std::to_string(kImageSize);
    return false;
  }
  store.image = image;
  std::memcpy(store.record.data(), image.data(), kRecordSize);
  // These three lines clear what an earlier image may have left, so a store can be opened again.
  store.current_chunk = 1;
  store.widest_title = 0;
  store.line_buffer.clear();
  return true;
}

uint8_t LeftMargin(const ManuscriptStore& s) {
  return std::min<uint8_t>(s.record[field::kLeftMargin.at], kMaxLeftMargin);
}
uint8_t DefaultScheme(const ManuscriptStore& s) { return s.record[field::kDefaultScheme.at]; }
std::string_view ManuscriptTitle(const ManuscriptStore& s) {
  return FieldString(s, field::kManuscriptTitle);
}
int MenuHeadingCount(const ManuscriptStore& s) {
  return FieldCount(s, field::kMenuHeadingCount, field::kMenuHeadings);
}
std::string_view MenuHeading(const ManuscriptStore& s, int k) {
  // The limit is the table's size, not the stored count, so an entry beyond MenuHeadingCount can
  // still be read.
  if (k < 1 || k > field::kMenuHeadings.count) return {};
  return FieldString(s, field::kMenuHeadings, k);
}
uint8_t MenuColourSet(const ManuscriptStore& s) { return s.record[field::kMenuColourSet.at]; }
int MenuTitleCount(const ManuscriptStore& s) {
  return FieldCount(s, field::kMenuTitleCount, field::kMenuTitles);
}
std::string_view MenuTitle(const ManuscriptStore& s, int k) {
  if (k < 1 || k > field::kMenuTitles.count) return {};
  return FieldString(s, field::kMenuTitles, k);
}
void CutMenuTitle(ManuscriptStore& s, int k, int length) {
  if (k < 1 || k > field::kMenuTitles.count) return;
  // Only the length byte changes, and it never grows: a 10-character title cut to 22 stays at 10,
  // cut to 4 becomes 4, and a negative length empties it.
  const int held = static_cast<int>(MenuTitle(s, k).size());
  s.record[field::kMenuTitles.Entry(k)] = static_cast<uint8_t>(std::clamp(length, 0, held));
}
uint16_t ChunkLastLine(const ManuscriptStore& s, int k) {
  if (k < 1 || k > field::kChunkLastLine.count) return 0;
  return Read16(s, field::kChunkLastLine.Entry(k));
}
uint16_t TotalLines(const ManuscriptStore& s) {
  return std::min<uint16_t>(Read16(s, field::kTotalLines.at), kMaxLines);
}
// The offset comes back as stored and may lie past the slot, so callers compare it with kSlotSize.
// The 0 for a bad n looks like a line at the slot's start, so n must be checked beforehand.
uint16_t LineIndex(const ManuscriptStore& s, int n) {
  if (n < 1 || n > field::kLineIndex.count) return 0;
  return Read16(s, field::kLineIndex.Entry(n));
}
int SectionCount(const ManuscriptStore& s) {
  return FieldCount(s, field::kSectionCount, field::kSectionTable);
}
uint16_t SectionTable(const ManuscriptStore& s, int k) {
  if (k < 1 || k > field::kSectionTable.count) return 0;
  return Read16(s, field::kSectionTable.Entry(k));
}
uint8_t CompressionFlag(const ManuscriptStore& s) { return s.record[field::kCompressionFlag.at]; }
int InfoLineCount(const ManuscriptStore& s) {
  return FieldCount(s, field::kInfoLineCount, field::kInfoLines);
}
std::string_view InfoLine(const ManuscriptStore& s, int k) {
  if (k < 1 || k > field::kInfoLines.count) return {};
  return FieldString(s, field::kInfoLines, k);
}
uint8_t OutputPermission(const ManuscriptStore& s) { return s.record[field::kOutputPermission.at]; }

std::string_view Fragment(const ManuscriptStore& s, uint8_t c) {
  // The code is checked before it is turned into a table offset, and the size test covers a store
  // with no image opened yet.
  if (c < kFirstFragmentCode || c > kLastFragmentCode || s.image.size() != kImageSize) return {};
  const uint8_t* entry = s.image.data() + kFragmentTableAt + FragmentEntryAt(c);
  return std::string_view(reinterpret_cast<const char*>(entry + 1),
                          std::min<size_t>(entry[0], kFragmentMax));
}

int ChunkOfLine(ManuscriptStore& s, uint16_t n) {
  int chunk = kSlotCount;
  for (int k = 1; k < kSlotCount; ++k) {
    if (n <= ChunkLastLine(s, k)) {
      chunk = k;
      break;
    }
  }
  s.current_chunk = static_cast<uint8_t>(chunk);
  return chunk;
}

namespace {

// Line n's first byte up to the end of its slot; empty where LocateLine's
// line is empty by rule (n = 0, above TotalLines, an index past the slot).
std::span<const uint8_t> LineToSlotEnd(ManuscriptStore& s, uint16_t n) {
  if (n == 0 || n > TotalLines(s) || s.image.size() != kImageSize) return {};
  // A line refused above leaves current_chunk alone; one refused below for its index has already
  // moved it.
  const int chunk = ChunkOfLine(s, n);
  const size_t start = LineIndex(s, n);
  if (start >= kSlotSize) return {};
  const uint8_t* slot = s.image.data() + SlotAt(chunk);
  // At least one byte remains here, so an empty result from this function can only mean a refused
  // line.
  return std::span<const uint8_t>(slot + start, kSlotSize - start);
}

}  // namespace

std::span<const uint8_t> LocateLine(ManuscriptStore& s, uint16_t n) {
  const std::span<const uint8_t> rest = LineToSlotEnd(s, n);
  if (rest.empty()) return rest;
  const void* cr = std::memchr(rest.data(), kCarriageReturn, rest.size());
  // Without a carriage return the line runs to the slot's end. A literal marker stays in these
  // bytes, unlike in LocateStoredLine.
  const size_t length =
      cr ? static_cast<size_t>(static_cast<const uint8_t*>(cr) - rest.data()) : rest.size();
  return rest.first(length);
}

StoredLine LocateStoredLine(ManuscriptStore& s, uint16_t n) {
  StoredLine line;
  line.bytes = LineToSlotEnd(s, n);
  if (line.bytes.empty()) return line;  // also every image of the wrong size
  line.fragments = CompressionFlag(s) != 0;
  line.fragment_table = s.image.data() + kFragmentTableAt;
  // The marker counts only when compression is set; otherwise that byte is ordinary text. Removing
  // it may leave no bytes, which End reports as the line's end.
  if (line.fragments && line.bytes[0] == kLiteralLineMarker) {
    line.fragments = false;
    line.bytes = line.bytes.subspan(1);
  }
  return line;
}

uint16_t SectionFirstLine(const ManuscriptStore& s, uint16_t current_line) {
  const int count = SectionCount(s);
  if (count == 0) return 1;
  if (current_line < SectionTable(s, 1)) return SectionTable(s, 1);
  for (int k = 1; k < count; ++k)
    if (SectionTable(s, k) <= current_line && current_line < SectionTable(s, k + 1))
      return SectionTable(s, k);
  return SectionTable(s, count);
}

uint16_t SectionLastLine(const ManuscriptStore& s, uint16_t current_line) {
  const int count = SectionCount(s);
  if (count == 0) return TotalLines(s);
  if (current_line < SectionTable(s, 1))
    return count > 1 ? static_cast<uint16_t>(SectionTable(s, 2) - 1) : TotalLines(s);
  for (int k = 1; k < count; ++k)
    if (current_line < SectionTable(s, k + 1))
      return static_cast<uint16_t>(SectionTable(s, k + 1) - 1);
  return TotalLines(s);
}

void TrimTrailingBlanks(ManuscriptStore& s, size_t at) {
  if (at >= kRecordSize) return;
  // A length byte that runs past the record is held to its end.
  size_t length = std::min<size_t>(s.record[at], kRecordSize - 1 - at);
  while (length > 0 && s.record[at + length] == ' ') --length;
  // The blanks themselves stay in the record; only the length shrinks, down to 0 for a string of
  // blanks.
  s.record[at] = static_cast<uint8_t>(length);
}

// Two passes, since padding needs the widest title of all: lengths 3 and 5 after trimming both end
// as 5. CutMenuTitle doesn't update widest_title, so only cuts made before this call count towards
// it.
void PrepareMenuTitles(ManuscriptStore& s) {
  const int count = MenuTitleCount(s);
  s.widest_title = 0;
  for (int k = 1; k <= count; ++k) {
    const size_t at = field::kMenuTitles.Entry(k);
    // Held to the field first, so that padding never leaves it.
    s.record[at] = std::min<uint8_t>(s.record[at], field::kMenuTitles.MaxLength());
    TrimTrailingBlanks(s, at);
    s.widest_title = std::max(s.widest_title, s.record[at]);
  }
  for (int k = 1; k <= count; ++k) {
    const size_t at = field::kMenuTitles.Entry(k);
    // widest_title is at most the field's maximum, so the blanks stay inside the entry and the
    // 8-bit counter cannot wrap.
    for (uint8_t length = s.record[at]; length < s.widest_title; ++length)
      s.record[at + 1 + length] = ' ';
    s.record[at] = s.widest_title;
  }
}

}  // namespace quire::store
