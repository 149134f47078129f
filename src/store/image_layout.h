// The byte layout of the manuscript image, written once: the control record's
// fields, the six chunk slots, the fragment table, and the byte values a
// stored line gives a meaning of their own. The store's reads, the image
// writer, the image check and the dump all take their offsets and sizes from
// here, so a new field is one line below plus the code that uses it.
//
// The static_asserts at the end hold the description to itself: the record's
// fields, listed in order, cover the record from its first to its last byte
// with no gap and no overlap, and the fragment table has room for exactly one
// entry per fragment code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quire::store {

// A run of `count` entries of `width` bytes each, entry 1 at offset `at`.
// Numbers are unsigned and stored low byte first; a string entry is a length
// byte followed by room for width - 1 characters.
struct Field {
  size_t at = 0;
  size_t width = 1;
  int count = 1;

  constexpr size_t Size() const { return width * static_cast<size_t>(count); }
  constexpr size_t End() const { return at + Size(); }
  // The first byte of entry k, counted from 1.
  constexpr size_t Entry(int k) const { return at + width * static_cast<size_t>(k - 1); }
  // The characters a string entry holds at most.
  constexpr int MaxLength() const { return static_cast<int>(width) - 1; }
};

constexpr Field OneByte(size_t at) { return {at, 1, 1}; }
constexpr Field Words(size_t at, int count = 1) { return {at, 2, count}; }
constexpr Field Strings(size_t at, int max_length, int count = 1) {
  return {at, 1 + static_cast<size_t>(max_length), count};
}

// Whether `fields`, taken in order, cover the bytes from `begin` up to `end`
// exactly: each one starts where the one before it ends.
constexpr bool Tiles(std::span<const Field> fields, size_t begin, size_t end) {
  size_t at = begin;
  for (const Field& f : fields) {
    if (f.at != at) return false;
    at = f.End();
  }
  return at == end;
}

// The image's three pieces, in this order: the record, the slots, the table.
inline constexpr size_t kRecordSize = 36946;
inline constexpr size_t kSlotSize = 64512;
inline constexpr int kSlotCount = 6;

// Limits of the record's tables and strings.
inline constexpr int kMaxLines = 16800;
inline constexpr int kMaxSections = 140;
inline constexpr int kMaxMenuTitles = 56;
inline constexpr int kMaxHeadings = 3;
inline constexpr int kMaxInfoLines = 10;
inline constexpr int kTitleMax = 30;       // ManuscriptTitle
inline constexpr int kHeadingMax = 40;     // MenuHeading
inline constexpr int kMenuTitleMax = 40;   // MenuTitles
inline constexpr int kInfoLineMax = 58;    // InfoLines
inline constexpr int kMaxLeftMargin = 80;

// The control record's fields, by the record's names.
namespace field {
inline constexpr Field kReserved0 = OneByte(0);  // holds kReserved0Value
inline constexpr Field kLeftMargin = OneByte(1);
inline constexpr Field kDefaultScheme = OneByte(2);
inline constexpr Field kManuscriptTitle = Strings(3, kTitleMax);
inline constexpr Field kMenuHeadingCount = OneByte(34);
inline constexpr Field kMenuHeadings = Strings(35, kHeadingMax, kMaxHeadings);
inline constexpr Field kMenuColourSet = OneByte(158);
inline constexpr Field kMenuTitleCount = OneByte(159);
inline constexpr Field kMenuTitles = Strings(160, kMenuTitleMax, kMaxMenuTitles);
inline constexpr Field kChunkLastLine = Words(2456, kSlotCount);
inline constexpr Field kReserved2468 = Words(2468);  // holds 0
inline constexpr Field kTotalLines = Words(2470);
inline constexpr Field kLineIndex = Words(2472, kMaxLines);
inline constexpr Field kSectionCount = OneByte(36072);
inline constexpr Field kSectionTable = Words(36073, kMaxSections);
inline constexpr Field kCompressionFlag = OneByte(36353);
inline constexpr Field kInfoLineCount = OneByte(36354);
inline constexpr Field kInfoLines = Strings(36355, kInfoLineMax, kMaxInfoLines);
inline constexpr Field kOutputPermission = OneByte(36945);

// Every field in record order.
inline constexpr Field kInOrder[] = {
    kReserved0,     kLeftMargin,    kDefaultScheme,   kManuscriptTitle, kMenuHeadingCount,
    kMenuHeadings,  kMenuColourSet, kMenuTitleCount,  kMenuTitles,      kChunkLastLine,
    kReserved2468,  kTotalLines,    kLineIndex,       kSectionCount,    kSectionTable,
    kCompressionFlag, kInfoLineCount, kInfoLines,     kOutputPermission,
};
}  // namespace field

