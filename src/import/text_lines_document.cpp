// Plain text read in place through a sparse line index.
#include "import/text_lines_document.h"

#include <cstring>

#include "import/terminal_text.h"

namespace quire::import {
namespace {

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

TextLinesDocument::TextLinesDocument(std::span<const uint8_t> text,
                                     std::shared_ptr<const void> keep, std::string_view name,
                                     std::string_view kind, std::vector<std::string> notes,
                                     uint64_t piece)
    : text_(text), keep_(std::move(keep)), piece_(piece < 1 ? 1 : piece) {
  uint64_t at = 0;
  if (text_.size() >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0) at = 3;
  const uint64_t size = text_.size();
  // One line at least, even for an empty text.
  index_.push_back(at);
  line_count_ = 0;
  bool continued = false;  // the line before was a piece of a longer line
  while (at < size || line_count_ == 0) {
    if (line_count_ > 0 && line_count_ % kIndexStep == 0) index_.push_back(at);
    ++line_count_;
    if (at >= size) break;
    uint64_t next = 0;
    const uint64_t end = LineEnd(at, &next);
    const bool piece = end == next && next < size;
    if (piece && !continued) ++long_lines_;
    continued = piece;
    at = next;
  }
  const size_t slash = name.rfind('/');
  title_ = std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
  info_.emplace_back(name);
  info_.push_back(std::string(kind) + ", " + Thousands(line_count_) +
                  (line_count_ == 1 ? " line" : " lines"));
  if (long_lines_ > 0)
    info_.push_back(Thousands(long_lines_) + (long_lines_ == 1 ? " line" : " lines") +
                    " over " + Thousands(piece_ >> 20) + " MB shown in pieces of " +
                    Thousands(piece_ >> 20) + " MB");
  for (std::string& note : notes) info_.push_back(std::move(note));
  info_.emplace_back();
  info_.emplace_back("Read in place; nothing is saved.");
}

uint64_t TextLinesDocument::LineEnd(uint64_t at, uint64_t* next) const {
  const uint64_t size = text_.size();
  const uint64_t limit = std::min(size - at, piece_);
  const void* lf = std::memchr(text_.data() + at, '\n', limit);
  if (lf != nullptr) {
    const uint64_t end = static_cast<const uint8_t*>(lf) - text_.data();
    *next = end + 1;
    return end;
  }
  *next = at + limit;
  // A piece ends where the next would hold only the line end.
  if (*next < size && text_[*next] == '\n') *next += 1;
  return at + limit;
}

store::LineView TextLinesDocument::Line(uint64_t n) {
  if (n < 1 || n > line_count_) return {};
  uint64_t line = 1 + (n - 1) / kIndexStep * kIndexStep;
  uint64_t start = index_[(n - 1) / kIndexStep];
  if (cached_line_ != 0 && cached_line_ <= n && cached_line_ > line) {
    line = cached_line_;
    start = cached_start_;
  }
  uint64_t next = 0;
  for (; line < n; ++line) {
    LineEnd(start, &next);
    start = next;
  }
  cached_line_ = n;
  cached_start_ = start;
  if (start >= text_.size()) return {};
  uint64_t end = LineEnd(start, &next);
  // CR LF ends a line as LF does.
  if (end < text_.size() && text_[end] == '\n' && end > start && text_[end - 1] == '\r') --end;
  const std::string_view raw(reinterpret_cast<const char*>(text_.data() + start), end - start);
  if (raw.find('\x1b') == std::string_view::npos && raw.find('\b') == std::string_view::npos)
    return {raw, {}};
  TerminalTextReader reader;
  reader.ReadLine(raw, &decoded_);
  return {decoded_.text, decoded_.runs};
}

}  // namespace quire::import
