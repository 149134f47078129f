// The import into the document model: plain text kept byte for byte, the
// styles and colours of terminal text as runs, form feeds as pages.
#include "import/document_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/terminal_text.h"
#include "support/styled_run.h"

namespace quire::import {
namespace {

using store::Colour;
using store::StyleRun;

// The text goes in as pointer and size, so NUL bytes in it reach the import; a case holding one
// must be a std::string made with its length. Passing std::nullopt as the format leaves the import
// to detect it from the input.
DocumentImport Open(std::string_view text, std::optional<Format> format = Format::kPlainText,
                    std::string_view name = "doc.txt") {
  DocumentImportOptions options;
  options.format = format;
  return ImportDocument(
      name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options);
}

// Drops the runs and keeps the text of each line. It reads through d.document, so it is meant for
// imports that gave a document.
std::vector<std::string> Texts(const DocumentImport& d) {
  std::vector<std::string> out;
  for (const store::DocumentLine& l : d.document->document().lines) out.push_back(l.text);
  return out;
}

using quire::testing::StyledRun;

TEST(PlainTextImport, KeepsEveryByteOfEveryLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // More characters than a 16-bit length can count (65,535), so a length or offset stored too
  // narrowly would show here.
  const std::string long_line(70000, 'x');
  const std::string huge_line = std::string(1 << 20, 'y');
  // A line feed ends a line and does not separate two: "\n\n" is two empty lines, not three, and
  // "a\nb" is two lines although the second has no end. The NUL case gives its lengths, 4 and 3,
  // because a std::string built from a bare literal would stop at the NUL.
  const Case cases[] = {
      {"a tilde is a tilde", "cd ~/src && make\n", {"cd ~/src && make"}},
      {"scripts and marks", "Привет мир\nΚαλημέρα\n日本語 한국어 中文\n🙂 e\xCC\x81\n",
       {"Привет мир", "Καλημέρα", "日本語 한국어 中文", "🙂 e\xCC\x81"}},
      {"bytes that are not UTF-8", "a\xFF\xFE b\xC3\n\x80", {"a\xFF\xFE b\xC3", "\x80"}},
      {"CR LF ends a line, a lone CR stays", "one\r\ntwo\rthree\r\n", {"one", "two\rthree"}},
      {"tabs and trailing blanks stay", "\ta\tb  \n", {"\ta\tb  "}},
      {"no line end at the end", "a\nb", {"a", "b"}},
      {"empty lines", "\n\n", {"", ""}},
      {"a 70,000-character line", long_line + "\nz", {long_line, "z"}},
      {"a 1 MB line", huge_line, {huge_line}},
      {"a NUL byte", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    const DocumentImport d = Open(c.text);
    // Stops the whole test, not just this case, because the checks below dereference the document.
    ASSERT_TRUE(d.document) << c.what;
    EXPECT_EQ(Texts(d), c.lines) << c.what;
    // The model's own check must accept these lines too, including those with invalid UTF-8 or a
    // NUL.
    EXPECT_TRUE(store::DocumentFaults(d.document->document()).empty()) << c.what;
    // source_lines runs parallel to the document's lines, one entry for each.
    EXPECT_EQ(d.source_lines.size(), c.lines.size()) << c.what;
  }
}

TEST(PlainTextImport, EmptyInputIsOneEmptyLine) {
  const DocumentImport d = Open("");
  EXPECT_EQ(Texts(d), std::vector<std::string>{""});
  EXPECT_EQ(d.document->Title(), "doc.txt");
}

TEST(PlainTextImport, FormFeedsBeginPagesTitledByTheirFirstLine) {
  const DocumentImport d = Open("Cover\nmore\n\f\n  Second page  \ntext\fThird\n");
  EXPECT_EQ(Texts(d),
            (std::vector<std::string>{"Cover", "more", "  Second page  ", "text", "Third"}));
  const auto& s = d.document->document().sections;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].first_line, 1u);
  EXPECT_EQ(s[0].title, "Cover");
  EXPECT_EQ(s[1].first_line, 3u);
  EXPECT_EQ(s[1].title, "Second page");
  EXPECT_EQ(s[2].first_line, 5u);
  EXPECT_EQ(s[2].title, "Third");
  EXPECT_EQ(d.source_lines, (std::vector<uint64_t>{1, 2, 4, 5, 5}));
}

TEST(PlainTextImport, InfoLinesCountNothingReplaced) {
  const DocumentImport d = Open("a\nb\nc\n", Format::kPlainText, "dir/notes.txt");
  // The title is the name without its directory; the first info line keeps the whole path.
  EXPECT_EQ(d.document->Title(), "notes.txt");
  EXPECT_EQ(d.document->document().info_lines,
            (std::vector<std::string>{"dir/notes.txt", "plain text, 3 lines", "",
                                      "Opened in memory; nothing is saved."}));
  // One NUL is enough for the info line to say binary data, even though the caller asked for plain
  // text. The length 3 keeps the NUL and the b in the input.
  const DocumentImport binary = Open(std::string("a\0b", 3));
  EXPECT_EQ(binary.document->document().info_lines[1], "binary data, shown as plain text, 1 line");
}

// Markdown counts its own lines, however its layout reflows them: five
// source lines here, laid out as four (the heading, its rule, a gap and the
// paragraph), and the same at any width.
TEST(MarkdownImport, InfoLinesCountTheSourceLines) {
  const DocumentImport d = Open("# T\n\na\nb\nc\n", Format::kMarkdown, "t.md");
  EXPECT_EQ(d.document->LineCount(), 4u);
  EXPECT_EQ(d.document->document().info_lines[1], "Markdown, 5 lines");
}

TEST(PlainTextImport, SourcesAndImagesAreNoDocuments) {
  // A format that is no document gives a null document, and for the Quire source a message in
  // error, so callers must test the document before using it.
  EXPECT_FALSE(Open("@title x\n", Format::kQuireSource).document);
  EXPECT_FALSE(Open("@title x\n", Format::kQuireSource).error.empty());
  EXPECT_FALSE(Open("x", Format::kImage).document);
}

struct Styled {
  std::string text;
  std::vector<StyleRun> runs;
};

// Each call makes a new reader, so a style left open by one case cannot colour the next. Tests of
// styles that go on across lines need a reader of their own.
Styled Read(std::string_view line, std::vector<std::string>* links = nullptr) {
  TerminalTextReader reader(links);
  store::DocumentLine out;
  reader.ReadLine(line, &out);
  return {out.text, out.runs};
}

TEST(TerminalText, SgrStylesBecomeRunsAndLeaveTheText) {
  using store::kBold, store::kItalic, store::kUnderline, store::kStrikethrough;
  struct Case {
    const char* what;
    const char* line;
    const char* text;
    // Runs as StyledRun builds them: first byte, length in bytes, style bits, foreground,
    // background. An empty colour means the terminal's default. Offsets count in the text after
    // the sequences are taken out.
    std::vector<StyleRun> runs;
  };
  // In "git log's colours" two yellow stretches with a reset between them, 11 and 2 bytes, join
  // into one run of 13, so HEAD starts at byte 13. In "colours after other parameters" the 38
  // takes the 5 and the 9 with it; read alone, that 9 would be strikethrough. Bright codes map
  // onto 8 to 15: 91 gives 9 and 103 gives 11. Reversing default colours needs real ones to swap,
  // so the defaults count as 7 on 0 and come out as 0 on 7.
  const Case cases[] = {
      {"bold and reset", "a\x1b[1mbold\x1b[0m b", "abold b", {StyledRun(1, 4, kBold)}},
      {"empty reset", "\x1b[1mx\x1b[my", "xy", {StyledRun(0, 1, kBold)}},
      {"italic, underline, strike and their ends",
       "\x1b[3mi\x1b[23m\x1b[4mu\x1b[24m\x1b[9ms\x1b[29m\x1b[1mb\x1b[22m.", "iusb.",
       {StyledRun(0, 1, kItalic), StyledRun(1, 1, kUnderline), StyledRun(2, 1, kStrikethrough), StyledRun(3, 1, kBold)}},
      {"combined in one sequence", "\x1b[1;3;4mx", "x", {StyledRun(0, 1, kBold | kItalic | kUnderline)}},
      {"underline as a sub-parameter", "\x1b[4:3mx\x1b[4:0my", "xy", {StyledRun(0, 1, kUnderline)}},
      {"basic colours", "\x1b[31mr\x1b[39m\x1b[42mg\x1b[49m", "rg",
       {StyledRun(0, 1, 0, Colour::Basic(1)), StyledRun(1, 1, 0, {}, Colour::Basic(2))}},
      {"bright colours", "\x1b[91mr\x1b[103mb", "rb",
       {StyledRun(0, 1, 0, Colour::Basic(9)), StyledRun(1, 1, 0, Colour::Basic(9), Colour::Basic(11))}},
      {"256 colours", "\x1b[38;5;208mo\x1b[48;5;17mb", "ob",
       {StyledRun(0, 1, 0, Colour::Indexed(208)),
        StyledRun(1, 1, 0, Colour::Indexed(208), Colour::Indexed(17))}},
      {"RGB colours", "\x1b[38;2;1;2;3mx\x1b[0m\x1b[48:2::4:5:6my", "xy",
       {StyledRun(0, 1, 0, Colour::Rgb(1, 2, 3)), StyledRun(1, 1, 0, {}, Colour::Rgb(4, 5, 6))}},
      {"colours after other parameters", "\x1b[01;38;5;9;1mx", "x",
       {StyledRun(0, 1, kBold, Colour::Indexed(9))}},
      {"reverse of the terminal's colours", "\x1b[7mr\x1b[27m.", "r.",
       {StyledRun(0, 1, 0, Colour::Basic(0), Colour::Basic(7))}},
      {"reverse swaps colours", "\x1b[31;44;7mr", "r",
       {StyledRun(0, 1, 0, Colour::Basic(4), Colour::Basic(1))}},
      {"git log's colours", "\x1b[33mcommit 1a2b\x1b[m\x1b[33m (\x1b[m\x1b[1;36mHEAD\x1b[m",
       "commit 1a2b (HEAD",
       {StyledRun(0, 13, 0, Colour::Basic(3)), StyledRun(13, 4, kBold, Colour::Basic(6))}},
      {"grep's colours and erase-line",
       "\x1b[35m\x1b[Kf.c\x1b[m\x1b[K\x1b[36m\x1b[K:\x1b[m\x1b[K\x1b[01;31m\x1b[Km\x1b[m\x1b[K",
       "f.c:m",
       {StyledRun(0, 3, 0, Colour::Basic(5)), StyledRun(3, 1, 0, Colour::Basic(6)),
        StyledRun(4, 1, kBold, Colour::Basic(1))}},
  };
  for (const Case& c : cases) {
    const Styled s = Read(c.line);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.runs, c.runs) << c.what;
    // An empty string means that the model accepts the runs for a text of this many bytes.
    EXPECT_EQ(store::RunFault(s.runs, s.text.size(), 0), "") << c.what;
  }
}

