// A document's lines for a file, a pipe and a printer. A file and a pipe get
// the text exactly as the document holds it; a printer, which knows only code
// page 437, gets look-alikes and its own style sequences.
#include "output/document_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "base/cp437_look_alike.h"
#include "base/visible_text.h"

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

namespace {

void AppendColour(std::string& out, const store::Colour& c, bool background) {
  using Kind = store::Colour::Kind;
  switch (c.kind) {
    case Kind::kNone: return;
    case Kind::kBasic:
      out += ';';
      out += std::to_string((c.index < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) +
                            (c.index & 7));
      return;
    case Kind::kIndexed:
      out += background ? ";48;5;" : ";38;5;";
      out += std::to_string(c.index);
      return;
    case Kind::kRgb:
      out += background ? ";48;2;" : ";38;2;";
      out += std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
      return;
  }
}

// The SGR sequence that shows a run's look, or empty for plain text.
std::string RunSgr(const StyleRun& run) {
  std::string codes;
  if (run.flags & (store::kBold | store::kHeading)) codes += ";1";
  if (run.flags & store::kItalic) codes += ";3";
  if (run.flags & (store::kUnderline | store::kLink)) codes += ";4";
  if (run.flags & store::kStrikethrough) codes += ";9";
  AppendColour(codes, run.foreground, false);
  AppendColour(codes, run.background, true);
  return codes.empty() ? codes : "\x1b[0" + codes + "m";
}

// Text bytes for a terminal: a tab as it is, other control bytes escaped.
void AppendShownText(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size() && text[k] != '\t' && (static_cast<unsigned char>(text[k]) >= 0x20) &&
        text[k] != 0x7F)
      continue;
    if (k > start) out += VisibleText(text.substr(start, k - start));
    if (k < text.size()) out += text[k] == '\t' ? std::string("\t") : VisibleText(text.substr(k, 1));
    start = k + 1;
  }
}

// The address a run's text links to as a hyperlink, or empty.
std::string_view HyperlinkOf(const StyleRun& run, const store::DocumentStore* links) {
  constexpr size_t kLongestAddress = 2048;
  if (links == nullptr || (run.flags & store::kLink) == 0 || run.link >= links->LinkCount())
    return {};
  const std::string_view target = links->LinkTarget(run.link);
  if (!store::IsAddressWithScheme(target) || target.size() > kLongestAddress) return {};
  for (const char ch : target) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return {};
  }
  return target;
}

}  // namespace

void AppendDocumentTerminalLine(std::string& out, const store::LineView& line,
                                const store::DocumentStore* links) {
  const size_t size = line.text.size();
  size_t pos = 0;
  bool styled = false;
  const auto plain = [&](size_t begin, size_t end) {
    if (styled) out += "\x1b[0m";
    styled = false;
    AppendShownText(out, line.text.substr(begin, end - begin));
  };
  for (const StyleRun& run : line.runs) {
    const size_t begin = static_cast<size_t>(std::min<uint64_t>(run.begin, size));
    const size_t end = static_cast<size_t>(std::min<uint64_t>(run.end(), size));
    if (begin > pos) plain(pos, begin);
    if (end > begin && (run.flags & store::kHidden) == 0) {
      const std::string_view address = HyperlinkOf(run, links);
      if (!address.empty()) {
        out += "\x1b]8;;";
        out += address;
        out += "\x1b\\";
      }
      const std::string sgr = RunSgr(run);
      if (sgr.empty()) {
        plain(begin, end);
      } else {
        out += sgr;
        styled = true;
        AppendShownText(out, line.text.substr(begin, end - begin));
      }
      if (!address.empty()) out += "\x1b]8;;\x1b\\";
    }
    pos = std::max(pos, end);
  }
  if (size > pos) plain(pos, size);
  if (styled) out += "\x1b[0m";
  out.push_back('\n');
}

bool WriteDocumentLines(store::DocumentStore& doc, uint64_t first, uint64_t last, std::FILE* out,
                        bool styled, bool hyperlinks) {
  std::string text;
  last = std::min(last, doc.LineCount());
  for (uint64_t n = std::max<uint64_t>(first, 1); n <= last; ++n) {
    text.clear();
    if (styled) {
      // The line's views stay valid while the store hands out no other line.
      AppendDocumentTerminalLine(text, doc.Line(n), hyperlinks ? &doc : nullptr);
    } else {
      AppendDocumentTextLine(text, doc.Line(n));
    }
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
  }
  return std::fflush(out) == 0;
}

bool FindSectionNamed(const store::DocumentStore& doc, std::string_view title,
                      store::LineRange* lines) {
  const auto same_letters = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
      const auto lower = [](char ch) {
        return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
      };
      if (lower(a[k]) != lower(b[k])) return false;
    }
    return true;
  };
  for (const bool exact : {true, false}) {
    for (uint64_t k = 0; k < doc.SectionCount(); ++k) {
      const store::SectionView section = doc.SectionAt(k);
      if (exact ? section.title != title : !same_letters(section.title, title)) continue;
      // The section runs on through its subsections, up to the next heading
      // of its level or an outer one.
      lines->first = section.first_line;
      lines->last = doc.LineCount();
      for (uint64_t next = k + 1; next < doc.SectionCount(); ++next) {
        const store::SectionView after = doc.SectionAt(next);
        if (after.level <= section.level && after.first_line > section.first_line) {
          lines->last = after.first_line - 1;
          break;
        }
      }
      return true;
    }
  }
  return false;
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
