// Documents for the tests of the document model and its stored image: text
// of many scripts, bytes that are not UTF-8, every style and colour, long
// lines, and random documents drawn from all of them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <functional>

#include <zstd.h>

#include "store/document.h"
#include "store/document_image.h"
#include "store/document_layout.h"

namespace quire::testing {

// Pieces of text a line is made of: scripts, marks, emoji, tildes, tabs and
// control bytes, and byte runs that are not UTF-8 (a lone continuation
// byte, a cut sequence, an overlong form, a surrogate, bytes above F4).
inline const std::vector<std::string>& TextPieces() {
  // Built once and returned by reference, so the pieces outlive each call. The piece with a NUL
  // inside needs its length of 8 given, or it would end at "nul".
  static const std::vector<std::string> pieces = {
      "plain ASCII words ",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80",  // Привет мир
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",          // Καλημέρα
      "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC",                              // 中文文本
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",                                          // 한국어
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA",                              // ひらがな
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                                              // שלום
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",                                      // مرحبا
      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",      // नमस्ते
      "\xE0\xB4\xAE\xE0\xB4\xB2\xE0\xB4\xAF\xE0\xB4\xBE\xE0\xB4\xB3\xE0\xB4\x82",      // മലയാളം
      "\xC5\x81ukasz",                                                                  // Łukasz
      "e\xCC\x81 a\xCC\x8A\xCC\xB1",                                                    // combining marks
      "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",  // emoji
      "cd ~/src && make ~",
      "\ttab\t",
      std::string("nul\0byte", 8),
      "\x1B[31mescape\x1B[0m \x7F \r",
      "\x80", "\xBF\xBF", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF5\xFF\xFE", "\xF0\x9F\x98",
  };
  return pieces;
}

// Gives 276 colours: the default, 16 basic, 256 indexed and three RGB values. The counters are int
// because a uint8_t could never reach 256 and end the loop.
inline std::vector<store::Colour> EveryColour() {
  std::vector<store::Colour> colours = {store::Colour{}};
  for (int i = 0; i < 16; ++i) colours.push_back(store::Colour::Basic(static_cast<uint8_t>(i)));
  for (int i = 0; i < 256; ++i) colours.push_back(store::Colour::Indexed(static_cast<uint8_t>(i)));
  colours.push_back(store::Colour::Rgb(0, 0, 0));
  colours.push_back(store::Colour::Rgb(255, 255, 255));
  colours.push_back(store::Colour::Rgb(18, 52, 86));
  return colours;
}

// Makes documents from a single random generator, so the seed and the order of the calls decide
// the result. Adding or moving one draw changes what comes after it, also in later calls on the
// same object.
class DocumentMaker {
 public:
  explicit DocumentMaker(uint32_t seed) : rng_(seed) {}

  // Gives 0 to n - 1, and 0 for n = 0 without dividing by zero or using up a draw.
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }

  // Joined pieces can form a character neither holds alone: the cut "\xE2\x82" followed by "\x80"
  // is valid UTF-8. Do not judge a text by its pieces.
  std::string Text(size_t pieces) {
    std::string text;
    for (size_t i = 0; i < pieces; ++i) text += TextPieces()[Below(TextPieces().size())];
    return text;
  }

  store::Colour AnyColour() {
    switch (Below(4)) {
      case 0: return {};
      case 1: return store::Colour::Basic(static_cast<uint8_t>(Below(16)));
      case 2: return store::Colour::Indexed(static_cast<uint8_t>(Below(256)));
      default:
        // C++ leaves the order of these three calls open, so the seed alone does not fix which
        // draw becomes red.
        return store::Colour::Rgb(static_cast<uint8_t>(Below(256)), static_cast<uint8_t>(Below(256)),
                                  static_cast<uint8_t>(Below(256)));
    }
  }

