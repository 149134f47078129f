// Formatted manual pages, as the formatter writes them for a terminal:
// overstrike ("X\bX" bold, "_\bX" underline) and SGR sequences become the
// styles, the headings that start at column 1 open sections, and the page
// is kept line for line.
#include <string>
#include <string_view>
#include <vector>

#include "bind/source.h"
#include "import/charset.h"
#include "import/document_builder.h"

namespace quire::import {
namespace {

struct Cell {
  char32_t c = U' ';
  StyleState style;
  bool bad = false;  // a malformed byte: c holds it
};

bool SameStyle(const StyleState& a, const StyleState& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline;
}

void ApplySgr(std::string_view params, StyleState* s) {
  if (params.empty()) {
    *s = {};
    return;
  }
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view p = params.substr(start, end - start);
    if (p.empty() || p == "0") *s = {};
    else if (p == "1") s->bold = true;
    else if (p == "3") s->italic = true;
    else if (p == "4") s->underline = true;
    else if (p == "22") s->bold = false;
    else if (p == "23") s->italic = false;
    else if (p == "24") s->underline = false;
    if (end == params.size()) break;
    start = end + 1;
  }
}

// One line of the page as cells: overstrikes resolved, escape sequences
// read for their styles and dropped, tabs expanded to stops of eight.
std::vector<Cell> ReadCells(std::string_view line, StyleState* sgr) {
  std::vector<Cell> cells;
  size_t pos = 0;
  bool overstrike = false;
  while (pos < line.size()) {
    const uint8_t b = static_cast<uint8_t>(line[pos]);
    if (b == 0x1B) {
      if (pos + 1 < line.size() && line[pos + 1] == '[') {
        size_t end = pos + 2;
        while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
        if (end < line.size() && line[end] == 'm') ApplySgr(line.substr(pos + 2, end - pos - 2), sgr);
        pos = end + 1;
      } else if (pos + 1 < line.size() && line[pos + 1] == ']') {
        // An operating system command (a hyperlink): up to BEL or ESC \.
        size_t end = pos + 2;
        while (end < line.size() && line[end] != '\a' &&
               !(line[end] == '\x1b' && end + 1 < line.size() && line[end + 1] == '\\'))
          ++end;
        pos = end < line.size() && line[end] == '\a' ? end + 1 : end + 2;
      } else {
        pos += 2;
      }
      continue;
    }
    if (b == '\b') {
      overstrike = !cells.empty();
      ++pos;
      continue;
    }
    if (b == '\r') {
      ++pos;
      continue;
    }
    char32_t c = 0;
    const size_t start = pos;
    Cell cell;
    cell.style = *sgr;
    if (!bind::NextCodePoint(line, &pos, &c)) {
      cell.c = static_cast<uint8_t>(line[start]);
      cell.bad = true;
    } else {
      cell.c = c;
    }
    if (c == U'\t' && !cell.bad) {
      do cells.push_back(Cell{U' ', *sgr, false});
      while (cells.size() % 8 != 0);
      overstrike = false;
      continue;
    }
    if (overstrike) {
      Cell& under = cells.back();
      if (under.c == U'_' && cell.c != U'_') {
        cell.style.underline = true;
        cell.style.bold = cell.style.bold || under.style.bold;
      } else if (cell.c == U'_' && under.c != U'_') {
        cell = under;
        cell.style.underline = true;
      } else {
        // The same character struck twice, or a character made of two
        // (such as the bullet "+\bo"): bold, the last one shown.
        if (under.c == U'_') cell.style.underline = under.style.underline;
        cell.style.bold = true;
      }
      under = cell;
      overstrike = false;
      continue;
    }
    cells.push_back(cell);
  }
  return cells;
}

// A heading: text from column 1, bold, or all capitals where the page came
// without styles.
bool IsHeading(const std::vector<Cell>& cells) {
  if (cells.empty() || cells[0].c == U' ') return false;
  if (cells[0].style.bold) return true;
  bool letter = false;
  for (const Cell& cell : cells) {
    if (cell.c >= U'a' && cell.c <= U'z') return false;
    if (cell.c >= U'A' && cell.c <= U'Z') letter = true;
  }
  return letter;
}

}  // namespace

void ImportManualPage(std::string_view text, DocumentBuilder& b) {
  ReplacementLog& log = b.doc->report.replaced;
  StyleState sgr;
  int line = 0;
  bool seen_text = false;
  std::string page_name;  // the header's first word, which the footer repeats
  size_t start = 0;
  while (start < text.size() && !b.full) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view source_line = text.substr(start, end - start);
    start = end + 1;
    ++line;
    std::vector<Cell> cells = ReadCells(source_line, &sgr);
    while (!cells.empty() && cells.back().c == U' ' && !cells.back().style.underline)
      cells.pop_back();
    std::string stored, plain;
    StyleState current;
    for (const Cell& cell : cells) {
      if (!SameStyle(cell.style, current)) {
        stored += ClosingCodes(current);
        stored += OpeningCodes(cell.style);
        current = cell.style;
      }
      const size_t before = stored.size();
      if (cell.bad) {
        stored.push_back('?');
        NoteReplacement(&log, cell.c, true, line, "?");
      } else if (cell.c < 32 || cell.c == 127 || (cell.c >= 0x80 && cell.c < 0xA0)) {
        stored.push_back('?');
        NoteReplacement(&log, cell.c, false, line, "?");
      } else if (StoredFormOf(cell.c, &stored)) {
        NoteReplacement(&log, cell.c, false, line, std::string_view(stored).substr(before));
      }
      for (size_t i = before; i < stored.size(); ++i) plain.push_back(stored[i]);
    }
    stored += ClosingCodes(current);
    if (!cells.empty()) {
      if (!seen_text) {
        // The page's header line: its first word names the page.
        page_name = plain.substr(0, plain.find(' '));
        SetTitle(b, page_name);
        seen_text = true;
      } else if (IsHeading(cells) &&
                 !(plain.size() > page_name.size() && plain.ends_with(page_name))) {
        StartSection(b, plain);
      }
    }
    AddLine(b, std::move(stored), line);
  }
}

}  // namespace quire::import
