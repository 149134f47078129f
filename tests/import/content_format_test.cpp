// Formats told by name and content together, the binary guess, and plain
// text read in place through its sparse line index.
#include "import/content_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/text_lines_document.h"

namespace quire::import {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(FormatByContent, NameAndContentTogether) {
  const std::string readme =
      "# Title\n\nSome text with a [link](https://example.org).\n\n- one\n- two\n\n"
      "```\ncode\n```\n";
  const std::string page_header = "LS(1)        User Commands        LS(1)\n\nNAME\n   ls\n";
  const std::string licence = "GNU LESSER GENERAL PUBLIC LICENSE\nVersion 2.1, February 1999\n";
  const std::string overstrike = "N\bNA\bAM\bME\bE\n     ls - list\n";
  const std::string git =
      "\x1b[33mcommit 1234abcd\x1b[m\nAuthor: A <a@b>\n\n\x1b[1mdiff --git a/x b/x\x1b[m\n"
      "\x1b[32m+added\x1b[m\n";
  const std::string sgr_page = "\x1b[1mNAME\x1b[0m\n       ls - list\n\x1b[1mSYNOPSIS\x1b[0m\n";
  struct Case {
    const char* name;
    const std::string* text;
    Format want;
  } cases[] = {
      {"", &readme, Format::kMarkdown},              // standard input, clear Markdown
      {"notes.txt", &readme, Format::kPlainText},    // a name that says otherwise
      {"README.md", &licence, Format::kMarkdown},    // .md by name alone
      {"", &licence, Format::kPlainText},
      {"LGPL-2.1", &licence, Format::kPlainText},
      {"lgpl.1", &licence, Format::kPlainText},      // .1 but plain text
      {"ls.1", &page_header, Format::kManualPage},
      {"ls.1", &overstrike, Format::kManualPage},
      {"", &overstrike, Format::kManualPage},
      {"", &git, Format::kPlainText},                // colours without a page's shape
      {"", &sgr_page, Format::kManualPage},          // bold capital headings
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatByContent(c.name, Bytes(*c.text)), c.want) << c.name << ": " << *c.text;
  // Markdown without a name needs its syntax together: a heading alone is not.
  EXPECT_EQ(FormatByContent("", Bytes("# not a heading, a comment\nplain\n")), Format::kPlainText);
}

TEST(LooksBinary, NulBytesOrMostlyNoText) {
  EXPECT_TRUE(LooksBinary(Bytes(std::string("text\0more", 9))));
  EXPECT_TRUE(LooksBinary(Bytes("\x01\x02\x03\x04\xff\xfe\x05\x06 ab")));
  EXPECT_FALSE(LooksBinary(Bytes("plain text\twith tabs\r\n\x1b[1mbold\x1b[m\n")));
  EXPECT_FALSE(LooksBinary(Bytes("Привет мир, \xff one stray byte in a long enough line\n")));
  EXPECT_FALSE(LooksBinary({}));
}

// Bytes that are no text counted wherever they stand in a run of printable
// text, one more than a third of the block making it binary.
TEST(LooksBinary, OddBytesCountedAnywhereInARunOfText) {
  for (const char odd : {'\x01', '\x0b', '\x1f', '\x7f', '\xff'}) {
    for (size_t shift = 0; shift < 8; ++shift) {
      for (const size_t count : {266u, 267u}) {
        std::string text(800, 'a');
        for (size_t k = 0; k < count; ++k) text[shift + 2 * k] = odd;
        EXPECT_EQ(LooksBinary(Bytes(text)), count == 267)
            << static_cast<int>(static_cast<unsigned char>(odd)) << " from " << shift;
      }
    }
  }
  // Counted over a long block too, whatever part of it they stand in: a
  // third of 12,000 bytes is text still, one more is not.
  for (const size_t count : {4000u, 4001u}) {
    std::string text(12000, 'a');
    for (size_t k = 0; k < count; ++k) text[k * 12000 / count] = '\x02';
    EXPECT_EQ(LooksBinary(Bytes(text)), count == 4001) << count;
  }
  // A block of nothing but odd bytes, long enough that each byte lane of
  // the vector count takes more than 255 of them: all are counted.
  for (const size_t size : {8160u, 8200u, 20000u, 65536u}) {
    EXPECT_TRUE(LooksBinary(Bytes(std::string(size, '\x01')))) << size;
  }
  // Tabs, line ends, form feeds, backspaces and escapes are text, however
  // many.
  for (const char text_control : {'\t', '\n', '\r', '\f', '\b', '\x1b'}) {
    std::string allowed(800, 'a');
    for (size_t k = 0; k < 400; ++k) allowed[2 * k + 1] = text_control;
    EXPECT_FALSE(LooksBinary(Bytes(allowed))) << static_cast<int>(text_control);
  }
}

std::vector<std::string> AllLines(TextLinesDocument& d) {
  std::vector<std::string> out;
  for (uint64_t n = 1; n <= d.LineCount(); ++n) out.emplace_back(d.Line(n).text);
  return out;
}

TEST(TextLinesDocument, LinesAsViewsInAnyOrder) {
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
  TextLinesDocument d(Bytes(text), nullptr, "dir/name.txt", "plain text");
  ASSERT_EQ(d.LineCount(), 1000u);
  EXPECT_EQ(d.Title(), "name.txt");
  EXPECT_EQ(d.InfoLine(1), "plain text, 1,000 lines");
  // Forward, backward and jumping about across the index's steps.
  for (uint64_t n : {1u, 2u, 256u, 257u, 1000u, 999u, 513u, 7u, 14u, 300u, 1u})
    EXPECT_EQ(d.Line(n).text, "line " + std::to_string(n)) << n;
  EXPECT_EQ(d.Line(0).text, "");
  EXPECT_EQ(d.Line(1001).text, "");
  EXPECT_EQ(std::string(d.Line(5).text.data(), 1), "l");
  EXPECT_EQ(static_cast<const void*>(d.Line(5).text.data()),
            static_cast<const void*>(text.data() + text.find("line 5\n")));  // in place
}

TEST(TextLinesDocument, EdgesOfTheText) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"\xEF\xBB\xBFwith a mark\n", {"with a mark"}},
      {"cr\r\r\n", {"cr\r"}},
  };
  for (const Case& c : cases) {
    TextLinesDocument d(Bytes(c.text), nullptr, "x", "plain text");
    EXPECT_EQ(AllLines(d), c.lines) << c.text;
  }
}

