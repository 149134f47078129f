// Reading a document, and building a book's image from it.
#include "import/book.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "base/cp437.h"
#include "base/utf8.h"
#include "bind/build.h"
#include "store/manuscript.h"

namespace quire::import {

// Turns a document's raw bytes into a book image in two steps that the caller joins: ReadDocument
// gathers the bytes and tells whether input remained, and BuildBook takes both. A Quire source
// goes straight to the binder; other formats pass through ImportDocument and then LayOutImage,
// with the import's report turned into warnings. Failures come back as values: false with *error
// set from the first, an empty image with entries in errors from the second.
bool ReadDocument(const std::string& path, std::vector<uint8_t>* bytes, bool* truncated,
                  std::string* error) {
  bytes->clear();
  *truncated = false;
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // open with O_RDONLY succeeds on a directory, so one has to be caught here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!from_stdin) ::close(fd);
    *error = name + ": " + std::strerror(EISDIR);
    return false;
  }
  // The size is only a hint for the allocation; the loop below still reads until end of input or
  // the limit.
  if (S_ISREG(st.st_mode) && st.st_size > 0)
    bytes->reserve(static_cast<size_t>(st.st_size) < kMaxDocumentBytes
                       ? static_cast<size_t>(st.st_size)
                       : kMaxDocumentBytes);
  uint8_t buffer[1 << 16];
  bool ok = true;
  while (bytes->size() < kMaxDocumentBytes) {
    // Keeps the total from passing the limit: with 10 bytes of room left, 10 are asked for, not
    // 65536.
    const size_t want = std::min(sizeof buffer, kMaxDocumentBytes - bytes->size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  // A full buffer alone can't tell a document of exactly the limit from a longer one, so one more
  // byte is tried and dropped.
  if (ok && bytes->size() >= kMaxDocumentBytes) {
    uint8_t probe = 0;
    ssize_t n;
    do n = ::read(fd, &probe, 1);
    while (n < 0 && errno == EINTR);
    *truncated = n > 0;
  }
  if (!from_stdin) ::close(fd);
  return ok;
}

BookBuild BuildBook(std::span<const uint8_t> bytes, std::string_view name, Format format,
                    bool allow_cut, bool truncated) {
  BookBuild out;
  out.format = format;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (format == Format::kQuireSource) {
    bind::BuildOutcome built = bind::BuildImage(text);
    out.errors = std::move(built.errors);
    if (out.errors.empty()) {
      out.image = std::move(built.image);
      out.figures = bind::FormatFigures(built.figures);
    }
    return out;
  }
  ImportOptions options;
  options.name = std::string(name);
  options.input_truncated = truncated;
  ImportedDocument doc = ImportDocument(text, format, options);
  for (const Replacement& r : doc.report.replaced.distinct) {
    std::string shown;
    // Stored bytes are code page 437 and messages UTF-8, so 0xF7 shows as "≈"; a dropped character
    // has nothing stored.
    for (const char ch : r.stored) AppendUtf8(shown, Cp437ToUnicode(static_cast<uint8_t>(ch)));
    std::string message = DescribeReplacement(r) + " replaced by " +
                          (shown.empty() ? std::string("nothing") : "\"" + shown + "\"");
    if (r.count > 1) message += " (" + std::to_string(r.count) + " times)";
    out.warnings.push_back({r.first_line, "warning: " + message});
  }
  if (doc.report.long_lines_cut > 0)
    out.warnings.push_back({doc.report.first_long_line,
                            "warning: " + std::to_string(doc.report.long_lines_cut) +
                                " lines cut at 255 characters, the first here"});
  // Refused before the layout, so the report must be copied here too.
  if (doc.report.cut && !allow_cut) {
    out.errors.push_back({doc.report.cut_line, TooLongMessage(doc.report)});
    out.report = doc.report;
    return out;
  }
  LaidOutImage laid = LayOutImage(&doc, true, allow_cut);
  out.report = doc.report;
  if (laid.image.empty()) {
    out.errors.push_back({laid.error_line > 0 ? laid.error_line : 1, laid.error});
    return out;
  }
  out.image = std::move(laid.image);
  bind::BuildFigures f;
  f.lines = static_cast<int>(doc.source.image.lines.size());
  f.plain_bytes = laid.plain_bytes;
  f.stored_bytes = laid.stored_bytes;
  out.figures = bind::FormatFigures(f);
  return out;
}

}  // namespace quire::import
