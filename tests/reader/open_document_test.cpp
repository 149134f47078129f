// The reader opens a document: the command line's scheme and file, the
// first screen of a Markdown file, a manual page and plain text, the info
// window, and every way a file can fail to open.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "import/document.h"
#include "platform/headless.h"
#include "reader/command_loop.h"
#include "reader/open_document.h"
#include "store/manuscript.h"
#include "support/reader_fixture.h"
#include "viewer/menu_entries.h"

namespace quire::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace key = platform::key;

class OpenDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quire_open_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
  }
  // Opens path and runs the reader on it with the keys given to h.
  // A document in its own characters runs on a document's screen of 80 x
  // 25; an image or a source as the described manuscript it is.
  std::unique_ptr<ReaderHarness> Opened(const std::string& path) {
    reader::OpenedDocument doc;
    std::string error;
    EXPECT_TRUE(reader::OpenDocument(path, &doc, &error)) << error;
    if (doc.document != nullptr) return std::make_unique<ReaderHarness>(std::move(doc.document));
    auto h = std::make_unique<ReaderHarness>(doc.image);
    h->reader->viewer.opened_document = !doc.book;
    return h;
  }
  std::string OpenError(const std::string& path) {
    reader::OpenedDocument doc;
    std::string error;
    EXPECT_FALSE(reader::OpenDocument(path, &doc, &error));
    return error;
  }
  std::string dir_;
};

// An opened document is read through the document model: it starts on its
// first line, its title on the title bar and its info lines in the info
// window as the import gave them, with both output commands on the key bar.
TEST_F(OpenDocumentTest, AMarkdownFileStartsOnItsFirstLineWithItsTitleAndInfo) {
  const std::string path =
      Write("guide.md", "# Field guide\n\nSome **bold** words.\n\n## Birds\n\nText.\n");
  auto h = Opened(path);
  h->backend.Key('i');
  EXPECT_EQ(h->Run(), -1);
  store::DocumentStore& doc = *h->reader->document;
  ASSERT_NE(h->reader->viewer.document, nullptr);
  EXPECT_EQ(h->Utf8Row(2).substr(0, doc.Line(1).text.size()), doc.Line(1).text);
  EXPECT_EQ(h->Utf8Row(1).substr(0, doc.Title().size() + 1), " " + std::string(doc.Title()));
  EXPECT_THAT(h->Row(25), HasSubstr("<P>rint"));
  EXPECT_THAT(h->Row(25), HasSubstr("<T>o file"));
  // The info window shows the document's own info lines: its name, its
  // format and its lines, nothing counted as replaced.
  ASSERT_GE(doc.InfoLineCount(), 2u);
  EXPECT_THAT(h->Row(8), HasSubstr(path.substr(path.size() - 20)));
  EXPECT_THAT(h->Row(9), HasSubstr(std::string(doc.InfoLine(1))));
  EXPECT_THAT(h->Row(9), HasSubstr("Markdown"));
  for (int row = 7; row <= 19; ++row) EXPECT_THAT(h->Row(row), Not(HasSubstr("replaced")));
}

// A document offers on its title bar only the commands that act on it: with
// one heading there is no menu to offer, nor a section title beside it, so
// the bar shows the title once. With two headings both are there.
TEST_F(OpenDocumentTest, TheTitleBarOffersTheMenuOnlyWhenItWorks) {
  auto one = Opened(Write("one.1", "GIT(1)     Git Manual     GIT(1)\n\nNAME\n       git - a tool\n"));
  one->backend.Key('M');
  EXPECT_EQ(one->Run(), -1);
  ASSERT_EQ(viewer::MenuEntryCount(one->reader->viewer), 1);
  const std::string title(one->reader->document->Title());
  EXPECT_EQ(one->Utf8Row(1), " " + title + std::string(72 - title.size(), ' ') + "<I>nfo ");
  EXPECT_EQ(one->Row(2, 1, 20), "GIT(1)     Git Manua");  // M did nothing: still the text

  auto two = Opened(Write("two.1", "GIT(1)     Git Manual     GIT(1)\n\nNAME\n       git\n\n"
                                   "SEE ALSO\n       gitk\n"));
  EXPECT_EQ(two->Run(), -1);
  EXPECT_EQ(two->Row(1, 65, 80), " <I>nfo, <M>enu ");
  EXPECT_THAT(two->Utf8Row(1, 23, 64), HasSubstr("\u00A7-NAME"));
  two->backend.Key('M');
  EXPECT_EQ(two->Continue([&] { reader::CommandLoop(*two->reader); }), -1);
  EXPECT_THAT(two->Row(24), HasSubstr("Use arrow keys or type letters: "));
  EXPECT_THAT(two->Row(13), HasSubstr("SEE ALSO"));
}

