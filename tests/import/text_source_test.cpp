// The sources of a document's bytes: a mapped file (also growing and
// shrinking while read), a pipe that delivers slowly, and the four
// decompressors, fed with streams made here by the libraries themselves.
#include "import/text_source.h"

#include "import/mapped_file.h"

#include <bzlib.h>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace quire::import {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// Makes inputs on the spot, reads them back through Next, AtEnd, WaitFd and Error, and compares
// the bytes with what went in. Compress and SampleText build the data, TempDir holds the files,
// and ReadAll and ReadNow drain a source with or without waiting. An empty piece does not mean the
// end, so readers ask AtEnd and otherwise wait on WaitFd. Where a pipe must show that text arrives
// early, a promise holds the writer back until the reader has seen some. The memory test forks,
// since its limit would otherwise stay on the whole test process.
constexpr bool kUnderSanitizer = true;
#else
// A constant instead of conditional code in the tests: their bodies are compiled in both builds,
// and the two that need much address space skip themselves at run time.
constexpr bool kUnderSanitizer = false;
#endif

// Packs text as one complete stream. Each packing case first sizes out for the worst result, then
// cuts it to the length really written; the tests join or cut these streams, so no spare bytes may
// stay at the end.
std::string Compress(Compression c, const std::string& text) {
  std::string out;
  switch (c) {
    case Compression::kGzip: {
      z_stream z{};
      // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of
      // its own.
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&z, text.size()) + 64);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      // Z_STREAM_END comes back only when all input is packed and the trailer is written, so this
      // also proves that the output had room.
      EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      out.resize(z.total_out);
      deflateEnd(&z);
      break;
    }
    case Compression::kBzip2: {
      // Blocks of 100 kB, so that a cut stream still holds whole blocks.
      unsigned int size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
      out.resize(size);
      // size goes in as the room there is and comes back as the length written, hence the second
      // resize.
      EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                         static_cast<unsigned int>(text.size()), 1, 0, 0),
                BZ_OK);
      out.resize(size);
      break;
    }
    case Compression::kXz: {
      out.resize(lzma_stream_buffer_bound(text.size()));
      size_t pos = 0;
      EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                        reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
                LZMA_OK);
      out.resize(pos);
      break;
    }
    case Compression::kZstd: {
      // With the checksum, as the zstd program writes it.
      ZSTD_CCtx* cctx = ZSTD_createCCtx();
      // Must be set before ZSTD_compress2, which packs with the parameters stored in the context.
      ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
      out.resize(ZSTD_compressBound(text.size()));
      const size_t n = ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
      EXPECT_FALSE(ZSTD_isError(n));
      out.resize(n);
      ZSTD_freeCCtx(cctx);
      break;
    }
    case Compression::kNone:
      out = text;
      break;
  }
  return out;
}

// About `bytes` of lines of pseudo-random words: compressible as text is,
// yet not to nothing.
std::string SampleText(size_t bytes, uint32_t seed = 1) {
  static const char* const kWords[] = {"reader", "chapter", "the", "of", "screen", "line",
                                       "document", "and", "a", "pipe", "file", "compressed"};
  std::string text;
  uint32_t x = seed;
  int line = 0;
  // The size is tested between whole lines, so the text always ends with a line end and may run
  // past bytes by part of a line.
  while (text.size() < bytes) {
    text += std::to_string(++line);
    for (int w = 0; w < 9; ++w) {
      // Unsigned arithmetic wraps round at 32 bits, so a seed gives the same text each time. The
      // pipe tests rely on this: the writer and the check each build their own copy.
      x = x * 1103515245u + 12345u;
      // The upper half of x picks the word, because the low bits of such a generator repeat after
      // a few steps. The 12 must match the number of words in kWords.
      text += ' ';
      text += kWords[(x >> 16) % 12];
    }
    text += '\n';
  }
  return text;
}

// A directory for one test, removed with all it holds when the object goes. Write replaces what a
// file of that name held; Append adds to the same file, so that a source already open on it can
// see it grow.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quire-source-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a string of its own that can be
    // changed.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string Append(const std::string& name, const std::string& bytes) const {
    const std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::app) << bytes;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Everything the source gives until it ends, waiting on its descriptor when
