// The import of a document into the document model: the format, plain text
// and manual pages read as terminal text, Markdown through its blocks, the
// title and the info lines.
#include "import/document_import.h"

#include <algorithm>

#include "base/unicode_text.h"
#include "import/markdown_blocks.h"
#include "import/markdown_input.h"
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

// Blanks and tabs off both ends.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view BaseName(std::string_view name) {
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Calls f(line, number) for each source line of text, without its line end
// (LF, or CR LF); a last line without a line end counts, an empty text has
// no line.
template <typename F>
void ForEachSourceLine(std::string_view text, F&& f) {
  uint64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
    f(line, ++number);
    start = end + 1;
  }
}

struct Built {
  store::Document& doc;
  std::vector<uint64_t>& source_lines;

  void Add(store::DocumentLine&& line, uint64_t source_line) {
    doc.lines.push_back(std::move(line));
    source_lines.push_back(source_line);
  }
  void Section(std::string_view title, uint8_t level = 1) {
    doc.sections.push_back({doc.lines.size() + 1, std::string(title), level});
  }
};

// Plain text, pages at form feeds (paged: the whole text has one).
void ImportPlain(std::string_view text, bool paged, Built& out) {
  TerminalTextReader reader(&out.doc.links);
  bool title_next = paged;  // the first page is a section too
  store::DocumentLine line;
  ForEachSourceLine(text, [&](std::string_view source, uint64_t number) {
    if (!paged) {
      reader.ReadLine(source, &line);
      out.Add(std::move(line), number);
      return;
    }
    // Each form feed ends the text before it and begins a page.
    for (;;) {
      const size_t feed = source.find('\f');
      reader.ReadLine(source.substr(0, feed), &line);
      const std::string_view shown = Trimmed(line.text);
      if (feed == std::string_view::npos || !shown.empty()) {
        if (title_next && !shown.empty()) {
          out.Section(shown);
          title_next = false;
        }
        out.Add(std::move(line), number);
      }
      if (feed == std::string_view::npos) break;
      title_next = true;
      source.remove_prefix(feed + 1);
      if (source.empty()) break;
    }
  });
}

// Whether the byte at `at` of a line is bold.
bool BoldAt(const store::DocumentLine& line, uint64_t at) {
  for (const store::StyleRun& r : line.runs)
    if (r.begin <= at && at < r.end()) return (r.flags & store::kBold) != 0;
  return false;
}

// A heading of a page: text from column 1, bold, or in capitals where the
// page came without styles (no small letter, at least one capital).
bool IsPageHeading(const store::DocumentLine& line) {
  const std::string_view text = line.text;
  if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
  if (BoldAt(line, 0)) return true;
  bool capital = false;
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const size_t n = DecodeUtf8(text, pos, c);
    if (n == 0) {
      ++pos;
      continue;
    }
    pos += n;
    if (c >= U'a' && c <= U'z') return false;
    if (IsCapitalLetter(c)) capital = true;
  }
  return capital;
}

// A formatted manual page: the header's first word is the title, the
// headings at column 1 open sections; the footer, which ends with the
// page's name as the header does, is no heading.
void ImportPage(std::string_view text, Built& out) {
  TerminalTextReader reader(&out.doc.links);
  bool seen_text = false;
  std::string page_name;
  store::DocumentLine line;
  ForEachSourceLine(text, [&](std::string_view source, uint64_t number) {
    reader.ReadLine(source, &line);
    const std::string_view shown = Trimmed(line.text);
    if (!shown.empty()) {
      if (!seen_text) {
        page_name = std::string(shown.substr(0, shown.find_first_of(" \t")));
        out.doc.title = page_name;
        seen_text = true;
      } else if (IsPageHeading(line) &&
                 !(shown.size() > page_name.size() && shown.ends_with(page_name))) {
        out.Section(shown);
      }
    }
    out.Add(std::move(line), number);
  });
}

std::vector<std::string> InfoLines(std::string_view name, std::string_view kind,
                                   uint64_t line_count, bool truncated, uint64_t source_line_count) {
  std::vector<std::string> info;
  info.emplace_back(name);
  info.push_back(std::string(kind) + ", " + Thousands(line_count) +
                 (line_count == 1 ? " line" : " lines"));
  if (truncated) {
    info.push_back("Cut at its line " + Thousands(source_line_count + 1) + ":");
    info.push_back("only its first " + std::to_string(kMaxDocumentBytes >> 20) + " MB were read");
  }
  info.emplace_back();
  info.emplace_back("Opened in memory; nothing is saved.");
  return info;
}

// The number of the text's last line, and of its last line that is not
// blank (0 for none).
struct LastLines {
  uint64_t last = 0;
  uint64_t last_not_blank = 0;
};
// The line ends in a text, counted in blocks of a fixed size whose count
// fits a byte, which the compiler turns into vector compares (a count of
// 700 KB in some 30 us where std::count takes 500).
uint64_t CountLineEnds(std::string_view text) {
  constexpr size_t kBlock = 64;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint64_t ends = 0;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned char block = 0;
    for (size_t j = 0; j < kBlock; ++j) block = static_cast<unsigned char>(block + (p[i + j] == '\n'));
    ends += block;
  }
  for (; i < n; ++i) ends += p[i] == '\n';
  return ends;
}

