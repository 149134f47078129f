// The opening of a document: its text read through a text source, its
// format told from its name and content, then imported or read in place.
#include "reader/open_document.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "bind/bundle.h"
#include "import/book.h"
#include "import/content_format.h"
#include "import/document.h"
#include "import/document_import.h"
#include "import/mapped_file.h"
#include "import/text_lines_document.h"
#include "import/text_source.h"
#include "store/manuscript.h"

namespace quire::reader {
namespace {

// A document's whole text: a view of a mapped file (kept alive by `keep`),
// or the bytes read into memory.
struct WholeText {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> keep;
  import::Compression compression = import::Compression::kNone;
  // A pipe read only up to its first screen: the rest comes from here.
  std::unique_ptr<import::TextSource> rest;
  std::shared_ptr<std::vector<uint8_t>> buffer;
};

// Adds a piece to a growing buffer, doubling its room; false when memory
// ran out.
bool Append(std::vector<uint8_t>* buffer, std::span<const uint8_t> piece) {
  try {
    if (buffer->capacity() - buffer->size() < piece.size())
      buffer->reserve(std::max(buffer->capacity() * 2, buffer->size() + piece.size()));
    buffer->insert(buffer->end(), piece.begin(), piece.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Reads the rest of source into *buffer, waiting for a pipe as it comes.
bool ReadRest(import::TextSource& source, std::vector<uint8_t>* buffer, const std::string& name,
              std::string* error) {
  for (;;) {
    const std::span<const uint8_t> piece = source.Next(1 << 20);
    if (!piece.empty()) {
      if (!Append(buffer, piece)) {
        *error = name + ": memory ran out after " + std::to_string(buffer->size()) + " bytes";
        return false;
      }
      source.ForgetConsumed();
      continue;
    }
    if (!source.Error().empty()) {
      *error = name + ": " + source.Error();
      return false;
    }
    if (source.AtEnd()) return true;
    struct pollfd p {source.WaitFd(), POLLIN, 0};
    if (p.fd < 0) {
      ::usleep(10000);
      continue;
    }
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
}

// Reads from source until it ends, or until kStreamLines line ends have
// come, or kStreamWaitMs after the first bytes came; true when it ended.
// With start_empty it also stops kStreamWaitMs after it began when nothing
// has come by then (the buffer left empty).
bool ReadFirstScreen(import::TextSource& source, std::vector<uint8_t>* buffer,
                     const std::string& name, std::string* error, bool* failed,
                     bool start_empty) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  Clock::time_point first{};
  bool have = false;
  uint64_t lines = 0;
  for (;;) {
    const std::span<const uint8_t> piece = source.Next(1 << 20);
    if (!piece.empty()) {
      if (!have) first = Clock::now();
      have = true;
      if (!Append(buffer, piece)) {
        *error = name + ": memory ran out after " + std::to_string(buffer->size()) + " bytes";
        *failed = true;
        return false;
      }
      lines += static_cast<uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
      source.ForgetConsumed();
      if (lines >= static_cast<uint64_t>(kStreamLines)) return false;
      continue;
    }
    if (!source.Error().empty()) {
      *error = name + ": " + source.Error();
      *failed = true;
      return false;
    }
    if (source.AtEnd()) return true;
    int wait = -1;
    if (have || start_empty) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              Clock::now() - (have ? first : began))
                              .count();
      if (waited >= kStreamWaitMs) return false;
      wait = kStreamWaitMs - static_cast<int>(waited);
    }
    struct pollfd p {source.WaitFd(), POLLIN, 0};
    if (p.fd < 0) {
      ::usleep(10000);
      continue;
    }
    while (::poll(&p, 1, wait) < 0 && errno == EINTR) {
    }
  }
}

bool ReadWholeText(const std::string& path, WholeText* out, std::string* error,
                   bool stream, bool start_empty) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  const int fd = from_stdin ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                            : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = name + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return false;
  }
  // A file that says it is empty may still be read as a pipe is (the
  // kernel's files under /proc); one that cannot be read says why.
  uint8_t probe = 0;
  if (S_ISREG(st.st_mode) && st.st_size == 0 && ::pread(fd, &probe, 1, 0) < 0) {
    *error = name + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  auto buffer = std::make_shared<std::vector<uint8_t>>();
  // A compressed file opened for the terminal is read as a pipe is, so that
  // its first screen shows once its first lines are decompressed and the
  // rest is added as it comes.
  bool as_pipe = !S_ISREG(st.st_mode);
  if (!as_pipe && stream) {
    uint8_t magic[10];
    const ssize_t n = ::pread(fd, magic, sizeof magic, 0);
    as_pipe = n > 0 &&
              import::CompressionByContent(std::span<const uint8_t>(magic, static_cast<size_t>(n)))
                      .value_or(import::Compression::kNone) != import::Compression::kNone &&
              ::lseek(fd, 0, SEEK_SET) == 0;
  }
  if (!as_pipe) {
    // A mapped file comes as one view of the whole: kept in place unless
    // it is compressed.
    std::shared_ptr<import::TextSource> raw = import::OpenFileSource(fd);
    const std::span<const uint8_t> first = raw->Next(SIZE_MAX);
    const std::optional<import::Compression> c =
        import::CompressionByContent(first.first(std::min<size_t>(first.size(), 10)));
    out->compression = c.value_or(import::Compression::kNone);
    if (out->compression == import::Compression::kNone) {
      if (raw->AtEnd() && raw->Error().empty()) {
        out->bytes = first;
        out->keep = raw;
        return true;
      }
      if (!Append(buffer.get(), first) || !ReadRest(*raw, buffer.get(), name, error)) {
        if (error->empty())
          *error = name + ": memory ran out after " + std::to_string(buffer->size()) + " bytes";
        return false;
      }
    } else {
      // The decompressor takes the mapped bytes as its first input.
      struct Handed final : import::TextSource {
        explicit Handed(std::shared_ptr<import::TextSource> s) : s_(std::move(s)) {}
        bool AtEnd() const override { return s_->AtEnd(); }
        int WaitFd() const override { return s_->WaitFd(); }
        std::optional<uint64_t> TotalSize() const override { return s_->TotalSize(); }
        std::span<const uint8_t> Take(size_t max) override { return s_->Next(max); }
        std::shared_ptr<import::TextSource> s_;
      };
      std::unique_ptr<import::TextSource> inner = import::OpenDecompressor(
          out->compression, std::make_unique<Handed>(raw), first);
      if (!ReadRest(*inner, buffer.get(), name, error)) return false;
    }
  } else {
    auto source = std::make_unique<import::DocumentSource>(import::OpenPipeSource(fd));
    if (stream) {
      bool failed = false;
      if (!ReadFirstScreen(*source, buffer.get(), name, error, &failed,
                           start_empty && !S_ISREG(st.st_mode))) {
        if (failed) return false;
        out->compression = source->compression().value_or(import::Compression::kNone);
        out->bytes = *buffer;
        out->buffer = buffer;
        out->keep = buffer;
        out->rest = std::move(source);
        return true;
      }
    } else if (!ReadRest(*source, buffer.get(), name, error)) {
      return false;
    }
    out->compression = source->compression().value_or(import::Compression::kNone);
  }
  out->bytes = *buffer;
  out->keep = buffer;
  return true;
}

// Whether any byte of `set` is in the text: read a window at a time (each
// window read once for every byte while it is in the cache), a mapped
// file's pages let go behind the first window, as the line count does.
bool HasAny(std::span<const uint8_t> bytes, std::string_view set) {
  constexpr size_t kWindow = 256u << 10;
  for (size_t at = 0; at < bytes.size(); at += kWindow) {
    const std::span<const uint8_t> window = bytes.subspan(at, std::min(kWindow, bytes.size() - at));
    for (const char c : set)
      if (std::memchr(window.data(), c, window.size()) != nullptr) return true;
    if (at > 0) import::ReleaseMappedPages(window);
  }
  return false;
}

// The notes of how a document was read (through a decompressor, as plain
// text for want of memory), in its info window after its name and format.
void AddNotes(import::DocumentImport& d, const std::vector<std::string>& notes) {
  std::vector<std::string>& info = d.document->document().info_lines;
  info.insert(info.begin() + std::min<size_t>(2, info.size()), notes.begin(), notes.end());
}

// Whether there is room to parse Markdown of this size: the parser's tree
// takes some ten times the text, and it ends the program when an
// allocation fails, so the room is tried first.
bool RoomForMarkdown(uint64_t size) {
  void* room = std::malloc(static_cast<size_t>(std::max<uint64_t>(size, 1 << 20) * 12));
  if (room == nullptr) return false;
  std::free(room);
  return true;
}

}  // namespace

bool StandardInputCarriesDocument() {
  if (::isatty(STDIN_FILENO)) return false;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode);
}

