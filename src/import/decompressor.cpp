// The decompressors: gzip through zlib, bzip2 through libbz2, xz through
// liblzma and zstd through libzstd, each reading from another source and
// keeping the decoded text in chunks.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "import/byte_chunks.h"
#include "import/text_source.h"

namespace quire::import {
namespace {

// What one call of a decoder did.
struct Step {
  enum State { kGoing, kEnded, kFailed, kOutOfMemory };
  State state = kGoing;
  size_t used = 0;      // input bytes taken
  size_t produced = 0;  // output bytes written
  std::string message;  // why it failed
};

Step Failed(std::string message) {
  Step s;
  s.state = Step::kFailed;
  s.message = std::move(message);
  return s;
}

Step OutOfMemory() {
  Step s;
  s.state = Step::kOutOfMemory;
  return s;
}

// One format's decoder. Run() decodes from in into out; finishing says that
// in holds the last input there will be. It returns kEnded only when
// finishing at a clean end of the whole stream; taking and giving nothing
// while finishing means the stream was cut short.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual Step Run(std::span<const uint8_t> in, std::span<uint8_t> out, bool finishing) = 0;
  // Empty when the decoder could start; else why not.
  const std::string& start_error() const { return start_error_; }
  bool start_out_of_memory() const { return start_out_of_memory_; }

 protected:
  std::string start_error_;
  bool start_out_of_memory_ = false;
};

// Padding of NUL bytes after a member (written by some tape and archive
// tools) is taken as the end, as the gzip and bzip2 programs take it.
bool AllZero(std::span<const uint8_t> in) {
  return std::all_of(in.begin(), in.end(), [](uint8_t b) { return b == 0; });
}

uInt Clamp(size_t n) { return static_cast<uInt>(std::min<size_t>(n, UINT_MAX)); }

class GzipDecoder final : public Decoder {
 public:
  GzipDecoder() {
    // 15 + 16: the largest window, and a gzip header and trailer.
    const int r = inflateInit2(&z_, 15 + 16);
    if (r == Z_MEM_ERROR) start_out_of_memory_ = true;
    else if (r != Z_OK) start_error_ = "zlib cannot start";
    else started_ = true;
  }
  ~GzipDecoder() override {
    if (started_) inflateEnd(&z_);
  }

  Step Run(std::span<const uint8_t> in, std::span<uint8_t> out, bool finishing) override {
    Step s;
    if (between_members_) {
      if (AllZero(in)) {
        s.used = in.size();
        if (finishing && in.empty()) s.state = Step::kEnded;
        return s;
      }
      inflateReset(&z_);  // the next member of a concatenated file
      between_members_ = false;
    }
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = Clamp(in.size());
    z_.next_out = out.data();
    z_.avail_out = Clamp(out.size());
    const int r = inflate(&z_, Z_NO_FLUSH);
    s.used = in.size() - z_.avail_in;
    s.produced = out.size() - z_.avail_out;
    switch (r) {
      case Z_OK:
      case Z_BUF_ERROR:  // no progress possible now
        return s;
      case Z_STREAM_END:
        between_members_ = true;
        return s;
      case Z_MEM_ERROR:
        return OutOfMemory();
      default: {
        Step f = Failed(std::string("the gzip data is damaged (") +
                        (z_.msg != nullptr ? z_.msg : "invalid data") + ")");
        f.used = s.used;
        f.produced = s.produced;
        return f;
      }
    }
  }

 private:
  z_stream z_{};
  bool started_ = false;
  bool between_members_ = false;
};

class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { Start(); }
  ~Bzip2Decoder() override {
    if (started_) BZ2_bzDecompressEnd(&b_);
  }

