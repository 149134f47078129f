// The listing of a stored document image.
#include "bind/document_dump.h"

#include <cstdio>

#include "store/document_image.h"

namespace quire::bind {
namespace {

// The length of the well-formed UTF-8 sequence at text[i] (shortest form,
// no surrogates, at most 10FFFFh), or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  // The cast matters because plain char may be signed: byte C3h would otherwise compare as a
  // negative number and miss every range below.
  const auto b = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
  const uint8_t lead = b(0);
  size_t n = 0;
  uint32_t min = 0, c = 0;
  if (lead < 0x80) return 1;
  // C0h and C1h are left out because they could only start overlong forms, and F5h and up because
  // they would pass 10FFFFh.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000, c = lead & 0x07;
  else return 0;
  // Has to come before the loop, which reads up to text[i + n - 1]; a sequence cut off by the end
  // of the text counts as malformed.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(k) & 0x3F);
  }
  // Catches what the lead byte alone lets through: E0 80 80 gives c = 0, below 800h, and ED A0 80
  // gives D800h, a surrogate.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

void Hex(std::string& out, uint8_t b) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
  out += buffer;
}

std::string ColourText(const store::Colour& c) {
  switch (c.kind) {
    case store::Colour::Kind::kNone: return "none";
    case store::Colour::Kind::kBasic: return "16:" + std::to_string(c.index);
    case store::Colour::Kind::kIndexed: return "256:" + std::to_string(c.index);
    case store::Colour::Kind::kRgb:
      return "rgb:" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
  }
  return "?";
}

}  // namespace

// Each pass consumes at least one byte, and a malformed sequence only its first, so decoding
// resumes at the very next byte: C3h followed by 'A' becomes \xC3A, keeping the A.
std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    // Doubling keeps the listing unambiguous: text that really holds the characters \x41 comes out
    // as \\x41, not as an escaped byte.
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b == '\t') {
      out += "\\t";
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      // Line feeds and carriage returns end up here too, so one text never spreads over several
      // rows.
      Hex(out, b);
      ++i;
    } else if (const size_t n = Utf8Length(text, i); n > 0) {
      // C1 controls (U+0080..U+009F) are escaped like C0 ones.
      if (n == 2 && b == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
        Hex(out, b);
        Hex(out, static_cast<uint8_t>(text[i + 1]));
      } else {
        out.append(text, i, n);
      }
      i += n;
    } else {
      Hex(out, b);
      ++i;
    }
  }
  return out;
}

std::string DumpLine(uint64_t n, const store::LineView& line) {
  std::string out = std::to_string(n) + ": " + EscapedText(line.text) + "\n";
  // Indexed by bit number, so the order must follow the flag values in store; a new flag needs a
  // name here and a higher loop bound below.
  static const char* const kNames[] = {"bold", "italic", "underline", "strikethrough",
                                       "code", "heading", "hidden", "link", "no-wrap"};
  for (const store::StyleRun& r : line.runs) {
    // Offsets are printed as the run holds them, not adjusted for escapes, so they can differ from
    // columns in the row above.
    out += "  [" + std::to_string(r.begin) + ", " + std::to_string(r.end()) + ")";
    for (int bit = 0; bit < 9; ++bit) {
      if (!(r.flags & (1u << bit))) continue;
      out += ' ';
      out += kNames[bit];
      if ((1u << bit) == store::kHeading) out += " " + std::to_string(r.heading_level);
      if ((1u << bit) == store::kLink) out += " " + std::to_string(r.link);
    }
    if (r.foreground.kind != store::Colour::Kind::kNone) out += " fg " + ColourText(r.foreground);
    if (r.background.kind != store::Colour::Kind::kNone) out += " bg " + ColourText(r.background);
    out += "\n";
  }
  return out;
}

// A successful listing has at least the header row, so an empty result always means refusal.
std::string DumpDocumentImage(std::span<const uint8_t> image, std::string* error) {
  std::unique_ptr<store::DocumentImage> r = store::DocumentImage::Open(image, error);
  if (!r) return {};
  const store::DocumentHeader& h = r->header();
  std::string out = "document image, format version " + std::to_string(h.major) + "." +
                    std::to_string(h.minor) + ": " + std::to_string(h.line_count) + " lines, " +
                    std::to_string(h.plain_total) + " bytes of text in " +
                    std::to_string(h.block_count) + " blocks, " + std::to_string(h.image_size) +
                    " bytes stored" + (h.dictionary_size ? ", with a dictionary" : "") + "\n";
  out += "title: " + EscapedText(r->Title()) + "\n";
  for (uint64_t k = 0; k < r->InfoLineCount(); ++k)
    out += "info " + std::to_string(k + 1) + ": " + EscapedText(r->InfoLine(k)) + "\n";
  for (uint64_t k = 0; k < r->SectionCount(); ++k) {
    const store::SectionView s = r->SectionAt(k);
    out += "section " + std::to_string(k + 1) + " at line " + std::to_string(s.first_line) +
           ", level " + std::to_string(s.level) + ": " + EscapedText(s.title) + "\n";
  }
  // Links are numbered from 0, unlike info lines and sections, which count from 1.
  for (uint64_t k = 0; k < r->LinkCount(); ++k)
    out += "link " + std::to_string(k) + ": " + EscapedText(r->LinkTarget(k)) + "\n";
  for (uint64_t n = 1; n <= r->LineCount(); ++n) out += DumpLine(n, r->Line(n));
  // Asked only after the loop, since reading a line may be what sets the fault.
  if (!r->Fault().empty()) out += "fault: " + r->Fault() + "\n";
  return out;
}

}  // namespace quire::bind
