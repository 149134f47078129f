// The byte layout of a stored document image (format 2), shared by its
// reader here and its writer, check and dump in the binder, so that both
// sides agree on every field. All fixed-width numbers are little-endian.
//
//   header      kHeaderSize bytes (below)
//   metadata    a zstd frame; plain: records of (varint tag, varint length,
//               value): title, info lines, sections, link targets in order;
//               a reader skips tags it does not know
//   dictionary  zstd dictionary of the blocks, when kFlagDictionary
//   block index per block: varint stored size, varint plain size, varint
//               first line minus the previous block's first line, varint skip
//   blocks      each an independent zstd frame of at most kMaxBlockPlain bytes
//
// The blocks' plain bytes, one after another, are the line stream: per line
// a record of varint text length, varint run count, the runs, the text.
// Blocks are cut anywhere, so a record (a long line) may run over several.
// A block's first line is the line whose record holds its first byte, and
// skip is how many of its bytes still belong to a record begun before it
// (then that record is the first line's).
//
// A run: varint gap (begin minus the previous run's end), varint length,
// varint attributes (style flags in bits 0..15, foreground kind in bits
// 16..17, background kind in bits 18..19), then a heading level byte with
// kHeading, a varint link with kLink, and each colour's value: one byte for
// the 16 and the 256, three (r, g, b) for RGB.
//
// Versions: a reader refuses a newer major version; a newer minor version
// may add header fields (the header's size grows), metadata tags and style
// flags without a payload, which an older reader skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/document.h"

namespace quire::store::doc {

inline constexpr char kMagic[9] = "QUIREDOC";
inline constexpr uint16_t kMajorVersion = 1;
inline constexpr uint16_t kMinorVersion = 0;

// Flags: the low 16 bits are features a reader must know to read the image
// (an unknown one is refused), the high 16 bits hints it may ignore.
inline constexpr uint32_t kFlagDictionary = 1u << 0;
inline constexpr uint32_t kRequiredFlagMask = 0xFFFFu;
inline constexpr uint32_t kKnownRequiredFlags = kFlagDictionary;

inline constexpr uint32_t kMaxBlockPlain = 16384;

// Header fields: offset and width.
namespace field {
inline constexpr size_t kMagic = 0;              // 8
inline constexpr size_t kMajor = 8;              // 2
inline constexpr size_t kMinor = 10;             // 2
inline constexpr size_t kFlags = 12;             // 4
inline constexpr size_t kHeaderSize = 16;        // 4
inline constexpr size_t kBlockPlainMax = 20;     // 4: the largest block's plain size
inline constexpr size_t kImageSize = 24;         // 8
inline constexpr size_t kLineCount = 32;         // 8
inline constexpr size_t kPlainTotal = 40;        // 8: the line stream's bytes
inline constexpr size_t kMetadataOffset = 48;    // 8
inline constexpr size_t kMetadataStored = 56;    // 8
inline constexpr size_t kMetadataPlain = 64;     // 8
inline constexpr size_t kDictionaryOffset = 72;  // 8
inline constexpr size_t kDictionarySize = 80;    // 8
inline constexpr size_t kIndexOffset = 88;       // 8
inline constexpr size_t kIndexSize = 96;         // 8
inline constexpr size_t kBlockCount = 104;       // 8
inline constexpr size_t kBlocksOffset = 112;     // 8
}  // namespace field
inline constexpr size_t kHeaderSize = 120;

// Metadata tags.
enum Tag : uint64_t {
  kTagTitle = 1,      // the title's bytes
  kTagInfoLine = 2,   // one info line's bytes
  kTagSection = 3,    // varint first line, level byte, the title's bytes
  kTagLink = 4,       // one link target's bytes
};

// Attribute word of a run.
inline constexpr int kForegroundShift = 16;
inline constexpr int kBackgroundShift = 18;

// A zstd frame expands at most this many times: a block of at most 128 KB
// costs at least four stored bytes. A larger plain size is damage.
inline constexpr uint64_t kMaxExpansion = 32768;

inline void PutLittle(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

inline void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Bounded reads from a byte range: a read past its end, or a varint of more
// than ten bytes or above 64 bits, sets failed and gives 0, so that a parse
// runs to its end and then looks once.
struct Cursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool failed = false;

  Cursor() = default;
  Cursor(const uint8_t* d, size_t n) : data(d), size(n) {}
  explicit Cursor(std::string_view s)
      : data(reinterpret_cast<const uint8_t*>(s.data())), size(s.size()) {}

  size_t left() const { return size - at; }
  bool done() const { return at >= size; }

  uint8_t Byte() {
    if (at >= size) {
      failed = true;
      return 0;
    }
    return data[at++];
  }
  uint64_t Varint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= size) break;
      const uint8_t b = data[at++];
      if (shift == 63 && b > 1) break;
      value |= uint64_t{b & 0x7Fu} << shift;
      if (!(b & 0x80)) return value;
    }
    failed = true;
    return 0;
  }
  // The next n bytes, or an empty view (and failed) when fewer are left.
  std::string_view Bytes(uint64_t n) {
    if (n > left()) {
      failed = true;
      at = size;
      return {};
    }
    std::string_view v(reinterpret_cast<const char*>(data + at), static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return v;
  }
};

inline uint64_t ReadLittle(const uint8_t* p, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Appends line's record (its runs must be well-formed).
void PutLineRecord(std::string& out, const DocumentLine& line);

// Reads a record's head at the cursor: the text's length and the runs (into
// *runs), leaving the cursor at the text. False when the record is cut off
// or malformed (then *runs means nothing). Style flags a later version added
// without a payload are dropped; the runs are not checked against the rules.
bool ReadLineRecordHead(Cursor& c, uint64_t* text_size, std::vector<StyleRun>* runs);

}  // namespace quire::store::doc