TEST_F(OpenDocumentTest, AFormattedManualPageShowsItsStylesAndSections) {
  const std::string page = "LS(1)     User Commands     LS(1)\n\nN\bNA\bAM\bME\bE\n"
                           "       ls - list\n\nS\bSE\bEE\bE\n       _\bd_\bi_\br\n";
  auto h = Opened(Write("ls.1", page));
  EXPECT_EQ(h->Run(), -1);
  EXPECT_EQ(h->Row(2, 1, 33), "LS(1)     User Commands     LS(1)");
  // Bold is bold and underline underlined, in the text's own colours.
  const viewer::Palette& p = h->reader->viewer.palette;
  EXPECT_EQ(h->Attr(1, 4), p.TextAttr);
  EXPECT_EQ(h->Text(1, 4).style, platform::kStyleBold);
  EXPECT_EQ(h->Text(1, 4).fg, platform::kColourDefault);
  EXPECT_EQ(h->Text(8, 8).style, platform::kStyleUnderline);
  EXPECT_EQ(h->Text(8, 5).style, 0);
  // The page's headings are the menu.
  EXPECT_EQ(viewer::MenuEntryCount(h->reader->viewer), 2);
  EXPECT_EQ(std::string(viewer::MenuEntryTitle(h->reader->viewer, 2)).substr(0, 3), "SEE");
}

TEST_F(OpenDocumentTest, PlainTextIsShownLineForLine) {
  auto h = Opened(Write("notes.txt", "first line\n\tindented\nthird\n"));
  EXPECT_EQ(h->Run(), -1);
  EXPECT_EQ(h->Row(2, 1, 12), "first line  ");
  EXPECT_EQ(h->Row(3, 1, 16), "        indented");
  EXPECT_EQ(h->Row(4, 1, 5), "third");
  EXPECT_THAT(h->Row(1), HasSubstr("notes.txt"));
}

TEST_F(OpenDocumentTest, ABinaryFileIsShownAndReadToItsEnd) {
  std::string data;
  for (int i = 0; i < 40000; ++i) data.push_back(static_cast<char>((i * 7919) % 256));
  auto h = Opened(Write("program.bin", data));
  h->backend.Extended(key::kPgDn).Extended(key::kEnd).Extended(key::kRight).Key('F');
  h->backend.Type("ab").Key(key::kEnter).Key(key::kEnter);
  EXPECT_EQ(h->Run(), -1);
  EXPECT_GT(h->reader->viewer.view.TotalLines, 100);
}

TEST_F(OpenDocumentTest, FilesThatCannotBeOpenedAreClearErrors) {
  EXPECT_EQ(OpenError(dir_ + "/missing.md"), dir_ + "/missing.md: No such file or directory");
  EXPECT_EQ(OpenError(dir_), dir_ + ": Is a directory");
  EXPECT_EQ(OpenError(Write("empty.txt", "")), dir_ + "/empty.txt: the document is empty");
  // A file that opens but cannot be read, and one without read permission
  // (root may read it anyway).
  EXPECT_EQ(OpenError("/proc/self/mem"), "/proc/self/mem: Input/output error");
  const std::string locked = Write("locked.txt", "secret\n");
  chmod(locked.c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(OpenError(locked), locked + ": Permission denied");
  }
  // A source with a fault names its line.
  EXPECT_EQ(OpenError(Write("bad.qsrc", "@title x\n@nonsense\ntext\n")),
            dir_ + "/bad.qsrc:2: unknown directive \"@nonsense\"");
}

// A file of any size opens whole, read in place: 1,000 lines and a hole of
// zeros after them up to 1 GB, the zeros one line shown in pieces of 16 MB.
TEST_F(OpenDocumentTest, AHugeFileOpensWholeWithItsLongLineInPieces) {
  const std::string path = dir_ + "/huge.txt";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "a line of the huge file\n";
  ASSERT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // 1 GB, sparse
  ::close(fd);
  auto h = Opened(path);
  h->backend.Key('i');
  EXPECT_EQ(h->Run(), -1);
  const uint64_t zeros = (uint64_t{1} << 30) - lines.size();
  EXPECT_EQ(h->reader->viewer.view.TotalLines, 1000u + (zeros + (16u << 20) - 1) / (16u << 20));
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += h->Row(row) + "\n";
  EXPECT_THAT(screen, HasSubstr("1 line over 16 MB shown in pieces of 16 MB"));
}