LastLines CountLines(std::string_view text) {
  LastLines n;
  const uint64_t ends = CountLineEnds(text);
  n.last = ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
  // Back from the end over blanks to the last character of a line that
  // is not blank: its line follows the line ends before it.
  uint64_t ends_after = 0;
  for (size_t i = text.size(); i > 0; --i) {
    const char c = text[i - 1];
    if (c == '\n') {
      ++ends_after;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\f') {
      n.last_not_blank = ends - ends_after + 1;
      break;
    }
  }
  return n;
}

// Where the first part of a text ends (options.first_part), or the text's
// size when it is imported whole: only a text of more than twice the part
// is cut, the gain of a smaller cut being too small to wait twice for.
size_t FirstPartEnd(std::string_view text, Format format, size_t first_part) {
  if (first_part == 0 || text.size() / 2 <= first_part) return text.size();
  if (format == Format::kMarkdown) return MarkdownPartEnd(text, first_part, text.size() / 2);
  const size_t end = text.find('\n', first_part);
  return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace

void AddRestLine(std::vector<store::DocumentLine>* lines, std::vector<uint64_t>* source_lines,
                 uint64_t source_line) {
  lines->emplace_back();
  source_lines->push_back(std::max<uint64_t>(source_line, source_lines->empty() ? 1 : source_lines->back()));
}

DocumentImport ImportDocument(std::string_view name, std::span<const uint8_t> bytes,
                              const DocumentImportOptions& options) {
  DocumentImport result;
  result.format = options.format ? *options.format : DetectFormat(name, bytes);
  if (result.format == Format::kQuireSource) {
    result.error = "a Quire source opens as a manuscript";
    return result;
  }
  if (result.format == Format::kImage) {
    result.error = "an image opens as a book";
    return result;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const bool binary = text.substr(0, 64 * 1024).find('\0') != std::string_view::npos;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  result.document = std::make_unique<store::MemoryDocument>();
  store::Document& doc = result.document->document();
  Built out{doc, result.source_lines};
  const size_t part_end = FirstPartEnd(text, result.format, options.first_part);
  std::string_view part = text.substr(0, part_end);
  result.partial = part.size() < text.size();
  switch (result.format) {
    case Format::kMarkdown: {
      const ImportControl& control = options.control;
      control.Total(text.size() * kMarkdownWeight);
      bool runs_to_end = false;
      auto blocks = std::make_shared<MarkdownBlocks>(
          ParseMarkdown(part, result.partial ? &runs_to_end : nullptr, &control));
      if (runs_to_end || (result.partial && blocks->blocks.empty())) {
        // Cut inside a block after all, or before anything to show: the
        // whole is read now.
        result.partial = false;
        part = text;
        *blocks = ParseMarkdown(text, nullptr, &control);
      }
      const uint64_t layout_from = text.size() * (kMarkdownWeight - kLayoutWeight);
      LaidOutMarkdown laid =
          LayOutMarkdown(*blocks, options.markdown_width, options.markdown_margin, &control,
                         layout_from, text.size() * kLayoutWeight);
      if (control.Cancelled()) {
        result.document = nullptr;
        result.error = "stopped";
        return result;
      }
      control.Done(text.size() * kMarkdownWeight);
      doc.lines = std::move(laid.lines);
      doc.sections = std::move(laid.sections);
      result.source_lines = std::move(laid.source_lines);
      doc.links = blocks->links;
      doc.title = blocks->title;
      result.markdown = std::move(blocks);
      break;
    }
    case Format::kManualPage: ImportPage(part, out); break;
    default: ImportPlain(part, text.find('\f') != std::string_view::npos, out); break;
  }
  LastLines last;
  if (result.partial) {
    last = CountLines(text);
    AddRestLine(&doc.lines, &result.source_lines,
                result.format == Format::kMarkdown ? last.last_not_blank : last.last);
  }
  if (doc.lines.empty()) out.Add({}, 1);
  if (doc.title.empty()) doc.title = std::string(BaseName(name));
  std::string kind(FormatName(result.format));
  if (binary) kind = "binary data, shown as plain text";
  const uint64_t source_line_count = result.source_lines.back();
  // Markdown counts its own lines, as the key bar does: its layout for one
  // width or another counts none.
  uint64_t own_lines = result.partial ? std::max<uint64_t>(last.last, 1) : doc.lines.size();
  if (result.format == Format::kMarkdown)
    own_lines = std::max<uint64_t>(result.partial ? last.last : CountLines(text).last, 1);
  doc.info_lines = InfoLines(name, kind, own_lines, options.input_truncated, source_line_count);
  return result;
}

}  // namespace quire::import
