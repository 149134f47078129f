// The image's limits and their cuts: titles, menu entries, line length,
// line count and slot bytes; the layout as an image and the binder's build.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/number_text.h"
#include "bind/bind_test_util.h"
#include "bind/check.h"
#include "import/book.h"
#include "import/document.h"
#include "import_test_util.h"
#include "store/manuscript.h"

namespace quire::import {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Stands as the first line of a manual page, so the text after it begins at index 1 of the image's
// lines.
constexpr std::string_view kHeaderForTest = "LS(1)     User Commands     LS(1)\n";

// The span borrows the string's bytes, so the string must outlive it.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(LimitsTest, TitlesAreShortenedAtAWordBoundary) {
  const ImportedDocument doc = Import(
      "# A rather long manuscript title for the bar\n\n"
      "## Forty characters are the most a menu title holds\n\n"
      "## Averyveryveryveryveryveryveryverylongwordwithoutblanks\n",
      Format::kMarkdown);
  // The image's title has a tighter limit than the menu: the same heading keeps 30 characters here
  // and 38 there.
  EXPECT_EQ(doc.source.image.title, "A rather long manuscript title");
  // With " bar" the first entry would be 42 characters, over the 40 allowed, so it ends at the
  // word before. The last heading has no blank to cut at and is cut at exactly 40, inside the
  // word.
  EXPECT_THAT(doc.source.image.menu_titles,
              ElementsAre("A rather long manuscript title for the", "Forty characters are the most a menu",
                          "Averyveryveryveryveryveryveryverylongwor"));
  // Counts headings, not cuts: the first is shortened both for the title and for the menu and
  // counts once.
  EXPECT_EQ(doc.report.titles_shortened, 3);
  for (const std::string& t : doc.source.image.menu_titles) EXPECT_LE(t.size(), 40u);
}

TEST(LimitsTest, HeadingsPastTheFiftySixthStayTextOnly) {
  std::string md;
  // Two headings more than the menu holds.
  for (int i = 1; i <= 58; ++i) md += "## Part " + std::to_string(i) + "\n\ntext\n\n";
  const ImportedDocument doc = Import(md, Format::kMarkdown);
  EXPECT_EQ(doc.source.image.menu_titles.size(), 56u);
  EXPECT_EQ(doc.source.image.sections.size(), 56u);
  EXPECT_EQ(doc.report.headings_not_in_menu, 2);
  EXPECT_EQ(Shown(doc.source.image.lines.back()), "text");
  // The 58th heading has no menu entry but keeps its line in the text, with the codes that begin
  // (6) and end (5) bold.
  EXPECT_NE(std::find(doc.source.image.lines.begin(), doc.source.image.lines.end(),
                      "\x06Part 58\x05"),
            doc.source.image.lines.end());
}

TEST(LimitsTest, LinesOverTwoHundredFiftyFiveCharactersAreCutWithStylesClosed) {
  const std::string wide(300, 'w');
  ImportedDocument doc = Import("```\n" + wide + "\n```\n", Format::kMarkdown);
  EXPECT_EQ(doc.source.image.lines[0], wide.substr(0, 255));
  EXPECT_EQ(doc.report.long_lines_cut, 1);
  EXPECT_EQ(doc.report.first_long_line, 2);
  // A bold run open at the cut is closed within the 255.
  doc = Import(std::string(kHeaderForTest) + "\x1b[1m" + wide + "\n", Format::kManualPage);
  const std::string& cut = doc.source.image.lines[1];
  // The style codes count towards the 255, so the closing one takes the place of a letter: 253
  // letters remain between the two codes.
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.front(), '\x06');
  EXPECT_EQ(cut.back(), '\x05');
}

TEST(LimitsTest, ALongerDocumentKeepsWhatFitsAndItsLastLineSaysWhereAndWhy) {
  std::string text;
  for (int i = 1; i <= 17000; ++i) text += "line " + std::to_string(i) + "\n";
  const ImportedDocument doc = Import(text, Format::kPlainText);
  const auto& lines = doc.source.image.lines;
  ASSERT_EQ(lines.size(), static_cast<size_t>(store::kMaxLines));
  EXPECT_EQ(lines[16798], "line 16799");
  EXPECT_EQ(lines.back(),
            "[The document is cut here: it goes on at its line 16,800; a book holds at most "
            "16,800 lines.]");
  EXPECT_TRUE(doc.report.cut);
  EXPECT_EQ(doc.report.cut_line, 16800);
  EXPECT_THAT(TooLongMessage(doc.report), HasSubstr("--cut"));
  // Exactly 16,800 lines fit whole.
  std::string exact;
  // The line feed after the last x begins no further line, so this is exactly the limit and needs
  // no note.
  for (int i = 1; i <= 16800; ++i) exact += "x\n";
  EXPECT_FALSE(Import(exact, Format::kPlainText).report.cut);
}

