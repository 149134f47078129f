// A document's lines for a file, a pipe and a printer. A file and a pipe get
// the text exactly as the document holds it; a printer, which knows only code
// page 437, gets look-alikes and its own style sequences.
#include "output/document_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "base/cp437_look_alike.h"

namespace quire::output {
namespace {

using store::StyleRun;

constexpr size_t kTabWidth = 8;

// Calls f(begin, end, flags) for the parts of the text left to right: each
// run with its flags, the bytes between runs with none. Places (runs of
// length 0) give no part.
template <typename F>
void ForEachPart(const store::LineView& line, F&& f) {
  const size_t size = line.text.size();
  size_t pos = 0;
  for (const StyleRun& run : line.runs) {
    const size_t begin = static_cast<size_t>(std::min<uint64_t>(run.begin, size));
    const size_t end = static_cast<size_t>(std::min<uint64_t>(run.end(), size));
    if (begin > pos) f(pos, begin, uint16_t{0});
    if (end > begin) f(begin, end, run.flags);
    pos = std::max(pos, end);
  }
  if (size > pos) f(pos, size, uint16_t{0});
}

// The printer's styles: bold (bold and headings), italic, underline
// (underline and links).
enum PrintStyle : uint8_t { kPrintBold = 1, kPrintItalic = 2, kPrintUnderline = 4 };

uint8_t PrintStylesOf(uint16_t flags) {
  uint8_t s = 0;
  if (flags & (store::kBold | store::kHeading)) s |= kPrintBold;
  if (flags & store::kItalic) s |= kPrintItalic;
  if (flags & (store::kUnderline | store::kLink)) s |= kPrintUnderline;
  return s;
}

// Switches the printer from styles `from` to `to`: first what goes off,
// then what comes on.
void SwitchStyles(std::string& out, uint8_t from, uint8_t to, const PrinterStyleCodes& c) {
  const uint8_t off = static_cast<uint8_t>(from & ~to);
  const uint8_t on = static_cast<uint8_t>(to & ~from);
  if (off & kPrintUnderline) out.append(c.underline_off);
  if (off & kPrintItalic) out.append(c.italic_off);
  if (off & kPrintBold) out.append(c.bold_off);
  if (on & kPrintBold) out.append(c.bold_on);
  if (on & kPrintItalic) out.append(c.italic_on);
  if (on & kPrintUnderline) out.append(c.underline_on);
}

}  // namespace

void AppendDocumentTextLine(std::string& out, const store::LineView& line) {
  ForEachPart(line, [&](size_t begin, size_t end, uint16_t flags) {
    if ((flags & store::kHidden) == 0) out.append(line.text.substr(begin, end - begin));
  });
  out.push_back('\n');
}

bool WriteDocumentText(store::DocumentStore& doc, std::FILE* out) {
  std::string text;
  const uint64_t total = doc.LineCount();
  for (uint64_t n = 1; n <= total; ++n) {
    text.clear();
    AppendDocumentTextLine(text, doc.Line(n));
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
  }
  return std::fflush(out) == 0;
}

int PipeLayoutColumns(const char* columns) {
  if (columns == nullptr) return kDefaultPipeColumns;
  const char* end = columns + std::strlen(columns);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(columns, end, value);
  if (ec != std::errc() || ptr != end || ptr == columns) return kDefaultPipeColumns;
  if (value < kMinPipeColumns || value > kMaxPipeColumns) return kDefaultPipeColumns;
  return value;
}

uint8_t PlainFrameByte(uint8_t b) {
  switch (b) {
    case 0xC4: case 0xCD: return '-';
    case 0xB3: case 0xBA: return '|';
    case 0xBF: case 0xBB: case 0xDA: case 0xC9:
    case 0xC0: case 0xC8: case 0xD9: case 0xBC: return ' ';
    default: return b;
  }
}

std::string DocumentPrintLine(const store::LineView& line, std::string_view margin,
                              const PrinterStyleCodes& codes) {
  std::string out(margin);
  size_t printed = 0;  // characters of the text printed so far, for the tab stops
  uint8_t styles = 0;
  ForEachPart(line, [&](size_t begin, size_t end, uint16_t flags) {
    if (flags & store::kHidden) return;
    SwitchStyles(out, styles, PrintStylesOf(flags), codes);
    styles = PrintStylesOf(flags);
    std::string_view part = line.text.substr(begin, end - begin);
    while (!part.empty()) {
      const size_t tab = part.find('\t');
      const std::string bytes = Cp437LookAlikeText(part.substr(0, tab));
      for (const char ch : bytes)
        out.push_back(static_cast<char>(PlainFrameByte(static_cast<uint8_t>(ch))));
      printed += bytes.size();
      if (tab == std::string_view::npos) break;
      const size_t blanks = kTabWidth - printed % kTabWidth;
      out.append(blanks, ' ');
      printed += blanks;
      part.remove_prefix(tab + 1);
    }
  });
  SwitchStyles(out, styles, 0, codes);
  out.append("\r\n");
  return out;
}

}  // namespace quire::output
