// Where a document's bytes come from: a regular file (mapped), a pipe (read
// as it comes), or a decompressor reading from either. Each hands out the
// text in pieces, in order, without ever blocking, so that a reader can show
// what has come and wait for the rest together with the keys.
//
// The sources meet at run time behind one small interface. A caller asks
// for the next piece with Next(); an empty piece means that nothing is there
// now, and AtEnd() then says whether more can come. While more can come,
// WaitFd() gives a descriptor that poll() reports readable when it may have
// arrived. A view handed out stays valid as long as the source lives (or
// until ForgetConsumed()), so a caller may keep views of the text instead of
// copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quire::import {

class TextSource {
 public:
  TextSource() = default;
  TextSource(const TextSource&) = delete;
  TextSource& operator=(const TextSource&) = delete;
  virtual ~TextSource() = default;

  // A view of at most max (> 0) of the bytes that follow those handed out
  // before. Empty when nothing is there now.
  std::span<const uint8_t> Next(size_t max);

  // Copies the bytes that are there now, up to buffer's size, into buffer;
  // returns how many.
  size_t Read(std::span<uint8_t> buffer);

  // Whether every byte has been handed out and no more will come. A source
  // that failed ends after what it handed out; see Error().
  virtual bool AtEnd() const = 0;

  // What to poll() for POLLIN while more may come: a pipe, or the change
  // notification of a followed file; wait on it once Next() gave an empty
  // piece. -1 when there is nothing to wait for (the source has ended, or
  // all it holds can be had by Next() now), and for a followed file whose
  // changes cannot be watched (no inotify watch left): its caller looks
  // again after a while.
  virtual int WaitFd() const = 0;

  // The size of the whole text in bytes, when known: a file's size (as it
  // is now, for a followed or shrunk file), a pipe's or decompressor's once
  // it has ended.
  virtual std::optional<uint64_t> TotalSize() const = 0;

  // Asks a file to follow its growth (as `tail -f` does): it then does not
  // end at its size but hands out what is appended. False when the source
  // has no such choice (a pipe is read until its writer closes it anyway).
  virtual bool SetFollow(bool follow);

  // The caller is done with every view handed out so far: the source may
  // free the memory behind them.
  virtual void ForgetConsumed() {}

  // Bytes handed out so far.
  uint64_t Position() const { return position_; }

  // Why the text ended early or differs from what was read: a read error, a
  // damaged or cut compressed stream, memory running out, a file that shrank
  // while it was read. Empty when none; what was handed out before stays.
  const std::string& Error() const { return error_; }

 protected:
  // The next piece, as Next(); the base counts what it hands out.
  virtual std::span<const uint8_t> Take(size_t max) = 0;

  // Records the first fault only: later ones follow from it.
  void Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
  }

 private:
  uint64_t position_ = 0;
  std::string error_;
};

// A regular file, mapped and read in place (never copied). fd is the
// source's own afterwards. A file too large for the address space left, or
// one that cannot be mapped, is read with pread() into memory instead. A
// file that shrinks while it is open ends at its new size with an error; the
// bytes of views that lay beyond it read as zeros (no crash).
std::unique_ptr<TextSource> OpenFileSource(int fd, bool follow = false);

// A pipe, socket or device, read as the bytes come, never blocking. fd is
// the source's own afterwards; its flags are left as they are.
std::unique_ptr<TextSource> OpenPipeSource(int fd);

enum class Compression { kNone, kGzip, kBzip2, kXz, kZstd };

// "gzip", "bzip2", "xz", "zstd"; "none".
std::string_view CompressionName(Compression c);

// The compression the first bytes of a text show: kNone when they cannot
// begin a compressed stream, nullopt while they are too few to tell.
std::optional<Compression> CompressionByContent(std::span<const uint8_t> first);

// The name the format inside a compressed document is told by: the name
// less its compression suffix (.gz .bz2 .xz .zst, any case), so that
// "README.md.gz" is read as Markdown. An uncompressed document keeps its
// name; a compressed one named otherwise keeps it too.
std::string InnerName(std::string_view name, Compression c);

// The text inside a compressed stream read from inner, handed out as it is
// decoded. prefix: bytes already taken from inner, decoded first.
// Concatenated gzip and bzip2 members, xz streams and zstd frames are all
// decoded. A damaged or cut stream ends with an error and keeps the text
// decoded before it; running out of memory (a small file that expands
// without bound) is an error, not a crash.
std::unique_ptr<TextSource> OpenDecompressor(Compression c, std::unique_ptr<TextSource> inner,
                                             std::span<const uint8_t> prefix = {});

// A document's text as opened: the raw source passed through, or decoded
// when its first bytes show a compressed stream. Until those bytes are in,
// compression() is nullopt and Next() hands out nothing.
class DocumentSource final : public TextSource {
 public:
  explicit DocumentSource(std::unique_ptr<TextSource> raw);

  std::optional<Compression> compression() const { return compression_; }

  bool AtEnd() const override;
  int WaitFd() const override;
  std::optional<uint64_t> TotalSize() const override;
  bool SetFollow(bool follow) override;
  void ForgetConsumed() override;

 private:
  std::span<const uint8_t> Take(size_t max) override;
  bool Decide();
  const TextSource& Current() const { return active_ ? *active_ : *raw_; }

  static constexpr size_t kMagicBytes = 10;  // enough to tell every format
  std::unique_ptr<TextSource> raw_;     // until decided
  std::unique_ptr<TextSource> active_;  // once decided
  std::optional<Compression> compression_;
  uint8_t prefix_[kMagicBytes] = {};
  size_t prefix_length_ = 0;
  size_t prefix_given_ = 0;  // of an uncompressed text's prefix
};

// Opens a document by path, "-" for standard input (its descriptor is
// duplicated, never closed): a regular file is mapped, anything else read as
// a pipe, and either decoded when compressed. Null with *error set ("NAME:
// reason") when it cannot be opened or is a directory.
std::unique_ptr<DocumentSource> OpenTextSource(const std::string& path, bool follow,
                                               std::string* error);

}  // namespace quire::import
