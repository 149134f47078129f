// Tests of the stored document image: documents written by the binder and
// read back by the store are the same documents, a screen decodes few
// blocks, and damaged images are refused or read safely.
#include "store/document_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "bind/document_image_writer.h"
#include "store/document_fixtures.h"
#include "store/document_layout.h"

namespace quire::testing {
namespace {

using store::Document;
using store::DocumentImage;
namespace doc = store::doc;

// Writes model documents to bytes with the binder, opens the bytes with the store, and compares
// what comes back with the model. Write and Open record a failure with its error text and still
// return, so callers assert on the reader before using it. The damage tests start from a good
// image or from hand-built records, change bytes, header fields or index entries, and expect
// either a refusal or a reader that ReadEverything can walk to its end. Blocks are decoded as
// lines are asked for, so damage inside one may show in Fault after reading although opening
// succeeded.
std::vector<uint8_t> Write(const Document& d, uint32_t block = doc::kMaxBlockPlain,
                           bind::DictionaryChoice dictionary = bind::DictionaryChoice::kWhenSmaller) {
  bind::DocumentImageOptions o;
  o.block_plain = block;
  o.dictionary = dictionary;
  o.level = 3;  // the tests need the layout, not the best ratio
  std::string error;
  std::vector<uint8_t> image = bind::WriteDocumentImage(d, o, &error);
  EXPECT_FALSE(image.empty()) << error;
  return image;
}

std::unique_ptr<DocumentImage> Open(const std::vector<uint8_t>& image) {
  std::string error;
  auto r = DocumentImage::Open(image, &error);
  EXPECT_TRUE(r) << error;
  return r;
}

// Every line read in an order that jumps back and forth, against the model.
void ExpectSameLines(DocumentImage& r, const Document& d, uint32_t seed) {
  // The count must match before anything else, because the numbers drawn below index d.lines
  // directly. A failed ASSERT leaves this helper alone; the calling test carries on after it.
  ASSERT_EQ(r.LineCount(), d.lines.size());
  std::vector<uint64_t> order(d.lines.size());
  // Line numbers start at 1, so the order holds 1 to the line count and the model is indexed with
  // n - 1.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  for (uint64_t n : order) {
    const store::LineView v = r.Line(n);
    const store::DocumentLine& want = d.lines[n - 1];
    ASSERT_EQ(v.text, want.text) << "line " << n;
    // The form of std::equal with four iterators also compares the lengths, so a missing or an
    // extra run fails as well as a changed one.
    ASSERT_TRUE(std::equal(v.runs.begin(), v.runs.end(), want.runs.begin(), want.runs.end()))
        << "line " << n;
  }
  // Checked last, after each line has been read, since a block that does not decode is noticed
  // when one of its lines is asked for.
  EXPECT_EQ(r.Fault(), "");
}

TEST(DocumentImage, RandomDocumentsComeBackWholeAtEveryBlockSize) {
  struct Case {
    uint32_t seed;
    size_t lines;
    uint32_t block;
  };
  // Block sizes down to one byte: records then cross many blocks, and
  // blocks begin inside records' heads, runs and text.
  for (const Case& c : {Case{1, 0, 16384}, Case{2, 1, 16384}, Case{3, 300, 16384},
                        Case{4, 300, 512}, Case{5, 200, 37}, Case{6, 60, 5}, Case{7, 30, 1},
                        Case{8, 3000, 16384}}) {
    SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", block " << c.block);
    DocumentMaker maker(c.seed);
    const Document d = maker.Random(c.lines);
    // Shows that the generated document itself keeps the rules, so a later failure points at the
    // writer or the reader. The front() in the message is evaluated just when the assertion fails,
    // when the list has an entry.
    ASSERT_TRUE(store::DocumentFaults(d).empty()) << store::DocumentFaults(d).front();
    const std::vector<uint8_t> image = Write(d, c.block);
    auto r = Open(image);
    ASSERT_TRUE(r);
    EXPECT_EQ(store::ReadWholeDocument(*r), d);
    ExpectSameLines(*r, d, c.seed);
  }
}

