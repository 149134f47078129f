// The fragment compressor: what a fragment may hold, literal lines only where
// needed, the shortest encoding, entries for characters from 127 up,
// determinism, and lines that expand back unchanged.
#include "bind/compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Characters from 127 up may be in fragments: a fragment only expands to
  // characters, whatever their codes.
  const std::set<int> expected = {3, 4, 5, 6, 9, 13, 16, 17, 126};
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

TEST(CompressorTest, ALineIsLiteralOnlyWhenNoEntryCoversIt) {
  FragmentList f;
  f[0] = "ab";
  struct Case {
    std::string plain;
    std::string stored;
  };
  const Case without_own_entries[] = {
      {Bytes({'a', 'b', 196}), Bytes({1, 'a', 'b', 196})},  // 196 has no entry
      {Bytes({1, 'a', 'b'}), Bytes({1, 1, 'a', 'b'})},      // would read as the marker
      {Bytes({'a', 'b', 1}), Bytes({127, 1})},              // byte 1 later is plain
      {Bytes({'a', 'b', 255}), Bytes({127, 255})},          // the no-break space is plain
      {"", ""},
  };
  const LineEncoder plain_encoder(f);
  for (const Case& c : without_own_entries) {
    EXPECT_EQ(plain_encoder.Encode(c.plain), c.stored);
    EXPECT_EQ(plain_encoder.StoresLiteral(c.plain), c.stored.starts_with('\x01'));
  }

  f[196 - 127] = Bytes({196});  // at its own code
  f[1] = Bytes({1, 'a'});
  f[2] = Bytes({205, 205});
  const Case with_them[] = {
      {Bytes({'a', 'b', 196}), Bytes({127, 196})},
      {Bytes({1, 'a', 'b'}), Bytes({128, 'b'})},
      {Bytes({205, 205, 196}), Bytes({129, 196})},
      {Bytes({205, 196}), Bytes({1, 205, 196})},  // a lone 205 has no entry
  };
  const LineEncoder encoder(f);
  for (const Case& c : with_them) {
    EXPECT_EQ(encoder.Encode(c.plain), c.stored);
    EXPECT_EQ(Expand(encoder.Encode(c.plain), f), c.plain);
  }
}

TEST(CompressorTest, BoxesAndAccentedLettersNeedNoLiteralLines) {
  // A framed table among prose, and an accented letter in random company:
  // every line is encoded, none stored literal; the letter, which no run can
  // cover everywhere, has an entry of its own, at its own code.
  std::mt19937 rng(5);
  std::vector<std::string> lines = Lines(kProse, 4);
  for (int i = 0; i < 30; ++i) {
    lines.push_back(Bytes({218, 196, 196, 196, 196, 196, 196, 191}));
    lines.push_back(Bytes({179, ' ', 'c', 'a', 'f', 130, ' ', 179}) + " the document");
    lines.push_back(Bytes({192, 196, 196, 196, 196, 196, 196, 217}));
    std::string random;
    for (int k = 0; k < 40; ++k)
      random += k % 4 == 0 ? static_cast<char>(130) : static_cast<char>('a' + rng() % 26);
    lines.push_back(random);
  }
  const FragmentList f = ChooseFragments(lines);
  EXPECT_EQ(f[130 - 127], Bytes({130}));
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].size() == 1) {
      EXPECT_EQ(static_cast<uint8_t>(f[i][0]), 127 + i);
    }
  const LineEncoder encoder(f);
  size_t plain = 0, stored = 0;
  for (const std::string& line : lines) {
    const std::string encoded = encoder.Encode(line);
    EXPECT_FALSE(encoder.StoresLiteral(line)) << line;
    ASSERT_EQ(Expand(encoded, f), line);
    plain += line.size();
    stored += encoded.size();
  }
  EXPECT_LT(stored * 2, plain) << stored << " of " << plain;
}