  Step Run(std::span<const uint8_t> in, std::span<uint8_t> out, bool finishing) override {
    Step s;
    if (between_streams_) {
      if (AllZero(in)) {
        s.used = in.size();
        if (finishing && in.empty()) s.state = Step::kEnded;
        return s;
      }
      // The next stream of a concatenated file (as pbzip2 and lbzip2 write).
      BZ2_bzDecompressEnd(&b_);
      started_ = false;
      if (!Start()) return start_out_of_memory_ ? OutOfMemory() : Failed(start_error_);
      between_streams_ = false;
    }
    b_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    b_.avail_in = Clamp(in.size());
    b_.next_out = reinterpret_cast<char*>(out.data());
    b_.avail_out = Clamp(out.size());
    const int r = BZ2_bzDecompress(&b_);
    s.used = in.size() - b_.avail_in;
    s.produced = out.size() - b_.avail_out;
    switch (r) {
      case BZ_OK:
        return s;
      case BZ_STREAM_END:
        between_streams_ = true;
        return s;
      case BZ_MEM_ERROR:
        return OutOfMemory();
      default: {
        Step f = Failed("the bzip2 data is damaged");
        f.used = s.used;
        f.produced = s.produced;
        return f;
      }
    }
  }

 private:
  bool Start() {
    b_ = bz_stream{};
    const int r = BZ2_bzDecompressInit(&b_, 0, 0);
    if (r == BZ_MEM_ERROR) start_out_of_memory_ = true;
    else if (r != BZ_OK) start_error_ = "libbz2 cannot start";
    started_ = r == BZ_OK;
    return started_;
  }

  bz_stream b_{};
  bool started_ = false;
  bool between_streams_ = false;
};

class XzDecoder final : public Decoder {
 public:
  XzDecoder() {
    // No memory limit of its own: memory itself is the limit. Concatenated
    // streams and the padding between them are decoded as one text.
    const lzma_ret r = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED);
    if (r == LZMA_MEM_ERROR) start_out_of_memory_ = true;
    else if (r != LZMA_OK) start_error_ = "liblzma cannot start";
  }
  ~XzDecoder() override { lzma_end(&s_); }

  Step Run(std::span<const uint8_t> in, std::span<uint8_t> out, bool finishing) override {
    s_.next_in = in.data();
    s_.avail_in = in.size();
    s_.next_out = out.data();
    s_.avail_out = out.size();
    const lzma_ret r = lzma_code(&s_, finishing ? LZMA_FINISH : LZMA_RUN);
    Step s;
    s.used = in.size() - s_.avail_in;
    s.produced = out.size() - s_.avail_out;
    switch (r) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress possible now
        return s;
      case LZMA_STREAM_END:
        s.state = Step::kEnded;
        return s;
      case LZMA_MEM_ERROR:
        return OutOfMemory();
      default: {
        Step f = Failed(r == LZMA_FORMAT_ERROR    ? "the xz data is damaged (not an xz stream)"
                        : r == LZMA_OPTIONS_ERROR ? "the xz data uses options this reader lacks"
                                                  : "the xz data is damaged");
        f.used = s.used;
        f.produced = s.produced;
        return f;
      }
    }
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDCtx()) {
    if (d_ == nullptr) {
      start_out_of_memory_ = true;
      return;
    }
    // Frames made with a long window (zstd --long) decode too: memory
    // itself is the limit.
    ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, sizeof(size_t) == 4 ? 30 : 31);
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(d_); }

  Step Run(std::span<const uint8_t> in, std::span<uint8_t> out, bool finishing) override {
    Step s;
    // 0 from the last call: a frame ended and all its text is out.
    if (finishing && in.empty() && hint_ == 0) {
      s.state = Step::kEnded;
      return s;
    }
    ZSTD_inBuffer ib{in.data(), in.size(), 0};
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    const size_t r = ZSTD_decompressStream(d_, &ob, &ib);
    s.used = ib.pos;
    s.produced = ob.pos;
    if (ZSTD_isError(r)) {
      if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation) return OutOfMemory();
      Step f = Failed(std::string("the zstd data is damaged (") + ZSTD_getErrorName(r) + ")");
      f.used = s.used;
      f.produced = s.produced;
      return f;
    }
    hint_ = r;
    return s;
  }

 private:
  ZSTD_DCtx* d_;
  size_t hint_ = 1;  // a frame is expected
};

