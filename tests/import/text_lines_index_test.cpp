// A plain text opened with only its start indexed: the count so far, the
// rest indexed apart (on another thread) and taken over, the same bytes for
// every line before and after, and a file that grows or shrinks meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "import/mapped_file.h"
#include "import/text_lines_document.h"
#include "import/text_source.h"

namespace quire::import {
namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Numbered(int n, const std::string& end = "\n") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + end;
  return text;
}

// Every line of d as a string, and its runs' count (coloured lines).
std::vector<std::string> Lines(TextLinesDocument& d) {
  std::vector<std::string> out;
  for (uint64_t n = 1; n <= d.LineCount(); ++n) {
    const store::LineView v = d.Line(n);
    out.push_back(std::string(v.text) + "#" + std::to_string(v.runs.size()));
  }
  return out;
}

TextLinesDocument::RestIndex RunJob(const TextLinesDocument& d) {
  std::atomic<uint64_t> done{0};
  std::atomic<bool> cancel{false};
  TextLinesDocument::RestIndex rest = d.RestIndexJob()(&done, &cancel);
  EXPECT_EQ(done.load(), d.RestBytes());
  return rest;
}

TEST(TextLinesIndex, TheStartFirstThenTheRestGivesTheLinesOfAWholeIndex) {
  struct Case {
    const char* what;
    std::string text;
    uint64_t first_bytes;
    uint64_t piece;
  };
  const std::string long_line(100, 'x');
  const Case cases[] = {
      {"lines with ends", Numbered(3000), 1000, 1u << 20},
      {"no end on the last", Numbered(3000) + "last", 1000, 1u << 20},
      {"CR LF and empty lines", Numbered(500, "\r\n") + "\n\n\n" + Numbered(400), 64, 1u << 20},
      {"the start ends on a line end", "ab\ncd\nef\n" + Numbered(50), 6, 1u << 20},
      {"a long line across the start's end", "a\n" + long_line + "\n" + Numbered(100), 20, 16},
      {"a long line exactly pieces long", long_line.substr(0, 64) + "\n" + Numbered(100), 10, 16},
      {"coloured lines", Numbered(100) + "\x1b[31mred\x1b[0m\n" + Numbered(100), 300, 1u << 20},
      {"a mark's worth of lines and more", Numbered(2000), 256 * 9, 1u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLinesDocument whole(Bytes(c.text), nullptr, "x", "plain text", {}, c.piece);
    TextLinesDocument start(Bytes(c.text), nullptr, "x", "plain text", {}, c.piece,
                            c.first_bytes);
    ASSERT_TRUE(whole.LineCountFinal());
    ASSERT_FALSE(start.LineCountFinal());
    EXPECT_LT(start.LineCount(), whole.LineCount());
    EXPECT_GT(start.LineCount(), 0u);
    EXPECT_NE(start.InfoLine(1).find("so far"), std::string_view::npos) << start.InfoLine(1);
    // The lines known so far are those of the whole, byte for byte, and
    // none is read past them.
    const std::vector<std::string> want = Lines(whole);
    const std::vector<std::string> before = Lines(start);
    ASSERT_LE(before.size(), want.size());
    EXPECT_EQ(before, std::vector<std::string>(want.begin(), want.begin() + before.size()));
    EXPECT_EQ(start.Line(start.LineCount() + 1).text, "");

    start.AdoptRestIndex(RunJob(start));
    EXPECT_TRUE(start.LineCountFinal());
    EXPECT_EQ(start.LineCount(), whole.LineCount());
    EXPECT_EQ(Lines(start), want);
    EXPECT_EQ(start.LongLines(), whole.LongLines());
    EXPECT_EQ(start.InfoLine(1), whole.InfoLine(1));
  }
}

// Lines of every length around a piece's (16 bytes here) and around the
// scan's blocks, in pieces where longer: every line as a plain reading of
// the text cuts it, read whole and from the start on.
TEST(TextLinesIndex, LinesOfEveryLengthAsAPlainReadingCutsThem) {
  constexpr uint64_t kPiece = 16;
  std::string text;
  uint32_t x = 12345;
  while (text.size() < 300000) {
    x = x * 1103515245 + 12345;
    const size_t length = (x >> 16) % 7 == 0 ? (x >> 8) % 200 : (x >> 8) % 40;
    text += std::string(length, static_cast<char>('a' + (x >> 4) % 26)) + "\n";
  }
  std::vector<std::string> want;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    size_t s = at;
    do {
      const size_t n = std::min<size_t>(end - s, kPiece);
      want.push_back(text.substr(s, n) + "#0");
      s += n;
    } while (s < end);
    at = end + 1;
  }
  TextLinesDocument whole(Bytes(text), nullptr, "x", "plain text", {}, kPiece);
  EXPECT_EQ(Lines(whole), want);
  TextLinesDocument start(Bytes(text), nullptr, "x", "plain text", {}, kPiece, 5000);
  start.AdoptRestIndex(RunJob(start));
  EXPECT_EQ(Lines(start), want);
  // Read from the end back, each line is found from a mark alone.
  for (TextLinesDocument* d : {&whole, &start}) {
    std::vector<std::string> back;
    for (uint64_t n = d->LineCount(); n >= 1; --n)
      back.push_back(std::string(d->Line(n).text) + "#0");
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, want);
  }
}