TEST(TerminalText, OtherSequencesAreDroppedWhole) {
  // Each sequence must end at the right byte: in "\x1b(Bb" the capital B belongs to the sequence
  // and the small b is text, and a title runs on to BEL or to ESC and a backslash. A sequence that
  // the line's end breaks off is dropped up to that end, so none of its parameters show as text.
  const struct {
    const char* what;
    const char* line;
    const char* text;
  } cases[] = {
      {"cursor movement and erasing", "a\x1b[2J\x1b[10;4Hb\x1b[?25lc", "abc"},
      {"a window title up to BEL", "a\x1b]0;title\ab", "ab"},
      {"a string up to ST", "a\x1bPq#0;1\x1b\\b", "ab"},
      {"a character set choice", "a\x1b(Bb\x1b=c", "abc"},
      {"a sequence broken off at the end", "ab\x1b[12", "ab"},
      {"a title never ended", "ab\x1b]2;x", "ab"},
      {"a lone escape at the end", "ab\x1b", "ab"},
  };
  for (const auto& c : cases) {
    const Styled s = Read(c.line);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_TRUE(s.runs.empty()) << c.what;
  }
}

TEST(TerminalText, OverstrikeBecomesBoldAndUnderline) {
  using store::kBold, store::kUnderline;
  // A backspace takes back a whole character, not a byte: the two-byte letters give runs of length
  // 2, the second starting at byte 3 after the blank. The three-byte wide character takes two
  // backspaces, one for each column. Where different characters are struck over each other the
  // last one stays, so "+\bo" is a bold o, but an underscore on either side means underline. A
  // backspace that joins no two characters remains in the text.
  const struct {
    const char* what;
    const char* line;
    const char* text;
    std::vector<StyleRun> runs;
  } cases[] = {
      {"bold", "N\bNA\bAM\bME\bE x", "NAME x", {StyledRun(0, 4, kBold)}},
      {"underline", "_\bf_\bi_\bl_\be", "file", {StyledRun(0, 4, kUnderline)}},
      {"underline after the letter", "f\b_", "f", {StyledRun(0, 1, kUnderline)}},
      {"a bullet of two characters", "+\bo x", "o x", {StyledRun(0, 1, kBold)}},
      {"bold underlined", "_\bx\bx", "x", {StyledRun(0, 1, kBold | kUnderline)}},
      {"a character of several bytes", "\xC3\xBC\b\xC3\xBC \xD0\x96\b\xD0\x96", "\xC3\xBC \xD0\x96",
       {StyledRun(0, 2, kBold), StyledRun(3, 2, kBold)}},
      {"a wide character with two backspaces", "\xE5\xAD\x97\b\b\xE5\xAD\x97", "\xE5\xAD\x97",
       {StyledRun(0, 3, kBold)}},
      {"a backspace with nothing before it stays", "\bx", "\bx", {}},
      {"a backspace at the end stays", "x\b", "x\b", {}},
  };
  for (const auto& c : cases) {
    const Styled s = Read(c.line);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.runs, c.runs) << c.what;
  }
}