std::unique_ptr<import::TextSource> FollowFile(const std::string& path, uint64_t from) {
  if (path == "-") return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<import::TextSource> source = import::OpenFileSource(fd, true);
  // What is shown already is passed over in place.
  while (source->Position() < from) {
    if (source->Next(static_cast<size_t>(std::min<uint64_t>(from - source->Position(), 1u << 30)))
            .empty())
      break;
  }
  return source;
}

bool TakeComingInput(std::unique_ptr<import::TextSource>* input,
                     import::TextLinesDocument* growing, std::string* error) {
  if (*input == nullptr || growing == nullptr) return false;
  import::TextSource& source = **input;
  std::vector<uint8_t> came;
  try {
    for (;;) {
      const std::span<const uint8_t> piece = source.Next(1 << 20);
      if (piece.empty()) break;
      came.insert(came.end(), piece.begin(), piece.end());
      source.ForgetConsumed();
      if (came.size() >= (16u << 20)) break;  // the rest at the next wait
    }
    const bool ended = source.AtEnd() || !source.Error().empty();
    if (source.Error().find("memory ran out") != std::string::npos) throw std::bad_alloc();
    growing->Append(came, !ended);
    // Input that ended early (a cut compressed file, a file that shrank
    // while followed) says so in the info window: what came is all there is.
    if (!source.Error().empty()) growing->AddNote("ended early: " + source.Error());
    if (ended) input->reset();
    return !ended;
  } catch (const std::bad_alloc&) {
    *error = std::string(growing->InfoLine(0)) + ": memory ran out after " +
             std::to_string(source.Position()) + " bytes";
    input->reset();
    return false;
  }
}