// The reader's quick choice of fragments on a long document: every line
// decodes back to what the import made of it, nothing cut.
TEST(LimitsTest, ALongDocumentLaidOutCompressedDecodesToItsLines) {
  static const char* kWords[] = {"the", "reader", "opens", "a", "long", "document", "of",
                                 "lines", "and", "every", "screen", "shows", "them"};
  // A fixed seed, and the raw output taken modulo the number of words instead of a library
  // distribution, give the same text on every platform. The 13 below must follow the size of
  // kWords.
  std::mt19937 random(3);
  std::string text;
  for (int i = 1; i <= 16000; ++i) {
    text += "Line " + std::to_string(i) + ":";
    for (int k = 0; k < 8; ++k) text += std::string(" ") + kWords[random() % 13];
    text += "\n";
  }
  ImportedDocument doc = Import(text, Format::kPlainText);
  // The second argument chooses the binder's layout over the reader's quick one; the third allows
  // a cut where the text does not fit. The document goes in by pointer because a cut changes its
  // lines and report.
  const LaidOutImage laid = LayOutImage(&doc, false, false);
  ASSERT_EQ(laid.image.size(), store::kImageSize) << laid.error;
  EXPECT_TRUE(laid.compressed);
  // Shows that the text would not have fitted plain, so that the compression is needed here and
  // not just chosen.
  EXPECT_GT(laid.plain_bytes, store::kSlotCount * store::kSlotSize);
  EXPECT_FALSE(doc.report.cut);
  EXPECT_EQ(bind::testing::DecodedLines(laid.image, store::DecodeMode::kOutput),
            doc.source.image.lines);
}

TEST(LimitsTest, TheLayoutStoresPlainWhenItFitsAndCompressesOrCutsWhenNot) {
  ImportedDocument small = Import("# T\n\nShort text.\n", Format::kMarkdown);
  LaidOutImage laid = LayOutImage(&small, false, true);
  ASSERT_EQ(laid.image.size(), store::kImageSize);
  EXPECT_FALSE(laid.compressed);
  EXPECT_EQ(laid.image[store::offset::kCompressionFlag], 0);

  // Repetitive text over the slots' plain capacity still fits compressed.
  std::string repetitive;
  // 500,000 characters in 2,000 lines: too many bytes to store plain, yet far below the limit on
  // lines.
  for (int i = 0; i < 2000; ++i) repetitive += std::string(250, 'a' + i % 3) + "\n";
  ImportedDocument big = Import(repetitive, Format::kPlainText);
  laid = LayOutImage(&big, false, false);
  ASSERT_EQ(laid.image.size(), store::kImageSize) << laid.error;
  EXPECT_TRUE(laid.compressed);

  // Random letters do not compress enough: cut, or refused at a line.
  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 2500; ++i) {
    for (int k = 0; k < 250; ++k) noise.push_back(static_cast<char>('a' + random() % 26));
    noise.push_back('\n');
  }
  ImportedDocument refused = Import(noise, Format::kPlainText);
  laid = LayOutImage(&refused, false, false);
  EXPECT_TRUE(laid.image.empty());
  // A loose bound, since the exact line depends on how well the letters compress.
  EXPECT_GT(laid.error_line, 1000);
  // Imported anew, so the second layout starts from a document the first has not touched.
  ImportedDocument cut = Import(noise, Format::kPlainText);
  laid = LayOutImage(&cut, false, true);
  ASSERT_EQ(laid.image.size(), store::kImageSize);
  EXPECT_TRUE(cut.report.cut);
  EXPECT_THAT(cut.source.image.lines.back(), HasSubstr("bytes of text"));
  EXPECT_THAT(Shown(cut.source.image.info_lines[3]), HasSubstr("Cut at its line"));
}

