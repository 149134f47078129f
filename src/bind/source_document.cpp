// A parsed manuscript source carried over into the document model.
#include "bind/source_document.h"

#include "base/cp437.h"
#include "base/utf8.h"
#include "store/image_layout.h"

namespace quire::bind {
namespace {

std::string Unicode(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

// One stored line (plain, not compressed) as a document line: characters
// to UTF-8, style codes to runs, hidden marks to places, a tab to eight
// blanks; margin blanks in front, as the pane, files and paper show it.
store::DocumentLine Line(std::string_view stored, int margin) {
  store::DocumentLine line;
  line.text.assign(static_cast<size_t>(margin), ' ');
  uint16_t style = 0;
  uint64_t run_begin = 0;
  // Ends the styled run that reaches up to here, if any.
  auto close_run = [&] {
    if (style != 0 && line.text.size() > run_begin)
      line.runs.push_back({run_begin, line.text.size() - run_begin, style, 0, 0, {}, {}});
    run_begin = line.text.size();
  };
  for (const char ch : stored) {
    const auto b = static_cast<uint8_t>(ch);
    uint16_t next = style;
    switch (b) {
      case store::kUnderlineOn: next |= store::kUnderline; break;
      case store::kUnderlineOff: next &= ~store::kUnderline; break;
      case store::kBoldOn: next |= store::kBold; break;
      case store::kBoldOff: next &= ~store::kBold; break;
      case store::kItalicOn: next |= store::kItalic; break;
      case store::kItalicOff: next &= ~store::kItalic; break;
      case store::kHiddenMark:
        // A place may not lie inside another run: the styled run is split there.
        close_run();
        line.runs.push_back({line.text.size(), 0, store::kHidden, 0, 0, {}, {}});
        continue;
      case store::kTab:
        line.text.append(8, ' ');
        continue;
      default:
        AppendUtf8(line.text, Cp437ToUnicode(b));
        continue;
    }
    if (next != style) {
      close_run();
      style = next;
    }
  }
  close_run();
  return line;
}

}  // namespace

store::Document SourceDocument(const ParsedSource& source, std::vector<std::string>* dropped) {
  const ImageDescription& d = source.image;
  store::Document doc;
  doc.title = Unicode(d.title);
  for (const std::string& info : d.info_lines) doc.info_lines.push_back(Unicode(info));
  for (size_t k = 0; k < d.sections.size(); ++k) {
    store::Section s;
    s.first_line = d.sections[k];
    if (k < d.menu_titles.size()) s.title = Unicode(d.menu_titles[k]);
    doc.sections.push_back(std::move(s));
  }
  doc.lines.reserve(d.lines.size());
  for (const std::string& stored : d.lines) doc.lines.push_back(Line(stored, d.left_margin));

  if (d.default_scheme != 0) dropped->push_back("@scheme");
  if (d.menu_colour_set != 1) dropped->push_back("@menu-colours");
  if (!d.headings.empty()) dropped->push_back("@heading");
  if (d.output_permission != 3) dropped->push_back("@output");
  if (d.compression_flag == 0) dropped->push_back("@compress");
  return doc;
}

}  // namespace quire::bind