TEST(TerminalText, StylesGoOnAcrossLinesAndHyperlinksBecomeLinks) {
  // One reader for both lines, because the open style is the reader's state: the bold begun in the
  // first line covers bytes 0 to 2 of the second, up to the reset.
  TerminalTextReader reader;
  store::DocumentLine a, b;
  reader.ReadLine("\x1b[1mone", &a);
  reader.ReadLine("two\x1b[0m three", &b);
  EXPECT_EQ(a.runs, std::vector<StyleRun>{StyledRun(0, 3, store::kBold)});
  EXPECT_EQ(b.runs, std::vector<StyleRun>{StyledRun(0, 3, store::kBold)});

  std::vector<std::string> links;
  // The first link ends its sequences with ESC and a backslash, the second with BEL and an id
  // parameter. An empty address closes a link.
  const Styled s = Read("see \x1b]8;;https://a.example/\x1b\\here\x1b]8;;\x1b\\ and "
                        "\x1b]8;id=1;https://a.example/\athere\x1b]8;;\a.",
                        &links);
  EXPECT_EQ(s.text, "see here and there.");
  // Both links go to the same address, so it is listed once.
  EXPECT_EQ(links, std::vector<std::string>{"https://a.example/"});
  StyleRun here = StyledRun(4, 4, store::kLink), there = StyledRun(13, 5, store::kLink);
  EXPECT_EQ(s.runs, (std::vector<StyleRun>{here, there}));
}

}  // namespace
}  // namespace quire::import

