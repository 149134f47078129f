// Tests of the image writer: byte layout, fill bytes, packing of lines into slots, refusals.
#include "bind/image_writer.h"

#include <gtest/gtest.h>

#include "store/manuscript.h"
#include "store/open_image.h"

namespace quire::testing {
namespace {

namespace off = store::offset;

// Builds small descriptions, writes them as images of fixed size, and checks the result in two
// ways: byte by byte at the offsets of the layout, and through the store's own accessors on an
// OpenImage. The byte checks pin the format itself, since a writer and a reader that shared a
// mistake would still agree with each other. Numbers of two bytes are read here with the low byte
// first. Refusals are tested by breaking one limit at a time in a valid description, followed by
// one description that sits at the limits.
uint16_t At16(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | (image[at + 1] << 8));
}
// Takes a count instead of stopping at a zero byte, so unused fragment entries can be compared
// whole. The range must lie inside the image.
std::string Bytes(const std::vector<uint8_t>& image, size_t at, size_t n) {
  return std::string(image.begin() + static_cast<ptrdiff_t>(at),
                     image.begin() + static_cast<ptrdiff_t>(at + n));
}

std::vector<uint8_t> Write(const bind::ImageDescription& d) {
  std::string error;
  std::vector<uint8_t> image = bind::WriteImage(d, &error);
  // A refusal returns an empty image, so the size check also catches it and prints the reason.
  EXPECT_EQ(image.size(), store::kImageSize) << error;
  return image;
}

TEST(ImageWriter, LaysOutTheRecordWithFillBytesWhereNothingIsMeant) {
  bind::ImageDescription d = Lines({"ab", "", "c"});
  d.title = "Tale";
  d.left_margin = 4;
  d.default_scheme = 7;
  d.headings = {"Head"};
  d.menu_titles = {"One", "Two"};
  d.sections = {1, 3};
  d.compression_flag = 1;
  d.info_lines = {"Info"};
  d.output_permission = 2;
  // The fragment array starts at code 127, so code 196 is entry 69.
  d.fragments[196 - 127] = "the ";
  const std::vector<uint8_t> im = Write(d);

  EXPECT_EQ(im[off::kReserved0], 6);
  EXPECT_EQ(im[off::kLeftMargin], 4);
  EXPECT_EQ(im[off::kDefaultScheme], 7);
  // The title: its length, its text, then fill to the end of its 31 bytes.
  EXPECT_EQ(Bytes(im, off::kManuscriptTitle, 5), "\x04Tale");
  // The length byte and "Tale" take 5 of the 31 bytes, which leaves 26 of fill.
  EXPECT_EQ(Bytes(im, off::kManuscriptTitle + 5, 26), std::string(26, 'I'));
  EXPECT_EQ(im[off::kMenuHeadingCount], 1);
  EXPECT_EQ(Bytes(im, off::kMenuHeading, 5), "\x04Head");
  // An unused string slot is fill throughout, its length byte included.
  EXPECT_EQ(Bytes(im, off::kMenuHeading + 41, 82), std::string(82, 'I'));
  EXPECT_EQ(im[off::kMenuColourSet], 1);
  EXPECT_EQ(im[off::kMenuTitleCount], 2);
  // An entry is a length byte and room for 40 characters, so the second title starts 41 bytes in
  // and the unused third at 82, where the fill byte 73, the letter "I", stands.
  EXPECT_EQ(Bytes(im, off::kMenuTitles + 41, 4), "\x03Two");
  EXPECT_EQ(im[off::kMenuTitles + 82], 73);
  EXPECT_EQ(At16(im, off::kReserved2468), 0);
  EXPECT_EQ(At16(im, off::kTotalLines), 3);
  EXPECT_EQ(At16(im, off::kLineIndex), 0);
  // Offsets count the carriage returns: "ab" and its return fill bytes 0 to 2, the empty line is
  // the lone return at 3, and "c" starts at 4.
  EXPECT_EQ(At16(im, off::kLineIndex + 2), 3);
  EXPECT_EQ(At16(im, off::kLineIndex + 4), 4);
  EXPECT_EQ(Bytes(im, off::kLineIndex + 6, 4), "IIII");  // unused table slots
  EXPECT_EQ(im[off::kSectionCount], 2);
  EXPECT_EQ(At16(im, off::kSectionTable + 2), 3);
  EXPECT_EQ(Bytes(im, off::kSectionTable + 4, 2), "II");
  EXPECT_EQ(im[off::kCompressionFlag], 1);
  EXPECT_EQ(im[off::kInfoLineCount], 1);
  EXPECT_EQ(Bytes(im, off::kInfoLines, 5), "\x04Info");
  // Info lines have room for 58 characters after the length byte, so the second, unused entry
  // begins at 59.
  EXPECT_EQ(im[off::kInfoLines + 59], 73);
  EXPECT_EQ(im[off::kOutputPermission], 2);

  // The slots: lines with their carriage returns, then blanks.
  EXPECT_EQ(Bytes(im, OpenImage::SlotOffset(1), 8), "ab\r\rc\r  ");
  EXPECT_EQ(Bytes(im, OpenImage::SlotOffset(2), 4), "    ");
  // The byte before a seventh slot would start is the last of the sixth, so the blanks reach the
  // end of the slots.
  EXPECT_EQ(im[OpenImage::SlotOffset(7) - 1], ' ');
  // The fragment table: the given entry, and zeros in the unused ones.
  EXPECT_EQ(Bytes(im, OpenImage::FragmentOffset(196), 6), std::string("\x04the \0", 6));
  EXPECT_EQ(Bytes(im, OpenImage::FragmentOffset(127), 6), std::string(6, '\0'));
  EXPECT_EQ(Bytes(im, OpenImage::FragmentOffset(254), 6), std::string(6, '\0'));
}

// A line moves to the next slot, with its carriage return, exactly when the
// two no longer fit in the slot being filled.
TEST(ImageWriter, PacksLinesSoThatNoLineCrossesASlot) {
  struct Case {
    size_t second;      // length of the line after one of 64,000 bytes
    int second_chunk;   // the chunk it lands in
  };
  // The first line takes 64,001 bytes with its return. A second of 510 takes 511 and fills the
  // 64,512 bytes exactly; with 511 it is one byte over and moves on.
  for (const Case c : {Case{510, 1}, Case{511, 2}}) {
    SCOPED_TRACE(c.second);
    OpenImage im(Lines({std::string(64000, 'a'), std::string(c.second, 'b'), "end"}));
    EXPECT_EQ(store::ChunkLastLine(im.store, 1), c.second_chunk == 1 ? 2 : 1);
    EXPECT_EQ(store::ChunkOfLine(im.store, 2), c.second_chunk);
    // The index is relative to the start of the line's own slot, so it falls back to 0 when the
    // line opens a new one.
    EXPECT_EQ(store::LineIndex(im.store, 2), c.second_chunk == 1 ? 64001 : 0);
    EXPECT_EQ(im.Located(2), std::string(c.second, 'b'));
    EXPECT_EQ(im.Located(3), "end");
    // "end" lands in chunk 2 in both cases, and the unused chunks after it repeat the last line's
    // number.
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(store::ChunkLastLine(im.store, k), 3);
  }
}

TEST(ImageWriter, HonoursForcedChunkStartsAndEndsUnusedChunksAtTheLastLine) {
  bind::ImageDescription d = CountedLines(7);
  d.chunk_starts = {3, 6};
  OpenImage im(d);
  const uint16_t expected[6] = {2, 5, 7, 7, 7, 7};
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(store::ChunkLastLine(im.store, k), expected[k - 1]);
  EXPECT_EQ(store::LineIndex(im.store, 3), 0);
  EXPECT_EQ(store::LineIndex(im.store, 4), 7);  // after "Line 3\r"
  EXPECT_EQ(Bytes(im.bytes, OpenImage::SlotOffset(2), 7), "Line 3\r");
  EXPECT_EQ(Bytes(im.bytes, OpenImage::SlotOffset(3), 7), "Line 6\r");
  for (uint16_t n = 1; n <= 7; ++n) EXPECT_EQ(im.Located(n), "Line " + std::to_string(n));
}

// 16,800 lines of 22 characters and their carriage returns fill 386,400 of
// the 387,072 slot bytes: every line must come back from where it was put.
TEST(ImageWriter, LargestManuscriptRoundTripsThroughTheStore) {
  std::vector<std::string> lines;
  for (int n = 1; n <= store::kMaxLines; ++n) {
    std::string text = "L" + std::to_string(n) + ":";
    // The longest prefix, "L16800:", has 7 characters, so resize pads each line and never cuts off
    // its number.
    text.resize(22, static_cast<char>('a' + n % 26));
    lines.push_back(text);
  }
  OpenImage im(Lines(lines));
  EXPECT_EQ(store::TotalLines(im.store), store::kMaxLines);
  // 2,804 lines of 23 bytes fit in a slot of 64,512.
  EXPECT_EQ(store::ChunkLastLine(im.store, 1), 2804);
  // 2,804 lines take 64,492 bytes, and the 20 left over cannot hold another 23. Five full slots
  // hold 14,020 lines, which leaves 2,780 for the sixth.
  EXPECT_EQ(store::ChunkLastLine(im.store, 5), 5 * 2804);
  EXPECT_EQ(store::ChunkLastLine(im.store, 6), store::kMaxLines);
  for (uint16_t n = 1; n <= store::kMaxLines; ++n) {
    ASSERT_EQ(im.Located(n), lines[n - 1]) << "line " << n;
  }
}

TEST(ImageWriter, AcceptsAManuscriptWithoutLines) {
  OpenImage im(Lines({}));
  EXPECT_EQ(store::TotalLines(im.store), 0);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(store::ChunkLastLine(im.store, k), 0);
  EXPECT_EQ(im.Decoded(1, store::DecodeMode::kOutput), "");
}

TEST(ImageWriter, RefusesWhatTheImageCannotHold) {
  struct Case {
    const char* what;
    void (*change)(bind::ImageDescription&);
  };
  // Seven lines of 40,000 bytes would fit the slots by their total, but no two of them share a
  // slot, so a seventh would be needed.
  const Case cases[] = {
      {"16,801 lines", [](bind::ImageDescription& d) { d.lines.resize(16801, "x"); }},
      {"title of 31", [](bind::ImageDescription& d) { d.title = std::string(31, 't'); }},
      {"four headings", [](bind::ImageDescription& d) { d.headings.resize(4, "h"); }},
      {"heading of 41", [](bind::ImageDescription& d) { d.headings = {std::string(41, 'h')}; }},
      {"57 titles", [](bind::ImageDescription& d) { d.menu_titles.resize(57, "t"); }},
      {"title of 41", [](bind::ImageDescription& d) { d.menu_titles = {std::string(41, 't')}; }},
      {"141 sections", [](bind::ImageDescription& d) { d.sections.resize(141, 1); }},
      {"eleven info lines", [](bind::ImageDescription& d) { d.info_lines.resize(11, "i"); }},
      {"info line of 59", [](bind::ImageDescription& d) { d.info_lines = {std::string(59, 'i')}; }},
      {"carriage return", [](bind::ImageDescription& d) { d.lines[1] = "a\rb"; }},
      {"fragment of 6", [](bind::ImageDescription& d) { d.fragments[5] = "sixsix"; }},
      {"six chunk starts", [](bind::ImageDescription& d) { d.chunk_starts = {2, 3, 4, 5, 6, 7}; }},
      {"falling chunk starts", [](bind::ImageDescription& d) { d.chunk_starts = {5, 3}; }},
      {"repeated chunk start", [](bind::ImageDescription& d) { d.chunk_starts = {3, 3}; }},
      {"chunk start at line 1", [](bind::ImageDescription& d) { d.chunk_starts = {1}; }},
      {"chunk start past the end", [](bind::ImageDescription& d) { d.chunk_starts = {11}; }},
      {"line longer than a slot",
       [](bind::ImageDescription& d) { d.lines[0] = std::string(store::kSlotSize, 'x'); }},
      {"text beyond six slots",
       [](bind::ImageDescription& d) { d.lines.assign(7, std::string(40000, 'x')); }},
      {"forced starts leave too little room",
       [](bind::ImageDescription& d) {
         d.lines.assign(10, std::string(40000, 'x'));
         d.chunk_starts = {2, 3, 4, 5, 6};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh valid description for each case makes the one change the sole cause of the refusal.
    bind::ImageDescription d = CountedLines(10);
    c.change(d);
    std::string error;
    EXPECT_TRUE(bind::WriteImage(d, &error).empty());
    EXPECT_FALSE(error.empty());
  }
  // The limits themselves are accepted.
  bind::ImageDescription d = CountedLines(10);
  d.title = std::string(30, 't');
  d.headings.assign(3, std::string(40, 'h'));
  d.menu_titles.assign(56, std::string(40, 'm'));
  d.sections.assign(140, 1);
  d.info_lines.assign(10, std::string(58, 'i'));
  d.fragments.fill("five5");
  // Five starts is the most for six chunks, and 10 is the last line, so both limits are met
  // together.
  d.chunk_starts = {2, 3, 4, 5, 10};
  std::string error;
  EXPECT_EQ(bind::WriteImage(d, &error).size(), store::kImageSize) << error;
}

}  // namespace
}  // namespace quire::testing
