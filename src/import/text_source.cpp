// The sources of a document's bytes: a mapped file, a pipe, and the source
// that tells a compressed text by its first bytes.
#include "import/text_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "import/byte_chunks.h"
#include "import/mapped_file.h"

namespace quire::import {

std::span<const uint8_t> TextSource::Next(size_t max) {
  if (max == 0) return {};
  const std::span<const uint8_t> piece = Take(max);
  position_ += piece.size();
  return piece;
}

size_t TextSource::Read(std::span<uint8_t> buffer) {
  size_t n = 0;
  while (n < buffer.size()) {
    const std::span<const uint8_t> piece = Next(buffer.size() - n);
    if (piece.empty()) break;
    std::memcpy(buffer.data() + n, piece.data(), piece.size());
    n += piece.size();
  }
  return n;
}

bool TextSource::SetFollow(bool) { return false; }

namespace {

std::string MemoryRanOut(uint64_t bytes) {
  return "memory ran out after " + std::to_string(bytes) + " bytes";
}

// A regular file: the part there at opening is mapped and handed out in
// place; what it grows by while followed is read with pread() and kept.
class FileSource final : public TextSource {
 public:
  FileSource(int fd, uint64_t size, bool follow) : fd_(fd), size_(size) {
    if (size > 0 && map_.Map(fd, size)) mapped_ = size;
    FileSource::SetFollow(follow);
  }
  ~FileSource() override {
    ::close(fd_);
    if (notify_fd_ >= 0) ::close(notify_fd_);
  }

  bool AtEnd() const override {
    return ended_ || ((!follow_ || shrunk_) && Position() >= size_);
  }
  int WaitFd() const override { return AtEnd() || !follow_ || shrunk_ ? -1 : notify_fd_; }
  std::optional<uint64_t> TotalSize() const override { return size_; }

  bool SetFollow(bool follow) override {
    follow_ = follow;
    // Growth is told by inotify; where it is not to be had (no watches
    // left), WaitFd() is -1 and the caller looks again after a while.
    if (follow && notify_fd_ < 0) {
      notify_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (notify_fd_ >= 0 &&
          inotify_add_watch(notify_fd_, self.c_str(),
                            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF |
                                IN_DELETE_SELF) < 0) {
        ::close(notify_fd_);
        notify_fd_ = -1;
      }
    }
    return true;
  }

  void ForgetConsumed() override {
    if (Position() > mapped_) tail_.ForgetBefore(Position() - mapped_);
  }

 private:
  std::span<const uint8_t> Take(size_t max) override {
    if (ended_) return {};
    LookAtFile();
    const uint64_t pos = Position();
    if (ended_ || pos >= size_) return {};
    if (pos < mapped_) {
      const uint64_t end = std::min(mapped_, size_);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(max, end - pos));
      return map_.bytes().subspan(static_cast<size_t>(pos), n);
    }
    const uint64_t in_tail = pos - mapped_;
    if (in_tail < tail_.size()) return tail_.View(in_tail, max);
    const std::span<uint8_t> room = tail_.Room();
    if (room.empty()) {
      Fail(MemoryRanOut(pos));
      ended_ = true;
      return {};
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(room.size(), size_ - pos));
    ssize_t n;
    do n = ::pread(fd_, room.data(), want, static_cast<off_t>(pos));
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      Fail(std::strerror(errno));
      ended_ = true;
      return {};
    }
    if (n == 0) {  // shorter than fstat said a moment ago
      LookAtFile();
      return {};
    }
    tail_.Commit(static_cast<size_t>(n));
    return tail_.View(in_tail, max);
  }

  // Notices a file that shrank (its size, or a mapped page found past its
  // end) and, when followed, one that grew. A shrunk file is handed out up
  // to its new end and then ends, with the error; it is not followed on.
  void LookAtFile() {
    if (notify_fd_ >= 0) {
      char events[4096];
      while (::read(notify_fd_, events, sizeof events) > 0) {
      }
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    const uint64_t now = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (now < size_ || (map_.Shrunk() && !shrunk_)) {
      const uint64_t was = size_;
      size_ = std::min(now, size_);
      Fail("the file shrank from " + std::to_string(was) + " to " + std::to_string(now) +
           " bytes while it was read");
      shrunk_ = true;
    } else if (follow_ && !shrunk_ && now > size_) {
      size_ = now;
    }
  }

  int fd_;
  uint64_t size_;         // as known: at opening, or since grown or shrunk
  uint64_t mapped_ = 0;   // the first bytes, handed out from map_
  MappedFile map_;
  ByteChunks tail_;       // the bytes past mapped_
  bool follow_ = false;
  bool shrunk_ = false;
  bool ended_ = false;    // a read failed or memory ran out
  int notify_fd_ = -1;
};

// A pipe or anything else read as it comes: poll() says whether a read
// would block, so the descriptor's flags (shared with other processes that
// hold it) stay as they are.
class PipeSource final : public TextSource {
 public:
  explicit PipeSource(int fd) : fd_(fd) {}
  ~PipeSource() override { ::close(fd_); }