bool OpenDocument(const std::string& path, OpenedDocument* out, std::string* error, int columns,
                  std::optional<import::Format> given, bool stream, bool count_beside) {
  const std::string name = path == "-" ? "standard input" : path;
  WholeText whole;
  // A pipe that sends nothing for kStreamWaitMs opens empty, as plain text,
  // unless another format was given (that one is read whole first). Only
  // the first document does: one opened later is asked about at its open.
  const bool start_empty = !count_beside && (!given || *given == import::Format::kPlainText);
  if (!ReadWholeText(path, &whole, error, stream, start_empty)) return false;
  if (whole.rest != nullptr && whole.bytes.empty()) {
    // Nothing came yet: the reader starts on an empty text that says it is
    // still coming, and the text shows as it arrives. Its format cannot be
    // told from content not yet there, so it stays plain text (a Markdown
    // text read this way shows its marks as they are); whether its first
    // block is binary is asked once it has come (first_block_coming).
    auto doc = import::TextLinesDocument::Growing({}, name, true);
    out->growing = doc.get();
    out->document = std::move(doc);
    out->input = std::move(whole.rest);
    out->format = import::Format::kPlainText;
    out->first_block_coming = true;
    out->binary_asked_later = !given;
    return true;
  }
  if (whole.rest != nullptr) {
    // A pipe still coming: plain text opens with what came; anything else
    // is read whole first.
    const std::span<const uint8_t> first =
        whole.bytes.first(std::min(whole.bytes.size(), import::kFormatBlock));
    const import::Format format =
        given ? *given
              : import::FormatByContent(
                    import::InnerName(path == "-" ? "" : path, whole.compression), first);
    if (format == import::Format::kPlainText && !import::LooksBinary(first) &&
        !HasAny(whole.bytes, "\f")) {
      std::vector<std::string> notes;
      if (whole.compression != import::Compression::kNone)
        notes.push_back(std::string("read through ") +
                        std::string(import::CompressionName(whole.compression)));
      auto doc = import::TextLinesDocument::Growing(std::move(*whole.buffer), name, true,
                                                    std::move(notes));
      out->growing = doc.get();
      out->document = std::move(doc);
      out->input = std::move(whole.rest);
      out->format = format;
      return true;
    }
    if (!ReadRest(*whole.rest, whole.buffer.get(), name, error)) return false;
    whole.bytes = *whole.buffer;
    whole.rest.reset();
  }
  const std::span<const uint8_t> bytes = whole.bytes;
  if (bytes.empty()) {
    *error = name + ": the document is empty";
    return false;
  }
  const std::span<const uint8_t> first = bytes.first(std::min(bytes.size(), import::kFormatBlock));
  out->binary = import::LooksBinary(first);
  const std::string inner = import::InnerName(path == "-" ? "" : path, whole.compression);
  import::Format format = given ? *given : import::FormatByContent(inner, first);
  if (out->binary && !given && format != import::Format::kImage) format = import::Format::kPlainText;
  out->format = format;
  if (format == import::Format::kImage) {
    const bind::ImageInFile found = bind::FindImageInFile(bytes);
    if (!found.found) {
      *error = name + ": " + (found.error.empty() ? "not an image" : found.error);
      return false;
    }
    out->image.assign(found.image.begin(), found.image.end());
    out->book = true;
    return true;
  }
  std::vector<std::string> notes;
  if (whole.compression != import::Compression::kNone)
    notes.push_back(std::string("read through ") +
                    std::string(import::CompressionName(whole.compression)));
  if (format == import::Format::kMarkdown &&
      (bytes.size() > kMarkdownParseLimit || !RoomForMarkdown(bytes.size()))) {
    notes.push_back(bytes.size() > kMarkdownParseLimit
                        ? "Markdown over " + std::to_string(kMarkdownParseLimit >> 20) +
                              " MB, shown as plain text"
                        : "too little memory for its Markdown: shown as plain text");
    format = import::Format::kPlainText;
  }
  bool whole_import = format == import::Format::kMarkdown || format == import::Format::kManualPage;
  if (format == import::Format::kPlainText) {
    // A long text shows its first screen before its lines are counted, and
    // before its rest is read at all: the rest is looked at for form feeds,
    // escapes and backspaces as its lines are counted.
    const uint64_t first_index =
        (stream || count_beside) && bytes.size() > kIndexWholeUpTo ? kFirstIndexBytes : 0;
    const auto lines = [&] {
      return std::make_unique<import::TextLinesDocument>(
          bytes, whole.keep, name,
          out->binary ? "binary data, shown as plain text" : import::FormatName(format), notes,
          import::kLinePieceBytes, first_index);
    };
    std::unique_ptr<import::TextLinesDocument> text;
    if (bytes.size() <= kImportWholeLimit) {
      // The start (what is indexed now) is looked at first.
      if (first_index > 0) text = lines();
      const uint64_t indexed = text != nullptr ? bytes.size() - text->RestBytes() : bytes.size();
      whole_import = HasAny(bytes.first(indexed), import::kStyleBytes);
      if (!whole_import && indexed < bytes.size()) {
        text->LookForStylesInRest();
        out->styled_whole = [name, bytes, keep = whole.keep, columns, notes](
                                int, const import::ImportControl& control) {
          import::DocumentImportOptions o;
          o.format = import::Format::kPlainText;
          o.markdown_width = std::max(columns - o.markdown_margin, 1);
          o.control = control;
          import::DocumentImport d = import::ImportDocument(name, bytes, o);
          if (d.document != nullptr) AddNotes(d, notes);
          return d;
        };
      }
    }
    if (!whole_import) {
      out->document = text != nullptr ? std::move(text) : lines();
      return true;
    }
  }
  if (format != import::Format::kQuireSource) {
    import::DocumentImportOptions options;
    options.format = format;
    options.markdown_width = std::max(columns - options.markdown_margin, 1);
    // Shown at once: a long document's first part, the whole imported later
    // (beside the reader too when it opens later).
    if (stream || count_beside) options.first_part = import::kFirstPartBytes;
    import::DocumentImport imported = import::ImportDocument(name, bytes, options);
    if (imported.document == nullptr) {
      *error = name + ": " + imported.error;
      return false;
    }
    AddNotes(imported, notes);
    if (imported.partial) {
      out->import_whole = [name, bytes, keep = whole.keep, options, notes](
                              int markdown_width, const import::ImportControl& control) {
        import::DocumentImportOptions o = options;
        o.first_part = 0;
        o.control = control;
        if (markdown_width > 0) o.markdown_width = markdown_width;
        import::DocumentImport d = import::ImportDocument(name, bytes, o);
        if (d.document != nullptr) AddNotes(d, notes);
        return d;
      };
    }
    out->document = std::move(imported.document);
    out->source_lines = std::move(imported.source_lines);
    out->markdown = std::move(imported.markdown);
    out->manual_page = imported.format == import::Format::kManualPage;
    return true;
  }
  // A Quire source is a described manuscript: laid out as its image.
  import::ImportOptions options;
  options.name = name;
  import::ImportedDocument doc = import::ImportDocument(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), format, options);
  if (!doc.errors.empty()) {
    const bind::SourceError& e = doc.errors.front();
    *error = name + ":" + std::to_string(e.line) + ": " + e.message;
    return false;
  }
  import::LaidOutImage laid = import::LayOutImage(&doc, false, true);
  if (laid.image.empty()) {
    *error = name + ": " + laid.error;
    return false;
  }
  out->image = std::move(laid.image);
  return true;
}

}  // namespace quire::reader
