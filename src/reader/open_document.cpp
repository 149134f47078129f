// The opening of a document in memory.
#include "reader/open_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "bind/bundle.h"
#include "import/book.h"
#include "import/document.h"
#include "import/document_import.h"
#include "store/manuscript.h"

namespace quire::reader {
bool StandardInputCarriesDocument() {
  if (::isatty(STDIN_FILENO)) return false;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool OpenDocument(const std::string& path, OpenedDocument* out, std::string* error,
                  int columns) {
  const std::string name = path == "-" ? "standard input" : path;
  std::vector<uint8_t> bytes;
  bool truncated = false;
  if (!import::ReadDocument(path, &bytes, &truncated, error)) return false;
  if (bytes.empty()) {
    *error = name + ": the document is empty";
    return false;
  }
  const import::Format format = import::DetectFormat(path == "-" ? "" : path, bytes);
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
  if (format != import::Format::kQuireSource) {
    import::DocumentImportOptions options;
    options.format = format;
    options.input_truncated = truncated;
    options.markdown_width = std::max(columns - options.markdown_margin, 1);
    import::DocumentImport imported = import::ImportDocument(name, bytes, options);
    if (imported.document == nullptr) {
      *error = name + ": " + imported.error;
      return false;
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
  options.input_truncated = truncated;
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