// Text over both limits, too many lines and too many bytes even compressed:
// the part that fits is kept with the note of the cut as its last line, in
// the reader's layout and the binder's alike, and every line before the one
// the note names is kept.
TEST(LimitsTest, TextOverBothLimitsIsCutWithRoomForTheNote) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ";
  std::mt19937 random(3);
  std::string noise;
  // One line over the limit of 16,800 and 672,040 bytes of text, so the line limit cuts first and
  // the bytes then force a second, earlier cut.
  for (int i = 0; i < 16801; ++i) {
    for (int k = 0; k < 40; ++k) noise.push_back(kLetters[random() % kLetters.size()]);
    noise.push_back('\n');
  }
  const auto check_cut = [](const ImportedDocument& doc, const std::vector<uint8_t>& image) {
    // An ASSERT in this lambda leaves the lambda alone; the test goes on after a failed check.
    ASSERT_EQ(image.size(), store::kImageSize);
    EXPECT_THAT(bind::CheckImage(image), ::testing::IsEmpty());
    const std::vector<std::string>& lines = doc.source.image.lines;
    // For a cut at line N the image holds the N - 1 lines before it and the note as line N, so the
    // two numbers are equal. Had the second cut kept the first one's note or number, they would
    // differ.
    EXPECT_EQ(static_cast<int>(lines.size()), doc.report.cut_line);
    EXPECT_EQ(lines.back(), "[The document is cut here: it goes on at its line " +
                                WithThousands(static_cast<uint64_t>(doc.report.cut_line)) +
                                "; a book holds at most 387,072 bytes of text.]");
    EXPECT_EQ(bind::testing::DecodedLines(image, store::DecodeMode::kOutput), lines);
  };
  ImportedDocument doc = Import(noise, Format::kPlainText);
  const LaidOutImage laid = LayOutImage(&doc, false, true);
  ASSERT_EQ(laid.error, "");
  check_cut(doc, laid.image);

  ImportedDocument bound = Import(noise, Format::kPlainText);
  const LaidOutImage built = LayOutImage(&bound, true, true);
  ASSERT_EQ(built.error, "");
  check_cut(bound, built.image);
}

TEST(LimitsTest, TheBinderWarnsOncePerReplacedCharacterAndRefusesTooLongUnlessCut) {
  const std::string md = "# T\n\nA — b — c\n\n“q”\n";
  BookBuild built = BuildBook(Bytes(md), "a.md", Format::kMarkdown, false, false);
  ASSERT_FALSE(built.image.empty());
  // One warning for each different character, not for each place: the two dashes share the first,
  // and the opening and closing quotes get one each.
  ASSERT_EQ(built.warnings.size(), 3u);
  EXPECT_EQ(built.warnings[0].line, 3);
  EXPECT_EQ(built.warnings[0].message, "warning: \"—\" (U+2014) replaced by \"--\" (2 times)");
  EXPECT_EQ(built.warnings[1].line, 5);

  std::string text;
  for (int i = 1; i <= 16900; ++i) text += "x\n";
  built = BuildBook(Bytes(text), "long.txt", Format::kPlainText, false, false);
  EXPECT_TRUE(built.image.empty());
  ASSERT_EQ(built.errors.size(), 1u);
  // The refusal names the same line at which a cut would be made, although the text goes on for
  // 100 more.
  EXPECT_EQ(built.errors[0].line, 16800);
  // The same text with the cut allowed gives a full image.
  built = BuildBook(Bytes(text), "long.txt", Format::kPlainText, true, false);
  EXPECT_EQ(built.image.size(), store::kImageSize);
  // Input the reader stopped reading counts as too long as well.
  built = BuildBook(Bytes("abc\n"), "-", Format::kPlainText, false, true);
  EXPECT_FALSE(built.errors.empty());
}

TEST(LimitsTest, TheInfoLinesNameTheDocumentAndWhatWasReplaced) {
  const ImportedDocument doc = Import("# T\n\nx — y\n", Format::kMarkdown, "/home/u/README.md");
  std::vector<std::string> info;
  // Turns style codes and code page 437 bytes into readable UTF-8 before comparing.
  for (const std::string& l : doc.source.image.info_lines) info.push_back(Shown(l));
  // The source has three lines but 4 are reported, so this count is not the number of source
  // lines.
  EXPECT_THAT(info, ElementsAre("/home/u/README.md", "Markdown, 4 lines",
                                "1 character replaced (1 kind)", "",
                                "Opened in memory; nothing is saved."));
}

}  // namespace
}  // namespace quire::import
