// The lines, sections and titles of an imported document, held to the
// image's limits.
#include "import/document_builder.h"

#include "base/number_text.h"
#include "bind/source.h"
#include "store/manuscript.h"

namespace quire::import {

// Builds an imported document line by line, turning styles into codes inside the stored text and
// keeping the report of what was cut or shortened. StartDocument ties a builder to the document; a
// format's reader then calls SetTitle and StartSection as it meets headings, each StartSection
// before the AddLine of its heading, and FinishDocument runs once after the last line. The
// builder's flags carry state between these calls. Lines and their origins grow and shrink
// together, so the same index serves both.
void TrackStyle(StyleState* s, uint8_t b) {
  switch (b) {
    case store::kBoldOn: s->bold = true; break;
    case store::kBoldOff: s->bold = false; break;
    case store::kItalicOn: s->italic = true; break;
    case store::kItalicOff: s->italic = false; break;
    case store::kUnderlineOn: s->underline = true; break;
    case store::kUnderlineOff: s->underline = false; break;
    default: break;
  }
}

std::string OpeningCodes(const StyleState& s) {
  std::string codes;
  if (s.bold) codes.push_back(static_cast<char>(store::kBoldOn));
  if (s.italic) codes.push_back(static_cast<char>(store::kItalicOn));
  if (s.underline) codes.push_back(static_cast<char>(store::kUnderlineOn));
  return codes;
}

// The reverse order of OpeningCodes, so that styles close as nested pairs.
std::string ClosingCodes(const StyleState& s) {
  std::string codes;
  if (s.underline) codes.push_back(static_cast<char>(store::kUnderlineOff));
  if (s.italic) codes.push_back(static_cast<char>(store::kItalicOff));
  if (s.bold) codes.push_back(static_cast<char>(store::kBoldOff));
  return codes;
}

// A tab counts a flat 8 wherever it stands, not up to the next stop: "ab", a tab and "c" give 2 +
// 8 + 1 = 11.
int VisibleWidth(std::string_view stored) {
  int width = 0;
  for (const char ch : stored) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b == store::kTab) {
      width += 8;
    } else if (!store::IsStyleCode(b)) {
      ++width;
    }
  }
  return width;
}

// The builder keeps the bare pointer, so doc must outlive it.
DocumentBuilder StartDocument(ImportedDocument* doc) {
  DocumentBuilder b;
  b.doc = doc;
  bind::ImageDescription& d = doc->source.image;
  d.output_permission = 3;
  d.menu_colour_set = 1;
  d.compression_flag = 0;
  return b;
}

namespace {

// Cuts a stored line to 255 decoded characters, closing the styles still
// open at the cut.
void CutLine(std::string* stored) {
  StyleState s;
  size_t keep = 0;
  int length = 0;
  for (; keep < stored->size(); ++keep) {
    const uint8_t b = static_cast<uint8_t>((*stored)[keep]);
    // A style code costs one here, though it takes no column on the screen.
    const int step = b == store::kTab ? 8 : 1;
    StyleState next = s;
    TrackStyle(&next, b);
    const int closing = static_cast<int>(ClosingCodes(next).size());
    // Room for the closing codes is reserved before a byte is accepted, so adding them after the
    // loop cannot pass the limit. With bold on and then 300 letters, the code and 253 letters make
    // 254, and the bold-off code fills 255.
    if (length + step + closing > kMaxLineLength) break;
    length += step;
    s = next;
  }
  stored->resize(keep);
  *stored += ClosingCodes(s);
}

}  // namespace

bool AddLine(DocumentBuilder& b, std::string stored, int doc_line) {
  ImportedDocument& doc = *b.doc;
  bind::ImageDescription& d = doc.source.image;
  if (b.full) return false;
  if (static_cast<int>(d.lines.size()) >= store::kMaxLines) {
    // The last line kept gives its place to the note of the cut.
    b.full = true;
    doc.report.cut = true;
    // FinishDocument drops this last line for the note, so the document goes on at its origin, not
    // at the line refused here.
    doc.report.cut_line = doc.source.line_origin.back();
    doc.report.cut_reason = "a book holds at most " + WithThousands(store::kMaxLines) + " lines";
    return false;
  }
  if (bind::DecodedLength(stored) > kMaxLineLength) {
    CutLine(&stored);
    if (doc.report.long_lines_cut++ == 0) doc.report.first_long_line = doc_line;
  }
  d.lines.push_back(std::move(stored));
  doc.source.line_origin.push_back(doc_line);
  if (b.section_pending) {
    // Taken after the push, so the section holds the line's number counted from 1.
    d.sections.push_back(static_cast<uint16_t>(d.lines.size()));
    b.section_pending = false;
  }
  return true;
}