TEST(DocumentImage, EveryStyleAndColourComesBack) {
  Document d;
  d.links = {"https://example.org/", "#section-2"};
  store::DocumentLine line;
  const std::vector<store::Colour> colours = EveryColour();
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint64_t begin = line.text.size();
    line.text += "x~";
    // Each run covers the two bytes just appended, so the runs touch without overlapping. The flag
    // goes round bits 0 to 8, and the second colour is taken from the far end of the list, so that
    // each colour is tried in both places.
    store::StyleRun r{begin, 2, static_cast<uint16_t>(1u << (i % 9)), 0, 0, colours[i],
                      colours[colours.size() - 1 - i]};
    // Level and link are set just for runs that carry the matching flag. The level stays within 1
    // to 6, and i % 2 picks one of the two link targets above.
    if (r.flags & store::kHeading) r.heading_level = static_cast<uint8_t>(1 + i % 6);
    if (r.flags & store::kLink) r.link = i % 2;
    line.runs.push_back(r);
  }
  // Every flag at once, and a hidden place at the line's end.
  line.runs.push_back({line.text.size(), 0, store::kHidden, 0, 0, {}, {}});
  d.lines.push_back(line);
  // This run sets all known flags together, so its heading level and its link index must both be
  // stored and read back in the right order.
  d.lines.push_back({"all", {{0, 3, store::kKnownStyleFlags, 6, 1, colours[5], colours.back()}}});
  const std::vector<uint8_t> image = Write(d);
  auto r = Open(image);
  ASSERT_TRUE(r);
  EXPECT_EQ(store::ReadWholeDocument(*r), d);
}

TEST(DocumentImage, LongLinesAreKeptWholeAcrossBlocks) {
  Document d;
  d.lines.push_back({"before", {}});
  d.lines.push_back(LongLine(70000));    // 140,000 bytes: nine blocks
  d.lines.push_back({"", {}});
  d.lines.push_back(LongLine(500000));   // 1,000,000 bytes
  d.lines.push_back({"after", {{0, 5, store::kItalic, 0, 0, {}, {}}}});
  const std::vector<uint8_t> image = Write(d);
  auto r = Open(image);
  ASSERT_TRUE(r);
  // At 16,384 plain bytes a block, 1,140,000 bytes of text need a little over 69.5 blocks, so 69
  // is a lower bound even before record heads are counted.
  EXPECT_GE(r->blocks().size(), 69u);  // 1,140,000 bytes of text
  ExpectSameLines(*r, d, 9);
  // Read twice in a row, and after a line of another block.
  EXPECT_EQ(r->Line(4).text.size(), 1000000u);
  EXPECT_EQ(r->Line(4).text, d.lines[3].text);
  EXPECT_EQ(r->Line(5).text, "after");
  EXPECT_EQ(r->Line(2).text, d.lines[1].text);
}

TEST(DocumentImage, AScreenDecodesOneOrTwoBlocks) {
  Document d;
  for (int n = 1; n <= 20000; ++n)
    d.lines.push_back({"Line " + std::to_string(n) + " of a long document, with a few words more", {}});
  const std::vector<uint8_t> image = Write(d);
  auto r = Open(image);
  ASSERT_TRUE(r);
  // Guards the meaning of the test: a limit of two decoded blocks says something only if the
  // document has many more.
  ASSERT_GT(r->blocks().size(), 50u);
  for (uint64_t top : {uint64_t{1}, uint64_t{9000}, uint64_t{19977}}) {
    // The counter runs on over the life of the reader, so each screen is measured as a difference.
    const uint64_t before = r->BlocksDecoded();
    for (uint64_t n = top; n < top + 23; ++n)
      EXPECT_EQ(r->Line(n).text, d.lines[n - 1].text);
    // Twenty-three of these lines take about 1,200 bytes, far less than a block, so a screen can
    // straddle one block boundary at most. Finding a line must not decode blocks outside the
    // screen either.
    EXPECT_LE(r->BlocksDecoded() - before, 2u) << "screen at " << top;
    // The same screen again comes from the cache.
    const uint64_t again = r->BlocksDecoded();
    for (uint64_t n = top; n < top + 23; ++n) r->Line(n);
    EXPECT_EQ(r->BlocksDecoded(), again);
  }
}

