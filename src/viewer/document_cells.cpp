// The cells of documents: looks of style runs, the cells of laid-out pieces,
// pane rows and texts cut to a width.
#include "viewer/document_cells.h"

#include <algorithm>
#include <string>

#include "base/unicode_text.h"
#include "console/screen.h"
#include "platform/pc.h"

namespace quire::viewer {
namespace {

// The VGA colour numbers of the SGR colours 0..7 (black, red, green,
// yellow, blue, magenta, cyan, white); 8..15 are their bright forms.
constexpr uint8_t kVgaOfSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint32_t ExtendedOf(const store::Colour& c) {
  switch (c.kind) {
    case store::Colour::Kind::kNone: return 0;
    case store::Colour::Kind::kBasic:
    case store::Colour::Kind::kIndexed: return platform::kColourIndexed | c.index;
    case store::Colour::Kind::kRgb:
      return platform::kColourRgb | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  }
  return 0;
}

// The attribute's colour nibble for a basic SGR colour, so that a terminal
// that shows only attributes (no UTF-8) still shows it; -1 for others.
int VgaOf(const store::Colour& c) {
  if (c.kind != store::Colour::Kind::kBasic) return -1;
  return kVgaOfSgr[c.index & 7] | (c.index & 8);
}

// The style flags a run asks for.
uint8_t WantedStyles(uint16_t flags) {
  uint8_t style = 0;
  if (flags & (store::kBold | store::kHeading)) style |= platform::kStyleBold;
  if (flags & store::kItalic) style |= platform::kStyleItalic;
  if (flags & (store::kUnderline | store::kLink)) style |= platform::kStyleUnderline;
  if (flags & store::kStrikethrough) style |= platform::kStyleStrike;
  return style;
}

// The first code point of a shown cluster, for its look-alike byte.
char32_t FirstOf(std::string_view shown) {
  char32_t c = 0;
  if (shown.empty()) return 0;
  return DecodeUtf8(shown, 0, c) > 0 ? c : U'?';
}

// Appends the cells of one cluster shown as `shown` (1 or 2 columns).
void AppendCluster(platform::Pc& pc, std::string_view shown, int width, const CellLook& look,
                   std::vector<console::DocumentCell>& out) {
  console::DocumentCell cell = BlankCell(look);
  cell.ch = console::LookAlikeByte(FirstOf(shown));
  cell.text.glyph = platform::InternCluster(pc, shown);
  if (width == 2) {
    cell.text.style |= platform::kStyleWideLeft;
    out.push_back(cell);
    console::DocumentCell right = BlankCell(look);
    right.text.style |= platform::kStyleWideRight;
    out.push_back(right);
    return;
  }
  out.push_back(cell);
}

}  // namespace

CellLook PlainLook(const Viewer& vw) {
  return {vw.palette.TextAttr, 0, vw.palette.text_fg, vw.palette.text_bg};
}

CellLook AttrLook(uint8_t attr) { return {attr, 0, 0, 0}; }

CellLook RunLook(const Viewer& vw, const store::StyleRun* run) {
  CellLook look = PlainLook(vw);
  if (run == nullptr) return look;
  const platform::Pc& pc = *vw.services.pc;
  const uint8_t wanted = WantedStyles(run->flags);
  const uint8_t shown = wanted & pc.config.styles;
  look.style = shown;
  // A style the terminal cannot show is shown in the highlight colour, as
  // a described manuscript shows every style; code has a colour of its own.
  if (wanted != shown) {
    look.attr = vw.palette.HighlightAttr;
    look.fg = 0;
  } else if (run->flags & store::kCode) {
    look.attr = vw.palette.code_attr;
    look.fg = 0;
  }
  if ((run->flags & store::kLink) && vw.document != nullptr &&
      run->link < vw.document->LinkCount()) {
    const std::string_view target = vw.document->LinkTarget(run->link);
    if (store::IsAddressWithScheme(target)) look.link = platform::InternLink(*vw.services.pc, target);
  }
  const bool colour = console::IsColourScreen(vw.services);
  if (colour && run->foreground.kind != store::Colour::Kind::kNone) {
    look.fg = ExtendedOf(run->foreground);
    if (const int v = VgaOf(run->foreground); v >= 0) {
      look.attr = static_cast<uint8_t>((look.attr & 0xF0) | v);
    }
  }
  if (colour && run->background.kind != store::Colour::Kind::kNone) {
    look.bg = ExtendedOf(run->background);
    if (const int v = VgaOf(run->background); v >= 0) {
      look.attr = static_cast<uint8_t>((look.attr & 0x0F) | ((v & 7) << 4));
    }
  }
  return look;
}

console::DocumentCell BlankCell(const CellLook& look) {
  console::DocumentCell cell;
  cell.ch = ' ';
  cell.attr = look.attr;
  cell.text.style = look.style;
  cell.text.fg = look.fg;
  cell.text.bg = look.bg;
  cell.text.link = look.link;
  return cell;
}

namespace {

// The cell of an ASCII character in `look`: its byte is its glyph.
console::DocumentCell AsciiCell(const CellLook& look, char ch) {
  console::DocumentCell cell = BlankCell(look);
  cell.ch = static_cast<uint8_t>(ch);
  cell.text.glyph = static_cast<uint8_t>(ch);
  return cell;
}

}  // namespace

void AppendPieceCells(platform::Pc& pc, std::string_view text, const DocumentPiece& p,
                      const CellLook& look, std::vector<console::DocumentCell>& out) {
  switch (p.kind) {
    case PieceKind::kMargin:
    case PieceKind::kBlank:
      out.insert(out.end(), static_cast<size_t>(p.count), BlankCell(look));
      return;
    case PieceKind::kText: {
      // Printable ASCII, most of any text, is its own byte and glyph.
      if (p.cluster.end == p.cluster.begin + 1 && p.count == 1) {
        const auto b = static_cast<uint8_t>(text[p.cluster.begin]);
        if (b >= 0x20 && b < 0x7F) {
          out.push_back(AsciiCell(look, text[p.cluster.begin]));
          return;
        }
      }
      std::string shown;
      AppendShown(shown, text, p.cluster);
      AppendCluster(pc, shown, p.count, look, out);
      return;
    }
    case PieceKind::kForm: {
      // "\xNN", "^X", "\uNNNN": ASCII, one cell a character.
      std::string shown;
      AppendShown(shown, text, p.cluster);
      for (int k = 0; k < p.count; ++k) {
        const size_t i = static_cast<size_t>(p.skip + k);
        out.push_back(i < shown.size() ? AsciiCell(look, shown[i]) : BlankCell(look));
      }
      return;
    }
  }
}

void DocumentRowCells(Viewer& vw, uint64_t n, std::vector<console::DocumentCell>& out) {
  DocumentRowCellsAt(vw, n, vw.view.HorizontalOffset, vw.view.text_columns, out);
}

void DocumentRowCellsAt(Viewer& vw, uint64_t n, uint64_t offset, int width,
                        std::vector<console::DocumentCell>& out, LayoutResume from) {
  out.clear();
  const int columns = vw.view.text_columns;
  const CellLook plain = PlainLook(vw);
  if (vw.document == nullptr || n < 1 || n > vw.view.TotalLines) {
    out.assign(static_cast<size_t>(columns), BlankCell(plain));
    return;
  }
  platform::Pc& pc = Machine(vw);
  const store::LineView line = vw.document->Line(n);
  const DocumentLayoutView view{vw.MarginString.size(), offset, std::min(width, columns)};
  // Most of a plain text: a line of printable ASCII without styles that
  // ends on this row, a byte a cell, as the walk below lays it out (the
  // margin's blanks, then the bytes). A longer line is walked: only the
  // bytes up to the row are looked at.
  const uint64_t margin = static_cast<uint64_t>(std::max(view.margin, 0));
  const uint64_t end = margin + line.text.size();
  if (line.runs.empty() && from.byte == 0 &&
      end <= offset + static_cast<uint64_t>(std::max(view.columns, 0)) &&
      IsPrintableAscii(line.text)) {
    const CellLook look = RunLook(vw, nullptr);
    for (uint64_t pos = offset; pos < end; ++pos) {
      if (pos < margin) {
        out.push_back(BlankCell(plain));
        continue;
      }
      out.push_back(AsciiCell(look, line.text[pos - margin]));
    }
    out.resize(static_cast<size_t>(columns), BlankCell(plain));
    return;
  }
  LayOutDocumentLine(line.text, line.runs, view, [&](const DocumentPiece& p) {
    AppendPieceCells(pc, line.text, p, p.kind == PieceKind::kMargin ? plain : RunLook(vw, p.run),
                     out);
  }, from);
  out.resize(static_cast<size_t>(columns), BlankCell(plain));
}

int AppendTextCells(platform::Pc& pc, std::string_view text, int width, const CellLook& look,
                    std::vector<console::DocumentCell>& out) {
  int used = 0;
  ClusterWalker walker(text);
  Cluster c;
  std::string shown;
  while (walker.Next(c)) {
    const int w = c.kind == ClusterKind::kTab ? 1 : c.width;
    if (w == 0) continue;
    if (used + w > width) break;
    shown.clear();
    AppendShown(shown, text, c);
    if (c.kind == ClusterKind::kTab) {
      out.push_back(BlankCell(look));
    } else if (c.kind == ClusterKind::kText || c.kind == ClusterKind::kLoneMark) {
      AppendCluster(pc, shown, w, look, out);
    } else {
      for (const char ch : shown) out.push_back(AsciiCell(look, ch));
    }
    used += w;
  }
  return used;
}

int TextColumns(std::string_view text) {
  int used = 0;
  ClusterWalker walker(text);
  Cluster c;
  while (walker.Next(c)) used += c.kind == ClusterKind::kTab ? 1 : c.width;
  return used;
}

}  // namespace quire::viewer
