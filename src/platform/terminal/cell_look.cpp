// Glyphs, colours and cursor shapes of the emulated screen on a terminal.
#include "platform/terminal/cell_look.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/cp437.h"
#include "base/utf8.h"
#include "platform/pc.h"

namespace quire::platform::terminal {
namespace {

// PC colour number to ANSI colour number: PC counts blue, green, cyan, red,
// magenta, brown, grey; ANSI red, green, yellow, blue, magenta, cyan, white.
constexpr int16_t kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette's 16 colours as the nearest entries of the 256-colour
// table's colour cube (levels 0, 95, 135, 175, 215, 255) and grey ramp
// (8 + 10k), leaving out 0..15, whose look each terminal chooses itself.
// VGA: 0 and AAh for the dark colours, 55h added for the bright ones, brown
// AA,55,00.
constexpr int16_t kXtermOfVga[16] = {
    16,   // black      00 00 00
    19,   // blue       00 00 AA
    34,   // green      00 AA 00
    37,   // cyan       00 AA AA
    124,  // red        AA 00 00
    127,  // magenta    AA 00 AA
    130,  // brown      AA 55 00
    248,  // light grey AA AA AA
    240,  // dark grey  55 55 55
    63,   // light blue 55 55 FF
    83,   // light green 55 FF 55
    87,   // light cyan 55 FF FF
    203,  // light red  FF 55 55
    207,  // light magenta FF 55 FF
    227,  // yellow     FF FF 55
    231,  // white      FF FF FF
};

CellLook MonochromeLook(uint8_t attr, bool blink) {
  CellLook look;
  look.blink = blink && (attr & 0x80) != 0;
  look.bold = (attr & 0x08) != 0;
  const uint8_t fg = attr & 0x07;
  const uint8_t bg = (attr >> 4) & 0x07;
  if (fg == 0 && bg == 0) {
    look = CellLook{};
    look.invisible = true;
  } else if (fg == 0 && bg == 7) {
    look.reverse = true;
  } else if (fg == 1) {
    look.underline = true;
  }
  return look;
}

}  // namespace

ColourDepth ChooseDepth(const char* no_color, bool has_colours, int colours) {
  if (no_color != nullptr && *no_color != '\0') return ColourDepth::kMonochrome;
  if (!has_colours || colours < 8) return ColourDepth::kMonochrome;
  if (colours >= 256) return ColourDepth::k256;
  if (colours >= 16) return ColourDepth::k16;
  return ColourDepth::k8;
}

int16_t TerminalColour(uint8_t pc_colour, ColourDepth depth) {
  pc_colour &= 0x0F;
  switch (depth) {
    case ColourDepth::k256: return kXtermOfVga[pc_colour];
    case ColourDepth::k16:
      return static_cast<int16_t>(kAnsiOfPc[pc_colour & 7] + (pc_colour & 8));
    case ColourDepth::k8: return kAnsiOfPc[pc_colour & 7];
    case ColourDepth::kMonochrome: return -1;
  }
  return -1;
}

CellLook LookOfAttr(uint8_t attr, ColourDepth depth, bool blink) {
  if (depth == ColourDepth::kMonochrome) return MonochromeLook(attr, blink);
  CellLook look;
  const uint8_t fg = attr & 0x0F;
  uint8_t bg = (attr >> 4) & 0x07;
  if (attr & 0x80) {
    if (blink) look.blink = true;
    else bg |= 0x08;
  }
  if (depth == ColourDepth::k8) {
    look.bold = (fg & 0x08) != 0;
    look.fg = TerminalColour(fg & 7, depth);
    look.bg = TerminalColour(bg & 7, depth);
  } else {
    look.fg = TerminalColour(fg, depth);
    look.bg = TerminalColour(bg, depth);
  }
  return look;
}

namespace {

// The colours the ANSI numbers 0..15 show in xterm's default palette, and
// the levels of the 256-colour table's cube.
constexpr uint32_t kAnsiRgb[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                   0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

uint32_t RgbOfIndex(int n) {
  if (n < 16) return kAnsiRgb[n];
  if (n < 232) {
    const int k = n - 16;
    return static_cast<uint32_t>(kCubeLevels[k / 36] << 16 | kCubeLevels[k / 6 % 6] << 8 |
                                 kCubeLevels[k % 6]);
  }
  const int g = 8 + 10 * (n - 232);
  return static_cast<uint32_t>(g << 16 | g << 8 | g);
}

int Distance(uint32_t a, uint32_t b) {
  const int dr = static_cast<int>(a >> 16 & 0xFF) - static_cast<int>(b >> 16 & 0xFF);
  const int dg = static_cast<int>(a >> 8 & 0xFF) - static_cast<int>(b >> 8 & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The nearest of the table's entries first..last to an RGB colour.
int Nearest(uint32_t rgb, int first, int last) {
  int best = first, best_d = Distance(rgb, RgbOfIndex(first));
  for (int n = first + 1; n <= last; ++n) {
    const int d = Distance(rgb, RgbOfIndex(n));
    if (d < best_d) {
      best = n;
      best_d = d;
    }
  }
  return best;
}

// The nearest of the cube and the grey ramp, by each channel's nearest
// level, without a search of all 240.
int Nearest256(uint32_t rgb) {
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) best = i;
    }
    return best;
  };
  const int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  const int cube = 16 + 36 * level(r) + 6 * level(g) + level(b);
  const int grey_level = std::clamp(((r + g + b) / 3 - 3) / 10, 0, 23);
  const int grey = 232 + grey_level;
  return Distance(rgb, RgbOfIndex(grey)) < Distance(rgb, RgbOfIndex(cube)) ? grey : cube;
}

}  // namespace

int32_t ExtendedColour(uint32_t colour, ColourDepth depth, bool direct) {
  const uint32_t kind = colour & kColourKindMask;
  if (colour == 0) return kNoColour;
  if (depth == ColourDepth::kMonochrome || kind == kColourDefault) return -1;
  const int top = depth == ColourDepth::k256 ? 255 : depth == ColourDepth::k16 ? 15 : 7;
  if (kind == kColourIndexed) {
    const int n = static_cast<int>(colour & 0xFF);
    return n <= top ? n : Nearest(RgbOfIndex(n), 0, top);
  }
  if (kind == kColourRgb) {
    const uint32_t rgb = colour & 0xFFFFFFu;
    if (direct && depth == ColourDepth::k256) return static_cast<int32_t>(0x1000000u | rgb);
    return depth == ColourDepth::k256 ? Nearest256(rgb) : Nearest(rgb, 0, top);
  }
  return kNoColour;
}

bool HasDirectColour(bool rgb_flag, bool tc_flag, const char* colorterm) {
  if (rgb_flag || tc_flag) return true;
  if (colorterm == nullptr) return false;
  const std::string_view v(colorterm);
  return v == "truecolor" || v == "24bit";
}

bool WidthMayDiffer(char32_t c, bool cjk_locale) {
  if (c < 0x80) return false;
  if (UnicodeToCp437(c)) return false;
  if (c < 0x1100) return cjk_locale;
  return true;
}

bool LocaleIsCjk(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && *v != '\0') {
      const std::string_view n(v);
      return n.starts_with("ja") || n.starts_with("ko") || n.starts_with("zh");
    }
  }
  return false;
}