// nothing is there; a wait of more than 10 s is a failure.
std::string ReadAll(TextSource& source, size_t piece = 1 << 20) {
  std::string out;
  while (!source.AtEnd()) {
    const std::span<const uint8_t> got = source.Next(piece);
    if (!got.empty()) {
      out.append(reinterpret_cast<const char*>(got.data()), got.size());
      continue;
    }
    // The call to Next may itself have found the end. Without asking again, the -1 that WaitFd
    // gives at the end would be reported as a failure below.
    if (source.AtEnd()) break;
    struct pollfd p {source.WaitFd(), POLLIN, 0};
    // poll ignores a negative descriptor and would just sit out the ten seconds, so this case is
    // told apart first.
    if (p.fd < 0) {
      ADD_FAILURE() << "not at its end, yet nothing to wait for";
      break;
    }
    // Only 0 means that the time ran out; an interrupted poll returns -1 and the loop goes round
    // again.
    if (::poll(&p, 1, 10000) == 0) {
      ADD_FAILURE() << "no more input within 10 s";
      break;
    }
  }
  return out;
}

// What the source has now, without waiting.
std::string ReadNow(TextSource& source) {
  std::string out;
  for (;;) {
    const std::span<const uint8_t> got = source.Next(1 << 20);
    // Empty means nothing now, be it the end or a pause; callers that care ask AtEnd afterwards.
    if (got.empty()) return out;
    out.append(reinterpret_cast<const char*>(got.data()), got.size());
  }
}

// A failed open puts the source's own message into the test's output. Without follow, the source
// keeps to the file as it was when opened.
std::unique_ptr<DocumentSource> Open(const std::string& path, bool follow = false) {
  std::string error;
  std::unique_ptr<DocumentSource> s = OpenTextSource(path, follow, &error);
  EXPECT_NE(s, nullptr) << error;
  return s;
}

