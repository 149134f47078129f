// Reading a large document through each source of text: the mapped file, a
// pipe fed by another thread, and the four decompressors over a file. Each
// piece is scanned for its line ends, as the document's indexing will, so
// that a mapped page is really read; the figure is MB/s of text handed out.
// The memory case scans the same text in memory: the cost of the scan alone.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <lzma.h>
#include <poll.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "import/text_source.h"

namespace {

using namespace quire::import;

// 64 MiB, or 67,108,864 bytes. MakeText stops at the first line end at or past this, so the text
// is slightly longer and the benchmarks use its real size.
constexpr size_t kTextBytes = 64 << 20;

// The generator starts from a fixed seed, so every run measures the same text.
std::string MakeText() {
  static const char* const kWords[] = {"reader", "chapter", "the", "of", "screen", "line",
                                       "document", "and", "a", "pipe", "file", "compressed"};
  std::string text;
  // The last line starts below the limit and adds at most 107 bytes: a seven-digit number, nine
  // words of up to ten letters with their spaces, and the line end. The spare 200 therefore
  // prevents a reallocation.
  text.reserve(kTextBytes + 200);
  uint32_t x = 1;
  int line = 0;
  while (text.size() < kTextBytes) {
    text += std::to_string(++line);
    for (int w = 0; w < 9; ++w) {
      // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly, so
      // the word is picked from the upper half: the first x is 1103527590, shifted 16838,
      // remainder 2, giving "the".
      x = x * 1103515245u + 12345u;
      text += ' ';
      text += kWords[(x >> 16) % 12];
    }
    text += '\n';
  }
  return text;
}

// Each compressing case sizes the output for the worst case, compresses in one call, then shrinks
// it to the bytes written.
std::string Compress(Compression c, const std::string& text) {
  std::string out;
  switch (c) {
    case Compression::kGzip: {
      uLongf size = compressBound(text.size()) + 64;
      out.resize(size);
      z_stream z{};
      // Adding 16 to the window bits of 15 selects a gzip wrapper instead of zlib's own. Its
      // header is larger, hence the extra 64 bytes above.
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      break;
    }
    case Compression::kBzip2: {
      // One per cent plus 600 bytes is bzip2's documented worst case. The call reads size as the
      // capacity and replaces it with the compressed length.
      unsigned int size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
      out.resize(size);
      BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned int>(text.size()), 9, 0, 0);
      out.resize(size);
      break;
    }
    case Compression::kXz: {
      out.resize(lzma_stream_buffer_bound(text.size()));
      size_t pos = 0;
      lzma_easy_buffer_encode(2, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
      out.resize(pos);
      break;
    }
    case Compression::kZstd:
      out.resize(ZSTD_compressBound(text.size()));
      // The inner call runs first, while the buffer still has its full bound; its result then
      // becomes the final length.
      out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
      break;
    case Compression::kNone:
      out = text;
      break;
  }
  return out;
}

// Holds the text and one file of it per compression, in a temporary directory that lasts as long
// as the object.
struct Files {
  std::string dir;
  std::string text;
  std::string path[5];  // by Compression

  Files() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quire-bench-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
    dir = mkdtemp(pattern.data());
    text = MakeText();
    for (const Compression c : {Compression::kNone, Compression::kGzip, Compression::kBzip2,
                                Compression::kXz, Compression::kZstd}) {
      const int i = static_cast<int>(c);
      path[i] = dir + "/text." + std::string(CompressionName(c));
      // The temporary stream closes at the end of the statement, so the file is flushed before a
      // benchmark opens it.
      std::ofstream(path[i], std::ios::binary) << Compress(c, text);
    }
  }
  ~Files() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

// Built on the first call and shared afterwards. The benchmarks call it before their timed loops,
// which keeps generation and compression out of the figures.
const Files& TheFiles() {
  static const Files files;
  return files;
}

size_t CountLines(std::span<const uint8_t> piece) {
  return static_cast<size_t>(std::count(piece.begin(), piece.end(), uint8_t{'\n'}));
}

// Reads the source to its end, waiting on its descriptor when it has
// nothing; returns the line count.
size_t Drain(TextSource& source) {
  size_t lines = 0;
  while (!source.AtEnd()) {
    const std::span<const uint8_t> piece = source.Next(1 << 20);
    if (!piece.empty()) {
      lines += CountLines(piece);
      continue;
    }
    // A negative descriptor offers nothing to wait on, so the loop asks the source again at once.
    // Otherwise the wait ends after a second at most and AtEnd is tested again.
    struct pollfd p {source.WaitFd(), POLLIN, 0};
    if (p.fd >= 0) ::poll(&p, 1, 1000);
  }
  return lines;
}

void BM_Memory(benchmark::State& state) {
  const std::string& text = TheFiles().text;
  for (auto _ : state) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    benchmark::DoNotOptimize(CountLines({p, text.size()}));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond);

void BM_Source(benchmark::State& state, Compression c) {
  const Files& files = TheFiles();
  for (auto _ : state) {
    std::string error;
    auto source = OpenTextSource(files.path[static_cast<int>(c)], false, &error);
    benchmark::DoNotOptimize(Drain(*source));
    if (source->Position() != files.text.size()) state.SkipWithError("short read");
  }
  // Counts uncompressed bytes for every format, so the rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.text.size()));
}
BENCHMARK_CAPTURE(BM_Source, MappedFile, Compression::kNone)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Source, Gzip, Compression::kGzip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Source, Bzip2, Compression::kBzip2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Source, Xz, Compression::kXz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Source, Zstd, Compression::kZstd)->Unit(benchmark::kMillisecond);

// The text written into a pipe by another thread, all of it kept by the
// source as a document's would be.
void BM_Pipe(benchmark::State& state) {
  const std::string& text = TheFiles().text;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    // A pipe holds far less than the whole text, so writing must overlap with Drain. Closing the
    // write end afterwards is what lets the reader see the end.
    std::thread writer([&] {
      for (size_t at = 0; at < text.size();) {
        // A write may take fewer bytes than offered, so the position advances by the returned
        // count.
        const ssize_t n = ::write(fds[1], text.data() + at, std::min<size_t>(1 << 16, text.size() - at));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      ::close(fds[1]);
    });
    auto source = OpenPipeSource(fds[0]);
    benchmark::DoNotOptimize(Drain(*source));
    // Joined only after draining: a join before it would wait for a writer blocked on a full pipe.
    writer.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Pipe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