char32_t CellGlyph(uint8_t byte, bool utf8) {
  if (utf8) return Cp437ToUnicode(byte);
  const char c = Cp437ToAscii(byte);
  return (c >= 32 && c < 127) ? static_cast<char32_t>(c) : U' ';
}

CursorShape ShapeOfCursor(uint8_t start, uint8_t end, bool monochrome) {
  const int first = start & 0x1F;
  const int last = end & 0x1F;
  if ((start & 0x20) != 0 || first > last) return CursorShape::kHidden;
  const int cell_lines = monochrome ? 14 : 8;
  return (last - first + 1) * 2 < cell_lines ? CursorShape::kUnderline : CursorShape::kBlock;
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  if (name == nullptr) return false;  // the C locale
  std::string_view n(name);
  n = n.substr(0, n.find('@'));
  const size_t dot = n.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (char c : n.substr(dot + 1)) {
    if (c != '-') codeset.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  return codeset == "utf8";
}

std::string TranscriptText(std::string_view transcript, bool utf8) {
  std::string out;
  for (char ch : transcript) {
    const auto b = static_cast<uint8_t>(ch);
    switch (b) {
      case 7: break;  // the bell already rang
      case 8: case 9: case 10: case 13: out.push_back(ch); break;
      default:
        if (utf8) AppendUtf8(out, CellGlyph(b, true));
        else out.push_back(static_cast<char>(CellGlyph(b, false)));
        break;
    }
  }
  return out;
}

}  // namespace quire::platform::terminal