namespace quire::import {
namespace {

// Overstrikes every character of s: "x\bx" each.
std::string Bold(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    // Counts the continuation bytes (10xxxxxx) after the first byte, so a Cyrillic letter is
    // written as two bytes, a backspace and the same two bytes. Starting at 1 makes the loop
    // advance on any byte.
    size_t n = 1;
    while (pos + n < s.size() && (static_cast<uint8_t>(s[pos + n]) & 0xC0) == 0x80) ++n;
    const std::string_view c = s.substr(pos, n);
    out.append(c).append("\b").append(c);
    pos += n;
  }
  return out;
}

// The headings are found by their form, bold or in capitals at the left margin, since no list of
// English names would find the Russian or German ones. The page's header and footer also start at
// the margin and must not become sections.
TEST(ManualPageImport, PagesInTheirOwnLanguageWithSectionsAndTitle) {
  struct Case {
    const char* what;
    std::string page;
    std::string title;
    std::vector<std::string> sections;
    std::string text_line;  // line 4 of the page as shown
  };
  const Case cases[] = {
      {"English, overstrike",
       "LS(1)          User Commands          LS(1)\n\n" + Bold("NAME") +
           "\n       ls - list, entries ending with ~\n\n" + Bold("SEE ALSO") +
           "\n       dir(1)\n\nGNU coreutils 9.1          2022          LS(1)\n",
       "LS(1)", {"NAME", "SEE ALSO"}, "       ls - list, entries ending with ~"},
      {"Russian, overstrike",
       "APROPOS(1)      Утилиты      APROPOS(1)\n\n" + Bold("НАЗВАНИЕ") +
           "\n       apropos - поиск в именах\n\n" + Bold("СМОТРИТЕ ТАКЖЕ") + "\n",
       "APROPOS(1)", {"НАЗВАНИЕ", "СМОТРИТЕ ТАКЖЕ"}, "       apropos - поиск в именах"},
      {"German, SGR",
       "APROPOS(1)   Dienstprogramme für Handbuchseiten   APROPOS(1)\n\n\x1b[1mBEZEICHNUNG\x1b[0m\n"
       "       \x1b[4mapropos\x1b[24m - Suche in Handbuchseiten\n\n\x1b[1mÜBERSICHT\x1b[0m\n",
       "APROPOS(1)", {"BEZEICHNUNG", "ÜBERSICHT"}, "       apropos - Suche in Handbuchseiten"},
      {"no styles: headings in capitals",
       "X(1)   General   X(1)\n\nNAME\n       x - ein Größentest\n\nBESCHREIBUNG\n       Ä\n",
       "X(1)", {"NAME", "BESCHREIBUNG"}, "       x - ein Größentest"},
  };
  for (const Case& c : cases) {
    // The name given is that of piped input, so the title has to come from the page's header line.
    const DocumentImport d = Open(c.page, Format::kManualPage, "standard input");
    ASSERT_TRUE(d.document) << c.what;
    const store::Document& doc = d.document->document();
    EXPECT_EQ(doc.title, c.title) << c.what;
    std::vector<std::string> titles;
    for (const store::Section& s : doc.sections) titles.push_back(s.title);
    EXPECT_EQ(titles, c.sections) << c.what;
    // Guards the index 3 below; a shorter document would be read past its end.
    ASSERT_GE(doc.lines.size(), 4u) << c.what;
    EXPECT_EQ(doc.lines[3].text, c.text_line) << c.what;
    EXPECT_TRUE(store::DocumentFaults(doc).empty()) << c.what;
    // Compares just the 13 characters of "manual page, ", because the line count after them
    // differs between cases.
    EXPECT_EQ(doc.info_lines[1].substr(0, 13), "manual page, ") << c.what;
  }
}

TEST(ManualPageImport, DetectedFromItsFormattingAndKeptAtItsWidth) {
  // Both long lines are 120 columns: 5 + 110 + 5 for the header and 7 + 113 for the text. Wrapping
  // at a narrower width would shorten them.
  std::string page = "LS(1)" + std::string(110, ' ') + "LS(1)\n\n" + Bold("NAME") + "\n" +
                     std::string(7, ' ') + std::string(113, 'w') + "\n";
  // No format and a name without an extension, so the content has to decide: the header line and
  // the overstruck heading.
  const DocumentImport d = Open(page, std::nullopt, "standard input");
  EXPECT_EQ(d.format, Format::kManualPage);
  EXPECT_EQ(d.document->document().lines[0].text.size(), 120u);
  EXPECT_EQ(d.document->document().lines[3].text.size(), 120u);
}

}  // namespace
}  // namespace quire::import