std::string ShortenAtWord(std::string_view text, size_t limit) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.size() <= limit) return std::string(text);
  std::string_view cut = text.substr(0, limit);
  // A blank right after the cut means the last word fits whole. "alpha beta gamma" gives "alpha
  // beta" at limit 10 directly, and at 12 by going back from "alpha beta g". A single word longer
  // than the limit is cut inside.
  if (text[limit] != ' ') {
    const size_t blank = cut.rfind(' ');
    if (blank != std::string_view::npos && blank > 0) cut = cut.substr(0, blank);
  }
  while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
  return std::string(cut);
}

void StartSection(DocumentBuilder& b, std::string_view title) {
  bind::ImageDescription& d = b.doc->source.image;
  if (b.full) return;
  if (static_cast<int>(d.menu_titles.size()) >= store::kMaxMenuTitles) {
    // Leaving section_pending unset here keeps a section from starting without a title.
    ++b.doc->report.headings_not_in_menu;
    return;
  }
  std::string shortened = ShortenAtWord(title, store::kMenuTitleMax);
  // The second call only trims the outer blanks, so their loss alone does not count as shortening.
  if (shortened != ShortenAtWord(title, title.size())) ++b.doc->report.titles_shortened;
  if (shortened.empty()) shortened = "(untitled)";
  d.menu_titles.push_back(std::move(shortened));
  // The flag holds one section only, so a line has to be added before the next call.
  b.section_pending = true;
}

void SetTitle(DocumentBuilder& b, std::string_view title) {
  if (b.title_set) return;
  const std::string shortened = ShortenAtWord(title, store::kTitleMax);
  // A blank title leaves title_set false, and a later one can still be taken.
  if (shortened.empty()) return;
  b.doc->source.image.title = shortened;
  b.title_set = true;
}

void FinishDocument(DocumentBuilder& b, bool input_truncated) {
  ImportedDocument& doc = *b.doc;
  bind::ImageDescription& d = doc.source.image;
  // A cut already noted by AddLine keeps its own line and reason.
  if (!doc.report.cut && input_truncated) {
    doc.report.cut = true;
    doc.report.cut_line = doc.source.line_origin.empty() ? 1 : doc.source.line_origin.back() + 1;
    doc.report.cut_reason =
        "only its first " + std::to_string(kMaxDocumentBytes >> 20) + " MB were read";
    if (static_cast<int>(d.lines.size()) >= store::kMaxLines) {
      d.lines.pop_back();
      doc.source.line_origin.pop_back();
    }
  }
  if (doc.report.cut) {
    // Makes room for the note. Where the branch above already dropped a line, the count is below
    // the limit and no second one goes.
    if (static_cast<int>(d.lines.size()) >= store::kMaxLines) {
      d.lines.pop_back();
      doc.source.line_origin.pop_back();
    }
    std::string note = "[The document is cut here: it goes on at its line " +
                       WithThousands(static_cast<uint64_t>(doc.report.cut_line)) + "; " + doc.report.cut_reason + ".]";
    d.lines.push_back(std::move(note));
    doc.source.line_origin.push_back(doc.report.cut_line);
  }
  if (d.lines.empty()) {
    d.lines.emplace_back();
    doc.source.line_origin.push_back(1);
  }
  // A section whose heading was the last line kept before the cut note
  // still points inside the manuscript.
  while (!d.sections.empty() && d.sections.back() > d.lines.size()) d.sections.pop_back();
  while (d.menu_titles.size() > d.sections.size()) d.menu_titles.pop_back();
  if (d.title.empty()) {
    std::string name;
    // A separate log keeps replacements in the file name out of the document's report.
    ReplacementLog ignored;
    // The file's own name, without its folders.
    const size_t slash = doc.name.rfind('/');
    ConvertText(slash == std::string::npos ? std::string_view(doc.name)
                                           : std::string_view(doc.name).substr(slash + 1),
                0, &name, &ignored);
    d.title = ShortenAtWord(name, store::kTitleMax);
  }
  // Comes last, when the lines, title and report are settled.
  d.info_lines = DescribeDocument(doc);
}

}  // namespace quire::import