// A line after a long line, or a piece of it, is found without reading the
// pieces before it: reading them here would fault, for their pages are
// taken away once the text is indexed (a 3 GB run of zeros read piece by
// piece from the line before it took seconds for each line).
TEST(TextLinesIndexDeathTest, ALineIsFoundThroughNoMoreThanOnePieceOfALongLine) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  constexpr uint64_t kPieces = 10;
  const std::string after = Numbered(300);
  const uint64_t size = kPieces * page + 1 + after.size();
  const uint64_t mapped = (size + page - 1) / page * page;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(base, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(base);
  std::memset(bytes, 'x', kPieces * page);
  bytes[kPieces * page] = '\n';
  std::memcpy(bytes + kPieces * page + 1, after.data(), after.size());
  const std::span<const uint8_t> text(bytes, size);
  TextLinesDocument whole(text, nullptr, "x", "plain text", {}, page);
  TextLinesDocument start(text, nullptr, "x", "plain text", {}, page, 100);
  start.AdoptRestIndex(RunJob(start));
  ASSERT_EQ(whole.LineCount(), kPieces + 300);
  ASSERT_EQ(start.LineCount(), kPieces + 300);
  // Pieces 3 to 9 can no longer be read (a piece's line is looked at one
  // byte past its end, for a CR LF).
  ASSERT_EQ(::mprotect(bytes + 2 * page, (kPieces - 3) * page, PROT_NONE), 0);
  for (TextLinesDocument* d : {&whole, &start}) {
    EXPECT_EXIT(
        {
          const bool right = d->Line(kPieces + 10).text == "line 10" &&
                             d->Line(kPieces + 1).text == "line 1" &&
                             d->Line(kPieces).text == std::string(page, 'x') &&
                             d->Line(1).text == std::string(page, 'x');
          std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  ::munmap(base, mapped);
}

// A line asked for again is handed out as it was, without reading the
// text again: a search's marking asks for its line once for each match (a
// long line read through for each of its half million matches took
// minutes). Any other line, and a line asked for after the share of the
// bytes before another, is found afresh.
TEST(TextLinesIndexDeathTest, ALineAskedForAgainIsNotReadAgain) {
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::string text = Numbered(2000) + "\x1b[31mred\x1b[0m text\n" + Numbered(10);
  const uint64_t mapped = (text.size() + page - 1) / page * page;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(base, MAP_FAILED);
  std::memcpy(base, text.data(), text.size());
  TextLinesDocument d(std::span<const uint8_t>(static_cast<const uint8_t*>(base), text.size()),
                      nullptr, "x", "plain text");
  EXPECT_EQ(d.Line(1500).text, "line 1500");
  EXPECT_GT(d.ShareOfBytesAfter(1000), 0.0);
  EXPECT_EQ(d.Line(2001).text, "red text");
  EXPECT_EQ(d.Line(2001).runs.size(), 1u);
  const std::string_view shown = d.Line(1500).text;
  EXPECT_EQ(shown, "line 1500");
  ASSERT_EQ(::mprotect(base, mapped, PROT_NONE), 0);
  // The text can no longer be read: the same view comes back all the same.
  EXPECT_EXIT(
      {
        const std::string_view again = d.Line(1500).text;
        std::exit(again.data() == shown.data() && again.size() == shown.size() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::munmap(base, mapped);
}

TEST(TextLinesIndex, ATextWithinItsStartIsFinalAtOnce) {
  const std::string text = Numbered(10);
  TextLinesDocument d(Bytes(text), nullptr, "x", "plain text", {}, kLinePieceBytes, 1000);
  EXPECT_TRUE(d.LineCountFinal());
  EXPECT_EQ(d.LineCount(), 10u);
  EXPECT_EQ(d.RestBytes(), 0u);
  EXPECT_FALSE(d.RestIndexJob());
}

// The job on a thread of its own while the start is read on this one; a
// cancelled job leaves the count where it was.
TEST(TextLinesIndex, TheRestIndexedOnAnotherThreadWhileTheStartIsRead) {
  std::string text;
  for (int i = 1; text.size() < (70u << 20); ++i) text += "line " + std::to_string(i) + " of many\n";
  TextLinesDocument d(Bytes(text), nullptr, "big", "plain text", {}, kLinePieceBytes, 64 << 10);
  ASSERT_FALSE(d.LineCountFinal());
  const uint64_t known = d.LineCount();

  std::atomic<bool> cancel{true};
  std::atomic<uint64_t> done{0};
  TextLinesDocument::RestIndex stopped = d.RestIndexJob()(&done, &cancel);
  EXPECT_TRUE(stopped.cancelled);
  d.AdoptRestIndex(std::move(stopped));
  EXPECT_FALSE(d.LineCountFinal());
  EXPECT_EQ(d.LineCount(), known);

  cancel = false;
  done = 0;
  TextLinesDocument::RestIndex rest;
  std::thread t([job = d.RestIndexJob(), &rest, &done, &cancel] { rest = job(&done, &cancel); });
  std::string read;
  for (int round = 0; round < 50; ++round)
    for (uint64_t n = 1; n <= known; n += 7) read = d.Line(n).text;
  t.join();
  EXPECT_EQ(done.load(), d.RestBytes());
  d.AdoptRestIndex(std::move(rest));
  ASSERT_TRUE(d.LineCountFinal());
  TextLinesDocument whole(Bytes(text), nullptr, "big", "plain text");
  ASSERT_EQ(d.LineCount(), whole.LineCount());
  for (uint64_t n = 1; n <= whole.LineCount(); n += 4999)
    EXPECT_EQ(d.Line(n).text, whole.Line(n).text) << n;
  EXPECT_EQ(d.Line(whole.LineCount()).text, whole.Line(whole.LineCount()).text);
}

class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr ? base : "/tmp") + "/quire-index-XXXXXX";
    const int fd = mkstemp(path_.data());
    ::close(fd);
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A mapped file that grows while its rest is indexed keeps the lines it had
// when it opened; one cut short reads as zeros past its new end, without a
// crash, and still gets a final count.
TEST(TextLinesIndex, AFileThatGrowsOrShrinksWhileItsRestIsIndexed) {
  GuardMappedFiles();
  const std::string text = Numbered(50000);
  for (const bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    TempFile file(text);
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::shared_ptr<TextSource> source = OpenFileSource(fd);
    const std::span<const uint8_t> bytes = source->Next(SIZE_MAX);
    ASSERT_EQ(bytes.size(), text.size());
    TextLinesDocument d(bytes, source, file.path(), "plain text", {}, kLinePieceBytes, 4096);
    ASSERT_FALSE(d.LineCountFinal());
    const std::string first = std::string(d.Line(1).text);
    if (grows) {
      std::ofstream(file.path(), std::ios::binary | std::ios::app) << Numbered(1000);
    } else {
      ASSERT_EQ(::truncate(file.path().c_str(), 100000), 0);
    }
    d.AdoptRestIndex(RunJob(d));
    ASSERT_TRUE(d.LineCountFinal());
    EXPECT_EQ(d.Line(1).text, first);
    if (grows) {
      EXPECT_EQ(d.LineCount(), 50000u);
      EXPECT_EQ(d.Line(50000).text, "line 50000");
    } else {
      // The lines up to the cut, then the line cut there running on in
      // zeros to the old end.
      EXPECT_EQ(d.Line(1000).text, "line 1000");
      const std::string_view last = d.Line(d.LineCount()).text;
      EXPECT_EQ(last.size(), text.size() - text.rfind('\n', 100000 - 1) - 1);
      EXPECT_EQ(last.substr(last.size() - 1000).find_first_not_of('\0'), std::string_view::npos);
      EXPECT_EQ(d.LineCount(), static_cast<uint64_t>(std::count(text.begin(), text.begin() + 100000, '\n')) + 1);
    }
  }
}

}  // namespace
}  // namespace quire::import