  // Well-formed runs over a text: ordered, apart, some of them hidden places.
  std::vector<store::StyleRun> Runs(uint64_t text_size, uint64_t links) {
    std::vector<store::StyleRun> runs;
    uint64_t at = 0;
    // The position may step past the text's end after a run. Stopping there keeps the unsigned
    // subtraction below from wrapping.
    while (at <= text_size && runs.size() < 40) {
      store::StyleRun r;
      // The text's end itself may be drawn, since a hidden place of no length can stand there.
      // Positions count bytes, so a run may cut a character.
      r.begin = at + Below(text_size - at + 1);
      if (Below(6) == 0) {
        r.length = 0;
        r.flags = store::kHidden;
      } else {
        // A run with length needs at least one byte after its beginning, and here there is none.
        if (r.begin == text_size) break;
        r.length = 1 + Below(text_size - r.begin);
        r.flags = static_cast<uint16_t>(Below(256));
        if (r.length > 0 && r.flags == 0) r.flags = store::kBold;
        // Without links there is no valid index for a link run to carry.
        if (links == 0) r.flags &= static_cast<uint16_t>(~store::kLink);
        r.foreground = AnyColour();
        r.background = AnyColour();
      }
      if (r.flags & store::kHeading) r.heading_level = static_cast<uint8_t>(1 + Below(6));
      if (r.flags & store::kLink) r.link = Below(links);
      if (r.length == 0 && !(r.flags & store::kHidden)) r.flags |= store::kHidden;
      runs.push_back(r);
      // The next run begins at least where this one ends. In a text of 10 bytes, a run at 4 of
      // length 3 ends at 7; a gap of 1 lets the next begin anywhere from 8 to 10.
      at = r.end() + Below(3);
      if (Below(4) == 0) break;
    }
    return runs;
  }

  store::Document Random(size_t line_count) {
    store::Document d;
    d.title = Text(1 + Below(3));
    // The count is drawn once, when the loop starts, and then counted down. The links must be
    // complete before the lines, whose runs point into them by index.
    for (uint64_t i = Below(5); i > 0; --i) d.info_lines.push_back(Text(Below(4)));
    for (uint64_t i = Below(6); i > 0; --i) d.links.push_back("https://example.org/" + Text(1));
    for (size_t n = 0; n < line_count; ++n) {
      store::DocumentLine line;
      if (Below(5) != 0) line.text = Text(Below(12));
      if (Below(2) == 0) line.runs = Runs(line.text.size(), d.links.size());
      d.lines.push_back(std::move(line));
    }
    uint64_t first = 1;
    for (uint64_t i = Below(8); i > 0 && line_count > 0; --i) {
      // Section starts never go back but may repeat, and are held to the last line. With 10 lines
      // each step is 0 to 3.
      first = std::min<uint64_t>(line_count, first + Below(line_count / 4 + 2));
      d.sections.push_back({first, Below(3) == 0 ? "" : Text(1), static_cast<uint8_t>(1 + Below(6))});
    }
    return d;
  }

 private:
  std::mt19937 rng_;
};

// A line of `characters` characters of two bytes each (Cyrillic), styled
// in a run every 1,000 characters.
inline store::DocumentLine LongLine(size_t characters) {
  store::DocumentLine line;
  line.text.reserve(2 * characters);
  for (size_t i = 0; i < characters; ++i) line.text += (i % 7 == 6) ? "\xD0\x91" : "\xD0\xB6";
  // Positions are bytes: 2,000 bytes are 1,000 characters and a run covers ten. Both are even, so
  // no character is cut. A line of 70,000 characters gets 70 runs.
  for (uint64_t at = 0; at + 20 <= line.text.size(); at += 2000)
    line.runs.push_back({at, 20, store::kBold, 0, 0, store::Colour::Indexed(static_cast<uint8_t>(at % 256)), {}});
  return line;
}