TEST(DocumentImage, MetadataAndSectionLookupsComeBack) {
  Document d;
  d.title = "Manual \xE2\x80\x94 \xD0\xA0\xD1\x83\xD1\x81";
  // The empty line in the middle must keep its place, or "third ~" would come back as the second
  // entry.
  d.info_lines = {"first", "", "third ~"};
  d.links = {"a", "b"};
  for (int n = 1; n <= 900; ++n) d.lines.push_back({std::to_string(n), {}});
  d.sections = {{100, "One", 1}, {250, "", 2}, {250, "Three", 2}, {400, "Four", 1}};
  const std::vector<uint8_t> image = Write(d);
  auto r = Open(image);
  ASSERT_TRUE(r);
  EXPECT_EQ(store::ReadWholeDocument(*r), d);
  struct Case {
    uint64_t line, first, last;
  };
  for (const Case& c : {Case{50, 100, 249}, Case{100, 100, 249}, Case{249, 100, 249},
                        Case{250, 250, 399}, Case{399, 250, 399}, Case{400, 400, 900},
                        Case{900, 400, 900}}) {
    const store::LineRange range = store::SectionLines(*r, c.line);
    EXPECT_EQ(range.first, c.first) << c.line;
    EXPECT_EQ(range.last, c.last) << c.line;
  }
  store::MemoryDocument none(Document{{}, {}, {}, {}, d.lines});
  EXPECT_EQ(store::SectionLines(none, 5).first, 1u);
  EXPECT_EQ(store::SectionLines(none, 5).last, 900u);
}

TEST(DocumentImage, LinesOutsideTheDocumentAreEmpty) {
  Document d{"", {}, {}, {}, {{"one", {}}, {"two", {}}}};
  const std::vector<uint8_t> image = Write(d);
  auto r = Open(image);
  ASSERT_TRUE(r);
  for (uint64_t n : {uint64_t{0}, uint64_t{3}, UINT64_MAX}) EXPECT_TRUE(r->Line(n).text.empty());
  EXPECT_EQ(r->Line(2).text, "two");
}

TEST(DocumentImage, TheWriterRefusesADocumentThatBreaksTheRules) {
  struct Case {
    const char* what;
    store::DocumentLine line;
    std::vector<store::Section> sections;
  };
  // Basic colours are numbered 0 to 15, so 16 is the first value out of range.
  const store::Colour bad_basic{store::Colour::Kind::kBasic, 16, 0, 0, 0};
  // Most cases sit just past a limit: a run of 2 bytes from offset 2 ends at 4 in a text of 3, and
  // the second overlapping run starts at 1 while the first ends at 2.
  for (const Case& c : std::vector<Case>{
           {"past the end", {"abc", {{2, 2, store::kBold, 0, 0, {}, {}}}}, {}},
           {"overlapping", {"abcd", {{0, 2, store::kBold, 0, 0, {}, {}}, {1, 2, store::kItalic, 0, 0, {}, {}}}}, {}},
           {"empty, not hidden", {"abc", {{1, 0, store::kBold, 0, 0, {}, {}}}}, {}},
           {"heading level 7", {"abc", {{0, 1, store::kHeading, 7, 0, {}, {}}}}, {}},
           {"link past the targets", {"abc", {{0, 1, store::kLink, 0, 1, {}, {}}}}, {}},
           {"colour 16 of 16", {"abc", {{0, 1, 0, 0, 0, bad_basic, {}}}}, {}},
           {"unknown flag", {"abc", {{0, 1, 0x200, 0, 0, {}, {}}}}, {}},
           {"section past the end", {"abc", {}}, {{2, "x", 1}}},
           {"section level 0", {"abc", {}}, {{1, "x", 0}}},
       }) {
    SCOPED_TRACE(c.what);
    Document d;
    d.links = {"only"};
    d.lines = {c.line};
    d.sections = c.sections;
    std::string error;
    EXPECT_TRUE(bind::WriteDocumentImage(d, {}, &error).empty());
    EXPECT_FALSE(error.empty());
  }
}

TEST(DocumentImage, ADictionaryIsUsedWhereItIsAskedFor) {
  DocumentMaker maker(11);
  const Document d = maker.Random(4000);
  // The two forced choices have a known outcome, so the header flag can be checked exactly;
  // kWhenSmaller would depend on how well the text compresses.
  for (auto choice : {bind::DictionaryChoice::kNever, bind::DictionaryChoice::kAlways}) {
    const std::vector<uint8_t> image = Write(d, 2048, choice);
    auto r = Open(image);
    ASSERT_TRUE(r);
    EXPECT_EQ((r->header().flags & doc::kFlagDictionary) != 0,
              choice == bind::DictionaryChoice::kAlways);
    EXPECT_EQ(store::ReadWholeDocument(*r), d);
  }
}

// --- Versions ---------------------------------------------------------------

Document Small() {
  // The fixed seed gives each caller the same 40 lines, so a failure in the damage tests can be
  // repeated.
  DocumentMaker maker(21);
  return maker.Random(40);
}

