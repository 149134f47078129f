// Plain text: lines kept as they are, tabs at stops of eight; a form feed
// begins a new page, which becomes a section titled by its first non-empty
// line; the file's name is the title.
#include <string>
#include <string_view>

#include "import/charset.h"
#include "import/document_builder.h"

namespace quire::import {
namespace {

// Longer lines are cut by the builder; converting more of them is wasted,
// which matters for binary data without line ends.
constexpr size_t kLongestConverted = 4 * 255;

std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

void ImportPlainText(std::string_view text, DocumentBuilder& b) {
  ReplacementLog& log = b.doc->report.replaced;
  const bool paged = text.find('\f') != std::string_view::npos;
  bool title_next = paged;  // the first page is a section too
  int line = 0;
  size_t start = 0;
  while (start < text.size() && !b.full) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view source_line = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (source_line.ends_with('\r')) source_line.remove_suffix(1);
    // Each form feed ends the text before it and begins a page.
    for (;;) {
      const size_t feed = source_line.find('\f');
      std::string_view piece = source_line.substr(0, feed);
      if (piece.size() > kLongestConverted) piece = piece.substr(0, kLongestConverted);
      std::string stored;
      ConvertLineExpandingTabs(piece, line, &stored, &log);
      stored = TrimmedRight(std::move(stored));
      if (feed == std::string_view::npos || !stored.empty()) {
        if (title_next && !stored.empty()) {
          StartSection(b, stored);
          title_next = false;
        }
        AddLine(b, std::move(stored), line);
      }
      if (feed == std::string_view::npos) break;
      title_next = true;
      source_line.remove_prefix(feed + 1);
      if (source_line.empty()) break;
    }
  }
}

}  // namespace quire::import