// Overwrites `width` bytes in place, low byte first, and drops higher ones; the image must already
// reach past them.
inline void Put(std::vector<uint8_t>& image, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The image with its block index rewritten by `change`, the regions after
// the index moved to match.
namespace doc = store::doc;
using Change = std::function<void(std::vector<store::BlockEntry>&)>;

inline std::vector<uint8_t> WithIndex(const std::vector<uint8_t>& image, const Change& change) {
  store::DocumentHeader h;
  std::vector<store::BlockEntry> blocks;
  EXPECT_TRUE(store::ReadDocumentHeader(image, &h, nullptr));
  EXPECT_TRUE(store::ReadBlockIndex(image, h, &blocks, nullptr));
  change(blocks);
  std::string index;
  uint64_t previous = 0;
  for (const store::BlockEntry& e : blocks) {
    doc::PutVarint(index, e.stored_size);
    doc::PutVarint(index, e.plain_size);
    // First lines are stored as differences: 1, 4, 9 becomes 1, 3, 5. A change that puts them out
    // of order gives a wrapped, very large number here.
    doc::PutVarint(index, e.first_line - previous);
    doc::PutVarint(index, e.skip);
    previous = e.first_line;
  }
  // The writer puts the index right before the blocks.
  EXPECT_EQ(h.index_offset + h.index_size, h.blocks_offset);
  std::vector<uint8_t> out(image.begin(), image.begin() + static_cast<ptrdiff_t>(h.index_offset));
  out.insert(out.end(), index.begin(), index.end());
  const uint64_t blocks_offset = out.size();
  out.insert(out.end(), image.begin() + static_cast<ptrdiff_t>(h.blocks_offset), image.end());
  // Only the fields that depend on the index's length are renewed. The header's block count stays,
  // so a change that adds or removes entries makes the two disagree.
  Put(out, doc::field::kIndexSize, index.size(), 8);
  Put(out, doc::field::kBlocksOffset, blocks_offset, 8);
  Put(out, doc::field::kImageSize, out.size(), 8);
  return out;
}

// An image of records as given, well-formed or not, without metadata: the
// records cut into blocks of `block` bytes as they come, each compressed.
inline std::vector<uint8_t> ImageOfRecords(const std::vector<std::string>& records, uint32_t block) {
  namespace doc = store::doc;
  std::string index, blocks, current;
  uint64_t plain_total = 0, previous_line = 0, first_line = 0, skip = 0, count = 0;
  auto flush = [&] {
    // compressBound gives room for the worst case; the string is then cut to the size really used.
    std::string stored(ZSTD_compressBound(current.size()), '\0');
    stored.resize(ZSTD_compress(stored.data(), stored.size(), current.data(), current.size(), 1));
    doc::PutVarint(index, stored.size());
    doc::PutVarint(index, current.size());
    doc::PutVarint(index, first_line - previous_line);
    doc::PutVarint(index, skip);
    previous_line = first_line;
    blocks += stored;
    ++count;
    current.clear();
  };
  for (size_t n = 0; n < records.size(); ++n) {
    const std::string& r = records[n];
    // `block` must be above 0, or nothing is ever taken and the loop does not end. An empty record
    // adds to the line count but puts no bytes in a block.
    for (size_t at = 0; at < r.size();) {
      // A full block is written only when more bytes come, so no empty block follows the last one.
      if (current.size() == block) flush();
      if (current.empty()) {
        first_line = n + 1;
        // Skip counts the block's leading bytes that continue an earlier block's record. With
        // blocks of 10 and records of 25 and 5 bytes, the skips are 0, 10 and 5, and the third
        // block also holds record 2.
        skip = at == 0 ? 0 : std::min<uint64_t>(r.size() - at, block);
      }
      const size_t take = std::min<size_t>(block - current.size(), r.size() - at);
      current.append(r, at, take);
      at += take;
    }
    plain_total += r.size();
  }
  if (!current.empty()) flush();
  namespace f = doc::field;
  // Fields not set below stay zero.
  std::vector<uint8_t> image(doc::kHeaderSize, 0);
  std::copy(doc::kMagic, doc::kMagic + 8, image.begin());
  Put(image, f::kMajor, doc::kMajorVersion, 2);
  Put(image, f::kHeaderSize, doc::kHeaderSize, 4);
  Put(image, f::kBlockPlainMax, block, 4);
  Put(image, f::kLineCount, records.size(), 8);
  Put(image, f::kPlainTotal, plain_total, 8);
  // Metadata and dictionary are empty, so all three regions begin right after the header.
  for (size_t at : {f::kMetadataOffset, f::kDictionaryOffset, f::kIndexOffset})
    Put(image, at, doc::kHeaderSize, 8);
  Put(image, f::kIndexSize, index.size(), 8);
  Put(image, f::kBlockCount, count, 8);
  Put(image, f::kBlocksOffset, doc::kHeaderSize + index.size(), 8);
  image.insert(image.end(), index.begin(), index.end());
  image.insert(image.end(), blocks.begin(), blocks.end());
  // Set last, because the size is known only once index and blocks are in.
  Put(image, f::kImageSize, image.size(), 8);
  return image;
}

}  // namespace quire::testing
