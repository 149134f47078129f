// Plain text read in place through a sparse line index.
#include "import/text_lines_document.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "import/mapped_file.h"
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

TextLinesDocument::RestIndex IndexFrom(std::span<const uint8_t> text, uint64_t from,
                                       uint64_t piece, std::atomic<uint64_t>* done,
                                       const std::atomic<bool>* cancel, bool styles = false);

}  // namespace

TextLinesDocument::TextLinesDocument(std::span<const uint8_t> text,
                                     std::shared_ptr<const void> keep, std::string_view name,
                                     std::string_view kind, std::vector<std::string> notes,
                                     uint64_t piece, uint64_t first_bytes)
    : text_(text), keep_(std::move(keep)), piece_(piece < 1 ? 1 : piece) {
  if (text_.size() >= 3 && std::memcmp(text_.data(), "\xEF\xBB\xBF", 3) == 0) {
    text_ = text_.subspan(3);
    bom_ = true;
  }
  if (first_bytes > 0 && text_.size() > first_bytes)
    IndexStart(first_bytes);
  else
    BuildIndex();
  name_ = std::string(name);
  kind_ = std::string(kind);
  notes_ = std::move(notes);
  Describe();
}

void TextLinesDocument::Describe() {
  const size_t slash = name_.rfind('/');
  title_ = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  info_.clear();
  info_.emplace_back(name_);
  info_.push_back(kind_ + ", " + Thousands(line_count_) + (line_count_ == 1 ? " line" : " lines") +
                  (coming_ || !LineCountFinal() ? " so far" : ""));
  if (coming_) info_.emplace_back("still coming: more is added as it arrives");
  if (!LineCountFinal()) info_.emplace_back("the rest of its lines is being counted");
  if (long_lines_ > 0)
    info_.push_back(Thousands(long_lines_) + (long_lines_ == 1 ? " line" : " lines") +
                    " over " + Thousands(piece_ >> 20) + " MB shown in pieces of " +
                    Thousands(piece_ >> 20) + " MB");
  for (const std::string& note : notes_) info_.push_back(note);
  info_.emplace_back();
  info_.emplace_back("Opened in memory; nothing is saved.");
}

void TextLinesDocument::AddNote(std::string note) {
  notes_.push_back(std::move(note));
  Describe();
}

std::unique_ptr<TextLinesDocument> TextLinesDocument::Growing(std::vector<uint8_t> first,
                                                              std::string_view name,
                                                              bool coming,
                                                              std::vector<std::string> notes) {
  auto owned = std::make_shared<std::vector<uint8_t>>();
  auto d = std::make_unique<TextLinesDocument>(std::span<const uint8_t>(), owned, name,
                                               "plain text", std::move(notes));
  d->owned_ = owned;
  d->Append(first, coming);
  return d;
}

void TextLinesDocument::Append(std::span<const uint8_t> more, bool coming) {
  // A text still being indexed is indexed whole here first (the reader
  // waits for its count before it follows a file).
  if (!LineCountFinal()) AdoptRestIndex(IndexFrom(text_, rest_from_, piece_, nullptr, nullptr));
  coming_ = coming;
  if (owned_ == nullptr && !more.empty()) {
    // A text read in place that grows (a followed file) is copied once.
    owned_ = std::make_shared<std::vector<uint8_t>>(text_.begin(), text_.end());
    keep_ = owned_;
    text_ = *owned_;
  }
  if (owned_ != nullptr && !more.empty()) {
    // Offsets stay as they are: the text starts at the same byte of the
    // buffer (after a byte order mark) however it moves.
    const size_t skip =
        text_.empty() ? 0 : static_cast<size_t>(text_.data() - owned_->data());
    owned_->insert(owned_->end(), more.begin(), more.end());
    text_ = std::span<const uint8_t>(*owned_).subspan(skip);
    cached_line_ = 0;
    given_line_ = 0;
    // The last line, when it had no end yet, is read again with what came.
    uint64_t from = text_.size() - more.size();
    if (last_open_) {
      --line_count_;
      from = last_start_;
      while (!index_.empty() && index_.back().line > line_count_ && index_.size() > 1)
        index_.pop_back();
    }
    if (line_count_ == 1 && text_.size() == more.size()) line_count_ = 0;  // was empty
    IndexOnFrom(from);
  }
  Describe();
}