TEST(DocumentImageVersion, ANewerMinorVersionAndHintsAreRead) {
  const Document d = Small();
  std::vector<uint8_t> image = Write(d, 64);
  Put(image, doc::field::kMinor, 7, 2);
  // Sets the top bit of the last of the four flag bytes. Unknown bits here are ignored, while the
  // unknown low value 2 in the next test must stop the reader.
  image[doc::field::kFlags + 3] |= 0x80;  // a hint this reader does not know
  auto r = Open(image);
  ASSERT_TRUE(r);
  EXPECT_EQ(store::ReadWholeDocument(*r), d);
}

TEST(DocumentImageVersion, ANewerMajorVersionOrAnUnknownFeatureIsRefused) {
  struct Case {
    size_t at;
    uint64_t value;
    int width;
    const char* message;
  };
  for (const Case& c : {Case{doc::field::kMajor, 2, 2, "made by a newer quire-bind"},
                        Case{doc::field::kMajor, 0, 2, "version 0"},
                        Case{doc::field::kFlags, 2, 4, "features this reader does not have"}}) {
    std::vector<uint8_t> image = Write(Small(), 64);
    Put(image, c.at, c.value, c.width);
    std::string error;
    EXPECT_FALSE(DocumentImage::Open(image, &error));
    // Matches part of the message, so a refusal for some other reason does not pass as the
    // expected one.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(DocumentImageVersion, StyleFlagsOfALaterVersionAreDropped) {
  // A run with flag bit 9 (unknown, no payload) beside bold.
  std::string record;
  doc::PutVarint(record, 3);  // text size
  doc::PutVarint(record, 1);  // one run
  // A run is stored as three varints, here 0, then its length 3, then its flags. Payloads for a
  // heading or a link would follow the flags.
  doc::PutVarint(record, 0);
  doc::PutVarint(record, 3);
  doc::PutVarint(record, 0x200 | store::kBold);
  record += "abc";
  doc::Cursor c(record);
  uint64_t size = 0;
  std::vector<store::StyleRun> runs;
  ASSERT_TRUE(doc::ReadLineRecordHead(c, &size, &runs));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].flags, store::kBold);
  // Also checks where the head reader stopped. Had it taken one more field for the unknown bit,
  // the letter "a" would be gone and the text would begin at "b".
  EXPECT_EQ(c.Bytes(size), "abc");
}

// --- Damaged images -----------------------------------------------------------

// Reads everything a reader can be asked for; with ASan this is the check
// that nothing reads outside the image. Runs handed out keep the rules.
void ReadEverything(DocumentImage& r) {
  // Starts at 0 and goes one past the last line, so 40 lines give the numbers 0 to 41. The cap of
  // 5,000 keeps a damaged count from making the loop endless, and adding 1 after the minimum
  // cannot overflow.
  for (uint64_t n = 0; n <= std::min<uint64_t>(r.LineCount(), 5000) + 1; ++n) {
    const store::LineView v = r.Line(n);
    EXPECT_EQ(store::RunFault(v.runs, v.text.size(), r.LinkCount()), "");
  }
  for (uint64_t k = 0; k < r.SectionCount(); ++k) EXPECT_LE(r.SectionAt(k).first_line, r.LineCount());
  // The result is dropped on purpose: a damaged document has no right answer, and what counts is
  // that the read finishes.
  store::ReadWholeDocument(r);
}

TEST(DamagedDocumentImage, EveryTruncationIsRefused) {
  const std::vector<uint8_t> image = Write(Small(), 64);
  for (size_t size = 0; size < image.size(); ++size) {
    // Each cut is a vector of its own, so a read past the shortened end leaves the buffer and ASan
    // can report it.
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<ptrdiff_t>(size));
    std::string error;
    EXPECT_FALSE(DocumentImage::Open(cut, &error)) << size;
    EXPECT_FALSE(error.empty());
    // With the image size patched to match, the cut shows further in.
    if (size >= doc::kHeaderSize) {
      // The guard above keeps this write inside the vector. After it the stated size agrees with
      // the real one, so later checks must notice the cut; an image that still opens has to be
      // readable.
      Put(cut, doc::field::kImageSize, size, 8);
      if (auto r = DocumentImage::Open(cut, &error)) ReadEverything(*r);
    }
  }
}