// How much compressed input is asked for at a time.
constexpr size_t kInputPiece = 64 << 10;

class Decompressor final : public TextSource {
 public:
  Decompressor(Compression c, std::unique_ptr<Decoder> decoder, std::unique_ptr<TextSource> inner,
               std::span<const uint8_t> prefix)
      : compression_(c),
        decoder_(std::move(decoder)),
        inner_(std::move(inner)),
        prefix_(prefix.begin(), prefix.end()) {
    input_ = prefix_;
    if (decoder_->start_out_of_memory()) Stop(MemoryRanOut());
    else if (!decoder_->start_error().empty()) Stop(decoder_->start_error());
  }

  bool AtEnd() const override { return done_ && Position() >= out_.size(); }
  int WaitFd() const override { return done_ ? -1 : inner_->WaitFd(); }
  std::optional<uint64_t> TotalSize() const override {
    if (!done_) return std::nullopt;
    return out_.size();
  }
  bool SetFollow(bool follow) override { return inner_->SetFollow(follow); }
  void ForgetConsumed() override { out_.ForgetBefore(Position()); }

 private:
  std::span<const uint8_t> Take(size_t max) override {
    for (;;) {
      const uint64_t pos = Position();
      if (pos < out_.size()) return out_.View(pos, max);
      if (done_) return {};
      if (input_.empty()) {
        // The input before this one has been decoded: the inner source may
        // free it.
        inner_->ForgetConsumed();
        input_ = inner_->Next(kInputPiece);
      }
      const bool finishing = input_.empty() && inner_->AtEnd();
      const std::span<uint8_t> room = out_.Room();
      if (room.empty()) {
        Stop(MemoryRanOut());
        continue;
      }
      const Step step = decoder_->Run(input_, room, finishing);
      input_ = input_.subspan(std::min(step.used, input_.size()));
      out_.Commit(step.produced);
      switch (step.state) {
        case Step::kEnded:
          done_ = true;
          continue;
        case Step::kFailed:
          Stop(step.message);
          continue;
        case Step::kOutOfMemory:
          Stop(MemoryRanOut());
          continue;
        case Step::kGoing:
          break;
      }
      if (step.used > 0 || step.produced > 0) continue;
      if (finishing) {
        // The inner source ended inside the stream: cut short, or its own
        // fault (a read error, a file that shrank) cut it.
        Stop(!inner_->Error().empty()
                 ? inner_->Error()
                 : "the " + std::string(CompressionName(compression_)) +
                       " data ends early (the file is cut short)");
        continue;
      }
      if (input_.empty()) return {};  // waiting for more input
      Stop("the " + std::string(CompressionName(compression_)) + " decoder is stuck");
    }
  }

  std::string MemoryRanOut() const {
    return "memory ran out after " + std::to_string(out_.size()) + " bytes of decompressed text";
  }

  void Stop(std::string message) {
    Fail(std::move(message));
    done_ = true;
  }

  Compression compression_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<TextSource> inner_;
  std::vector<uint8_t> prefix_;     // taken from inner_ before this source began
  std::span<const uint8_t> input_;  // what the decoder has yet to take
  ByteChunks out_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<TextSource> OpenDecompressor(Compression c, std::unique_ptr<TextSource> inner,
                                             std::span<const uint8_t> prefix) {
  std::unique_ptr<Decoder> decoder;
  switch (c) {
    case Compression::kGzip: decoder = std::make_unique<GzipDecoder>(); break;
    case Compression::kBzip2: decoder = std::make_unique<Bzip2Decoder>(); break;
    case Compression::kXz: decoder = std::make_unique<XzDecoder>(); break;
    case Compression::kZstd: decoder = std::make_unique<ZstdDecoder>(); break;
    case Compression::kNone: return inner;
  }
  return std::make_unique<Decompressor>(c, std::move(decoder), std::move(inner), prefix);
}

}  // namespace quire::import