TEST(TextLinesDocument, LongLinesInPiecesAndColouredLines) {
  // Pieces of 4 bytes stand for those of 16 MB.
  const std::string text = "abcdefghij\nabcd\nxy\nabcdefgh\n";
  TextLinesDocument d(Bytes(text), nullptr, "x", "plain text", {}, 4);
  EXPECT_EQ(AllLines(d), (std::vector<std::string>{"abcd", "efgh", "ij", "abcd", "xy", "abcd",
                                                    "efgh"}));
  EXPECT_EQ(d.LongLines(), 2u);
  const std::string colours = "plain\nnot plain\nxy\n\x1b[31mred\x1b[m\n";
  TextLinesDocument coloured(Bytes(colours), nullptr, "x", "plain text");
  EXPECT_EQ(coloured.Line(4).text, "red");
  ASSERT_EQ(coloured.Line(4).runs.size(), 1u);
  EXPECT_EQ(coloured.Line(4).runs[0].foreground, store::Colour::Basic(1));
}

}  // namespace
}  // namespace quire::import

namespace quire::import {
namespace {

// A text large enough to be indexed in parts by several threads: its lines,
// with long ones in pieces across the parts' edges, are those a plain
// reading finds.
TEST(TextLinesDocument, APartedIndexFindsTheLinesOfAPlainReading) {
  constexpr uint64_t kPiece = 4096;
  std::string text;
  text.reserve(72u << 20);
  for (uint64_t i = 0; text.size() < (70u << 20); ++i) {
    if (i % 5000 == 0) text += std::string(kPiece * 3 + i % 7, 'x');  // long, in pieces
    text += "line " + std::to_string(i) + "\n";
    if (i % 3333 == 0) text += "\n";
  }
  text += "last without an end";
  std::vector<std::pair<size_t, size_t>> want;  // (start, length)
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t s = at;
    do {
      const size_t n = std::min<size_t>(end - s, kPiece);
      want.emplace_back(s, n);
      s += n;
    } while (s < end);
    at = end + 1;
  }
  TextLinesDocument d(Bytes(text), nullptr, "big", "plain text", {}, kPiece);
  ASSERT_EQ(d.LineCount(), want.size());
  for (uint64_t n = 1; n <= want.size(); n += 997) {
    EXPECT_EQ(d.Line(n).text, std::string_view(text).substr(want[n - 1].first, want[n - 1].second))
        << n;
  }
  EXPECT_EQ(d.Line(want.size()).text, "last without an end");
}

}  // namespace
}  // namespace quire::import

namespace quire::import {
namespace {

// A text that comes in pieces (a pipe) grows line by line, a line cut
// between two pieces read again whole, the info window saying while more
// is coming.
TEST(TextLinesDocument, GrowsAsItsTextComes) {
  std::string all;
  auto d = TextLinesDocument::Growing({}, "standard input", true);
  EXPECT_EQ(d->LineCount(), 1u);
  EXPECT_EQ(d->InfoLine(2), "still coming: more is added as it arrives");
  for (int i = 1; i <= 2000; ++i) all += "line " + std::to_string(i) + "\n";
  for (size_t at = 0; at < all.size(); at += 777) {
    const std::string piece = all.substr(at, 777);
    d->Append(Bytes(piece), true);
  }
  d->Append({}, false);
  ASSERT_EQ(d->LineCount(), 2000u);
  for (uint64_t n : {1u, 2u, 255u, 256u, 257u, 1999u, 2000u, 700u})
    EXPECT_EQ(d->Line(n).text, "line " + std::to_string(n)) << n;
  EXPECT_EQ(d->InfoLine(1), "plain text, 2,000 lines");
  EXPECT_NE(d->InfoLine(2), "still coming: more is added as it arrives");
}

}  // namespace
}  // namespace quire::import
