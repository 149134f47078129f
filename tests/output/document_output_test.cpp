// Whole-reader tests of T and P on a document: the file is the document's
// text byte for byte, the ranges are the document's whole, section and
// screen, and the printer gets code page 437 with its style sequences.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/printing.h"
#include "output/send_to_file.h"
#include "search/document_run.h"

namespace quire::testing {
namespace {

using platform::key::kEnter;

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/qdoXXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// T with the range key, the name and Enter (and Enter at the overwrite
// question), run as the T key runs it.
void SendToFile(DocumentRun& run, char range, const std::string& name, bool overwrite = false) {
  run.backend.Key(static_cast<uint8_t>(range)).Type(name).Key(kEnter);
  if (overwrite) run.backend.Key(kEnter);
  reader::Session& r = *run.reader;
  run.Continue([&] { output::SendToFile(r.viewer, r.output); });
}

const std::vector<std::string> kCyrillic = {
    "# Привет мир",
    "",
    "Код: `cd ~/src && make` — готово.",
    "Байт \xFF не UTF-8, таб\tи пробелы в конце  ",
    "Ещё строка",
};

std::string Joined(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i <= to; ++i) out += lines[i - 1] + "\n";
  return out;
}

TEST(DocumentOutput, ToFileIsTheTextByteForByte) {
  TempFolder dir;
  store::Document d = PlainDocument(kCyrillic);
  // Styles leave no mark in the file.
  d.lines[0].runs = {Styled(0, 2, store::kHidden), Styled(2, 19, store::kHeading | store::kBold)};
  d.lines[0].runs[1].heading_level = 1;
  DocumentRun run(d);
  EXPECT_EQ(run.Run(), -1);
  SendToFile(run, 'w', dir.File("a.txt"));
  // The hidden "# " is not written; everything else is, exactly.
  EXPECT_EQ(ReadFile(dir.File("a.txt")), "Привет мир\n" + Joined(kCyrillic, 2, 5));
  EXPECT_FALSE(run.reader->output.IOErrorFlag);

  // An existing file is replaced, after the question, by the new text.
  std::ofstream(dir.File("a.txt"), std::ios::binary) << "old text that is longer than the new";
  run.reader->viewer.view.TopLine = 2;
  run.reader->viewer.view.CurrentLine = 3;
  SendToFile(run, 'c', dir.File("a.txt"), true);  // the screen: lines 3 to 5
  EXPECT_EQ(ReadFile(dir.File("a.txt")), Joined(kCyrillic, 3, 5));
}

TEST(DocumentOutput, SectionOfADocument) {
  TempFolder dir;
  store::Document d = PlainDocument({"One", "a", "Two", "b", "c", "Three", "d"});
  d.sections = {{1, "One", 1}, {3, "Two", 1}, {6, "Three", 1}};
  DocumentRun run(d);
  EXPECT_EQ(run.Run(), -1);
  run.reader->viewer.view.TopLine = 3;
  run.reader->viewer.view.CurrentLine = 4;
  SendToFile(run, 's', dir.File("s.txt"));
  EXPECT_EQ(run.reader->output.range.RangeFirst, 3u);
  EXPECT_EQ(run.reader->output.range.RangeLast, 5u);
  EXPECT_EQ(ReadFile(dir.File("s.txt")), "Two\nb\nc\n");
}

TEST(DocumentOutput, PrintsCodePage437WithStyleSequences) {
  store::Document d = PlainDocument({"Привет, café — ~/src", "bold and link", "┌─┐"});
  d.lines[1].runs = {Styled(0, 4, store::kBold), Styled(9, 4, store::kLink)};
  DocumentRun run(d);
  EXPECT_EQ(run.Run(), -1);
  // Epson, the whole document, the default length, no pause.
  run.backend.Key('e').Key('w').Key(kEnter).Key('n');
  reader::Session& r = *run.reader;
  run.Continue([&] { output::PrintRange(r.viewer, r.output); });
  std::string expected = "\x1b" "C" "\x42";                      // page length 66
  expected += std::string(72, ' ') + "1.\r\n" + "\r\n\r\n\r\n\r\n\r\n";  // the header
  expected += "??????, caf\x82 -- ~/src\r\n";
  expected += "\x1b" "Ebold\x1b" "F and \x1b-\x01link" + std::string("\x1b-\x00", 3) + "\r\n";
  expected += " - \r\n";  // corners as blanks, the line as a hyphen
  for (int i = 0; i < 66 - 6 - 3; ++i) expected += "\r\n";  // the sheet filled
  EXPECT_EQ(run.backend.printer_bytes, expected);
}

// True when the row shows `text` from its first column and blanks after it:
// a document's progress line has its row to itself.
bool AloneOnRow(const std::string& row, const std::string& text) {
  return row.rfind(text, 0) == 0 &&
         row.find_first_not_of(' ', text.size()) == std::string::npos;
}

TEST(DocumentOutput, ProgressLinesHaveTheBottomRowToThemselves) {
  TempFolder dir;
  std::vector<std::string> lines(300, "a line of text");
  DocumentRun run(PlainDocument(lines), DocumentScreen(100, 25));
  EXPECT_EQ(run.Run(), -1);
  SendToFile(run, 'w', dir.File("t.txt"));
  std::string upper = dir.File("t.txt");
  for (char& ch : upper) ch = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
  const std::string sending = " . . . sending text to " + upper + " ";
  bool seen = false;
  for (const std::string& row : run.backend.polled) seen |= AloneOnRow(row, sending);
  EXPECT_TRUE(seen) << "no row with only '" << sending << "'";

  run.backend.polled.clear();
  run.backend.Key('e').Key('w').Key(kEnter).Key('n');
  reader::Session& r = *run.reader;
  run.Continue([&] { output::PrintRange(r.viewer, r.output); });
  seen = false;
  for (const std::string& row : run.backend.polled) {
    seen |= AloneOnRow(row, "  PRINTING (press Esc to cancel)  ");
  }
  EXPECT_TRUE(seen) << "no row with only the printing message";
}

}  // namespace
}  // namespace quire::testing