TEST(CompressorTest, RareCharactersFrom127UpLeaveTheirLinesLiteral) {
  // Prose varied enough to fill the table; one line with a character seen
  // once: an entry for it would save less than the run it would push out.
  std::mt19937 rng(3);
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "pu", "ra", "si", "to",
                                           "vu", "we", "zo", "be", "di", "fa", "gu", "ho"};
  std::vector<std::string> lines;
  for (int n = 0; n < 800; ++n) {
    std::string line;
    for (int w = 0; w < 8; ++w) {
      for (int k = 0; k < 3; ++k) line += kSyllables[rng() % std::size(kSyllables)];
      line += ' ';
    }
    lines.push_back(line);
  }
  lines.push_back(Bytes({'x', 233, 'y'}));
  const FragmentList f = ChooseFragments(lines);
  ASSERT_EQ(std::count(f.begin(), f.end(), std::string()), 0);  // the table is full
  EXPECT_TRUE(f[233 - 127].size() != 1 || f[233 - 127][0] != static_cast<char>(233));
  EXPECT_TRUE(LineEncoder(f).StoresLiteral(lines.back()));
}

TEST(CompressorTest, EncodingIsTheShortestNotTheGreedyOne) {
  FragmentList f;
  f[0] = "abcd";
  f[1] = "cdef";
  f[2] = "ab";
  const LineEncoder encoder(f);
  // The longest match first would store abcd, e, f: three bytes.
  EXPECT_EQ(encoder.Encode("abcdef"), Bytes({129, 128}));
  EXPECT_EQ(encoder.Encode("xab"), Bytes({'x', 129}));
  EXPECT_EQ(encoder.Encode("abcd"), Bytes({127}));
  EXPECT_EQ(encoder.Encode("a"), "a");
  // No fragment runs across a tab or a style code.
  EXPECT_EQ(encoder.Encode(Bytes({'a', 9, 'b', 'c', 'd', 6, 'e', 'f'})),
            Bytes({'a', 9, 'b', 'c', 'd', 6, 'e', 'f'}));
  // An entry holding a byte with a meaning of its own is never used.
  FragmentList bad;
  bad[0] = Bytes({'a', 9});
  EXPECT_EQ(LineEncoder(bad).Encode(Bytes({'a', 9})), Bytes({'a', 9}));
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
  const auto five = std::find(f.begin(), f.end(), "-----");
  ASSERT_NE(five, f.end());
  const LineEncoder encoder(f);
  EXPECT_EQ(encoder.Encode(std::string(60, '-')),
            std::string(12, static_cast<char>(127 + (five - f.begin()))));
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
    if (!encoder.StoresLiteral(line) && !encoded.empty()) {
      EXPECT_NE(encoded[0], '\x01');
    }
  }
}

// A long text, as the reader opens one: the quick choice and the full one
// both save on it, and its lines, shared out among threads, come back in
// their order, each as it encodes alone and expanding back unchanged.
TEST(CompressorTest, LongTextsEncodeInEitherChoiceAndInThreadsAsLineByLine) {
  std::mt19937 rng(11);
  const std::string alphabet = Bytes({'a', 'b', 'c', ' ', 'e', 't', 9, 6, 5, 126, 1, 255, 200});
  std::vector<std::string> lines = Lines(kProse, 2000);
  for (size_t i = 0; i < lines.size(); i += 7) {
    std::string line;
    const int length = static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) line += alphabet[rng() % alphabet.size()];
    lines[i] = line;
  }
  lines.resize(lines.size() - 3);  // shares of unequal size
  for (const TableChoice how : {TableChoice::kQuick, TableChoice::kBest}) {
    SCOPED_TRACE(how == TableChoice::kQuick ? "quick" : "best");
    const FragmentList f = ChooseFragments(lines, how);
    const std::vector<std::string> encoded = EncodeLines(f, lines);
    ASSERT_EQ(encoded.size(), lines.size());
    const LineEncoder encoder(f);
    size_t plain = 0, stored = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(encoded[i], encoder.Encode(lines[i])) << "line " << i;
      ASSERT_EQ(Expand(encoded[i], f), lines[i]) << "line " << i;
      plain += lines[i].size() + 1;
      stored += encoded[i].size() + 1;
    }
    EXPECT_LT(stored * 2, plain) << stored << " of " << plain;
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
