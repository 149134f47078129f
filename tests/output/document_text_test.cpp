// A document's lines for a file, a pipe and a printer, line by line: the
// text exact, hidden runs left out, the printer's code page 437 and styles.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/document_text.h"
#include "store/document.h"

namespace quire::testing {
namespace {

using store::StyleRun;

// The begin and length count bytes of the UTF-8 text, not characters, so a run over Cyrillic
// letters needs two per letter. The level has a meaning only beside the heading flag.
StyleRun Styled(uint64_t begin, uint64_t length, uint16_t flags, uint8_t level = 0) {
  StyleRun r;
  r.begin = begin;
  r.length = length;
  r.flags = flags;
  r.heading_level = level;
  return r;
}

// The output call appends to its string. Starting from an empty one makes the result exactly what
// one line adds, its newline included.
std::string TextLine(const std::string& text, const std::vector<StyleRun>& runs = {}) {
  std::string out;
  output::AppendDocumentTextLine(out, {text, runs});
  return out;
}

TEST(DocumentText, EveryByteAsTheDocumentHoldsIt) {
  // The tab, the two trailing spaces, the lone FF and the C3 with no byte after it must all come
  // through unchanged.
  const std::string cyrillic = "Привет, мир: cd ~/src\t\xFF\xC3 end  ";
  EXPECT_EQ(TextLine(cyrillic), cyrillic + "\n");
  EXPECT_EQ(TextLine(""), "\n");
  // Styles leave no mark; a hidden run's text is left out, a place is nothing.
  const std::vector<StyleRun> runs = {
      Styled(0, 4, store::kBold), Styled(4, 0, store::kHidden), Styled(5, 6, store::kHidden),
      Styled(12, 4, store::kLink)};
  // Bytes 5 to 10, "secret", are dropped while the spaces on both sides stay, hence two spaces in
  // a row. The hidden run of length 0 at byte 4 must not take the first of them.
  EXPECT_EQ(TextLine("bold secret link", runs), "bold  link\n");
}

TEST(DocumentText, WholeDocumentIntoAStream) {
  store::Document d;
  // No run hides the "# " here, so it is written as text; the empty line still gives its own
  // newline.
  d.lines = {{"# Заголовок", {}}, {"", {}}, {"~ тильда \xFE", {}}};
  store::MemoryDocument doc(d);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(output::WriteDocumentText(doc, f));
  // A stream that was written must be repositioned before it is read, and reading has to start at
  // the first byte.
  std::rewind(f);
  std::string got;
  char buf[256];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
  std::fclose(f);
  EXPECT_EQ(got, "# Заголовок\n\n~ тильда \xFE\n");
}

TEST(DocumentText, PipeLayoutColumns) {
  struct Case {
    const char* columns;
    int width;
  };
  // Widths from 20 to 4096 are taken, both ends included. Everything else gives 80: null, empty,
  // 19, 4097, a sign, a leading space, trailing letters, or a number too large for 64 bits.
  const std::vector<Case> cases = {
      {nullptr, 80}, {"", 80},    {"120", 120}, {"20", 20},   {"4096", 4096},
      {"19", 80},    {"4097", 80}, {"0", 80},   {"-100", 80}, {"100x", 80},
      {" 100", 80},  {"99999999999999999999", 80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(output::PipeLayoutColumns(c.columns), c.width) << (c.columns ? c.columns : "null");
}

// Each pair is on, then off, for bold, italic and underline. Visible brackets let the expected
// strings show where a style opens and closes.
const output::PrinterStyleCodes kCodes = {"[B", "B]", "[I", "I]", "[U", "U]"};

TEST(DocumentText, PrintLineInCodePage437) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<StyleRun> runs;
    std::string printed;  // after the margin "  ", before CR LF
  };
  // A character with no match prints one "?" however many bytes it has: six for "Привет". Tab
  // stops are eight columns apart, counted after the margin: "ab" gets six blanks, "c" seven. In
  // "abc" italic is added at "b" without sending bold again, and the line's end closes italic
  // first, then bold. Literals are split after \x81 and \xE1 because the next letter would be read
  // as a further hex digit.
  const std::vector<Case> cases = {
      {"ASCII and the tilde", "cd ~/src", {}, "cd ~/src"},
      {"letters of the code page", "café über Straße", {}, "caf\x82 \x81" "ber Stra\xE1" "e"},
      {"look-alikes", "“quoted” — 3×4 → €", {}, "\"quoted\" -- 3x4 -> EUR"},
      {"accented letters the code page lacks", "Łukasz Dvořák", {}, "Lukasz Dvor\xA0k"},
      {"no look-alike", "Привет 日本", {}, "?????? ??"},
      {"combining marks and format characters", "e\u0301x\u200By", {}, "exy"},
      {"controls and bytes that are not UTF-8", "a\x1b[1mb\xFF\x7F", {}, "a?[1mb??"},
      {"box drawing in plain characters", "┌─┐│║╔═╗└┘┼", {}, " - || -   \xC5"},
      {"a tab to the next stop", "ab\tc\td", {}, "ab      c       d"},
      {"bold and headings, italic, underline and links",
       "bold it u link head",
       {Styled(0, 4, store::kBold), Styled(5, 2, store::kItalic), Styled(8, 1, store::kUnderline),
        Styled(10, 4, store::kLink), Styled(15, 4, store::kHeading, 1)},
       "[Bbold" "B] [Iit" "I] [Uu" "U] [Ulink" "U] [Bhead" "B]"},
      {"styles switched, then off at the line's end",
       "abc",
       {Styled(0, 1, store::kBold), Styled(1, 2, store::kBold | store::kItalic)},
       "[Ba[Ibc" "I]B]"},
      {"a hidden run is not printed", "ab~cd",
       {Styled(2, 1, store::kHidden)}, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Styles still open are closed before the CR LF, so none runs on into the next line's margin.
    EXPECT_EQ(output::DocumentPrintLine({c.text, c.runs}, "  ", kCodes),
              "  " + c.printed + "\r\n");
  }
}

}  // namespace
}  // namespace quire::testing