void TextLinesDocument::IndexOnFrom(uint64_t at) {
  const uint64_t size = text_.size();
  last_open_ = false;
  while (at < size) {
    if (line_count_ > 0 && line_count_ % kIndexStep == 0 &&
        (index_.empty() || index_.back().line < line_count_ + 1))
      index_.push_back({line_count_ + 1, at});
    ++line_count_;
    last_start_ = at;
    uint64_t next = 0;
    const uint64_t end = LineEnd(at, &next);
    if (end == next && next >= size) last_open_ = true;
    at = next;
  }
  if (line_count_ == 0) line_count_ = 1;
}

namespace {

// What one thread finds in its part of the text: its line ends, a mark at
// every kIndexStep-th of them, and the spans between two line ends within
// it that are longer than a piece.
struct PartScan {
  struct Span {
    uint64_t start, end;  // [start, end)
    uint64_t line_ends_before;  // in this part, before start
  };
  uint64_t begin = 0, end = 0;
  uint64_t line_ends = 0;
  uint64_t first_end = UINT64_MAX, last_end = UINT64_MAX;  // offsets of LFs
  std::vector<std::pair<uint64_t, uint64_t>> marks;  // (line ends before, start)
  std::vector<Span> long_spans;
  bool look_for_styles = false;  // and whether a form feed, escape or backspace is in it
  bool styled = false;
};

// Whether any of the bytes that make plain text styled or paged is in `bytes`.
bool HasStyleBytes(std::span<const uint8_t> bytes) {
  for (const char c : kStyleBytes)
    if (std::memchr(bytes.data(), c, bytes.size()) != nullptr) return true;
  return false;
}

// The bytes a scan reads through before it lets their pages go.
constexpr uint64_t kReleaseBytes = 256u << 10;

void ScanPart(std::span<const uint8_t> text, uint64_t piece, uint64_t step, PartScan* p) {
  const uint8_t* base = text.data();
  uint64_t at = p->begin;
  // A mapped file's pages are let go behind the scan, so that counting the
  // lines of a large file does not hold all of it in memory.
  uint64_t kept = p->begin;
  // The bytes read through are looked at for styled text while they are
  // still in the cache, before their pages go.
  uint64_t looked = p->begin;
  auto look = [&](uint64_t to) {
    if (p->look_for_styles && !p->styled && to > looked)
      p->styled = HasStyleBytes(text.subspan(looked, to - looked));
    looked = std::max(looked, to);
  };
  auto release = [&](uint64_t to) {
    look(to);
    ReleaseMappedPages(text.subspan(kept, to - kept));
    kept = to;
  };
  while (at < p->end) {
    if (at - kept >= kReleaseBytes) release(at);
    const void* lf = std::memchr(base + at, '\n', p->end - at);
    if (lf == nullptr) break;
    const uint64_t end = static_cast<const uint8_t*>(lf) - base;
    if (p->last_end != UINT64_MAX && end - (p->last_end + 1) > piece)
      p->long_spans.push_back({p->last_end + 1, end, p->line_ends});
    if (p->first_end == UINT64_MAX) p->first_end = end;
    p->last_end = end;
    ++p->line_ends;
    if (p->line_ends % step == 0) p->marks.emplace_back(p->line_ends, end + 1);
    at = end + 1;
  }
  // A small text is kept whole: its pages are the ones shown next.
  if (p->end - p->begin > kReleaseBytes) release(p->end);
  look(p->end);
}

uint64_t Pieces(uint64_t length, uint64_t piece) {
  return length == 0 ? 1 : (length + piece - 1) / piece;
}

// The index of text from `from` (a line's start) on, its lines numbered
// from 1 there; in parts on up to 8 threads when it is large.
TextLinesDocument::RestIndex IndexFrom(std::span<const uint8_t> text, uint64_t from,
                                       uint64_t piece, std::atomic<uint64_t>* done,
                                       const std::atomic<bool>* cancel, bool styles) {
  TextLinesDocument::RestIndex out;
  const uint64_t size = text.size();
  const uint64_t span = size - std::min(from, size);
  const uint64_t kPartBytes = 32u << 20;
  unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  const uint64_t parts =
      span < 2 * kPartBytes ? 1 : std::min<uint64_t>(threads * 4, span / kPartBytes);
  std::vector<PartScan> scans(parts);
  for (uint64_t i = 0; i < parts; ++i) {
    scans[i].begin = from + span / parts * i;
    scans[i].end = i + 1 == parts ? size : from + span / parts * (i + 1);
    scans[i].look_for_styles = styles;
  }
  std::atomic<bool> stopped{false};
  std::atomic<uint64_t> next{0};
  auto work = [&] {
    for (uint64_t i; (i = next.fetch_add(1)) < parts;) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
        stopped.store(true);
        return;
      }
      ScanPart(text, piece, TextLinesDocument::kIndexStep, &scans[i]);
      if (done != nullptr) done->fetch_add(scans[i].end - scans[i].begin);
    }
  };
  if (parts == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    try {
      for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // No thread to be had: this one does the rest.
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  if (stopped.load()) {
    out.cancelled = true;
    return out;
  }
  for (const PartScan& p : scans) out.styled = out.styled || p.styled;
  // The spans longer than a piece, in order, with the lines their pieces
  // add up to their ends.
  struct Long {
    uint64_t end;
    uint64_t extra_before;  // pieces beyond one per span, up to and with this one
  };
  std::vector<Long> longs;
  uint64_t extra = 0;
  // Each piece of a long line, and the line after it, is marked too: a
  // line is then never found through more than one piece of a long line,
  // however few lines stand between the marks of every kIndexStep-th.
  std::vector<TextLinesDocument::Mark> piece_marks;
  auto add_span = [&](uint64_t start, uint64_t end, uint64_t line_ends_before) {
    if (end - start <= piece) return;
    if (start == from) out.first_long = true;
    const uint64_t pieces = Pieces(end - start, piece);
    const uint64_t first_line = line_ends_before + extra + 1;
    for (uint64_t i = 0; i < pieces; ++i) piece_marks.push_back({first_line + i, start + i * piece});
    piece_marks.push_back({first_line + pieces, end + 1});
    extra += pieces - 1;
    longs.push_back({end, extra});
    ++out.long_lines;
  };
  uint64_t prev_end_plus_one = from;  // where the current line starts
  uint64_t line_ends = 0;
  std::vector<std::pair<uint64_t, uint64_t>> marks;  // (line ends before, start)
  for (const PartScan& p : scans) {
    if (p.first_end == UINT64_MAX) continue;
    add_span(prev_end_plus_one, p.first_end, line_ends);
    for (const PartScan::Span& long_span : p.long_spans)
      add_span(long_span.start, long_span.end, line_ends + long_span.line_ends_before);
    for (const auto& [before, start] : p.marks) marks.emplace_back(line_ends + before, start);
    line_ends += p.line_ends;
    prev_end_plus_one = p.last_end + 1;
  }
  const bool tail = prev_end_plus_one < size;
  if (tail) add_span(prev_end_plus_one, size, line_ends);
  // Every line end ends a line, and a last line may have none.
  out.lines = line_ends + (tail ? 1 : 0) + extra;
  std::vector<TextLinesDocument::Mark> step_marks;
  size_t k = 0;
  for (const auto& [before, start] : marks) {
    while (k < longs.size() && longs[k].end < start) ++k;
    const uint64_t extra_before = k == 0 ? 0 : longs[k - 1].extra_before;
    step_marks.push_back({before + extra_before + 1, start});
  }
  // Both lists are ordered by line; merged, each line marked once.
  if (from < size) out.marks.push_back({1, from});
  auto add_mark = [&](const TextLinesDocument::Mark& m) {
    if (m.line > out.lines || m.start >= size) return;
    if (!out.marks.empty() && out.marks.back().line >= m.line) return;
    out.marks.push_back(m);
  };
  size_t a = 0, b = 0;
  while (a < step_marks.size() || b < piece_marks.size()) {
    if (b == piece_marks.size() || (a < step_marks.size() && step_marks[a].line <= piece_marks[b].line))
      add_mark(step_marks[a++]);
    else
      add_mark(piece_marks[b++]);
  }
  return out;
}

}  // namespace

