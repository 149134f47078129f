// Tests of the store's lookups: opening, field reads, chunks, lines, sections and menu titles.
#include "store/manuscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/open_image.h"

namespace quire::testing {
namespace {

namespace off = store::offset;

TEST(OpenManuscript, TakesOnlyAnImageOfExactlyTheImageSize) {
  store::ManuscriptStore s;
  // The sizes next to the right one on both sides show that a longer image is refused as well as a
  // shorter one.
  for (size_t size : {size_t{0}, store::kImageSize - 1, store::kImageSize + 1}) {
    std::vector<uint8_t> bytes(size, 0);
    std::string error;
    EXPECT_FALSE(store::OpenManuscript(s, bytes, &error)) << size;
    // The message has to name the size that was found, so that a wrong file can be told from its
    // error text.
    EXPECT_NE(error.find(std::to_string(size)), std::string::npos) << error;
  }
  std::vector<uint8_t> bytes(store::kImageSize, 0);
  // Zeros are enough to open, since the size is what decides here, and a caller that wants no
  // message may pass a null error pointer.
  EXPECT_TRUE(store::OpenManuscript(s, bytes, nullptr));
}

// The record is copied once; the slots are read where they lie.
TEST(OpenManuscript, CopiesTheRecordAndReadsTheSlotsInPlace) {
  OpenImage im(Lines({"first", "second"}));
  EXPECT_EQ(im.store.current_chunk, 1);
  // The store points into the fixture's vector, so that vector must outlive the store and must not
  // be reallocated while the store is in use.
  EXPECT_EQ(im.store.image.data(), im.bytes.data());
  // The bytes are patched directly because Put8 would reopen the store and bring the new value
  // into its copy.
  im.bytes[off::kTotalLines] = 1;                  // after opening: not seen
  im.bytes[OpenImage::SlotOffset(1)] = 'F';        // the slot itself: seen
  EXPECT_EQ(store::TotalLines(im.store), 2);
  EXPECT_EQ(im.Located(1), "First");
  store::CutMenuTitle(im.store, 1, 0);             // changes the copy only
  EXPECT_EQ(im.bytes[off::kMenuTitles], 73);
}

// A store that opened nothing reads a record of zeros (a document's session
// asks it for fields all the same), and a copy of a store is a store of its
// own: the record's bytes are not shared.
TEST(ManuscriptStore, HoldsARecordOfZerosUntilOpenedAndCopiesItWhole) {
  // No image is behind this store, so the field reads below must work from the record alone.
  const store::ManuscriptStore empty;
  EXPECT_TRUE(std::all_of(empty.record.begin(), empty.record.end(),
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(store::TotalLines(empty), 0);
  EXPECT_EQ(store::ManuscriptTitle(empty), "");

  OpenImage im(Lines({"first", "second"}));
  store::ManuscriptStore copy = im.store;
  EXPECT_EQ(copy.record, im.store.record);
  EXPECT_NE(copy.record.data(), im.store.record.data());
  // Equal contents at different addresses could still hide a shared part, so one copy is changed
  // and the other must then differ from it.
  store::CutMenuTitle(copy, 1, 0);
  EXPECT_NE(copy.record, im.store.record);
  EXPECT_EQ(store::TotalLines(copy), 2);
  // Assignment has to replace the whole record, and the store that was copied from must keep its
  // two lines.
  copy = empty;
  EXPECT_EQ(copy.record, empty.record);
  EXPECT_EQ(store::TotalLines(im.store), 2);
}

TEST(FieldReads, GiveTheRecordsFieldsByName) {
  bind::ImageDescription d = CountedLines(12);
  d.left_margin = 80;
  d.default_scheme = 18;
  d.title = std::string(30, 'T');
  // An empty heading in the middle still counts and keeps its number, so the count is 3 and the
  // long heading is number 3, not 2.
  d.headings = {"First heading", "", std::string(40, 'H')};
  d.menu_colour_set = 3;
  d.menu_titles = {"Alpha", "Beta"};
  d.sections = {1, 5, 9};
  d.compression_flag = 2;
  d.info_lines = {"Info one", std::string(58, 'i')};
  d.output_permission = 1;
  // Entries 0 and 127 are the two ends of the table; they are read back below by their codes, 127
  // and 254.
  d.fragments[0] = "abcde";
  d.fragments[127] = "z";
  d.chunk_starts = {4};
  OpenImage im(d);
  const store::ManuscriptStore& s = im.store;
  EXPECT_EQ(store::LeftMargin(s), 80);
  EXPECT_EQ(store::DefaultScheme(s), 18);
  EXPECT_EQ(store::ManuscriptTitle(s), std::string(30, 'T'));
  EXPECT_EQ(store::MenuHeadingCount(s), 3);
  EXPECT_EQ(store::MenuHeading(s, 1), "First heading");
  EXPECT_EQ(store::MenuHeading(s, 2), "");
  EXPECT_EQ(store::MenuHeading(s, 3), std::string(40, 'H'));
  EXPECT_EQ(store::MenuColourSet(s), 3);
  EXPECT_EQ(store::MenuTitleCount(s), 2);
  EXPECT_EQ(store::MenuTitle(s, 2), "Beta");
  EXPECT_EQ(store::ChunkLastLine(s, 1), 3);
  EXPECT_EQ(store::ChunkLastLine(s, 2), 12);
  EXPECT_EQ(store::TotalLines(s), 12);
  EXPECT_EQ(store::LineIndex(s, 5), 7);
  EXPECT_EQ(store::SectionCount(s), 3);
  EXPECT_EQ(store::SectionTable(s, 3), 9);
  EXPECT_EQ(store::CompressionFlag(s), 2);
  EXPECT_EQ(store::InfoLineCount(s), 2);
  EXPECT_EQ(store::InfoLine(s, 1), "Info one");
  EXPECT_EQ(store::InfoLine(s, 2), std::string(58, 'i'));
  EXPECT_EQ(store::OutputPermission(s), 1);
  EXPECT_EQ(store::Fragment(s, 127), "abcde");
  EXPECT_EQ(store::Fragment(s, 254), "z");
  EXPECT_EQ(store::Fragment(s, 200), "");
  // Indexes outside a table read nothing rather than a neighbouring field.
  EXPECT_EQ(store::MenuHeading(s, 4), "");
  EXPECT_EQ(store::MenuTitle(s, 57), "");
  EXPECT_EQ(store::InfoLine(s, 0), "");
  EXPECT_EQ(store::SectionTable(s, 141), 0);
  EXPECT_EQ(store::ChunkLastLine(s, 7), 0);
  // 126 and 255 are the codes just outside the table's range of 127 to 254.
  EXPECT_EQ(store::Fragment(s, 126), "");
  EXPECT_EQ(store::Fragment(s, 255), "");
}

// ChunkLastLine 2444, 4860, 7000, 9000, 11000 (and 0 in entry 6, which the
// lookup never reads).
TEST(ChunkOfLine, PicksTheFirstChunkWhoseLastLineIsAtOrAfterTheLine) {
  // Twenty lines are enough although the table speaks of thousands, because the lookup compares
  // the number with the table and does not check it against the total. That is also why 0 gives
  // chunk 1 and 65535 gives chunk 6.
  OpenImage im(CountedLines(20));
  const uint16_t last[6] = {2444, 4860, 7000, 9000, 11000, 0};
  // Entries are two bytes wide, so entry k lies 2 * k bytes in. Put16 reopens the store each time,
  // which resets what the store holds.
  for (int k = 0; k < 6; ++k) im.Put16(off::kChunkLastLine + 2 * k, last[k]);
  const struct {
    uint16_t n;
    int chunk;
  } cases[] = {{0, 1},     {1, 1},     {2444, 1},  {2445, 2},  {4860, 2},  {4861, 3},
               {7001, 4},  {9000, 4},  {11000, 5}, {11001, 6}, {16800, 6}, {65535, 6}};
  for (const auto& c : cases) {
    // No case expects chunk 0, so the second check passes only if the lookup itself stored its
    // result. For 4861 the entries 2444 and 4860 are too small and 7000 is the first that reaches
    // it: chunk 3.
    im.store.current_chunk = 0;
    EXPECT_EQ(store::ChunkOfLine(im.store, c.n), c.chunk) << c.n;
    EXPECT_EQ(im.store.current_chunk, c.chunk) << c.n;
  }
}

TEST(LocateLine, TheLineAfterAChunksLastLineBeginsTheNextSlot) {
  bind::ImageDescription d = CountedLines(2500);
  // Chunk 2 starts at 2445, so 2444 is the last line of slot 1 and 2445 must be found at offset 0
  // of slot 2.
  d.chunk_starts = {2445};
  OpenImage im(d);
  EXPECT_EQ(store::ChunkLastLine(im.store, 1), 2444);
  EXPECT_EQ(im.Located(2444), "Line 2444");
  EXPECT_EQ(store::LineIndex(im.store, 2445), 0);
  EXPECT_EQ(im.Located(2445), "Line 2445");
  EXPECT_EQ(im.store.current_chunk, 2);
  EXPECT_EQ(im.Located(2500), "Line 2500");
  // Outside 1..TotalLines there is no line, and the chunk is left alone.
  im.store.current_chunk = 5;
  EXPECT_TRUE(store::LocateLine(im.store, 0).empty());
  EXPECT_TRUE(store::LocateLine(im.store, 2501).empty());
  EXPECT_EQ(im.store.current_chunk, 5);
}

// A current line, with the first and last lines expected for the section it belongs to.
struct SectionCase {
  uint16_t current;
  uint16_t first;
  uint16_t last;
};

void ExpectSections(const store::ManuscriptStore& s, std::initializer_list<SectionCase> cases) {
  for (const SectionCase& c : cases) {
    EXPECT_EQ(store::SectionFirstLine(s, c.current), c.first) << "current line " << c.current;
    EXPECT_EQ(store::SectionLastLine(s, c.current), c.last) << "current line " << c.current;
  }
}

TEST(Sections, ALineBelongsToTheSectionThatBeganAtOrBeforeIt) {
  bind::ImageDescription d = CountedLines(900);
  d.sections = {100, 250, 250, 400};  // the second section is empty
  OpenImage im(d);
  ExpectSections(im.store, {{50, 100, 249},
                            {100, 100, 249},
                            {249, 100, 249},
                            {250, 250, 399},
                            {399, 250, 399},
                            {400, 400, 900},
                            {900, 400, 900}});
}

TEST(Sections, OneSectionOrNoneSpanToTheEnd) {
  bind::ImageDescription one = CountedLines(300);
  one.sections = {100};
  OpenImage a(one);
  ExpectSections(a.store, {{50, 100, 300}, {100, 100, 300}, {300, 100, 300}});
  OpenImage none(CountedLines(300));
  ExpectSections(none.store, {{1, 1, 300}, {150, 1, 300}, {300, 1, 300}});
}

TEST(PrepareMenuTitles, TrimsEveryTitleAndPadsAllToTheWidest) {
  bind::ImageDescription d = CountedLines(4);
  // Trimmed, the titles are 12, 7, 20 and 0 characters long, so the width is 20. Measuring before
  // trimming would give 24, from the third title's four blanks. The title of blanks alone is
  // trimmed to nothing and then padded to 20 like the others.
  d.menu_titles = {std::string(12, 'a') + "   ", std::string(7, 'b') + " ",
                   std::string(20, 'c') + "    ", "      "};
  d.sections = {1, 2, 3, 4};
  OpenImage im(d);
  store::PrepareMenuTitles(im.store);
  EXPECT_EQ(im.store.widest_title, 20);
  EXPECT_EQ(store::MenuTitle(im.store, 1), std::string(12, 'a') + std::string(8, ' '));
  EXPECT_EQ(store::MenuTitle(im.store, 2), std::string(7, 'b') + std::string(13, ' '));
  EXPECT_EQ(store::MenuTitle(im.store, 3), std::string(20, 'c'));
  EXPECT_EQ(store::MenuTitle(im.store, 4), std::string(20, ' '));
}

TEST(PrepareMenuTitles, WithoutTitlesTheWidestIsZeroAndTheRecordUnchanged) {
  OpenImage im(CountedLines(3));
  // A leftover width shows that the call writes 0 when there are no titles instead of returning
  // early with the old value.
  im.store.widest_title = 9;
  const auto before = im.store.record;
  store::PrepareMenuTitles(im.store);
  EXPECT_EQ(im.store.widest_title, 0);
  EXPECT_EQ(im.store.record, before);
}

TEST(TrimTrailingBlanks, DropsOnlyTheBlanksAtTheEnd) {
  const struct {
    const char* stored;
    const char* trimmed;
  } cases[] = {{"abc  ", "abc"}, {"   ", ""}, {"", ""}, {" a b", " a b"}, {"a\t", "a\t"}};
  for (const auto& c : cases) {
    OpenImage im(Lines({"x"}));
    // The length byte must go in first: Put8 reopens the store and copies the record afresh, which
    // would wipe characters already written into the copy. The text then follows the length byte
    // directly.
    im.Put8(off::kManuscriptTitle, static_cast<uint8_t>(std::strlen(c.stored)));
    std::memcpy(im.store.record.data() + off::kManuscriptTitle + 1, c.stored,
                std::strlen(c.stored));
    store::TrimTrailingBlanks(im.store, off::kManuscriptTitle);
    EXPECT_EQ(store::ManuscriptTitle(im.store), c.trimmed) << '"' << c.stored << '"';
  }
}

TEST(CutMenuTitle, ShortensTheCopyButNeverLengthensIt) {
  bind::ImageDescription d = CountedLines(2);
  d.menu_titles = {"A rather long section title"};
  d.sections = {1};
  OpenImage im(d);
  // The title loses everything after its eighth character, and asking for 30 afterwards must not
  // bring the rest back or expose what lies behind it.
  store::CutMenuTitle(im.store, 1, 8);
  EXPECT_EQ(store::MenuTitle(im.store, 1), "A rather");
  store::CutMenuTitle(im.store, 1, 30);
  EXPECT_EQ(store::MenuTitle(im.store, 1), "A rather");
  const auto before = im.store.record;
  store::CutMenuTitle(im.store, 57, 1);  // outside the table: nothing changes
  store::CutMenuTitle(im.store, 0, 1);
  EXPECT_EQ(im.store.record, before);
}

}  // namespace
}  // namespace quire::testing