// With ms 0 it asks without waiting, which the tests use to show that nothing new has come. A
// writer that has closed its end counts as readable too, since poll reports that unasked.
bool WaitReadable(int fd, int ms) {
  struct pollfd p {fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// There are three kinds of answer: a format, kNone once no format can fit any more, and nullopt
// while more bytes could still decide. "BZh9" stays open because ordinary text can begin that way,
// as the "BZh5 is a word here" case shows.
TEST(CompressionByContent, TellsEachFormatByItsFirstBytes) {
  const struct {
    std::string bytes;
    std::optional<Compression> expected;
  } cases[] = {
      {"\x1f\x8b\x08\x00", Compression::kGzip},
      {std::string("BZh9\x31\x41\x59\x26\x53\x59", 10), Compression::kBzip2},
      {std::string("BZh1\x17\x72\x45\x38\x50\x90", 10), Compression::kBzip2},  // empty stream
      {std::string("\xfd" "7zXZ\0", 6), Compression::kXz},
      {"\x28\xb5\x2f\xfd", Compression::kZstd},
      {"\x5e\x2a\x4d\x18", Compression::kZstd},  // a skippable frame first
      {"BZh5 is a word here", Compression::kNone},
      {"hi\n", Compression::kNone},
      {"\x1f\x8c", Compression::kNone},
      {"\x1f", std::nullopt},  // too few to tell
      {"BZh9", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(CompressionByContent({p, c.bytes.size()}), c.expected) << c.bytes;
  }
}

// The compression found decides whether anything is stripped, and the suffix need not belong to
// it. Letter case does not matter, only the last suffix goes, and a name that is nothing but a
// suffix stays whole.
TEST(InnerName, StripsTheCompressionSuffixOfACompressedDocument) {
  const struct {
    std::string name;
    Compression c;
    std::string expected;
  } cases[] = {
      {"README.md.gz", Compression::kGzip, "README.md"},
      {"NOTES.MD.GZ", Compression::kGzip, "NOTES.MD"},
      {"ls.1.bz2", Compression::kBzip2, "ls.1"},
      {"a.tar.xz", Compression::kXz, "a.tar"},
      {"log.txt.zst", Compression::kZstd, "log.txt"},
      {"x.md.zst", Compression::kGzip, "x.md"},         // by content, another suffix
      {"notes.md", Compression::kGzip, "notes.md"},     // compressed, named otherwise
      {"README.md.gz", Compression::kNone, "README.md.gz"},  // named so, not compressed
      {".gz", Compression::kGzip, ".gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(InnerName(c.name, c.c), c.expected) << c.name;
}

// Each TEST_P on this fixture runs once for every format in the instantiation below, with a fresh
// directory each time.
class Compressed : public testing::TestWithParam<Compression> {
 protected:
  TempDir dir_;
};

TEST_P(Compressed, DecodesByContentWhateverTheName) {
  // Over a megabyte of text: many pieces and several chunks of output.
  const std::string text = SampleText(1300000);
  const std::string path = dir_.Write("notes.txt", Compress(GetParam(), text));
  auto s = Open(path);
  // Small pieces make the reads cross the borders between decoded chunks many times; a byte lost
  // or doubled there would show.
  EXPECT_EQ(ReadAll(*s, 4000), text);
  EXPECT_EQ(s->compression(), GetParam());
  EXPECT_EQ(s->Error(), "");
  // The size is that of the decoded text, not of the file.
  EXPECT_EQ(s->TotalSize(), text.size());
  EXPECT_EQ(s->WaitFd(), -1);
}

TEST_P(Compressed, DecodesConcatenatedMembersAsOneText) {
  // Different seeds make the two parts differ, so a part read twice or left out cannot pass for
  // the other. A decoder that stops at the first end mark would give only a.
  const std::string a = SampleText(200000, 1), b = SampleText(300000, 2);
  const std::string path = dir_.Write("both", Compress(GetParam(), a) + Compress(GetParam(), b));
  auto s = Open(path);
  EXPECT_EQ(ReadAll(*s), a + b);
  EXPECT_EQ(s->Error(), "");
}

TEST_P(Compressed, AnEmptyStreamIsAnEmptyText) {
  auto s = Open(dir_.Write("empty", Compress(GetParam(), "")));
  EXPECT_EQ(ReadAll(*s), "");
  EXPECT_TRUE(s->AtEnd());
  EXPECT_EQ(s->Error(), "");
}

TEST_P(Compressed, ACutStreamKeepsWhatWasDecodedAndSaysSo) {
  const std::string text = SampleText(1000000);
  const std::string packed = Compress(GetParam(), text);
  // Three cuts: well inside the data, one byte short of whole, and 12 bytes, which are enough to
  // tell the format but hold hardly any text.
  for (const size_t keep : {packed.size() * 6 / 10, packed.size() - 1, size_t{12}}) {
    auto s = Open(dir_.Write("cut", packed.substr(0, keep)));
    const std::string got = ReadAll(*s);
    EXPECT_TRUE(s->AtEnd());
    EXPECT_NE(s->Error().find("ends early"), std::string::npos) << keep << ": " << s->Error();
    EXPECT_LE(got.size(), text.size()) << keep;  // cut in the trailer: all text, and the error
    EXPECT_EQ(got, text.substr(0, got.size())) << keep;
    // Only this cut promises an amount: with 60% of the stream there, more than a third of the
    // text must come out. What is lost is the block that was cut, whose size depends on the
    // format.
    if (keep == packed.size() * 6 / 10) {
      EXPECT_GT(got.size(), text.size() / 3);
    }
  }
}

TEST_P(Compressed, ADamagedStreamIsAnErrorAfterTheTextBeforeIt) {
  const std::string text = SampleText(1000000);
  std::string packed = Compress(GetParam(), text);
  // XOR with a value that is not zero changes each of the 16 bytes for certain, whatever they
  // were.
  for (size_t i = packed.size() / 2; i < packed.size() / 2 + 16; ++i) packed[i] ^= 0x55;
  auto s = Open(dir_.Write("damaged", packed));
  const std::string got = ReadAll(*s);
  EXPECT_TRUE(s->AtEnd());
  EXPECT_NE(s->Error(), "");
  // Only the first tenth is compared. Damage may be noticed some way after it begins, so text near
  // the middle of the stream may be missing or wrong, while the first 100000 bytes lie far ahead
  // of it.
  ASSERT_GE(got.size(), text.size() / 10);
  EXPECT_EQ(got.substr(0, text.size() / 10), text.substr(0, text.size() / 10));
}

TEST_P(Compressed, APipeIsDecodedAsItComes) {
  const std::string text = SampleText(1000000);
  const std::string packed = Compress(GetParam(), text);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::promise<void> seen;
  std::future<void> seen_by_reader = seen.get_future();
  // Writing needs a thread of its own: a pipe holds little, and a write blocks until the reader
  // has made room.
  std::thread writer([&] {
    const size_t half = packed.size() / 2;
    for (size_t at = 0; at < half; at += 4096)
      (void)!::write(fds[1], packed.data() + at, std::min<size_t>(4096, half - at));
    // The rest only once the reader has decoded text from the first half.
    seen_by_reader.wait_for(10s);
    (void)!::write(fds[1], packed.data() + half, packed.size() - half);
    ::close(fds[1]);
  });
  DocumentSource s(OpenPipeSource(fds[0]));
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The decoder may take in bytes and still have no text to give, so one empty read proves
  // nothing; the loop goes on until text comes or ten seconds are over.
  while (got.empty() && std::chrono::steady_clock::now() < deadline) {
    got = ReadNow(s);
    if (got.empty() && s.WaitFd() >= 0) WaitReadable(s.WaitFd(), 100);
  }
  // EXPECT and not ASSERT: returning here would destroy a thread that has not been joined, which
  // ends the whole program.
  EXPECT_FALSE(got.empty()) << "nothing decoded from the first half";
  // Must come before ReadAll, or the reader would wait for the second half while the writer waits
  // for the reader.
  seen.set_value();
  got += ReadAll(s);
  writer.join();
  EXPECT_EQ(got, text);
  EXPECT_EQ(s.compression(), GetParam());
  EXPECT_EQ(s.Error(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, Compressed,
                         testing::Values(Compression::kGzip, Compression::kBzip2, Compression::kXz,
                                         Compression::kZstd),
                         [](const testing::TestParamInfo<Compression>& format) {
                           // The result becomes part of the test's name, where GoogleTest takes
                           // only letters, digits and underscores.
                           return std::string(CompressionName(format.param));
                         });

TEST(FileSource, HandsOutTheFileAsItIs) {
  TempDir dir;
  // The file's name ends in .gz throughout, yet the content decides. The lone 0x1f could begin a
  // gzip stream, so here the end of the file has to settle that it is text.
  const struct {
    std::string bytes;
  } cases[] = {{""}, {"hi\n"}, {"BZh5 looks like bzip2 but is text\n"}, {"\x1f"},
               {SampleText(300000)}};
  for (const auto& c : cases) {
    auto s = Open(dir.Write("README.md.gz", c.bytes));
    EXPECT_EQ(ReadAll(*s, 7000), c.bytes);
    EXPECT_TRUE(s->AtEnd());
    EXPECT_EQ(s->compression(), Compression::kNone);
    EXPECT_EQ(s->Error(), "");
    EXPECT_EQ(s->TotalSize(), c.bytes.size());
    // Read() copies across the pieces (the first bytes, then the mapping).
    auto again = Open(dir.Write("again", c.bytes));
    // Five bytes more than the file holds, so a correct n also shows that Read stops at the end
    // and does not fill the buffer.
    std::string buffer(c.bytes.size() + 5, '-');
    const size_t n = again->Read({reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()});
    EXPECT_EQ(buffer.substr(0, n), c.bytes);
    EXPECT_TRUE(again->AtEnd());
  }
}

TEST(FileSource, ReadsStandardInputAndRefusesWhatIsNoDocument) {
  TempDir dir;
  const std::string path = dir.Write("in", "from standard input\n");
  // Descriptor 0 belongs to the whole test process, so it is kept aside and put back afterwards.
  // The inner block ends the source before that happens.
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  {
    auto s = Open("-");
    EXPECT_EQ(ReadAll(*s), "from standard input\n");
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);

  std::string error;
  EXPECT_EQ(OpenTextSource(dir.path(), false, &error), nullptr);
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(OpenTextSource("/nonexistent/file", false, &error), nullptr);
  EXPECT_EQ(error, "/nonexistent/file: No such file or directory");
}

TEST(FileSource, ReadsAGeneratedFileThatSaysItIsEmpty) {
  // Files under /proc report a size of 0, so a source that trusted the size would show an empty
  // document. It has to read until nothing more comes.
  auto s = Open("/proc/self/status");
  EXPECT_NE(ReadAll(*s).find("Name:"), std::string::npos);
}

// Past 2 GB and 4 GB: 64-bit sizes and offsets, mapped and not copied. The
// file is sparse, so only its two ends take room; the holes are not read.
TEST(FileSource, MapsAFileLargerThanFourGigabytes) {
  if (kUnderSanitizer) GTEST_SKIP() << "large files are for the dev build";
  TempDir dir;
  const std::string path = dir.Write("large", "first line\n");
  // Ten bytes short of 5 GiB, so the last line ends exactly there. Writing at this offset leaves a
  // hole after the first line.
  const uint64_t end = (5ull << 30) - 10;
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "last line\n", 10, static_cast<off_t>(end)), 10);
    ::close(fd);
  }
  auto s = Open(path);
  ASSERT_EQ(s->TotalSize(), end + 10);
  std::span<const uint8_t> piece;
  // Takes views of up to 1 GiB and keeps the last one that is not empty. The loop itself never
  // looks at the bytes, so the hole need not be brought into memory.
  for (std::span<const uint8_t> p; !(p = s->Next(1ull << 30)).empty();) piece = p;
  EXPECT_TRUE(s->AtEnd());
  EXPECT_EQ(s->Position(), end + 10);
  ASSERT_GE(piece.size(), 10u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece.data()) + piece.size() - 10, 10),
            "last line\n");
  EXPECT_EQ(s->Error(), "");
}

TEST(FileSource, FollowsAFileThatGrows) {
  TempDir dir;
  const std::string path = dir.Write("log", "first\n");
  auto followed = Open(path, /*follow=*/true);
  auto fixed = Open(path);
  EXPECT_EQ(ReadNow(*followed), "first\n");
  EXPECT_EQ(ReadAll(*fixed), "first\n");
  EXPECT_FALSE(followed->AtEnd());
  ASSERT_GE(followed->WaitFd(), 0);
  // poll calls a regular file readable at all times, so the descriptor to wait on must be one that
  // stirs only when the file changes.
  EXPECT_FALSE(WaitReadable(followed->WaitFd(), 0));

  // Past the mapped part: read and kept in chunks, more than one.
  const std::string more = SampleText(100000);
  dir.Append("log", more);
  ASSERT_TRUE(WaitReadable(followed->WaitFd(), 5000));
  std::string got = ReadNow(*followed);
  EXPECT_EQ(got, more);
  EXPECT_EQ(followed->TotalSize(), 6 + more.size());
  // Reading must also use up the notice of the change; otherwise a loop that waits on this
  // descriptor would wake again and again for nothing.
  EXPECT_FALSE(WaitReadable(followed->WaitFd(), 0));

  dir.Append("log", "last\n");
  ASSERT_TRUE(WaitReadable(followed->WaitFd(), 5000));
  EXPECT_EQ(ReadNow(*followed), "last\n");

  // Not followed, the file is what it was at opening.
  EXPECT_TRUE(fixed->AtEnd());
  EXPECT_EQ(ReadNow(*fixed), "");
  EXPECT_EQ(fixed->TotalSize(), 6u);

  // Everything has been read by now, so giving up following is enough to bring the source to its
  // end.
  followed->SetFollow(false);
  EXPECT_TRUE(followed->AtEnd());
  EXPECT_EQ(followed->Error(), "");
}

TEST(FileSource, AFileThatShrinksEndsAtItsNewEndWithoutACrash) {
  TempDir dir;
  const std::string text = SampleText(1 << 20);
  const std::string path = dir.Write("shrinks", text);
  {
    // The whole mapping handed out, then the file cut under it: the pages
    // past the new end read as zeros instead of raising SIGBUS.
    auto s = Open(path);
    EXPECT_EQ(s->Next(10).size(), 10u);  // the first bytes, that told the format
    const std::span<const uint8_t> all = s->Next(text.size());
    ASSERT_EQ(all.size(), text.size() - 10);
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    // Cut to 100 bytes, the file keeps only its first page. Both this byte and the one at 600000
    // lie on pages that are gone, so reading them depends on the guard.
    EXPECT_EQ(all[all.size() - 1], 0);
    EXPECT_EQ(all[600000], 0);
    EXPECT_TRUE(s->Next(100).empty());
    EXPECT_TRUE(s->AtEnd());
    EXPECT_EQ(s->TotalSize(), 100u);
    EXPECT_NE(s->Error().find("shrank"), std::string::npos) << s->Error();
  }
  dir.Write("shrinks", text);
  {
    // Cut while read in pieces: handed out up to its new end, then ended.
    auto s = Open(path);
    std::string got;
    // The 8192 bytes or so taken before the cut lie below the new end, so all 50000 bytes left can
    // still be expected.
    while (got.size() < 8192) {
      const std::span<const uint8_t> piece = s->Next(4096);
      got.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }
    // 50000 is not on a page border: with pages of 4096 bytes the last one holds 848 bytes of the
    // file and then zeros, which read without any signal. The source has to look at the file's new
    // size to stop in the right place.
    ASSERT_EQ(::truncate(path.c_str(), 50000), 0);
    got += ReadAll(*s, 4096);
    EXPECT_EQ(got, text.substr(0, 50000));
    EXPECT_NE(s->Error().find("shrank"), std::string::npos) << s->Error();
  }
}

// The type that the language lets a signal handler write while other code reads it.
volatile sig_atomic_t g_other_handler_ran = 0;
void OtherHandler(int) { g_other_handler_ran = 1; }

// Code installed after the first mapping (the terminal back end) puts its own
// handler in place: installed again, the guard keeps mapped files safe and
// hands every other SIGBUS on to that handler.
TEST(MappedFile, GuardsAgainAfterAnotherHandlerAndPassesOtherSignalsOn) {
  TempDir dir;
  const std::string text = SampleText(200000);
  const std::string path = dir.Write("f", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  MappedFile map;
  ASSERT_TRUE(map.Map(fd, text.size()));
  ::close(fd);
  struct sigaction other {}, before {};
  other.sa_handler = OtherHandler;
  sigemptyset(&other.sa_mask);
  // The order matters: mapping came first, then this handler replaces the one in place, and the
  // call below puts the guard on top again. before keeps the earlier handler for the end of the
  // test.
  sigaction(SIGBUS, &other, &before);
  GuardMappedFiles();

  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  // Cutting the file is not noticed by itself. Only the read of byte 150000, on a page that is
  // gone, raises the signal that marks the map as shrunk.
  EXPECT_FALSE(map.Shrunk());
  EXPECT_EQ(map.bytes()[150000], 0);
  EXPECT_TRUE(map.Shrunk());
  // The first page still exists, as ten bytes of the file are left, so it reads as before.
  EXPECT_EQ(map.bytes()[0], text[0]);

  ::raise(SIGBUS);
  // A raised signal belongs to no address in a mapping, so the guard must hand it on.
  EXPECT_EQ(g_other_handler_ran, 1);
  sigaction(SIGBUS, &before, nullptr);
}

// Pages let go after a scan read as the file again; memory that is no
// mapped file's (a pipe's text) is never let go, which would zero it.
TEST(MappedFile, PagesLetGoReadAsTheFileAndOtherMemoryIsKept) {
  TempDir dir;
  const std::string text = SampleText(300000);
  const std::string path = dir.Write("f", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  MappedFile map;
  ASSERT_TRUE(map.Map(fd, text.size()));
  ::close(fd);
  const std::span<const uint8_t> bytes = map.bytes();
  // Neither end of this range lies on a page border, so pages that are only partly inside it are
  // covered as well.
  ReleaseMappedPages(bytes.subspan(5000, 200000));
  ReleaseMappedPages(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text);

  constexpr size_t kSize = 1 << 16;
  // Aligned and sized in pages like a mapping, so that its shape cannot give it away as heap
  // memory. aligned_alloc wants a multiple of the alignment: 65536 is 16 times 4096.
  auto* heap = static_cast<uint8_t*>(std::aligned_alloc(4096, kSize));
  ASSERT_NE(heap, nullptr);
  std::memset(heap, 'x', kSize);
  ReleaseMappedPages(std::span<const uint8_t>(heap, kSize));
  EXPECT_EQ(std::count(heap, heap + kSize, 'x'), static_cast<long>(kSize));
  std::free(heap);
}

TEST(PipeSource, HandsOutTheFirstPieceBeforeTheWriterEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::promise<void> seen;
  std::future<void> seen_by_reader = seen.get_future();
  std::thread writer([&] {
    (void)!::write(fds[1], "hi\n", 3);
    seen_by_reader.wait_for(10s);
    const std::string rest = SampleText(3 << 20);  // several chunks
    (void)!::write(fds[1], rest.data(), rest.size());
    ::close(fds[1]);
  });
  DocumentSource s(OpenPipeSource(fds[0]));
  // A pipe's length is unknown until the writer closes it; at the end the same call gives the
  // count of bytes read.
  EXPECT_EQ(s.TotalSize(), std::nullopt);
  std::string first;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (first.empty() && std::chrono::steady_clock::now() < deadline) {
    first = ReadNow(s);
    if (first.empty()) WaitReadable(s.WaitFd(), 100);
  }
  EXPECT_EQ(first, "hi\n");
  EXPECT_FALSE(s.AtEnd());
  // Three bytes are enough here: no known format starts with "hi", so the text is not held back
  // for more.
  EXPECT_EQ(s.compression(), Compression::kNone);
  seen.set_value();
  const std::string rest = ReadAll(s);
  writer.join();
  EXPECT_EQ(rest, SampleText(3 << 20));
  EXPECT_EQ(s.TotalSize(), 3 + rest.size());
  EXPECT_EQ(s.WaitFd(), -1);
  EXPECT_EQ(s.Error(), "");
}

TEST(PipeSource, KeepsViewsUntilForgotten) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    const std::string text = SampleText(1 << 20);
    (void)!::write(fds[1], text.data(), text.size());
    ::close(fds[1]);
  });
  auto s = OpenPipeSource(fds[0]);
  std::vector<std::span<const uint8_t>> views;
  // Views taken early are kept while later reads go on, so the source may not move or reuse the
  // memory behind them. They are joined before ForgetConsumed, after which they may no longer be
  // used.
  while (!s->AtEnd()) {
    const std::span<const uint8_t> v = s->Next(1 << 20);
    if (!v.empty()) views.push_back(v);
    else if (!s->AtEnd()) WaitReadable(s->WaitFd(), 1000);
  }
  writer.join();
  std::string joined;
  for (const auto& v : views) joined.append(reinterpret_cast<const char*>(v.data()), v.size());
  EXPECT_EQ(joined, SampleText(1 << 20));
  s->ForgetConsumed();
  EXPECT_TRUE(s->AtEnd());
}

// A few hundred kilobytes that expand to 4 GB of zeros, read under an
// address-space limit: the source stops with a message, not a crash, and
// keeps what it decoded.
TEST(Decompressor, MemoryRunningOutIsAnError) {
  if (kUnderSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  std::string bomb;
  {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    const std::string zeros(1 << 20, '\0');
    std::string out(ZSTD_CStreamOutSize(), '\0');
    // 4096 rounds of 1 MiB make 4 GiB; one more round without input closes the frame.
    for (int i = 0; i <= 4096; ++i) {
      ZSTD_inBuffer in{zeros.data(), i < 4096 ? zeros.size() : 0, 0};
      const ZSTD_EndDirective how = i < 4096 ? ZSTD_e_continue : ZSTD_e_end;
      size_t left;
      // While more is to come, repeating until the input is used up is enough. In the last round
      // the loop runs until left is 0, when the end of the frame has been written out.
      do {
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        left = ZSTD_compressStream2(cctx, &o, &in, how);
        bomb.append(out.data(), o.pos);
      } while (in.pos < in.size || (how == ZSTD_e_end && left != 0));
    }
    ZSTD_freeCCtx(cctx);
  }
  ASSERT_LT(bomb.size(), 1u << 20);
  TempDir dir;
  const std::string path = dir.Write("bomb.zst", bomb);
  // A lowered address-space limit holds for the whole process and would spoil later tests, so a
  // child takes it on and reports through its exit status.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit: what the process maps now and 512 MB more.
    long pages = 0;
    // The first number in statm is the size of the address space in pages. Starting from it leaves
    // the same room however much the test program has already mapped.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (512u << 20);
    const struct rlimit r {limit, limit};
    setrlimit(RLIMIT_AS, &r);
    std::string error;
    auto s = OpenTextSource(path, false, &error);
    uint64_t got = 0;
    while (!s->AtEnd()) got += s->Next(1 << 20).size();
    // More than 100 MiB shows that decoding got well under way, and less than 4 GiB that the limit
    // stopped it before the end.
    const bool ok = s->Error().find("memory ran out") != std::string::npos &&
                    got > (100u << 20) && got < (4096ull << 20);
    std::fprintf(stderr, "%s after %llu bytes\n", s->Error().c_str(),
                 static_cast<unsigned long long>(got));
    // _exit leaves without running destructors or exit handlers, so the child does not delete the
    // directory that the parent still owns.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Asked first, because the exit status means something only if the child ended by itself; a
  // crash shows up here with its signal.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quire::import