void TextLinesDocument::BuildIndex() {
  RestIndex whole = IndexFrom(text_, 0, piece_, nullptr, nullptr);
  // An empty text is one empty line.
  line_count_ = std::max<uint64_t>(whole.lines, 1);
  long_lines_ = whole.long_lines;
  index_ = std::move(whole.marks);
  if (index_.empty()) index_.push_back({1, 0});
}

void TextLinesDocument::IndexStart(uint64_t first_bytes) {
  // Line by line up to the first line that starts at or past first_bytes:
  // every line counted so far is whole.
  const uint64_t size = text_.size();
  uint64_t at = 0;
  index_.push_back({1, 0});
  while (at < size && at < first_bytes) {
    if (line_count_ > 0 && line_count_ % kIndexStep == 0) index_.push_back({line_count_ + 1, at});
    ++line_count_;
    uint64_t next = 0;
    LineEnd(at, &next);
    at = next;
  }
  // Cut inside a line: it is longer than a piece, and counted as such here.
  rest_mid_line_ = at < size && at > 0 && text_[at - 1] != '\n';
  if (rest_mid_line_) ++long_lines_;
  if (at >= size) {
    // The whole text was in its start.
    line_count_ = std::max<uint64_t>(line_count_, 1);
    return;
  }
  rest_from_ = at;
}