  bool AtEnd() const override { return closed_ && Position() >= kept_.size(); }
  int WaitFd() const override { return closed_ ? -1 : fd_; }
  std::optional<uint64_t> TotalSize() const override {
    if (!closed_) return std::nullopt;
    return kept_.size();
  }
  void ForgetConsumed() override { kept_.ForgetBefore(Position()); }

 private:
  std::span<const uint8_t> Take(size_t max) override {
    const uint64_t pos = Position();
    if (pos < kept_.size()) return kept_.View(pos, max);
    if (closed_) return {};
    struct pollfd p {fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready <= 0) return {};
    if (p.revents & POLLNVAL) {
      Fail(std::strerror(EBADF));
      closed_ = true;
      return {};
    }
    const std::span<uint8_t> room = kept_.Room();
    if (room.empty()) {
      Fail(MemoryRanOut(pos));
      closed_ = true;
      return {};
    }
    const ssize_t n = ::read(fd_, room.data(), room.size());
    if (n > 0) {
      kept_.Commit(static_cast<size_t>(n));
      return kept_.View(pos, max);
    }
    if (n == 0) {
      closed_ = true;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Fail(std::strerror(errno));
      closed_ = true;
    }
    return {};
  }

  int fd_;
  ByteChunks kept_;
  bool closed_ = false;  // end of input or an error
};

struct Magic {
  Compression compression;
  std::span<const uint8_t> bytes;
};

// Each format's first bytes: bzip2's "BZh" and block size followed by the
// first block's (or, for an empty stream, the end's) signature, so that a
// text beginning with "BZh" is not taken for one.
constexpr uint8_t kGzip[] = {0x1f, 0x8b, 0x08};
constexpr uint8_t kXz[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
constexpr uint8_t kZstd[] = {0x28, 0xb5, 0x2f, 0xfd};
constexpr uint8_t kBzip2Block[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr uint8_t kBzip2End[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

// 0: the bytes cannot begin this magic; 1: they begin it; 2: they hold it.
int Matches(std::span<const uint8_t> first, std::span<const uint8_t> magic) {
  const size_t n = std::min(first.size(), magic.size());
  if (!std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n), magic.begin()))
    return 0;
  return first.size() >= magic.size() ? 2 : 1;
}

int MatchesBzip2(std::span<const uint8_t> first) {
  static constexpr uint8_t kHead[] = {'B', 'Z', 'h'};
  const int head = Matches(first, kHead);
  if (head < 2) return head;
  if (first.size() < 4) return 1;
  if (first[3] < '1' || first[3] > '9') return 0;
  const std::span<const uint8_t> rest = first.subspan(4);
  return std::max(Matches(rest, kBzip2Block), Matches(rest, kBzip2End));
}

// A zstd skippable frame: 0x184D2A50 to 0x184D2A5F, little-endian.
int MatchesZstdSkippable(std::span<const uint8_t> first) {
  if (first.empty()) return 1;
  if ((first[0] & 0xf0) != 0x50) return 0;
  static constexpr uint8_t kRest[] = {0x2a, 0x4d, 0x18};
  return Matches(first.subspan(1), kRest);
}

}  // namespace

std::unique_ptr<TextSource> OpenFileSource(int fd, bool follow) {
  struct stat st {};
  uint64_t size = 0;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) size = static_cast<uint64_t>(st.st_size);
  // A file that says it is empty but is not (the kernel's generated files
  // under /proc and /sys) is read to its end as a pipe is.
  if (size == 0 && !follow) {
    uint8_t probe;
    if (::pread(fd, &probe, 1, 0) == 1) return OpenPipeSource(fd);
  }
  return std::make_unique<FileSource>(fd, size, follow);
}

std::unique_ptr<TextSource> OpenPipeSource(int fd) { return std::make_unique<PipeSource>(fd); }

