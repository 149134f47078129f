// Tests of the store on damaged images: every read stays in the image, every result in bounds.
#include "store/manuscript.h"

#include <gtest/gtest.h>

#include <random>

#include "store/open_image.h"

namespace quire::testing {
namespace {

namespace off = store::offset;
using store::DecodeMode;

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

size_t LineIndexAt(int n) { return off::kLineIndex + 2 * static_cast<size_t>(n - 1); }

TEST(DamagedImage, AnIndexAtOrPastTheSlotsEndGivesAnEmptyLine) {
  for (uint16_t index : {uint16_t{64512}, uint16_t{64513}, uint16_t{65535}}) {
    SCOPED_TRACE(index);
    bind::ImageDescription d = CountedLines(3);
    d.chunk_starts = {3};  // line 3 alone in chunk 2, before chunk 6's neighbours
    OpenImage im(d);
    im.Put16(LineIndexAt(2), index);
    im.Put16(LineIndexAt(3), index);
    EXPECT_TRUE(store::LocateLine(im.store, 2).empty());
    EXPECT_EQ(im.Decoded(2, DecodeMode::kOutput), "");
    EXPECT_EQ(im.Decoded(3, DecodeMode::kSearch), "");
    EXPECT_EQ(im.Decoded(1, DecodeMode::kSearch), "Line 1");
  }
}

// A line whose carriage return is missing ends at its slot's end; in slot 6
// that is where the fragment table begins, which must not be read as text.
TEST(DamagedImage, ALineWithoutCarriageReturnEndsAtTheSlotsEnd) {
  bind::ImageDescription d = CountedLines(6);
  d.chunk_starts = {2, 3, 4, 5, 6};
  d.fragments.fill("frag");
  OpenImage im(d);
  const size_t slot6_end = OpenImage::SlotOffset(7);
  im.bytes[slot6_end - 1] = 'z';
  im.Put16(LineIndexAt(6), static_cast<uint16_t>(store::kSlotSize - 5));
  EXPECT_EQ(im.Located(6), "    z");
  EXPECT_EQ(im.Decoded(6, DecodeMode::kOutput), "    z");

  // A slot with no carriage return at all: the whole slot, the decode cut at 255.
  std::fill_n(im.bytes.begin() + static_cast<ptrdiff_t>(OpenImage::SlotOffset(6)), 7, 'x');
  im.Put16(LineIndexAt(6), 0);
  EXPECT_EQ(store::LocateLine(im.store, 6).size(), store::kSlotSize);
  EXPECT_EQ(im.Decoded(6, DecodeMode::kSearch), std::string(7, 'x') + std::string(248, ' '));
}

TEST(DamagedImage, CountsAndLengthsAboveTheirMaximaAreHeldToThem) {
  OpenImage im(CountedLines(2));
  std::fill_n(im.bytes.begin(), store::kRecordSize, uint8_t{255});
  im.Reopen();
  const store::ManuscriptStore& s = im.store;
  EXPECT_EQ(store::LeftMargin(s), 80);
  EXPECT_EQ(store::TotalLines(s), 16800);
  EXPECT_EQ(store::MenuHeadingCount(s), 3);
  EXPECT_EQ(store::MenuTitleCount(s), 56);
  EXPECT_EQ(store::SectionCount(s), 140);
  EXPECT_EQ(store::InfoLineCount(s), 10);
  EXPECT_EQ(store::ManuscriptTitle(s).size(), 30u);
  EXPECT_EQ(store::MenuHeading(s, 3).size(), 40u);
  EXPECT_EQ(store::MenuTitle(s, 56).size(), 40u);
  EXPECT_EQ(store::InfoLine(s, 10).size(), 58u);
  // Every line index is 65535, past every slot.
  EXPECT_EQ(im.Decoded(16800, DecodeMode::kOutput), "");
}

TEST(DamagedImage, FragmentLengthsAreHeldToFiveCharacters) {
  OpenImage im(Lines({Byte(200), Byte(201), Byte(202)}));
  im.bytes[store::offset::kCompressionFlag] = 1;
  const struct {
    uint8_t code;
    uint8_t length;
    const char* expected;
  } cases[] = {{200, 0, ""}, {201, 6, "abcde"}, {202, 255, "abcde"}};
  for (const auto& c : cases) {
    const size_t at = OpenImage::FragmentOffset(c.code);
    im.bytes[at] = c.length;
    for (int i = 1; i <= 5; ++i) im.bytes[at + i] = static_cast<uint8_t>('a' + i - 1);
  }
  im.Reopen();
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(store::Fragment(im.store, cases[n].code), cases[n].expected);
    EXPECT_EQ(im.Decoded(static_cast<uint16_t>(n + 1), DecodeMode::kSearch), cases[n].expected);
  }
}

// Tables out of order are not put right; the lookups follow their steps.
TEST(DamagedImage, ChunkTableOutOfOrderFollowsTheFirstMatchingEntry) {
  OpenImage im(CountedLines(10));
  const uint16_t last[5] = {5, 2, 65535, 0, 8};
  for (int k = 0; k < 5; ++k) im.Put16(off::kChunkLastLine + 2 * k, last[k]);
  EXPECT_EQ(store::ChunkOfLine(im.store, 4), 1);
  EXPECT_EQ(store::ChunkOfLine(im.store, 6), 3);
  EXPECT_EQ(store::ChunkOfLine(im.store, 0), 1);
  // Line 6 is looked for in slot 3 at its index 35: blanks up to the slot's end.
  EXPECT_EQ(im.Decoded(6, DecodeMode::kOutput), std::string(255, ' '));
}

TEST(DamagedImage, SectionTableOutOfOrderFollowsTheSteps) {
  bind::ImageDescription d = CountedLines(500);
  d.sections = {300, 100, 200};
  OpenImage im(d);
  struct Case {
    uint16_t current, first, last;
  };
  for (const Case c : {Case{50, 300, 99}, Case{150, 300, 99}, Case{300, 200, 500},
                       Case{450, 200, 500}}) {
    EXPECT_EQ(store::SectionFirstLine(im.store, c.current), c.first) << c.current;
    EXPECT_EQ(store::SectionLastLine(im.store, c.current), c.last) << c.current;
  }
}

TEST(DamagedImage, PreparingTitlesWithOverlongLengthsStaysInTheirFields) {
  bind::ImageDescription d = CountedLines(2);
  d.menu_titles = {"ab", "cd"};
  d.sections = {1, 2};
  OpenImage im(d);
  im.Put8(off::kMenuTitles, 200);  // title 1 claims 200 characters
  const auto before = im.store.record;
  store::PrepareMenuTitles(im.store);
  EXPECT_EQ(im.store.widest_title, 40);
  EXPECT_EQ(store::MenuTitle(im.store, 2), "cd" + std::string(38, ' '));
  // Title 3's field (the neighbour of title 2) is untouched.
  EXPECT_TRUE(std::equal(before.begin() + off::kMenuTitles + 82, before.end(),
                         im.store.record.begin() + off::kMenuTitles + 82));
  // A string whose length byte runs past the record's end is held to it.
  store::TrimTrailingBlanks(im.store, store::kRecordSize - 2);
  EXPECT_LE(im.store.record[store::kRecordSize - 2], 1);
  store::TrimTrailingBlanks(im.store, store::kRecordSize);  // outside: nothing
}

// Random records, slots and fragment tables: every lookup and every line
// stays in bounds (the sanitizer build checks the reads themselves).
TEST(DamagedImage, RandomImagesDecodeEveryLineNumberWithinBounds) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> bytes(store::kImageSize);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 256);
    // A fair share of carriage returns makes lines of every length.
    for (size_t i = 0; i < bytes.size(); i += 1 + random() % 300) bytes[i] = 13;
    OpenImage im(std::move(bytes));
    store::PrepareMenuTitles(im.store);
    EXPECT_LE(im.store.widest_title, 40);
    for (uint32_t n = 0; n <= 65535; ++n) {
      const auto line = store::LocateLine(im.store, static_cast<uint16_t>(n));
      if (!line.empty()) {
        ASSERT_GE(line.data(), im.bytes.data() + store::kRecordSize);
        ASSERT_LE(line.data() + line.size(),
                  im.bytes.data() + store::kRecordSize + store::kSlotCount * store::kSlotSize);
      }
      store::DecodeLine(im.store, static_cast<uint16_t>(n),
                        n % 2 ? DecodeMode::kSearch : DecodeMode::kOutput);
      ASSERT_LE(im.store.line_buffer.size(), 255);
      ASSERT_GE(im.store.current_chunk, 1);
      ASSERT_LE(im.store.current_chunk, 6);
      (void)store::SectionFirstLine(im.store, static_cast<uint16_t>(n));
      (void)store::SectionLastLine(im.store, static_cast<uint16_t>(n));
    }
  }
}

}  // namespace
}  // namespace quire::testing
