// Pipe output: every line of the manuscript behind its margin, in UTF-8
// with LF line ends, or a document's text as it is, as a pager writes a
// document into a pipe.
#include "output/pipe_output.h"

#include <cerrno>
#include <cstring>

#include "base/cp437.h"
#include "base/utf8.h"
#include "output/document_text.h"

namespace quire::output {
std::string PlainTextLine(store::ManuscriptStore& s, uint16_t n) {
  store::DecodeLine(s, n, store::DecodeMode::kOutput);
  std::string out(store::LeftMargin(s), ' ');
  const PString& line = s.line_buffer;
  for (int i = 0; i < line.size(); ++i) {
    const uint8_t b = line[i];
    if (store::IsStyleCode(b) || b == store::kHiddenMark) continue;
    AppendUtf8(out, Cp437ToUnicode(b));
  }
  // Trailing blanks are left out, the margin of an empty line with them.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.push_back('\n');
  return out;
}

bool WritePlainText(store::ManuscriptStore& s, std::FILE* out) {
  const uint16_t total = store::TotalLines(s);
  for (unsigned n = 1; n <= total; ++n) {
    const std::string line = PlainTextLine(s, static_cast<uint16_t>(n));
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
  }
  return std::fflush(out) == 0;
}

int WriteImageAsText(std::span<const uint8_t> image, std::FILE* out, std::string_view program) {
  const std::string name(program);
  store::ManuscriptStore s;
  std::string error;
  if (!store::OpenManuscript(s, image, &error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  if (!WritePlainText(s, out)) {
    std::fprintf(stderr, "%s: cannot write the text: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int WriteDocumentAsText(store::DocumentStore& doc, std::FILE* out, std::string_view program) {
  if (!WriteDocumentText(doc, out)) {
    const std::string name(program);
    std::fprintf(stderr, "%s: cannot write the text: %s\n", name.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace quire::output