std::string_view CompressionName(Compression c) {
  switch (c) {
    case Compression::kNone: return "none";
    case Compression::kGzip: return "gzip";
    case Compression::kBzip2: return "bzip2";
    case Compression::kXz: return "xz";
    case Compression::kZstd: return "zstd";
  }
  return "none";
}

std::optional<Compression> CompressionByContent(std::span<const uint8_t> first) {
  if (first.empty()) return std::nullopt;
  const std::pair<Compression, int> found[] = {
      {Compression::kGzip, Matches(first, kGzip)},
      {Compression::kBzip2, MatchesBzip2(first)},
      {Compression::kXz, Matches(first, kXz)},
      {Compression::kZstd, std::max(Matches(first, kZstd), MatchesZstdSkippable(first))},
  };
  bool undecided = false;
  for (const auto& [compression, match] : found) {
    if (match == 2) return compression;
    undecided = undecided || match == 1;
  }
  if (undecided) return std::nullopt;
  return Compression::kNone;
}

std::string InnerName(std::string_view name, Compression c) {
  if (c == Compression::kNone) return std::string(name);
  static constexpr std::string_view kSuffixes[] = {".gz", ".bz2", ".xz", ".zst"};
  for (const std::string_view suffix : kSuffixes) {
    if (name.size() <= suffix.size()) continue;
    const std::string_view end = name.substr(name.size() - suffix.size());
    if (std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
        }))
      return std::string(name.substr(0, name.size() - suffix.size()));
  }
  return std::string(name);
}

// A file is told at once; a pipe as soon as its first bytes are in.
DocumentSource::DocumentSource(std::unique_ptr<TextSource> raw) : raw_(std::move(raw)) {
  Decide();
}

bool DocumentSource::Decide() {
  while (!compression_) {
    const std::span<const uint8_t> first(prefix_, prefix_length_);
    if (const std::optional<Compression> c = CompressionByContent(first)) {
      compression_ = c;
      break;
    }
    const std::span<const uint8_t> piece = raw_->Next(kMagicBytes - prefix_length_);
    if (piece.empty()) {
      if (!raw_->AtEnd()) return false;
      compression_ = Compression::kNone;  // too short to be compressed
      break;
    }
    std::memcpy(prefix_ + prefix_length_, piece.data(), piece.size());
    prefix_length_ += piece.size();
  }
  if (*compression_ == Compression::kNone) {
    active_ = std::move(raw_);
  } else {
    active_ = OpenDecompressor(*compression_, std::move(raw_),
                               std::span<const uint8_t>(prefix_, prefix_length_));
  }
  return true;
}

std::span<const uint8_t> DocumentSource::Take(size_t max) {
  if (!active_ && !Decide()) {
    if (!raw_->Error().empty()) Fail(raw_->Error());
    return {};
  }
  if (*compression_ == Compression::kNone && prefix_given_ < prefix_length_) {
    const size_t n = std::min(max, prefix_length_ - prefix_given_);
    const std::span<const uint8_t> piece(prefix_ + prefix_given_, n);
    prefix_given_ += n;
    return piece;
  }
  const std::span<const uint8_t> piece = active_->Next(max);
  if (!active_->Error().empty()) Fail(active_->Error());
  return piece;
}

bool DocumentSource::AtEnd() const {
  if (!active_) return raw_->AtEnd() && prefix_length_ == 0;
  return prefix_given_ >= (*compression_ == Compression::kNone ? prefix_length_ : 0) &&
         active_->AtEnd();
}

int DocumentSource::WaitFd() const { return Current().WaitFd(); }

std::optional<uint64_t> DocumentSource::TotalSize() const {
  if (!active_) return std::nullopt;
  return active_->TotalSize();
}

bool DocumentSource::SetFollow(bool follow) {
  return active_ ? active_->SetFollow(follow) : raw_->SetFollow(follow);
}

void DocumentSource::ForgetConsumed() {
  if (active_) active_->ForgetConsumed();
}

std::unique_ptr<DocumentSource> OpenTextSource(const std::string& path, bool follow,
                                               std::string* error) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  const int fd = from_stdin ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                            : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = name + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<TextSource> raw =
      S_ISREG(st.st_mode) ? OpenFileSource(fd, follow) : OpenPipeSource(fd);
  auto source = std::make_unique<DocumentSource>(std::move(raw));
  source->SetFollow(follow);
  return source;
}

}  // namespace quire::import