// What the reserved fields hold in every image the binder writes.
inline constexpr uint8_t kReserved0Value = 6;
inline constexpr uint16_t kReserved2468Value = 0;

// The first byte of each field as a plain offset, for code that reads or
// pokes an image's bytes one by one.
namespace offset {
inline constexpr size_t kReserved0 = field::kReserved0.at;
inline constexpr size_t kLeftMargin = field::kLeftMargin.at;
inline constexpr size_t kDefaultScheme = field::kDefaultScheme.at;
inline constexpr size_t kManuscriptTitle = field::kManuscriptTitle.at;
inline constexpr size_t kMenuHeadingCount = field::kMenuHeadingCount.at;
inline constexpr size_t kMenuHeading = field::kMenuHeadings.at;
inline constexpr size_t kMenuColourSet = field::kMenuColourSet.at;
inline constexpr size_t kMenuTitleCount = field::kMenuTitleCount.at;
inline constexpr size_t kMenuTitles = field::kMenuTitles.at;
inline constexpr size_t kChunkLastLine = field::kChunkLastLine.at;
inline constexpr size_t kReserved2468 = field::kReserved2468.at;
inline constexpr size_t kTotalLines = field::kTotalLines.at;
inline constexpr size_t kLineIndex = field::kLineIndex.at;
inline constexpr size_t kSectionCount = field::kSectionCount.at;
inline constexpr size_t kSectionTable = field::kSectionTable.at;
inline constexpr size_t kCompressionFlag = field::kCompressionFlag.at;
inline constexpr size_t kInfoLineCount = field::kInfoLineCount.at;
inline constexpr size_t kInfoLines = field::kInfoLines.at;
inline constexpr size_t kOutputPermission = field::kOutputPermission.at;
}  // namespace offset

// Stored bytes with a meaning of their own.
inline constexpr uint8_t kCarriageReturn = 13;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kLiteralLineMarker = 1;
inline constexpr uint8_t kHiddenMark = 126;
inline constexpr uint8_t kFirstFragmentCode = 127;
inline constexpr uint8_t kLastFragmentCode = 254;
enum StyleCode : uint8_t {
  kUnderlineOn = 3,
  kUnderlineOff = 4,
  kBoldOff = 5,
  kBoldOn = 6,
  kItalicOn = 16,
  kItalicOff = 17,
};
inline constexpr bool IsStyleCode(uint8_t b) {
  return b == 3 || b == 4 || b == 5 || b == 6 || b == 16 || b == 17;
}
inline constexpr bool IsStyleOn(uint8_t b) { return b == 3 || b == 6 || b == 16; }

// A tab always decodes to this many blanks; a decoded line holds at most
// kLineMax characters.
inline constexpr int kTabWidth = 8;
inline constexpr int kLineMax = 255;

// The fragment table: one entry per fragment code, in code order, each a
// length byte and room for kFragmentMax characters.
inline constexpr size_t kFragmentTableSize = 768;
inline constexpr int kFragmentMax = 5;
inline constexpr size_t kFragmentEntrySize = 1 + kFragmentMax;
inline constexpr int kFragmentCount = kLastFragmentCode - kFirstFragmentCode + 1;
// Where the entry of fragment code c begins, counted from the table's start.
constexpr size_t FragmentEntryAt(uint8_t c) {
  return kFragmentEntrySize * static_cast<size_t>(c - kFirstFragmentCode);
}

// Where each piece begins in the image.
constexpr size_t SlotAt(int k) {  // k from 1
  return kRecordSize + kSlotSize * static_cast<size_t>(k - 1);
}
inline constexpr size_t kFragmentTableAt = SlotAt(kSlotCount + 1);
inline constexpr size_t kImageSize = kFragmentTableAt + kFragmentTableSize;

static_assert(Tiles(field::kInOrder, 0, kRecordSize),
              "the record's fields must cover the record in order, without gaps or overlaps");
static_assert(kFragmentEntrySize * kFragmentCount == kFragmentTableSize,
              "the fragment table holds exactly one entry per fragment code");

}  // namespace quire::store