TEST(DamagedDocumentImage, EveryHeaderFieldOutOfRangeIsRefused) {
  const std::vector<uint8_t> good = Write(Small(), 64);
  store::DocumentHeader h;
  // The true header values let the cases below miss by just one, such as line_count + 1, which a
  // rough plausibility check would let through.
  ASSERT_TRUE(store::ReadDocumentHeader(good, &h, nullptr));
  namespace f = doc::field;
  struct Case {
    const char* field;
    size_t at;
    int width;
    uint64_t value;
  };
  const uint64_t size = good.size();
  // The huge values aim at arithmetic that wraps: UINT64_MAX - 4 plus a size over 4 gives a small
  // number, which a plain test of offset plus size against the image size would accept.
  for (const Case& c : std::vector<Case>{
           {"magic", f::kMagic, 1, 'X'},
           {"header size small", f::kHeaderSize, 4, doc::kHeaderSize - 1},
           {"header size large", f::kHeaderSize, 4, size + 1},
           {"block plain max", f::kBlockPlainMax, 4, doc::kMaxBlockPlain + 1},
           {"block plain max below a block", f::kBlockPlainMax, 4, 1},
           {"image size", f::kImageSize, 8, size - 1},
           {"image size huge", f::kImageSize, 8, UINT64_MAX},
           {"line count", f::kLineCount, 8, h.line_count + 1},
           {"line count huge", f::kLineCount, 8, UINT64_MAX},
           {"line count zero", f::kLineCount, 8, 0},
           {"plain total", f::kPlainTotal, 8, h.plain_total + 1},
           {"plain total small", f::kPlainTotal, 8, h.plain_total - 1},
           {"metadata offset", f::kMetadataOffset, 8, size},
           {"metadata offset huge", f::kMetadataOffset, 8, UINT64_MAX - 4},
           {"metadata stored", f::kMetadataStored, 8, size},
           {"metadata stored zero", f::kMetadataStored, 8, 0},
           {"metadata plain", f::kMetadataPlain, 8, h.metadata_plain + 1},
           {"metadata plain huge", f::kMetadataPlain, 8, UINT64_MAX},
           {"dictionary offset", f::kDictionaryOffset, 8, size + 1},
           {"dictionary size", f::kDictionarySize, 8, 16},
           {"index offset", f::kIndexOffset, 8, size},
           {"index offset low", f::kIndexOffset, 8, 0},
           {"index size", f::kIndexSize, 8, h.index_size + 1},
           {"index size huge", f::kIndexSize, 8, UINT64_MAX},
           {"block count", f::kBlockCount, 8, h.block_count + 1},
           {"block count less", f::kBlockCount, 8, h.block_count - 1},
           {"block count huge", f::kBlockCount, 8, UINT64_MAX / 2},
           {"blocks offset", f::kBlocksOffset, 8, h.blocks_offset + 1},
           {"blocks offset huge", f::kBlocksOffset, 8, UINT64_MAX},
       }) {
    SCOPED_TRACE(c.field);
    std::vector<uint8_t> image = good;
    Put(image, c.at, c.value, c.width);
    std::string error;
    EXPECT_FALSE(DocumentImage::Open(image, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(DamagedDocumentImage, BlockSizesAndLinesOutOfRangeAreRefused) {
  const std::vector<uint8_t> good = Write(Small(), 64);
  struct Case {
    const char* what;
    Change change;
  };
  for (const Case& c : std::vector<Case>{
           {"stored size zero", [](auto& b) { b[1].stored_size = 0; }},
           {"stored size past the end", [](auto& b) { b.back().stored_size += 1; }},
           {"stored size huge", [](auto& b) { b[0].stored_size = UINT64_MAX; }},
           {"plain size zero", [](auto& b) { b[2].plain_size = 0; }},
           {"plain size over the largest", [](auto& b) { b[2].plain_size = 65; }},
           {"first line backwards", [](auto& b) { b[3].first_line = b[2].first_line - 1; }},
           {"first line past the end", [](auto& b) { b.back().first_line = 1000; }},
           {"first block not at line 1", [](auto& b) { b[0].first_line = 2; }},
           {"first block inside a line", [](auto& b) { b[0].skip = 1; }},
           {"skip past the block", [](auto& b) { b[1].skip = b[1].plain_size + 1; }},
       }) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(DocumentImage::Open(WithIndex(good, c.change), &error));
    // The message has to speak of a block, which shows that the check of the index entries refused
    // the image and not some earlier one.
    EXPECT_NE(error.find("block"), std::string::npos) << error;
  }
}

TEST(DamagedDocumentImage, RecordsThatBreakTheRulesAreReadSafely) {
  // Runs past the text, overlapping, a link with no targets, a heading of
  // level 9, attributes of an unknown payload, a text cut off at the end.
  std::vector<std::string> records;
  // Builds a record without checking it. The run count is the number of fields divided by 3,
  // rounded down, so four fields still make one run and the fourth becomes its payload. The stated
  // size need not match the text.
  auto record = [&records](uint64_t size, std::vector<uint64_t> run_fields, std::string text) {
    std::string r;
    doc::PutVarint(r, size);
    doc::PutVarint(r, run_fields.size() / 3);
    for (uint64_t v : run_fields) doc::PutVarint(r, v);
    records.push_back(r + text);
  };
  record(2, {}, "ok");
  record(3, {0, 5, store::kBold}, "abc");
  record(4, {0, 3, store::kBold, 0, 3, store::kItalic}, "abcd");
  record(3, {0, 1, store::kLink, 0}, "abc");  // the link index as a fourth field
  record(3, {0, 1, 1u << 20}, "abc");
  record(2, {}, "ok");
  record(9, {}, "cut");
  // With 16,384 the records share one block; with 4 they are split over several, so the same
  // faults are met across block boundaries.
  for (uint32_t block : {16384u, 4u}) {
    const std::vector<uint8_t> image = ImageOfRecords(records, block);
    auto r = DocumentImage::Open(image, nullptr);
    ASSERT_TRUE(r == nullptr || r->LineCount() == records.size());
    if (!r) continue;  // the last record's cut is seen at opening
    ReadEverything(*r);
    EXPECT_EQ(r->Line(1).text, "ok");
    // The text size of this record is right and just its run is wrong, so the text is kept, the
    // runs are dropped and the fault is noted.
    EXPECT_EQ(r->Line(2).text, "abc");
    EXPECT_TRUE(r->Line(2).runs.empty());
    EXPECT_NE(r->Fault(), "");
  }
  // Without the cut record, and the malformed ones in blocks before the
  // last, the image opens and its good lines read.
  records.pop_back();
  std::string error;
  const std::vector<uint8_t> image = ImageOfRecords(records, 6);
  auto r = DocumentImage::Open(image, &error);
  ASSERT_TRUE(r) << error;
  ReadEverything(*r);
  // The sixth record follows four malformed ones, so reading it shows that they do not throw off
  // the position of later lines.
  EXPECT_EQ(r->Line(6).text, "ok");
  EXPECT_NE(r->Fault(), "");
}

TEST(DamagedDocumentImage, AnIndexThatLiesAboutLinesGivesEmptyLinesAndAFault) {
  const Document d = Small();
  const std::vector<uint8_t> good = Write(d, 64);
  // Stored sizes swapped between two blocks: both fail to decode. A first
  // line moved on by one: the lines in between are not where it says.
  auto moved = [](std::vector<store::BlockEntry>& b) {
    // Needs a gap of two or more, so that the moved entry stays below the next one: with 4 and 6
    // it becomes 5. The order then still holds, and the lie gets past the checks at opening.
    for (size_t i = 1; i + 1 < b.size(); ++i)
      if (b[i + 1].first_line >= b[i].first_line + 2) {
        b[i].first_line += 1;
        b[i].skip = 0;
        return;
      }
    FAIL() << "no block to move";
  };
  // Swapping two stored sizes leaves their sum unchanged, so the blocks still fill the same space
  // and the image opens.
  for (const Change& change :
       {Change([](auto& b) { std::swap(b[1].stored_size, b[2].stored_size); }), Change(moved)}) {
    const std::vector<uint8_t> image = WithIndex(good, change);
    auto r = DocumentImage::Open(image, nullptr);
    ASSERT_TRUE(r);
    ReadEverything(*r);
    EXPECT_NE(r->Fault(), "");
  }
}

TEST(DamagedDocumentImage, RandomDamageIsRefusedOrReadSafely) {
  const std::vector<uint8_t> good = Write(Small(), 48);
  // std::mt19937 yields the same sequence for a seed on each platform, so a failing round can be
  // run again.
  std::mt19937 rng(5);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> image = good;
    // Overwrites one to four bytes. A drawn value may equal the old one or the same place may be
    // hit twice, so a round can leave the image intact.
    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k)
      image[rng() % image.size()] = static_cast<uint8_t>(rng());
    std::string error;
    if (auto r = DocumentImage::Open(image, &error)) {
      ++opened;
      ReadEverything(*r);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  // If each round were refused, ReadEverything would never have run and the test would say nothing
  // about reading damaged images.
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace quire::testing
