// The fragment compressor: what a fragment may hold, literal lines, the
// longest-match encoding, determinism, and lines that expand back unchanged.
#include "bind/compressor.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "bind_test_util.h"
#include "store/manuscript.h"

namespace quire::bind {
namespace {

using testing::Bytes;

// Expands an encoded line by the stored format's rules (tabs kept).
std::string Expand(std::string_view stored, const FragmentList& fragments) {
  std::string out;
  size_t p = 0;
  const bool literal = !stored.empty() && static_cast<uint8_t>(stored[0]) == 1;
  if (literal) p = 1;
  for (; p < stored.size(); ++p) {
    const uint8_t b = static_cast<uint8_t>(stored[p]);
    if (!literal && b >= 127 && b <= 254)
      out += fragments[b - 127];
    else
      out += static_cast<char>(b);
  }
  return out;
}

const char kProse[] =
    "The reader shows one long document in a pane between two bars, and the\n"
    "document travels inside the program itself. The lines of the document are\n"
    "stored in a compact form: the most frequent fragments of the text are\n"
    "replaced by single codes, so that the whole of the document fits into the\n"
    "six slots of the image, and each line is decoded when it is needed.\n";

std::vector<std::string> Lines(std::string_view text, int copies = 1) {
  std::vector<std::string> lines;
  for (int c = 0; c < copies; ++c) {
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  return lines;
}

TEST(CompressorTest, BytesWithAMeaningOfTheirOwnAreNeverInAFragment) {
  std::set<int> refused;
  for (int b = 0; b < 256; ++b)
    if (!CanBeInFragment(static_cast<uint8_t>(b))) refused.insert(b);
  std::set<int> expected = {3, 4, 5, 6, 9, 13, 16, 17, 126};
  for (int b = 127; b < 256; ++b) expected.insert(b);
  EXPECT_EQ(refused, expected);
}

TEST(CompressorTest, ChosenFragmentsAreTwoToFiveUsableCharacters) {
  // A text full of tabs, style codes and hidden marks between the words.
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i)
    lines.push_back(Bytes({6, 'a', 'b', 5, 9, 'a', 'b', 126, 'c', 'd', 3, 'c', 'd', 4, 16, 17}) +
                    "the the the");
  const FragmentList f = ChooseFragments(lines);
  int used = 0;
  for (const std::string& fragment : f) {
    if (fragment.empty()) continue;
    ++used;
    EXPECT_GE(fragment.size(), 2u);
    EXPECT_LE(fragment.size(), 5u);
    for (const char ch : fragment) EXPECT_TRUE(CanBeInFragment(static_cast<uint8_t>(ch))) << fragment;
  }
  EXPECT_GT(used, 0);
}

TEST(CompressorTest, LiteralLines) {
  EXPECT_TRUE(NeedsLiteralLine(Bytes({'a', 196, 'b'})));
  EXPECT_TRUE(NeedsLiteralLine(Bytes({1, 'a'})));
  EXPECT_TRUE(NeedsLiteralLine(Bytes({127})));
  EXPECT_FALSE(NeedsLiteralLine(Bytes({'a', 1})));
  EXPECT_FALSE(NeedsLiteralLine(Bytes({'a', 255})));  // the no-break space is plain
  EXPECT_FALSE(NeedsLiteralLine(""));

  FragmentList f;
  f[0] = "ab";
  const LineEncoder encoder(f);
  // A literal line gets the marker and keeps its bytes, fragments unused.
  EXPECT_EQ(encoder.Encode(Bytes({'a', 'b', 196})), Bytes({1, 'a', 'b', 196}));
  EXPECT_EQ(encoder.Encode(Bytes({1, 'a', 'b'})), Bytes({1, 1, 'a', 'b'}));
  EXPECT_EQ(encoder.Encode(Bytes({'a', 'b', 255})), Bytes({127, 255}));
}

TEST(CompressorTest, LiteralLinesAreLeftOutOfTheChoice) {
  const std::vector<std::string> lines(50, Bytes({'x', 'y', 'z', 196}));
  const FragmentList f = ChooseFragments(lines);
  for (const std::string& fragment : f) EXPECT_TRUE(fragment.empty()) << fragment;
}

TEST(CompressorTest, EncodingTakesTheLongestMatchAtEachPosition) {
  FragmentList f;
  f[0] = "ab";
  f[1] = "abc";
  f[2] = "cab";
  const LineEncoder encoder(f);
  EXPECT_EQ(encoder.Encode("abcab"), Bytes({128, 127}));
  EXPECT_EQ(encoder.Encode("xab"), Bytes({'x', 127}));
  EXPECT_EQ(encoder.Encode("a"), "a");
  EXPECT_EQ(encoder.Encode(""), "");
  // No fragment runs across a tab or a style code.
  EXPECT_EQ(encoder.Encode(Bytes({'a', 9, 'b', 'c'})), Bytes({'a', 9, 'b', 'c'}));
}

TEST(CompressorTest, ChoiceIsDeterministicAndSaves) {
  const std::vector<std::string> lines = Lines(kProse, 20);
  const FragmentList first = ChooseFragments(lines);
  EXPECT_EQ(ChooseFragments(lines), first);
  const LineEncoder encoder(first);
  size_t plain = 0, stored = 0;
  for (const std::string& line : lines) {
    const std::string encoded = encoder.Encode(line);
    plain += line.size();
    stored += encoded.size();
    EXPECT_EQ(Expand(encoded, first), line);
  }
  // Twenty copies of a paragraph: well over a third is saved.
  EXPECT_LT(stored * 3, plain * 2) << stored << " of " << plain;
}

TEST(CompressorTest, SelfOverlappingRunsAreCountedOnce) {
  // A rule of dashes: "-----" is worth a fifth of the count of positions.
  std::vector<std::string> lines(40, std::string(60, '-'));
  lines.push_back("ok");
  const FragmentList f = ChooseFragments(lines);
  EXPECT_EQ(f[0], "-----");
  const LineEncoder encoder(f);
  EXPECT_EQ(encoder.Encode(std::string(60, '-')), std::string(12, static_cast<char>(127)));
}

TEST(CompressorTest, RandomLinesExpandBackUnchanged) {
  std::mt19937 rng(7);
  const std::string alphabet = Bytes({'a', 'b', 'c', ' ', 'e', 't', 9, 6, 5, 126, 1, 255, 200});
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    std::string line;
    const int length = static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) line += alphabet[rng() % alphabet.size()];
    lines.push_back(line);
  }
  const FragmentList f = ChooseFragments(lines);
  const LineEncoder encoder(f);
  for (const std::string& line : lines) {
    const std::string encoded = encoder.Encode(line);
    ASSERT_EQ(Expand(encoded, f), line);
    // A line not stored literal never begins with the marker.
    if (!NeedsLiteralLine(line) && !encoded.empty()) {
      EXPECT_NE(encoded[0], '\x01');
    }
  }
}

TEST(CompressorTest, DescriptionWithCompressionOffStaysPlain) {
  ImageDescription d;
  d.lines = Lines(kProse, 5);
  d.lines.push_back(Bytes({1, 196, 'x'}));
  const std::vector<std::string> plain = d.lines;
  d.compression_flag = 0;
  CompressDescription(&d);
  EXPECT_EQ(d.lines, plain);
  for (const std::string& fragment : d.fragments) EXPECT_TRUE(fragment.empty());
}

}  // namespace
}  // namespace quire::bind