// Standard input as the document: a pipe, and one longer than any limit of
// the described image (the old 8 MB read limit is gone).
TEST_F(OpenDocumentTest, StandardInputIsReadWhileItLasts) {
  const int saved = ::dup(STDIN_FILENO);
  FILE* pipe = ::popen("printf 'piped\\ntext\\n'", "r");
  ASSERT_NE(pipe, nullptr);
  ::dup2(::fileno(pipe), STDIN_FILENO);
  EXPECT_TRUE(reader::StandardInputCarriesDocument());
  {
    auto h = Opened("-");
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(h->Row(2, 1, 5), "piped");
    EXPECT_THAT(h->Row(1), HasSubstr("standard input"));
  }
  ::pclose(pipe);
  pipe = ::popen("yes 'endless input' | head -n 1000000", "r");
  ASSERT_NE(pipe, nullptr);
  ::dup2(::fileno(pipe), STDIN_FILENO);
  {
    auto h = Opened("-");
    EXPECT_EQ(h->Run(), -1);
    EXPECT_EQ(h->reader->viewer.view.TotalLines, 1000000u);
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::pclose(pipe);
}

// A pipe that sends nothing for a while: opened for the terminal, the
// reader starts at once on an empty text still coming, and the line comes
// into it later; read whole (not for the terminal) or with a format given
// other than text, it waits for the whole as before.
TEST_F(OpenDocumentTest, APipeSilentAtFirstOpensEmptyForTheTerminal) {
  struct Case {
    std::optional<import::Format> given;
    bool stream;
    bool opens_empty;
  };
  const Case cases[] = {
      {std::nullopt, true, true},
      {import::Format::kPlainText, true, true},
      {import::Format::kMarkdown, true, false},
      {std::nullopt, false, false},
  };
  const int saved = ::dup(STDIN_FILENO);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stream " << c.stream << ", given " << c.given.has_value());
    FILE* pipe = ::popen("sleep 0.3; echo late", "r");
    ASSERT_NE(pipe, nullptr);
    ::dup2(::fileno(pipe), STDIN_FILENO);
    reader::OpenedDocument doc;
    std::string error;
    ASSERT_TRUE(reader::OpenDocument("-", &doc, &error, 80, c.given, c.stream)) << error;
    ASSERT_NE(doc.document, nullptr);
    EXPECT_EQ(doc.first_block_coming, c.opens_empty);
    EXPECT_EQ(doc.binary_asked_later, c.opens_empty && !c.given);
    if (c.opens_empty) {
      ASSERT_NE(doc.growing, nullptr);
      ASSERT_NE(doc.input, nullptr);
      EXPECT_EQ(doc.growing->TextSize(), 0u);
      std::vector<std::string> info;
      for (uint64_t k = 0; k < doc.growing->InfoLineCount(); ++k)
        info.emplace_back(doc.growing->InfoLine(k));
      EXPECT_THAT(info, ::testing::Contains(HasSubstr("still coming")));
      while (reader::TakeComingInput(&doc.input, doc.growing, &error)) {
        struct pollfd p {doc.input->WaitFd(), POLLIN, 0};
        ::poll(&p, 1, 1000);
      }
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(doc.input, nullptr);
    }
    const std::string shown(doc.document->Line(1).text);
    EXPECT_THAT(shown, HasSubstr("late"));
    ::pclose(pipe);
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// The first block of a pipe that opened empty is checked as it comes:
// binary data asks before it shows (N ends the reader, Y shows it and says
// so), a text shows at once, and input that ends with nothing is an empty
// document, as it is when it ends before the reader starts.
TEST_F(OpenDocumentTest, AFirstBlockThatComesLateIsAskedAboutInTheReader) {
  struct Case {
    std::string sent;
    std::vector<uint8_t> keys;
    int exit;
    std::string row2;
  };
  const Case cases[] = {
      {std::string("ab\0cd\nmore\n", 11), {'n'}, 0, ""},
      {std::string("ab\0cd\nmore\n", 11), {'y'}, -1, "ab^@cd"},
      {"plain words\n", {}, -1, "plain words"},
      {"", {}, 1, ""},
  };
  const int saved = ::dup(STDIN_FILENO);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row2);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    reader::OpenedDocument doc;
    std::string error;
    ASSERT_TRUE(reader::OpenDocument("-", &doc, &error, 80, std::nullopt, true)) << error;
    ::dup2(saved, STDIN_FILENO);
    ASSERT_TRUE(doc.first_block_coming);
    ASSERT_EQ(::write(fds[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    ::close(fds[1]);
    ReaderHarness h(std::move(doc.document));
    h.reader->input = std::move(doc.input);
    h.reader->growing = doc.growing;
    h.reader->first_block_coming = true;
    h.reader->binary_asked_later = true;
    h.backend.Extended(key::kSourceReady);
    for (const uint8_t k : c.keys) h.backend.Key(k);
    EXPECT_EQ(h.Run(), c.exit);
    if (!c.row2.empty()) {
      EXPECT_EQ(h.Row(2, 1, static_cast<int>(c.row2.size())), c.row2);
    }
    if (c.sent.empty()) {
      EXPECT_EQ(h.reader->input_error, "standard input: the document is empty");
    }
    if (!c.keys.empty()) {
      std::vector<std::string> info;
      for (uint64_t k = 0; k < doc.growing->InfoLineCount(); ++k)
        info.emplace_back(doc.growing->InfoLine(k));
      EXPECT_EQ(c.keys.front() == 'y',
                std::find(info.begin(), info.end(), "binary data, shown as plain text") !=
                    info.end());
    }
  }
  ::close(saved);
}

// A compressed plain text opened for the terminal comes as a pipe does: its
// first lines at once, the rest read from its decompressor as it comes,
// until the whole text is there; compressed Markdown is read whole.
TEST_F(OpenDocumentTest, ACompressedPlainTextStreamsThroughItsDecompressor) {
  std::string text;
  for (int i = 1; i <= 200000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string plain = Write("numbers.txt", text);
  ASSERT_EQ(std::system(("gzip -f '" + plain + "'").c_str()), 0);
  reader::OpenedDocument doc;
  std::string error;
  ASSERT_TRUE(reader::OpenDocument(plain + ".gz", &doc, &error, 80, std::nullopt, true)) << error;
  ASSERT_NE(doc.growing, nullptr);
  ASSERT_NE(doc.input, nullptr);
  EXPECT_LT(doc.growing->LineCount(), 200000u);
  while (reader::TakeComingInput(&doc.input, doc.growing, &error)) {
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(doc.growing->LineCount(), 200000u);
  EXPECT_EQ(doc.growing->Line(200000).text, "line 200000");
  std::vector<std::string> info;
  for (uint64_t k = 0; k < doc.growing->InfoLineCount(); ++k)
    info.emplace_back(doc.growing->InfoLine(k));
  EXPECT_THAT(info, ::testing::Contains("read through gzip"));
  EXPECT_THAT(info, Not(::testing::Contains(HasSubstr("still coming"))));
  EXPECT_THAT(info, Not(::testing::Contains(HasSubstr("ended early"))));

  // Cut short, it shows what was decompressed and says it ended early.
  const std::string gz = plain + ".gz";
  ASSERT_EQ(::truncate(gz.c_str(), 200000), 0);
  reader::OpenedDocument cut;
  ASSERT_TRUE(reader::OpenDocument(gz, &cut, &error, 80, std::nullopt, true)) << error;
  ASSERT_NE(cut.growing, nullptr);
  while (reader::TakeComingInput(&cut.input, cut.growing, &error)) {
  }
  EXPECT_EQ(error, "");
  EXPECT_LT(cut.growing->LineCount(), 200000u);
  info.clear();
  for (uint64_t k = 0; k < cut.growing->InfoLineCount(); ++k)
    info.emplace_back(cut.growing->InfoLine(k));
  EXPECT_THAT(info, ::testing::Contains(HasSubstr("ended early: the gzip data ends early")));

  const std::string md = Write("notes.md", "# Notes\n\nSome *text*.\n");
  ASSERT_EQ(std::system(("gzip -f '" + md + "'").c_str()), 0);
  reader::OpenedDocument notes;
  ASSERT_TRUE(reader::OpenDocument(md + ".gz", &notes, &error, 80, std::nullopt, true)) << error;
  EXPECT_EQ(notes.input, nullptr);
  EXPECT_NE(notes.markdown, nullptr);
}

}  // namespace
}  // namespace quire::testing