std::function<TextLinesDocument::RestIndex(std::atomic<uint64_t>*, const std::atomic<bool>*)>
TextLinesDocument::RestIndexJob() const {
  if (LineCountFinal()) return {};
  return [text = text_, keep = keep_, from = rest_from_, piece = piece_,
          styles = styles_in_rest_](std::atomic<uint64_t>* done,
                                    const std::atomic<bool>* cancel) {
    return IndexFrom(text, from, piece, done, cancel, styles);
  };
}

void TextLinesDocument::AdoptRestIndex(RestIndex rest) {
  if (LineCountFinal() || rest.cancelled) return;
  const uint64_t before = line_count_;
  given_line_ = 0;
  index_.reserve(index_.size() + rest.marks.size());
  for (const Mark& m : rest.marks)
    if (before + m.line > index_.back().line) index_.push_back({before + m.line, m.start});
  line_count_ = std::max<uint64_t>(before + rest.lines, 1);
  long_lines_ += rest.long_lines - (rest_mid_line_ && rest.first_long ? 1 : 0);
  rest_from_ = kNoRest;
  Describe();
}

uint64_t TextLinesDocument::LineEnd(uint64_t at, uint64_t* next, uint64_t bound) const {
  const uint64_t size = std::min<uint64_t>(text_.size(), bound);
  if (at >= size) {
    *next = at;
    return at;
  }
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

uint64_t TextLinesDocument::LineCountGuess() const {
  if (LineCountFinal() || rest_from_ == 0) return line_count_;
  const long double per_byte = static_cast<long double>(line_count_) / rest_from_;
  return std::max(line_count_, static_cast<uint64_t>(per_byte * text_.size()));
}

double TextLinesDocument::ShareOfBytesAfter(uint64_t n) {
  if (text_.empty()) return -1;
  const uint64_t counted = LineCountFinal() ? text_.size() : rest_from_;
  if (n >= line_count_) return static_cast<double>(counted) / text_.size();
  // Finding line n + 1 leaves its start, the byte after line n, found (and
  // may decode it over the line handed out last).
  given_line_ = 0;
  FindLine(n + 1);
  return static_cast<double>(std::min<uint64_t>(cached_start_, text_.size())) / text_.size();
}

store::LineView TextLinesDocument::Line(uint64_t n) {
  if (n < 1 || n > line_count_) return {};
  if (n == given_line_) return given_;
  given_line_ = n;
  given_ = FindLine(n);
  return given_;
}

store::LineView TextLinesDocument::FindLine(uint64_t n) {
  auto after = std::upper_bound(index_.begin(), index_.end(), n,
                                [](uint64_t v, const Mark& m) { return v < m.line; });
  uint64_t line = std::prev(after)->line;
  uint64_t start = std::prev(after)->start;
  // No line runs past the next mark, even when the text beneath has changed
  // (a mapped file cut short reads as zeros).
  const uint64_t bound = after == index_.end() ? text_.size() : after->start;
  if (cached_line_ != 0 && cached_line_ <= n && cached_line_ > line) {
    line = cached_line_;
    start = cached_start_;
  }
  uint64_t next = 0;
  for (; line < n; ++line) {
    LineEnd(start, &next, bound);
    start = next;
  }
  cached_line_ = n;
  cached_start_ = start;
  if (start >= bound) return {};
  uint64_t end = LineEnd(start, &next, bound);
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
